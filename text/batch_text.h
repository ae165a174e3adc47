#pragma once
// Texts of a batch as every front end shows it, beyond the bilingual table (whose texts stay
// as they are): the close question, commands the windows add (stop, tick the failed devices),
// each device's state and result, and the batch's figures. %1, %2, ... are filled by
// BatchText().
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

enum class BatchTextId {
    CloseWhileRunning,  // %1 devices of the batch not done, %2 devices of the batch
    TickFailedButton,   // the command that ticks the devices that failed in the last batch
    StopButton,         // stops the running batch
    StopButtonTip,      // what stopping does
    StatusStopping,     // %1 running jobs: they stop at their next safe point
    BatchProgressName,  // the whole batch's progress bar, for assistive technology
    // A device's state in a batch (the status column), beyond the table's upgrade texts.
    StateWaiting,      // its job has not started yet
    StateWorking,      // its job runs (restart, factory default, IP change)
    StateStopped,      // its job was stopped at a safe point
    StateFailed,       // its job failed (the reason is the detail)
    StateRestartSent,  // a restart was sent (a device never answers one)
    StateDefaultSent,  // a factory default was sent
    StateAddressSent,  // the new address was sent
    StateDone,         // any other command ended well
    // Why a running upgrade's state is what it is (a tool tip).
    DetailMember,  // %1 member, %2 members, %3 bytes sent, %4 bytes of the member
    WaitMove,      // %1 seconds so far, %2 at most: the device takes its temporary address
    WaitConnect,   // the device accepts the connection
    WaitReply,     // the device answers
    WaitFlash,     // the device writes the member to its flash
    // The whole batch's figures.
    FiguresRunning,  // %1 devices ended, %2 devices, %3 bytes part, %4 elapsed, %5 time left
    FiguresBytes,    // %1 sent, %2 in all
    FiguresLeft,     // %1 time
    FiguresEnded,    // %1 devices ended, %2 devices, %3 bytes part, %4 how long it took
    // The UID writer's automatic assignment.
    AutoLine,    // %1 device MAC, %2 its address, %3 pool row, %4 UID, %5 the result's text
    AutoCounts,  // %1 written, %2 failed, %3 left
};

// `pattern` with %1, %2, ... replaced by `args` (a %n without its argument stays as it is).
std::string FillArgs(std::string_view pattern, std::initializer_list<std::string_view> args);

std::string BatchText(BatchTextId id, int language,
                      std::initializer_list<std::string_view> args = {});

}  // namespace vexlor

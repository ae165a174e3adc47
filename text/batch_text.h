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
    // A device's state in a batch (the status column), beyond the table's upgrade texts.
    StateWaiting,      // its job has not started yet
    StateWorking,      // its job runs (restart, factory default, IP change)
    StateStopped,      // its job was stopped at a safe point
    StateFailed,       // its job failed (the reason is the detail)
    StateRestartSent,  // a restart was sent (a device never answers one)
    StateDefaultSent,  // a factory default was sent
    StateAddressSent,  // the new address was sent
    StateDone,         // any other command ended well
};

std::string BatchText(BatchTextId id, int language,
                      std::initializer_list<std::string_view> args = {});

}  // namespace vexlor

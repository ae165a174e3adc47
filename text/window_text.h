#pragma once
// Texts of the windows that the bilingual table does not hold: what the windows add beyond the
// original (status line, list menu, marks, demo) and their own refusals. Every window (Qt,
// Win32) shows these same texts; %1, %2, ... are filled by the window.
#include <string_view>

namespace vexlor {

enum class WindowText {
    DeviceList,         // accessible name of the list
    StatusDevices,      // "%1 devices, %2 ticked"
    StatusBatch,        // "batch: %1 of %2 ended, %3 failed"
    StatusSearching,    // while a search collects replies
    StatusClosing,      // "waiting for %1 jobs to end before closing"
    BatchStillRunning,  // a new batch while the last one still runs
    UidWriterMissing,   // button 1032 without the UID writer window
    MarkSharedIp,       // tooltip: another listed device has this address
    MarkOutsideSubnet,  // tooltip: the address is outside the adapter's subnet
    MenuCopy,
    MenuExportCsv,
    MenuTickFailed,
    ExportFailed,  // "%1" = file
    About,         // the about entry of the window's menu
    SelectAll,     // tick box 1028
    UidWriter,     // button 1032
    Ticked,        // a row's tick box, as assistive technology reads it
    NotTicked,
    // Devices that the move journal lists on temporary addresses.
    RestoreOffer,         // at start-up: "%1" = count, "%2" = lines of MovedLine
    RestoreOfferOnClose,  // on close, after the jobs ended: the same arguments
    MovedLine,            // "%1" MAC, "%2" temporary address, "%3" own address
    StatusRestoring,      // "%1" = count
    RestoreReport,        // "%1" = lines of the three below
    RestoredLine,         // "%1" MAC, "%2" own address
    NotRestoredLine,      // "%1" MAC, "%2" where it answered, "%3" own address
    NotSeenLine,          // "%1" MAC, "%2" temporary address, "%3" own address
};

std::string_view WindowTextOf(WindowText id, int uiLanguage);

}  // namespace vexlor

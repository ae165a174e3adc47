#pragma once
// Texts of a fleet as every front end shows it: every adapter at once, the check after an
// upgrade (the device's version before and after), batch reports and the list's counts and
// filter. %1, %2, ... are filled by FleetText().
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

enum class FleetTextId {
    AllAdapters,        // the adapter box's entry that searches from every adapter at once
    ComeBackChanged,    // %1 version before, %2 after: the device answered with a new version
    ComeBackSame,       // %1 version: it answered with the version it had
    ComeBackNotBack,    // %1 seconds: it did not answer within the bound
    ComeBackWaiting,    // %1 seconds so far, %2 at most: waiting for it to answer again
    ExportReport,       // the button that writes the last batch's report
    ReportWritten,      // %1 the files written
    ReportFailed,       // %1 why
    FilterLabel,        // the list's filter box
    FilterAllTypes,     // the type box's entry that keeps every type
    FilterAllVersions,  // the version box's entry that keeps every version
    FilterTypeBox,      // the type box's name for assistive technology
    FilterVersionBox,   // the version box's name for assistive technology
    CountsLine,         // %1 devices shown, %2 listed, %3 types, %4 versions
    // Columns of a batch report.
    ColDevice,
    ColMac,
    ColType,
    ColAdapter,
    ColBefore,
    ColAfter,
    ColResult,
    ColText,
    ColTemporary,
    ColStart,
    ColEnd,
    ColPackage,
    ColChecksum,
    ColCheck,
};

std::string FleetText(FleetTextId id, int language,
                      std::initializer_list<std::string_view> args = {});

}  // namespace vexlor

#pragma once
// What makes a workbook unfit to hand out identities from, checked once when a pool is loaded
// or imported and before anything is claimed or written: a first sheet without identities, a
// UID or MAC that two rows share (either case), a UID longer than a device holds, a control
// character (NUL) in a UID or MAC. Each problem names its rows.
#include <string>
#include <vector>

namespace vexlor {

namespace xls {
class Workbook;
}

// The longest UID a device holds (its UID field is 32 bytes with a closing NUL).
inline constexpr size_t kMaxDeviceUidBytes = 31;

// The problems of the pool on the first sheet of `book`, each a line such as
// "rows 1, 3: UID DUP-0001"; at most `shown` per kind. Empty: the pool may be used.
std::vector<std::string> CheckPoolRows(const xls::Workbook& book, size_t shown = 5);

// The problems as one message: "the pool cannot be used: <problem>; <problem>".
std::string PoolRowsRefusal(const std::vector<std::string>& problems);

}  // namespace vexlor

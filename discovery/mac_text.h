#pragma once
// The one place that says when two MAC texts name the same device: devices and workbooks write
// them in either case, so every comparison ignores case.
#include <string>
#include <string_view>

namespace vexlor {

// Whether two MAC texts name one MAC (either case). Two empty texts name no MAC.
bool SameMac(std::string_view a, std::string_view b);
// A MAC text in the form used as a key (lower case), for maps and sets of devices.
std::string MacKey(std::string_view mac);

}  // namespace vexlor

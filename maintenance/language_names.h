#pragma once
// The menu languages a device may offer. A language's code is its position in this list; the
// name is what the device's own list must contain, spelled exactly so.
#include <optional>
#include <span>
#include <string_view>

namespace vexlor {

std::span<const std::string_view> LanguageNames();
std::optional<int> LanguageCode(std::string_view name);

inline constexpr int kStandardPal = 0;
inline constexpr int kStandardNtsc = 1;

}  // namespace vexlor

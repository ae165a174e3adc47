/*
 * Holds the fixed list of menu language names; LanguageCode maps a name back to its index, which
 * is the code sent to a device.
 */
#include "maintenance/language_names.h"

namespace vexlor {

namespace {
constexpr std::string_view kNames[] = {
    "English",   "SimpChinese", "TradChinese", "Italian",  "Spanish", "Japanese",  "Russian",
    "French",    "German",      "Portugal",    "Turkey",   "Poland",  "Romanian",  "Hungarian",
    "Finnish",   "Estonian",    "Korean",      "Farsi",    "Dansk",   "Czech",     "Bulgaria",
    "Slovakian", "Slovenia",    "Croatian",    "Dutch",    "Greek",   "Ukrainian", "Swedish",
    "Serbian",   "Vietnamese",  "Lithuanian",  "Filipino", "Arabic",  "Catalan",   "Latvian",
    "Thai",      "Hebrew",      "Indonesian",  "Brazilian"};
// Pins the count, so any change to the list's length fails to compile.
static_assert(std::size(kNames) == 39);
}  // namespace

std::span<const std::string_view> LanguageNames() {
    return kNames;
}

// An exact, case-sensitive linear search: "English" gives 0, while "english" gives nullopt.
std::optional<int> LanguageCode(std::string_view name) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (kNames[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace vexlor

/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call asks for the length, and the
 * second fills a string of exactly that size.
 */
#include "win/wide.h"

#include <windows.h>

namespace vexlor::win {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The explicit byte count means no terminator is counted; empty input returns early because a
    // zero length makes the call fail.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace vexlor::win

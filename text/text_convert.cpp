/*
 * Converts between UTF-16 and UTF-8 by hand, one code point at a time. WideToAnsi joins surrogate
 * pairs into one code point and encodes it with appendUtf8. AnsiToWide decodes each UTF-8 sequence
 * and splits code points above U+FFFF back into surrogate pairs. Neither throws on bad input; a
 * bad unit or byte becomes a '?'.
 */
#include "text/text_convert.h"

#include <cstdint>

namespace vexlor {

namespace {
// Writes cp as one to four UTF-8 bytes, the count chosen by its size. For example, U+00E9 gives
// 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one forms a single code point, and the low unit is
        // skipped: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<uint8_t>(text[i]);
        char32_t cp = 0;
        // The sequence length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2,
        // 1110xxxx 3 and 11110xxx 4. A continuation byte, or a byte of 0xF8 and above, gives 0 and
        // so becomes a '?'.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool ok = len != 0 && i + len <= text.size();
        if (ok) {
            // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three
            // and 0x07 for four. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = len == 1 ? b : b & (0x7F >> len);
            for (size_t k = 1; k < len && ok; ++k) {
                auto cb = static_cast<uint8_t>(text[i + k]);
                ok = (cb & 0xC0) == 0x80;
                cp = (cp << 6) | (cb & 0x3F);
            }
        }
        // A bad or truncated sequence consumes only one byte, and the bytes after it are decoded
        // again as lead bytes. A lone trailing 0xC3 becomes a single '?'.
        if (!ok) {
            out.push_back(u'?');
            ++i;
            continue;
        }
        // A code point above U+FFFF becomes a surrogate pair: 0x1F600 minus 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace vexlor

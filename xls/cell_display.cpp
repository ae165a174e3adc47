/*
 * Turns raw BIFF cell values into the text a sheet would show. DecodeRk unpacks the compact RK
 * number form. IsDateFormat decides from a built-in format id or a custom code whether a number is
 * a date. NumberText, DateText and BoolErrText then produce the strings. The functions share no
 * state, and DateText falls back to NumberText for serials it cannot place.
 */
#include "xls/cell_display.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vexlor::xls {

// With bit 1 set, the upper 30 bits are a signed integer, shifted down with its sign kept. With
// bit 1 clear, they become the top 30 bits of a double whose remaining bits are zero. Bit 0 then
// divides by 100: rk 402 gives 100 and rk 403 gives 1.
double DecodeRk(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// Built-in ids are tested against fixed ranges. A custom code is scanned for a date or time
// letter, skipping quoted text, escaped or padding characters, and bracketed colours or locales.
// "General" and "[Red]0.00" give false; "yyyy-mm-dd" and "[h]:mm" give true.
bool IsDateFormat(uint16_t ifmt, std::string_view custom) {
    if (custom.empty()) {
        return (ifmt >= 14 && ifmt <= 22) || (ifmt >= 27 && ifmt <= 36) ||
               (ifmt >= 45 && ifmt <= 47) || (ifmt >= 50 && ifmt <= 58);
    }
    bool quoted = false;
    for (size_t i = 0; i < custom.size(); ++i) {
        char c = custom[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is literal or padding
        } else if (c == '[') {
            // [h], [mm], [ss] are elapsed times; colours and locales are not
            size_t end = custom.find(']', i);
            // An unclosed bracket ends the scan, so nothing after it can count as a date.
            if (end == std::string_view::npos) break;
            std::string_view in = custom.substr(i + 1, end - i - 1);
            if (!in.empty() && (in[0] == 'h' || in[0] == 'H' || in[0] == 'm' || in[0] == 'M' ||
                                in[0] == 's' || in[0] == 'S'))
                return true;
            i = end;
        } else if (std::strchr("dDmMyYhHsS", c)) {
            return true;
        }
    }
    return false;
}

// Whole numbers below 1e15 in magnitude print with no fraction. The rest use ten significant
// digits with trailing fraction zeros removed, so 1e15 gives "1E+15". Negative zero compares equal
// to zero, so it also prints "0" rather than "-0".
std::string NumberText(double value) {
    if (std::isnan(value)) return "#NUM!";
    if (std::isinf(value)) return value > 0 ? "#NUM!" : "-#NUM!";
    char buf[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return value == 0 ? "0" : buf;
    }
    std::snprintf(buf, sizeof buf, "%.10G", value);
    std::string s = buf;
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), exp = e == std::string::npos ? "" : s.substr(e);
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0') mant.pop_back();
        if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    return mant + exp;
}

// NaN, negative serials and serials above 2958465 are shown as plain numbers. The fraction is
// rounded to whole seconds, and rounding up to 86400 moves to the next day's midnight. The time
// part is left out when it is zero, so serial 25569 in the 1900 system prints just "1970-01-01".
std::string DateText(double serial, bool date1904) {
    if (!(serial >= 0) || serial > 2958465.0) return NumberText(serial);
    auto days = static_cast<int64_t>(std::floor(serial));
    auto secs = static_cast<int64_t>(std::llround((serial - static_cast<double>(days)) * 86400.0));
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    char buf[48];
    int64_t y, m, d;
    if (!date1904 && days == 60) {
        // The 29 February 1900 that the 1900 date system counts although it never was.
        y = 1900, m = 2, d = 29;
    } else {
        // Days since 1970-01-01, then the civil date of that day.
        int64_t z = date1904 ? days - 24107 : days - (days > 60 ? 25569 : 25568);
        // In the 1900 system, serials above 60 are one day ahead because of the counted leap day,
        // hence their different offset. Serial 1 becomes 1900-01-01 and serial 61 becomes
        // 1900-03-01.
        z += 719468;
        int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        int64_t doe = z - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        d = doy - (153 * mp + 2) / 5 + 1;
        m = mp < 10 ? mp + 3 : mp - 9;
        y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    }
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                          static_cast<long long>(m), static_cast<long long>(d));
    if (secs)
        std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02lld:%02lld:%02lld",
                      static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                      static_cast<long long>(secs % 60));
    return buf;
}

// Booleans print TRUE or FALSE, and error bytes map to the usual error texts, with any unknown
// code shown as "#ERR!".
std::string BoolErrText(uint8_t value, bool isError) {
    if (!isError) return value ? "TRUE" : "FALSE";
    switch (value) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            return "#ERR!";
    }
}

}  // namespace vexlor::xls

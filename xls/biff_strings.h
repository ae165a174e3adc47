#pragma once
// BIFF8 strings: the character arrays of cells and names, and the shared string table whose
// strings may run across CONTINUE records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor::xls {

// Characters of a BIFF8 string (8-bit: the low bytes of UTF-16; 16-bit: UTF-16LE) as UTF-8.
// Throws FormatError when `avail` bytes do not hold them.
std::string DecodeChars(const uint8_t* p, size_t avail, size_t cch, bool highByte);

// A string with a 16-bit (lenBytes 2) or 8-bit (lenBytes 1) count and a flag byte.
std::string DecodeUnicodeString(const uint8_t* p, size_t avail, int lenBytes);

// UTF-8 text as a BIFF8 string with a 16-bit count: 8-bit characters where they all fit.
std::vector<uint8_t> EncodeUnicodeString(std::string_view utf8);

// The shared strings as UTF-8, all in one buffer: a pool of 100,000 identities would
// otherwise cost as many allocations.
class SharedStrings {
  public:
    size_t size() const { return m_start.size(); }
    std::string_view operator[](size_t i) const {
        size_t end = i + 1 < m_start.size() ? m_start[i + 1] : m_text.size();
        return std::string_view(m_text).substr(m_start[i], end - m_start[i]);
    }
    void push_back(std::string_view s) {
        m_start.push_back(m_text.size());
        m_text.append(s);
    }
    // Whether every string the table announces was read; new strings may only be added
    // after a table that readers will walk to its end.
    bool complete = false;

    void reserve(size_t strings, size_t bytes) {
        m_start.reserve(strings);
        m_text.reserve(bytes);
    }

  private:
    std::string m_text;
    std::vector<size_t> m_start;
};

// Strings of an SST record (with its CONTINUE records as further segments, each without the
// record header). Stops quietly at the end of the data.
SharedStrings ParseSharedStrings(std::span<const std::span<const uint8_t>> segments);

}  // namespace vexlor::xls

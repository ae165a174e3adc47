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

// The shared string table. A loaded string is kept as where it starts in the table's records
// and how many characters it has; its text is made when it is asked for. A pool of 65,535
// identities holds 131,000 strings, of which a look-up shows two: making them all at every
// load cost more than the rest of the load (docs/PERFORMANCE.md, "Workbook").
class SharedStrings {
  public:
    size_t size() const { return m_at.size() + m_added.size(); }
    // The UTF-8 text of string i (i < size()).
    std::string text(size_t i) const;
    // Whether string i has no characters, without making its text.
    bool empty(size_t i) const {
        return i < m_at.size() ? m_units[i] == 0 : m_added[i - m_at.size()].empty();
    }
    // How many characters (UTF-16 units) string i has, without making its text.
    size_t units(size_t i) const;
    // A string added by an edit, after the loaded ones.
    void push_back(std::string_view s) { m_added.emplace_back(s); }
    // Whether every string the table announces was read; new strings may only be added
    // after a table that readers will walk to its end.
    bool complete = false;

  private:
    friend SharedStrings ParseSharedStrings(std::span<const std::span<const uint8_t>> segments);
    // The table's records (the SST's data past its 8-byte head, then each CONTINUE's), which
    // stay where the loaded stream has them, and where each one starts when they are counted
    // as one run of bytes.
    std::vector<std::span<const uint8_t>> m_segments;
    std::vector<uint32_t> m_segmentStart;
    std::vector<uint32_t> m_at;     // where loaded string i starts, counted that way
    std::vector<uint16_t> m_units;  // its characters
    std::vector<std::string> m_added;
};

// Strings of an SST record (with its CONTINUE records as further segments, each without the
// record header). Stops quietly at the end of the data. The segments must outlive the table:
// the texts are made from them when asked for.
SharedStrings ParseSharedStrings(std::span<const std::span<const uint8_t>> segments);

}  // namespace vexlor::xls

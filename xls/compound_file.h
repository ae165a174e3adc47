#pragma once
// Compound file (structured storage) container: reads every stream of a file and writes the
// whole container anew, keeping the directory (names, tree, class ids, times) as it was.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexlor::xls {

class CompoundFile {
  public:
    // Throws FormatError on anything that is not a sound compound file.
    static CompoundFile Parse(std::span<const uint8_t> file);

    // Index of the stream called `name` (ASCII, compared ignoring case) directly below the
    // root storage, or -1.
    int FindRootStream(std::string_view name) const;
    const std::vector<uint8_t>& StreamData(int entry) const { return m_data.at(entry); }
    // Moves a stream's contents out (a large stream need not live twice in memory).
    std::vector<uint8_t> TakeStreamData(int entry) { return std::move(m_data.at(entry)); }

    // A version 3 file (512-byte sectors) holding the same directory and stream contents,
    // with stream `replaced` (if any) holding `replacement` instead.
    std::vector<uint8_t> Serialize(int replaced = -1,
                                   std::span<const uint8_t> replacement = {}) const;

  private:
    struct Entry {
        std::array<uint8_t, 128> raw{};
        uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
        uint32_t left = 0, right = 0, child = 0;
        std::u16string name;
    };
    std::vector<Entry> m_entries;
    std::vector<std::vector<uint8_t>> m_data;  // stream contents by entry; empty for others
};

}  // namespace vexlor::xls

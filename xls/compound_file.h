#pragma once
// Compound file (structured storage) container: reads every stream of a file and writes the
// whole container anew, keeping the directory (names, tree, class ids, times) as it was.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vexlor::xls {

class CompoundFile {
  public:
    // Reads `n` bytes at `offset` into `dst`; false when the file holds fewer.
    using ReadAt = std::function<bool(uint64_t offset, uint8_t* dst, size_t n)>;

    // Throws FormatError on anything that is not a sound compound file.
    static CompoundFile Parse(std::span<const uint8_t> file);
    // The same for a file of `size` bytes read through `read`: only the sectors in use are
    // read, straight into the streams, so a file is never held twice in memory.
    static CompoundFile Parse(uint64_t size, const ReadAt& read);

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
    // The same with stream `replaced` holding `replacementSize` bytes that `write` puts
    // straight into the new file (it gets where they go and fills exactly that many), so that
    // a large stream is not built in a buffer of its own and copied.
    std::vector<uint8_t> Serialize(int replaced, size_t replacementSize,
                                   const std::function<void(uint8_t*)>& write) const;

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

/*
 * Reads a compound file into memory and writes it back as a fresh version 3 container. Parse
 * builds a SectorReader over the header and allocation table, reads the directory chain, and keeps
 * only entries reachable from the root. It copies each stream from the regular sector chains or,
 * for streams under 4096 bytes, from the mini stream, which is loaded on first need. Every chain
 * is checked for bounds, loops and sectors claimed twice. Serialize lays every stream out
 * contiguously and rebuilds the mini stream, mini table, directory, allocation table and DIFAT,
 * patching only each entry's start and size.
 */
#include "xls/compound_file.h"

#include <algorithm>
#include <cstring>

#include "xls/byte_io.h"
#include "xls/prefault.h"

namespace vexlor::xls {

namespace {

// These are the special values an allocation table slot can hold: free, last sector of a chain,
// and sectors that hold the table itself or the DIFAT. kNoStream marks an absent directory link.
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Streams shorter than kMiniCutoff bytes live in 64-byte sectors inside the root entry's mini
// stream.
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniCutoff = 4096;
// The header keeps the first 109 allocation table sector numbers from offset 76, which fills it to
// exactly 512 bytes (76 + 109 * 4).
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;

enum EntryType : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// Sector access with every index checked against the file and every chain against loops.
class SectorReader {
  public:
    // Only the first 512 header bytes are read, even for version 4. The sector count leaves out
    // the header block, so a 2560-byte version 3 file has (2560 - 512 + 511) / 512 = 4 sectors.
    // `read` is held by reference and must outlive the reader.
    SectorReader(uint64_t size, const CompoundFile::ReadAt& read) : m_size(size), m_read(read) {
        if (size < 512 || !read(0, m_header.data(), m_header.size()) ||
            std::memcmp(m_header.data(), kSignature, 8) != 0)
            throw FormatError("not a compound file (no Excel 97-2003 signature)");
        const uint8_t* h = m_header.data();
        if (Le16(h + 28) != 0xFFFE) throw FormatError("compound file: bad byte order mark");
        uint16_t major = Le16(h + 26), shift = Le16(h + 30);
        // Only 512-byte sectors in version 3 and 4096-byte sectors in version 4 are accepted.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            throw FormatError("compound file: unsupported version or sector size");
        if (Le16(h + 32) != 6 || Le32(h + 56) != kMiniCutoff)
            throw FormatError("compound file: unsupported mini sector size or cutoff");
        m_major = major;
        m_sectorSize = 1u << shift;
        m_sectorCount =
            size > m_sectorSize
                ? static_cast<size_t>((size - m_sectorSize + m_sectorSize - 1) / m_sectorSize)
                : 0;
        // loadFat needs m_sectorCount, and the owner table can only be sized once that count is
        // known.
        loadFat();
        m_owners = Owners(m_sectorCount);
    }

    uint32_t sectorSize() const { return m_sectorSize; }
    int major() const { return m_major; }
    const uint8_t* header() const { return m_header.data(); }

    // Which chain owns each sector so far (0: none): a sector that two chains claim would
    // make one file hold several streams' worth of data, and every stream a copy of it.
    struct Owners {
        explicit Owners(size_t n) : of(n) {}
        std::vector<uint32_t> of;
        uint32_t chains = 0;
    };

    // The sectors of the chain from `start`; `needed` sectors (0: up to the end of chain).
    static std::vector<uint32_t> chain(uint32_t start, size_t needed,
                                       const std::vector<uint32_t>& fat, size_t limit,
                                       Owners& owners) {
        std::vector<uint32_t> out;
        // Each call takes a fresh chain id. Meeting its own id therefore means a loop, and meeting
        // any other nonzero id means a sector shared with an earlier chain. With `needed` nonzero,
        // the walk stops after that many sectors and never looks at slots beyond them; reaching
        // end of chain sooner throws.
        uint32_t id = ++owners.chains;
        uint32_t s = start;
        while (needed == 0 || out.size() < needed) {
            if (s == kEndOfChain) {
                if (needed == 0) break;
                throw FormatError("compound file: allocation chain ends before its stream");
            }
            // Special values such as kFreeSect or kFatSect are out of range, so they fail here
            // too.
            if (s >= fat.size() || s >= limit || s >= owners.of.size())
                throw FormatError("compound file: allocation chain points outside the file");
            if (owners.of[s] == id) throw FormatError("compound file: loop in an allocation chain");
            if (owners.of[s] != 0)
                throw FormatError("compound file: a sector belongs to two streams");
            owners.of[s] = id;
            out.push_back(s);
            s = fat[s];
        }
        return out;
    }
    // All regular chains share m_owners, so the directory, mini stream, mini table and large
    // streams may not overlap.
    std::vector<uint32_t> chain(uint32_t start, size_t needed) {
        return chain(start, needed, m_fat, m_sectorCount, m_owners);
    }

    // Reads `size` bytes of the regular chain from `start`.
    std::vector<uint8_t> readStream(uint32_t start, uint64_t size) {
        // The sector count is checked before any memory is reserved, so a stream size larger than
        // the file fails without allocating that much.
        size_t needed = static_cast<size_t>((size + m_sectorSize - 1) / m_sectorSize);
        if (needed > m_sectorCount) throw FormatError("compound file: stream larger than the file");
        std::vector<uint8_t> out;
        if (size == 0) return out;
        ReserveFaultedIn(out, static_cast<size_t>(size));
        out.resize(static_cast<size_t>(size));
        size_t pos = 0;
        std::vector<uint32_t> sectors = chain(start, needed);
        // Writers mostly store a stream in consecutive sectors: copy each run at once.
        for (size_t i = 0; i < sectors.size();) {
            size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
            // The last run may be partial: a 1300-byte stream in sectors 7, 8 and 9 is one run,
            // and n is min(1536, 1300) = 1300.
            size_t n = std::min<size_t>(run * m_sectorSize, out.size() - pos);
            copySector(sectors[i], out.data() + pos, n);
            pos += n;
            i += run;
        }
        return out;
    }

    // Copies whole sectors until the end of the chain, so the result is always a multiple of the
    // sector size.
    std::vector<uint8_t> readChain(uint32_t start) {
        std::vector<uint8_t> out;
        for (uint32_t s : chain(start, 0)) {
            out.resize(out.size() + m_sectorSize);
            copySector(s, out.data() + out.size() - m_sectorSize, m_sectorSize);
        }
        return out;
    }

  private:
    void copySector(uint32_t s, uint8_t* dst, size_t n) const {
        // Sector s lies after the header block, at (s + 1) * sector size. A range past the file
        // size, or a failed read, counts as truncation.
        uint64_t off = (uint64_t{s} + 1) * m_sectorSize;
        if (off + n > m_size || !m_read(off, dst, n)) throw FormatError("compound file: truncated");
    }

    void loadFat() {
        const uint8_t* h = m_header.data();
        // Header offset 44 gives the number of allocation table sectors. Their numbers come first
        // from the header's 109 slots, then from the DIFAT chain that starts at offset 68.
        uint32_t fatSectors = Le32(h + 44);
        if (fatSectors > m_sectorCount)
            throw FormatError("compound file: allocation table too big");
        std::vector<uint32_t> fatList;
        for (size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(Le32(h + 76 + 4 * i));
        uint32_t difat = Le32(h + 68);
        // Each DIFAT sector holds sector size / 4 - 1 entries, which is 127 for 512-byte sectors.
        // Its last slot names the next DIFAT sector.
        size_t perDifat = m_sectorSize / 4 - 1;
        std::vector<bool> seen(m_sectorCount);
        while (fatList.size() < fatSectors) {
            if (difat >= m_sectorCount) throw FormatError("compound file: bad DIFAT chain");
            if (seen[difat]) throw FormatError("compound file: loop in the DIFAT chain");
            seen[difat] = true;
            std::vector<uint8_t> sec(m_sectorSize);
            copySector(difat, sec.data(), m_sectorSize);
            for (size_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
                fatList.push_back(Le32(sec.data() + 4 * i));
            difat = Le32(sec.data() + 4 * perDifat);
        }
        const size_t perSector = m_sectorSize / 4;
        m_fat.resize(static_cast<size_t>(fatSectors) * perSector);
        std::vector<uint8_t> run;
        // Writers mostly keep the allocation table in consecutive sectors: one read per run.
        for (size_t i = 0; i < fatList.size();) {
            size_t n = 1;
            while (i + n < fatList.size() && fatList[i + n] == fatList[i] + n) ++n;
            // Comparing n with the count minus the start, rather than adding them, keeps a huge
            // start from overflowing the sum.
            if (fatList[i] >= m_sectorCount || n > m_sectorCount - fatList[i])
                throw FormatError("compound file: truncated (allocation table outside the file)");
            run.resize(n * m_sectorSize);
            copySector(fatList[i], run.data(), run.size());
            // Table sector number i fills slots from i * perSector onward, wherever that sector
            // lies in the file.
            for (size_t j = 0; j < n * perSector; ++j)
                m_fat[i * perSector + j] = Le32(run.data() + 4 * j);
            i += n;
        }
    }

    uint64_t m_size;
    const CompoundFile::ReadAt& m_read;
    std::array<uint8_t, 512> m_header{};
    int m_major = 3;
    uint32_t m_sectorSize = 512;
    size_t m_sectorCount = 0;
    std::vector<uint32_t> m_fat;
    Owners m_owners{0};
};

// The name length at offset 64 counts bytes including the terminator and is capped at 64 (32
// UTF-16 units). An odd trailing byte is dropped, and the name stops at the first zero unit.
std::u16string entryName(const uint8_t* raw) {
    size_t bytes = std::min<size_t>(Le16(raw + 64), 64);
    std::u16string name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        char16_t c = static_cast<char16_t>(Le16(raw + i));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// Only ASCII units are compared, case-insensitively. A name of a different length, or any unit of
// 128 or above, never matches.
bool sameNameIgnoringCase(const std::u16string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char y = b[i];
        if (x < 128 && y >= 0 && std::tolower(static_cast<int>(x)) == std::tolower(y)) continue;
        return false;
    }
    return true;
}

// This is ceiling division: 0 bytes need 0 sectors, and 4097 bytes need 9 sectors of 512.
size_t sectorsFor(uint64_t bytes, uint32_t size) {
    return static_cast<size_t>((bytes + size - 1) / size);
}

}  // namespace

CompoundFile CompoundFile::Parse(std::span<const uint8_t> file) {
    // The test checks offset > size before computing size - offset, so the subtraction cannot wrap
    // around.
    return Parse(file.size(), [file](uint64_t offset, uint8_t* dst, size_t n) {
        if (offset > file.size() || n > file.size() - offset) return false;
        std::memcpy(dst, file.data() + offset, n);
        return true;
    });
}

CompoundFile CompoundFile::Parse(uint64_t fileSize, const ReadAt& read) {
    SectorReader rd(fileSize, read);
    const uint8_t* h = rd.header();
    // The directory chain starts at the sector named at header offset 48, and each 128-byte slot
    // is one entry.
    std::vector<uint8_t> dir = rd.readChain(Le32(h + 48));
    size_t count = dir.size() / kEntrySize;
    if (count == 0) throw FormatError("compound file: empty directory");

    CompoundFile cf;
    cf.m_entries.resize(count);
    cf.m_data.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Entry& e = cf.m_entries[i];
        std::memcpy(e.raw.data(), dir.data() + i * kEntrySize, kEntrySize);
        // The type is at byte 66, and the left sibling, right sibling and child links are at 68,
        // 72 and 76.
        e.type = e.raw[66];
        e.left = Le32(e.raw.data() + 68);
        e.right = Le32(e.raw.data() + 72);
        e.child = Le32(e.raw.data() + 76);
        e.name = entryName(e.raw.data());
    }
    if (cf.m_entries[0].type != kRoot) throw FormatError("compound file: no root entry");

    // Only entries reachable from the root are part of the file; the rest become unused.
    std::vector<bool> reachable(count);
    reachable[0] = true;
    // The walk follows sibling links everywhere but child links only for storages. Reaching any
    // entry twice, the root included, is treated as a loop.
    std::vector<uint32_t> todo{cf.m_entries[0].child};
    while (!todo.empty()) {
        uint32_t i = todo.back();
        todo.pop_back();
        if (i == kNoStream) continue;
        if (i >= count) throw FormatError("compound file: directory tree points outside it");
        if (reachable[i]) throw FormatError("compound file: loop in the directory tree");
        reachable[i] = true;
        const Entry& e = cf.m_entries[i];
        todo.push_back(e.left);
        todo.push_back(e.right);
        if (e.type == kStorage) todo.push_back(e.child);
    }

    const Entry& root = cf.m_entries[0];
    uint64_t rootSize = Le64(root.raw.data() + 120);
    // Version 3 files use only the low 32 bits of the size field.
    if (rd.major() == 3) rootSize &= 0xFFFFFFFF;
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    SectorReader::Owners miniOwners(0);
    bool miniLoaded = false;
    // The mini stream and its table are read at most once, and only when a small nonempty stream
    // exists. The mini stream is the root's regular chain, starting at the root's offset 116. The
    // mini table starts at header offset 60 and has the sector count given at header offset 64.
    auto loadMini = [&] {
        if (miniLoaded) return;
        miniLoaded = true;
        mini = rd.readStream(Le32(root.raw.data() + 116), rootSize);
        std::vector<uint8_t> mf =
            rd.readStream(Le32(h + 60), uint64_t{Le32(h + 64)} * rd.sectorSize());
        miniFat.resize(mf.size() / 4);
        for (size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = Le32(mf.data() + 4 * i);
        // Mini sector numbers are bounded by whole 64-byte sectors, so a partial tail of the mini
        // stream is never addressed.
        miniOwners = SectorReader::Owners(mini.size() / kMiniSectorSize);
    };

    for (size_t i = 1; i < count; ++i) {
        Entry& e = cf.m_entries[i];
        // Unreachable entries, and any type other than stream or storage, are blanked to an unused
        // entry with absent links and keep no data. Serialize then writes them as empty slots.
        if (!reachable[i] || (e.type != kStream && e.type != kStorage)) {
            e = Entry{};
            Put32(e.raw.data() + 68, kNoStream);
            Put32(e.raw.data() + 72, kNoStream);
            Put32(e.raw.data() + 76, kNoStream);
            e.left = e.right = e.child = kNoStream;
            continue;
        }
        if (e.type != kStream) continue;
        uint64_t size = Le64(e.raw.data() + 120);
        if (rd.major() == 3) size &= 0xFFFFFFFF;
        uint32_t start = Le32(e.raw.data() + 116);
        // Size alone decides where a stream is stored: 4096 bytes and over in regular sectors,
        // anything smaller in the mini stream.
        if (size >= kMiniCutoff) {
            cf.m_data[i] = rd.readStream(start, size);
            continue;
        }
        if (size == 0) continue;  // an empty stream owns no sectors
        loadMini();
        size_t needed = sectorsFor(size, kMiniSectorSize);
        size_t miniSectors = mini.size() / kMiniSectorSize;
        std::vector<uint8_t>& out = cf.m_data[i];
        out.resize(static_cast<size_t>(size));
        size_t pos = 0;
        // Mini chains get their own owner table and bound, separate from regular sectors. Each s
        // is below miniSectors, so the 64-byte copy stays inside `mini`.
        for (uint32_t s : SectorReader::chain(start, needed, miniFat, miniSectors, miniOwners)) {
            size_t n = std::min<size_t>(kMiniSectorSize, out.size() - pos);
            std::memcpy(out.data() + pos, mini.data() + size_t{s} * kMiniSectorSize, n);
            pos += n;
        }
    }
    return cf;
}

// Only the root's child and its left and right siblings are visited, never a storage's children,
// so a stream inside a sub-storage is not found. Out-of-range links are skipped rather than
// reported, and the first match in this depth-first order wins. Entry 0 must exist, which Parse
// ensures.
int CompoundFile::FindRootStream(std::string_view name) const {
    std::vector<uint32_t> todo{m_entries[0].child};
    while (!todo.empty()) {
        uint32_t i = todo.back();
        todo.pop_back();
        if (i == kNoStream || i >= m_entries.size()) continue;
        const Entry& e = m_entries[i];
        if (e.type == kStream && sameNameIgnoringCase(e.name, name)) return static_cast<int>(i);
        todo.push_back(e.left);
        todo.push_back(e.right);
    }
    return -1;
}

std::vector<uint8_t> CompoundFile::Serialize(int replaced,
                                             std::span<const uint8_t> replacement) const {
    return Serialize(replaced, replacement.size(), [&](uint8_t* dst) {
        // An empty span may carry a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (!replacement.empty()) std::memcpy(dst, replacement.data(), replacement.size());
    });
}

std::vector<uint8_t> CompoundFile::Serialize(int replaced, size_t replacementSize,
                                             const std::function<void(uint8_t*)>& write) const {
    constexpr uint32_t kSector = 512;
    constexpr size_t kPerFat = kSector / 4;
    constexpr size_t kPerDifat = kPerFat - 1;
    std::vector<uint32_t> fat;
    // Hands out n new consecutive sectors chained in order and returns the first, or kEndOfChain
    // for n = 0. Regular streams, the mini stream, the mini table and the directory are laid out
    // in the order they are allocated.
    auto allocate = [&fat](size_t n) -> uint32_t {
        if (n == 0) return kEndOfChain;
        uint32_t first = static_cast<uint32_t>(fat.size());
        for (size_t k = 1; k < n; ++k) fat.push_back(static_cast<uint32_t>(fat.size() + 1));
        fat.push_back(kEndOfChain);
        return first;
    };

    size_t count = m_entries.size();
    // Any index outside the entry list means nothing is replaced.
    if (replaced < 0 || static_cast<size_t>(replaced) >= count) replaced = -1;
    std::vector<size_t> sizes(count);
    for (size_t i = 0; i < count; ++i)
        sizes[i] = static_cast<int>(i) == replaced ? replacementSize : m_data[i].size();
    std::vector<uint32_t> starts(count, kEndOfChain);
    std::vector<bool> inMini(count);
    std::vector<uint32_t> miniFat;
    for (size_t i = 1; i < count; ++i) {
        if (m_entries[i].type != kStream) continue;
        if (sizes[i] >= kMiniCutoff) {
            starts[i] = allocate(sectorsFor(sizes[i], kSector));
        } else if (sizes[i] != 0) {
            inMini[i] = true;
            size_t n = sectorsFor(sizes[i], kMiniSectorSize);
            // Small streams are also contiguous, in 64-byte units of the mini stream, starting at
            // the current mini table length.
            starts[i] = static_cast<uint32_t>(miniFat.size());
            for (size_t k = 1; k < n; ++k)
                miniFat.push_back(static_cast<uint32_t>(miniFat.size() + 1));
            miniFat.push_back(kEndOfChain);
        }
    }
    size_t miniBytes = miniFat.size() * kMiniSectorSize;
    uint32_t miniStart = allocate(sectorsFor(miniBytes, kSector));
    size_t miniFatSectors = sectorsFor(miniFat.size() * 4, kSector);
    uint32_t miniFatStart = allocate(miniFatSectors);
    // Four 128-byte entries fill a 512-byte sector, so 5 entries round up to 8 and take 2 sectors.
    size_t dirEntries = (count + 3) / 4 * 4;
    uint32_t dirStart = allocate(dirEntries / 4);

    size_t dataSectors = fat.size(), fatSectors = 0, difatSectors = 0;
    // The allocation table must also describe its own sectors and the DIFAT sectors, so its size
    // is grown until it stops changing. With 128 data sectors, 1 table sector is needed at first,
    // then 129 sectors need 2, and 130 still need 2. DIFAT sectors appear only past 109 table
    // sectors, at 127 entries each.
    for (;;) {
        size_t total = dataSectors + fatSectors + difatSectors;
        size_t f = sectorsFor(total, kSector / 4);
        size_t d = f > kHeaderDifatEntries ? sectorsFor(f - kHeaderDifatEntries, kPerDifat) : 0;
        if (f == fatSectors && d == difatSectors) break;
        fatSectors = f;
        difatSectors = d;
    }
    uint32_t fatStart = static_cast<uint32_t>(fat.size());
    fat.resize(fat.size() + fatSectors, kFatSect);
    uint32_t difatStart = static_cast<uint32_t>(fat.size());
    fat.resize(fat.size() + difatSectors, kDifSect);
    size_t totalSectors = fat.size();
    // totalSectors counts the sectors in use; the table is then padded with free slots to whole
    // table sectors.
    fat.resize(fatSectors * kPerFat, kFreeSect);

    std::vector<uint8_t> out;
    ReserveFaultedIn(out, (totalSectors + 1) * kSector);
    out.resize((totalSectors + 1) * kSector, 0);
    // Sector s sits after the 512-byte header.
    auto sector = [&out](uint32_t s) { return out.data() + (size_t{s} + 1) * kSector; };
    // Follows the chain that allocate built, writes a partial last sector when needed, and does
    // nothing for size 0.
    auto writeChain = [&](uint32_t start, const uint8_t* src, size_t size) {
        for (uint32_t s = start; size > 0; s = fat[s]) {
            size_t n = std::min<size_t>(kSector, size);
            std::memcpy(sector(s), src, n);
            src += n;
            size -= n;
        }
    };

    std::vector<uint8_t> miniStream(miniBytes);
    for (size_t i = 1; i < count; ++i) {
        if (m_entries[i].type != kStream || sizes[i] == 0) continue;
        // A replaced stream gets its bytes from `write`, which must fill exactly sizes[i] bytes at
        // dst. A small replacement lands in the mini stream buffer, not in its own sectors.
        uint8_t* dst = inMini[i] ? miniStream.data() + size_t{starts[i]} * kMiniSectorSize
                                 : sector(starts[i]);  // a regular stream's sectors follow
                                                       // each other (allocate above)
        if (static_cast<int>(i) == replaced)
            write(dst);
        else
            std::memcpy(dst, m_data[i].data(), sizes[i]);
    }
    writeChain(miniStart, miniStream.data(), miniStream.size());
    // Unused mini table slots are 0xFF bytes, which read as kFreeSect.
    std::vector<uint8_t> mf(miniFatSectors * kSector, 0xFF);
    for (size_t i = 0; i < miniFat.size(); ++i) Put32(mf.data() + 4 * i, miniFat[i]);
    writeChain(miniFatStart, mf.data(), mf.size());

    std::vector<uint8_t> dir(dirEntries * kEntrySize, 0);
    for (size_t i = 0; i < dirEntries; ++i) {
        uint8_t* e = dir.data() + i * kEntrySize;
        // Padding entries stay zero with absent links, so readers see them as unused slots.
        if (i >= count) {
            Put32(e + 68, kNoStream);
            Put32(e + 72, kNoStream);
            Put32(e + 76, kNoStream);
            continue;
        }
        std::memcpy(e, m_entries[i].raw.data(), kEntrySize);
        // The root's start and size describe the new mini stream, and each stream entry gets its
        // new start and size. Storages and blanked entries keep their copied bytes.
        if (i == 0) {
            Put32(e + 116, miniStart);
            Put64(e + 120, miniBytes);
        } else if (m_entries[i].type == kStream) {
            Put32(e + 116, starts[i]);
            Put64(e + 120, sizes[i]);
        }
    }
    writeChain(dirStart, dir.data(), dir.size());

    std::vector<uint32_t> fatSectorList;
    for (size_t k = 0; k < fatSectors; ++k)
        fatSectorList.push_back(static_cast<uint32_t>(fatStart + k));
    // Table sector k is written at fatStart + k and holds slots from k * 128 onward.
    for (size_t k = 0; k < fatSectors; ++k)
        for (size_t j = 0; j < kPerFat; ++j)
            Put32(sector(fatSectorList[k]) + 4 * j, fat[k * kPerFat + j]);
    for (size_t k = 0; k < difatSectors; ++k) {
        uint8_t* s = sector(static_cast<uint32_t>(difatStart + k));
        std::memset(s, 0xFF, kSector);
        // DIFAT sector k lists table sectors from 109 + k * 127, and its unused slots stay 0xFF.
        // Its last slot chains to the next DIFAT sector or ends the chain.
        for (size_t j = 0; j < kPerDifat; ++j) {
            size_t idx = kHeaderDifatEntries + k * kPerDifat + j;
            if (idx < fatSectorList.size()) Put32(s + 4 * j, fatSectorList[idx]);
        }
        Put32(s + 4 * kPerDifat,
              k + 1 < difatSectors ? static_cast<uint32_t>(difatStart + k + 1) : kEndOfChain);
    }

    // The header is written last, naming the table, directory, mini table and DIFAT positions
    // computed above. Any header field not set here stays zero.
    uint8_t* h = out.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, static_cast<uint32_t>(fatSectors));
    Put32(h + 48, dirStart);
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, miniFatStart);
    Put32(h + 64, static_cast<uint32_t>(miniFatSectors));
    Put32(h + 68, difatSectors ? difatStart : kEndOfChain);
    Put32(h + 72, static_cast<uint32_t>(difatSectors));
    for (size_t i = 0; i < kHeaderDifatEntries; ++i)
        Put32(h + 76 + 4 * i, i < fatSectorList.size() ? fatSectorList[i] : kFreeSect);
    return out;
}

}  // namespace vexlor::xls

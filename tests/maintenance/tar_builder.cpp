/*
 * Builds ustar-style tar images in memory for tests. TarHeader lays out one 512-byte header, and
 * BuildTar joins each header with its data padded to a 512-byte boundary, then appends zero end
 * blocks. Bytes gives filler that is the same for the same seed, and WriteFile puts a byte vector
 * on disk.
 */
#include "tests/maintenance/tar_builder.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vexlor::testing {

std::vector<uint8_t> TarHeader(const TarEntry& e, uint64_t size) {
    std::vector<uint8_t> h(512, 0);
    // Names longer than 100 bytes are cut; a name of exactly 100 bytes has no NUL after it.
    std::memcpy(h.data(), e.name.data(), std::min<size_t>(e.name.size(), 100));
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 108, "0000000", 7);
    std::memcpy(h.data() + 116, "0000000", 7);
    char field[16];
    if (e.sizeField.empty()) {
        // Eleven octal digits, so size 300 becomes "00000000454"; byte 135 stays 0 and ends the
        // field.
        std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
        std::memcpy(h.data() + 124, field, 11);
    } else {
        std::memcpy(h.data() + 124, e.sizeField.data(), std::min<size_t>(e.sizeField.size(), 12));
    }
    std::memcpy(h.data() + 136, "00000000000", 11);
    h[156] = static_cast<uint8_t>(e.type);
    std::memcpy(h.data() + 257, "ustar", 6);
    std::memcpy(h.data() + 263, "00", 2);
    // The checksum is summed while its own field holds eight spaces, then written as six octal
    // digits and a NUL; the eighth byte stays a space.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    std::snprintf(field, sizeof field, "%06o", sum);
    std::memcpy(h.data() + 148, field, 7);
    return h;
}

std::vector<uint8_t> BuildTar(const std::vector<TarEntry>& entries, int endBlocks) {
    std::vector<uint8_t> out;
    for (const TarEntry& e : entries) {
        auto h = TarHeader(e, e.data.size());
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        // Rounds up to the next block, so 512 + 300 = 812 becomes 1024; empty data adds no block.
        out.resize((out.size() + 511) / 512 * 512, 0);
    }
    out.resize(out.size() + 512 * size_t(endBlocks), 0);
    return out;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // Xorshift32 started from a constant plus the seed, so each seed gives its own stream; only
    // the low byte of each step is kept.
    uint32_t x = 2463534242u + seed;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace vexlor::testing

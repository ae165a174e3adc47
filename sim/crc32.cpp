/*
 * Computes CRC-32 a byte at a time from a 256-entry table that makeTable builds at compile time.
 */
#include "sim/crc32.h"

#include <array>

namespace vexlor::sim {

namespace {
constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kTable = makeTable();
}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    // Inverting on entry and exit lets a returned value be passed back in, so the pieces of one
    // image chain.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace vexlor::sim

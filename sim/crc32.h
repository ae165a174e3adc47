#pragma once
// CRC-32 (IEEE 802.3), computed piece by piece: what a device records of each image it got.
#include <cstddef>
#include <cstdint>

namespace vexlor::sim {

// Start with crc = 0; feed the pieces in order.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace vexlor::sim

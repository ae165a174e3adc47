#pragma once
// Dotted IPv4 address texts. Parsing is strict: four decimal numbers 0-255, nothing else.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlor {

using Ipv4Bytes = std::array<uint8_t, 4>;  // in dotted order, first number first

std::optional<Ipv4Bytes> ParseIpv4(std::string_view text);
std::string FormatIpv4(const Ipv4Bytes& bytes);
// Network-order 32-bit value as an integer whose most significant byte is the first number.
uint32_t Ipv4ToHostOrder(const Ipv4Bytes& bytes);
Ipv4Bytes Ipv4FromHostOrder(uint32_t value);

}  // namespace vexlor

#pragma once
// The two maintenance datagrams addressed by MAC, and the check of a MAC before it is written
// into a device. Pure functions over bytes.
//
// Set IP (0x25) and reboot (0x26), 32 bytes each:
//   0   command byte          1..3   zero
//   4   MAC text, no NUL, zero-padded to 20 bytes
//   24  new IPv4 address, first number first (set IP only; zero for reboot)
//   28  zero
#include <array>
#include <cstdint>
#include <string_view>

#include "net/ipv4.h"

namespace vexlor {

inline constexpr uint8_t kDatagramSetIp = 0x25;
inline constexpr uint8_t kDatagramReboot = 0x26;
inline constexpr size_t kMacDatagramSize = 32;
inline constexpr size_t kMacFieldOffset = 4;
inline constexpr size_t kMacFieldSize = 20;
inline constexpr size_t kNewIpOffset = 24;

using MacDatagram = std::array<uint8_t, kMacDatagramSize>;

MacDatagram BuildSetIpDatagram(std::string_view mac, const Ipv4Bytes& newIp);
MacDatagram BuildRebootDatagram(std::string_view mac);

// 0 for a MAC that may be written (17 characters, hex pairs split by ':', first octet 00),
// 57 for a wrong character, 58 for a wrong length.
int CheckInvalidWithMACAddress(std::string_view mac);

}  // namespace vexlor

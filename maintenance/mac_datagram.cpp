/*
 * Fills the fixed 32-byte set-IP and reboot datagrams through one builder that writes the command
 * byte and the MAC field, and checks a MAC's format before it is written into a device.
 */
#include "maintenance/mac_datagram.h"

#include <algorithm>
#include <cctype>

#include "maintenance/result_codes.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
MacDatagram build(uint8_t command, std::string_view mac) {
    MacDatagram d{};
    d[0] = command;
    // The field holds 20 bytes; a longer text must never spill into the address.
    const size_t n = std::min(mac.size(), kMacFieldSize);
    std::copy_n(mac.begin(), n, d.begin() + kMacFieldOffset);
    return d;
}
}  // namespace

MacDatagram BuildSetIpDatagram(std::string_view mac, const Ipv4Bytes& newIp) {
    MacDatagram d = build(kDatagramSetIp, mac);
    std::copy(newIp.begin(), newIp.end(), d.begin() + kNewIpOffset);
    return d;
}

MacDatagram BuildRebootDatagram(std::string_view mac) {
    return build(kDatagramReboot, mac);
}

int CheckInvalidWithMACAddress(std::string_view mac) {
    if (mac.size() != 17) {
        Trace("CheckInvalidWithMACAddress() nLen ={},MAC地址长度不合法 ", mac.size());
        return kResultMacLength;
    }
    for (size_t i = 0; i < mac.size(); ++i) {
        // Positions 2, 5, 8, 11 and 14 must be colons, and every other position a hex digit in
        // either case.
        const bool colonPlace = i % 3 == 2;
        const bool ok =
            colonPlace ? mac[i] == ':' : std::isxdigit(static_cast<unsigned char>(mac[i])) != 0;
        if (!ok) {
            Trace("CheckInvalidWithMACAddress() i = {} 值不合法 ", i);
            return kResultMacCharacter;
        }
    }
    // "00:1A:2B:3C:4D:5E" passes, while "01:1A:2B:3C:4D:5E" fails here as a character error, not a
    // length one.
    if (mac[0] != '0' || mac[1] != '0') {
        Trace("CheckInvalidWithMACAddress() 前两位不都为0,值不合法 ");
        return kResultMacCharacter;
    }
    return kResultOk;
}

}  // namespace vexlor

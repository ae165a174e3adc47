/*
 * Parses the text of the kernel route table and of resolv.conf, which are passed in as strings so
 * the parsers need no files. Lines that do not fit are skipped instead of failing the parse.
 */
#include "discovery/adapter_sources.h"

#include <sstream>

#include "net/ipv4.h"

namespace vexlor {

std::vector<std::string> ParseDefaultGateways(std::string_view procNetRoute,
                                              std::string_view ifname) {
    std::vector<std::string> out;
    std::istringstream in{std::string(procNetRoute)};
    std::string line;
    std::getline(in, line);  // column headers
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags;
        // Lines with fewer than four whitespace-separated fields are skipped.
        if (!(fields >> iface >> dest >> gateway >> flags)) continue;
        // A destination of 00000000 is the default route; other routes and other interfaces are
        // skipped.
        if (iface != ifname || dest != "00000000") continue;
        unsigned long raw = 0;
        try {
            // A non-hex gateway throws and its line is skipped.
            raw = std::stoul(gateway, nullptr, 16);
        } catch (...) {
            continue;
        }
        // A zero gateway means the route has none.
        if (raw == 0) continue;
        // The file holds the address as the kernel's little-endian in-memory word.
        Ipv4Bytes b{uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
        // For example, a raw value of 0x0101A8C0 gives the bytes C0 A8 01 01, which print as
        // 192.168.1.1.
        out.push_back(FormatIpv4(b));
    }
    return out;
}

std::vector<std::string> ParseResolvConf(std::string_view resolvConf) {
    std::vector<std::string> out;
    std::istringstream in{std::string(resolvConf)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string keyword, address;
        // Only "nameserver" lines that have an address are considered.
        if (!(fields >> keyword >> address) || keyword != "nameserver") continue;
        // Addresses that ParseIpv4 rejects, such as IPv6 servers, are dropped.
        if (ParseIpv4(address)) out.push_back(address);
    }
    return out;
}

}  // namespace vexlor

#pragma once
// What answers at an address, asked without privileges, within a time-out:
//  - a device: a search request sent to the address is answered (by unicast or broadcast);
//  - a host: an ICMP echo is answered (Linux "ping" sockets, where ping_group_range allows),
//    or a datagram to its discard port comes back "port unreachable" (so the address is held).
// On 127.0.0.0/8 every address is this PC's own: only the search counts there.
// A host that drops everything (a firewall) is not found; the device found at a temporary
// address is checked again after the move.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/ipv4.h"

namespace vexlor {

struct ProbeSettings {
    uint16_t searchPort = 5050;  // where devices listen for search requests
    std::chrono::milliseconds timeout{600};
    bool hostProbe = true;  // ICMP echo and port-unreachable, besides the search
};

enum class AddressUse { Free, Device, Host };

struct ProbeResult {
    AddressUse use = AddressUse::Free;
    std::vector<std::string> macs;  // of the devices that answered the search there
};

// Probes every address at once; one result per address, in order.
std::vector<ProbeResult> ProbeAddresses(std::span<const Ipv4Bytes> addresses,
                                        const ProbeSettings& settings);

}  // namespace vexlor

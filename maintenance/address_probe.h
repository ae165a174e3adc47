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
#include <functional>
#include <span>
#include <string>
#include <string_view>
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

// Counts as held (Host) every address still free whose ARP request a host answered (one that
// drops every other packet, or whose answers the kernel's ICMP rate limit held back).
void MarkNeighbours(std::span<const Ipv4Bytes> addresses, std::vector<ProbeResult>& results);

// Whether an address so probed may be given to the device with this MAC: nothing answers
// there, or that device alone (it may stand there already, left by an interrupted job).
bool FreeFor(const ProbeResult& probed, std::string_view mac);

// Probes every address at once; one result per address, in order.
std::vector<ProbeResult> ProbeAddresses(std::span<const Ipv4Bytes> addresses,
                                        const ProbeSettings& settings);

// The device that answers at an address it was just moved to, asked by search only.
struct DeviceCheck {
    uint16_t searchPort = 5050;
    std::chrono::milliseconds repeat{300};  // a search this often
    // No verdict of "this device" before this (the protocol's pause after a move: the search
    // runs through it instead of after it).
    std::chrono::steady_clock::time_point notBefore{};
    std::chrono::steady_clock::time_point deadline{};
    std::function<bool()> stop;  // asked once notBefore has passed; may be empty
    // A device's home may be shared (new devices all sit on the factory address): other MACs
    // answering there do not end the check, and the first answer of its own counts.
    bool shared = false;
    std::string alsoOwn;  // a MAC that counts as the device's own too (one just written into it)
    // Not empty: the search goes by broadcast (to `broadcastAddress`) from this adapter instead
    // of to the address, which lies outside the adapter's subnet; answers count by the address
    // they carry.
    std::string fromAdapter;
    std::string broadcastAddress = "255.255.255.255";
};

enum class DeviceCheckResult { Own, Other, Silent, Stopped };

// Sends a search to `address` every `repeat` and listens all the while. Other (with its MAC
// in `other`) as soon as a device with another MAC than `ownMac` answers there (unless
// `shared`); Own once
// `ownMac` has answered, notBefore has passed, and `repeat` has passed since the search it
// answered with no other MAC answering (or the deadline came); Silent when the deadline comes
// without an answer; Stopped when `stop` says so after notBefore.
DeviceCheckResult CheckDeviceAt(const Ipv4Bytes& address, std::string_view ownMac,
                                const DeviceCheck& check, std::string* other = nullptr);

}  // namespace vexlor

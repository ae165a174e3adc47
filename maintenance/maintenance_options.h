#pragma once
// Ports, time-outs and pauses of the maintenance protocol. The defaults are the protocol's;
// tests shorten the time-outs and pauses, and point the broadcast at loopback.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "maintenance/command_codec.h"

namespace vexlor {

using std::chrono::milliseconds;

inline constexpr uint16_t kDatagramPort = 5050;           // local port; window's destination
inline constexpr uint16_t kDatagramFallbackPort = 15432;  // job's fallback and destination

struct MaintenanceTimeouts {
    // A connect to an address that a device is just taking waits for ARP (retried after 1 s).
    milliseconds connect{3000};
    milliseconds send{30000};
    milliseconds reply{10000};
    // A device answers an image only after writing it to flash.
    milliseconds flashReply{300000};
};

// How a job chooses the temporary address it moves a device to, and checks the device there.
struct AddressCheck {
    // Off: the planned address is used as it is and the device there is not asked.
    bool enabled = true;
    // ICMP echo and port-unreachable probes besides the search (never on 127.0.0.0/8).
    bool hostProbe = true;
    milliseconds probe{600};  // how long a candidate address is asked before it counts as free
    // How long the moved device may take to answer a search at its temporary address.
    milliseconds confirm{5000};
    // The PC's neighbour cache may still send to the address's previous owner for this long
    // after it left (measured up to 51 s): such an address is taken only when no other is
    // free, and the device then gets the rest of this time on top of `confirm`.
    std::chrono::seconds quiet{60};
    // Where addresses in use are locked, per adapter; empty: the per-user state folder.
    std::string lockFolder;
};

class CMoveJournal;

struct MaintenanceOptions {
    std::string broadcastAddress = "255.255.255.255";
    uint16_t commandPort = kCommandPort;
    uint16_t jobDestPort = kDatagramFallbackPort;
    uint16_t windowDestPort = kDatagramPort;
    milliseconds moveWait{1000};     // after a set-IP datagram, before the first connect
    milliseconds memberPause{1000};  // after each package member's reply
    size_t chunkBytes = 64 * 1024;   // package data read from the file at a time
    MaintenanceTimeouts timeouts;
    AddressCheck addressCheck;
    // Where jobs record a device before moving it (none: not recorded). Not owned.
    CMoveJournal* journal = nullptr;
};

}  // namespace vexlor

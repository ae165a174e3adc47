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
    // Where jobs record a device before moving it (none: not recorded). Not owned.
    CMoveJournal* journal = nullptr;
};

}  // namespace vexlor

#pragma once
// A fleet described in a small JSON file, for vexlor-sim --file:
//   { "listen": "127.255.255.255", "broadcast": "127.255.255.255", "spread_ms": 0,
//     "devices": [ { "ip": "127.0.0.10", "mac": "02:00:7f:00:00:0a", "type": "IPC",
//                    "version": "...", "uid": "...", "released": "2015-07-23 14:05:09",
//                    "mask": "255.0.0.0", "gateway": "127.0.0.1", "long": false,
//                    "block": 96, "broadcast_reply": false, "fault": "none", "delay_ms": 0,
//                    "languages": ["English", "French"], "language_separator": "|",
//                    "refuse_tcp": false, "maintenance_faults": ["image:status0:2"],
//                    "upgraded_version": "V1.1.0", "restart_ms": 0 } ] }
// Every key is optional; a device's missing keys take the defaults of DeviceConfig.
#include <optional>
#include <string>
#include <vector>

#include "sim/fleet.h"

namespace vexlor::sim {

struct FleetDescription {
    FleetOptions options;
    std::vector<DeviceConfig> devices;
};

std::optional<FleetDescription> ParseFleetFile(const std::string& json, std::string* error);
std::optional<SearchFault> ParseSearchFault(const std::string& name);
// MAC text derived from an address: 02:00 then the four numbers in hex.
std::string MacForAddress(const std::string& ip);

}  // namespace vexlor::sim

#pragma once
// What each simulated device is and has received, as JSON: vexlor-sim --state-file writes it
// so that a user (or a script) can see what reached which device.
#include <nlohmann/json.hpp>
#include <string>

#include "sim/fleet.h"

namespace vexlor::sim {

nlohmann::json DeviceStateJson(const VirtualDevice& device);
nlohmann::json FleetStateJson(Fleet& fleet);
// Writes the fleet's state to path atomically (a new file, then a rename).
bool WriteFleetState(Fleet& fleet, const std::string& path);

}  // namespace vexlor::sim

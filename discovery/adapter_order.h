#pragma once
// The order in which the front ends offer the adapters: real adapters first (the one a
// technician means), the loopback adapter (simulated devices, demonstrations) last.
#include <string>
#include <vector>

#include "discovery/net_card_info.h"

namespace vexlor {

bool IsLoopbackAdapter(const NetCardEntry& adapter);
// Stable: real adapters keep their order among themselves, as do loopback ones.
std::vector<NetCardEntry> OrderAdaptersForUser(std::vector<NetCardEntry> adapters);
// Where a broadcast from this adapter goes: 127.255.255.255 on loopback (where simulated
// devices listen), else 255.255.255.255.
std::string BroadcastAddressFor(const NetCardEntry& adapter);

}  // namespace vexlor

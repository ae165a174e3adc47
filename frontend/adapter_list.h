#pragma once
// The adapters every front end offers: the system's adapters with an IPv4 address, real ones
// first and loopback last (a search without a choice never leaves on loopback by surprise, nor
// on a real network when simulated devices were meant), how each is named in a list, and which
// one a front end starts on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/net_card_info.h"

namespace vexlor::frontend {

// `given` replaces the system's adapters (tests, the demonstration), in its own order.
std::vector<NetCardEntry> OfferedAdapters(
    const std::optional<std::vector<NetCardEntry>>& given = std::nullopt);
// The position of the adapter whose address is `ip`, -1 when none has it; an empty `ip` means
// the first adapter (-1 when there is none).
int AdapterAt(const std::vector<NetCardEntry>& adapters, std::string_view ip);
// "eth0  (192.168.1.2)": an adapter's entry in a list.
std::string AdapterLabel(const NetCardEntry& adapter);

}  // namespace vexlor::frontend

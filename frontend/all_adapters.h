#pragma once
// Every adapter at once: one search per adapter, all at the same time, merged by MAC; each
// device keeps the adapter it answered on (the first in the adapters' order when it answered
// on several), so that every later command reaches it through that adapter. The loopback
// adapter takes part only when asked for.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"

namespace vexlor::frontend {

// The choice of every adapter (`--adapter all`).
inline constexpr std::string_view kAllAdapters = "all";
bool IsAllAdapters(std::string_view choice);

// The adapters an "all" search uses: the offered ones, loopback only with `withLoopback`.
std::vector<NetCardEntry> AdaptersForAll(const std::vector<NetCardEntry>& offered,
                                         bool withLoopback);

// One adapter's search into `list`; false with the reason in `why` when it could not run.
using SearchOnAdapter =
    std::function<bool(const NetCardEntry& adapter, CDeviceList& list, std::string* why)>;

struct FleetList {
    std::vector<NetCardEntry> adapters;  // those searched, in order
    std::vector<CamInfo> devices;        // merged by MAC
    std::vector<uint8_t> replyCodes;     // parallel to devices
    std::vector<size_t> adapterOf;       // parallel to devices: position in `adapters`
    std::vector<std::string> failures;   // "<adapter>: <why>" of each search that failed
    // The devices of one adapter, as a list of their own (the batch rules apply per adapter),
    // and the position in `devices` of each of them.
    CDeviceList listOf(size_t adapter, std::vector<size_t>* positions = nullptr) const;
};

// Runs `search` on every adapter at once (a thread each) and merges the lists by MAC in the
// adapters' order. Returns when every search has ended.
FleetList SearchAllAdapters(const std::vector<NetCardEntry>& adapters,
                            const SearchOnAdapter& search);

}  // namespace vexlor::frontend

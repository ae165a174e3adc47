/*
 * Tells loopback adapters from the rest by a "127." address prefix, orders them last, and picks
 * the broadcast address to match.
 */
#include "discovery/adapter_order.h"

#include <algorithm>

namespace vexlor {

bool IsLoopbackAdapter(const NetCardEntry& adapter) {
    // rfind at position 0 tests only for a prefix.
    return adapter.strIp.rfind("127.", 0) == 0;
}

std::vector<NetCardEntry> OrderAdaptersForUser(std::vector<NetCardEntry> adapters) {
    // The predicate is true for real adapters, so they move to the front and each group keeps its
    // relative order.
    std::stable_partition(adapters.begin(), adapters.end(),
                          [](const NetCardEntry& a) { return !IsLoopbackAdapter(a); });
    return adapters;
}

std::string BroadcastAddressFor(const NetCardEntry& adapter) {
    return IsLoopbackAdapter(adapter) ? "127.255.255.255" : "255.255.255.255";
}

}  // namespace vexlor

/*
 * Offers the adapters a front end lists, finds a chosen adapter's position by its address, and
 * labels each adapter for display. The system's adapters are reordered by OrderAdaptersForUser,
 * while a given list keeps its own order.
 */
#include "frontend/adapter_list.h"

#include "discovery/adapter_order.h"

namespace vexlor::frontend {

std::vector<NetCardEntry> OfferedAdapters(const std::optional<std::vector<NetCardEntry>>& given) {
    if (given) return *given;
    std::vector<NetCardEntry> adapters;
    CNetCardInfo().GetNetCardInfo(adapters);
    return OrderAdaptersForUser(std::move(adapters));
}

int AdapterAt(const std::vector<NetCardEntry>& adapters, std::string_view ip) {
    // An address that no adapter has gives -1. It does not fall back to the first adapter.
    if (ip.empty()) return adapters.empty() ? -1 : 0;
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].strIp == ip) return int(i);
    return -1;
}

std::string AdapterLabel(const NetCardEntry& adapter) {
    return adapter.strDescription + "  (" + adapter.strIp + ")";
}

}  // namespace vexlor::frontend

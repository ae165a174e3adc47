/*
 * Runs one search per adapter, each on its own thread, and merges the results into a FleetList
 * that records which adapter each device first answered on. The merge walks the adapters in their
 * given order, so a MAC that answers on two adapters stays with the earlier one. listOf later
 * splits the merged devices back out per adapter and can report each device's index in the merged
 * vectors.
 */
#include "frontend/all_adapters.h"

#include <thread>
#include <unordered_map>

#include "discovery/adapter_order.h"
#include "discovery/mac_text.h"

namespace vexlor::frontend {

bool IsAllAdapters(std::string_view choice) {
    return choice == kAllAdapters;
}

std::vector<NetCardEntry> AdaptersForAll(const std::vector<NetCardEntry>& offered,
                                         bool withLoopback) {
    std::vector<NetCardEntry> out;
    for (const NetCardEntry& a : offered)
        if (withLoopback || !IsLoopbackAdapter(a)) out.push_back(a);
    return out;
}

// Keeps the merged order. The optional positions vector gets the index in devices of each entry it
// copies.
CDeviceList FleetList::listOf(size_t adapter, std::vector<size_t>* positions) const {
    CDeviceList list(MergeRule::ByMac);
    for (size_t i = 0; i < devices.size(); ++i) {
        if (adapterOf[i] != adapter) continue;
        list.m_CamInfos.push_back(devices[i]);
        list.m_replyCodes.push_back(replyCodes[i]);
        if (positions) positions->push_back(i);
    }
    return list;
}

FleetList SearchAllAdapters(const std::vector<NetCardEntry>& adapters,
                            const SearchOnAdapter& search) {
    // Each thread writes only its own slot k of lists, why and ok, so the threads share no
    // element. ok holds char rather than bool because vector<bool> packs bits, and concurrent
    // writes to neighbouring bits would race.
    std::vector<CDeviceList> lists(adapters.size(), CDeviceList(MergeRule::ByMac));
    std::vector<std::string> why(adapters.size());
    std::vector<char> ok(adapters.size(), 0);
    {
        std::vector<std::thread> threads;
        threads.reserve(adapters.size());
        for (size_t k = 0; k < adapters.size(); ++k)
            threads.emplace_back([&, k] { ok[k] = search(adapters[k], lists[k], &why[k]); });
        // Every thread is joined before the merge below reads the slots.
        for (std::thread& t : threads) t.join();
    }
    FleetList out;
    out.adapters = adapters;
    std::unordered_map<std::string, size_t> seen;
    for (size_t k = 0; k < adapters.size(); ++k) {
        // A failed search is reported, but whatever its list holds is still merged.
        if (!ok[k]) out.failures.push_back(adapters[k].strIp + ": " + why[k]);
        for (size_t i = 0; i < lists[k].m_CamInfos.size(); ++i) {
            const CamInfo& c = lists[k].m_CamInfos[i];
            // emplace fails when the MAC key is already in seen, so a device found again on a
            // later adapter is dropped together with its reply code. For example, a camera seen on
            // adapters 0 and 2 keeps adapterOf 0.
            if (!seen.emplace(MacKey(c.szMac), out.devices.size()).second) continue;
            out.devices.push_back(c);
            out.replyCodes.push_back(lists[k].m_replyCodes[i]);
            out.adapterOf.push_back(k);
        }
    }
    return out;
}

}  // namespace vexlor::frontend

/*
 * Builds a window's adapter-box entries and turns a chosen entry into the adapters to search and
 * list. AdapterChoice holds the offered adapters and, after them, an optional all-adapters set
 * from AdaptersForAll. SearchFromEach runs one RunSearch per adapter on its own SearchIPC, and
 * ListedFrom and ListedFor map the found devices back to the adapters they answered on.
 */
#include "frontend/adapter_choice.h"

#include "discovery/search_ipc.h"
#include "frontend/adapter_list.h"
#include "frontend/job_options.h"
#include "text/fleet_text.h"

namespace vexlor::frontend {

AdapterChoice::AdapterChoice(std::vector<NetCardEntry> offered, bool allWithLoopback)
    : m_adapters(std::move(offered)) {
    std::vector<NetCardEntry> all = AdaptersForAll(m_adapters, allWithLoopback);
    // A set of fewer than two adapters adds no entry, so isAll and entryCount then see only single
    // adapters.
    if (all.size() >= 2) m_all = std::move(all);
}

std::vector<std::string> AdapterChoice::labels(int language) const {
    std::vector<std::string> out;
    for (const NetCardEntry& a : m_adapters) out.push_back(AdapterLabel(a));
    if (!m_all.empty()) out.push_back(FleetText(FleetTextId::AllAdapters, language));
    return out;
}

const NetCardEntry* AdapterChoice::adapterOf(int entry) const {
    // The all-adapters entry has index m_adapters.size(), so it also gets null.
    if (entry < 0 || size_t(entry) >= m_adapters.size()) return nullptr;
    return &m_adapters[size_t(entry)];
}

std::vector<NetCardEntry> AdapterChoice::searchedFrom(int entry) const {
    if (isAll(entry)) return m_all;
    if (const NetCardEntry* a = adapterOf(entry)) return {*a};
    return {};
}

ListedAdapters ListedFrom(const FleetList& fleet, const NetCardEntry* single, size_t rows) {
    ListedAdapters l{fleet.adapters, fleet.adapterOf};
    // With no fleet adapters every row is put on `single`: adapterOf is padded (or cut) to `rows`
    // with index 0, its only entry.
    if (l.adapters.empty() && single != nullptr) l.adapters = {*single};
    l.adapterOf.resize(rows, 0);
    return l;
}

ListedAdapters ListedFor(const AdapterChoice& choice, int entry, const ListedAdapters& searched) {
    if (choice.isAll(entry)) return searched;
    if (const NetCardEntry* a = choice.adapterOf(entry)) return {{*a}, {}};
    return {};
}

FleetList SearchFromEach(const std::vector<NetCardEntry>& adapters, const WindowSearch& search,
                         IUserNotifier* notifier) {
    return SearchAllAdapters(adapters,
                             [&](const NetCardEntry& a, CDeviceList& list, std::string* why) {
                                 SearchIPC engine;
                                 engine.SetNotifier(notifier);
                                 engine.SetPorts(search.port, search.fallbackPort);
                                 engine.SetBindIPAddr(a.strIp);
                                 engine.SetBroadcastAddress(BroadcastFor(a, search.broadcast));
                                 const int result = RunSearch(engine, search.options, list);
                                 if (result != kSearchOk)
                                     *why = "search result " + std::to_string(result) + "\n";
                                 return result == kSearchOk;
                             });
}

}  // namespace vexlor::frontend

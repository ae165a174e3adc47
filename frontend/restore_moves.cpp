/*
 * Puts devices that were moved to temporary addresses back at their own addresses, and builds the
 * texts that offer and report this. RestoreAll groups the pending devices by the adapter they were
 * moved through and gives each group a search bound to that adapter. It passes each group to
 * RestoreMovedDevices with the journal and matches the outcomes back by MAC and temporary address.
 * RestoreOffers remembers which devices were already offered, so that a later offer can leave them
 * out.
 */
#include "frontend/restore_moves.h"

#include <algorithm>
#include <map>

#include "discovery/search_session.h"
#include "frontend/job_options.h"
#include "text/batch_text.h"
#include "text/window_text.h"

namespace vexlor::frontend {

namespace {

// A device is identified by its MAC together with its temporary address, so one MAC moved to two
// different addresses gives two entries.
std::string keyOf(const MovedDevice& d) {
    return d.mac + " " + d.tempIp;
}

std::string text(WindowText id, int lang, std::initializer_list<std::string_view> args) {
    return FillArgs(WindowTextOf(id, lang), args);
}

}  // namespace

std::vector<RestoreOutcome> RestoreAll(CMoveJournal& journal,
                                       const std::vector<MovedDevice>& pending,
                                       const RestoreSetup& setup) {
    // The map orders groups by adapter address text, so adapters are handled in that order rather
    // than in the order given.
    std::map<std::string, std::vector<MovedDevice>> byAdapter;
    for (const MovedDevice& d : pending) byAdapter[d.adapterIp].push_back(d);
    std::map<std::string, RestoreOutcome> byKey;  // then put back in the order given
    for (const auto& [adapterIp, devices] : byAdapter) {
        const NetCardEntry* adapter = nullptr;
        for (const NetCardEntry& a : setup.adapters)
            if (a.strIp == adapterIp) adapter = &a;
        if (adapter == nullptr) {  // that adapter is gone: nothing can reach its devices
            // A device on an absent adapter counts as not restored and has no current address,
            // which the report shows as not seen.
            for (const MovedDevice& d : devices) byKey[keyOf(d)] = {d, false, {}};
            continue;
        }
        const std::string broadcast = BroadcastFor(*adapter, setup.broadcastAddress);
        // The lambda captures the adapter and the broadcast address by reference. Each call binds
        // to the adapter, merges answers by MAC, and returns the devices found.
        DeviceSearch search = [&] {
            SearchIPC engine;
            engine.SetBindIPAddr(adapter->strIp);
            if (!broadcast.empty()) engine.SetBroadcastAddress(broadcast);
            engine.SetPorts(setup.searchPort, setup.searchFallbackPort);
            CDeviceList list(MergeRule::ByMac);
            SearchOptions options;
            options.collect = setup.collect;
            RunSearch(engine, options, list);
            return list.m_CamInfos;
        };
        // The options follow the same broadcast rule as a batch and point at the journal passed
        // in.
        MaintenanceOptions options =
            JobOptionsFor(setup.maintenance, adapter, setup.broadcastAddress);
        options.journal = &journal;
        for (RestoreOutcome& o :
             RestoreMovedDevices(journal, devices, options, adapter->strIp, search))
            byKey[keyOf(o.device)] = std::move(o);
    }
    std::vector<RestoreOutcome> out;
    // Outcomes are rebuilt in the order of pending. A device without an outcome from its group
    // counts as not restored and not seen, and duplicate keys in pending share one outcome.
    for (const MovedDevice& d : pending) {
        auto it = byKey.find(keyOf(d));
        out.push_back(it != byKey.end() ? it->second : RestoreOutcome{d, false, {}});
    }
    return out;
}

std::string RestoreOfferText(const std::vector<MovedDevice>& pending, bool onClose, int lang) {
    std::string lines;
    for (const MovedDevice& d : pending)
        lines += (lines.empty() ? "" : "\n") +
                 text(WindowText::MovedLine, lang, {d.mac, d.tempIp, d.ownIp});
    return text(onClose ? WindowText::RestoreOfferOnClose : WindowText::RestoreOffer, lang,
                {std::to_string(pending.size()), lines});
}

std::string RestoreReportText(const std::vector<RestoreOutcome>& outcomes, int lang) {
    std::string lines;
    for (const RestoreOutcome& o : outcomes) {
        const MovedDevice& d = o.device;
        // A restored device comes first; otherwise one without a current address was not seen at
        // all, and one with an address answered somewhere other than its own address.
        const std::string line =
            o.restored        ? text(WindowText::RestoredLine, lang, {d.mac, d.ownIp})
            : o.nowIp.empty() ? text(WindowText::NotSeenLine, lang, {d.mac, d.tempIp, d.ownIp})
                              : text(WindowText::NotRestoredLine, lang, {d.mac, o.nowIp, d.ownIp});
        lines += (lines.empty() ? "" : "\n") + line;
    }
    return text(WindowText::RestoreReport, lang, {lines});
}

void RestoreOffers::offered(const std::vector<MovedDevice>& devices) {
    // Keys build up across calls and are never removed, so a device offered once stays left out of
    // later offers.
    for (const MovedDevice& d : devices) m_keys.push_back(keyOf(d));
}

std::vector<MovedDevice> RestoreOffers::notOffered(std::vector<MovedDevice> pending) const {
    // Pending is taken by value and the copy is filtered, so the caller's list is left unchanged.
    std::erase_if(pending, [this](const MovedDevice& d) {
        return std::find(m_keys.begin(), m_keys.end(), keyOf(d)) != m_keys.end();
    });
    return pending;
}

}  // namespace vexlor::frontend

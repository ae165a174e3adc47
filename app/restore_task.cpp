#include "app/restore_task.h"

#include <QMetaObject>
#include <map>

#include "discovery/adapter_order.h"
#include "frontend/job_options.h"
#include "discovery/search_session.h"

namespace vexlor::app {

namespace {

std::vector<RestoreOutcome> restoreAll(CMoveJournal& journal,
                                       const std::vector<MovedDevice>& pending,
                                       const RestoreSetup& setup) {
    std::map<std::string, std::vector<MovedDevice>> byAdapter;
    for (const MovedDevice& d : pending) byAdapter[d.adapterIp].push_back(d);
    std::map<std::string, RestoreOutcome> byMac;  // then put back in the order given
    for (const auto& [adapterIp, devices] : byAdapter) {
        const NetCardEntry* adapter = nullptr;
        for (const NetCardEntry& a : setup.adapters)
            if (a.strIp == adapterIp) adapter = &a;
        if (adapter == nullptr) {  // that adapter is gone: nothing can reach its devices
            for (const MovedDevice& d : devices) byMac[d.mac + " " + d.tempIp] = {d, false, {}};
            continue;
        }
        const std::string broadcast = frontend::BroadcastFor(*adapter, setup.broadcastAddress);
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
        MaintenanceOptions options =
            frontend::JobOptionsFor(setup.maintenance, adapter, setup.broadcastAddress);
        options.journal = &journal;
        for (RestoreOutcome& o :
             RestoreMovedDevices(journal, devices, options, adapter->strIp, search))
            byMac[o.device.mac + " " + o.device.tempIp] = std::move(o);
    }
    std::vector<RestoreOutcome> out;
    for (const MovedDevice& d : pending) {
        auto it = byMac.find(d.mac + " " + d.tempIp);
        out.push_back(it != byMac.end() ? it->second : RestoreOutcome{d, false, {}});
    }
    return out;
}

}  // namespace

CRestoreTask::CRestoreTask(CMoveJournal& journal, QObject* parent)
    : QObject(parent), m_journal(journal) {}

CRestoreTask::~CRestoreTask() {
    if (m_thread.joinable()) m_thread.join();
}

bool CRestoreTask::start(std::vector<MovedDevice> pending, RestoreSetup setup) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_outcomes.clear();
    m_thread = std::thread([this, pending = std::move(pending), setup = std::move(setup)] {
        std::vector<RestoreOutcome> outcomes = restoreAll(m_journal, pending, setup);
        // Queued to the window thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, outcomes = std::move(outcomes)]() mutable {
                if (m_thread.joinable()) m_thread.join();
                m_outcomes = std::move(outcomes);
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace vexlor::app

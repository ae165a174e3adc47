#pragma once
// The automatic assignment on simulated devices on loopback: a UID search that keeps this
// LAN's devices, settings with short periods, and a loop that ticks the engine.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim_maintenance/loopback_lan.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/uid_search.h"

namespace vexlor::testing {

// A UID search on loopback that keeps only this LAN's devices (a simulator someone runs by
// hand may answer too).
inline CAutoAssign::SearchFn LoopbackSearch(const LoopbackLan& lan) {
    const std::string prefix = lan.address(0).substr(0, lan.address(0).size() - 1);
    return [prefix](CDeviceList& list) {
        SearchIPC engine;
        engine.SetBindIPAddr("127.0.0.1");
        engine.SetBroadcastAddress("127.255.255.255");
        engine.SetPorts(PortsOfThisProcess(), PortsOfThisProcess() + 1);
        const int rc = RunUidSearch(engine, list, std::chrono::milliseconds(300));
        CDeviceList mine(MergeRule::ByMacAndIp);
        for (const CamInfo& c : list.m_CamInfos)
            if (FieldText(c.szIp).rfind(prefix, 0) == 0) mine.MergeCamInfo(c);
        list = mine;
        return rc;
    };
}

inline AutoSettings FastSettings(const LoopbackLan& lan, const std::string& defaultUid) {
    AutoSettings s;
    s.defaultUid = defaultUid;
    s.period = std::chrono::milliseconds(200);
    s.localIp = "127.0.0.1";
    s.taken = {"127.0.0.1", lan.address(1)};
    s.jobOptions = lan.options();
    return s;
}

// Ticks the engine until `done` holds or `limit` has passed, collecting its messages.
template <typename Done>
void RunUntil(CAutoAssign& engine, Done done, std::chrono::seconds limit,
              std::vector<std::string>* messages = nullptr) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
        engine.Tick(Clock::now());
        for (auto& m : engine.TakeMessages())
            if (messages) messages->push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace vexlor::testing

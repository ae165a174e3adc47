#pragma once
// The automatic assignment: every device that still carries the default UID gets the next
// free identity of the pool, in a cycle of search, pass and accounting. No call blocks: the
// owner (window timer, CLI loop, test) calls Tick() often (every 50 ms or so); the search runs
// on a thread of its own and the jobs on theirs, and Tick() moves things on when their time
// has come: 50 ms between job starts, accounting every 500 ms, the next search `period` after
// a pass.
//
// Rules beyond the plain flow:
// - Rows of running jobs stay reserved in the pool, so a later pass never hands them out.
// - One identity per device per pass (the list may show one MAC at two addresses), and none
//   to a device whose job still runs.
// - A job object is never given a new request while its thread runs; a pass that would need
//   one more than are free leaves the rest of its devices to the next cycle.
// - A pass reserves the identities of all its jobs in one claim before the first starts (one
//   write to the pool); those not started when the assignment is switched off go back.
// - Switching off stops new searches and passes; jobs already started are accounted to the
//   end (Finished() tells when), so every identity a job wrote is confirmed in the pool.
// - A UID written whose MAC write failed is confirmed (the UID is spent) and reported as a
//   failure of that device.
// - Reservations of this station left by a run that was killed are settled after the first
//   search: confirmed when a device carries the UID, released when the device they were for
//   still shows the default UID, else kept (reported).
// - A device is not planned while the move journal holds it on a temporary address (a job
//   of another process, or a run that was killed: restore it first), nor from a search that
//   saw it on a temporary address one of this station's jobs gave it.
// - A pool out of reach is waited for (no claims meanwhile) up to outageLimit, then the
//   assignment switches off. A result the pool refuses for good (the row is no longer this
//   station's) ends that device as failed, said once.
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "discovery/device_list.h"
#include "maintenance/sys_update.h"
#include "pool/identity_pool.h"

namespace vexlor {

using Clock = std::chrono::steady_clock;

inline constexpr size_t kAutoJobs = 20;

namespace auto_text {
inline constexpr const char* kStopUpdate = "停止更新";  // button 1023 while on
inline constexpr const char* kAutoUpdate = "自动更新";  // button 1023 while off
}  // namespace auto_text

struct AutoSettings {
    std::string defaultUid = "qk00000000";
    std::chrono::milliseconds period{9000};  // from the end of a pass to the next search
    std::chrono::milliseconds startSpacing{50};
    std::chrono::milliseconds accountPeriod{500};
    std::string localIp;             // the adapter: datagrams leave from it
    std::string localMask;           // its mask (empty: not known)
    std::vector<std::string> taken;  // never temporary addresses: adapter, gateway
    MaintenanceOptions jobOptions;
    int uiLanguage = 1;
    int maxPasses = 0;  // 0: no limit; else switch off after this many passes
    // A pool out of reach (a lost database) makes no claims; the assignment waits for it this
    // long before it switches off. Results keep reaching the pool's journal meanwhile.
    std::chrono::milliseconds outageLimit{300000};
};

// One device's latest outcome. result: 0 success; a job's code; kAutoNotServed when it got no
// job (no temporary address, or it waits for a later pass).
inline constexpr int kAutoNotServed = -1;
struct DeviceOutcome {
    std::string mac, ip;  // as the search listed it when it was handled
    int row = -1;
    std::string uid;
    int result = kAutoNotServed;
    std::string text;
};

struct AutoStatus {
    bool on = false;
    bool searching = false;
    int passes = 0;
    int running = 0;   // jobs not accounted yet
    int passJobs = 0;  // jobs started by the current (or last) pass
    int written = 0;   // identities confirmed by this run
    int failed = 0;    // jobs that ended without writing
    int nextRow = -1;  // the last row handed out + 1
};

class CAutoAssign {
  public:
    // The search fills a list and returns the engine's result (0 when it ran).
    using SearchFn = std::function<int(CDeviceList&)>;

    CAutoAssign(IIdentityPool* pool, SearchFn search, AutoSettings settings,
                IUserNotifier* jobNotifier = nullptr);
    ~CAutoAssign();  // waits for the search and the jobs
    CAutoAssign(const CAutoAssign&) = delete;
    CAutoAssign& operator=(const CAutoAssign&) = delete;

    void SwitchOn(Clock::time_point now);
    void SwitchOff();
    // Asks the running jobs to stop at their next safe point (their results are accounted).
    void RequestStop();
    void Tick(Clock::time_point now);

    bool IsOn() const { return m_bAutoUpdate; }
    // Off, no search running, every job ended and accounted.
    bool Finished() const;
    AutoStatus Status() const;
    // The devices of the last search (the list the window shows), and how many searches ended.
    const std::vector<CamInfo>& Devices() const { return m_list.m_CamInfos; }
    int Searches() const { return m_searches; }
    const std::map<std::string, DeviceOutcome>& Outcomes() const { return m_outcomes; }
    // True when every device that needed an identity got one.
    bool AllServed() const;
    // Messages for the operator since the last call, in the interface language; each said
    // once while switched on.
    std::vector<std::string> TakeMessages() { return std::exchange(m_messages, {}); }
    AutoSettings& Settings() { return m_settings; }

  private:
    struct Slot {
        CSysUpdate job;
        bool pending = false;  // started and not accounted yet
        std::string deviceKey, destIp;
        DeviceOutcome outcome;
    };
    void startSearch(Clock::time_point now);
    void searchEnded(int result, Clock::time_point now);
    void settleOldReservations();
    void planPass(Clock::time_point now);
    // Reserves the identities of the pass's jobs in one claim, before the first job starts.
    void claimPass();
    void releaseUnstarted();
    void startNext(Clock::time_point now);
    void endPass(Clock::time_point now);
    // The pool is out of reach: true while the assignment waits for it, false once it has
    // waited longer than outageLimit.
    bool waitForStore(Clock::time_point now);
    void storeBack();
    void account();
    void message(std::string text);
    std::vector<std::string> takenAddresses() const;
    Slot* freeSlot();

    IIdentityPool* m_pool;
    SearchFn m_search;
    AutoSettings m_settings;

    bool m_bAutoUpdate = false;
    std::future<int> m_searchRun;
    CDeviceList m_found{MergeRule::ByMacAndIp};
    CDeviceList m_list{MergeRule::ByMacAndIp};
    bool m_settled = false;

    struct Claimed {
        size_t index;  // list row
        std::string destIp;
        PoolIdentity identity;
    };
    // Claims the planned devices in the pool; those it gets join m_ready.
    void claimSome(std::vector<struct PoolClaim>& claims, std::vector<Claimed>& plan);
    std::vector<size_t> m_queue;   // list rows still to start in this pass
    bool m_claimed = false;        // this pass's claim is made
    std::vector<Claimed> m_ready;  // claimed, not started yet (taken from the back)
    int m_claimFailure = 0;        // the pool's answer when it gave the pass no more
    bool m_starting = false;
    int m_iUpdateNum = 0;  // jobs started in this pass
    int m_nExcelIndex = 1;
    Clock::time_point m_nextStart{}, m_nextSearch{}, m_nextAccount{};
    bool m_waiting = false;  // for the next search
    int m_passes = 0;
    int m_searches = 0;

    std::array<Slot, kAutoJobs> m_SysUpdate;
    std::map<std::string, DeviceOutcome> m_outcomes;  // by device MAC, lower case
    int m_written = 0, m_failed = 0;
    bool m_flushFailed = false;
    std::vector<std::string> m_messages;
    std::set<std::string> m_said;                       // since switched on
    std::optional<Clock::time_point> m_storeAwaySince;  // the pool out of reach since
    // The temporary addresses this station's jobs gave each device (by MAC key).
    std::map<std::string, std::set<std::string>> m_tempsOf;
};

}  // namespace vexlor

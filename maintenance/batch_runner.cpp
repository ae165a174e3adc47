#include "maintenance/batch_runner.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/address_scout.h"
#include "maintenance/batch_progress.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"

namespace vexlor {

namespace {
constexpr std::chrono::milliseconds kEndPoll{5};

bool allEnded(std::span<const CSysUpdate> jobs, size_t count) {
    for (size_t k = 0; k < count && k < jobs.size(); ++k)
        if (jobs[k].Snapshot().busy) return false;
    return true;
}
}  // namespace

void ScoutAhead(CAddressScout& scout, const std::vector<UpdateInfo>& records, size_t next,
                std::chrono::milliseconds interval) {
    const auto probe = scout.Settings().timeout;
    // Jobs that start within the probe time, and the one after them.
    const size_t ahead = interval.count() > 0
                             ? size_t((probe.count() + interval.count() - 1) / interval.count()) + 1
                             : records.size();
    std::vector<Ipv4Bytes> addresses;
    for (size_t k = next; k < records.size() && k < next + ahead; ++k)
        if (MovesToTemporary(records[k]))
            if (auto a = ParseIpv4(TextOf(records[k].szDestIp))) addresses.push_back(*a);
    // Kept until the job that needs it has claimed it (each start names it again).
    const auto keep = interval * long(ahead + 1) + probe + std::chrono::seconds(2);
    scout.Watch(addresses, std::chrono::duration_cast<std::chrono::milliseconds>(keep));
}

std::unique_ptr<CAddressScout> ScoutFor(const MaintenanceOptions& options,
                                        const std::vector<UpdateInfo>& records) {
    if (!options.addressCheck.enabled ||
        std::none_of(records.begin(), records.end(), MovesToTemporary))
        return nullptr;
    return std::make_unique<CAddressScout>(ScoutSettings(options));
}

size_t StartBatch(std::span<CSysUpdate> jobs, const std::vector<UpdateInfo>& records,
                  std::chrono::milliseconds interval, const std::atomic<bool>* cancel,
                  std::atomic<size_t>* startedOut, CAddressScout* scout) {
    size_t started = 0;
    for (size_t k = 0; k < records.size() && k < jobs.size(); ++k) {
        if (k > 0) std::this_thread::sleep_for(interval);
        if (cancel && cancel->load()) break;
        if (scout) ScoutAhead(*scout, records, k, interval);
        jobs[k].Wait();
        jobs[k].SetAddressScout(scout);
        if (!jobs[k].Prepare(records[k])) break;
        jobs[k].Start();
        ++started;
        if (startedOut) startedOut->store(started, std::memory_order_release);
    }
    return started;
}

std::vector<JobSnapshot> RunBatch(std::span<CSysUpdate> jobs,
                                  const std::vector<UpdateInfo>& records,
                                  std::chrono::milliseconds interval,
                                  std::chrono::milliseconds tick, int uiLanguage,
                                  const std::function<void(const ProgressTick&)>& onTick,
                                  const std::atomic<bool>* stop) {
    std::atomic<size_t> started{0};
    std::atomic<bool> starterDone{false};
    size_t total = 0;
    // Lives until every job has ended (this call returns only then).
    std::unique_ptr<CAddressScout> scout =
        jobs.empty() ? nullptr : ScoutFor(jobs[0].Options(), records);
    std::thread starter([&] {
        total = StartBatch(jobs, records, interval, stop, &started, scout.get());
        starterDone.store(true, std::memory_order_release);
    });
    CBatchProgress progress;
    bool stopSeen = false;
    for (;;) {
        const bool allStarted = starterDone.load(std::memory_order_acquire);
        const size_t n = started.load(std::memory_order_acquire);
        // Asked again on every tick: a job started just as the stop came is stopped too.
        if (stop && stop->load(std::memory_order_acquire)) {
            stopSeen = true;
            for (size_t k = 0; k < n && k < jobs.size(); ++k) jobs[k].RequestStop();
        }
        progress.Grow(n);
        const ProgressTick t = progress.Account(SnapshotJobs(jobs, n), uiLanguage);
        if (onTick) onTick(t);
        if (allStarted && t.allDone) break;
        // One tick, but the batch ends within a few milliseconds of its last job, not up to
        // a whole tick later.
        const auto nextTick = std::chrono::steady_clock::now() + tick;
        for (auto now = std::chrono::steady_clock::now(); now < nextTick;
             now = std::chrono::steady_clock::now()) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kEndPoll, nextTick - now));
            if (starterDone.load(std::memory_order_acquire) &&
                allEnded(jobs, started.load(std::memory_order_acquire)))
                break;
            // A stop reaches the running jobs at once, not at the next tick.
            if (stop && !stopSeen && stop->load(std::memory_order_acquire)) break;
        }
    }
    starter.join();
    // Every job has ended: none may reach the scout once it is gone.
    for (size_t k = 0; k < total && k < jobs.size(); ++k) jobs[k].SetAddressScout(nullptr);
    return SnapshotJobs(jobs, total);
}

std::vector<JobSnapshot> SnapshotJobs(std::span<const CSysUpdate> jobs, size_t count) {
    std::vector<JobSnapshot> out;
    for (size_t k = 0; k < count && k < jobs.size(); ++k) out.push_back(jobs[k].Snapshot());
    return out;
}

void MarkCutOff(std::vector<JobSnapshot>& snapshots, std::vector<UpdateInfo>& records,
                const CMoveJournal* journal) {
    for (JobSnapshot& s : snapshots)
        if (s.busy) s.result = kResultCutOff;
    if (!journal) return;
    const std::vector<MovedDevice> pending = journal->Pending();
    for (size_t k = 0; k < records.size() && k < snapshots.size(); ++k) {
        if (!snapshots[k].busy) continue;
        UpdateInfo& u = records[k];
        for (const MovedDevice& m : pending) {  // oldest first: the latest move wins
            if (!SameMac(m.mac, TextOf(u.szSrcMac))) continue;
            SetText(u.szDestIp, m.tempIp);
            snapshots[k].restore = kNotRestored;
        }
    }
}

}  // namespace vexlor

#include "maintenance/batch_runner.h"

#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/batch_progress.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"

namespace vexlor {

size_t StartBatch(std::span<CSysUpdate> jobs, const std::vector<UpdateInfo>& records,
                  std::chrono::milliseconds interval, const std::atomic<bool>* cancel,
                  std::atomic<size_t>* startedOut) {
    size_t started = 0;
    for (size_t k = 0; k < records.size() && k < jobs.size(); ++k) {
        if (k > 0) std::this_thread::sleep_for(interval);
        if (cancel && cancel->load()) break;
        jobs[k].Wait();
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
    std::thread starter([&] {
        total = StartBatch(jobs, records, interval, stop, &started);
        starterDone.store(true, std::memory_order_release);
    });
    CBatchProgress progress;
    for (;;) {
        const bool allStarted = starterDone.load(std::memory_order_acquire);
        const size_t n = started.load(std::memory_order_acquire);
        // Asked again on every tick: a job started just as the stop came is stopped too.
        if (stop && stop->load(std::memory_order_acquire))
            for (size_t k = 0; k < n && k < jobs.size(); ++k) jobs[k].RequestStop();
        progress.Grow(n);
        const ProgressTick t = progress.Account(SnapshotJobs(jobs, n), uiLanguage);
        if (onTick) onTick(t);
        if (allStarted && t.allDone) break;
        std::this_thread::sleep_for(tick);
    }
    starter.join();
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

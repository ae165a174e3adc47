#include "maintenance/batch_runner.h"

#include <thread>

namespace vexlor {

size_t StartBatch(std::span<CSysUpdate> jobs, const std::vector<UpdateInfo>& records,
                  std::chrono::milliseconds interval, const std::atomic<bool>* cancel) {
    size_t started = 0;
    for (size_t k = 0; k < records.size() && k < jobs.size(); ++k) {
        if (cancel && cancel->load()) break;
        if (k > 0) std::this_thread::sleep_for(interval);
        jobs[k].Wait();
        if (!jobs[k].Prepare(records[k])) break;
        jobs[k].Start();
        ++started;
    }
    return started;
}

std::vector<JobSnapshot> SnapshotJobs(std::span<const CSysUpdate> jobs, size_t count) {
    std::vector<JobSnapshot> out;
    for (size_t k = 0; k < count && k < jobs.size(); ++k) out.push_back(jobs[k].Snapshot());
    return out;
}

}  // namespace vexlor

#pragma once
// Starting a planned batch: one job per record, each on its own thread, a pause between
// starts so that the devices' moves and first connections do not all come at once.
#include <atomic>
#include <chrono>
#include <span>
#include <vector>

#include "maintenance/sys_update.h"

namespace vexlor {

inline constexpr std::chrono::milliseconds kBatchStartInterval{500};

// Prepares and starts jobs[k] with records[k] (as many as both have); returns how many were
// started. A job whose thread still runs from an earlier batch is waited for first. Stops
// starting when `cancel` becomes true.
size_t StartBatch(std::span<CSysUpdate> jobs, const std::vector<UpdateInfo>& records,
                  std::chrono::milliseconds interval = kBatchStartInterval,
                  const std::atomic<bool>* cancel = nullptr);

std::vector<JobSnapshot> SnapshotJobs(std::span<const CSysUpdate> jobs, size_t count);

}  // namespace vexlor

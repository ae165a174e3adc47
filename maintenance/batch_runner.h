#pragma once
// Starting a planned batch: one job per record, each on its own thread, a pause between
// starts so that the devices' moves and first connections do not all come at once.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "maintenance/sys_update.h"

namespace vexlor {

class CAddressScout;

inline constexpr std::chrono::milliseconds kBatchStartInterval{500};

// Names to the scout the temporary addresses of the jobs from `next` on that will start within
// the scout's probe time (and one more), so that each has been asked for the whole probe time
// when its job claims it; an owner that starts jobs itself calls it before each start.
void ScoutAhead(CAddressScout& scout, const std::vector<UpdateInfo>& records, size_t next,
                std::chrono::milliseconds interval);

// The scout a batch of these records needs: one when its jobs check temporary addresses and at
// least one moves to one, else none.
std::unique_ptr<CAddressScout> ScoutFor(const MaintenanceOptions& options,
                                        const std::vector<UpdateInfo>& records);

// Prepares and starts jobs[k] with records[k] (as many as both have); returns how many were
// started. A job whose thread still runs from an earlier batch is waited for first. Stops
// starting when `cancel` becomes true.
// `started` (when given) is raised after each start, for an owner that watches meanwhile.
// With a `scout` (which must outlive the jobs' claims), the jobs read their temporary
// addresses' verdicts from it, and it asks each address ahead of its job (ScoutAhead).
size_t StartBatch(std::span<CSysUpdate> jobs, const std::vector<UpdateInfo>& records,
                  std::chrono::milliseconds interval = kBatchStartInterval,
                  const std::atomic<bool>* cancel = nullptr, std::atomic<size_t>* started = nullptr,
                  CAddressScout* scout = nullptr);

// Starts the batch on a thread of its own and watches it from the calling thread, as the main
// window's progress timer does (with a scout of its own when the jobs check temporary
// addresses): onTick gets every tick's accounting (over the jobs started so
// far) until all jobs of the batch have ended. Returns the jobs' final snapshots (one per job
// started: fewer than records when stopped).
// Once `stop` (when given) becomes true, no further job starts and every started job is asked
// to stop (CSysUpdate::RequestStop); the call still returns only when all of them have ended.
std::vector<JobSnapshot> RunBatch(std::span<CSysUpdate> jobs,
                                  const std::vector<UpdateInfo>& records,
                                  std::chrono::milliseconds interval,
                                  std::chrono::milliseconds tick, int uiLanguage,
                                  const std::function<void(const struct ProgressTick&)>& onTick,
                                  const std::atomic<bool>* stop = nullptr);

std::vector<JobSnapshot> SnapshotJobs(std::span<const CSysUpdate> jobs, size_t count);

class CMoveJournal;

// A batch ended at once (its jobs still running): what each device was left with. A job that
// had not finished is cut off (kResultCutOff), never a success; a device that the move journal
// holds as moved stands at the temporary address the journal names (its record's szDestIp,
// restore state kNotRestored), which may differ from the planned one.
void MarkCutOff(std::vector<JobSnapshot>& snapshots, std::vector<UpdateInfo>& records,
                const CMoveJournal* journal);

}  // namespace vexlor

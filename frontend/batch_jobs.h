#pragma once
// A batch's job slots and their sequence, for every window: the jobs start one by one, a pause
// apart, each started by the front end's own timer (never a sleep on the window thread); a new
// batch is refused while a job of the last one still runs, so that a job slot is never
// prepared again under its running thread. The front end owns the timers (a QTimer, a Win32
// timer) and calls startNext(), accountProgress() and watch() from its window thread.
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "maintenance/address_scout.h"
#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/sys_update.h"
#include "maintenance/update_info.h"

namespace vexlor {
class IUserNotifier;
}

namespace vexlor::frontend {

class BatchJobs {
  public:
    // `notifier` (what the jobs must tell the user) outlives this object.
    explicit BatchJobs(IUserNotifier* notifier) : m_notifier(notifier) {}
    ~BatchJobs();  // waits for running jobs
    BatchJobs(const BatchJobs&) = delete;
    BatchJobs& operator=(const BatchJobs&) = delete;

    // Starting jobs, or a job still running.
    bool busy() const;
    int runningJobs() const;
    // A new batch of one job per record (at most kMaxBatchJobs); its first job is started at
    // once, the others `interval` apart (the front end's timer; the batch's temporary
    // addresses are asked that far ahead). False (nothing changes) while busy.
    bool start(const std::vector<UpdateInfo>& records, const MaintenanceOptions& options,
               std::chrono::milliseconds interval = kBatchStartInterval);
    // The same, each record with options of its own (parallel to `records`): every adapter at
    // once, where each device's datagrams leave through the adapter it answered on.
    bool start(const std::vector<UpdateInfo>& records,
               const std::vector<MaintenanceOptions>& options,
               std::chrono::milliseconds interval = kBatchStartInterval);
    // Starts the batch's next job; true when a further one waits (the front end calls again
    // after the start interval).
    bool startNext();
    bool starting() const { return m_starting; }
    // Starts no further job of the batch.
    void cancelStarts() { m_starting = false; }
    // Starts no further job, and asks the running ones to stop at their next safe point.
    void stopJobs();
    // stopJobs() was called for this batch (cleared by the next start).
    bool stopping() const { return m_stopping; }
    // The progress timer's turn: rows' texts and the failures not announced yet.
    ProgressTick accountProgress(int uiLanguage);
    // The watch's turn: true once, when the batch has just ended (its end time is kept).
    bool watch();

    int jobCount() const { return m_nJobCount; }
    // Since the last batch started, until it ended (then frozen).
    std::chrono::milliseconds elapsed() const;
    // The requests of the last batch, one per job slot in start order.
    const std::vector<UpdateInfo>& records() const { return m_records; }
    std::vector<JobSnapshot> snapshots() const;

  private:
    void releaseScout();

    IUserNotifier* m_notifier;
    std::chrono::milliseconds m_interval = kBatchStartInterval;
    std::vector<UpdateInfo> m_records;
    std::vector<MaintenanceOptions> m_options;  // per record
    bool m_starting = false;
    bool m_stopping = false;
    bool m_ended = true;
    int m_nJobCount = 0;
    CBatchProgress m_progress;
    std::chrono::steady_clock::time_point m_startedAt{}, m_endedAt{};
    // Asks the batch's temporary addresses ahead of its jobs; declared before them: it outlives
    // them.
    std::unique_ptr<CAddressScout> m_scout;
    // Last: destroyed first, so every job has ended before the rest goes.
    std::array<CSysUpdate, kMaxBatchJobs> m_SysUpdate;
};

}  // namespace vexlor::frontend

#pragma once
// The window's job slots and their sequencing, without blocking the window thread: the jobs of
// a batch are started one by one with a pause between starts (a single-shot timer, never a
// sleep), and the progress timer (id 1, 1000 ms) turns the jobs' snapshots into row texts and
// failure notices. A new batch is refused while a job of the last one still runs, so that a
// job slot is never prepared again under its running thread.
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/sys_update.h"

namespace vexlor::app {

class CBatchController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kProgressTimerId = 1;
    static constexpr std::chrono::milliseconds kProgressPeriod{1000};

    // `notifier` (what the jobs must tell the user) outlives this object.
    CBatchController(IUserNotifier* notifier, QObject* parent = nullptr);
    ~CBatchController() override;  // waits for running jobs

    void setStartInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    void setUiLanguage(int uiLanguage) { m_uiLanguage = uiLanguage; }

    // Starting jobs, or a job still running.
    bool busy() const;
    int runningJobs() const;
    // Starts one job per record (at most 20), the first at once. With `progressTimer` the
    // progress timer is started (an upgrade batch). False when busy.
    bool start(const std::vector<UpdateInfo>& records, const MaintenanceOptions& options,
               bool progressTimer);
    // Starts no further job of the batch.
    void cancelStarts();
    // Starts no further job, and asks the running ones to stop at their next safe point
    // (no image is cut short; a moved device gets its own settings back).
    void stopJobs();
    // stopJobs() was called for this batch (cleared by the next start).
    bool stopping() const { return m_stopping; }

    int jobCount() const { return m_nJobCount; }
    // Since the last batch started, until it ended (then frozen).
    std::chrono::milliseconds elapsed() const;
    // The requests of the last batch, one per job slot in start order.
    const std::vector<UpdateInfo>& records() const { return m_records; }
    std::vector<JobSnapshot> snapshots() const;
    bool progressTimerActive() const { return m_progressTimer.isActive(); }

  signals:
    // Every tick of the progress timer, after the accounting.
    void progressTick(const vexlor::ProgressTick& tick);
    // A job was started, and every watch turn (200 ms) while the batch runs (states, bytes,
    // time); and when all ended.
    void batchChanged();
    void batchEnded();

  private:
    void startNext();
    void releaseScout();
    void onProgressTimer();
    void onWatch();

    IUserNotifier* m_notifier;
    std::chrono::milliseconds m_interval{kBatchStartInterval};
    int m_uiLanguage = 1;
    std::vector<UpdateInfo> m_records;
    MaintenanceOptions m_options;
    bool m_starting = false;
    bool m_stopping = false;
    int m_nJobCount = 0;
    CBatchProgress m_progress;
    QTimer m_progressTimer;
    QTimer m_startTimer;
    QTimer m_watchTimer;  // the status line and the end of a batch, for every batch type
    std::chrono::steady_clock::time_point m_startedAt{}, m_endedAt{};
    bool m_ended = true;
    // Asks the batch's temporary addresses ahead of its jobs; declared before them: it outlives
    // them.
    std::unique_ptr<CAddressScout> m_scout;
    // Last: destroyed first, so every job has ended before the rest goes.
    std::array<CSysUpdate, kMaxBatchJobs> m_SysUpdate;
};

}  // namespace vexlor::app

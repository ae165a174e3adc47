#pragma once
// The window's timers over the batch's job slots (frontend/batch_jobs.h), without blocking the
// window thread: the jobs of a batch are started one by one with a pause between starts (a
// single-shot timer, never a sleep), and the progress timer (id 1, 1000 ms) turns the jobs'
// snapshots into row texts and failure notices.
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "frontend/batch_jobs.h"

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
    bool busy() const { return m_jobs.busy(); }
    int runningJobs() const { return m_jobs.runningJobs(); }
    // Starts one job per record (at most 20), the first at once, each with its options
    // (parallel to `records`). With `progressTimer` the progress timer is started (an upgrade
    // batch). False when busy.
    bool start(const std::vector<UpdateInfo>& records,
               const std::vector<MaintenanceOptions>& options, bool progressTimer);
    // Starts no further job of the batch.
    void cancelStarts();
    // Starts no further job, and asks the running ones to stop at their next safe point
    // (no image is cut short; a moved device gets its own settings back).
    void stopJobs();
    // stopJobs() was called for this batch (cleared by the next start).
    bool stopping() const { return m_jobs.stopping(); }

    int jobCount() const { return m_jobs.jobCount(); }
    // Since the last batch started, until it ended (then frozen).
    std::chrono::milliseconds elapsed() const { return m_jobs.elapsed(); }
    // The requests of the last batch, one per job slot in start order.
    const std::vector<UpdateInfo>& records() const { return m_jobs.records(); }
    std::vector<JobSnapshot> snapshots() const { return m_jobs.snapshots(); }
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
    void onProgressTimer();
    void onWatch();

    std::chrono::milliseconds m_interval{kBatchStartInterval};
    int m_uiLanguage = 1;
    QTimer m_progressTimer;
    QTimer m_startTimer;
    QTimer m_watchTimer;  // the status line and the end of a batch, for every batch type
    // The job slots and their sequence (shared with the Win32 window); last, so that its
    // jobs end before the timers go.
    frontend::BatchJobs m_jobs;
};

}  // namespace vexlor::app

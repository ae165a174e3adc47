#include "app/batch_controller.h"

#include "maintenance/address_scout.h"
#include "maintenance/batch_runner.h"
#include "maintenance/result_codes.h"

namespace vexlor::app {

CBatchController::CBatchController(IUserNotifier* notifier, QObject* parent)
    : QObject(parent), m_notifier(notifier) {
    m_progressTimer.setObjectName("progressTimer1");
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &CBatchController::onProgressTimer);
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &CBatchController::startNext);
    m_watchTimer.setInterval(200);
    connect(&m_watchTimer, &QTimer::timeout, this, &CBatchController::onWatch);
}

CBatchController::~CBatchController() {
    m_startTimer.stop();
    for (CSysUpdate& job : m_SysUpdate) job.Wait();
}

int CBatchController::runningJobs() const {
    int n = 0;
    for (const CSysUpdate& job : m_SysUpdate) n += job.Running() ? 1 : 0;
    return n;
}

bool CBatchController::busy() const {
    return m_starting || runningJobs() > 0;
}

bool CBatchController::start(const std::vector<UpdateInfo>& records,
                             const MaintenanceOptions& options, bool progressTimer) {
    if (busy()) return false;
    m_records.assign(records.begin(),
                     records.begin() + std::ptrdiff_t(std::min(records.size(), kMaxBatchJobs)));
    m_options = options;
    releaseScout();
    m_scout = ScoutFor(m_options, m_records);
    m_nJobCount = 0;
    m_stopping = false;
    m_progress.Reset(0);
    m_startedAt = std::chrono::steady_clock::now();
    m_ended = m_records.empty();
    m_endedAt = m_startedAt;
    m_starting = !m_records.empty();
    if (progressTimer) m_progressTimer.start();
    if (m_starting) {
        m_watchTimer.start();
        startNext();
    }
    return true;
}

void CBatchController::cancelStarts() {
    m_startTimer.stop();
    m_starting = false;
}

void CBatchController::stopJobs() {
    m_stopping = true;
    cancelStarts();
    for (CSysUpdate& job : m_SysUpdate)
        if (job.Running()) job.RequestStop();
}

void CBatchController::startNext() {
    if (!m_starting) return;
    const size_t k = size_t(m_nJobCount);
    if (k >= m_records.size()) {
        m_starting = false;
        return;
    }
    CSysUpdate& job = m_SysUpdate[k];
    if (m_scout) ScoutAhead(*m_scout, m_records, k, m_interval);
    job.SetAddressScout(m_scout.get());
    job.SetOptions(m_options);
    job.SetNotifier(m_notifier);
    if (!job.Prepare(m_records[k])) {  // cannot happen: a batch starts only when none runs
        m_starting = false;
        emit batchChanged();
        return;
    }
    job.Start();  // a job that cannot start its thread ends with its own result
    ++m_nJobCount;
    m_progress.Grow(size_t(m_nJobCount));
    emit batchChanged();
    if (size_t(m_nJobCount) < m_records.size())
        m_startTimer.start(m_interval);
    else
        m_starting = false;
}

void CBatchController::releaseScout() {
    // Only between batches: no job runs, so none can reach the scout any more.
    for (CSysUpdate& job : m_SysUpdate) job.SetAddressScout(nullptr);
    m_scout.reset();
}

std::vector<JobSnapshot> CBatchController::snapshots() const {
    return SnapshotJobs(m_SysUpdate, size_t(m_nJobCount));
}

void CBatchController::onProgressTimer() {
    const ProgressTick tick = m_progress.Account(snapshots(), m_uiLanguage);
    emit progressTick(tick);
    // Never before the last job of the batch has started.
    if (tick.allDone && !m_starting) m_progressTimer.stop();
}

void CBatchController::onWatch() {
    if (!busy()) {
        m_watchTimer.stop();
        releaseScout();
        m_ended = true;
        m_endedAt = std::chrono::steady_clock::now();
        emit batchEnded();
        return;
    }
    emit batchChanged();
}

std::chrono::milliseconds CBatchController::elapsed() const {
    const auto end = m_ended ? m_endedAt : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - m_startedAt);
}

}  // namespace vexlor::app

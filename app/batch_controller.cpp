/*
 * Drives a frontend::BatchJobs from three QTimers on the window thread. start hands the records to
 * the jobs and arms the single-shot start timer when further starts are pending. startNext re-arms
 * that timer after each start while more remain. The watch timer polls the jobs every 200 ms and
 * stops itself, emitting batchEnded, once they report the end. The optional progress timer relays
 * each accounting tick and stops on allDone.
 */
#include "app/batch_controller.h"

namespace vexlor::app {

CBatchController::CBatchController(IUserNotifier* notifier, QObject* parent)
    : QObject(parent), m_jobs(notifier) {
    m_progressTimer.setObjectName("progressTimer1");
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &CBatchController::onProgressTimer);
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &CBatchController::startNext);
    m_watchTimer.setInterval(200);
    connect(&m_watchTimer, &QTimer::timeout, this, &CBatchController::onWatch);
}

// The start timer stops first, so no queued start can fire while the jobs are being cancelled.
CBatchController::~CBatchController() {
    m_startTimer.stop();
    m_jobs.cancelStarts();
}

bool CBatchController::start(const std::vector<UpdateInfo>& records,
                             const std::vector<MaintenanceOptions>& options, bool progressTimer) {
    // When the jobs refuse, no timer is touched and no signal is sent.
    if (!m_jobs.start(records, options, m_interval)) return false;
    if (progressTimer) m_progressTimer.start();
    // An empty record list arms no watch timer, so that batch emits no batchChanged or batchEnded.
    if (!m_jobs.records().empty()) {
        m_watchTimer.start();
        emit batchChanged();
        // The first job has already started inside m_jobs.start; any later one waits m_interval.
        if (m_jobs.starting()) m_startTimer.start(m_interval);
    }
    return true;
}

void CBatchController::cancelStarts() {
    m_startTimer.stop();
    m_jobs.cancelStarts();
}

void CBatchController::stopJobs() {
    m_startTimer.stop();
    m_jobs.stopJobs();
}

void CBatchController::startNext() {
    // True means another job waits, so the timer is armed again; batchChanged is emitted either
    // way.
    if (m_jobs.startNext()) m_startTimer.start(m_interval);
    emit batchChanged();
}

void CBatchController::onProgressTimer() {
    const ProgressTick tick = m_jobs.accountProgress(m_uiLanguage);
    emit progressTick(tick);
    if (tick.allDone) m_progressTimer.stop();  // never before the last job has started
}

void CBatchController::onWatch() {
    // True means every job has ended; the watch stops so batchEnded is emitted once.
    if (m_jobs.watch()) {
        m_watchTimer.stop();
        emit batchEnded();
        return;
    }
    emit batchChanged();
}

}  // namespace vexlor::app

/*
 * Runs a batch of maintenance jobs in fixed slots. start copies the records and options, creates
 * one address scout and starts the first job, and the front end's timer then calls startNext until
 * it returns false. accountProgress and watch are polled to report progress and to detect the end,
 * which freezes elapsed and releases the scout. busy gates every new start, so a slot is reused
 * only after each job of the previous batch has stopped running.
 */
#include "frontend/batch_jobs.h"

#include <algorithm>

namespace vexlor::frontend {

BatchJobs::~BatchJobs() {
    m_starting = false;
    // Every slot is waited on, so no job thread still runs when the scout and the other members
    // are destroyed.
    for (CSysUpdate& job : m_SysUpdate) job.Wait();
}

int BatchJobs::runningJobs() const {
    int n = 0;
    for (const CSysUpdate& job : m_SysUpdate) n += job.Running() ? 1 : 0;
    return n;
}

bool BatchJobs::busy() const {
    return m_starting || runningJobs() > 0;
}

bool BatchJobs::start(const std::vector<UpdateInfo>& records, const MaintenanceOptions& options,
                      std::chrono::milliseconds interval) {
    return start(records, std::vector<MaintenanceOptions>(records.size(), options), interval);
}

bool BatchJobs::start(const std::vector<UpdateInfo>& records,
                      const std::vector<MaintenanceOptions>& options,
                      std::chrono::milliseconds interval) {
    // Refuses when there are fewer options than the records that will be kept: 3 options for 5
    // records fails. Records beyond kMaxBatchJobs are dropped from the batch.
    if (busy() || options.size() < std::min(records.size(), kMaxBatchJobs)) return false;
    m_records.assign(records.begin(),
                     records.begin() + std::ptrdiff_t(std::min(records.size(), kMaxBatchJobs)));
    m_options.assign(options.begin(), options.begin() + std::ptrdiff_t(m_records.size()));
    m_interval = interval;
    // Releasing the previous scout here is possible because busy() was false, so no job of the
    // last batch can still reach it.
    releaseScout();
    // Addresses are asked by unicast, whichever adapter they lie behind: one scout serves all.
    m_scout = m_options.empty() ? nullptr : ScoutFor(m_options.front(), m_records);
    m_nJobCount = 0;
    m_stopping = false;
    m_progress.Reset(0);
    m_startedAt = std::chrono::steady_clock::now();
    m_endedAt = m_startedAt;
    // An empty batch ends at once and starts nothing, and watch then never reports an end for it.
    m_ended = m_records.empty();
    m_starting = !m_records.empty();
    if (m_starting) startNext();
    return true;
}

bool BatchJobs::startNext() {
    if (!m_starting) return false;
    const size_t k = size_t(m_nJobCount);
    // The assignment clears m_starting and returns false once every record has a job.
    if (k >= m_records.size()) return m_starting = false;
    CSysUpdate& job = m_SysUpdate[k];
    // The scout is advanced for index k before job k is handed the scout.
    if (m_scout) ScoutAhead(*m_scout, m_records, k, m_interval);
    job.SetAddressScout(m_scout.get());
    job.SetOptions(m_options[k]);
    job.SetNotifier(m_notifier);
    if (!job.Prepare(m_records[k])) return m_starting = false;  // none runs: cannot happen
    job.Start();  // a job that cannot start its thread ends with its own result
    ++m_nJobCount;
    m_progress.Grow(size_t(m_nJobCount));
    // m_nJobCount now counts the started jobs, and m_starting stays true only while some record
    // still has no job.
    m_starting = size_t(m_nJobCount) < m_records.size();
    return m_starting;
}

void BatchJobs::stopJobs() {
    m_stopping = true;
    m_starting = false;
    for (CSysUpdate& job : m_SysUpdate)
        if (job.Running()) job.RequestStop();
}

ProgressTick BatchJobs::accountProgress(int uiLanguage) {
    ProgressTick tick = m_progress.Account(snapshots(), uiLanguage);
    tick.allDone = tick.allDone && !m_starting;  // never before the last job has started
    return tick;
}

bool BatchJobs::watch() {
    // Reports nothing while jobs are starting or running. It reports only once per batch, because
    // m_ended then stays true until the next start.
    if (m_ended || busy()) return false;
    releaseScout();
    m_ended = true;
    m_endedAt = std::chrono::steady_clock::now();
    return true;
}

void BatchJobs::releaseScout() {
    // Only between batches: no job runs, so none can reach the scout any more.
    for (CSysUpdate& job : m_SysUpdate) job.SetAddressScout(nullptr);
    m_scout.reset();
}

std::vector<JobSnapshot> BatchJobs::snapshots() const {
    // Only the first m_nJobCount slots are snapshot, since the slots beyond were not started in
    // this batch.
    return SnapshotJobs(m_SysUpdate, size_t(m_nJobCount));
}

std::chrono::milliseconds BatchJobs::elapsed() const {
    // After the end, elapsed uses the kept end time, so the figure stops growing.
    const auto end = m_ended ? m_endedAt : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - m_startedAt);
}

}  // namespace vexlor::frontend

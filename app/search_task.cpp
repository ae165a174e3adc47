/*
 * Runs one search on a worker thread: either RunSearch on the shared engine, or SearchFromEach
 * over several adapters. Both go through run, which refuses while a search runs, resets the list
 * (merged by MAC) and the fleet, and starts the thread. The thread then queues a step that joins
 * it, clears m_running and emits finished with the result.
 */
#include "app/search_task.h"

#include <QMetaObject>

namespace vexlor::app {

CSearchTask::CSearchTask(SearchIPC& engine, QObject* parent) : QObject(parent), m_engine(engine) {}

CSearchTask::~CSearchTask() {
    if (m_thread.joinable()) m_thread.join();
}

bool CSearchTask::start(const SearchOptions& options) {
    return run([this, options] { return RunSearch(m_engine, options, m_list); });
}

bool CSearchTask::startAll(const std::vector<NetCardEntry>& adapters,
                           const frontend::WindowSearch& search, IUserNotifier* notifier) {
    return run([this, adapters, search, notifier] {
        // The merged devices and reply codes are copied into m_list, so list() serves both kinds
        // of search.
        m_fleet = frontend::SearchFromEach(adapters, search, notifier);
        m_list.m_CamInfos = m_fleet.devices;
        m_list.m_replyCodes = m_fleet.replyCodes;
        // Failed only when no adapter could search (each engine told the user why).
        return m_fleet.failures.size() < adapters.size() ? kSearchOk : kSearchSocketFailed;
    });
}

bool CSearchTask::run(std::function<int()> search) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    // Reset on the calling thread before the worker exists, so each search fills a fresh list.
    m_list = CDeviceList(MergeRule::ByMac);
    m_fleet = {};
    m_thread = std::thread([this, search = std::move(search)] {
        const int result = search();
        // Queued to the window thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // The join happens here, on the window thread, so the next start finds no unjoined
                // thread from this search.
                if (m_thread.joinable()) m_thread.join();
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace vexlor::app

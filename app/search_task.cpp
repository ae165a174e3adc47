#include "app/search_task.h"

#include <QMetaObject>

namespace vexlor::app {

CSearchTask::CSearchTask(SearchIPC& engine, QObject* parent) : QObject(parent), m_engine(engine) {}

CSearchTask::~CSearchTask() {
    if (m_thread.joinable()) m_thread.join();
}

bool CSearchTask::start(const SearchOptions& options) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_list = CDeviceList(MergeRule::ByMac);
    m_thread = std::thread([this, options] {
        const int result = RunSearch(m_engine, options, m_list);
        // Queued to the window thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (m_thread.joinable()) m_thread.join();
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace vexlor::app

/*
 * Runs frontend::RestoreAll on a worker thread and hands the outcomes back on the object's own
 * thread. start refuses while a restore runs, joins any finished thread and clears the old
 * outcomes. The worker then queues a step that joins it, stores the outcomes, clears m_running and
 * emits finished.
 */
#include "app/restore_task.h"

#include <QMetaObject>

namespace vexlor::app {

CRestoreTask::CRestoreTask(CMoveJournal& journal, QObject* parent)
    : QObject(parent), m_journal(journal) {}

CRestoreTask::~CRestoreTask() {
    if (m_thread.joinable()) m_thread.join();
}

bool CRestoreTask::start(std::vector<MovedDevice> pending, RestoreSetup setup) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_outcomes.clear();
    m_thread = std::thread([this, pending = std::move(pending), setup = std::move(setup)] {
        std::vector<RestoreOutcome> outcomes = frontend::RestoreAll(m_journal, pending, setup);
        // Queued to the window thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, outcomes = std::move(outcomes)]() mutable {
                // Runs on the window thread, while the worker at most returns from invokeMethod,
                // so the join ends promptly.
                if (m_thread.joinable()) m_thread.join();
                m_outcomes = std::move(outcomes);
                m_running = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace vexlor::app

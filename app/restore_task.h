#pragma once
// Moving back devices that the move journal lists on temporary addresses
// (frontend::RestoreAll), off the window thread; the window is told on its own thread when
// every device has been handled.
#include <QObject>
#include <string>
#include <thread>
#include <vector>

#include "frontend/restore_moves.h"

namespace vexlor::app {

using frontend::RestoreSetup;

class CRestoreTask : public QObject {
    Q_OBJECT
  public:
    // `journal` outlives this object.
    CRestoreTask(CMoveJournal& journal, QObject* parent = nullptr);
    ~CRestoreTask() override;  // waits for a running restore

    // false while one runs.
    bool start(std::vector<MovedDevice> pending, RestoreSetup setup);
    bool running() const { return m_running; }
    // One outcome per device given to start(), in that order; read it after finished().
    const std::vector<RestoreOutcome>& outcomes() const { return m_outcomes; }

  signals:
    void finished();

  private:
    CMoveJournal& m_journal;
    std::vector<RestoreOutcome> m_outcomes;
    std::thread m_thread;
    bool m_running = false;
};

}  // namespace vexlor::app

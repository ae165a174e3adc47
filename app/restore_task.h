#pragma once
// Moving back devices that the move journal lists on temporary addresses, off the window
// thread: each adapter's devices are restored from that adapter with a search engine of the
// task's own (two searches and the commands between them); the window is told on its own
// thread when every device has been handled.
#include <QObject>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "discovery/net_card_info.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/restore_moved.h"

namespace vexlor::app {

struct RestoreSetup {
    std::vector<NetCardEntry> adapters;  // devices moved from other adapters are not reached
    int searchPort = 0;
    int searchFallbackPort = 0;
    std::chrono::milliseconds collect{2000};
    std::string broadcastAddress;  // empty: by the adapter
    MaintenanceOptions maintenance;
};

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

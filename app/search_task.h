#pragma once
// One search of the window, run off the window thread: the engine collects replies on its
// own thread for the collection time while the window keeps painting and answering; the
// window is told on its own thread once the listener has stopped, and only then reads the list.
#include <QObject>
#include <functional>
#include <thread>

#include "discovery/device_list.h"
#include "discovery/search_session.h"
#include "frontend/adapter_choice.h"

namespace vexlor::app {

class CSearchTask : public QObject {
    Q_OBJECT
  public:
    CSearchTask(SearchIPC& engine, QObject* parent = nullptr);
    ~CSearchTask() override;  // waits for a running search (at most the collection time)

    // Starts a search into an empty list; false while one runs.
    bool start(const SearchOptions& options);
    // Starts one search per adapter at once, each on an engine of its own; false while one
    // runs. list() holds the merged devices, fleet() where each answered.
    bool startAll(const std::vector<NetCardEntry>& adapters, const frontend::WindowSearch& search,
                  IUserNotifier* notifier);
    bool running() const { return m_running; }
    // The devices of the last search; read it only after finished().
    const CDeviceList& list() const { return m_list; }
    // The last search from every adapter (empty after a search from one adapter).
    const frontend::FleetList& fleet() const { return m_fleet; }

  signals:
    // On the window thread, after the listener has stopped. `result`: 0, 5 or 6.
    void finished(int result);

  private:
    // Runs `search` (returning the result) on the task's thread, then tells the window.
    bool run(std::function<int()> search);

    SearchIPC& m_engine;
    frontend::FleetList m_fleet;
    CDeviceList m_list{MergeRule::ByMac};
    std::thread m_thread;
    bool m_running = false;
};

}  // namespace vexlor::app

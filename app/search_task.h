#pragma once
// One search of the window, run off the window thread: the engine collects replies on its
// own thread for the collection time while the window keeps painting and answering; the
// window is told on its own thread once the listener has stopped, and only then reads the list.
#include <QObject>
#include <thread>

#include "discovery/device_list.h"
#include "discovery/search_session.h"

namespace vexlor::app {

class CSearchTask : public QObject {
    Q_OBJECT
  public:
    CSearchTask(SearchIPC& engine, QObject* parent = nullptr);
    ~CSearchTask() override;  // waits for a running search (at most the collection time)

    // Starts a search into an empty list; false while one runs.
    bool start(const SearchOptions& options);
    bool running() const { return m_running; }
    // The devices of the last search; read it only after finished().
    const CDeviceList& list() const { return m_list; }

  signals:
    // On the window thread, after the listener has stopped. `result`: 0, 5 or 6.
    void finished(int result);

  private:
    SearchIPC& m_engine;
    CDeviceList m_list{MergeRule::ByMac};
    std::thread m_thread;
    bool m_running = false;
};

}  // namespace vexlor::app

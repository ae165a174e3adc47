#pragma once
// The UID writer's pool and jobs, apart from its window. One worker thread does every pool
// operation (the shown row's read, claims, confirms, counts) and polls the jobs, so the window
// thread never waits on a workbook lock or a database round trip: the window posts tasks and
// takes back, on its own thread, what they publish. When the window closes it hands the work
// over (Close): the jobs are asked to stop at their next safe point, every result is still
// accounted (confirmed or released in the pool, persisted, the typed log ended), and the work
// ends on its own thread. The program waits for such work, bounded, before it exits.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "maintenance/sys_update.h"
#include "pool/identity_pool.h"
#include "pool/uid_workbook.h"
#include "text/user_notifier.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/pool_factory.h"
#include "uidwriter/set_params.h"
#include "uidwriter/typed_identity_log.h"

namespace vexlor {

// Passes messages on to a notifier until Detach(); then only to the trace, so that a job that
// outlives its window never calls into it.
class CNotifierRelay : public IUserNotifier {
  public:
    explicit CNotifierRelay(IUserNotifier* target) : m_target(target) {}
    void showMessage(std::string_view text) override;
    void Detach();

  private:
    std::mutex m_mutex;
    IUserNotifier* m_target;
};

class CUidWriterWork {
  public:
    using Task = std::function<void(CUidWriterWork&)>;  // runs on the worker
    using Event = std::function<void()>;                // runs on the owner's thread

    // What the owner is told from the worker (each runs there; it should only Publish).
    struct Hooks {
        std::function<void(CUidWriterWork&)> setParamsEnded;
        std::function<void(CUidWriterWork&, int result, const std::string& logError)> typedEnded;
        std::function<void(CUidWriterWork&, int result)> restartEnded;
        std::function<void(CUidWriterWork&)> autoTicked;
    };

    // `notifier` receives the jobs' messages until Close().
    static std::shared_ptr<CUidWriterWork> Start(IUserNotifier* notifier);
    ~CUidWriterWork();

    void Post(Task task);
    void Publish(Event event);
    std::vector<Event> TakeEvents();
    // The owner is gone: nothing more is published; see the file's comment.
    void Close();

    // Worker-side state: touched by tasks and hooks only.
    Hooks hooks;
    std::unique_ptr<IIdentityPool> pool;
    std::string poolKey;  // which source `pool` was opened from
    CUidWorkbook workbook;
    std::unique_ptr<CSetParams> setParams;
    std::unique_ptr<CAutoAssign> autoAssign;
    CSysUpdate typedJob;
    UpdateInfo typedRequest{};
    bool typedPending = false;
    CTypedIdentityLog typedLog;
    CSysUpdate restartJob;
    bool restartPending = false;
    IUserNotifier* notifier() { return &m_relay; }

    // On the worker: an automatic pass or set parameters still uses the pool.
    bool PoolInUse() const;
    // What UsePool did.
    struct PoolChoice {
        bool ready = false;   // `pool` is the one from the key
        bool opened = false;  // it was opened just now (the window shows its notices)
        bool busy = false;    // refused: the pool in use stays (PoolInUse)
        int code = 0;         // why it could not be opened
        std::string error;
        std::vector<std::string> notices;
    };
    // On the worker: makes `pool` the one known by `key`, opened from `source` by `open`
    // unless it already is; an open pool is never swapped while PoolInUse (a new pool ends
    // the last automatic assignment's state).
    PoolChoice UsePool(const std::string& key, const PoolSource& source,
                       const std::function<OpenedPool(const PoolSource&)>& open);
    // On the worker: the workbook row `row` as the window shows it, read with the window's
    // fields `shown` (path, row, language).
    UidWorkbookState ReadRow(const UidWorkbookState& shown, int row);
    // On the worker, with `pool` chosen: switches the automatic assignment on with `settings`
    // (a new one when none runs; a running one keeps its passes and takes the settings).
    void StartAuto(const AutoSettings& settings, CAutoAssign::SearchFn search);

    // On the worker: takes a pool opened elsewhere (a database connected off the window's
    // thread); refused while PoolInUse.
    PoolChoice TakePool(const std::string& key, std::unique_ptr<IIdentityPool> opened);

  private:
    explicit CUidWriterWork(IUserNotifier* notifier);
    void run(std::shared_ptr<CUidWriterWork> self);
    void tick();
    bool idle() const;

    CNotifierRelay m_relay;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<Event> m_events;
    bool m_closed = false;  // guarded by m_mutex
};

// Waits until every closed work has ended, at most `limit`; whether they all have.
bool WaitForUidWriterWork(std::chrono::milliseconds limit);

}  // namespace vexlor

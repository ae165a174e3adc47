/*
 * Runs the UID writer's worker. A detached thread holds a shared pointer to the work and loops,
 * waiting up to 50 ms for posted tasks, running them, then ticking the jobs. tick turns finished
 * jobs into hook calls and writes the typed log's end line; the hooks publish events that the
 * owner collects with TakeEvents. Close detaches the relay, drops pending events and posts a stop
 * task. The loop ends once it is closed, has no tasks and is idle; it then releases the pool
 * objects and lowers a process-wide count that WaitForUidWriterWork waits on.
 */
#include "uidwriter/uid_writer_work.h"

#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
constexpr std::chrono::milliseconds kTurn{50};

// Closed work that has not ended yet.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    // Started works whose run has not finished; Start counts each one, not only closed ones.
    int running = 0;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

void CNotifierRelay::showMessage(std::string_view text) {
    std::lock_guard lk(m_mutex);
    // Calling under the lock means Detach waits for a message in progress, and no message reaches
    // the target after Detach returns.
    if (m_target) return m_target->showMessage(text);
    Trace("UID writer message after its window closed: {}", text);
}

void CNotifierRelay::Detach() {
    std::lock_guard lk(m_mutex);
    m_target = nullptr;
}

CUidWriterWork::CUidWriterWork(IUserNotifier* notifier) : m_relay(notifier) {
    workbook.SetNotifier(&m_relay);
    typedJob.SetNotifier(&m_relay);
}

CUidWriterWork::~CUidWriterWork() = default;

std::shared_ptr<CUidWriterWork> CUidWriterWork::Start(IUserNotifier* notifier) {
    std::shared_ptr<CUidWriterWork> work(new CUidWriterWork(notifier));
    {
        std::lock_guard lk(registry().mutex);
        // Counted before the thread starts, so a wait made right after Start already sees this
        // work.
        ++registry().running;
    }
    // Detached: the thread holds the work and ends it; WaitForUidWriterWork waits for it.
    std::thread([work] { work->run(work); }).detach();
    return work;
}

void CUidWriterWork::Post(Task task) {
    {
        std::lock_guard lk(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CUidWriterWork::Publish(Event event) {
    std::lock_guard lk(m_mutex);
    // After Close, events are dropped, so nothing is queued for an owner that is gone.
    if (!m_closed) m_events.push_back(std::move(event));
}

std::vector<CUidWriterWork::Event> CUidWriterWork::TakeEvents() {
    std::lock_guard lk(m_mutex);
    // Takes the whole queue in posting order and leaves it empty.
    return std::exchange(m_events, {});
}

void CUidWriterWork::Close() {
    // The relay is detached first, so any job message from now on reaches only the trace.
    m_relay.Detach();
    {
        std::lock_guard lk(m_mutex);
        m_closed = true;
        m_events.clear();
    }
    Post([](CUidWriterWork& w) {
        // Clearing the hooks stops publishing. tick still ends a pending typed job and writes its
        // log line, because that does not depend on the hooks.
        w.hooks = {};
        if (w.autoAssign) {
            w.autoAssign->SwitchOff();
            w.autoAssign->RequestStop();
        }
        if (w.setParams) w.setParams->RequestStop();
        w.typedJob.RequestStop();
    });
}

bool CUidWriterWork::idle() const {
    return !(setParams && setParams->Running()) && !typedPending && !restartPending &&
           !(autoAssign && !autoAssign->Finished());
}

void CUidWriterWork::tick() {
    if (setParams && setParams->Running() && setParams->Poll() && hooks.setParamsEnded)
        hooks.setParamsEnded(*this);
    if (typedPending && !typedJob.Snapshot().busy) {
        typedPending = false;
        // Read only after busy went false, so this is the finished job's result.
        const int r = typedJob.Snapshot().result;
        const int lang = typedRequest.nUiLanguage;
        std::string logError;
        // A failed end line does not stop the hook; its error is passed on as logError.
        if (!typedLog.Ended(typedRequest, r, std::string(GetLangText(r, lang))))
            logError = typedLog.Error();
        if (hooks.typedEnded) hooks.typedEnded(*this, r, logError);
    }
    if (restartPending && !restartJob.Snapshot().busy) {
        restartPending = false;
        if (hooks.restartEnded) hooks.restartEnded(*this, restartJob.Snapshot().result);
    }
    if (autoAssign) {
        autoAssign->Tick(Clock::now());
        if (hooks.autoTicked) hooks.autoTicked(*this);
    }
}

void CUidWriterWork::run(std::shared_ptr<CUidWriterWork> self) {
    for (;;) {
        std::deque<Task> tasks;
        bool closed;
        {
            std::unique_lock lk(m_mutex);
            // Wakes on a posted task or after 50 ms, so tick runs about every 50 ms even with no
            // tasks.
            m_wake.wait_for(lk, kTurn, [this] { return !m_tasks.empty(); });
            tasks.swap(m_tasks);
            closed = m_closed;
        }
        for (Task& t : tasks) t(*this);
        tick();
        // Exits only on a turn that ran no task, so tasks taken on the turn that saw the close are
        // run before the loop ends.
        if (closed && tasks.empty() && idle()) break;
    }
    // Settled: the pool writes what it still holds as it goes.
    autoAssign.reset();
    setParams.reset();
    pool.reset();
    self.reset();  // the owner's reference went with Close(); the work ends here
    std::lock_guard lk(registry().mutex);
    --registry().running;
    // notify_all, because more than one thread may be waiting on the count.
    registry().ended.notify_all();
}

bool WaitForUidWriterWork(std::chrono::milliseconds limit) {
    std::unique_lock lk(registry().mutex);
    // Returns true at once when nothing is running, and false if the limit passes first.
    return registry().ended.wait_for(lk, limit, [] { return registry().running == 0; });
}

bool CUidWriterWork::PoolInUse() const {
    return (autoAssign && !autoAssign->Finished()) || (setParams && setParams->Running());
}

CUidWriterWork::PoolChoice CUidWriterWork::UsePool(
    const std::string& key, const PoolSource& source,
    const std::function<OpenedPool(const PoolSource&)>& open) {
    PoolChoice choice;
    // The same key with an open pool needs no reopen and is not blocked by PoolInUse.
    if (pool && poolKey == key) {
        choice.ready = true;
        return choice;
    }
    if (PoolInUse()) {
        choice.busy = true;  // its jobs still hold the old pool
        return choice;
    }
    OpenedPool opened = open(source);
    choice.code = opened.code;
    choice.error = opened.error;
    choice.notices = std::move(opened.notices);
    if (!opened.pool) return choice;
    // The notices are kept aside because TakePool returns a new choice without them.
    std::vector<std::string> notices = std::move(choice.notices);
    choice = TakePool(key, std::move(opened.pool));  // not in use: checked above
    choice.notices = std::move(notices);
    return choice;
}

CUidWriterWork::PoolChoice CUidWriterWork::TakePool(const std::string& key,
                                                    std::unique_ptr<IIdentityPool> opened) {
    PoolChoice choice;
    if (PoolInUse()) {
        choice.busy = true;
        return choice;
    }
    // The old automatic assignment is dropped because it points at the pool being replaced.
    autoAssign.reset();
    pool = std::move(opened);
    poolKey = key;
    choice.ready = choice.opened = true;
    return choice;
}

UidWorkbookState CUidWriterWork::ReadRow(const UidWorkbookState& shown, int row) {
    // The window's fields are copied in each time, so the read uses the path and language shown
    // now.
    workbook.state() = shown;
    workbook.ShowExcelRowByIndex(row);
    return workbook.state();
}

void CUidWriterWork::StartAuto(const AutoSettings& settings, CAutoAssign::SearchFn search) {
    // A new assignment takes the current pool's pointer, so the pool must already be chosen, as
    // the header requires.
    if (!autoAssign || autoAssign->Finished())
        autoAssign =
            std::make_unique<CAutoAssign>(pool.get(), std::move(search), settings, notifier());
    else
        autoAssign->Settings() = settings;
    autoAssign->SwitchOn(Clock::now());
}

}  // namespace vexlor

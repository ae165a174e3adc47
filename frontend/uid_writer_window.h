#pragma once
// What both UID writer windows (Qt and Win32) do with their work (uidwriter/uid_writer_work.h)
// beyond drawing: the hooks through which the work's thread reports the jobs' ends and the
// automatic assignment's turns, the shown row's reads where the newest one wins, and the texts
// of a typed write's and a restart's end.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/auto_pass_log.h"
#include "frontend/uid_pool_choice.h"
#include "maintenance/maintenance_options.h"
#include "pool/uid_workbook.h"
#include "uidwriter/set_params.h"
#include "uidwriter/uid_writer_work.h"

namespace vexlor::frontend {

// What a window shows; each runs on the window's thread (published by the work).
struct UidWindowHooks {
    std::function<void(int result, int row)> setParamsEnded;
    std::function<void(int result, const std::string& logError)> typedEnded;
    std::function<void(int result, const std::string& mac)> restartEnded;
    std::function<void(const AutoTurn& turn)> autoTurn;  // only turns that changed something
};

// Installs the hooks on the work's thread; the work only publishes there.
void InstallUidWindowHooks(CUidWriterWork& work, UidWindowHooks hooks);

// The boxes a typed write's end shows: why its result could not be logged, and what failed.
std::vector<std::string> TypedEndMessages(int result, const std::string& logError, int uiLanguage);
// The log line of a restart's end (sent is all that can be seen: a restart has no answer).
std::string RestartEndLine(int result, const std::string& mac, int uiLanguage);

// Set parameters with the chosen pool: begins on the work's thread (the pool opened first);
// `begun` gets what Begin returned and its refusal on the window's thread, `failed` runs
// there when the pool cannot be used. The end comes by the setParamsEnded hook.
void BeginSetParams(UidPoolChoice& pool, const SetParamsInput& in,
                    const MaintenanceOptions& options,
                    std::function<void(int rc, const std::string& refusal)> begun,
                    std::function<void()> failed);

// The pool row a window shows is read on the work's thread; a newer read supersedes an older
// one there (it is not read) and here (it is not shown). Used on the window's thread.
class LatestRowRead {
  public:
    // Reads `row` with the window's fields `fields`; `shown` gets the row as read, on the
    // window's thread, unless a newer read or Cancel came first.
    void Read(CUidWriterWork& work, const UidWorkbookState& fields, int row,
              std::function<void(const UidWorkbookState&)> shown);
    // A read on its way shows nothing (the row field was emptied).
    void Cancel();

  private:
    int m_reads = 0;
    std::shared_ptr<std::atomic<int>> m_latest = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexlor::frontend

#pragma once
// One workbook loaded under its lock, for a read or a read-modify-write: Open() locks and
// loads once, the caller reads or writes any number of cells in Book(), Save() writes them all
// in one replacement of the file, still under the lock, and Close() (or the destructor) lets go.
// The lock is held the whole time, so no other station's write falls between the load and the
// save and is lost. Hold a session for milliseconds, not for a device's whole job: other
// stations wait for it (see pool_lock.h for the rules of the lock).
//
//     WorkbookSession s;
//     if (!s.Open(path, LockMode::Exclusive)) return fail(s.Error());
//     s.Book().SetCellText(0, row1, 1, "...");   // as many cells as needed
//     s.Book().SetCellText(0, row2, 1, "...");
//     if (!s.Save()) return fail(s.Error());
//     append to a log beside s.RealPath() while still locked; then s.Close().
#include <chrono>
#include <filesystem>
#include <string>

#include "xls/pool_lock.h"
#include "xls/workbook.h"

namespace vexlor::xls {

class WorkbookSession {
  public:
    enum class Failure { None, Lock, Load, Save };

    // Locks the workbook at `path` (links resolved) and loads it. false with Error() and
    // LastFailure() (Lock or Load) telling why; nothing is held then.
    bool Open(const std::filesystem::path& path, LockMode mode,
              std::chrono::milliseconds timeout = kDefaultLockTimeout);
    // Writes every change since the load (or the last save) to the real file, keeping the lock.
    // Exclusive sessions only. Refuses a workbook with several hard links (the other names
    // would keep the old contents) and one that another program has opened for editing since.
    bool Save();
    void Close();

    bool IsOpen() const { return m_lock.Held(); }
    Workbook& Book() { return m_book; }
    const Workbook& Book() const { return m_book; }
    // The workbook's own path with links resolved: files that belong to it go beside this one.
    const std::filesystem::path& RealPath() const { return m_lock.RealPath(); }
    const std::string& Error() const { return m_error; }
    Failure LastFailure() const { return m_failure; }

  private:
    bool fail(Failure f, std::string error);

    PoolLock m_lock;
    Workbook m_book;
    std::string m_error;
    Failure m_failure = Failure::None;
};

}  // namespace vexlor::xls

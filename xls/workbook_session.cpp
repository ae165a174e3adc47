/*
 * Keeps one workbook loaded under its lock from Open to Close. Open checks the file, takes the
 * lock and loads through the lock's resolved path. Save writes back under that same lock, and
 * Close unlocks and resets the book. Each failing step goes through fail, which records the kind
 * of failure together with its message.
 */
#include "xls/workbook_session.h"

namespace vexlor::xls {

bool WorkbookSession::fail(Failure f, std::string error) {
    m_failure = f;
    m_error = std::move(error);
    return false;
}

bool WorkbookSession::Open(const std::filesystem::path& path, LockMode mode,
                           std::chrono::milliseconds timeout) {
    // Closing first means a reopened session never keeps the previous lock or loaded book.
    Close();
    m_failure = Failure::None;
    m_error.clear();
    // Checked before the lock, which makes a lock file beside the path.
    if (std::string why = NotAWorkbookFile(path); !why.empty())
        return fail(Failure::Load, std::move(why));
    if (!m_lock.Lock(path, mode, timeout)) return fail(Failure::Lock, m_lock.Error());
    if (!m_book.Load(m_lock.RealPath())) {
        std::string why = m_book.Error();
        // Unlocked on a failed load, so nothing is held after a false return.
        m_lock.Unlock();
        return fail(Failure::Load, std::move(why));
    }
    return true;
}

bool WorkbookSession::Save() {
    if (!m_lock.Held() || m_lock.Mode() != LockMode::Exclusive)
        return fail(Failure::Save, "the workbook is not open for writing");
    if (std::filesystem::path office = OpenForEditingBy(m_lock.RealPath()); !office.empty()) {
        std::u8string name = office.filename().u8string();
        return fail(Failure::Save, "the workbook was opened for editing in another program (" +
                                       std::string(name.begin(), name.end()) +
                                       "): not saved, or its next save would wipe the marks");
    }
    if (!m_book.Save(m_lock.RealPath())) return fail(Failure::Save, m_book.Error());
    return true;
}

void WorkbookSession::Close() {
    m_lock.Unlock();
    // A fresh Workbook drops the loaded data, so Book() of a closed session has no sheets.
    m_book = Workbook();
}

}  // namespace vexlor::xls

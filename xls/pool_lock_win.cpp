// Windows: LockFileEx on the whole lock file. Such locks belong to the handle, so two PoolLock
// objects of one process exclude each other as two processes do; closing the handle (or the end
// of the process) releases it.
#include <windows.h>

#include <string>

#include "xls/pool_lock.h"

namespace vexlor::xls::detail {

namespace {
std::string errorText(DWORD err) {
    return "error " + std::to_string(err);
}
}  // namespace

intptr_t OpenLockFile(const std::filesystem::path& lockPath, bool& missingReadOnly,
                      std::string& error) {
    missingReadOnly = false;
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) {
            // A reader in a folder it may not write in: an existing lock file still works.
            h = CreateFileW(lockPath.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                DWORD again = GetLastError();
                if (again == ERROR_FILE_NOT_FOUND) missingReadOnly = true;
            }
        }
        if (h == INVALID_HANDLE_VALUE) {
            error = errorText(err);
            return -1;
        }
    }
    return reinterpret_cast<intptr_t>(h);
}

TryResult TryLockFile(intptr_t handle, LockMode mode, std::string& error) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == LockMode::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    OVERLAPPED at{};  // offset 0: every holder locks the same range
    if (LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at)) return TryResult::Locked;
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return TryResult::Busy;
    error = errorText(err);
    return TryResult::Failed;
}

void CloseLockFile(intptr_t handle) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED at{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);  // fails harmlessly when nothing is locked
    CloseHandle(h);
}

}  // namespace vexlor::xls::detail

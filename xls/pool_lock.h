#pragma once
// Locking a workbook that several programs share (the identity pool of a production line).
//
// Contract:
// - A PoolLock guards one workbook. It locks a lock file beside the real workbook (symbolic
//   links resolved first), never the workbook itself: a save replaces the workbook by a rename,
//   and a lock on the old file would guard nothing. The lock file is created when missing and
//   never deleted (deleting it would let two holders lock two different files).
// - Shared mode is for readers, exclusive mode for a read-modify-write: take it before the load
//   and keep it until the saved file is renamed into place, so that no other write falls in
//   between and is lost. Several shared holders may hold it at once; an exclusive holder is
//   alone. Locks conflict between processes and between PoolLock objects of one process.
// - The wait is bounded: Lock() tries until `timeout` has passed, then fails with a message
//   that names the workbook and the lock file. A time-out of zero tries once.
// - Exclusive mode also refuses a workbook that another program has open for editing (an
//   office suite's `.~lock.NAME#` file beside it): that program's next save would wipe every
//   mark written meanwhile.
// - A reader that may not create the lock file (read-only folder) and finds none reads
//   unlocked: nobody can write a workbook in that folder either.
// - The lock is released by Unlock(), by the destructor, or by the end of the process (the OS
//   drops it when the handle closes, so a crashed holder never blocks the pool).
// - One PoolLock is used by one thread at a time; different objects may be used on different
//   threads.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vexlor::xls {

enum class LockMode { Shared, Exclusive };

inline constexpr std::chrono::milliseconds kDefaultLockTimeout{5000};

// The file that the workbook at `path` really is: symbolic links followed (also in its folder
// names), made absolute. A missing file resolves as far as its folder does.
std::filesystem::path ResolveWorkbookPath(const std::filesystem::path& path);
// The lock file that guards the (resolved) workbook: `.NAME.lock` beside it, or a shorter
// name made from a hash of NAME when that would be too long for the file system.
std::filesystem::path LockFilePath(const std::filesystem::path& realPath);
// Why the file at `path` cannot be a workbook (not a regular file, or no compound-file
// signature), checked before a lock file is made beside it; empty when it may be one or is
// missing (the load then says why).
std::string NotAWorkbookFile(const std::filesystem::path& path);

// The office suite's lock file `.~lock.NAME#` beside the workbook when it exists, else empty.
std::filesystem::path OpenForEditingBy(const std::filesystem::path& realPath);

class PoolLock {
  public:
    PoolLock() = default;
    ~PoolLock();
    PoolLock(PoolLock&& other) noexcept;
    PoolLock& operator=(PoolLock&& other) noexcept;
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

    // Locks the workbook at `path` (a held lock is released first). false, with Error() saying
    // why, when the lock could not be had within `timeout` or the lock file cannot be opened.
    bool Lock(const std::filesystem::path& path, LockMode mode,
              std::chrono::milliseconds timeout = kDefaultLockTimeout);
    void Unlock();

    bool Held() const { return m_held; }
    LockMode Mode() const { return m_mode; }
    // The workbook with links resolved: read and write this path while the lock is held.
    const std::filesystem::path& RealPath() const { return m_realPath; }
    const std::string& Error() const { return m_error; }

  private:
    intptr_t m_handle = -1;  // file descriptor or HANDLE of the lock file; -1 when unlocked
    bool m_held = false;
    LockMode m_mode = LockMode::Shared;
    std::filesystem::path m_realPath;
    std::string m_error;
};

namespace detail {
enum class TryResult { Locked, Busy, Failed };
// Platform part: open (creating if allowed) the lock file; -1 and `error` on failure, with
// `missingReadOnly` set when it does not exist and may not be created.
intptr_t OpenLockFile(const std::filesystem::path& lockPath, bool& missingReadOnly,
                      std::string& error);
TryResult TryLockFile(intptr_t handle, LockMode mode, std::string& error);
void CloseLockFile(intptr_t handle);
}  // namespace detail

}  // namespace vexlor::xls

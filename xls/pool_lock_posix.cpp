// POSIX: flock() on the lock file. flock locks belong to the open file, so two PoolLock objects
// of one process exclude each other as two processes do (fcntl locks would not), and the lock
// goes with the last close.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "xls/pool_lock.h"

namespace vexlor::xls::detail {

intptr_t OpenLockFile(const std::filesystem::path& lockPath, bool& missingReadOnly,
                      std::string& error) {
    missingReadOnly = false;
    // 0666 before the umask: every user who may write the workbook must be able to lock it.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        int err = errno;
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // flock needs no write
        if (fd < 0 && errno == ENOENT) missingReadOnly = true;
        if (fd < 0) errno = err;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    return fd;
}

TryResult TryLockFile(intptr_t handle, LockMode mode, std::string& error) {
    int op = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(static_cast<int>(handle), op) == 0) return TryResult::Locked;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return TryResult::Busy;
        error = std::strerror(errno);
        return TryResult::Failed;
    }
}

void CloseLockFile(intptr_t handle) {
    ::close(static_cast<int>(handle));
}

}  // namespace vexlor::xls::detail

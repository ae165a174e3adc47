// The portable part of the workbook lock: paths and the bounded wait.
#include "xls/pool_lock.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace vexlor::xls {

namespace {

constexpr size_t kMaxNameBytes = 255;  // longest file name that common file systems take

// Copies the path's UTF-8 bytes into a plain string, used for messages and for building names.
std::string utf8(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Does the reverse, reading the string's bytes as UTF-8 when building a path.
std::filesystem::path fromUtf8(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// 1500 ms prints as "1.5 s".
std::string seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

}  // namespace

// Returns the path as given when it cannot be made absolute, and the absolute form when it cannot
// be canonicalised. weakly_canonical resolves the existing part of the path, so different
// spellings of one existing workbook give one lock file.
std::filesystem::path ResolveWorkbookPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::filesystem::path real = std::filesystem::weakly_canonical(abs, ec);
    return ec ? abs : real;
}

// The lock file sits beside the workbook under a hidden name: "book.xls" gives ".book.xls.lock".
// When that name would exceed 255 bytes, it is replaced by a 16-hex-digit hash of the workbook
// name, so every process still derives the same file.
std::filesystem::path LockFilePath(const std::filesystem::path& realPath) {
    std::string name = utf8(realPath.filename());
    std::string lockName = "." + name + ".lock";
    if (lockName.size() > kMaxNameBytes) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a: stable across processes and builds
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        lockName = std::string(".vexlor-") + hex + ".lock";
    }
    return realPath.parent_path() / fromUtf8(lockName);
}

// Looks beside the workbook for another program's marker named ".~lock.<name>#". Returns its path,
// or an empty path when it is absent or the check itself fails.
std::filesystem::path OpenForEditingBy(const std::filesystem::path& realPath) {
    std::filesystem::path office =
        realPath.parent_path() / fromUtf8(".~lock." + utf8(realPath.filename()) + "#");
    std::error_code ec;
    return std::filesystem::exists(office, ec) ? office : std::filesystem::path{};
}

// An empty result means the file starts with the signature, or that the case is left for the load
// to report (missing or unreadable). Only a non-regular path, or a file whose first 8 bytes differ
// from the signature, yields a message.
std::string NotAWorkbookFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (!std::filesystem::is_regular_file(status))
        return utf8(path) + " is not a file (a folder or a device): not a workbook";
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};  // unreadable: the load says why
    in.read(head, sizeof head);
    if (in.gcount() < std::streamsize(sizeof head) || std::memcmp(head, kSignature, sizeof head))
        return utf8(path) + " is not an Excel 97-2003 workbook (not a compound file)";
    return {};
}

PoolLock::~PoolLock() {
    Unlock();
}

PoolLock::PoolLock(PoolLock&& other) noexcept {
    *this = std::move(other);
}

// Releases this object's own lock before taking over the handle. `other` is left with no handle,
// so only one object ever closes it.
PoolLock& PoolLock::operator=(PoolLock&& other) noexcept {
    if (this != &other) {
        Unlock();
        m_handle = other.m_handle;
        m_held = other.m_held;
        m_mode = other.m_mode;
        m_realPath = std::move(other.m_realPath);
        m_error = std::move(other.m_error);
        other.m_handle = -1;
        other.m_held = false;
    }
    return *this;
}

// A second call does nothing more, since the handle is already -1. A shared lock held without a
// handle only has m_held cleared.
void PoolLock::Unlock() {
    if (m_handle != -1) detail::CloseLockFile(m_handle);
    m_handle = -1;
    m_held = false;
}

// Any earlier lock is released first. A lock file that cannot be opened fails the call, except for
// a shared lock whose open reports a read-only folder; that case counts as held without a handle.
bool PoolLock::Lock(const std::filesystem::path& path, LockMode mode,
                    std::chrono::milliseconds timeout) {
    Unlock();
    m_error.clear();
    m_mode = mode;
    m_realPath = ResolveWorkbookPath(path);
    std::filesystem::path lockPath = LockFilePath(m_realPath);
    std::string shown = utf8(m_realPath);

    bool missingReadOnly = false;
    std::string why;
    intptr_t handle = detail::OpenLockFile(lockPath, missingReadOnly, why);
    if (handle == -1) {
        if (mode == LockMode::Shared && missingReadOnly) {
            m_held = true;  // a folder that nobody may write in: nothing to guard against
            return true;
        }
        m_error = "cannot open the lock file " + utf8(lockPath) + ": " + why;
        return false;
    }

    // The wait between attempts doubles from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, ...) and never
    // runs past the deadline. A zero timeout means exactly one attempt.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        detail::TryResult r = detail::TryLockFile(handle, mode, why);
        if (r == detail::TryResult::Locked) break;
        // Failed is a hard error, unlike a lock held elsewhere, so it ends the wait at once.
        if (r == detail::TryResult::Failed) {
            detail::CloseLockFile(handle);
            m_error = "cannot lock " + utf8(lockPath) + ": " + why;
            return false;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            detail::CloseLockFile(handle);
            m_error = shown + " is locked by another station or program (waited " +
                      seconds(timeout) + " for " + utf8(lockPath.filename()) +
                      "); try again when it has finished";
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    m_handle = handle;
    m_held = true;

    // The other program's marker is checked only once the exclusive lock is taken, and the lock is
    // given back if the marker exists.
    if (mode == LockMode::Exclusive) {
        if (std::filesystem::path office = OpenForEditingBy(m_realPath); !office.empty()) {
            Unlock();
            m_error = shown + " is open for editing in another program (" +
                      utf8(office.filename()) +
                      "): close it there first, or its next save would wipe the marks";
            return false;
        }
    }
    return true;
}

}  // namespace vexlor::xls

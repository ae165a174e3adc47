/*
 * Keeps one OS-locked file per temporary address, under <folder>/<adapter or "any">/<ip>.lock, so
 * a held lock means the address is in use. Claim() opens and locks without waiting and notes the
 * file's earlier time. Release() stamps the current time before unlocking, and Abandon() puts the
 * earlier time back. SinceReleased() reads that time to tell how long the address has been left.
 * The object owns the handle and can only be moved.
 */
#include "maintenance/address_claim.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "maintenance/move_journal.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vexlor {

namespace fs = std::filesystem;

namespace {
// 365 days: an abandoned file that its claim created then shows in SinceReleased() as left about
// 31,536,000 s ago.
constexpr std::chrono::hours kLongAgo{24 * 365};

fs::path lockPath(const std::string& folder, std::string_view adapterIp, std::string_view ip) {
    const std::string adapter = adapterIp.empty() ? std::string("any") : std::string(adapterIp);
    return fs::path(folder) / adapter / (std::string(ip) + ".lock");
}

// Opens and locks the file without waiting; kNone with `held` set when another holds it.
// `created`: the file did not exist before (its time then says nothing about a release).
intptr_t openLocked(const fs::path& path, bool& held, bool& created) {
    held = false;
    created = false;
#ifdef _WIN32
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // After a successful OPEN_ALWAYS, ERROR_ALREADY_EXISTS is set only when the file was already
    // there, so any other value means this call made it.
    created = GetLastError() != ERROR_ALREADY_EXISTS;
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Only a lock violation counts as another holder; any other failure leaves held false, and
        // Claim() reports Unavailable.
        held = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(h);
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
#else
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // Opening first without O_CREAT, then with O_CREAT|O_EXCL, sets created only for the caller
    // that really made the file. A caller that loses that race gets EEXIST and reopens the other's
    // file.
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    // flock belongs to the open file: two jobs of one process exclude each other too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

void closeLocked(intptr_t handle) {
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    ::close(static_cast<int>(handle));
#endif
}
}  // namespace

// The source is left with kNone, so its destructor releases and stamps nothing.
CTemporaryAddressClaim::CTemporaryAddressClaim(CTemporaryAddressClaim&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNone)),
      m_path(std::move(other.m_path)),
      m_ip(std::move(other.m_ip)),
      m_stampBefore(other.m_stampBefore) {}

CTemporaryAddressClaim& CTemporaryAddressClaim::operator=(CTemporaryAddressClaim&& other) noexcept {
    if (this != &other) {
        // An address held here is released, and so stamped, before the other claim's handle
        // replaces it.
        Release();
        m_handle = std::exchange(other.m_handle, kNone);
        m_path = std::move(other.m_path);
        m_ip = std::move(other.m_ip);
        m_stampBefore = other.m_stampBefore;
    }
    return *this;
}

ClaimResult CTemporaryAddressClaim::Claim(const std::string& folder, std::string_view adapterIp,
                                          std::string_view ip) {
    // Releasing first means a failed claim leaves this object holding nothing.
    Release();
    if (folder.empty()) return ClaimResult::Unavailable;
    const fs::path path = lockPath(folder, adapterIp, ip);
    std::error_code ec;
    // Errors are ignored here: if the folder cannot be made, the open fails and the claim is
    // Unavailable.
    fs::create_directories(path.parent_path(), ec);
    bool held = false, created = false;
    const intptr_t handle = openLocked(path, held, created);
    if (handle == kNone) return held ? ClaimResult::Held : ClaimResult::Unavailable;
    // Read under the lock: every stamp is written under it too.
    m_stampBefore.reset();
    // A file made by this call has no earlier time, so m_stampBefore stays empty and Abandon()
    // back-dates the file instead.
    if (!created) {
        const auto stamp = fs::last_write_time(path, ec);
        if (!ec) m_stampBefore = stamp;
    }
    m_handle = handle;
    m_path = path.string();
    m_ip = std::string(ip);
    return ClaimResult::Claimed;
}

void CTemporaryAddressClaim::Release() {
    if (m_handle == kNone) return;
    // Stamped while still held: a claim by another right after sees the new time.
    std::error_code ec;
    // A failed stamp is ignored, and the lock is dropped anyway.
    fs::last_write_time(m_path, fs::file_time_type::clock::now(), ec);
    closeLocked(m_handle);
    m_handle = kNone;
}

void CTemporaryAddressClaim::Abandon() {
    if (m_handle == kNone) return;
    // A file this claim made gets a time long past: "never left", as no file would say.
    std::error_code ec;
    // A file that existed before gets back the time it had when claimed, so SinceReleased()
    // answers as it did before the claim.
    fs::last_write_time(m_path, m_stampBefore.value_or(fs::file_time_type::clock::now() - kLongAgo),
                        ec);
    closeLocked(m_handle);
    m_handle = kNone;
}

std::optional<std::chrono::seconds> CTemporaryAddressClaim::SinceReleased(
    const std::string& folder, std::string_view adapterIp, std::string_view ip) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    const auto stamp = fs::last_write_time(lockPath(folder, adapterIp, ip), ec);
    // A missing file or an unreadable time gives nothing; otherwise a file stamped 20 s ago gives
    // 20 s.
    if (ec) return std::nullopt;
    const auto age = fs::file_time_type::clock::now() - stamp;
    return std::chrono::duration_cast<std::chrono::seconds>(age);
}

std::string CTemporaryAddressClaim::DefaultFolder() {
    // The folder lies beside the move journal. With no journal path there is no folder, and
    // Claim() then returns Unavailable.
    const std::string journal = CMoveJournal::DefaultPath();
    if (journal.empty()) return {};
    return (fs::path(journal).parent_path() / "addresses").string();
}

}  // namespace vexlor

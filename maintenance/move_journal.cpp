/*
 * Appends "moved" and "restored" lines to a text journal, and replays them to find devices still
 * on temporary addresses. Writers take an in-process mutex and, on POSIX, an flock on a side
 * ".lock" file, then append and sync. Pending replays every line in order and filters by adapter
 * afterwards; Compact rewrites the file from that result.
 */
#include "maintenance/move_journal.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
// Maps the POSIX calls used by append onto the Windows C runtime's names, with _commit as the
// flush to disk.
#define VEXLOR_OPEN _open
#define VEXLOR_WRITE _write
#define VEXLOR_CLOSE _close
#define VEXLOR_SYNC _commit
#else
#include <sys/file.h>
#include <unistd.h>
#define VEXLOR_OPEN ::open
#define VEXLOR_WRITE ::write
#define VEXLOR_CLOSE ::close
#define VEXLOR_SYNC ::fsync
#endif

namespace vexlor {

namespace {
// Held while a record is appended and while the file is rewritten, so that a compaction by
// one process never drops a record that another process appends meanwhile.
class FileLock {
  public:
    explicit FileLock(const std::string& path) {
#ifndef _WIN32
        // The lock is taken on a side file rather than on the journal, which Compact replaces by
        // rename. If this open fails, the caller goes on without a lock.
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
#else
        (void)path;
#endif
    }
    ~FileLock() {
#ifndef _WIN32
        if (m_fd >= 0) ::close(m_fd);
#endif
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int m_fd = -1;
};

// An empty value is written as "-" so that every record keeps its field count when it is split on
// whitespace.
std::string field(std::string_view text) {
    return text.empty() ? "-" : std::string(text);
}
std::string unfield(const std::string& text) {
    return text == "-" ? std::string() : text;
}
}  // namespace

std::string CMoveJournal::DefaultPath() {
    std::filesystem::path dir;
#ifdef _WIN32
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) dir = local;
#else
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
        dir = state;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = std::filesystem::path(home) / ".local" / "state";
    }
#endif
    if (dir.empty()) return {};
    return (dir / "vexlor" / "moves.journal").string();
}

bool CMoveJournal::append(const std::string& line) {
    std::lock_guard lk(m_mutex);
    std::error_code ec;
    // A failure to create the folder is ignored here; it shows up as the open below failing.
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    FileLock lock(m_path);
    int fd = VEXLOR_OPEN(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    // A short write counts as failure, but the sync still runs; both must succeed for the call to
    // return true.
    bool ok = VEXLOR_WRITE(fd, text.data(), static_cast<unsigned>(text.size())) ==
              static_cast<long>(text.size());
    // On disk before the device moves: a power cut right after the move must find it here.
    ok = VEXLOR_SYNC(fd) == 0 && ok;
    VEXLOR_CLOSE(fd);
    return ok;
}

bool CMoveJournal::Moving(const MovedDevice& d) {
    return append("moved " + field(d.mac) + " " + field(d.ownIp) + " " + field(d.mask) + " " +
                  field(d.gateway) + " " + field(d.tempIp) + " " + field(d.adapterIp) + " " +
                  field(d.newMac));
}

bool CMoveJournal::Restored(std::string_view mac, std::string_view tempIp) {
    return append("restored " + field(mac) + " " + field(tempIp));
}

std::vector<MovedDevice> CMoveJournal::Pending(std::string_view adapterIp) const {
    std::lock_guard lk(m_mutex);
    std::vector<MovedDevice> pending;
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "moved") {
            MovedDevice d;
            words >> d.mac >> d.ownIp >> d.mask >> d.gateway >> d.tempIp >> d.adapterIp >> d.newMac;
            // A "moved" line with fewer than seven fields leaves the stream failed and is skipped.
            if (!words) continue;
            d.newMac = unfield(d.newMac);
            // A later move of the same device replaces the earlier one.
            std::erase_if(pending, [&](const MovedDevice& p) { return p.mac == d.mac; });
            pending.push_back(d);
        } else if (kind == "restored") {
            std::string mac, temp;
            words >> mac >> temp;
            if (!words) continue;
            std::erase_if(pending, [&](const MovedDevice& p) {
                return (p.mac == mac || p.newMac == mac) && p.tempIp == temp;
            });
        }
    }
    // The adapter filter runs after the whole replay, so a restore logged from any adapter still
    // clears the record.
    if (!adapterIp.empty())
        std::erase_if(pending, [&](const MovedDevice& p) { return p.adapterIp != adapterIp; });
    return pending;
}

bool CMoveJournal::Compact() {
    // The file lock is held across both the read and the rewrite, so another process cannot append
    // between them and lose its line.
    FileLock lock(m_path);
    const std::vector<MovedDevice> pending = Pending();
    std::lock_guard lk(m_mutex);
    std::error_code ec;
    if (pending.empty()) {
        // When nothing is pending, the file is removed; a file that is already gone sets no error,
        // so this still returns true.
        std::filesystem::remove(m_path, ec);
        return !ec;
    }
    // Records go to a ".new" file first and then replace the journal by rename, so an interrupted
    // rewrite leaves the old journal whole.
    const std::string temp = m_path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const MovedDevice& d : pending)
            out << "moved " << field(d.mac) << " " << field(d.ownIp) << " " << field(d.mask) << " "
                << field(d.gateway) << " " << field(d.tempIp) << " " << field(d.adapterIp) << " "
                << field(d.newMac) << "\n";
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temp, m_path, ec);
    return !ec;
}

}  // namespace vexlor

/*
 * Keeps a per-station, per-pool journal of claim, confirm, release and done steps as tab-separated
 * lines, mirrored in memory as the set of rows still open. Open takes an exclusive flock on a side
 * ".lock" file and replays the journal. It then rewrites the journal with only the open rows
 * through a renamed ".new" file and opens it for appending. Append writes a line before it updates
 * memory, and Sync forces the appended data to disk. StationJournalPath picks the file name from
 * the pool id and an escaped station name.
 */
#include "pgpool/station_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace vexlor::pg {

namespace {

// Index i is JournalStep value i: parseStep and both writers convert between them by cast.
constexpr const char* kStepNames[] = {"claim", "confirm", "release", "done"};

// Fields are tab-separated; a tab or line break inside a field would split it.
std::string clean(const std::string& field) {
    // Replaces rather than escapes, so a UID containing a tab is stored with a space in its place.
    std::string s = field;
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    // UTC in ISO 8601 form, e.g. 2000-01-31T08:05:00Z.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // getline yields no field after a trailing tab, so one is added: "a\tb\t" gives three fields,
    // which keeps an empty device address in the eighth field.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

bool parseStep(const std::string& name, JournalStep& step) {
    // A name not in the table returns false and leaves `step` unset.
    for (int i = 0; i < 4; ++i)
        if (name == kStepNames[i]) {
            step = static_cast<JournalStep>(i);
            return true;
        }
    return false;
}

}  // namespace

CStationJournal::~CStationJournal() {
    closeAll();
}

void CStationJournal::closeAll() {
    if (m_fd >= 0) ::close(m_fd);
    // Closing the descriptor releases the flock, so another process can then open this journal.
    if (m_lockFd >= 0) ::close(m_lockFd);  // lets go of the lock
    m_fd = m_lockFd = -1;
}

// Done forgets the row. Other steps overwrite identity and claimant only when they carry a UID or
// device MAC, or when they are a claim, so a later confirm with empty fields keeps what the claim
// recorded.
void CStationJournal::apply(JournalStep step, const PoolIdentity& identity,
                            const PoolClaimant& claimant, int nResult) {
    if (step == JournalStep::Done) {
        m_rows.erase(identity.nRow);
        return;
    }
    JournalRow& row = m_rows[identity.nRow];
    row.step = step;
    row.nResult = nResult;
    if (!identity.strUid.empty() || step == JournalStep::Claim) row.identity = identity;
    if (!claimant.strDeviceMac.empty() || step == JournalStep::Claim) row.claimant = claimant;
}

bool CStationJournal::Open(const std::filesystem::path& file) {
    closeAll();
    m_rows.clear();
    m_path = file;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // One process per station and pool: a second one would reconcile the first one's jobs.
    std::filesystem::path lockPath = file;
    lockPath += ".lock";
    // O_CREAT creates the lock file on first use, so the lock works even before the journal
    // exists.
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0) {
        m_error = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a second process fail at once instead of waiting for the first one to exit.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        m_error = "another process already works as this station on this pool (" + file.string() +
                  " is in use): give each one its own station name";
        closeAll();
        return false;
    }
    {
        std::ifstream in(file);
        std::string line;
        // time, step, row, result, uid, mac, device mac, device address
        while (std::getline(in, line)) {
            auto f = split(line);
            JournalStep step;
            // A line cut short by a crash is the last one and was never acted on.
            if (f.size() != 8 || !parseStep(f[1], step)) continue;
            // atoi gives 0 for a field that is not a number.
            PoolIdentity id{std::atoi(f[2].c_str()), f[4], f[5]};
            apply(step, id, PoolClaimant{f[6], f[7]}, std::atoi(f[3].c_str()));
        }
    }
    // Rewrite with the open rows only, through a new file renamed over the old one.
    std::filesystem::path fresh = file;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        // Each open row past the claim step is written as a synthetic claim line with result 0,
        // followed by its latest step. A row at confirm with result 3 therefore becomes two lines,
        // claim 0 and then confirm 3, and replaying them rebuilds the same row.
        for (const auto& [nRow, row] : m_rows) {
            if (row.step != JournalStep::Claim)
                out << utcNow() << '\t' << "claim" << '\t' << nRow << "\t0\t"
                    << clean(row.identity.strUid) << '\t' << clean(row.identity.strMac) << '\t'
                    << clean(row.claimant.strDeviceMac) << '\t' << clean(row.claimant.strDeviceIp)
                    << '\n';
            out << utcNow() << '\t' << kStepNames[static_cast<int>(row.step)] << '\t' << nRow
                << '\t' << row.nResult << '\t' << clean(row.identity.strUid) << '\t'
                << clean(row.identity.strMac) << '\t' << clean(row.claimant.strDeviceMac) << '\t'
                << clean(row.claimant.strDeviceIp) << '\n';
        }
        out.flush();
        if (!out) {
            m_error = "cannot write the station journal " + fresh.string();
            closeAll();
            return false;
        }
    }
    // Flushes the new file's data to disk before the rename puts it in place of the old journal.
    int tmp = ::open(fresh.c_str(), O_RDONLY);
    if (tmp >= 0) {
        ::fsync(tmp);
        ::close(tmp);
    }
    std::filesystem::rename(fresh, file, ec);
    if (ec) {
        m_error = "cannot replace the station journal " + file.string() + ": " + ec.message();
        closeAll();
        return false;
    }
    // O_APPEND keeps every write at the end of the file, after the rewritten open rows.
    m_fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = "cannot open the station journal " + file.string() + ": " + std::strerror(errno);
        closeAll();
        return false;
    }
    return true;
}

// Loops until the whole line is written: a partial write continues from where it stopped, an
// interrupted write is retried, and a write of zero bytes counts as failure.
bool CStationJournal::writeLine(const std::string& line) {
    if (m_fd < 0) {
        m_error = "the station journal is not open";
        return false;
    }
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error =
                "cannot write the station journal " + m_path.string() + ": " + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CStationJournal::Sync() {
    // fdatasync is the only step that forces appended lines to disk; Append itself does not call
    // it.
    if (m_fd >= 0 && ::fdatasync(m_fd) == 0) return true;
    m_error = "cannot flush the station journal " + m_path.string() + ": " + std::strerror(errno);
    return false;
}

bool CStationJournal::Append(JournalStep step, const PoolIdentity& identity,
                             const PoolClaimant& claimant, int nResult) {
    std::string line = utcNow() + '\t' + kStepNames[static_cast<int>(step)] + '\t' +
                       std::to_string(identity.nRow) + '\t' + std::to_string(nResult) + '\t' +
                       clean(identity.strUid) + '\t' + clean(identity.strMac) + '\t' +
                       clean(claimant.strDeviceMac) + '\t' + clean(claimant.strDeviceIp) + '\n';
    // The line is written before memory changes, so memory never holds a step the file lacks; if
    // the write fails, the in-memory rows stay as they were.
    if (!writeLine(line)) return false;
    apply(step, identity, claimant, nResult);
    return true;
}

std::filesystem::path StationJournalPath(const std::filesystem::path& dir,
                                         const std::string& poolId, const std::string& station) {
    std::filesystem::path base = dir;
    // An empty `dir` falls back to XDG_STATE_HOME/vexlor, then HOME/.local/state/vexlor, then the
    // temp directory; empty variables count as unset.
    if (base.empty()) {
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        if (state && *state)
            base = std::filesystem::path(state) / "vexlor";
        else if (home && *home)
            base = std::filesystem::path(home) / ".local" / "state" / "vexlor";
        else
            base = std::filesystem::temp_directory_path() / "vexlor";
    }
    // Other bytes as %XX: names that differ ("line 1", "line_1") keep journals of their own.
    std::string name;
    for (unsigned char c : station) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            name += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            name += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return base / ("pool-" + poolId + "-" + name + ".journal");
}

}  // namespace vexlor::pg

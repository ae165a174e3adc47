#pragma once
// A station's own journal of its database reservations: a text file on the station's disk, one
// line per step, written before the step it records goes on (so a killed process loses none).
//
//   claim    the database reserved the row for a device (written before the device's job starts)
//   confirm  the job wrote the identity (its result): the row must become used
//   release  the job wrote nothing (its result): the row may go back into the pool
//   done     the database has taken the confirm or release
//
// A confirm or release without done is a result the database has not seen yet (it was
// unreachable, or the station died): it is applied when the station next reaches it; such a
// line is flushed to the disk (Sync) before the station goes on without the database. A claim
// without a result is a job whose outcome the station does not know (it died during the job):
// that row stays reserved until someone checks the device. The database's own reservation is
// committed before the job starts, so a claim line lost with the computer's power only loses
// the device's details, never the reservation.
#include <filesystem>
#include <map>
#include <string>

#include "pool/identity_pool.h"

namespace vexlor::pg {

enum class JournalStep { Claim, Confirm, Release, Done };

struct JournalRow {
    JournalStep step = JournalStep::Claim;  // the last step recorded for the row
    int nResult = 0;
    PoolIdentity identity;
    PoolClaimant claimant;
};

class CStationJournal {
  public:
    CStationJournal() = default;
    ~CStationJournal();
    CStationJournal(const CStationJournal&) = delete;
    CStationJournal& operator=(const CStationJournal&) = delete;

    // Locks (one process per journal), opens (creating it if needed) and reads the journal;
    // rows whose last step is done are dropped and the file is rewritten with the open rows
    // only. false with Error(), also when another process holds the journal.
    bool Open(const std::filesystem::path& file);
    bool IsOpen() const { return m_fd >= 0; }
    // Appends one step (to the operating system: it outlives the process). false with Error():
    // the step is not recorded.
    bool Append(JournalStep step, const PoolIdentity& identity, const PoolClaimant& claimant,
                int nResult = 0);
    // Flushes every line appended so far to the disk (it outlives the computer).
    bool Sync();

    // Rows whose last step is not done, by row.
    const std::map<int, JournalRow>& OpenRows() const { return m_rows; }
    const std::filesystem::path& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

  private:
    bool writeLine(const std::string& line);
    void closeAll();
    void apply(JournalStep step, const PoolIdentity& identity, const PoolClaimant& claimant,
               int nResult);

    std::filesystem::path m_path;
    int m_fd = -1;
    int m_lockFd = -1;
    std::map<int, JournalRow> m_rows;
    std::string m_error;
};

// Where a station keeps the journal of one pool: $XDG_STATE_HOME/vexlor (or
// ~/.local/state/vexlor) unless `dir` is given, file "pool-<pool id>-<station>.journal".
std::filesystem::path StationJournalPath(const std::filesystem::path& dir,
                                         const std::string& poolId, const std::string& station);

}  // namespace vexlor::pg

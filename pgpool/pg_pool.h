#pragma once
// The identity pool in a PostgreSQL database that several stations share. A claim is one
// statement that takes the first free row no other station holds (FOR UPDATE SKIP LOCKED) and
// reserves it for the device, so two stations never win the same row. Every claim and every
// result is also written to the station's own journal (station_journal.h) first:
//  - when the database cannot be reached, no claim is made, and results go on being accepted:
//    they wait in the journal and reach the database as soon as it answers again;
//  - a station that died finds its results in the journal on its next start and applies them;
//    rows whose job it never finished are listed by InDoubt() for a check of the device.
// A reservation is never released on a guess: only the station's own result, or an operator
// (OperatorRelease) frees it. One object per station thread; not for use from several threads.
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "pgpool/pg_connection.h"
#include "pgpool/station_journal.h"
#include "pool/identity_pool.h"

namespace vexlor::pg {

// Result codes (ids of the text table, as the workbook's).
inline constexpr int kPoolOk = 0;
inline constexpr int kPoolStoreFailed = 59;  // the database refused or cannot be reached

struct PgPoolOptions {
    std::string url;                   // postgresql://user@host/db or key=value pairs
    std::string station;               // empty: this computer's host name
    std::filesystem::path journalDir;  // empty: the user's state folder (StationJournalPath)
    // How long after a lost connection the pool waits before it tries again; each attempt that
    // fails doubles the pause, up to 10 s.
    std::chrono::milliseconds reconnectPause{2000};
    // Reconnect on a thread of its own: calls made meanwhile fail at once ("reconnecting")
    // instead of waiting for the connection time-out. For a caller on a window's thread.
    bool reconnectInBackground = false;
    // The lease a station holds while it runs (renewed every third of it, and ended when the
    // station stops): an operator frees only rows of stations whose lease has run out.
    std::chrono::milliseconds lease{120000};
};

// What an operator's release did to a reserved row.
enum class OperatorReleaseOutcome { Freed, SetAside };

// This computer's host name, or "station" when it has none.
std::string DefaultStationName();

class PgPool : public IIdentityPool {
  public:
    explicit PgPool(PgPoolOptions options);
    ~PgPool() override;

    // Connects, checks (and migrates) the schema, opens the station's journal and applies the
    // results it holds. kPoolOk, or kPoolStoreFailed with LastError(): a bad URL, a refused
    // login, a database without a pool, a journal in use by another process.
    int Open();
    // For an operator's commands (counts, reservations, OperatorRelease) beside a running
    // station of the same name: connects without the station's journal; claims and results
    // are refused.
    int OpenWithoutJournal();

    // kPoolDeviceTaken when the device (by its MAC) already holds a reserved or used row.
    int Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow = 1) override;
    // Recorded in the journal before the database hears of it: kPoolOk means the result is
    // kept for good, in the database or, while it cannot be reached, in the journal (the row
    // stays reserved for this station meanwhile, so nobody else gets it). A failure code when
    // the row is not this station's reservation, or the journal cannot be written.
    int Confirm(int nRow, int nResult) override;
    int Release(int nRow, int nResult) override;
    int IsUidUsed(const std::string& strUid) override;
    int ListReservations(std::vector<PoolReservation>& out) override;
    int Counts(PoolCounts& out) override;
    std::vector<int> Undelivered() override;
    bool StoreAway() const override { return m_opened && !m_db.IsOpen(); }
    void KeepAlive() override;
    const std::string& Station() const override { return m_options.station; }
    const std::string& LastError() const override { return m_lastError; }

    // This station's reservations with no result in its journal: jobs cut short when the
    // station died. The caller checks each device and confirms or releases the row.
    int InDoubt(std::vector<PoolReservation>& out);
    // An operator frees a reserved row after checking the device: only when the station that
    // holds it no longer runs (its lease ran out). `force` takes it from a running station too:
    // it is set aside then (never handed out until that station's result settles it). Used,
    // free and set-aside rows are refused.
    int OperatorRelease(int nRow, bool force, OperatorReleaseOutcome& outcome);

    // Results waiting in the journal for the database.
    int PendingResults() const;
    // Tries to reach the database now (within the pause between attempts) and hands it the
    // waiting results. true when connected and nothing waits any more.
    bool DeliverPending();
    bool Connected() const { return m_db.IsOpen(); }
    const std::string& PoolId() const { return m_poolId; }
    const std::filesystem::path& JournalPath() const { return m_journal.Path(); }

  private:
    bool connect();
    // The outcome of one connection attempt: the connection (open), or why not.
    struct Attempt {
        Connection db;
        std::string error;
    };
    Attempt attempt() const;
    bool takeAttempt(Attempt a);
    bool needJournal();
    int fail(const std::string& why);
    int failDb();
    // Applies one journalled result to the database: kPoolOk, or a failure (the connection
    // lost, or refused for good). `replay`: the result may have reached the database before.
    int applyResult(int nRow, const JournalRow& row, bool replay);
    int record(int nRow, int nResult, JournalStep step);
    // Renews the station's lease when a third of it has passed (always when `now`); false
    // when the database did not take it.
    bool renewLease(bool now = false);
    // After a connection is made: this station's reservations that no journal line knows (a
    // claim whose answer was lost: no job ever had them) go back to the pool.
    void releaseOrphans();

    PgPoolOptions m_options;
    Connection m_db;
    CStationJournal m_journal;
    std::set<int> m_claimedHere;  // rows claimed by this object and not settled yet
    std::string m_poolId;
    bool m_opened = false;
    std::string m_lastError;
    std::chrono::steady_clock::time_point m_nextAttempt{};
    std::future<Attempt> m_reconnecting;  // a background attempt under way
    std::chrono::steady_clock::time_point m_leaseRenewed{};
    std::chrono::milliseconds m_pause;  // before the next attempt after a failed one
};

}  // namespace vexlor::pg

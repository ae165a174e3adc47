#include "pgpool/pg_pool.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "pgpool/pg_pool_sql.h"
#include "pgpool/pg_schema.h"

namespace vexlor::pg {

namespace {

constexpr int kClaimAttempts = 3;
constexpr std::chrono::milliseconds kMaxReconnectPause{10000};

int readReservations(Connection& db, const Param& station, std::vector<PoolReservation>& out) {
    auto r = db.Exec(sql::kReservations, {station});
    if (!r) return -1;
    out.clear();
    for (int i = 0; i < r->Rows(); ++i) {
        PoolReservation res;
        res.identity = PoolIdentity{static_cast<int>(r->Int(i, 0)), r->Text(i, 1), r->Text(i, 2)};
        res.claimant = PoolClaimant{r->Text(i, 3), r->Text(i, 4)};
        res.strStation = r->Text(i, 5);
        res.strSince = r->Text(i, 6);
        res.bAside = r->Text(i, 7) == "t";
        out.push_back(std::move(res));
    }
    return 0;
}

}  // namespace

std::string DefaultStationName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
    return name;
}

PgPool::PgPool(PgPoolOptions options)
    : m_options(std::move(options)), m_pause(m_options.reconnectPause) {
    if (m_options.station.empty()) m_options.station = DefaultStationName();
}

int PgPool::fail(const std::string& why) {
    m_lastError = why;
    return kPoolStoreFailed;
}

int PgPool::failDb() {
    if (m_db.Lost()) {
        m_db.Close();
        m_pause = m_options.reconnectPause;
        m_nextAttempt = std::chrono::steady_clock::now() + m_pause;
        return fail("lost the connection to the database: " + m_db.Error());
    }
    return fail("the database refused: " + m_db.Error());
}

int PgPool::OpenWithoutJournal() {
    if (!m_db.Open(m_options.url))
        return fail("cannot connect to the database " + RedactUrl(m_options.url) + ": " +
                    m_db.Error());
    std::string error;
    if (OpenSchema(m_db, m_poolId, error) != SchemaCheck::Ready) {
        m_db.Close();
        return fail(error);
    }
    m_opened = true;
    return kPoolOk;
}

bool PgPool::needJournal() {
    if (m_journal.IsOpen()) return true;
    m_lastError = m_opened ? "the pool was opened without the station's journal: no claims"
                           : "the pool is not open";
    return false;
}

int PgPool::Open() {
    if (int rc = OpenWithoutJournal(); rc != kPoolOk) return rc;
    m_opened = false;
    if (!m_journal.Open(StationJournalPath(m_options.journalDir, m_poolId, m_options.station))) {
        m_db.Close();
        return fail(m_journal.Error());
    }
    m_opened = true;
    if (!renewLease(true)) {
        m_db.Close();
        return kPoolStoreFailed;
    }
    releaseOrphans();
    DeliverPending();
    return kPoolOk;
}

PgPool::~PgPool() {
    if (m_reconnecting.valid()) m_reconnecting.wait();  // bounded by the connection time-out
    // Stopped: an operator may free what this station still holds (after checking devices).
    if (m_journal.IsOpen() && m_db.IsOpen()) m_db.Exec(sql::kEndLease, {m_options.station});
}

bool PgPool::renewLease(bool now) {
    if (!m_journal.IsOpen() || !m_db.IsOpen()) return m_db.IsOpen();
    const auto t = std::chrono::steady_clock::now();
    if (!now && t - m_leaseRenewed < m_options.lease / 3) return true;
    const double seconds = std::chrono::duration<double>(m_options.lease).count();
    if (!m_db.Exec(sql::kRenewLease, {m_options.station, std::to_string(seconds)})) {
        failDb();
        return false;
    }
    m_leaseRenewed = t;
    return true;
}

void PgPool::releaseOrphans() {
    std::vector<PoolReservation> mine;
    if (!m_journal.IsOpen() || readReservations(m_db, m_options.station, mine) != 0) return;
    for (const PoolReservation& r : mine) {
        const int nRow = r.identity.nRow;
        if (r.bAside || m_claimedHere.count(nRow) || m_journal.OpenRows().count(nRow)) continue;
        m_db.Exec(
            sql::kRelease,
            {std::to_string(nRow), m_options.station, std::string("0"), std::string("release"),
             std::string("claimed, but the answer was lost: no job had it"), m_options.station});
    }
}

void PgPool::KeepAlive() {
    if (!m_journal.IsOpen() || !connect()) return;
    if (renewLease() && PendingResults() > 0) DeliverPending();
}

std::vector<int> PgPool::Undelivered() {
    if (PendingResults() > 0) DeliverPending();
    std::vector<int> rows;
    for (const auto& [nRow, row] : m_journal.OpenRows())
        if (row.step == JournalStep::Confirm || row.step == JournalStep::Release)
            rows.push_back(nRow);
    return rows;
}

PgPool::Attempt PgPool::attempt() const {
    Attempt a;
    if (!a.db.Open(m_options.url)) {
        a.error =
            "cannot connect to the database " + RedactUrl(m_options.url) + ": " + a.db.Error();
        return a;
    }
    // The database that answers must still hold the same pool (not one restored or replaced).
    std::string poolId, error;
    if (OpenSchema(a.db, poolId, error) != SchemaCheck::Ready || poolId != m_poolId) {
        a.db.Close();
        a.error = error.empty() ? "the database now holds another pool (id " + poolId +
                                      ", this station's journal is of " + m_poolId + ")"
                                : error;
    }
    return a;
}

bool PgPool::takeAttempt(Attempt a) {
    if (!a.db.IsOpen()) {
        // Backing off: each failed attempt doubles the pause, up to kMaxReconnectPause.
        m_nextAttempt = std::chrono::steady_clock::now() + m_pause;
        m_pause = std::min(m_pause * 2, std::max(m_options.reconnectPause, kMaxReconnectPause));
        m_lastError = a.error;
        return false;
    }
    m_pause = m_options.reconnectPause;
    m_db = std::move(a.db);
    if (!renewLease(true)) return false;
    releaseOrphans();
    return true;
}

bool PgPool::connect() {
    if (m_db.IsOpen()) return true;
    if (!m_opened) {
        m_lastError = "the pool is not open";
        return false;
    }
    if (m_reconnecting.valid()) {
        if (m_reconnecting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_lastError = "reconnecting to the database";
            return false;
        }
        return takeAttempt(m_reconnecting.get());
    }
    if (std::chrono::steady_clock::now() < m_nextAttempt) {
        if (m_lastError.empty()) m_lastError = "the database cannot be reached";
        return false;
    }
    if (!m_options.reconnectInBackground) return takeAttempt(attempt());
    m_reconnecting = std::async(std::launch::async, [this] { return attempt(); });
    m_lastError = "reconnecting to the database";
    return false;
}

int PgPool::PendingResults() const {
    int n = 0;
    for (const auto& [nRow, row] : m_journal.OpenRows())
        if (row.step == JournalStep::Confirm || row.step == JournalStep::Release) ++n;
    return n;
}

int PgPool::applyResult(int nRow, const JournalRow& row, bool replay) {
    bool confirm = row.step == JournalStep::Confirm;
    std::string rowText = std::to_string(nRow), result = std::to_string(row.nResult);
    auto done =
        confirm ? m_db.Exec(sql::kConfirm, {rowText, m_options.station, result, Param{}})
                : m_db.Exec(sql::kRelease, {rowText, m_options.station, result,
                                            std::string("release"), Param{}, m_options.station});
    if (!done) return failDb();
    if (done->Int(0, 0) == 1) return kPoolOk;
    // Nothing changed: either an earlier attempt already did it (the station stopped before
    // it could note that), or the row is no longer this station's.
    auto now = m_db.Exec(sql::kRowState, {rowText});
    if (!now) return failDb();
    if (now->Rows() == 0) return fail("row " + rowText + " is not in the pool");
    std::string state = now->Text(0, 0), station = now->Text(0, 1);
    bool mine = station == m_options.station;
    if (confirm && state == "used" && mine) return kPoolOk;
    // A release replayed from the journal may have reached the database before, and the row
    // been claimed again since; a release of a used row never goes through.
    if (!confirm && replay && !(state == "used" && mine)) return kPoolOk;
    std::string holder = station.empty() ? "" : " by station " + station;
    fail("row " + rowText + " is " + state + holder +
         (confirm ? ", not reserved by this station: its identity was written all the same "
                    "(result " +
                        result + "); check the device"
                  : ", not reserved by this station: nothing to release"));
    return kPoolRowNotHeld;
}

bool PgPool::DeliverPending() {
    if (!m_journal.IsOpen() || !connect()) return false;
    // Copy: applying a result changes the journal's rows.
    auto rows = m_journal.OpenRows();
    bool allDone = true;
    for (const auto& [nRow, row] : rows) {
        if (row.step != JournalStep::Confirm && row.step != JournalStep::Release) continue;
        if (applyResult(nRow, row, true) != kPoolOk) {
            if (!m_db.IsOpen()) return false;
            allDone = false;  // refused for good: keep the line and its reason in the journal
            continue;
        }
        m_journal.Append(JournalStep::Done, row.identity, row.claimant, row.nResult);
    }
    return allDone;
}

int PgPool::Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow) {
    if (!needJournal() || !connect()) return kPoolStoreFailed;
    // Results of the time without the database go first, so the counts are right again.
    if (PendingResults() > 0 && !DeliverPending() && !m_db.IsOpen()) return kPoolStoreFailed;
    // Rows are held only under a running lease.
    if (!renewLease()) return kPoolStoreFailed;
    std::string from = std::to_string(nFromRow < 1 ? 1 : nFromRow);
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        auto taken =
            m_db.Exec(sql::kClaim, {from, m_options.station, who.strDeviceMac, who.strDeviceIp});
        if (!taken && m_db.Constraint() == "identities_device") {
            m_lastError = "the device " + who.strDeviceMac +
                          " already holds a reservation or an identity from this pool";
            return kPoolDeviceTaken;
        }
        if (!taken) return failDb();
        if (taken->Rows() == 1) {
            out = PoolIdentity{static_cast<int>(taken->Int(0, 0)), taken->Text(0, 1),
                               taken->Text(0, 2)};
            if (m_journal.Append(JournalStep::Claim, out, who)) {
                m_claimedHere.insert(out.nRow);
                return kPoolOk;
            }
            // No job may start without its line in the journal; nothing was written yet.
            std::string why = m_journal.Error();
            m_db.Exec(sql::kRelease,
                      {std::to_string(out.nRow), m_options.station, std::string("0"),
                       std::string("release"), std::string("station journal unwritable"),
                       m_options.station});
            out = PoolIdentity{};
            return fail(why);
        }
        // Rows held by claims of other stations in progress are skipped; when such rows were
        // all there was, look again once they are settled.
        auto any = m_db.Exec(sql::kAnyFree, {from});
        if (!any) return failDb();
        if (any->Text(0, 0) != "t") break;
    }
    m_lastError = "no free identity left in the pool";
    return kPoolNoFree;
}

int PgPool::record(int nRow, int nResult, JournalStep step) {
    if (!needJournal()) return kPoolStoreFailed;
    JournalRow row;
    if (auto it = m_journal.OpenRows().find(nRow); it != m_journal.OpenRows().end())
        row = it->second;
    row.identity.nRow = nRow;
    row.step = step;
    row.nResult = nResult;
    bool journalled = m_journal.Append(step, row.identity, row.claimant, nResult);
    std::string journalError = journalled ? "" : m_journal.Error();
    // Kept in the journal until the database takes it: then it must outlive the computer too.
    auto keep = [&]() {
        if (journalled && m_journal.Sync()) return kPoolOk;
        return fail((journalled ? m_journal.Error() : journalError) + "; and " + m_lastError);
    };
    if (!connect()) return keep();
    renewLease();
    int rc = applyResult(nRow, row, false);
    if (rc == kPoolOk) {
        if (journalled) m_journal.Append(JournalStep::Done, row.identity, row.claimant, nResult);
        m_claimedHere.erase(nRow);
        return kPoolOk;
    }
    if (!m_db.IsOpen()) return keep();  // lost just now
    if (journalled) m_journal.Append(JournalStep::Done, row.identity, row.claimant, nResult);
    return rc;
}

int PgPool::Confirm(int nRow, int nResult) {
    return record(nRow, nResult, JournalStep::Confirm);
}

int PgPool::Release(int nRow, int nResult) {
    return record(nRow, nResult, JournalStep::Release);
}

int PgPool::IsUidUsed(const std::string& strUid) {
    if (!connect()) return kPoolStoreFailed;
    auto r = m_db.Exec(sql::kUidUsed, {strUid});
    if (!r) return failDb();
    return r->Text(0, 0) == "t" ? 1 : 0;
}

int PgPool::ListReservations(std::vector<PoolReservation>& out) {
    if (!connect()) return kPoolStoreFailed;
    if (readReservations(m_db, Param{}, out) != 0) return failDb();
    return kPoolOk;
}

int PgPool::InDoubt(std::vector<PoolReservation>& out) {
    if (!connect()) return kPoolStoreFailed;
    if (readReservations(m_db, m_options.station, out) != 0) return failDb();
    std::erase_if(out, [this](const PoolReservation& r) {
        int nRow = r.identity.nRow;
        if (m_claimedHere.count(nRow)) return true;  // a job of this run holds it
        auto it = m_journal.OpenRows().find(nRow);
        return it != m_journal.OpenRows().end() && it->second.step != JournalStep::Claim;
    });
    return kPoolOk;
}

int PgPool::OperatorRelease(int nRow, bool force, OperatorReleaseOutcome& outcome) {
    if (!connect()) return kPoolStoreFailed;
    std::string rowText = std::to_string(nRow);
    auto freed = m_db.Exec(
        sql::kRelease,
        {rowText, Param{}, Param{}, std::string("operator-release"), Param{}, m_options.station});
    if (!freed) return failDb();
    if (freed->Int(0, 0) == 1) {
        outcome = OperatorReleaseOutcome::Freed;
        return kPoolOk;
    }
    auto now = m_db.Exec(sql::kRowState, {rowText});
    if (!now) return failDb();
    if (now->Rows() == 0) return fail("row " + rowText + " is not in the pool");
    const std::string state = now->Text(0, 0), station = now->Text(0, 1);
    if (state == "aside")
        return fail("row " + rowText + " is set aside (taken from station " + station +
                    " while it ran): handed out to nobody until that station's result settles it");
    if (state != "reserved")
        return fail("row " + rowText + " is " + state + ", not reserved: nothing to release");
    if (!force)
        return fail("row " + rowText + " is reserved by station " + station +
                    ", which is running (its lease runs until " + now->Text(0, 3) +
                    "): its job may still write this identity. Wait for the station, or set the "
                    "row aside with --force (handed out to nobody until the station settles it)");
    auto aside = m_db.Exec(sql::kSetAside, {rowText, m_options.station});
    if (!aside) return failDb();
    if (aside->Int(0, 0) != 1) return fail("row " + rowText + " changed meanwhile: try again");
    outcome = OperatorReleaseOutcome::SetAside;
    return kPoolOk;
}

int PgPool::Counts(PoolCounts& out) {
    if (!connect()) return kPoolStoreFailed;
    auto r = m_db.Exec(sql::kCounts);
    if (!r) return failDb();
    out = PoolCounts{};
    for (int i = 0; i < r->Rows(); ++i) {
        std::string state = r->Text(i, 0);
        long n = static_cast<long>(r->Int(i, 2));
        if (state == "free") out.nFree += n;
        if (state == "used") out.nUsed += n;
        if (state == "aside") out.nAside += n;
        if (state == "reserved") {
            out.nReserved += n;
            out.reservedByStation[r->Text(i, 1)] += n;
        }
    }
    return kPoolOk;
}

}  // namespace vexlor::pg

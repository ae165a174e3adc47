// The database pool against a real PostgreSQL server: claims, results, operator release,
// errors, several station processes at once, a lost server and a killed station.
#include "pgpool/pg_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "pgpool/pg_schema.h"
#include "tests/pgpool/child_process.h"
#include "tests/pgpool/pg_test_server.h"

namespace vexlor::pg {
namespace {

using testing::ChildProcess;
using testing::TempDir;

// Matches the uid that SeededPool writes for a row, so UidOf(3) gives "VXLR-100003-ABCDE".
std::string UidOf(int row) {
    return "VXLR-" + std::to_string(100000 + row) + "-ABCDE";
}

// A new database holding a pool of `rows` identities (rows 1..rows), all free.
std::string SeededPool(int rows) {
    // On any failure the URL is still returned after ADD_FAILURE, so the calling test goes on and
    // fails at its own checks.
    std::string url = testing::FreshDatabase();
    Connection db;
    std::string error;
    if (url.empty() || !db.Open(url) || !EnsureSchema(db, error)) {
        ADD_FAILURE() << "cannot make a pool: " << db.Error() << error;
        return url;
    }
    // Inserts rows 1..rows as free identities; the MAC is 00:1A: plus the row as three hex bytes
    // plus :00. For g = 300: 300/65536 = 0 gives "00", 300/256%256 = 1 gives "01", 300%256 = 44
    // gives "2c", so 00:1A:00:01:2c:00; row 1 gives 00:1A:00:00:01:00, which the first test
    // checks.
    EXPECT_TRUE(db.Run(
        "INSERT INTO vexlor.identities (row_no, uid, mac) SELECT g, 'VXLR-' || (100000 + g) || "
        "'-ABCDE', '00:1A:' || lpad(to_hex(g / 65536), 2, '0') || ':' || lpad(to_hex(g / 256 % "
        "256), 2, '0') || ':' || lpad(to_hex(g % 256), 2, '0') || ':00' "
        "FROM generate_series(1, " +
        std::to_string(rows) + ") g"))
        << db.Error();
    return url;
}

// Runs one query on a new connection and returns its single value; a failed connection, a failed
// query or any row count other than one gives -1, so a missing row reads as -1 rather than as
// zero.
long Scalar(const std::string& url, const std::string& sql) {
    Connection db;
    if (!db.Open(url)) return -1;
    auto r = db.Exec(sql);
    return r && r->Rows() == 1 ? static_cast<long>(r->Int(0, 0)) : -1;
}

// A pool of `rows` free identities (uid U1, U2 ...) on a server of the test's own.
std::string PoolOnOwnServer(const testing::OwnServer& server, int rows) {
    // Like SeededPool but on a server the test can pause and resume, with uids U1, U2 ... and no
    // MAC column filled.
    std::string url = testing::FreshDatabase(server.State());
    Connection db;
    std::string error;
    if (!db.Open(url) || !EnsureSchema(db, error) ||
        !db.Run("INSERT INTO vexlor.identities (row_no, uid) SELECT g, 'U' || g FROM "
                "generate_series(1, " +
                std::to_string(rows) + ") g"))
        ADD_FAILURE() << "cannot make a pool: " << db.Error() << error;
    return url;
}

// Each test gets its own journal folder, so stations of the same name in different tests never
// share a journal file.
class PgPoolTest : public ::testing::Test {
  protected:
    void SetUp() override { VEXLOR_REQUIRE_PG(); }
    PgPoolOptions Station(const std::string& url, const std::string& name) {
        return {url, name, journals.path()};
    }
    TempDir journals;
};

TEST_F(PgPoolTest, ClaimsInRowOrderAndSettlesEachResult) {
    std::string url = SeededPool(10);
    PgPool pool(Station(url, "bench-1"));
    ASSERT_EQ(pool.Open(), kPoolOk) << pool.LastError();
    auto dev = [](int n) {
        return PoolClaimant{"00:AA:00:00:00:0" + std::to_string(n),
                            "192.168.1.2" + std::to_string(n)};
    };
    std::vector<PoolIdentity> got(3);
    // Three claims in a row get rows 1, 2 and 3 in turn.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pool.Claim(dev(i), got[i]), kPoolOk) << pool.LastError();
        EXPECT_EQ(got[i].nRow, i + 1);
        EXPECT_EQ(got[i].strUid, UidOf(i + 1));
    }
    EXPECT_EQ(got[0].strMac, "00:1A:00:00:01:00");
    EXPECT_EQ(pool.Confirm(1, 0), kPoolOk) << pool.LastError();
    // The release carries result 28, which the release event must store.
    EXPECT_EQ(pool.Release(2, 28), kPoolOk) << pool.LastError();
    PoolIdentity again;
    ASSERT_EQ(pool.Claim(dev(1), again), kPoolOk);
    EXPECT_EQ(again.nRow, 2) << "a released row goes back into the pool";
    // Rows 4 to 6 are free, yet a claim that starts at row 7 takes row 7.
    ASSERT_EQ(pool.Claim(dev(4), again, 7), kPoolOk);
    EXPECT_EQ(again.nRow, 7) << "the claim starts at the row asked for";

    // Ten rows: row 1 used, rows 2, 3 and 7 reserved, so 10 - 1 - 3 = 6 free.
    PoolCounts counts;
    ASSERT_EQ(pool.Counts(counts), kPoolOk);
    EXPECT_EQ(counts.nUsed, 1);
    EXPECT_EQ(counts.nReserved, 3);
    EXPECT_EQ(counts.nFree, 6);
    EXPECT_EQ(counts.reservedByStation["bench-1"], 3);

    // The first reservation listed is row 2, held for the device that claimed it again, with its
    // station and a 20-character time of reservation.
    std::vector<PoolReservation> held;
    ASSERT_EQ(pool.ListReservations(held), kPoolOk);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].identity.nRow, 2);
    EXPECT_EQ(held[0].claimant.strDeviceMac, dev(1).strDeviceMac);
    EXPECT_EQ(held[0].claimant.strDeviceIp, dev(1).strDeviceIp);
    EXPECT_EQ(held[0].strStation, "bench-1");
    EXPECT_EQ(held[0].strSince.size(), 20u) << held[0].strSince;

    // The history has every step, with the station and the job's result.
    EXPECT_EQ(Scalar(url,
                     "SELECT count(*) FROM vexlor.events WHERE kind = 'claim' "
                     "AND station = 'bench-1'"),
              5);
    // Five claim events are expected: rows 1, 2 and 3, row 2 again, and row 7; the one release and
    // the one confirm keep their row and result.
    EXPECT_EQ(Scalar(url, "SELECT result FROM vexlor.events WHERE kind = 'release'"), 28);
    EXPECT_EQ(Scalar(url, "SELECT row_no FROM vexlor.events WHERE kind = 'confirm'"), 1);
}

// Two rows, two claims with no device named; the third claim answers kPoolNoFree and reserves
// nothing, so two rows stay reserved.
TEST_F(PgPoolTest, EmptyPoolAnswersNoFreeIdentity) {
    std::string url = SeededPool(2);
    PgPool pool(Station(url, "s"));
    ASSERT_EQ(pool.Open(), kPoolOk) << pool.LastError();
    PoolIdentity id;
    ASSERT_EQ(pool.Claim({}, id), kPoolOk);
    ASSERT_EQ(pool.Claim({}, id), kPoolOk);
    EXPECT_EQ(pool.Claim({}, id), kPoolNoFree);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'reserved'"), 2);
}

// Only the station that holds a row may settle it: another station's confirm or release is refused
// and the error names the holder; a free row cannot be released, and neither can a row once used.
TEST_F(PgPoolTest, AStationCannotSettleAnotherStationsRow) {
    std::string url = SeededPool(5);
    PgPool a(Station(url, "a")), b(Station(url, "b"));
    ASSERT_EQ(a.Open(), kPoolOk) << a.LastError();
    ASSERT_EQ(b.Open(), kPoolOk) << b.LastError();
    PoolIdentity id;
    ASSERT_EQ(a.Claim({}, id), kPoolOk);
    EXPECT_EQ(b.Confirm(id.nRow, 0), kPoolRowNotHeld);
    EXPECT_NE(b.LastError().find("station a"), std::string::npos) << b.LastError();
    EXPECT_EQ(b.Release(id.nRow, 0), kPoolRowNotHeld);
    EXPECT_EQ(b.Release(4, 0), kPoolRowNotHeld) << "a free row is nobody's to release";
    ASSERT_EQ(a.Confirm(id.nRow, 0), kPoolOk) << a.LastError();
    EXPECT_EQ(a.Release(id.nRow, 0), kPoolRowNotHeld) << "a used row never goes back";
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"), 1);
}

// The two MACs differ only in letter case and are still one device: a second claim is refused
// while the first reservation stands, allowed once it is released, and refused again after the
// device's identity is confirmed.
TEST_F(PgPoolTest, ADeviceGetsOneIdentityAtMost) {
    std::string url = SeededPool(5);
    PgPool a(Station(url, "a")), b(Station(url, "b"));
    ASSERT_EQ(a.Open(), kPoolOk) << a.LastError();
    ASSERT_EQ(b.Open(), kPoolOk) << b.LastError();
    PoolClaimant dev{"02:00:00:00:00:0a", "10.0.0.10"}, same{"02:00:00:00:00:0A", "10.0.0.99"};
    PoolIdentity first, second;
    ASSERT_EQ(a.Claim(dev, first), kPoolOk);
    EXPECT_EQ(b.Claim(same, second), kPoolDeviceTaken) << "reserved, from an older search";
    EXPECT_NE(b.LastError().find("already holds"), std::string::npos) << b.LastError();
    ASSERT_EQ(a.Release(first.nRow, 28), kPoolOk);
    ASSERT_EQ(b.Claim(same, second), kPoolOk) << "nothing written: it may try again";
    ASSERT_EQ(b.Confirm(second.nRow, 0), kPoolOk);
    EXPECT_EQ(a.Claim(dev, first), kPoolDeviceTaken) << "it has its identity";
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state <> 'free'"), 1);
}

// IsUidUsed answers 1 for a reserved or used row whatever the letter case, and 0 for a free row or
// a uid outside the pool.
TEST_F(PgPoolTest, UidInUseIgnoresLetterCase) {
    std::string url = SeededPool(3);
    PgPool pool(Station(url, "s"));
    ASSERT_EQ(pool.Open(), kPoolOk) << pool.LastError();
    PoolIdentity id;
    ASSERT_EQ(pool.Claim({}, id), kPoolOk);
    std::string lower = id.strUid;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(pool.IsUidUsed(lower), 1) << "reserved counts as in use";
    ASSERT_EQ(pool.Confirm(id.nRow, 0), kPoolOk);
    EXPECT_EQ(pool.IsUidUsed(id.strUid), 1);
    EXPECT_EQ(pool.IsUidUsed(UidOf(2)), 0);
    EXPECT_EQ(pool.IsUidUsed("NOT-IN-POOL"), 0);
}

// An operator frees a reserved row only when its station no longer runs (its lease ended or
// ran out). Taken from a running station (forced), the row is set aside: no station gets it,
// and the station's own result still settles it.
TEST_F(PgPoolTest, OperatorReleaseRespectsTheStationsLease) {
    // Row 1 is reserved for a device, row 2 is used, and row 3 is reserved for a second device;
    // the operator opens without a journal.
    std::string url = SeededPool(5);
    auto station = std::make_unique<PgPool>(Station(url, "line-2"));
    PgPool op(Station(url, "office"));
    ASSERT_EQ(station->Open(), kPoolOk) << station->LastError();
    ASSERT_EQ(op.OpenWithoutJournal(), kPoolOk) << op.LastError();
    PoolIdentity r1, r2, r3;
    ASSERT_EQ(station->Claim({"00:AA:00:00:00:09", "10.0.0.9"}, r1), kPoolOk);
    ASSERT_EQ(station->Claim({}, r2), kPoolOk);
    ASSERT_EQ(station->Confirm(r2.nRow, 0), kPoolOk);
    ASSERT_EQ(station->Claim({"00:AA:00:00:00:0A", "10.0.0.10"}, r3), kPoolOk);

    OperatorReleaseOutcome how{};
    // Without force a row held by a running station is refused, and with force it is set aside,
    // which works only once.
    EXPECT_EQ(op.OperatorRelease(r1.nRow, false, how), kPoolStoreFailed);
    EXPECT_NE(op.LastError().find("line-2, which is running"), std::string::npos) << op.LastError();
    ASSERT_EQ(op.OperatorRelease(r1.nRow, true, how), kPoolOk) << op.LastError();
    EXPECT_EQ(how, OperatorReleaseOutcome::SetAside);
    EXPECT_EQ(op.OperatorRelease(r1.nRow, true, how), kPoolStoreFailed) << "aside already";
    EXPECT_NE(op.LastError().find("set aside"), std::string::npos) << op.LastError();
    // Nobody else gets the row set aside.
    PgPool other(Station(url, "line-9"));
    ASSERT_EQ(other.Open(), kPoolOk);
    std::set<int> rows;
    // Claims until refused: rows 1 (set aside), 2 (used) and 3 (reserved) are skipped, so only 4
    // and 5 come back.
    for (PoolIdentity id; other.Claim({}, id) == kPoolOk;) rows.insert(id.nRow);
    EXPECT_EQ(rows, (std::set<int>{4, 5}));
    // The station's own result settles it: its job did write the identity.
    EXPECT_EQ(station->Confirm(r1.nRow, 0), kPoolOk) << station->LastError();
    EXPECT_EQ(Scalar(url,
                     "SELECT count(*) FROM vexlor.identities WHERE state = 'used' "
                     "AND row_no = " +
                         std::to_string(r1.nRow)),
              1);
    // A used row is refused even with force, and row 99 is not in the pool at all.
    EXPECT_EQ(op.OperatorRelease(r2.nRow, true, how), kPoolStoreFailed);
    EXPECT_NE(op.LastError().find("used"), std::string::npos) << op.LastError();
    EXPECT_EQ(op.OperatorRelease(99, false, how), kPoolStoreFailed) << "not in the pool";

    // Stopped, the station ends its lease: what it left reserved may be freed.
    station.reset();
    // After the station object is destroyed its lease has ended, so an unforced release now frees
    // row 3.
    ASSERT_EQ(op.OperatorRelease(r3.nRow, false, how), kPoolOk) << op.LastError();
    EXPECT_EQ(how, OperatorReleaseOutcome::Freed);
    // The operator-release event records the operator's station, the device and, in its note, the
    // station that held the row; one set-aside event remains from earlier.
    EXPECT_EQ(Scalar(url,
                     "SELECT count(*) FROM vexlor.events WHERE kind = 'operator-release' "
                     "AND station = 'office' AND device_mac = '00:AA:00:00:00:0A' "
                     "AND note LIKE 'reserved by line-2%'"),
              1);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.events WHERE kind = 'set-aside'"), 1);
}

// A claim that the database committed but whose answer never arrived: no journal line, no
// job. On its next connection the station gives such rows back; rows its journal knows stay
// reserved for the check of their devices.
TEST_F(PgPoolTest, ClaimsWhoseAnswerWasLostGoBackOnReconnection) {
    // Row 1 is claimed through the pool and written to the journal; row 3 is then reserved for
    // line-6 straight in the database, so it looks like a claim whose answer never reached the
    // station.
    std::string url = SeededPool(4);
    PoolIdentity known;
    {
        PgPool station(Station(url, "line-6"));
        ASSERT_EQ(station.Open(), kPoolOk) << station.LastError();
        ASSERT_EQ(station.Claim({"00:AA:00:00:00:01", "10.0.0.1"}, known), kPoolOk);
    }
    Connection db;
    ASSERT_TRUE(db.Open(url));
    ASSERT_TRUE(
        db.Run("UPDATE vexlor.identities SET state = 'reserved', station = 'line-6', "
               "device_mac = '00:AA:00:00:00:02', reserved_at = now() WHERE row_no = 3"));
    // Reopening as line-6 frees row 3 with a release event noting the lost answer, while row 1,
    // which the journal knows, is reported by InDoubt.
    PgPool again(Station(url, "line-6"));
    ASSERT_EQ(again.Open(), kPoolOk) << again.LastError();
    EXPECT_EQ(Scalar(url, "SELECT (state = 'free')::int FROM vexlor.identities WHERE row_no = 3"),
              1);
    EXPECT_EQ(Scalar(url,
                     "SELECT count(*) FROM vexlor.events WHERE kind = 'release' AND "
                     "row_no = 3 AND note LIKE '%answer was lost%'"),
              1);
    std::vector<PoolReservation> doubt;
    ASSERT_EQ(again.InDoubt(doubt), kPoolOk);
    ASSERT_EQ(doubt.size(), 1u);
    EXPECT_EQ(doubt[0].identity.nRow, known.nRow);
}

// A station that stops renewing (hung, or killed) loses its lease when it runs out.
TEST_F(PgPoolTest, ALeaseThatRanOutLetsTheOperatorFreeTheRow) {
    // A 300 ms lease that this pool does not renew on its own; the operator retries every 50 ms
    // for up to 20 s until the lease has run out.
    std::string url = SeededPool(2);
    PgPoolOptions o = Station(url, "line-4");
    o.lease = std::chrono::milliseconds(300);
    PgPool hung(o), op(Station(url, "office"));
    ASSERT_EQ(hung.Open(), kPoolOk) << hung.LastError();
    ASSERT_EQ(op.OpenWithoutJournal(), kPoolOk);
    PoolIdentity id;
    ASSERT_EQ(hung.Claim({}, id), kPoolOk);
    OperatorReleaseOutcome how{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int rc = kPoolStoreFailed;
    while (rc != kPoolOk && std::chrono::steady_clock::now() < deadline) {
        rc = op.OperatorRelease(id.nRow, false, how);
        if (rc != kPoolOk) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(rc, kPoolOk) << op.LastError();
    EXPECT_EQ(how, OperatorReleaseOutcome::Freed);
    // Its late result is refused for good, not retried as if the database were away.
    EXPECT_EQ(hung.Confirm(id.nRow, 0), kPoolRowNotHeld);
    EXPECT_FALSE(hung.StoreAway());
    EXPECT_TRUE(hung.Undelivered().empty());
}

// Updates, deletes and truncation of the events table all fail, the update with an append-only
// error, and the single claim event is still there.
TEST_F(PgPoolTest, HistoryIsAppendOnly) {
    std::string url = SeededPool(2);
    PgPool pool(Station(url, "s"));
    ASSERT_EQ(pool.Open(), kPoolOk);
    PoolIdentity id;
    ASSERT_EQ(pool.Claim({}, id), kPoolOk);
    Connection db;
    ASSERT_TRUE(db.Open(url));
    EXPECT_FALSE(db.Run("UPDATE vexlor.events SET station = 'x'"));
    EXPECT_NE(db.Error().find("append-only"), std::string::npos) << db.Error();
    EXPECT_FALSE(db.Run("DELETE FROM vexlor.events"));
    EXPECT_FALSE(db.Run("TRUNCATE vexlor.events"));
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.events"), 1);
}

// Calling EnsureSchema on a pool already at the current version changes nothing, and its one
// identity remains.
TEST_F(PgPoolTest, SchemaIsCreatedOnceAndRefusedWhenNewer) {
    std::string url = SeededPool(1);
    Connection db;
    ASSERT_TRUE(db.Open(url));
    std::string error;
    EXPECT_TRUE(EnsureSchema(db, error)) << error;  // again: nothing to do
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities"), 1);

    // A pool of the first version is brought up to date by the first station that opens it.
    ASSERT_TRUE(db.Run("DROP INDEX vexlor.identities_device"));
    ASSERT_TRUE(db.Run("DROP TABLE vexlor.stations"));
    ASSERT_TRUE(
        db.Run("ALTER TABLE vexlor.identities DROP CONSTRAINT identities_state_check, "
               "ADD CONSTRAINT identities_state_check "
               "CHECK (state IN ('free', 'reserved', 'used'))"));
    ASSERT_TRUE(db.Run("UPDATE vexlor.meta SET schema_version = 1"));
    {
        PgPool old(Station(url, "s"));
        ASSERT_EQ(old.Open(), kPoolOk) << old.LastError();
    }
    EXPECT_EQ(Scalar(url, "SELECT schema_version FROM vexlor.meta"), kSchemaVersion);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM pg_indexes WHERE indexname = 'identities_device'"),
              1);

    // A pool at a version above kSchemaVersion is refused at Open.
    ASSERT_TRUE(db.Run("UPDATE vexlor.meta SET schema_version = 99"));
    PgPool pool(Station(url, "s"));
    EXPECT_EQ(pool.Open(), kPoolStoreFailed);
    EXPECT_NE(pool.LastError().find("newer than this tool"), std::string::npos) << pool.LastError();
}

// One failing case: a label for messages, the URL to open and a part of the error text expected.
struct BadOpen {
    const char* what;
    std::string url;
    const char* says;
};

TEST_F(PgPoolTest, BadDatabasesGiveClearErrorsAndClaimNothing) {
    // Takes the host parameter from the test server's URL, from after "?host=" up to the next '&',
    // so the wrong-password case reaches the same server.
    std::string base = testing::Url("postgres");
    std::string host = base.substr(base.find("?host=") + 6);
    host = host.substr(0, host.find('&'));
    std::string noSchema = testing::FreshDatabase();
    const BadOpen cases[] = {
        {"not a URL", "postgresql://vexlor@[::1/x", "URI"},
        {"unknown option", "postgresql://vexlor@/postgres?nonsense=1", "nonsense"},
        {"no server", "postgresql://vexlor@/postgres?host=/nonexistent-vexlor-dir", "connect"},
        {"wrong password", "postgresql://vexlor_pw:wrong@/postgres?host=" + host + "&port=5432",
         "password authentication failed"},
        {"no such database", testing::Url("no_such_db_vexlor"), "does not exist"},
        {"no pool in the database", noSchema, "no identity pool"},
    };
    // Each bad URL must fail Open with its own text, never show the password, and leave a later
    // Claim failing with nRow at -1.
    for (const BadOpen& c : cases) {
        PgPool pool(Station(c.url, "s"));
        EXPECT_EQ(pool.Open(), kPoolStoreFailed) << c.what;
        EXPECT_NE(pool.LastError().find(c.says), std::string::npos)
            << c.what << ": " << pool.LastError();
        EXPECT_EQ(pool.LastError().find(":wrong@"), std::string::npos) << "password shown";
        PoolIdentity id;
        EXPECT_EQ(pool.Claim({}, id), kPoolStoreFailed) << c.what;
        EXPECT_EQ(id.nRow, -1) << c.what;
    }
    // The database without a pool must still have no vexlor schema after Open, so opening never
    // creates one.
    EXPECT_EQ(Scalar(noSchema, "SELECT count(*) FROM pg_namespace WHERE nspname = 'vexlor'"), 0)
        << "a station never creates a pool";
}

// Two pools with the same station name on one pool: the second Open fails while the first is open.
TEST_F(PgPoolTest, OneProcessPerStationAndPool) {
    std::string url = SeededPool(2);
    PgPool first(Station(url, "twin")), second(Station(url, "twin"));
    ASSERT_EQ(first.Open(), kPoolOk) << first.LastError();
    EXPECT_EQ(second.Open(), kPoolStoreFailed);
    EXPECT_NE(second.LastError().find("own station name"), std::string::npos) << second.LastError();
}

// The journal alone, no server needed: what a crash leaves behind reads back right.
TEST(StationJournal, StationNamesThatDifferKeepJournalsApart) {
    // Six names that differ only in spaces, underscores, escapes, slashes or non-ASCII letters
    // must give six distinct paths, each directly under /j, so a slash in a name never adds a
    // folder.
    std::set<std::filesystem::path> paths;
    for (const char* name : {"line 1", "line_1", "line%201", "line/1", "线1", "line-1"})
        EXPECT_TRUE(paths.insert(StationJournalPath("/j", "p", name)).second) << name;
    for (const auto& p : paths) EXPECT_EQ(p.parent_path(), "/j") << p;
    // Names of letters, digits, '-', '.' and '_' appear unchanged in the layout
    // pool-<pool>-<station>.journal.
    EXPECT_EQ(StationJournalPath("/j", "p", "line-1.a_b"), "/j/pool-p-line-1.a_b.journal");
}

// Row 1 is claimed and confirmed but not done; row 2 is claimed, released and done, so only row 1
// stays open. The tab inside "U\t2" must not break the reading of later lines.
TEST(StationJournal, KeepsOpenRowsAndSkipsALineCutShort) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "j.journal";
    {
        CStationJournal j;
        ASSERT_TRUE(j.Open(file)) << j.Error();
        PoolClaimant dev{"02:00:00:00:00:01", "10.0.0.1"};
        ASSERT_TRUE(j.Append(JournalStep::Claim, {1, "U1", "M1"}, dev));
        ASSERT_TRUE(j.Append(JournalStep::Claim, {2, "U\t2", "M2"}, dev));
        ASSERT_TRUE(j.Append(JournalStep::Confirm, {1, "", ""}, {}, 0));
        ASSERT_TRUE(j.Append(JournalStep::Release, {2, "", ""}, {}, 28));
        ASSERT_TRUE(j.Append(JournalStep::Done, {2, "", ""}, {}, 28));
        ASSERT_TRUE(j.Sync());
        CStationJournal twin;
        // While the first journal is open, a second object cannot open the same file.
        EXPECT_FALSE(twin.Open(file)) << "one process per journal";
    }
    {
        std::ofstream cut(file, std::ios::app);
        // No newline ends this line, so the reader must drop it rather than take row 1 as done.
        cut << "2026-01-01T00:00:00Z\tdone\t1";  // the station died while writing this line
    }
    {
        CStationJournal j;
        ASSERT_TRUE(j.Open(file)) << j.Error();
        ASSERT_EQ(j.OpenRows().size(), 1u);
        // Row 1 comes back at its last step, Confirm, with the uid and device of its claim.
        const JournalRow& row = j.OpenRows().at(1);
        EXPECT_EQ(row.step, JournalStep::Confirm);
        EXPECT_EQ(row.identity.strUid, "U1");
        EXPECT_EQ(row.claimant.strDeviceMac, "02:00:00:00:00:01");
        ASSERT_TRUE(j.Append(JournalStep::Done, {1, "", ""}, {}, 0));
    }
    // After the Done for row 1 every row is settled, so the next open finds none.
    CStationJournal j;
    ASSERT_TRUE(j.Open(file)) << j.Error();
    EXPECT_TRUE(j.OpenRows().empty());
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "settled rows are dropped on open";
}

// Output lines "claim ROW UID" / "confirm ROW" / "in-doubt ROW" / "pending N" of pool_station.
struct StationLog {
    std::vector<int> claimed, confirmed, inDoubt;
    int pending = -1;
    void Add(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        int n = -1;
        in >> word >> n;
        if (word == "claim") claimed.push_back(n);
        if (word == "confirm") confirmed.push_back(n);
        if (word == "in-doubt") inDoubt.push_back(n);
        if (word == "pending") pending = n;
    }
};

// Arguments of the station helper: URL, station name, journal folder, number of claims and pause
// in milliseconds.
std::vector<std::string> StationArgs(const std::string& url, const std::string& name,
                                     const TempDir& dir, int count, int pauseMs = 0) {
    return {VEXLOR_STATION_EXE,     url, name, dir.path().string(), std::to_string(count),
            std::to_string(pauseMs)};
}

// Ten processes, each allowed 100000 claims, far more than 400 rows, so they claim until the pool
// is empty.
TEST_F(PgPoolTest, TenStationProcessesClaimEveryIdentityOnce) {
    constexpr int kRows = 400, kStations = 10;
    std::string url = SeededPool(kRows);
    std::vector<std::unique_ptr<ChildProcess>> stations;
    for (int i = 0; i < kStations; ++i)
        stations.push_back(std::make_unique<ChildProcess>(
            StationArgs(url, "station-" + std::to_string(i), journals, 100000)));
    // Counts across all stations how often each row was claimed.
    std::map<int, int> claims;  // row -> how many times claimed
    int busyStations = 0;
    for (auto& s : stations) {
        std::vector<std::string> lines;
        EXPECT_EQ(s->Wait(&lines), 0);
        StationLog log;
        for (const auto& l : lines) log.Add(l);
        // Each station must confirm exactly the rows it claimed, in the same order, and end with
        // nothing pending.
        EXPECT_EQ(log.claimed, log.confirmed);
        EXPECT_EQ(log.pending, 0);
        for (int row : log.claimed) ++claims[row];
        busyStations += log.claimed.empty() ? 0 : 1;
    }
    // All 400 rows were claimed exactly once, at least two stations did some of the work, every
    // row ends used, and there is one claim event per row.
    EXPECT_EQ(claims.size(), static_cast<size_t>(kRows));
    for (const auto& [row, n] : claims) EXPECT_EQ(n, 1) << "row " << row << " claimed " << n;
    EXPECT_GE(busyStations, 2) << "the stations were meant to claim side by side";
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"), kRows);
    EXPECT_EQ(Scalar(url, "SELECT count(DISTINCT row_no) FROM vexlor.events WHERE kind = 'claim'"),
              kRows);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.events WHERE kind = 'claim'"), kRows);
}

TEST_F(PgPoolTest, KilledStationFindsItsRowsOnRestart) {
    std::string url = SeededPool(40);
    StationLog before;
    {
        ChildProcess station(StationArgs(url, "killed", journals, 40, 150));
        std::string line;
        while (before.confirmed.size() < 3 && station.ReadLine(line)) before.Add(line);
        // Kill it mid-job: the next claim is made or about to be.
        while (before.claimed.size() <= before.confirmed.size() && station.ReadLine(line))
            before.Add(line);
        station.Kill();
        // Wait gives the negated signal number, -9, for a process killed by SIGKILL.
        EXPECT_EQ(station.Wait(), -9);
    }
    ASSERT_GE(before.confirmed.size(), 3u);
    int lastClaim = before.claimed.back();
    // What the database holds for the station now: used rows and one reservation at most.
    long used = Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'");
    long reserved = Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'reserved'");
    // Every row the station claimed is now either used or reserved, and the sum matches the claims
    // it printed.
    EXPECT_EQ(used + reserved, static_cast<long>(before.claimed.size()));

    // The restarted station names the row whose job it never finished, and claims no other
    // station's row meanwhile; the other rows are untouched.
    ChildProcess again(StationArgs(url, "killed", journals, 0));
    std::vector<std::string> lines;
    EXPECT_EQ(again.Wait(&lines), 0);
    StationLog after;
    for (const auto& l : lines) after.Add(l);
    // If the killed claim reached the database, the restarted station names that row as in doubt
    // and leaves it reserved; otherwise nothing is in doubt. Either way the used count does not
    // change.
    if (reserved == 1) {
        EXPECT_EQ(after.inDoubt, std::vector<int>{lastClaim});
        EXPECT_EQ(Scalar(url, "SELECT row_no FROM vexlor.identities WHERE state = 'reserved'"),
                  lastClaim);
    } else {
        EXPECT_TRUE(after.inDoubt.empty());
    }
    EXPECT_EQ(after.pending, 0);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"), used);
}

TEST_F(PgPoolTest, ResultsOutliveALostServerAndAStationRestart) {
    testing::OwnServer server;
    ASSERT_TRUE(server.Started());
    const std::string url = PoolOnOwnServer(server, 6);
    PgPoolOptions opts = Station(url, "line-1");
    // A pause of 0 makes calls fail at once while the server is away, without waiting to
    // reconnect.
    opts.reconnectPause = std::chrono::milliseconds(0);
    {
        PgPool pool(opts);
        ASSERT_EQ(pool.Open(), kPoolOk) << pool.LastError();
        PoolIdentity a, b, c;
        // On this pool of its own, a, b and c get rows 1, 2 and 3.
        ASSERT_EQ(pool.Claim({}, a), kPoolOk);
        ASSERT_EQ(pool.Claim({}, b), kPoolOk);
        ASSERT_EQ(pool.Claim({}, c), kPoolOk);
        ASSERT_TRUE(server.Pause());

        // The running jobs finish: their results are kept, no new claim is made.
        EXPECT_EQ(pool.Confirm(a.nRow, 0), kPoolOk) << pool.LastError();
        auto t0 = std::chrono::steady_clock::now();
        PoolIdentity none;
        EXPECT_EQ(pool.Claim({}, none), kPoolStoreFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(none.nRow, -1);
        EXPECT_EQ(pool.Release(b.nRow, 28), kPoolOk) << pool.LastError();
        // The confirm of row 1 and the release of row 2 wait; delivery fails while the server is
        // away and succeeds once it is back, leaving row 1 used and row 2 free.
        EXPECT_EQ(pool.PendingResults(), 2);
        EXPECT_FALSE(pool.DeliverPending());

        ASSERT_TRUE(server.Resume());
        EXPECT_TRUE(pool.DeliverPending()) << pool.LastError();
        EXPECT_EQ(pool.PendingResults(), 0);
        EXPECT_EQ(
            Scalar(url, "SELECT (state = 'used')::int FROM vexlor.identities WHERE row_no = 1"), 1);
        EXPECT_EQ(
            Scalar(url, "SELECT (state = 'free')::int FROM vexlor.identities WHERE row_no = 2"), 1);

        // The server goes away again and the station stops with a result not yet delivered.
        ASSERT_TRUE(server.Pause());
        // Row 3's confirm is kept while the server is away and is still pending when the pool is
        // destroyed.
        EXPECT_EQ(pool.Confirm(c.nRow, 0), kPoolOk);
        EXPECT_EQ(pool.PendingResults(), 1);
    }
    ASSERT_TRUE(server.Resume());
    // The same options mean the same station name and journal folder, so the restarted pool
    // delivers row 3's confirm on Open: two used rows, none reserved, nothing in doubt and two
    // confirm events.
    PgPool restarted(opts);
    ASSERT_EQ(restarted.Open(), kPoolOk) << restarted.LastError();
    EXPECT_EQ(restarted.PendingResults(), 0);
    std::vector<PoolReservation> doubt;
    ASSERT_EQ(restarted.InDoubt(doubt), kPoolOk);
    EXPECT_TRUE(doubt.empty());
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"), 2);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'reserved'"), 0);
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.events WHERE kind = 'confirm'"), 2);
}

// A window's pool reconnects on a thread of its own: while the server is away each call fails at
// once, and once it is back the pool takes the new connection and delivers what waited.
TEST_F(PgPoolTest, BackgroundReconnectFailsAtOnceAndPicksUpTheServerAgain) {
    testing::OwnServer server;
    ASSERT_TRUE(server.Started());
    const std::string url = PoolOnOwnServer(server, 4);
    PgPoolOptions opts = Station(url, "window-1");
    opts.reconnectPause = std::chrono::milliseconds(0);
    // With background reconnection a call made while the server is away fails at once, and the new
    // connection is picked up on a separate thread.
    opts.reconnectInBackground = true;
    PgPool pool(opts);
    ASSERT_EQ(pool.Open(), kPoolOk) << pool.LastError();
    PoolIdentity a;
    ASSERT_EQ(pool.Claim({}, a), kPoolOk);
    ASSERT_TRUE(server.Pause());
    EXPECT_EQ(pool.Confirm(a.nRow, 0), kPoolOk) << pool.LastError();  // kept in the journal
    PoolIdentity none;
    EXPECT_EQ(pool.Claim({}, none), kPoolStoreFailed);
    EXPECT_EQ(none.nRow, -1);
    ASSERT_TRUE(server.Resume());
    bool delivered = false;
    // Retries delivery every 20 ms for up to 30 s, since the background thread needs some time to
    // reconnect after the server resumes.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !delivered && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        delivered = pool.DeliverPending();
    ASSERT_TRUE(delivered) << pool.LastError();
    EXPECT_EQ(Scalar(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"), 1);
    PoolIdentity b;
    EXPECT_EQ(pool.Claim({}, b), kPoolOk) << pool.LastError();
    // Row 1 is used, so the next claim after reconnection gets row 2.
    EXPECT_EQ(b.nRow, 2);
}

}  // namespace
}  // namespace vexlor::pg

// The identity log and the workbook pool with its log (several stations, reconciliation after
// a crash).
#include "pool/workbook_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "pool/identity_log.h"
#include "pool/pool_rows_check.h"
#include "pool/uid_workbook.h"
#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor {
namespace {

using xls::testing::TempCopy;

TEST(IdentityLog, LinesSurviveCommasQuotesAndACutLine) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vexlor-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto log = dir / "pool.xls.log.csv";
    std::filesystem::remove(log);
    LogEntry a{"t1",
               "line 1",
               log_event::kReserved,
               4,
               "UID,\"x\"",
               "00:1A:2B:00:00:04",
               "02:00:00:00:00:01",
               "10.0.0.5",
               kNoResult,
               ""};
    std::string error;
    ASSERT_TRUE(AppendLogEntries(log, {a}, error)) << error;
    {  // a station killed in the middle of a line
        std::ofstream out(log, std::ios::app | std::ios::binary);
        out << "t2,line 1,used,4,UID";
    }
    LogEntry b = a;
    b.event = log_event::kUsed;
    b.result = 0;
    b.text = "written";
    ASSERT_TRUE(AppendLogEntries(log, {b}, error)) << error;

    IdentityLogReader reader;
    std::vector<LogEntry> got;
    ASSERT_TRUE(reader.ReadNew(log, got, error));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].uid, "UID,\"x\"");
    EXPECT_EQ(got[0].station, "line 1");
    EXPECT_EQ(got[0].result, kNoResult);
    EXPECT_EQ(got[1].event, "used");
    EXPECT_EQ(got[1].result, 0);
    {
        std::ifstream in(log);  // closed before the removal: Windows deletes no open file
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header, "time,station,event,row,uid,mac,device_mac,device_ip,result,text");
    }
    std::filesystem::remove_all(dir);
}

// The small model: rows 1 and 2 used, 3, 4, 6, 8-12 unused, 7 without a UID.
struct PoolFile {
    TempCopy copy{"small-libreoffice.xls"};
    std::string markOf(int row) const {
        xls::Workbook book;
        EXPECT_TRUE(book.Load(copy.path()));
        return book.CellText(0, row, kColumnUsedMark);
    }
};

PoolClaimant Who(const char* mac) {
    return {mac, "10.0.0.9"};
}

void Open(WorkbookPool& pool) {
    std::vector<int> marked;
    ASSERT_EQ(pool.Open(marked), 0) << pool.LastError();
    EXPECT_TRUE(marked.empty());
}

TEST(WorkbookPool, ClaimsReservesConfirmsAndReleases) {
    PoolFile f;
    WorkbookPool pool(f.copy.path(), "A");
    Open(pool);

    PoolIdentity a, b, c;
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:01"), a), 0);
    EXPECT_EQ(a.nRow, 3);
    EXPECT_EQ(a.strUid, "QKDD-001003-ALYD");
    // One reservation per device; the next device gets the next row.
    EXPECT_EQ(pool.Claim(Who("02:00:00:00:00:01"), b), kPoolDeviceTaken);
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:02"), b), 0);
    EXPECT_EQ(b.nRow, 4);
    EXPECT_EQ(pool.IsUidUsed("qkdd-001003-alyd"), 1);  // reserved counts as used

    ASSERT_EQ(pool.Confirm(3, 0), 0);
    ASSERT_EQ(pool.Release(4, 29), 0);
    EXPECT_EQ(f.markOf(3), "");  // not saved before Persist
    ASSERT_EQ(pool.Persist(), 0) << pool.LastError();
    EXPECT_EQ(f.markOf(3), kUsedMark);
    EXPECT_EQ(f.markOf(4), "");

    // The released row comes back; the served device gets nothing more.
    EXPECT_EQ(pool.Claim(Who("02:00:00:00:00:01"), c), kPoolDeviceTaken);
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:03"), c), 0);
    EXPECT_EQ(c.nRow, 4);
    PoolCounts n;
    ASSERT_EQ(pool.Counts(n), 0);
    EXPECT_EQ(n.nReserved, 1);
    EXPECT_EQ(n.reservedByStation["A"], 1);
    EXPECT_EQ(n.nUsed, 4);  // rows 1, 2 and 5 were used before
    EXPECT_EQ(n.nFree, 6);
}

TEST(WorkbookPool, TwoStationsNeverShareARow) {
    PoolFile f;
    WorkbookPool a(f.copy.path(), "A"), b(f.copy.path(), "B");
    Open(a);
    Open(b);
    std::set<int> rows;
    for (int i = 0; i < 8; ++i) {
        WorkbookPool& p = i % 2 ? b : a;
        PoolIdentity id;
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02x", i);
        ASSERT_EQ(p.Claim(Who(mac), id), 0) << p.LastError();
        EXPECT_TRUE(rows.insert(id.nRow).second) << "row " << id.nRow << " handed out twice";
    }
    PoolIdentity none;
    EXPECT_EQ(a.Claim(Who("02:00:00:00:02:00"), none), kPoolNoFree);
    // A device that station A is serving is not taken by B from an older search.
    EXPECT_EQ(b.Claim(Who("02:00:00:00:01:00"), none), kPoolDeviceTaken);
    std::vector<PoolReservation> r;
    ASSERT_EQ(b.ListReservations(r), 0);
    EXPECT_EQ(r.size(), 8u);

    // Marks of both stations end up in the file, whoever saves last.
    ASSERT_EQ(a.Confirm(3, 0), 0);
    ASSERT_EQ(b.Confirm(4, 0), 0);
    ASSERT_EQ(a.Persist(), 0);
    ASSERT_EQ(b.Persist(), 0) << b.LastError();
    EXPECT_EQ(f.markOf(3), kUsedMark);
    EXPECT_EQ(f.markOf(4), kUsedMark);
}

TEST(WorkbookPool, AnotherProgramsMarkIsSeenAndPendingMarksAreKept) {
    PoolFile f;
    WorkbookPool pool(f.copy.path(), "A");
    Open(pool);
    PoolIdentity id;
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:01"), id), 0);
    ASSERT_EQ(pool.Confirm(id.nRow, 0), 0);  // pending, not saved

    CUidWorkbook other;  // the window of another program marks row 4 meanwhile
    other.state().m_strExcelPath = f.copy.path().string();
    ASSERT_EQ(other.WriteUsedFlagToExcel(4, 1), 0);

    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:02"), id), 0);
    EXPECT_EQ(id.nRow, 6);
    ASSERT_EQ(pool.Persist(), 0);
    EXPECT_EQ(f.markOf(3), kUsedMark);
    EXPECT_EQ(f.markOf(4), kUsedMark);
}

// Claims start after the rows known not free; a row that becomes free again (released, or
// its mark cleared by another program) is handed out before later ones.
TEST(WorkbookPool, RowsFreedAgainComeBeforeLaterOnes) {
    PoolFile f;
    WorkbookPool pool(f.copy.path(), "A");
    Open(pool);
    std::vector<PoolClaim> claims = {{Who("02:00:00:00:00:01"), -1, {}},
                                     {Who("02:00:00:00:00:02"), -1, {}},
                                     {Who("02:00:00:00:00:03"), -1, {}}};
    ASSERT_EQ(pool.ClaimMany(claims), 0);
    ASSERT_EQ(claims[2].identity.nRow, 6);
    PoolIdentity id;
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:07"), id), 0);  // from the first row on
    ASSERT_EQ(id.nRow, 8);
    ASSERT_EQ(pool.Release(3, 29), 0);
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:04"), id), 0);
    EXPECT_EQ(id.nRow, 3);
    CUidWorkbook other;
    other.state().m_strExcelPath = f.copy.path().string();
    ASSERT_EQ(other.WriteUsedFlagToExcel(1, 0), 0);
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:05"), id), 0);
    EXPECT_EQ(id.nRow, 1);
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:06"), id), 0);
    EXPECT_EQ(id.nRow, 9);
}

TEST(WorkbookPool, OpenMarksWhatTheLogShowsWrittenAfterACrash) {
    PoolFile f;
    {
        WorkbookPool pool(f.copy.path(), "A");
        Open(pool);
        PoolIdentity id;
        ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:01"), id), 0);
        ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:02"), id), 0);
        ASSERT_EQ(pool.Confirm(3, 0), 0);
        // Ended here without Persist(): the result of row 3 reaches the log as the pool ends,
        // its mark does not; row 4 stays reserved by a job that never ended.
    }
    EXPECT_EQ(f.markOf(3), "");
    WorkbookPool again(f.copy.path(), "A");
    std::vector<int> marked;
    ASSERT_EQ(again.Open(marked), 0);
    EXPECT_EQ(marked, std::vector<int>{3});
    EXPECT_EQ(f.markOf(3), kUsedMark);
    std::vector<PoolReservation> r;
    ASSERT_EQ(again.ListReservations(r), 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].identity.nRow, 4);
    EXPECT_EQ(r[0].strStation, "A");
    EXPECT_EQ(r[0].claimant.strDeviceMac, "02:00:00:00:00:02");
    PoolIdentity id;
    ASSERT_EQ(again.Claim(Who("02:00:00:00:00:03"), id), 0);
    EXPECT_EQ(id.nRow, 6);  // the reservation is never handed out on a guess
}

std::vector<LogEntry> LogOf(const WorkbookPool& pool) {
    IdentityLogReader reader;
    std::vector<LogEntry> lines;
    std::string error;
    EXPECT_TRUE(reader.ReadNew(pool.LogPath(), lines, error)) << error;
    return lines;
}

size_t Count(const std::vector<LogEntry>& lines, const char* event) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const LogEntry& e) { return e.event == event; }));
}

// A pass claims all its identities at once; its results wait in memory, where no claim can
// take their rows and other stations still see them reserved, until Persist() writes them.
TEST(WorkbookPool, APassClaimsAtOnceAndItsResultsReachTheLogAtPersist) {
    PoolFile f;
    WorkbookPool a(f.copy.path(), "A");
    Open(a);
    std::vector<PoolClaim> claims;
    for (const char* mac :
         {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:01", "02:00:00:00:00:03",
          "02:00:00:00:00:04", "02:00:00:00:00:05", "02:00:00:00:00:06", "02:00:00:00:00:07",
          "02:00:00:00:00:08", "02:00:00:00:00:09"})
        claims.push_back({Who(mac), -1, {}});
    ASSERT_EQ(a.ClaimMany(claims), 0) << a.LastError();
    const std::vector<int> want = {3, 4, -1, 6, 8, 9, 10, 11, 12, -1};
    for (size_t k = 0; k < claims.size(); ++k) {
        SCOPED_TRACE("claim " + std::to_string(k));
        const int code = want[k] > 0 ? 0 : k == 2 ? kPoolDeviceTaken : kPoolNoFree;
        EXPECT_EQ(claims[k].result, code);
        if (code == 0) EXPECT_EQ(claims[k].identity.nRow, want[k]);
    }
    EXPECT_EQ(Count(LogOf(a), log_event::kReserved), 8u);

    ASSERT_EQ(a.Confirm(3, 0), 0);
    EXPECT_EQ(a.UnwrittenResults(), 1u);
    EXPECT_EQ(Count(LogOf(a), log_event::kUsed), 0u);
    WorkbookPool b(f.copy.path(), "B");
    Open(b);
    std::vector<PoolReservation> r;
    ASSERT_EQ(b.ListReservations(r), 0);
    EXPECT_EQ(r.size(), 8u);  // row 3 still reserved for the other station
    PoolIdentity none;
    EXPECT_EQ(b.Claim(Who("02:00:00:00:00:0a"), none), kPoolNoFree);
    ASSERT_EQ(a.Release(4, 29), 0);  // a release is written at once, the waiting result too
    EXPECT_EQ(a.UnwrittenResults(), 0u);
    EXPECT_EQ(Count(LogOf(a), log_event::kUsed), 1u);
    ASSERT_EQ(a.Confirm(6, 0), 0);
    ASSERT_EQ(a.Persist(), 0) << a.LastError();
    EXPECT_EQ(f.markOf(3), kUsedMark);
    EXPECT_EQ(f.markOf(6), kUsedMark);
    EXPECT_EQ(Count(LogOf(a), log_event::kUsed), 2u);
    PoolCounts n;
    ASSERT_EQ(b.Counts(n), 0);
    EXPECT_EQ(n.nReserved, 5);
    EXPECT_EQ(n.nFree, 1);  // row 4
}

TEST(WorkbookPool, FailuresAreCodesNotSuccess) {
    PoolFile f;
    WorkbookPool missing(f.copy.dir() / "none.xls", "A");
    std::vector<int> marked;
    EXPECT_EQ(missing.Open(marked), kWorkbookLoadFailed);
    EXPECT_FALSE(missing.LastError().empty());

    WorkbookPool pool(f.copy.path(), "A");
    ASSERT_EQ(pool.Open(marked), 0);
    PoolIdentity id;
    ASSERT_EQ(pool.Claim(Who("02:00:00:00:00:01"), id), 0);
    ASSERT_EQ(pool.Confirm(id.nRow, 0), 0);
    // Opened for editing in an office program: the mark is not saved, and says so.
    const auto office = f.copy.dir() / (".~lock." + f.copy.path().filename().string() + "#");
    std::ofstream(office) << "x";
    EXPECT_EQ(pool.Persist(), kWorkbookSaveFailed);
    EXPECT_EQ(pool.PendingMarks(), 1u);
    std::filesystem::remove(office);
    EXPECT_EQ(pool.Persist(), 0);
    EXPECT_EQ(f.markOf(id.nRow), kUsedMark);
}

// Pools that would put one identity on two devices, or an identity a device cannot hold, or
// that are no pool at all: refused before anything is claimed, naming the rows; no lock file
// is made beside what is not a workbook.
TEST(WorkbookPool, UnfitPoolsAreRefusedNamingTheRows) {
    struct Case {
        const char* file;
        std::vector<std::string> said;
    } cases[] = {
        {"refused-dup-exact.xls", {"rows 1, 3: the same UID DUP-0001"}},
        {"refused-odd-long-ascii.xls", {"row 1: a UID of", "at most 31"}},
        {"refused-odd-long-cjk.xls", {"row 1: a UID of", "at most 31"}},
        {"refused-odd-nul.xls", {"row 1: a control character", "the UID"}},
        {"refused-two-sheets-first-empty.xls", {"the first sheet holds no UID"}},
        {"refused-two-sheets-same-offset.xls", {"point at the same data"}},
        {"not-xls-csv.xls", {"not an Excel 97-2003 workbook"}},
        {"not-xls-empty.xls", {"not an Excel 97-2003 workbook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempCopy copy{c.file};
        WorkbookPool pool(copy.path(), "A");
        std::vector<int> marked;
        EXPECT_EQ(pool.Open(marked), kWorkbookLoadFailed);
        for (const std::string& text : c.said)
            EXPECT_NE(pool.LastError().find(text), std::string::npos) << pool.LastError();
        PoolIdentity id;
        EXPECT_EQ(pool.Claim(Who("02:00:00:00:00:01"), id), kWorkbookLoadFailed);
        EXPECT_FALSE(std::filesystem::exists(pool.LogPath()) && !pool.LogPath().empty());
    }
#ifndef _WIN32
    // A device is no workbook either, and gets no lock file beside it.
    WorkbookPool device("/dev/zero", "A");
    std::vector<int> marked;
    EXPECT_EQ(device.Open(marked), kWorkbookLoadFailed);
    EXPECT_NE(device.LastError().find("not a file"), std::string::npos) << device.LastError();
    EXPECT_FALSE(std::filesystem::exists("/dev/.zero.lock"));
#endif
}

TEST(PoolRowsCheck, SharedMacsInEitherCaseAndLongListsAreCut) {
    xls::Workbook book;
    ASSERT_TRUE(book.Load(xls::testing::WorkbookDir() / "small-xlwt.xls")) << book.Error();
    EXPECT_TRUE(CheckPoolRows(book).empty());
    for (int row = 1; row <= 9; ++row) ASSERT_TRUE(book.SetCellText(0, row, kColumnUid, "u"));
    ASSERT_TRUE(book.SetCellText(0, 10, kColumnMac, "AA:bb:00:00:00:01"));
    ASSERT_TRUE(book.SetCellText(0, 11, kColumnMac, "aa:BB:00:00:00:01"));
    const auto problems = CheckPoolRows(book, 5);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("rows 1, 2, 3, 4, 5, 6, 7, 8, 9: the same UID u", 0), 0u)
        << problems[0];
    EXPECT_NE(problems[1].find("rows 10, 11: the same MAC"), std::string::npos) << problems[1];
}

}  // namespace
}  // namespace vexlor

// The four pool operations on real pool files from several writers.
#include "pool/uid_workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor {
namespace {

using xls::testing::Expected;
using xls::testing::ReadBytes;
using xls::testing::TempCopy;
using xls::testing::Writers;

// Stores each text passed to showMessage, so tests can check exactly which messages the operations
// showed the user, and how many.
class RecordingNotifier : public IUserNotifier {
  public:
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

struct Pool {
    // Members are built in declaration order, so notifier exists before ops takes its address, and
    // copy exists before its path is read.
    explicit Pool(const std::string& fixture) : copy(fixture), ops(&notifier) {
        // Points the operations at the temporary copy, so writes never reach the shared fixture
        // file.
        ops.state().m_strPathField = copy.path().string();
    }
    TempCopy copy;
    RecordingNotifier notifier;
    CUidWorkbook ops;
};

// Maps a fixture name such as small-xlwt.xls to the model small by the prefix before a dash; it is
// empty when no model matches.
std::string ModelOf(const std::string& file) {
    for (const char* m : {"small", "mixed", "empty-sheet"})
        if (file.rfind(std::string(m) + "-", 0) == 0) return m;
    return {};
}

class EveryWriter : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryWriter, HandsOutEachUnusedIdentityInTurnAndMarksIt) {
    Pool p(GetParam());
    nlohmann::json exp = Expected(ModelOf(GetParam()));
    std::map<int, std::pair<std::string, std::string>> ids;
    // Each expected identity is a triple [row, uid, mac], stored here by row.
    for (const auto& id : exp["identities"]) ids[id[0]] = {id[1], id[2]};

    // Mark every unused row in turn, the way the automatic assignment walks the pool.
    int next = 1;
    for (int want : exp["unused_rows"].get<std::vector<int>>()) {
        // Starting at 99 shows that the search really writes the row it found.
        int found = 99;
        // Searching from the last row found must land on the next expected unused row, in order.
        ASSERT_EQ(p.ops.GetValueInfoFromExcelByIndex(next, found), kWorkbookOk);
        ASSERT_EQ(found, want);
        EXPECT_EQ(p.ops.state().m_strUid, ids[want].first);
        EXPECT_EQ(p.ops.state().m_strMac, ids[want].second);
        int used = 0;
        // Unmarked, the UID reads as unused; after the mark below it reads as used and sets used
        // to 1.
        EXPECT_EQ(p.ops.IsUidUsedInExcel(ids[want].first, used), 0);
        ASSERT_EQ(p.ops.WriteUsedFlagToExcel(found, 1), kWorkbookOk) << p.ops.LastError();
        EXPECT_EQ(p.ops.IsUidUsedInExcel(ids[want].first, used), 1);
        EXPECT_EQ(used, 1);
        next = found;  // the marked row itself is skipped now
    }
    int found = 99;
    // With every unused row marked, a search from row 1 reports an empty pool and sets found to
    // -1.
    EXPECT_EQ(p.ops.GetValueInfoFromExcelByIndex(1, found), kPoolNoFree);
    EXPECT_EQ(found, -1);

    // Clearing a mark puts the identity back into the pool.
    int first = exp["first_unused_from_row1"];
    // Clearing the mark on first_unused_from_row1 must make it the first hit of a search from row
    // 1 again.
    ASSERT_EQ(p.ops.WriteUsedFlagToExcel(first, 0), kWorkbookOk) << p.ops.LastError();
    EXPECT_EQ(p.ops.GetValueInfoFromExcelByIndex(1, found), kWorkbookOk);
    EXPECT_EQ(found, first);
    // None of these successful operations shows a message.
    EXPECT_TRUE(p.notifier.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Pools, EveryWriter,
                         ::testing::ValuesIn(xls::testing::FilesOf({"small", "mixed"})),
                         [](const auto& info) { return xls::testing::TestNameOf(info.param); });

TEST(ShowExcelRowByIndex, ShowsRowsAndEnablesOnlyUnusedIdentities) {
    Pool p("small-xlwt.xls");
    auto& st = p.ops.state();
    struct Case {
        int row, result;
        std::string uid, mac;
        bool enabled;
        int index;  // m_nExcelIndex afterwards (starts at 7 each time)
    } cases[] = {
        {3, 3, "QKDD-001003-ALYD", "00:1A:2B:00:00:03", true, 3},
        {1, 1, "QKWQ-001001-XHRJ", "00:1A:2B:00:00:01", false, 7},  // used: index stays
        {9, 9, "QKBB-001009-DJVB", "", true, 9},                    // no MAC, still an identity
        {0, 0, "UID", "MAC", false, 7},        // header row read as any row: "Used" is a mark
        {7, -1, "keep", "keep", false, -1},    // no UID: fields kept
        {500, -1, "keep", "keep", false, -1},  // beyond the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        // Each case starts from index 7 and fields holding keep, so any change the call makes is
        // visible.
        st.m_nExcelIndex = 7;
        st.m_strUid = st.m_strMac = "keep";
        // The flag starts opposite to the expected value, which proves the call sets it rather
        // than leaving it alone.
        st.m_bSetParamsEnabled = !c.enabled;
        EXPECT_EQ(p.ops.ShowExcelRowByIndex(c.row), c.result);
        EXPECT_EQ(st.m_strUid, c.uid);
        EXPECT_EQ(st.m_strMac, c.mac);
        EXPECT_EQ(st.m_bSetParamsEnabled, c.enabled);
        EXPECT_EQ(st.m_nExcelIndex, c.index);
    }
    EXPECT_TRUE(p.notifier.messages.empty());
}

TEST(PoolOperations, IsUidUsedComparesAsciiCaseInsensitivelyInUsedRowsOnly) {
    Pool p("small-gnumeric.xls");
    int used = 0;
    // The upper-case query finds the lower-case UID, and only because its row carries a mark.
    EXPECT_EQ(p.ops.IsUidUsedInExcel("ABC123", used), 1);  // row 2 holds abc123, marked
    EXPECT_EQ(used, 1);
    ASSERT_EQ(p.ops.WriteUsedFlagToExcel(2, 0), kWorkbookOk);
    used = 0;
    // Once the mark on row 2 is cleared, the same UID no longer counts, since unmarked rows are
    // never reported as used.
    EXPECT_EQ(p.ops.IsUidUsedInExcel("ABC123", used), 0);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(p.ops.IsUidUsedInExcel("QKDD-001003-ALYD", used), 0);  // unused row
    EXPECT_EQ(p.ops.IsUidUsedInExcel("nowhere", used), 0);
}

TEST(PoolOperations, AnyMarkCountsAsUsed) {
    Pool p("mixed-libreoffice.xls");
    int used = 0;
    // number 1, boolean TRUE and a date as marks
    for (const char* uid : {"QKMX-001003-ABCD", "QKMX-001006-GAWT", "QKMX-001018-FUGN"}) {
        used = 0;
        EXPECT_EQ(p.ops.IsUidUsedInExcel(uid, used), 1) << uid;
    }
    // A search from row 20 finds nothing free, and found moves from -5 to -1.
    int found = -5;
    EXPECT_EQ(p.ops.GetValueInfoFromExcelByIndex(20, found), kPoolNoFree);
    EXPECT_EQ(found, -1);
}

TEST(PoolOperations, FirstSheetOnlyEvenWhenEmpty) {
    for (const std::string& file : Writers("empty-sheet")) {
        SCOPED_TRACE(file);
        Pool p(file);
        int found = 0, used = 0;
        // Each writer's empty-sheet file reports an empty pool, no used UID and no row to show.
        EXPECT_EQ(p.ops.GetValueInfoFromExcelByIndex(1, found), kPoolNoFree);
        EXPECT_EQ(found, -1);
        EXPECT_EQ(p.ops.IsUidUsedInExcel("QKXX-001501-AAAA", used), 0);
        EXPECT_EQ(p.ops.ShowExcelRowByIndex(1), -1);
    }
}

TEST(PoolOperations, NoPathStopsBeforeTheFileIsTouched) {
    RecordingNotifier notifier;
    CUidWorkbook ops(&notifier);
    int found = 42, used = 0;
    // Without a path the search fails before touching found, which stays 42.
    EXPECT_EQ(ops.GetValueInfoFromExcelByIndex(1, found), kWorkbookNoPath);
    EXPECT_EQ(found, 42);
    EXPECT_EQ(ops.IsUidUsedInExcel("x", used), kWorkbookNoPath);
    EXPECT_EQ(ops.ShowExcelRowByIndex(1), -1);
    EXPECT_EQ(ops.WriteUsedFlagToExcel(1, 1), kWorkbookCreateFailed);
    // The four calls together show exactly one message.
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"请选择文件"});
}

TEST(PoolOperations, FilesThatDoNotLoad) {
    for (const char* file : {"not-xls-csv.xls", "not-xls-empty.xls", "not-xls-xlsx.xls",
                             "not-xls-truncated.xls", "small-biff5-gnumeric.xls"}) {
        SCOPED_TRACE(file);
        Pool p(file);
        // The bytes are compared again afterwards, so a failed load must leave the file unchanged.
        std::vector<uint8_t> before = ReadBytes(p.copy.path());
        int found = 42, used = 0;
        EXPECT_EQ(p.ops.GetValueInfoFromExcelByIndex(1, found), kWorkbookLoadFailed);
        EXPECT_EQ(p.ops.IsUidUsedInExcel("x", used), kWorkbookLoadFailed);
        EXPECT_EQ(p.ops.ShowExcelRowByIndex(1), -1);
        EXPECT_EQ(p.ops.WriteUsedFlagToExcel(1, 1), kWorkbookCreateFailed);
        EXPECT_FALSE(p.ops.LastError().empty());
        // Across the four calls the load failure is shown exactly once.
        EXPECT_EQ(p.notifier.messages, std::vector<std::string>{"failed to load excel !"});
        EXPECT_EQ(ReadBytes(p.copy.path()), before);
    }
}

TEST(PoolOperations, FailedWritesLeaveTheFileAsItWas) {
    struct Case {
        const char* what;
        int row;
        std::filesystem::perms filePerms, dirPerms;
    } cases[] = {
        {"read-only file", 3, std::filesystem::perms::owner_read,
         std::filesystem::perms::owner_all},
        {"read-only folder", 3,
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec},
        {"row outside the sheet", 70000,
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
         std::filesystem::perms::owner_all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (std::string_view(c.what) == "read-only folder")
            continue;  // Windows folders have no such mode
#endif
        Pool p("small-libreoffice.xls");
        // Sets the Excel path field as well as the path field that Pool already set.
        p.ops.state().m_strExcelPath = p.copy.path().string();
        std::vector<uint8_t> before = ReadBytes(p.copy.path());
        std::filesystem::permissions(p.copy.path(), c.filePerms);
        // A read-only folder leaves the file writable but blocks creating new entries beside it.
        std::filesystem::permissions(p.copy.dir(), c.dirPerms);
        EXPECT_EQ(p.ops.WriteUsedFlagToExcel(c.row, 1), kWorkbookSaveFailed);
        EXPECT_FALSE(p.ops.LastError().empty());
        // Restores folder access before the file is read and the folder is listed.
        std::filesystem::permissions(p.copy.dir(), std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadBytes(p.copy.path()), before);
        // After a failed save only the pool file and its lock file, named with a leading dot and a
        // .lock suffix, remain in the folder.
        std::set<std::filesystem::path> left;  // no temporary file; the lock file stays
        for (const auto& e : std::filesystem::directory_iterator(p.copy.dir()))
            left.insert(e.path().filename());
        EXPECT_EQ(left, (std::set<std::filesystem::path>{p.copy.path().filename(),
                                                         ".small-libreoffice.xls.lock"}));
    }
}

}  // namespace
}  // namespace vexlor

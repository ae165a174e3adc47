// vexlor-cli workbook as a user runs it, on a pool made by each writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "cli/command.h"
#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor::cli {
namespace {

using xls::testing::ReadBytes;
using xls::testing::TempCopy;

// Result of one in-process run: the exit code, the JSON printed on stdout and whatever went to
// stderr.
struct Ran {
    int exit;
    // Parsed with exceptions off, so output that is not JSON becomes a discarded value instead of
    // throwing, and the field checks then fail on their own.
    nlohmann::json json;
    std::string err;
};

// Appends --json and --lang zh to every command, which is why the texts below are compared as
// Chinese strings; stdout and stderr go to string streams, not the terminal.
Ran RunJson(Args args) {
    args.push_back("--json");
    args.push_back("--lang");
    args.push_back("zh");
    std::ostringstream out, err;
    int code = Run(args, out, err);
    nlohmann::json j = nlohmann::json::parse(out.str(), nullptr, false);
    return {code, j, err.str()};
}

// The parameter is the writer name that picks the fixture small-<writer>.xls.
class CliPool : public ::testing::TestWithParam<const char*> {};

TEST_P(CliPool, NextMarkUnmarkGiveTheRightRows) {
    // Each test works on a temporary copy, so marks never reach the shared fixture.
    TempCopy pool(std::string("small-") + GetParam() + ".xls");
    std::string f = pool.path().string();

    // Rows 1 and 2 of the fixture are already marked, so the first free row is 3.
    Ran r = RunJson({"workbook", "next", f});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.json["result"], 0);
    EXPECT_EQ(r.json["text"], "成功");
    EXPECT_EQ(r.json["row"], 3);
    EXPECT_EQ(r.json["uid"], "QKDD-001003-ALYD");
    EXPECT_EQ(r.json["mac"], "00:1A:2B:00:00:03");

    // Marking row 3 moves next on to row 4; unmarking below brings it back to 3.
    EXPECT_EQ(RunJson({"workbook", "mark", f, "3"}).json["result"], 0);
    EXPECT_EQ(RunJson({"workbook", "next", f}).json["row"], 4);
    r = RunJson({"workbook", "show", f, "3"});
    EXPECT_EQ(r.json["used"], true);
    // The UID is given in lower case and still found, so the used lookup ignores letter case.
    EXPECT_EQ(RunJson({"workbook", "used", f, "qkdd-001003-alyd"}).json["used"], true);

    EXPECT_EQ(RunJson({"workbook", "unmark", f, "3"}).json["result"], 0);
    EXPECT_EQ(RunJson({"workbook", "next", f}).json["row"], 3);
    EXPECT_EQ(RunJson({"workbook", "used", f, "QKDD-001003-ALYD"}).json["used"], false);

    // Starting at row 13, past the fixture's last identity, finds nothing: exit kExitFailed,
    // result 51 and row -1.
    r = RunJson({"workbook", "next", f, "--from", "13"});
    EXPECT_EQ(r.exit, kExitFailed);
    EXPECT_EQ(r.json["result"], 51);
    EXPECT_EQ(r.json["row"], -1);
    r = RunJson({"workbook", "show", f, "7"});  // no UID
    // A row without a UID is not an error: exit 0, but row -1.
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.json["row"], -1);
}

// gtest accepts only letters, digits and underscores in parameter names, and sheetjs-sst has a
// hyphen; the names come from TestNameOf.
INSTANTIATE_TEST_SUITE_P(Writers, CliPool,
                         ::testing::Values("xlwt", "libreoffice", "gnumeric", "sheetjs",
                                           "sheetjs-sst"),
                         [](const auto& info) { return xls::testing::TestNameOf(info.param); });

TEST(CliWorkbook, FailuresExitNonZeroWithTheirResultText) {
    // bad cannot be loaded as a workbook; pool is left readable only by its owner, so a mark
    // cannot write it back.
    TempCopy bad("not-xls-csv.xls");
    TempCopy pool("mixed-gnumeric.xls");
    std::filesystem::permissions(pool.path(), std::filesystem::perms::owner_read);
    // Bytes taken before the cases, to check at the end that the failed mark changed nothing.
    std::vector<uint8_t> before = ReadBytes(pool.path());
    struct Case {
        Args args;
        int result;
        std::string text;
    } cases[] = {
        {{"workbook", "next", bad.path().string()}, 50, "加载EXCEL失败"},
        {{"workbook", "used", bad.path().string(), "x"}, 50, "加载EXCEL失败"},
        {{"workbook", "show", bad.path().string(), "1"}, 50, "failed to load excel !"},
        {{"workbook", "mark", bad.path().string(), "1"}, 49, "创建Excel对象失败"},
        {{"workbook", "next", ""}, 27, "请选择升级文件!"},
        {{"workbook", "mark", pool.path().string(), "4"}, 55, "已使用信息写入Excel失败"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the subcommand and its path.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        Ran r = RunJson(c.args);
        EXPECT_EQ(r.exit, kExitFailed);
        EXPECT_EQ(r.json["result"], c.result);
        EXPECT_EQ(r.json["text"], c.text);
    }
    // A failed save must leave the pool file byte for byte as it was.
    EXPECT_EQ(ReadBytes(pool.path()), before);
}

TEST(CliWorkbook, UsageErrors) {
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run({"workbook"}, out, err), kExitUsage);
    EXPECT_EQ(cli::Run({"workbook", "show", "f.xls"}, out, err), kExitUsage);
    EXPECT_EQ(cli::Run({"workbook", "show", "f.xls", "abc"}, out, err), kExitUsage);
}

TEST(CliWorkbook, RealExecutablePrintsOneJsonObject) {
    std::filesystem::path exe = std::filesystem::path(VEXLOR_BINARY_DIR) / "cli" / "vexlor-cli";
    // Skipped, not failed, when the binary was not built.
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "vexlor-cli not built at " << exe;
    TempCopy pool("small-libreoffice.xls");
    // The path is put in single quotes for the shell.
    std::string cmd = exe.string() + " workbook next '" + pool.path().string() + "' --json";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    // Parsing without the flag throws on anything but a single JSON value, so extra text on stdout
    // fails the test.
    nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["row"], 3);
}

// Two stations mark rows of one pool at the same time, each with its own vexlor-cli processes.
TEST(CliWorkbook, TwoProcessesMarkingAtOnceLoseNoMark) {
    std::filesystem::path exe = std::filesystem::path(VEXLOR_BINARY_DIR) / "cli" / "vexlor-cli";
    // Unlike the test above, a missing binary fails this one.
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    TempCopy pool("small-xlwt.xls");
    constexpr int kFirst = 13, kRows = 100;
    {
        xls::Workbook wb;  // 100 more identities below the fixture's 12
        ASSERT_TRUE(wb.Load(pool.path())) << wb.Error();
        // Rows 13 to 112 of sheet 0 get a UID in column 2 and a MAC in column 3; column 1, where
        // marks go, stays empty.
        for (int row = kFirst; row < kFirst + kRows; ++row) {
            ASSERT_TRUE(wb.SetCellText(0, row, 2, "UID-" + std::to_string(row)));
            ASSERT_TRUE(wb.SetCellText(0, row, 3, "00:1A:2B:00:01:" + std::to_string(row % 100)));
        }
        ASSERT_TRUE(wb.Save(pool.path())) << wb.Error();
    }
    // Each station marks every other row; both run side by side.
    std::string loop = "for r in $(seq %d 2 %d); do '" + exe.string() + "' workbook mark '" +
                       pool.path().string() + "' $r >/dev/null || echo \"failed $r\"; done";
    // Station 0 marks rows 13, 15, ..., 111 and station 1 rows 14, ..., 112, one vexlor-cli
    // process per row; a mark that exits nonzero prints failed and its row.
    char station[2][512];
    for (int s = 0; s < 2; ++s)
        std::snprintf(station[s], sizeof station[s], loop.c_str(), kFirst + s, kFirst + kRows - 1);
    // Both loops run in background subshells and wait keeps popen's shell open until both end, so
    // reading to end of file covers every mark.
    std::string cmd = std::string("(") + station[0] + ") & (" + station[1] + ") & wait";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string failures;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) failures.append(buf, n);
    ::pclose(p);
    // Any mark that exited nonzero shows up here.
    EXPECT_EQ(failures, "");

    xls::Workbook wb;
    ASSERT_TRUE(wb.Load(pool.path())) << wb.Error();
    int lost = 0;
    // A mark lost to the other process's save leaves its row without 已使用.
    for (int row = kFirst; row < kFirst + kRows; ++row)
        if (wb.CellText(0, row, 1) != "已使用") ++lost;
    EXPECT_EQ(lost, 0);
    for (int row : {1, 2, 5}) EXPECT_FALSE(wb.IsCellEmpty(0, row, 1)) << row;  // marked before
    // LastRow stays 112, so the marking added or dropped no rows.
    EXPECT_EQ(wb.LastRow(0), kFirst + kRows - 1);
}

}  // namespace
}  // namespace vexlor::cli

// vexlor-cli pool: import and export round trips on pools made by other programs, checked by
// our reader and by an independent one (xlrd); refused imports and exports; status, release.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command.h"
#include "pgpool/pg_pool.h"
#include "pool/uid_workbook.h"
#include "tests/pgpool/pg_test_server.h"
#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor::pg {
namespace {

using xls::testing::Expected;
using xls::testing::FilesOf;
using xls::testing::ReadBytes;
using xls::testing::TempCopy;
using xls::testing::WorkbookDir;

// Holds the exit code, standard output parsed as JSON, and the standard error text of one CLI run.
struct Ran {
    int exit = -1;
    nlohmann::json json;
    std::string err;
};

// JSON is parsed only when something was printed. Otherwise json stays null, and lookups on a
// failed run compare against null. nlohmann's parse throws if the output is not valid JSON.
Ran RunJson(std::vector<std::string> args) {
    args.push_back("--json");
    std::ostringstream out, err;
    Ran r;
    r.exit = cli::Run(args, out, err);
    r.err = err.str();
    if (!out.str().empty()) r.json = nlohmann::json::parse(out.str());
    return r;
}

// Only standard output is captured unless cmd redirects stderr itself; if popen fails, the result
// is an empty string.
std::string Output(const std::string& cmd) {
    std::string text;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
        ::pclose(p);
    }
    return text;
}

// The 2>&1 redirect puts any import error into the captured text, so empty output means xlrd could
// be imported.
bool HaveXlrd() {
    return std::filesystem::exists("/usr/bin/python3") &&
           Output("/usr/bin/python3 -c 'import xlrd' 2>&1").empty();
}

// Runs xlrd_dump.py from the fixture workbook directory; the JSON it prints is compared whole.
nlohmann::json XlrdDump(const std::filesystem::path& file) {
    return nlohmann::json::parse(Output("/usr/bin/python3 '" +
                                        (WorkbookDir() / "xlrd_dump.py").string() + "' '" +
                                        file.string() + "'"));
}

// "small-libreoffice.xls" gives "small"; a name with no '-' is returned whole.
std::string ModelOf(const std::string& file) {
    return file.substr(0, file.find('-'));
}

class CliPool : public ::testing::Test {
  protected:
    void SetUp() override { VEXLOR_REQUIRE_PG(); }
    // This directory is passed as the journal path to each PgPool the tests open.
    testing::TempDir journals;
};

TEST_F(CliPool, ImportExportRoundTripOnEveryWritersPool) {
    bool xlrd = HaveXlrd();
    for (const std::string& file : FilesOf({"small", "mixed"})) {
        SCOPED_TRACE(file);
        nlohmann::json exp = Expected(ModelOf(file));
        // The test works on a copy, and its starting bytes are kept to check that neither import
        // nor export writes to it.
        TempCopy copy(file);
        auto original = ReadBytes(copy.path());
        std::string url = testing::FreshDatabase();
        long identities = static_cast<long>(exp["identities"].size());

        Ran first = RunJson({"pool", "import", copy.path().string(), "--db", url});
        ASSERT_EQ(first.exit, cli::kExitOk) << first.err;
        EXPECT_EQ(first.json["read"], identities);
        EXPECT_EQ(first.json["added"], identities);
        EXPECT_EQ(first.json["added_used"], exp["used_count"]);
        // A second import of the same workbook must add nothing and mark nothing.
        Ran again = RunJson({"pool", "import", copy.path().string(), "--db", url});
        ASSERT_EQ(again.exit, cli::kExitOk) << again.err;
        EXPECT_EQ(again.json["added"], 0);
        EXPECT_EQ(again.json["marked_used"], 0);
        EXPECT_EQ(ReadBytes(copy.path()), original) << "import never writes the workbook";

        // A station hands out the first two unused rows: one written, one still open.
        std::vector<int> unused = exp["unused_rows"].get<std::vector<int>>();
        PgPool station({url, "line-1", journals.path()});
        ASSERT_EQ(station.Open(), kPoolOk) << station.LastError();
        PoolIdentity written, open;
        // Claims are expected to hand out unused rows in workbook order, so the first two go to
        // written and open.
        ASSERT_EQ(station.Claim({}, written), kPoolOk);
        ASSERT_EQ(station.Claim({}, open), kPoolOk);
        EXPECT_EQ(written.nRow, unused[0]);
        EXPECT_EQ(open.nRow, unused[1]);
        // After this, written counts as used and open stays reserved. With 10 identities and 3
        // used, status would show used 4, reserved 1 and free 10 - 3 - 2 = 5.
        ASSERT_EQ(station.Confirm(written.nRow, 0), kPoolOk);

        Ran status = RunJson({"pool", "status", "--db", url});
        ASSERT_EQ(status.exit, cli::kExitOk) << status.err;
        EXPECT_EQ(status.json["used"], exp["used_count"].get<long>() + 1);
        EXPECT_EQ(status.json["reserved"], 1);
        EXPECT_EQ(status.json["free"], identities - exp["used_count"].get<long>() - 2);
        EXPECT_EQ(status.json["reserved_by_station"]["line-1"], 1);
        EXPECT_EQ(status.json["reservations"][0]["row"], open.nRow);

        std::filesystem::path out = copy.dir() / "archive.xls";
        Ran exported =
            RunJson({"pool", "export", copy.path().string(), "--db", url, "-o", out.string()});
        ASSERT_EQ(exported.exit, cli::kExitOk) << exported.err;
        // Only the confirmed row is newly marked; the open row is reported as reserved and is not
        // marked.
        EXPECT_EQ(exported.json["marked"], 1);
        EXPECT_EQ(exported.json["already_marked"], exp["used_count"]);
        EXPECT_EQ(exported.json["reserved"], 1);
        EXPECT_EQ(ReadBytes(copy.path()), original) << "export writes a copy only";

        // Our reader: exactly the written row gained a mark.
        xls::Workbook before, after;
        ASSERT_TRUE(before.Load(copy.path()));
        ASSERT_TRUE(after.Load(out)) << after.Error();
        ASSERT_EQ(after.LastRow(0), before.LastRow(0));
        for (int row = 0; row <= before.LastRow(0); ++row)
            for (int col = 0; col < 6; ++col) {
                std::string want = before.CellText(0, row, col);
                if (row == written.nRow && col == kColumnUsedMark) want = kUsedMark;
                EXPECT_EQ(after.CellText(0, row, col), want) << row << "," << col;
            }
        // An independent reader sees the same.
        if (xlrd) {
            nlohmann::json want = XlrdDump(copy.path());
            // Cells in the dump are keyed "row,col". The written row's column-1 cell becomes xlrd
            // text type 1 holding the used text; the rest of the dump must match the source
            // exactly.
            want["sheets"][0]["cells"][std::to_string(written.nRow) + ",1"] = {1, "已使用"};
            EXPECT_EQ(XlrdDump(out), want);
        }
        // Importing the archive is the same pool again: nothing new, nothing changed.
        Ran back = RunJson({"pool", "import", out.string(), "--db", url});
        ASSERT_EQ(back.exit, cli::kExitOk) << back.err;
        EXPECT_EQ(back.json["added"], 0);
        EXPECT_EQ(back.json["marked_used"], 0);
    }
    // The skip comes after the loop, so every round trip still runs under our reader; it only
    // reports that the xlrd checks were left out.
    if (!xlrd) GTEST_SKIP() << "python3-xlrd is not installed: checked by our reader only";
}

TEST_F(CliPool, WorkbooksThatDisagreeAreRefusedWhole) {
    std::string url = testing::FreshDatabase();
    TempCopy small("small-libreoffice.xls"), mixed("mixed-libreoffice.xls");
    // The database now holds small's pool. Importing mixed into it must fail whole, so the free
    // count stays at small's unused rows.
    ASSERT_EQ(RunJson({"pool", "import", small.path().string(), "--db", url}).exit, cli::kExitOk);
    Ran other = RunJson({"pool", "import", mixed.path().string(), "--db", url});
    EXPECT_EQ(other.exit, cli::kExitFailed);
    EXPECT_NE(other.err.find("other identities"), std::string::npos) << other.err;
    EXPECT_EQ(RunJson({"pool", "status", "--db", url}).json["free"],
              Expected("small")["unused_rows"].size());

    // One UID twice in a workbook: named, and nothing of that workbook comes in.
    TempCopy twice("small-xlwt.xls");
    {
        xls::Workbook wb;
        ASSERT_TRUE(wb.Load(twice.path()));
        // Copies row 3's UID into row 4, and the refusal is expected to name "rows 3, 4".
        ASSERT_TRUE(wb.SetCellText(0, 4, kColumnUid, wb.CellText(0, 3, kColumnUid)));
        ASSERT_TRUE(wb.Save(twice.path()));
    }
    std::string fresh = testing::FreshDatabase();
    Ran dup = RunJson({"pool", "import", twice.path().string(), "--db", fresh});
    EXPECT_EQ(dup.exit, cli::kExitFailed);
    EXPECT_NE(dup.err.find("rows 3, 4"), std::string::npos) << dup.err;
    // Status fails on the fresh database because no pool was made there.
    EXPECT_EQ(RunJson({"pool", "status", "--db", fresh}).exit, cli::kExitFailed)
        << "refused before the database was touched";

    // Export into a workbook that is not the pool's, or over the workbook itself.
    std::filesystem::path out = mixed.dir() / "out.xls";
    // Exporting the mixed workbook against the pool imported from small is refused, and no output
    // file may appear.
    Ran wrong = RunJson({"pool", "export", mixed.path().string(), "--db", url, "-o", out.string()});
    EXPECT_EQ(wrong.exit, cli::kExitFailed);
    EXPECT_NE(wrong.err.find("not the workbook this pool came from"), std::string::npos)
        << wrong.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // An output path equal to the source workbook is refused too.
    Ran self = RunJson(
        {"pool", "export", small.path().string(), "--db", url, "-o", small.path().string()});
    EXPECT_EQ(self.exit, cli::kExitFailed);
}

// A row of a running station is not freed: forced, it is set aside, and status shows it.
// Once the station has stopped, its leftover reservation is freed.
TEST_F(CliPool, ReleaseFreesOnlyRowsOfStationsThatStopped) {
    std::string url = testing::FreshDatabase();
    TempCopy pool("small-gnumeric.xls");
    ASSERT_EQ(RunJson({"pool", "import", pool.path().string(), "--db", url}).exit, cli::kExitOk);
    auto station = std::make_unique<PgPool>(PgPoolOptions{url, "line-3", journals.path()});
    ASSERT_EQ(station->Open(), kPoolOk) << station->LastError();
    PoolIdentity id, left;
    ASSERT_EQ(station->Claim({"00:AA:00:00:00:01", "10.0.0.1"}, id), kPoolOk);
    ASSERT_EQ(station->Claim({"00:AA:00:00:00:02", "10.0.0.2"}, left), kPoolOk);
    const std::string row = std::to_string(id.nRow);
    // Another process on the same computer, as the same station, while it runs.
    Ran refused = RunJson({"pool", "release", "--db", url, "--row", row, "--station", "line-3"});
    EXPECT_EQ(refused.exit, cli::kExitFailed);
    EXPECT_NE(refused.err.find("which is running"), std::string::npos) << refused.err;
    // A forced release sets the row aside instead of freeing it, and status then counts it;
    // forcing the same row again is refused.
    Ran aside = RunJson({"pool", "release", "--db", url, "--row", row, "--force"});
    EXPECT_EQ(aside.exit, cli::kExitOk) << aside.err;
    EXPECT_EQ(aside.json["state"], "aside");
    Ran status = RunJson({"pool", "status", "--db", url});
    EXPECT_EQ(status.json["aside"], 1);
    Ran twice = RunJson({"pool", "release", "--db", url, "--row", row, "--force"});
    EXPECT_EQ(twice.exit, cli::kExitFailed);
    EXPECT_NE(twice.err.find("set aside"), std::string::npos) << twice.err;
    // Row 1 is expected to be refused as used.
    Ran used = RunJson({"pool", "release", "--db", url, "--row", "1"});
    EXPECT_EQ(used.exit, cli::kExitFailed);
    EXPECT_NE(used.err.find("used"), std::string::npos) << used.err;

    // Once the station is gone, its second reservation is freed without --force.
    station.reset();
    Ran freed = RunJson({"pool", "release", "--db", url, "--row", std::to_string(left.nRow)});
    EXPECT_EQ(freed.exit, cli::kExitOk) << freed.err;
    EXPECT_EQ(freed.json["state"], "free");
}

TEST_F(CliPool, ClearErrorsWithoutAPool) {
    std::string url = testing::FreshDatabase();
    Ran status = RunJson({"pool", "status", "--db", url});
    EXPECT_EQ(status.exit, cli::kExitFailed);
    EXPECT_NE(status.err.find("pool import"), std::string::npos) << status.err;
    std::ostringstream out, err;
    // A missing --db, or a row outside 1 to 65535, is a usage error; it does not count as a failed
    // run.
    EXPECT_EQ(cli::Run({"pool", "status"}, out, err), cli::kExitUsage) << "no --db";
    std::ostringstream out0, err0;
    EXPECT_EQ(cli::Run({"pool", "release", "--db", url, "--row", "0"}, out0, err0),
              cli::kExitUsage);
    EXPECT_NE(err0.str().find("--row: Value 0 not in range 1 to 65535"), std::string::npos)
        << err0.str();
    // A CSV file under an .xls name must fail as an unreadable workbook.
    TempCopy bad("not-xls-csv.xls");
    Ran notXls = RunJson({"pool", "import", bad.path().string(), "--db", url});
    EXPECT_EQ(notXls.exit, cli::kExitFailed);
    EXPECT_NE(notXls.err.find("cannot read the workbook"), std::string::npos) << notXls.err;
}

// Pools that the database would refuse halfway ("current transaction is aborted", "malformed
// array literal") or take as an empty pool are refused before the database is touched, naming
// the row and the cause.
TEST(CliPoolImport, UnfitPoolsAreRefusedNamingTheRow) {
    // All cases share one database; since each refusal comes before the database is touched,
    // status at the end still finds no pool.
    const std::string url = testing::FreshDatabase();
    struct Case {
        const char* file;
        const char* said;
    } cases[] = {
        {"refused-dup-exact.xls", "rows 1, 3: the same UID DUP-0001"},
        {"refused-odd-long-ascii.xls", "row 1: a UID of"},
        {"refused-odd-long-cjk.xls", "row 1: a UID of"},
        {"refused-odd-nul.xls", "row 1: a control character"},
        {"refused-two-sheets-first-empty.xls", "the first sheet holds no UID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempCopy pool(c.file);
        Ran r = RunJson({"pool", "import", pool.path().string(), "--db", url});
        EXPECT_EQ(r.exit, cli::kExitFailed);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Each refusal must also say that nothing was imported.
        EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
    }
    Ran status = RunJson({"pool", "status", "--db", url});
    EXPECT_EQ(status.exit, cli::kExitFailed) << "no pool was made";
}

}  // namespace
}  // namespace vexlor::pg

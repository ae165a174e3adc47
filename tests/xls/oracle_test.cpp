// What we write, read back by independent programs: xlrd, LibreOffice and Gnumeric's ssconvert.
// Marking one row must change exactly that cell for each of them; clearing it again must give
// back the original contents. Each check skips when its program is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor::xls {
namespace {

using testing::TempCopy;
using testing::WorkbookDir;

// Asks the shell's `command -v`, which succeeds for a program found on PATH or for an executable
// absolute path such as /usr/bin/python3. Any nonzero result, including a shell that fails to
// start, counts as not installed, and the test skips.
bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns only what the command writes to standard output, so callers add 2>&1 when error text
// must be seen or swallowed. If popen fails, the result is an empty string, the same as a command
// that printed nothing.
std::string Output(const std::string& cmd) {
    std::string text;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return text;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    ::pclose(p);
    return text;
}

// A missing or unreadable file gives an empty vector, because the first getline fails. Newlines
// are dropped.
std::vector<std::string> Lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Pool {
    const char* file;
    int row;  // the first unused row, marked by the test
};
// The LibreOffice test pairs its results with kPools by index, so this order is also the order of
// the conversions.
const Pool kPools[] = {{"small-xlwt.xls", 3},        {"small-libreoffice.xls", 3},
                       {"small-gnumeric.xls", 3},    {"small-sheetjs.xls", 3},
                       {"small-sheetjs-sst.xls", 3}, {"mixed-gnumeric.xls", 4},
                       {"mixed-libreoffice.xls", 4}};

// original, marked and cleared-again copies of each pool, side by side in one folder
class Marked {
  public:
    // The output names come from the copy's stem, so "small-xlwt" gives small-xlwt-marked.xls and
    // small-xlwt-cleared.xls beside it. The cleared file comes from the same in-memory workbook
    // after both edits, not from a fresh load, so it checks that a mark followed by a clear writes
    // back the original. EXPECT is used because a failed ASSERT cannot stop a constructor, so
    // construction goes on and the failure is only recorded.
    explicit Marked(const Pool& pool) : m_copy(pool.file) {
        std::string stem = m_copy.path().stem().string();
        m_marked = m_copy.dir() / (stem + "-marked.xls");
        m_cleared = m_copy.dir() / (stem + "-cleared.xls");
        Workbook wb;
        EXPECT_TRUE(wb.Load(m_copy.path())) << wb.Error();
        EXPECT_TRUE(wb.SetCellText(0, pool.row, 1, "已使用"));
        EXPECT_TRUE(wb.Save(m_marked)) << wb.Error();
        EXPECT_TRUE(wb.SetCellText(0, pool.row, 1, ""));
        EXPECT_TRUE(wb.Save(m_cleared)) << wb.Error();
        m_firstSheet = wb.SheetName(0);
    }
    const std::string& firstSheet() const { return m_firstSheet; }
    const std::filesystem::path& original() const { return m_copy.path(); }
    const std::filesystem::path& marked() const { return m_marked; }
    const std::filesystem::path& cleared() const { return m_cleared; }
    const std::filesystem::path& dir() const { return m_copy.dir(); }

  private:
    TempCopy m_copy;
    std::filesystem::path m_marked, m_cleared;
    std::string m_firstSheet;
};

// The import test prints nothing only when xlrd loads. With 2>&1, a traceback makes the output
// non-empty and the test skips.
TEST(Oracle, XlrdSeesOnlyTheMarkedCellChange) {
    if (!Installed("/usr/bin/python3") || Output("/usr/bin/python3 -c 'import xlrd' 2>&1") != "")
        GTEST_SKIP() << "python3-xlrd is not installed";
    std::string dump = "/usr/bin/python3 " + (WorkbookDir() / "xlrd_dump.py").string() + " ";
    for (const Pool& pool : kPools) {
        SCOPED_TRACE(pool.file);
        Marked m(pool);
        nlohmann::json before = nlohmann::json::parse(Output(dump + m.original().string()));
        nlohmann::json marked = nlohmann::json::parse(Output(dump + m.marked().string()));
        nlohmann::json cleared = nlohmann::json::parse(Output(dump + m.cleared().string()));
        nlohmann::json expected = before;
        // The key is "row,col", so row 3 gives "3,1", and the value has the same two-element form
        // that the dump writes for a text cell. Cleared must equal before exactly, so a leftover
        // record that xlrd reports would fail.
        expected["sheets"][0]["cells"][std::to_string(pool.row) + ",1"] = {1, "已使用"};
        EXPECT_EQ(marked, expected);
        EXPECT_EQ(cleared, before);
    }
}

// The first sheet as CSV lines, from a converter run on every file of `files`.
void CompareCsv(const std::vector<std::pair<Pool, std::vector<std::vector<std::string>>>>& got) {
    for (const auto& [pool, csv] : got) {
        SCOPED_TRACE(pool.file);
        const auto& before = csv[0];
        const auto& marked = csv[1];
        const auto& cleared = csv[2];
        // The original CSV must already have a line at the marked row, and the marked CSV must
        // have the same count, so the mark may change that line's contents but never add lines.
        ASSERT_GT(before.size(), static_cast<size_t>(pool.row));
        EXPECT_EQ(cleared, before);
        ASSERT_EQ(marked.size(), before.size());
        for (size_t r = 0; r < before.size(); ++r) {
            if (static_cast<int>(r) != pool.row) {
                EXPECT_EQ(marked[r], before[r]) << "row " << r;
                continue;
            }
            // The text goes right after the first comma, at the start of column 1, so "a,,c" must
            // become "a,已使用,c".
            std::string want = before[r];
            size_t comma = want.find(',');
            ASSERT_NE(comma, std::string::npos);
            want.insert(comma + 1, "已使用");
            EXPECT_EQ(marked[r], want);
        }
    }
}

TEST(Oracle, LibreOfficeSeesOnlyTheMarkedCellChange) {
    if (!Installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::vector<std::unique_ptr<Marked>> all;
    for (const Pool& pool : kPools) all.push_back(std::make_unique<Marked>(pool));
    // Every CSV lands in one folder named by the input's stem, which works because each pool's
    // three files have distinct stems.
    std::filesystem::path out = all[0]->dir() / "csv";
    // HOME and the user installation both point into the temporary folder, so soffice runs on a
    // profile of its own there. One call converts all 21 files.
    std::string cmd =
        "HOME=" + all[0]->dir().string() + " soffice -env:UserInstallation=file://" +
        all[0]->dir().string() +
        "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
        out.string();
    for (const auto& m : all)
        for (const auto* p : {&m->original(), &m->marked(), &m->cleared()})
            cmd += " " + p->string();
    // The output is ignored. A conversion that failed shows up as a missing CSV, which reads as
    // empty and fails the size assertion.
    Output(cmd + " 2>&1");
    std::vector<std::pair<Pool, std::vector<std::vector<std::string>>>> got;
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<std::vector<std::string>> csv;
        for (const auto* p : {&all[i]->original(), &all[i]->marked(), &all[i]->cleared()})
            csv.push_back(Lines(out / (p->stem().string() + ".csv")));
        // all was filled in kPools order, so index i belongs to kPools[i].
        got.emplace_back(kPools[i], csv);
    }
    CompareCsv(got);
}

TEST(Oracle, GnumericSeesOnlyTheMarkedCellChange) {
    if (!Installed("ssconvert")) GTEST_SKIP() << "Gnumeric's ssconvert is not installed";
    std::vector<std::pair<Pool, std::vector<std::vector<std::string>>>> got;
    for (const Pool& pool : kPools) {
        Marked m(pool);
        std::vector<std::vector<std::string>> csv;
        for (const auto* p : {&m.original(), &m.marked(), &m.cleared()}) {
            std::filesystem::path csvPath = m.dir() / (p->stem().string() + ".csv");
            // Gnumeric exports the active sheet unless told which one.
            Output("ssconvert -O 'sheet=" + m.firstSheet() + "' -T Gnumeric_stf:stf_csv " +
                   p->string() + " " + csvPath.string() + " 2>&1");
            csv.push_back(Lines(csvPath));
        }
        got.emplace_back(pool, csv);
    }
    CompareCsv(got);
}

}  // namespace
}  // namespace vexlor::xls

// Every pool fixture, whoever wrote it, reads the way its expected file says.
#include <gtest/gtest.h>

#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor::xls {
namespace {

using testing::Expected;
using testing::WorkbookDir;
using testing::Writers;

// Sorts the rows of sheet 0 into three groups: rows with nothing in column C, rows with column C
// but an empty column B, and a count of the rest.
struct Scan {
    std::vector<int> unused;
    std::vector<int> noUid;
    int used = 0;
};

Scan ScanPool(const Workbook& wb) {
    Scan s;
    // Row 0 is the header row, which holds "UID" in column C, so the scan starts at row 1.
    for (int r = 1; r <= wb.LastRow(0); ++r) {
        if (wb.CellText(0, r, 2).empty()) {
            s.noUid.push_back(r);
        } else if (wb.CellText(0, r, 1).empty()) {
            s.unused.push_back(r);
        } else {
            ++s.used;
        }
    }
    return s;
}

// "text:x" -> "x"; kinds without a fixed text give nullopt
std::optional<std::string> ShownMark(const nlohmann::json& mark) {
    // A null mark and the empty kinds show no text. Prefixed kinds show what follows the prefix,
    // e.g. "bool:TRUE" gives "TRUE".
    if (mark.is_null()) return std::string();
    std::string m = mark.get<std::string>();
    if (m == "empty-text" || m == "blank(formatted)") return std::string();
    for (const char* prefix : {"text:", "rich-text:", "date:", "bool:", "number:"})
        if (m.rfind(prefix, 0) == 0) return m.substr(std::strlen(prefix));
    // Other kinds only need some non-empty text in column B.
    return std::nullopt;
}

class FixtureRead : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureRead, ReadsAsExpected) {
    std::string file = GetParam();
    // A fallback: when the first hyphen is at index 5 it keeps the name up to the second hyphen,
    // so "empty-sheet-sheetjs.xls" gives "empty-sheet". Without a second hyphen it keeps the whole
    // name. The loop below replaces the result for each known prefix.
    std::string model = file.substr(0, file.find('-', file.find('-') == 5 ? 6 : 0));
    for (const char* m : {"small", "mixed", "empty-sheet"})
        if (file.rfind(std::string(m) + "-", 0) == 0) model = m;
    nlohmann::json exp = Expected(model);

    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / file)) << wb.Error();
    std::vector<std::string> names;
    for (int i = 0; i < wb.SheetCount(); ++i) names.push_back(wb.SheetName(i));
    EXPECT_EQ(names, exp["sheet_names"].get<std::vector<std::string>>());

    Scan s = ScanPool(wb);
    EXPECT_EQ(s.unused, exp["unused_rows"].get<std::vector<int>>());
    EXPECT_EQ(s.used, exp["used_count"].get<int>());
    // Formatted blanks may reach beyond the last identity, so only the rows up to it count.
    std::vector<int> noUid;
    for (int r : s.noUid)
        if (r <= exp["last_row"].get<int>()) noUid.push_back(r);
    EXPECT_EQ(noUid, exp["rows_without_uid"].get<std::vector<int>>());

    for (const auto& id : exp["identities"]) {
        int row = id[0].get<int>();
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(wb.CellText(0, row, 2), id[1].get<std::string>());
        EXPECT_EQ(wb.CellText(0, row, 3), id[2].get<std::string>());
        // Column B is compared exactly when the mark kind fixes its text. Otherwise it only has to
        // be non-empty.
        std::optional<std::string> mark = ShownMark(id[3]);
        if (mark)
            EXPECT_EQ(wb.CellText(0, row, 1), *mark);
        else
            EXPECT_NE(wb.CellText(0, row, 1), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, FixtureRead,
                         ::testing::ValuesIn(testing::FilesOf({"small", "mixed", "empty-sheet"})),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

TEST(FixtureRead, OtherSheetsAndHeaderRow) {
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / "small-libreoffice.xls")) << wb.Error();
    EXPECT_EQ(wb.CellText(0, 0, 2), "UID");
    EXPECT_EQ(wb.CellText(0, 5, 0), "5");  // numeric column A shows its number
    EXPECT_EQ(wb.CellText(1, 2, 1), "保持不变");
    EXPECT_EQ(wb.CellText(1, 3, 1), "3.5");
    // A row past 65535, a column past 255 and a missing sheet all read as empty text, not as an
    // error.
    EXPECT_EQ(wb.CellText(0, 70000, 1), "");
    EXPECT_EQ(wb.CellText(0, 1, 300), "");
    EXPECT_EQ(wb.CellText(5, 1, 1), "");
}

TEST(FixtureRead, LongTextsAndFormulaResults) {
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / "mixed-gnumeric.xls")) << wb.Error();
    EXPECT_EQ(wb.CellText(0, 4, 4).size(), 290 * 3 + 10);  // 290 CJK characters and 10 digits
    EXPECT_EQ(wb.CellText(0, 2, 0), "2");                  // =A2+1 with its cached result
    EXPECT_EQ(wb.CellText(0, 21, 0), "合计19");            // text result from the STRING record
}

TEST(FixtureRead, DualStreamFileReadsItsBiff8Stream) {
    Workbook wb;
    // In this file the expected texts come from the Workbook stream, not from the other stream
    // stored beside it.
    ASSERT_TRUE(wb.Load(WorkbookDir() / "small-dualstream-gnumeric.xls")) << wb.Error();
    EXPECT_EQ(wb.CellText(0, 1, 1), "已使用");
    EXPECT_EQ(wb.CellText(0, 2, 2), "abc123");
}

}  // namespace
}  // namespace vexlor::xls

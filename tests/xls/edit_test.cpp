// Writing one cell: that cell reads as written, everything else reads as before, and the saved
// file's stored positions stay consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "tests/xls/biff_check.h"
#include "tests/xls/fixture_files.h"
#include "xls/compound_file.h"
#include "xls/workbook.h"

namespace vexlor::xls {
namespace {

using testing::CheckPositions;
using testing::ReadBytes;
using testing::WorkbookDir;
using testing::Writers;

using Cells = std::map<std::tuple<int, int, int>, std::string>;

// Collects every non-empty text in columns 0 to 11, up to each sheet's last row. Edits outside
// that window would not show up in comparisons, and the edits here stay at column 9 or below.
Cells AllCells(const Workbook& wb) {
    Cells out;
    for (int s = 0; s < wb.SheetCount(); ++s)
        for (int r = 0; r <= wb.LastRow(s); ++r)
            for (int c = 0; c < 12; ++c)
                if (std::string t = wb.CellText(s, r, c); !t.empty()) out[{s, r, c}] = t;
    return out;
}

// Takes the Workbook stream out of the compound file, so that CheckPositions sees raw records.
std::vector<uint8_t> WorkbookStream(const std::vector<uint8_t>& file) {
    CompoundFile cf = CompoundFile::Parse(file);
    return cf.StreamData(cf.FindRootStream("Workbook"));
}

class EveryFixture : public ::testing::TestWithParam<std::string> {};

// A save with no edits must give each listed stream back byte for byte. A stream missing from one
// file must be missing from the other too.
TEST_P(EveryFixture, SavingWithoutChangesKeepsEveryStream) {
    std::vector<uint8_t> original = ReadBytes(WorkbookDir() / GetParam());
    Workbook wb;
    ASSERT_TRUE(wb.LoadFromMemory(original)) << wb.Error();
    std::vector<uint8_t> saved = wb.SaveToMemory();
    CompoundFile a = CompoundFile::Parse(original), b = CompoundFile::Parse(saved);
    // The literals are split because a hex digit right after \x05 or \x01 (the D and the C) would
    // extend the escape.
    for (const char* name : {"Workbook", "\x05SummaryInformation",
                             "\x05"
                             "DocumentSummaryInformation",
                             "\x01"
                             "CompObj",
                             "Book"}) {
        int ia = a.FindRootStream(name), ib = b.FindRootStream(name);
        ASSERT_EQ(ia < 0, ib < 0) << name;
        if (ia >= 0) EXPECT_EQ(a.StreamData(ia), b.StreamData(ib)) << name;
    }
}

// Each case writes a text and then clears it again; both times only that cell may change.
struct EditCase {
    const char* what;
    const char* model;  // files of this model only; nullptr: every fixture
    int sheet, row, col;
    std::string text;
};

// Each parameter pairs a fixture file name with one edit case.
class EditCell : public ::testing::TestWithParam<std::tuple<std::string, EditCase>> {};

TEST_P(EditCell, ChangesOnlyThatCell) {
    const auto& [file, c] = GetParam();
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / file)) << wb.Error();
    // The expected map starts as the loaded file and follows each step. After the clear it equals
    // the original minus that cell, even if the cell held text at first.
    Cells expected = AllCells(wb);
    for (const std::string& text : {c.text, std::string()}) {
        SCOPED_TRACE(text.empty() ? "cleared" : "written");
        ASSERT_TRUE(wb.SetCellText(c.sheet, c.row, c.col, text)) << wb.Error();
        std::vector<uint8_t> saved = wb.SaveToMemory();
        // Only the edited sheet's DBCELLs are checked, since untouched sheets may keep offsets
        // written by the other program.
        EXPECT_EQ(CheckPositions(WorkbookStream(saved), c.sheet), "");
        Workbook again;
        ASSERT_TRUE(again.LoadFromMemory(saved)) << again.Error();
        if (text.empty())
            expected.erase({c.sheet, c.row, c.col});
        else
            expected[{c.sheet, c.row, c.col}] = text;
        EXPECT_EQ(AllCells(again), expected);
        EXPECT_EQ(again.CellText(c.sheet, c.row, c.col), text);
        // Going on from the reloaded copy makes the clear step run on a workbook loaded from
        // SaveToMemory output.
        wb = std::move(again);
    }
}

// `model` picks fixtures by file-name prefix, and a nullptr case runs on every fixture.
const EditCase kEdits[] = {
    {"mark an unused row (text already shared)", "small", 0, 3, 1, "已使用"},
    {"new shared string", nullptr, 0, 4, 1, "已使用（李四 2025-01-02）"},
    {"mark inside a MULBLANK", "mixed", 0, 17, 1, "已使用"},
    {"overwrite a formula", "mixed", 0, 5, 0, "x"},
    {"overwrite a text formula and its STRING", "mixed", 0, 21, 0, "y"},
    {"overwrite a date mark", "mixed", 0, 2, 1, "已使用"},
    {"overwrite a boolean mark", "mixed", 0, 6, 1, "X"},
    {"overwrite a number in a MULRK or RK", "small", 0, 5, 0, "五"},
    {"row below the data", nullptr, 0, 40, 1, "已使用"},
    {"column right of the data", nullptr, 0, 3, 9, "note"},
    {"second sheet", "small", 1, 1, 0, "改"},
    {"empty first sheet", "empty-sheet", 0, 1, 1, "已使用"},
};

// Each case on every fixture of its model.
std::vector<std::tuple<std::string, EditCase>> EditParams() {
    std::vector<std::tuple<std::string, EditCase>> out;
    for (const EditCase& c : kEdits)
        for (const std::string& f : testing::FilesOf({"small", "mixed", "empty-sheet"}))
            if (!c.model || f.rfind(std::string(c.model) + "-", 0) == 0) out.emplace_back(f, c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EditCell, ::testing::ValuesIn(EditParams()),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in test names,
                             // so every other character of the name and the description becomes
                             // '_'.
                             std::string n = testing::TestNameOf(std::get<0>(info.param)) + "_" +
                                             std::get<1>(info.param).what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });
INSTANTIATE_TEST_SUITE_P(Fixtures, EveryFixture,
                         ::testing::ValuesIn(testing::FilesOf({"small", "mixed", "empty-sheet"})),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

// Whether the first sheet's cell records stand in row, then column order, as writers keep
// them (readers that walk the records expect it).
bool CellsInOrder(const std::vector<uint8_t>& s) {
    using testing::U16;
    using testing::U32;
    // The first BOUNDSHEET gives the first sheet's offset. Without one, sheet stays 0 and the walk
    // starts at the globals.
    size_t p = 0, sheet = 0;
    for (; p + 4 <= s.size(); p += 4 + U16(s, p + 2))
        if (U16(s, p) == 0x0085) {
            sheet = U32(s, p + 4);
            break;
        }
    std::pair<int, int> last{-1, -1};
    // depth follows BOF/EOF nesting. Cells at depth above 1 belong to embedded substreams and are
    // ignored, and the walk stops at the sheet's own EOF.
    int depth = 0;
    for (p = sheet; p + 4 <= s.size(); p += 4 + U16(s, p + 2)) {
        const uint16_t type = U16(s, p);
        if (type == 0x0809) ++depth;
        if (type == 0x000A && --depth == 0) break;
        const bool cell = type == 0x0201 || type == 0x0203 || type == 0x0204 || type == 0x0205 ||
                          type == 0x0006 || type == 0x027E || type == 0x00BD || type == 0x00BE ||
                          type == 0x00FD || type == 0x00D6;
        if (depth != 1 || !cell) continue;
        // The key is (row, column) from the first four body bytes. A key equal to or below the
        // previous one, duplicates included, means the cells are out of order.
        const std::pair<int, int> key{U16(s, p + 4), U16(s, p + 6)};
        if (key <= last) return false;
        last = key;
    }
    return true;
}

// A run of edits keeps the cell index up to date between them instead of building it again:
// after every edit, what the workbook shows (every cell with a record, and every text) is
// what a fresh load of the saved file shows. The edits go into cells with and without a
// record, rows with and without cells, past the last row, and clear cells again.
TEST_P(EveryFixture, EditsInARowReadAsAFreshLoadAfterEach) {
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / GetParam())) << wb.Error();
    ASSERT_GT(wb.SheetCount(), 0);
    // Order after saves is required only when the fixture's own cell records were already in
    // order.
    const bool ordered = CellsInOrder(WorkbookStream(ReadBytes(WorkbookDir() / GetParam())));
    // At least 2, so rows past the data are edited even in an empty sheet. Example: a last row of
    // 12 gives edits at rows 12, 15 and 13.
    const int last = std::max(wb.LastRow(0), 2);
    const std::vector<std::pair<int, int>> edits = {
        {last, 1}, {1, 1}, {last + 3, 1}, {2, 7}, {1, 0}, {last + 1, 4}, {0, 9}, {3, 1},
        {last + 3, 0}, {2, 1}, {last, 1}, {1, 1}};
    int n = 0;
    for (const auto& [row, col] : edits) {
        SCOPED_TRACE("edit " + std::to_string(n) + " at row " + std::to_string(row) +
                     ", column " + std::to_string(col));
        // Edits 4 and 9, at (1,0) and (2,1), write empty text and so clear their cell. The rest
        // write a distinct mark.
        const std::string text = n % 5 == 4 ? "" : "mark " + std::to_string(n);
        ASSERT_TRUE(wb.SetCellText(0, row, col, text)) << wb.Error();
        ++n;
        const std::vector<uint8_t> saved = wb.SaveToMemory();
        // With the default `edited` of 0, the DBCELLs of the edited first sheet are checked.
        ASSERT_EQ(CheckPositions(WorkbookStream(saved)), "");
        if (ordered) ASSERT_TRUE(CellsInOrder(WorkbookStream(saved)));
        Workbook again;
        ASSERT_TRUE(again.LoadFromMemory(saved)) << again.Error();
        // The cell index kept up to date edit by edit must equal the one a fresh load builds.
        ASSERT_EQ(wb.CellPositions(0), again.CellPositions(0));
        ASSERT_EQ(wb.LastRow(0), again.LastRow(0));
        ASSERT_EQ(AllCells(wb), AllCells(again));
        EXPECT_EQ(wb.CellText(0, row, col), text);
    }
}

TEST(EditCell, LongTextsRunAcrossContinueRecords) {
    // text(r) repeats a three-character unit 70*r times and adds r. The number keeps all 40 texts
    // distinct, so each one becomes a new shared string. Example: text(40) has 2800 units.
    auto text = [](int r) {
        std::string t;
        for (int i = 0; i < 70 * r; ++i) t += "使ab";
        return t + std::to_string(r);
    };
    for (const char* file :
         {"small-xlwt.xls", "small-sheetjs.xls", "small-sheetjs-sst.xls", "mixed-gnumeric.xls"}) {
        SCOPED_TRACE(file);
        Workbook wb;
        ASSERT_TRUE(wb.Load(WorkbookDir() / file));
        // Enough distinct strings to need new EXTSST buckets and several CONTINUE records.
        for (int r = 1; r <= 40; ++r) ASSERT_TRUE(wb.SetCellText(0, r, 5, text(r)));
        std::vector<uint8_t> saved = wb.SaveToMemory();
        EXPECT_EQ(CheckPositions(WorkbookStream(saved)), "");
        Workbook again;
        ASSERT_TRUE(again.LoadFromMemory(saved)) << again.Error();
        for (int r = 1; r <= 40; ++r)
            EXPECT_TRUE(again.CellText(0, r, 5) == text(r)) << "row " << r;
    }
}

TEST(EditCell, StreamGrowsOutOfTheMiniStream) {
    // This writer keeps the small Workbook stream in the mini stream (below 4,096 bytes).
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / "empty-sheet-sheetjs.xls"));
    // 3000 characters push the stream to at least 4096 bytes, past the mini-stream size, so the
    // container has to move it into regular sectors.
    std::string text(3000, 'z');
    ASSERT_TRUE(wb.SetCellText(0, 1, 1, text));
    std::vector<uint8_t> saved = wb.SaveToMemory();
    EXPECT_GE(WorkbookStream(saved).size(), 4096u);
    Workbook again;
    ASSERT_TRUE(again.LoadFromMemory(saved)) << again.Error();
    EXPECT_EQ(again.CellText(0, 1, 1), text);
    // A cell of the second sheet must read the same after the stream moved.
    EXPECT_EQ(again.CellText(1, 1, 2), wb.CellText(1, 1, 2));
}

TEST(EditCell, RefusedWritesChangeNothing) {
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / "small-libreoffice.xls"));
    std::vector<uint8_t> before = wb.SaveToMemory();
    struct Case {
        int sheet, row, col;
        std::string text;
    } cases[] = {{2, 1, 1, "x"},     {-1, 1, 1, "x"},  {0, -1, 1, "x"},
                 {0, 65536, 1, "x"}, {0, 1, 256, "x"}, {0, 1, 1, std::string(32768, 'a')}};
    for (const Case& c : cases) {
        EXPECT_FALSE(wb.SetCellText(c.sheet, c.row, c.col, c.text));
        EXPECT_FALSE(wb.Error().empty());
    }
    // Refused calls must leave the saved bytes identical.
    EXPECT_EQ(wb.SaveToMemory(), before);
    // Row 65535 and column 255 are accepted, so the bounds are exactly the largest row and column.
    EXPECT_TRUE(wb.SetCellText(0, 65535, 255, "corner"));
}

TEST(EditCell, FirstFormulaOfASharedFormulaIsNotOverwritten) {
    // The other formulas of the group refer to this one; replacing it would break them.
    Workbook wb;
    ASSERT_TRUE(wb.Load(WorkbookDir() / "mixed-libreoffice.xls"));
    std::vector<uint8_t> before = wb.SaveToMemory();
    EXPECT_FALSE(wb.SetCellText(0, 2, 0, "x"));
    EXPECT_NE(wb.Error().find("shared"), std::string::npos);
    EXPECT_EQ(wb.SaveToMemory(), before);
}

}  // namespace
}  // namespace vexlor::xls

// The fuzz target's differential check (fuzz/xls/mark_diff_harness.h), run on every cell of
// the first sheet of every writer's pools: a write changes its cell and nothing else a reader
// sees, in memory and in the saved file, and the old text written back reads as before.
#include <gtest/gtest.h>

#include <set>

#include "fuzz/xls/mark_diff_harness.h"
#include "tests/xls/fixture_files.h"

namespace vexlor::xls {
namespace {

using fuzzing::ReaderView;
using fuzzing::ReadView;
using fuzzing::WriteAndCompare;

class MarkDifferential : public ::testing::TestWithParam<std::string> {};

TEST_P(MarkDifferential, EachWriteChangesItsCellOnly) {
    const std::vector<uint8_t> file = testing::ReadBytes(testing::WorkbookDir() / GetParam());
    Workbook original;
    ASSERT_TRUE(original.LoadFromMemory(file)) << original.Error();
    const ReaderView before = ReadView(original);

    // Every cell that holds a record, the mark of every row and the row after the last, the
    // sheet's corners.
    std::set<std::pair<int, int>> cells;
    for (auto at : original.CellPositions(0)) cells.insert(at);
    for (int row = 0; row <= original.LastRow(0) + 1; ++row) cells.insert({row, 1});
    cells.insert({{0, 255}, {65535, 0}, {65535, 255}});

    int written = 0;
    for (auto [row, col] : cells) {
        for (std::string_view text : {"已使用", "", "x"}) {
            Workbook wb;
            ASSERT_TRUE(wb.LoadFromMemory(file));
            ReaderView view = before;
            std::string old = wb.CellText(0, row, col);
            fuzzing::EditOutcome first = WriteAndCompare(wb, view, row, col, text);
            ASSERT_EQ(first.fault, "");
            if (!first.accepted) {
                // The one refusal a pool may meet: the anchor of other cells' formula.
                EXPECT_NE(first.error.find("shared or array formula"), std::string::npos)
                    << row << "," << col << ": " << first.error;
                continue;
            }
            ++written;
            ASSERT_EQ(WriteAndCompare(wb, view, row, col, old).fault, "");
            // The texts read as before (a cleared cell may stay a blank record, and a far row
            // may stay the last).
            view.lastRows = before.lastRows;
            EXPECT_EQ(view, before) << row << "," << col;
        }
    }
    EXPECT_GT(written, 0);
}

std::vector<std::string> LoadablePools() {
    std::vector<std::string> out = testing::FilesOf({"small", "mixed", "empty-sheet"});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, MarkDifferential, ::testing::ValuesIn(LoadablePools()),
                         [](const auto& info) { return testing::TestNameOf(info.param); });

}  // namespace
}  // namespace vexlor::xls

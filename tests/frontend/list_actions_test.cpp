// What a device list's commands do in every window: the order a header click sorts in, the
// ticks of a click and a shift-click, the copied text, the CSV file and a row's tool tip.
#include "frontend/list_actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"
#include "text/window_text.h"

namespace vexlor::frontend {
namespace {

// Clicking the same column (true) steps None → Ascending → Descending → None. Clicking another
// column (false) starts at Ascending whatever the current state.
TEST(ListActions, HeaderClicksCycleUpDownAndBackToTheSearchOrder) {
    using enum SortDirection;
    EXPECT_EQ(NextSortDirection(None, false), Ascending);
    EXPECT_EQ(NextSortDirection(Ascending, true), Descending);
    EXPECT_EQ(NextSortDirection(Descending, true), None);
    EXPECT_EQ(NextSortDirection(None, true), Ascending);
    EXPECT_EQ(NextSortDirection(Descending, false), Ascending);  // another column
}

TEST(ListActions, NumbersAndAddressesSortAsNumbersAndTextsAsText) {
    using enum SortDirection;
    struct Case {
        std::vector<std::string> cells;
        SortKind kind;
        SortDirection direction;
        std::vector<size_t> order;
    } cases[] = {
        {{"10.0.0.10", "10.0.0.9", "bad", "9.0.0.1"}, SortKind::Address, Ascending, {3, 1, 0, 2}},
        {{"10.0.0.10", "10.0.0.9", "bad", "9.0.0.1"}, SortKind::Address, Descending, {2, 0, 1, 3}},
        {{"10", "9", "100"}, SortKind::Number, Ascending, {1, 0, 2}},
        {{"10", "9", "100"}, SortKind::Text, Ascending, {0, 2, 1}},
        {{"b", "a", "b", "a"}, SortKind::Text, Ascending, {1, 3, 0, 2}},   // stable
        {{"b", "a", "b", "a"}, SortKind::Text, Descending, {0, 2, 1, 3}},  // stable too
        {{"b", "a", "c"}, SortKind::Text, None, {0, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedOrder(c.cells, c.kind, c.direction), c.order) << c.cells[0];
}

// `TicksOfClick` is called with 5 rows. A click beside the box ticks that row. A click on the box
// ticks nothing, since the list already toggled it. With select-all on, only a click on the box
// acts, by clearing select-all. Shift ticks the inclusive range from the anchor in either
// direction, or just the row when there is no anchor. A shift-click below the last row (-1) ticks
// from anchor 3 to row 4 and moves the anchor to 5, the row count.
TEST(ListActions, ClicksTickRowsAndShiftClicksTickRanges) {
    struct Case {
        const char* what;
        ListClick click;
        int anchor;
        bool selectAll;
        std::vector<int> tick;
        bool clearSelectAll;
        int newAnchor;
    } cases[] = {
        {"beside the box", {2, false, false}, -1, false, {2}, false, 2},
        {"on the box: the list toggled it", {2, true, false}, -1, false, {}, false, 2},
        {"select-all on, beside the box", {2, false, false}, -1, true, {}, false, 2},
        {"select-all on, on the box", {2, true, false}, -1, true, {}, true, 2},
        {"shift, down", {4, false, true}, 1, false, {1, 2, 3, 4}, false, 4},
        {"shift, up", {1, false, true}, 4, false, {1, 2, 3}, false, 1},
        {"shift without an anchor", {3, false, true}, -1, false, {3}, false, 3},
        {"below the last row", {-1, false, true}, 3, false, {3, 4}, false, 5},
    };
    for (const Case& c : cases) {
        const ClickTicks t = TicksOfClick(c.click, c.anchor, 5, c.selectAll);
        EXPECT_EQ(t.tick, c.tick) << c.what;
        EXPECT_EQ(t.clearSelectAll, c.clearSelectAll) << c.what;
        EXPECT_EQ(t.anchor, c.newAnchor) << c.what;
    }
}

// Each row becomes one line ending in '\n', the last included. An empty last cell leaves a
// trailing tab, and no rows give an empty string.
TEST(ListActions, CopiedRowsAreTabSeparatedLines) {
    EXPECT_EQ(RowsAsText({}), "");
    EXPECT_EQ(RowsAsText({{"1", "10.0.0.5"}, {"2", "10.0.0.7", ""}}),
              "1\t10.0.0.5\n2\t10.0.0.7\t\n");
}

// The saved file must match byte for byte what `WriteCsv` gives for the main list's header and
// rows.
TEST(ListActions, CsvFileHoldsEveryListedDevice) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "vexlor-list-actions-test.csv";
    const std::vector<CamInfo> devices = {ListedDevice("10.0.0.5", "aa:bb:cc:00:00:01"),
                                          ListedDevice("10.0.0.7", "aa:bb:cc:00:00:02")};
    ASSERT_TRUE(SaveListCsv(file, devices));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::ostringstream want;
    WriteCsv(want, MainListHeader(), MainListRows(devices));
    EXPECT_EQ(text.str(), want.str());
    std::filesystem::remove(file);
    // Unlike the report writers, saving the list does not create a missing folder, so the call
    // fails.
    EXPECT_FALSE(SaveListCsv(file / "no-such-folder" / "x.csv", devices));
}

// The first argument holds the shared-address and outside-subnet marks. The tip lists each set
// mark in that order, one per line, then the result. With nothing to say it is empty, and its
// language follows `lang`.
TEST(ListActions, RowTipSaysTheMarksThenTheResult) {
    const std::string shared(WindowTextOf(WindowText::MarkSharedIp, kLangEnglish));
    const std::string outside(WindowTextOf(WindowText::MarkOutsideSubnet, kLangEnglish));
    EXPECT_EQ(RowTipText({}, "", kLangEnglish), "");
    EXPECT_EQ(RowTipText({}, "Connection fails", kLangEnglish), "Connection fails");
    EXPECT_EQ(RowTipText({true, true}, "Connection fails", kLangEnglish),
              shared + "\n" + outside + "\nConnection fails");
    EXPECT_EQ(RowTipText({false, true}, "", kLangChinese),
              WindowTextOf(WindowText::MarkOutsideSubnet, kLangChinese));
}

}  // namespace
}  // namespace vexlor::frontend

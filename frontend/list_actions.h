#pragma once
// What a device list's commands do, whichever window shows the list: copying rows as text,
// exporting the list as CSV, the order a header click sorts the rows in, and the ticks a click
// (or a shift-click) on a row makes. Rows here are the rows as shown.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/device_marks.h"
#include "frontend/device_rows.h"

namespace vexlor::frontend {

// The rows' cells joined by tabs, one line each (for the clipboard); empty for no rows.
std::string RowsAsText(const std::vector<Row>& rows);

// Writes the main list's CSV (`vexlor-cli search --csv`) of `devices` to `path`, replacing
// it; false when the file could not be written.
bool SaveListCsv(const std::filesystem::path& path, const std::vector<CamInfo>& devices);

// How a column compares: the row number and an address as numbers (.9 before .10, a malformed
// address last), every other column by its text.
enum class SortKind { Number, Address, Text };
enum class SortDirection { None, Ascending, Descending };

// The number a Number or Address cell sorts by (a malformed one after every other).
uint64_t NumberSortKey(std::string_view text, SortKind kind);

// A header click: a new column sorts ascending; the same column turns ascending into
// descending, and descending back into the order of the search.
SortDirection NextSortDirection(SortDirection current, bool sameColumn);

// The order of the rows by `cells` (one per row, in the order of the search): indices of
// rows, stable; None keeps the order of the search.
std::vector<size_t> SortedOrder(const std::vector<std::string>& cells, SortKind kind,
                                SortDirection direction);

// A left click on the list. `row` is the row as shown (-1: below the last row).
struct ListClick {
    int row = -1;
    bool onCheckBox = false;  // the list toggled that row's tick box itself
    bool shift = false;
};

struct ClickTicks {
    std::vector<int> tick;        // rows as shown to tick
    bool clearSelectAll = false;  // a tick box cleared while "Select all" is on
    int anchor = -1;              // the next shift-click's anchor
};

// A click on a row ticks it (its tick box toggles it; with "Select all" on, a click beside
// the box changes nothing); a shift-click also ticks the rows from the anchor up to it.
ClickTicks TicksOfClick(const ListClick& click, int anchor, int rows, bool selectAll);

// The tool tip of every cell of a row: its marks, then why its state is what it is (a job's
// result text); empty when there is nothing to say.
std::string RowTipText(const DeviceMarks& marks, const std::string& detail, int uiLanguage);

}  // namespace vexlor::frontend

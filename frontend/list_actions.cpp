/*
 * Implements the list commands shared by the windows: clipboard text, CSV export, header-click
 * sorting and click ticking. Sorting starts from the identity order of row indices and
 * stable-sorts it, by text or by numeric keys computed once per cell, so equal cells keep the
 * search order. TicksOfClick turns one click and the current anchor into the rows to tick and the
 * next anchor.
 */
#include "frontend/list_actions.h"

#include <algorithm>
#include <fstream>
#include <numeric>

#include "net/ipv4.h"
#include "text/window_text.h"

namespace vexlor::frontend {

std::string RowsAsText(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        // Tabs go only between cells, and every row, including the last, ends with a newline.
        for (size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + row[c];
        text += '\n';
    }
    return text;
}

bool SaveListCsv(const std::filesystem::path& path, const std::vector<CamInfo>& devices) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    WriteCsv(file, MainListHeader(), MainListRows(devices));
    file.close();
    // Closing flushes the stream first, so the state that is returned also reflects errors from
    // writing out buffered data.
    return bool(file);
}

SortDirection NextSortDirection(SortDirection current, bool sameColumn) {
    if (!sameColumn || current == SortDirection::None) return SortDirection::Ascending;
    return current == SortDirection::Ascending ? SortDirection::Descending : SortDirection::None;
}

uint64_t NumberSortKey(std::string_view text, SortKind kind) {
    // Every valid key is smaller than this: an IPv4 address fits in 32 bits, and a number of at
    // most 12 digits stays below 10^12, which is under 2^40 (about 1.1 × 10^12).
    constexpr uint64_t kLast = uint64_t(1) << 40;
    if (kind == SortKind::Address) {
        const std::optional<Ipv4Bytes> ip = ParseIpv4(text);
        return ip ? Ipv4ToHostOrder(*ip) : kLast;
    }
    // Only plain digits count as a number. A sign, a space, or more than 12 digits sorts last,
    // which also keeps stoull from throwing.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kLast;
    return std::stoull(std::string(text));
}

std::vector<size_t> SortedOrder(const std::vector<std::string>& cells, SortKind kind,
                                SortDirection direction) {
    std::vector<size_t> order(cells.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (direction == SortDirection::None) return order;
    const bool down = direction == SortDirection::Descending;
    if (kind == SortKind::Text) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // Descending swaps the arguments instead of negating the test, which keeps a strict
            // ordering so equal cells stay in the search order.
            return down ? cells[b] < cells[a] : cells[a] < cells[b];
        });
        return order;
    }
    std::vector<uint64_t> keys(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) keys[i] = NumberSortKey(cells[i], kind);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return down ? keys[b] < keys[a] : keys[a] < keys[b];
    });
    return order;
}

ClickTicks TicksOfClick(const ListClick& click, int anchor, int rows, bool selectAll) {
    ClickTicks out;
    // A click beside the box ticks the row. With Select all on, a click on the box only asks for
    // Select all to be cleared. Without Select all, a click on the box adds nothing, because the
    // list has already toggled that box.
    if (click.row >= 0 && click.row < rows) {
        if (!selectAll) {
            if (!click.onCheckBox) out.tick.push_back(click.row);
        } else if (click.onCheckBox) {
            out.clearSelectAll = true;
        }
    }
    // A click below the last row anchors at rows, one past the end, so a shift-click there ticks
    // from the anchor through the last row.
    const int r = click.row < 0 ? rows : click.row;
    out.anchor = r;
    if (!click.shift || anchor < 0) return out;
    // The range leaves out its upper end. From anchor 2, a shift-click on row 5 adds rows 2, 3 and
    // 4; from anchor 5, a shift-click on row 2 adds rows 2, 3 and 4 as well.
    for (int v = std::min(anchor, r); v < std::max(anchor, r); ++v)
        if (v < rows) out.tick.push_back(v);
    // When the clicked row is the lower end of the range, it was pushed twice; sorting and unique
    // remove the duplicate.
    std::sort(out.tick.begin(), out.tick.end());
    out.tick.erase(std::unique(out.tick.begin(), out.tick.end()), out.tick.end());
    return out;
}

std::string RowTipText(const DeviceMarks& marks, const std::string& detail, int lang) {
    std::string tip;
    // Empty lines are skipped, so a row with no marks and no detail gets an empty tip and never a
    // blank line.
    auto add = [&tip](std::string_view line) {
        if (line.empty()) return;
        if (!tip.empty()) tip += '\n';
        tip += line;
    };
    if (marks.sharedIp) add(WindowTextOf(WindowText::MarkSharedIp, lang));
    if (marks.outsideSubnet) add(WindowTextOf(WindowText::MarkOutsideSubnet, lang));
    add(detail);
    return tip;
}

}  // namespace vexlor::frontend

#pragma once
// The differential check of a mark, shared by the fuzz target and the test that replays its
// inputs: for any input that loads, writing one cell (the used mark of a row, or clearing it)
// changes that cell and nothing else a reader sees, in memory and after a save and a load of
// the saved bytes, and so does putting the old text back. A refused write changes nothing.
// Any other outcome aborts with what differed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "xls/workbook.h"

namespace vexlor::xls::fuzzing {

// Everything a reader sees: sheet names, last rows and the text of every cell that shows one.
struct ReaderView {
    std::vector<std::string> names;
    std::vector<int> lastRows;
    std::vector<std::map<std::pair<int, int>, std::string>> cells;  // per sheet, non-empty only
    bool operator==(const ReaderView&) const = default;
};

inline ReaderView ReadView(const Workbook& wb) {
    ReaderView v;
    for (int s = 0; s < wb.SheetCount(); ++s) {
        v.names.push_back(wb.SheetName(s));
        v.lastRows.push_back(wb.LastRow(s));
        auto& sheet = v.cells.emplace_back();
        for (auto [row, col] : wb.CellPositions(s)) {
            std::string text = wb.CellText(s, row, col);
            if (!text.empty()) sheet[{row, col}] = std::move(text);
        }
    }
    return v;
}

inline std::string MarkDiffFirstChange(const ReaderView& want, const ReaderView& got) {
    if (want.names != got.names) return "sheet names differ";
    for (size_t s = 0; s < want.cells.size(); ++s) {
        if (want.lastRows[s] != got.lastRows[s])
            return "sheet " + std::to_string(s) + ": last row " + std::to_string(want.lastRows[s]) +
                   " became " + std::to_string(got.lastRows[s]);
        for (const auto& [at, text] : want.cells[s]) {
            auto it = got.cells[s].find(at);
            if (it == got.cells[s].end() || it->second != text)
                return "sheet " + std::to_string(s) + " cell " + std::to_string(at.first) + "," +
                       std::to_string(at.second) + " lost or changed its text";
        }
        for (const auto& [at, text] : got.cells[s])
            if (!want.cells[s].contains(at))
                return "sheet " + std::to_string(s) + " cell " + std::to_string(at.first) + "," +
                       std::to_string(at.second) + " gained a text";
    }
    return {};
}

struct EditOutcome {
    bool accepted = false;
    std::string fault;  // empty when the write behaved
    std::string error;  // why a refused write was refused
};

// Writes `text` into (0, row, col) of `wb`, compares what the reader sees with `view` (what it
// saw before) in memory and after a save and a load of the saved bytes, and replaces `wb` by
// the loaded workbook. `view` is then what the reader sees now.
inline EditOutcome WriteAndCompare(Workbook& wb, ReaderView& view, int row, int col,
                                   std::string_view text) {
    EditOutcome out;
    auto where = [&] {
        return " (writing " + std::to_string(text.size()) + " bytes into row " +
               std::to_string(row) + ", column " + std::to_string(col) + "): ";
    };
    ReaderView want = view;
    out.accepted = wb.SetCellText(0, row, col, text);
    if (!out.accepted) out.error = wb.Error();
    if (out.accepted) {
        if (text.empty())
            want.cells[0].erase({row, col});
        else
            want.cells[0][{row, col}] = std::string(text);
        if (!text.empty() && row > want.lastRows[0]) want.lastRows[0] = row;
    }
    if (std::string d = MarkDiffFirstChange(want, ReadView(wb)); !d.empty()) {
        out.fault = (out.accepted ? "the write changed more than its cell"
                                  : "a refused write changed the workbook") +
                    where() + d;
        return out;
    }
    Workbook again;
    if (!again.LoadFromMemory(wb.SaveToMemory())) {
        out.fault = "the saved workbook does not load" + where() + again.Error();
        return out;
    }
    if (std::string d = MarkDiffFirstChange(want, ReadView(again)); !d.empty()) {
        out.fault = "the saved workbook reads differently" + where() + d;
        return out;
    }
    wb = std::move(again);
    view = std::move(want);
    return out;
}

inline uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

inline void CheckMark(const uint8_t* data, size_t size) {
    Workbook wb;
    if (!wb.LoadFromMemory(std::span<const uint8_t>(data, size)) || wb.SheetCount() == 0) return;
    const ReaderView before = ReadView(wb);

    // The cell and the text come from a hash of the whole input, so that every input, seeds
    // included, stays a workbook and still names one edit that a replay repeats. Half the time
    // a cell that holds a record (any kind, any column), else the mark of a row, the row after
    // the last, or an edge of the sheet.
    uint32_t h = InputHash(data, size);
    int row = 0, col = 1;
    std::vector<std::pair<int, int>> held = wb.CellPositions(0);
    if (h % 2 == 0 && !held.empty()) {
        std::tie(row, col) = held[(h >> 1) % held.size()];
    } else {
        int last = before.lastRows[0] < 0 ? 0 : before.lastRows[0];
        row = 1 + static_cast<int>((h >> 1) % static_cast<uint32_t>(last + 2));
        if ((h >> 24) % 16 == 0) row = (h >> 28) % 2 == 0 ? 0 : 65535;
        if (row > 65535) row = 65535;
    }
    static constexpr std::string_view kTexts[] = {"已使用", "", "x", "已使用"};
    std::string_view text = kTexts[(h >> 20) % 4];

    ReaderView view = before;
    std::string old = wb.CellText(0, row, col);
    EditOutcome first = WriteAndCompare(wb, view, row, col, text);
    // Then the old text back: a second edit, of a workbook this component wrote.
    EditOutcome second;
    if (first.accepted && first.fault.empty()) second = WriteAndCompare(wb, view, row, col, old);
    for (const std::string& fault : {first.fault, second.fault}) {
        if (fault.empty()) continue;
        std::fprintf(stderr, "mark differential: %s\n", fault.c_str());
        std::abort();
    }
}

}  // namespace vexlor::xls::fuzzing

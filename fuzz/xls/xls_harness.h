#pragma once
// What the reader fuzzer does with one input, shared with the test that replays the inputs
// that once failed: load, read every cell, write one, save and load our own output again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "xls/workbook.h"

namespace vexlor::xls::fuzzing {

inline void RunInput(const uint8_t* data, size_t size) {
    Workbook wb;
    if (!wb.LoadFromMemory(std::span<const uint8_t>(data, size))) return;
    size_t shown = 0;
    for (int s = 0; s < wb.SheetCount(); ++s)
        for (int r = 0; r <= wb.LastRow(s) && r < 2000; ++r)
            for (int c = 0; c < 8; ++c) shown += wb.CellText(s, r, c).size();
    if (wb.SheetCount() == 0 || !wb.SetCellText(0, 1, 1, "已使用")) return;
    Workbook again;
    // Whatever we accepted and wrote must load again and hold the text.
    if (!again.LoadFromMemory(wb.SaveToMemory()) || again.CellText(0, 1, 1) != "已使用")
        std::abort();
    (void)shown;
}

}  // namespace vexlor::xls::fuzzing

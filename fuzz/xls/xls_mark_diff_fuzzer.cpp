// libFuzzer target: a mark changes exactly its cell, and the saved workbook loads again and
// reads the same (fuzz/xls/mark_diff_harness.h). Seeds: tests/data/workbooks.
#include "fuzz/xls/mark_diff_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexlor::xls::fuzzing::CheckMark(data, size);
    return 0;
}

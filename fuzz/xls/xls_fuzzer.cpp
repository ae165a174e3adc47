// libFuzzer target for the workbook reader (compound file + BIFF8) and its writer.
// Seeds: tests/data/workbooks (the pool fixtures of every writer).
#include "fuzz/xls/xls_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexlor::xls::fuzzing::RunInput(data, size);
    return 0;
}

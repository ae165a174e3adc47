// The pool operations on a full 65,535-row pool: load and find the first unused identity, and
// mark one row and save. The pool is made by tests/data/workbooks/gen/make_pool.py unless
// VEXLOR_POOL names an existing workbook (then a copy of it is used).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "uidwriter/uid_workbook.h"
#include "xls/workbook.h"

namespace {

namespace fs = std::filesystem;

const fs::path& PoolFile() {
    static const fs::path pool = [] {
        fs::path dir = fs::temp_directory_path() / "vexlor-workbook-bench";
        fs::create_directories(dir);
        fs::path file = dir / "pool.xls";
        if (const char* given = std::getenv("VEXLOR_POOL")) {
            fs::copy_file(given, file, fs::copy_options::overwrite_existing);
        } else if (!fs::exists(file)) {
            std::string cmd = "/usr/bin/python3 " VEXLOR_POOL_SCRIPT " " + file.string();
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        return file;
    }();
    return pool;
}

void BM_LoadAndFindFirstUnused(benchmark::State& state) {
    vexlor::CUidWorkbook ops;
    ops.state().m_strPathField = PoolFile().string();
    for (auto _ : state) {
        int found = -1;
        if (ops.GetValueInfoFromExcelByIndex(1, found) != vexlor::kWorkbookOk || found < 1)
            state.SkipWithError("no unused identity found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LoadAndFindFirstUnused)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MarkAndSave(benchmark::State& state) {
    vexlor::CUidWorkbook ops;
    ops.state().m_strExcelPath = PoolFile().string();
    int mark = 1;
    for (auto _ : state) {
        // Marking and clearing in turn leaves the pool as it was for the next run.
        if (ops.WriteUsedFlagToExcel(60001, mark) != vexlor::kWorkbookOk)
            state.SkipWithError(ops.LastError().c_str());
        mark = 1 - mark;
    }
    if (mark == 0) ops.WriteUsedFlagToExcel(60001, 0);
}
BENCHMARK(BM_MarkAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same without the disk: load, write the mark, build the new file in memory. The
// difference to BM_MarkAndSave is writing and flushing the file.
void BM_MarkInMemory(benchmark::State& state) {
    for (auto _ : state) {
        vexlor::xls::Workbook book;
        if (!book.Load(PoolFile()) || !book.SetCellText(0, 60001, 1, vexlor::kUsedMark))
            state.SkipWithError("cannot load or mark the pool");
        benchmark::DoNotOptimize(book.SaveToMemory());
    }
}
BENCHMARK(BM_MarkInMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

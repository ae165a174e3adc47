// The pool operations on a full 65,535-row pool: load and find the first unused identity, and
// mark one row and save. The pool is made by tests/data/workbooks/gen/make_pool.py unless
// VEXLOR_POOL names an existing workbook (then a copy of it is used).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pool/identity_log.h"
#include "pool/uid_workbook.h"
#include "pool/workbook_pool.h"
#include "xls/pool_lock.h"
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

// What the load costs, side by side: the file read into memory (Workbook::Load, as the pool
// does) and the same file mapped, as an earlier version loaded it. A mapped file that another
// program shortens meanwhile kills the process, which is why the pool reads.
void BM_LoadRead(benchmark::State& state) {
    for (auto _ : state) {
        vexlor::xls::Workbook book;
        if (!book.Load(PoolFile())) state.SkipWithError("cannot load the pool");
        benchmark::DoNotOptimize(book.SheetCount());
    }
}
BENCHMARK(BM_LoadRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadMapped(benchmark::State& state) {
    for (auto _ : state) {
        int fd = ::open(PoolFile().c_str(), O_RDONLY);
        size_t size = fs::file_size(PoolFile());
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) {
            state.SkipWithError("cannot map the pool");
            break;
        }
        vexlor::xls::Workbook book;
        if (!book.LoadFromMemory({static_cast<const uint8_t*>(map), size}))
            state.SkipWithError("cannot load the pool");
        benchmark::DoNotOptimize(book.SheetCount());
        ::munmap(map, size);
    }
}
BENCHMARK(BM_LoadMapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Taking and dropping the pool's lock (0: shared, as a reader; 1: exclusive, as a writer,
// which also looks for an office suite's edit lock), uncontended.
void BM_LockAndUnlock(benchmark::State& state) {
    auto mode = state.range(0) ? vexlor::xls::LockMode::Exclusive : vexlor::xls::LockMode::Shared;
    for (auto _ : state) {
        vexlor::xls::PoolLock lock;
        if (!lock.Lock(PoolFile(), mode, std::chrono::milliseconds(0)))
            state.SkipWithError(lock.Error().c_str());
    }
}
BENCHMARK(BM_LockAndUnlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The workbook's share of one automatic pass of 20 devices: the pass's 20 claims (0: one
// claim for all, one flushed write of 20 "reserved" lines, as the automatic assignment makes
// it; 1: one claim and one flushed line per device, as set-parameters claims), the 20 jobs'
// confirmations, then one accounting: their "used" lines in one flushed write and one save
// of all marks. The pool stays in memory between operations; a fresh copy of the pool per
// run, since each pass uses up 20 rows.
void BM_AutoPassOf20(benchmark::State& state) {
    const bool oneByOne = state.range(0) != 0;
    const fs::path copy = PoolFile().parent_path() / "pass-pool.xls";
    fs::copy_file(PoolFile(), copy, fs::copy_options::overwrite_existing);
    fs::remove(vexlor::IdentityLogPath(copy));
    vexlor::WorkbookPool pool(copy, "bench");
    std::vector<int> marked;
    if (pool.Open(marked) != 0) state.SkipWithError(pool.LastError().c_str());
    int device = 0;
    for (auto _ : state) {
        std::vector<vexlor::PoolClaim> claims;
        for (int k = 0; k < 20; ++k, ++device) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:00:00:%02x:%02x:%02x", (device >> 16) & 255,
                          (device >> 8) & 255, device & 255);
            claims.push_back({{mac, "192.168.1.64"}, -1, {}});
        }
        if (oneByOne) {
            int from = 1;
            for (vexlor::PoolClaim& c : claims) {
                c.result = pool.Claim(c.who, c.identity, from);
                from = c.identity.nRow + 1;
            }
        } else {
            pool.ClaimMany(claims);
        }
        for (const vexlor::PoolClaim& c : claims) {
            if (c.result != 0) {
                state.SkipWithError(pool.LastError().c_str());
                return;
            }
            pool.Confirm(c.identity.nRow, 0);
        }
        if (pool.Persist() != 0) state.SkipWithError(pool.LastError().c_str());
    }
}
BENCHMARK(BM_AutoPassOf20)
    ->ArgName("one_by_one")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

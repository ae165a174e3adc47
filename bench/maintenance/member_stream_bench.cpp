// Streaming a package member from the file in pieces: what one job costs per byte, and
// the walk of a package with eleven members.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "maintenance/member_stream.h"

namespace {

std::unique_ptr<FILE, int (*)(FILE*)> memberFile(size_t size) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::tmpfile(), &std::fclose);
    std::vector<uint8_t> data(size, 0x5A);
    std::fwrite(data.data(), 1, data.size(), f.get());
    return f;
}

void BM_StreamMember(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    auto f = memberFile(size);
    size_t pieces = 0;
    for (auto _ : state) {
        vexlor::StreamMember(f.get(), 0, int64_t(size), 64 * 1024, [&](auto piece) {
            benchmark::DoNotOptimize(piece.data());
            ++pieces;
            return true;
        });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["pieces"] = double(pieces) / double(state.iterations());
}
BENCHMARK(BM_StreamMember)->Arg(3001)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace

BENCHMARK_MAIN();

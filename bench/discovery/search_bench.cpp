// Search benchmarks, side by side in one run:
//  - a burst of 1,000 simulated devices answering within 50 ms: how many are listed;
//  - CPU time of the listener during a 2-second search, beside a literal loop that polls the
//    socket with a 300-microsecond wait;
//  - decoder throughput.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "net/ipv4.h"
#include "sim/fleet.h"

namespace {

using namespace std::chrono_literals;
using namespace vexlor;

// The fleet answers on both ports and the engine is given both through SetPorts, so the benchmarks
// only meet when these two agree.
constexpr int kPort = 35050;
constexpr int kFallback = 35432;

// CPU time of the whole process, every thread included, so a search's figure also counts the
// engine's listener thread as well as the fleet running in the same process.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The fleet answers on both search ports; its replies are spread over `spread`, and 0 means all
// arrive at once.
sim::FleetOptions fleetOptions(std::chrono::milliseconds spread) {
    sim::FleetOptions o;
    o.ports = {kPort, kFallback};
    o.spread = spread;
    return o;
}

void addDevices(sim::Fleet& fleet, int count) {
    uint32_t first = Ipv4ToHostOrder({127, 1, 0, 1});
    for (int k = 0; k < count; ++k) {
        sim::DeviceConfig c;
        c.ip = FormatIpv4(Ipv4FromHostOrder(first + uint32_t(k)));
        c.mac = "02:00:" + std::to_string(100000 + k);
        c.longReply = k % 2 == 1;
        fleet.add(c);
    }
}

SearchIPC& boundEngine(SearchIPC& e) {
    e.SetBindIPAddr("127.0.0.1");
    e.SetBroadcastAddress("127.255.255.255");
    e.SetPorts(kPort, kFallback);
    return e;
}

void BM_BurstOf1000Replies(benchmark::State& state) {
    const int devices = 1000;
    sim::Fleet fleet(fleetOptions(std::chrono::milliseconds(state.range(0))));
    addDevices(fleet, devices);
    if (!fleet.start()) {
        state.SkipWithError("fleet did not start");
        return;
    }
    size_t listed = 0;
    // A fresh engine and list on each pass, so no device listed in one pass counts in the next;
    // the counters report only the last pass.
    for (auto _ : state) {
        SearchIPC engine;
        CDeviceList list;
        SearchOptions o;
        o.collect = 1000ms;
        RunSearch(boundEngine(engine), o, list);
        listed = list.m_CamInfos.size();
        state.counters["receive_buffer_bytes"] = engine.receiveBufferBytes();
    }
    state.counters["devices"] = devices;
    state.counters["listed"] = double(listed);
}
// Argument: the time over which the replies are spread (0: all at once).
BENCHMARK(BM_BurstOf1000Replies)
    ->Arg(50)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The listener of the engine: blocks on its socket for the whole 2-second search.
void BM_ListenerCpu_Blocking(benchmark::State& state) {
    sim::Fleet fleet(fleetOptions(0ms));
    addDevices(fleet, 10);
    fleet.start();
    // Only the one iteration's CPU time is kept; dividing it by the 2-second search gives a share
    // of one core, e.g. 0.02 s of CPU reads as 1%.
    double cpu = 0;
    for (auto _ : state) {
        SearchIPC engine;
        CDeviceList list;
        double before = processCpuSeconds();
        RunSearch(boundEngine(engine), SearchOptions{}, list);
        cpu = processCpuSeconds() - before;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / 2.0;
}
BENCHMARK(BM_ListenerCpu_Blocking)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A literal loop that waits on the socket with a 300-microsecond time-out, for comparison.
void BM_ListenerCpu_Polling300us(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        // Bound to the loopback address with port 0, so the system picks a free port that nobody
        // sends to; the loop then measures only the cost of waking up.
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        double before = processCpuSeconds();
        auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            // select overwrites the set and may change the time-out, so both are rebuilt on every
            // turn.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            // 0 seconds and 300 microseconds.
            timeval tv{0, 300};
            if (::select(fd + 1, &set, nullptr, nullptr, &tv) > 0) {
                char buf[1024];
                ::recv(fd, buf, sizeof buf, 0);
            }
        }
        cpu = processCpuSeconds() - before;
        ::close(fd);
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / 2.0;
}
BENCHMARK(BM_ListenerCpu_Polling300us)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// How long StopListen takes while the listener is blocked on an open socket.
void BM_StopListen(benchmark::State& state) {
    auto request = BuildSearchRequest(kSearchRequestMain);
    for (auto _ : state) {
        SearchIPC engine;
        boundEngine(engine);
        engine.m_bStop = 0;
        engine.StartListen();
        engine.SetSearchData(request);
        engine.StartSearch();
        std::this_thread::sleep_for(5ms);  // the listener is now waiting in the reactor
        // The manual time covers only StopListen, not the start-up or the 5 ms wait before it.
        auto start = std::chrono::steady_clock::now();
        engine.StopListen();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// 50 iterations in each of 3 repetitions; only the aggregates are reported, and a "min" statistic
// is added beside the default ones so the fastest stop can be seen apart from scheduler noise.
BENCHMARK(BM_StopListen)
    ->Iterations(50)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

void BM_DecodeReply(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> replies;
    // One encoded reply of each of the four codes, with the same fields in each.
    for (uint8_t code : {kReplyB3, kReplyC3, kReplyB4, kReplyC4}) {
        ReplyContent c;
        c.code = code;
        c.version = "V1.0.0 build 20150723";
        c.ip = {192, 168, 1, 10};
        c.mac = "00:11:22:33:44:55";
        c.devType = "IPC";
        c.uid = "UID-0000000001";
        c.date = "2015-07-23 14:05:09";
        replies.push_back(EncodeSearchReply(c));
    }
    size_t i = 0;
    for (auto _ : state) {
        // i++ & 3 cycles through indexes 0 to 3, so the four reply forms are decoded in turn.
        auto r = DecodeSearchReply(replies[i++ & 3]);
        benchmark::DoNotOptimize(r);
    }
    // One decoded reply per iteration, so the items rate is decodes per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeReply);

}  // namespace

BENCHMARK_MAIN();

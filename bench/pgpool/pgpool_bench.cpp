// Database pool figures on a local PostgreSQL server:
//   1. claim + confirm round trip of one station (median, 95th percentile)
//   2. 10 stations claiming and confirming 1,000 identities together (wall time, duplicates),
//      and again 1,000 identities each
//   3. claim + confirm in a pool of 1,000,000 identities whose first 999,000 are used
// Usage: pgpool_bench [URL]. Without a URL it runs everything twice, on private servers started
// with the tests' script: one with PostgreSQL's default settings (each commit waits for the
// disk), one with fsync off (the tool's own cost). Each part works in a database of its own,
// created and dropped here.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pgpool/pg_pool.h"
#include "pgpool/pg_schema.h"

namespace {

using namespace vexlor;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy because it sorts. The index is floor(p × n), clamped to n − 1: with 1,000 values, p
// = 0.95 picks index 950 and p = 1.0 picks the maximum. An empty vector gives 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty()
               ? 0
               : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Only a server that this program started (`own`) is stopped by the destructor; one given by URL
// is left running.
struct Server {
    std::filesystem::path state;
    std::string url;  // of the "postgres" database
    bool own = false;
    ~Server() {
        if (own) std::system(("'" + script() + "' stop '" + state.string() + "'").c_str());
    }
    static std::string script() {
        return std::string(VEXLOR_SOURCE_DIR) + "/tests/pgpool/pg_server.sh";
    }
};

std::string withDatabase(const std::string& url, const std::string& db) {
    auto q = url.find('?');
    auto slash = url.rfind('/', q);
    return url.substr(0, slash + 1) + db + (q == std::string::npos ? "" : url.substr(q));
}

// Opens a new connection for each statement and lifts the time-out; a failure is printed with the
// connection's error.
bool run(const std::string& url, const std::string& sql) {
    pg::Connection c;
    if (!c.Open(url) || !c.Run("SET statement_timeout = 0") || !c.Run(sql)) {
        std::fprintf(stderr, "%s\n", c.Error().c_str());
        return false;
    }
    return true;
}

// A new database with `rows` free identities; its URL, or "" on failure.
std::string makePool(const Server& s, const std::string& name, long rows) {
    // FORCE drops the database even while other sessions are connected; this result is ignored, so
    // a database that is absent does not count as a failure.
    run(s.url, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    if (!run(s.url, "CREATE DATABASE " + name)) return {};
    std::string url = withDatabase(s.url, name);
    pg::Connection c;
    std::string error;
    // A million rows take longer than the tool's statement time-out.
    if (!c.Open(url) || !c.Run("SET statement_timeout = 0") || !pg::EnsureSchema(c, error)) {
        std::fprintf(stderr, "schema: %s %s\n", c.Error().c_str(), error.c_str());
        return {};
    }
    // Row g gets uid 'VXLR-g' and a MAC of "02:" plus g as ten zero-padded hex digits: g = 255
    // gives 'VXLR-255' and '02:00000000ff'. VACUUM ANALYZE updates the planner's statistics after
    // the bulk insert.
    if (!c.Run("INSERT INTO vexlor.identities (row_no, uid, mac) SELECT g, 'VXLR-' || g, "
               "'02:' || lpad(to_hex(g), 10, '0') FROM generate_series(1, " +
               std::to_string(rows) + ") g") ||
        !c.Run("VACUUM ANALYZE vexlor.identities")) {
        std::fprintf(stderr, "%s\n", c.Error().c_str());
        return {};
    }
    return url;
}

// One station claims and confirms `count` identities; each round trip's time in `times`.
bool station(const std::string& url, const std::string& name, const std::filesystem::path& dir,
             int count, std::vector<double>& times, std::vector<int>& rows,
             std::vector<double>* claims = nullptr) {
    pg::PgPool pool({url, name, dir});
    if (pool.Open() != pg::kPoolOk) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), pool.LastError().c_str());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        PoolIdentity id;
        // Bytes: the low byte of the station name's hash, then 00, then i's three low bytes;
        // within a station the MACs stay distinct for i below 2^24.
        char mac[32];  // a device of its own for every claim
        std::snprintf(mac, sizeof mac, "02:%02X:00:%02X:%02X:%02X",
                      static_cast<unsigned>(std::hash<std::string>{}(name)&0xFF), (i >> 16) & 0xFF,
                      (i >> 8) & 0xFF, i & 0xFF);
        bool claimed = pool.Claim({mac, "127.0.0.1"}, id) == pg::kPoolOk;
        // A claim's time is recorded even when the claim fails; `times` and `rows` grow only after
        // a successful confirm.
        if (claims) claims->push_back(ms(Clock::now() - t0));
        if (!claimed || pool.Confirm(id.nRow, 0) != pg::kPoolOk) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), pool.LastError().c_str());
            return false;
        }
        times.push_back(ms(Clock::now() - t0));
        rows.push_back(id.nRow);
    }
    return true;
}

void roundTrips(const Server& s, const std::filesystem::path& dir, const char* title, long poolRows,
                long usedFirst, int count) {
    std::string url = makePool(s, "bench_single", poolRows);
    if (url.empty()) return;
    // Marks the first rows used and refreshes the statistics, so each claim must find a free
    // identity beyond them.
    if (usedFirst > 0) {
        run(url, "UPDATE vexlor.identities SET state = 'used' WHERE row_no <= " +
                     std::to_string(usedFirst));
        run(url, "VACUUM ANALYZE vexlor.identities");
    }
    std::vector<double> times, claims;
    std::vector<int> rows;
    station(url, "single", dir, count, times, rows, &claims);
    std::printf(
        "%s: %d claim+confirm, median %.2f ms, p95 %.2f ms, max %.2f ms; "
        "claim alone median %.2f ms\n",
        title, count, percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0),
        percentile(claims, 0.5));
    run(s.url, "DROP DATABASE bench_single WITH (FORCE)");
}

void together(const Server& s, const std::filesystem::path& dir, int stations, int each) {
    // 100 spare identities beyond what the stations claim in total, so the pool never runs dry.
    std::string url = makePool(s, "bench_together", static_cast<long>(stations) * each + 100);
    if (url.empty()) return;
    std::vector<std::vector<double>> times(stations);
    std::vector<std::vector<int>> rows(stations);
    std::vector<std::thread> threads;
    // char rather than bool: vector<bool> packs its flags into shared bits, which threads writing
    // their own flags at the same time would race on.
    std::vector<char> ok(stations, 0);
    auto t0 = Clock::now();
    for (int i = 0; i < stations; ++i)
        threads.emplace_back([&, i] {
            ok[i] = station(url, "station-" + std::to_string(i), dir, each, times[i], rows[i]);
        });
    for (auto& t : threads) t.join();
    double wall = ms(Clock::now() - t0);
    std::set<int> distinct;
    size_t total = 0;
    std::vector<double> all;
    for (int i = 0; i < stations; ++i) {
        // Duplicates are total − distinct: 1,000 rows holding 998 distinct numbers count as 2.
        total += rows[i].size();
        distinct.insert(rows[i].begin(), rows[i].end());
        all.insert(all.end(), times[i].begin(), times[i].end());
    }
    bool allOk = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
    std::printf(
        "%d stations x %d: %zu identities in %.0f ms, %zu duplicates%s; per round trip "
        "median %.2f ms, p95 %.2f ms\n",
        stations, each, total, wall, total - distinct.size(), allOk ? "" : " (a station failed)",
        percentile(all, 0.5), percentile(all, 0.95));
    run(s.url, "DROP DATABASE bench_together WITH (FORCE)");
}

void runAll(const Server& s) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vexlor-pgbench-journals";
    // A single journal folder is shared by every part and is emptied before and after the run.
    std::filesystem::remove_all(dir);
    roundTrips(s, dir, "one station, 10,000-row pool", 10000, 0, 1000);
    together(s, dir, 10, 100);
    together(s, dir, 10, 1000);
    roundTrips(s, dir, "one station, 1,000,000-row pool, first 999,000 used", 1000000, 999000, 500);
    std::filesystem::remove_all(dir);
}

bool startOwn(Server& s, const std::string& name, bool durable) {
    s.state = std::filesystem::temp_directory_path() / name;
    // Set before the start script runs, so the destructor also stops a server whose start failed.
    s.own = true;
    std::string cmd = "'" + Server::script() + "' start '" + s.state.string() + "'" +
                      (durable ? " --durable" : "");
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(s.state / "url")) {
        std::fprintf(stderr, "cannot start a PostgreSQL server\n");
        return false;
    }
    std::ifstream in(s.state / "url");
    std::getline(in, s.url);
    return true;
}

}  // namespace

// With a URL it runs once against that server and leaves it running.
int main(int argc, char** argv) {
    if (argc > 1) {
        Server s;
        s.url = argv[1];
        runAll(s);
        return 0;
    }
    // The durable server comes first; each Server is destroyed at the end of its turn, so it is
    // stopped before the next one starts.
    for (bool durable : {true, false}) {
        std::printf("== server with %s\n",
                    durable ? "PostgreSQL's default settings (each commit waits for the disk)"
                            : "fsync = off (commits do not wait for the disk)");
        Server s;
        if (!startOwn(s, durable ? "vexlor-pgbench-durable" : "vexlor-pgbench-fast", durable))
            return 1;
        runAll(s);
    }
    return 0;
}

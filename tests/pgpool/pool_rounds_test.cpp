// Stations of vexlor-cli uid auto on one database pool, tried as a production line would: the
// server killed and restarted while they run, and an operator taking rows from a running
// station. Whatever happens, no identity is on two devices, every result reaches the pool and
// nothing stays reserved. VEXLOR_POOL_ROUNDS sets the number of rounds (1 by default; the
// figures in docs/POOL-DATABASE.md come from 10).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "pgpool/pg_connection.h"
#include "tests/pgpool/child_process.h"
#include "tests/pgpool/pg_test_server.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/loopback_args.h"
#include "tests/uidwriter_fleet/pool_fixture.h"

namespace vexlor::testing {
namespace {

using namespace std::chrono_literals;

const std::string kOwnDefaultUid = [] {
    char uid[16];
    std::snprintf(uid, sizeof uid, "qr%08d", int(::getpid() % 100000000));
    return std::string(uid);
}();

int Rounds() {
    const char* n = std::getenv("VEXLOR_POOL_ROUNDS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1;
}

const auto& Query = pg::testing::QueryColumn;

class PoolRounds : public ::testing::Test {
  protected:
    void SetUp() override {
        VEXLOR_REQUIRE_PG();
        ::setenv("XDG_STATE_HOME", journals.path().c_str(), 1);
    }
    std::unique_ptr<pg::testing::ChildProcess> Station(const std::string& url,
                                                       const std::string& name, int passes = 25) {
        std::vector<std::string> args = {VEXLOR_BINARY_DIR "/cli/vexlor-cli",
                                         "uid",
                                         "auto",
                                         "--db",
                                         url,
                                         "--station",
                                         name,
                                         "--passes",
                                         std::to_string(passes),
                                         "--default-uid",
                                         kOwnDefaultUid,
                                         "--outage-limit",
                                         "60"};
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        for (const char* a :
             {"--connect-timeout-ms", "1500", "--move-wait-ms", "300", "--period", "0.3"})
            args.push_back(a);
        return std::make_unique<pg::testing::ChildProcess>(args);
    }
    // Imports a pool of 20 identities as a user would; the error text, empty on success.
    static std::string ImportPool(LoopbackLan& lan, const std::string& url) {
        std::ostringstream out, err;
        const auto pool = MakePool(lan.tempPath("pool"), 20).string();
        return cli::Run({"pool", "import", pool, "--db", url}, out, err) == 0 ? "" : err.str();
    }
    // Waits (bounded) until `n` devices carry an identity of the pool.
    static void WaitForServed(LoopbackLan& lan, size_t n) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            size_t served = 0;
            for (auto& d : lan.fleet().devices()) served += d->config().uid != kOwnDefaultUid;
            if (served >= n) return;
            std::this_thread::sleep_for(20ms);
        }
    }
    // Waits for a station; one that ended non-zero (its lines with a text are shown) runs once
    // more, which delivers what it kept and serves what it left. Returns the first exit code.
    int Finish(pg::testing::ChildProcess& station, const std::string& url, const char* name) {
        std::vector<std::string> rest;
        const int code = station.Wait(&rest);
        EXPECT_GE(code, 0) << name << " crashed";
        if (code == 0) return code;
        for (const std::string& line : rest)
            if (line.find("\"text\"") != std::string::npos ||
                line.find("reached") != std::string::npos)
                std::printf("  %s: %s\n", name, line.c_str());
        EXPECT_EQ(Station(url, name, 3)->Wait(), 0) << name << " again";
        return code;
    }
    // Every device served once, the pool's used rows exactly the devices' identities, nothing
    // reserved or set aside.
    static void CheckLine(LoopbackLan& lan, const std::string& url) {
        SettleUidWrites(lan.fleet());
        std::set<std::string> onDevices;
        for (auto& d : lan.fleet().devices()) {
            EXPECT_EQ(d->config().uid.rfind("QKFL-", 0), 0u) << d->config().ip << " not served";
            EXPECT_TRUE(onDevices.insert(d->config().uid).second) << d->config().uid << " twice";
        }
        auto used = Query(url, "SELECT uid FROM vexlor.identities WHERE state = 'used'");
        EXPECT_EQ(std::set<std::string>(used.begin(), used.end()), onDevices);
        EXPECT_EQ(Query(url,
                        "SELECT count(*) FROM vexlor.identities WHERE state IN "
                        "('reserved', 'aside')"),
                  std::vector<std::string>{"0"});
    }
    pg::testing::TempDir journals;
};

// The server goes away for a few seconds while two stations write: each station rides it out
// (or ends non-zero listing what it still holds, delivered by its next run).
TEST_F(PoolRounds, ServerKilledAndRestartedMidRunLosesNothing) {
    pg::testing::OwnServer server;
    ASSERT_TRUE(server.Started());
    for (int round = 0; round < Rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LoopbackLan lan(
            8, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
        const std::string url = pg::testing::FreshDatabase(server.State());
        ASSERT_EQ(ImportPool(lan, url), "");
        auto a = Station(url, "A"), b = Station(url, "B");
        WaitForServed(lan, 1 + size_t(round % 4));
        ASSERT_TRUE(server.Pause());
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 500 * (round % 5)));
        ASSERT_TRUE(server.Resume());
        const int codeA = Finish(*a, url, "A"), codeB = Finish(*b, url, "B");
        std::printf("round %d: station A exit %d, station B exit %d\n", round, codeA, codeB);
        CheckLine(lan, url);
    }
}

// An operator takes every reserved row from two running stations while their jobs write: the
// rows are set aside, no station gets them again, and the stations' own results settle them.
TEST_F(PoolRounds, RowsTakenFromRunningStationsNeverReachTwoDevices) {
    for (int round = 0; round < Rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LoopbackLan lan(
            8, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
        const std::string url = pg::testing::FreshDatabase();
        ASSERT_EQ(ImportPool(lan, url), "");
        auto a = Station(url, "A"), b = Station(url, "B");
        size_t taken = 0;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (taken == 0 && std::chrono::steady_clock::now() < end) {
            for (const std::string& row :
                 Query(url, "SELECT row_no FROM vexlor.identities WHERE state = 'reserved'")) {
                std::ostringstream o, e;
                if (cli::Run({"pool", "release", "--db", url, "--row", row, "--force"}, o, e) == 0)
                    ++taken;
            }
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_GT(taken, 0u) << "no row was caught reserved";
        const int codeA = Finish(*a, url, "A"), codeB = Finish(*b, url, "B");
        std::printf("round %d: %zu rows set aside mid-write; exits %d %d\n", round, taken, codeA,
                    codeB);
        CheckLine(lan, url);
    }
}

}  // namespace
}  // namespace vexlor::testing

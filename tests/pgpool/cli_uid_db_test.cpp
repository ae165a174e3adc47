// vexlor-cli uid auto and uid set with the pool in PostgreSQL: two station processes on one
// database pool serve simulated devices on loopback, and the pool exported back to a workbook
// shows exactly the identities the devices carry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/command.h"
#include "pgpool/pg_connection.h"
#include "pgpool/pg_pool.h"
#include "tests/pgpool/child_process.h"
#include "tests/pgpool/pg_test_server.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/auto_fixture.h"
#include "tests/uidwriter_fleet/loopback_args.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "text/uid_text.h"

namespace vexlor::testing {
namespace {

// This process's devices carry a default UID of their own, so stations of tests running
// elsewhere on this host (same loopback ports) never serve them, and ours serve no others.
const std::string kOwnDefaultUid = [] {
    char uid[16];
    std::snprintf(uid, sizeof uid, "qk%08d", int(::getpid() % 100000000));
    return std::string(uid);
}();

const auto& Query = pg::testing::QueryColumn;

class CliUidDb : public ::testing::Test {
  protected:
    void SetUp() override {
        VEXLOR_REQUIRE_PG();
        // Station journals go to a folder of the test's own.
        ::setenv("XDG_STATE_HOME", journals.path().c_str(), 1);
    }
    // A fresh database holding the workbook pool, imported as a user would.
    std::string ImportedPool(const std::filesystem::path& workbook) {
        std::string url = pg::testing::FreshDatabase();
        std::ostringstream out, err;
        EXPECT_EQ(cli::Run({"pool", "import", workbook.string(), "--db", url}, out, err), 0)
            << err.str();
        return url;
    }
    pg::testing::TempDir journals;
};

TEST_F(CliUidDb, TwoStationsServeEveryDeviceOnceAndTheExportShowsIt) {
    LoopbackLan lan(
        25, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
    const auto workbook = MakePool(lan.tempPath("pool"), 30);
    const std::string url = ImportedPool(workbook);
    auto station = [&](const std::string& name) {
        std::vector<std::string> args = {VEXLOR_BINARY_DIR "/cli/vexlor-cli",
                                         "uid",
                                         "auto",
                                         "--db",
                                         url,
                                         "--station",
                                         name,
                                         "--passes",
                                         "12",
                                         "--default-uid",
                                         kOwnDefaultUid};
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        for (const char* a :
             {"--connect-timeout-ms", "1500", "--move-wait-ms", "300", "--period", "0.3"})
            args.push_back(a);
        return std::make_unique<pg::testing::ChildProcess>(args);
    };
    auto a = station("A"), b = station("B");
    std::vector<std::string> outA, outB;
    EXPECT_GE(a->Wait(&outA), 0);
    EXPECT_GE(b->Wait(&outB), 0);

    // Every device carries its own identity of the pool, and the pool knows each as used.
    std::set<std::string> onDevices;
    SettleUidWrites(lan.fleet());
    for (auto& d : lan.fleet().devices()) {
        EXPECT_EQ(d->config().uid.rfind("QKFL-", 0), 0u) << d->config().ip << " was not served";
        EXPECT_TRUE(onDevices.insert(d->config().uid).second) << d->config().uid << " twice";
    }
    auto used = Query(url, "SELECT uid FROM vexlor.identities WHERE state = 'used'");
    EXPECT_EQ(std::set<std::string>(used.begin(), used.end()), onDevices);
    EXPECT_TRUE(
        Query(url, "SELECT row_no FROM vexlor.identities WHERE state = 'reserved'").empty());
    auto stations = Query(url, "SELECT DISTINCT station FROM vexlor.events WHERE kind = 'confirm'");
    EXPECT_EQ(stations.size(), 2u) << "both stations took part";

    // The archive: a copy of the workbook with exactly those rows marked.
    const auto archive = lan.tempPath("pool") + "/archive.xls";
    std::ostringstream out, err;
    ASSERT_EQ(cli::Run({"pool", "export", workbook.string(), "--db", url, "-o", archive}, out, err),
              0)
        << err.str();
    const PoolCheck c = CheckPool(lan.fleet(), archive);
    EXPECT_EQ(c.served, 25);
    EXPECT_EQ(c.marked, 25);
}

TEST_F(CliUidDb, SetWritesOneRowOnce) {
    LoopbackLan lan(
        1, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
    const std::string url = ImportedPool(MakePool(lan.tempPath("pool"), 5));
    const std::string ip = lan.device(0).config().ip;
    auto run = [&]() {
        std::vector<std::string> args = {"uid", "set", "--db", url, "--row", "2", ip};
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        std::ostringstream out, err;
        int code = cli::Run(args, out, err);
        return std::make_pair(code, out.str() + err.str());
    };
    auto [code, text] = run();
    ASSERT_EQ(code, 0) << text;
    EXPECT_EQ(lan.uidOnceWritten(0), "QKFL-000002-POOL");
    EXPECT_EQ(Query(url, "SELECT state FROM vexlor.identities WHERE row_no = 2"),
              std::vector<std::string>{"used"});
    auto [again, text2] = run();
    EXPECT_EQ(again, 1) << text2;
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run({"uid", "set", ip, "--row", "2"}, out, err), cli::kExitUsage)
        << "a pool is needed: --workbook or --db";
}

// The pool's database goes away while a station runs: no claims meanwhile (said once), the
// station stays on, and serves every device once the database is back; every result reaches
// the pool and nothing stays reserved.
TEST_F(CliUidDb, AStationRidesOutADatabaseOutage) {
    pg::testing::OwnServer server;
    ASSERT_TRUE(server.Started());
    LoopbackLan lan(
        4, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
    const std::string url = pg::testing::FreshDatabase(server.State());
    {
        std::ostringstream out, err;
        ASSERT_EQ(
            cli::Run({"pool", "import", MakePool(lan.tempPath("pool"), 10).string(), "--db", url},
                     out, err),
            0)
            << err.str();
    }
    pg::PgPoolOptions o{url, "line-7", journals.path()};
    o.reconnectPause = std::chrono::milliseconds(100);
    pg::PgPool pool(o);
    ASSERT_EQ(pool.Open(), 0) << pool.LastError();
    ASSERT_TRUE(server.Pause());

    CAutoAssign engine(&pool, LoopbackSearch(lan), FastSettings(lan, kOwnDefaultUid));
    const std::string away = UidText(UidTextId::PoolAway, 1, {"300"});
    std::vector<std::string> messages;
    auto said = [&](const std::string& text) {
        return std::count(messages.begin(), messages.end(), text);
    };
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Status().passes >= 3; }, std::chrono::seconds(120), &messages);
    EXPECT_EQ(said(away), 1);
    EXPECT_TRUE(engine.IsOn()) << "waits for the database";
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(Untouched(lan.log(i))) << "nothing claimed";

    ASSERT_TRUE(server.Resume());
    auto served = [&] {
        for (auto& d : lan.fleet().devices())
            if (d->config().uid == kOwnDefaultUid) return false;
        return engine.Status().running == 0;
    };
    RunUntil(engine, served, std::chrono::seconds(120), &messages);
    engine.SwitchOff();
    RunUntil(
        engine, [&] { return engine.Finished(); }, std::chrono::seconds(60), &messages);
    EXPECT_EQ(said(UidText(UidTextId::PoolBack, 1)), 1);
    EXPECT_TRUE(engine.AllServed());
    SettleUidWrites(lan.fleet());
    std::set<std::string> uids;
    for (auto& d : lan.fleet().devices()) uids.insert(d->config().uid);
    EXPECT_EQ(uids.size(), 4u);
    EXPECT_TRUE(pool.Undelivered().empty());
    EXPECT_EQ(Query(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'used'"),
              std::vector<std::string>{"4"});
    EXPECT_EQ(Query(url, "SELECT count(*) FROM vexlor.identities WHERE state = 'reserved'"),
              std::vector<std::string>{"0"});
}

// An outage longer than the station's limit switches it off, saying so; its devices are not
// served, and the run is no success.
TEST_F(CliUidDb, AnOutageLongerThanTheLimitStopsTheStation) {
    pg::testing::OwnServer server;
    ASSERT_TRUE(server.Started());
    LoopbackLan lan(
        1, [](size_t, sim::DeviceConfig& c) { c.uid = kOwnDefaultUid; }, PortsOfThisProcess());
    const std::string url = pg::testing::FreshDatabase(server.State());
    {
        std::ostringstream out, err;
        ASSERT_EQ(
            cli::Run({"pool", "import", MakePool(lan.tempPath("pool"), 3).string(), "--db", url},
                     out, err),
            0)
            << err.str();
    }
    pg::PgPoolOptions o{url, "line-8", journals.path()};
    o.reconnectPause = std::chrono::milliseconds(100);
    pg::PgPool pool(o);
    ASSERT_EQ(pool.Open(), 0) << pool.LastError();
    ASSERT_TRUE(server.Pause());
    AutoSettings settings = FastSettings(lan, kOwnDefaultUid);
    settings.outageLimit = std::chrono::milliseconds(500);
    CAutoAssign engine(&pool, LoopbackSearch(lan), settings);
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, std::chrono::seconds(120), &messages);
    ASSERT_TRUE(engine.Finished());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        UidText(UidTextId::PoolAwayTooLong, 1, {"0.5"})),
              messages.end());
    EXPECT_FALSE(engine.AllServed());
    EXPECT_TRUE(Untouched(lan.log(0)));
    ASSERT_TRUE(server.Resume());
}

}  // namespace
}  // namespace vexlor::testing

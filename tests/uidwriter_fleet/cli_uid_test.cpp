// vexlor-cli uid auto as a production station runs it: killed in the middle of a pass and
// started again, and two stations on one pool at once. Real processes against simulated
// devices on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "pool/identity_log.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/loopback_args.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "tests/uidwriter_fleet/station_process.h"
#include "uidwriter/typed_identity_log.h"

namespace vexlor::testing {
namespace {

using namespace std::chrono_literals;

void Fleet25(size_t i, sim::DeviceConfig& c) {
    c.uid = kDefaultUid;
    if (i == 3 || i == 17) c.ignoreMoves = 1;
}

TEST(CliUidAuto, KilledDuringAPassAndStartedAgain) {
    LoopbackLan lan(25, Fleet25, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 30);
    Station first = StartStation(pool, "line1", 12, lan.tempPath(""));
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (CountEvents(pool, "reserved") < 8 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(CountEvents(pool, "reserved"), 8) << ReadAll(first.err);
    ::kill(first.pid, SIGKILL);
    ::waitpid(first.pid, nullptr, 0);
    CheckPool(lan.fleet(), pool, false);  // whatever the kill left, nothing is on two devices

    Station again = StartStation(pool, "line1", 12, lan.tempPath(""));
    const int code = Wait(again, 120s);
    EXPECT_EQ(code, 0) << ReadAll(again.err) << ReadAll(again.out);
    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, 25);
    EXPECT_EQ(c.marked, 25);
    const auto results = nlohmann::json::parse(ReadAll(again.out));
    for (const auto& r : results) EXPECT_EQ(r["result"].get<int>(), 0) << r.dump();
}

TEST(CliUidAuto, TwoStationsOnOnePool) {
    LoopbackLan lan(25, Fleet25, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 30);
    Station a = StartStation(pool, "A", 12, lan.tempPath(""));
    Station b = StartStation(pool, "B", 12, lan.tempPath(""));
    const int codeA = Wait(a, 120s), codeB = Wait(b, 120s);
    EXPECT_GE(codeA, 0) << ReadAll(a.err);
    EXPECT_GE(codeB, 0) << ReadAll(b.err);
    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, 25);
    EXPECT_EQ(c.marked, 25);
    EXPECT_EQ(CountEvents(pool, "used"), 25);
    // Both stations took part.
    const std::string log = ReadAll(IdentityLogPath(pool).string());
    EXPECT_NE(log.find(",A,used,"), std::string::npos);
    EXPECT_NE(log.find(",B,used,"), std::string::npos);
}

// A pool that gives one UID to two rows is refused before any device is searched or
// written, naming the rows, the workbook left as it was.
TEST(CliUidAuto, APoolWithASharedUidIsRefused) {
    LoopbackLan lan(
        1, [](size_t, sim::DeviceConfig& c) { c.uid = kDefaultUid; }, PortsOfThisProcess());
    const auto pool = std::filesystem::path(lan.tempPath("dup.xls"));
    std::filesystem::copy_file(
        std::filesystem::path(VEXLOR_TEST_DATA) / "workbooks" / "refused-dup-exact.xls", pool);
    std::vector<std::string> args = {"uid",      "auto", "--workbook",    pool.string(),
                                     "--passes", "1",    "--default-uid", kDefaultUid};
    for (const std::string& a : LoopbackArgs()) args.push_back(a);
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(args, out, err), 1);
    EXPECT_NE(err.str().find("rows 1, 3: the same UID DUP-0001"), std::string::npos) << err.str();
    EXPECT_TRUE(Untouched(lan.log(0)));
}

TEST(CliUidSet, WritesOneRowIntoOneDeviceOnce) {
    LoopbackLan lan(
        1, [](size_t, sim::DeviceConfig& c) { c.uid = kDefaultUid; }, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 5);
    const std::string ip = lan.device(0).config().ip;
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"uid", "set", "--workbook", pool.string(), "--row",
                                         "2",   ip};
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        const int code = cli::Run(args, out, err);
        return std::make_tuple(code, out.str(), err.str());
    };
    auto [refused, o1, e1] = run({"--check-default", "QK" + kDefaultUid.substr(2)});
    EXPECT_EQ(refused, 1);
    EXPECT_NE(o1.find("Not match default UID"), std::string::npos) << o1;
    auto [code, out, err] = run({"--check-default", kDefaultUid, "--date", "2015-07-23"});
    ASSERT_EQ(code, 0) << err << out;
    const auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j[0]["row"].get<int>(), 2);
    EXPECT_EQ(j[0]["uid"].get<std::string>(), "QKFL-000002-POOL");
    EXPECT_EQ(lan.uidOnceWritten(0), "QKFL-000002-POOL");
    EXPECT_EQ(CheckPool(lan.fleet(), pool).marked, 1);
    // Logged as every pool identity: reserved before the job, used after; the refused
    // attempt wrote nothing and logged nothing.
    EXPECT_EQ(CountEvents(pool, "reserved"), 1);
    EXPECT_EQ(CountEvents(pool, "used"), 1);
    auto [again, o2, e2] = run({});  // its UID is handed out now
    EXPECT_EQ(again, 1);
    EXPECT_NE(e2.find("already handed out"), std::string::npos) << e2;
}

// Two devices on one address: naming the address is refused, naming the second by its MAC
// writes into that device only (moved by its MAC to a temporary address and back).
TEST(CliUidSet, DevicesSharingAnAddressAreNamedByMac) {
    LoopbackLan lan(
        2,
        [](size_t i, sim::DeviceConfig& c) {
            c.uid = kDefaultUid;
            if (i == 1) c.ip = c.ip.substr(0, c.ip.rfind('.')) + ".10";
        },
        PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 5);
    auto run = [&](const std::string& device) {
        std::vector<std::string> args = {"uid",   "set", "--workbook", pool.string(),
                                         "--row", "2",   device};
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        std::ostringstream out, err;
        const int code = cli::Run(args, out, err);
        return std::make_tuple(code, out.str(), err.str());
    };
    const std::string shared = lan.device(0).config().ip;
    auto [refused, o1, e1] = run(shared);
    EXPECT_EQ(refused, 1);
    for (size_t i : {0, 1}) EXPECT_NE(e1.find(lan.device(i).config().mac), std::string::npos) << e1;
    EXPECT_EQ(lan.device(0).config().uid, kDefaultUid);
    EXPECT_EQ(lan.device(1).config().uid, kDefaultUid);

    auto [code, out, err] = run(lan.device(1).config().mac);
    ASSERT_EQ(code, 0) << err << out;
    EXPECT_EQ(lan.uidOnceWritten(1), "QKFL-000002-POOL");
    EXPECT_EQ(lan.device(0).config().uid, kDefaultUid);
    EXPECT_TRUE(lan.log(0).uidWritten.empty());
    EXPECT_EQ(lan.log(1).moves.size(), 1u);
    EXPECT_EQ(lan.device(1).config().ip, shared);  // given its own address back
}

// A UID or MAC typed for one device is logged in the user's log of typed identities: one
// line before the write, one with its result.
TEST(CliTypedIdentity, WritesAreLoggedPerUser) {
    StateFolder state;
    LoopbackLan lan(1, nullptr, PortsOfThisProcess());
    const std::string ip = lan.device(0).config().ip;
    const std::string mac = lan.device(0).config().mac;
    for (const std::vector<std::string>& what :
         {std::vector<std::string>{"write-uid", "--uid", "TYPED-0001"},
          std::vector<std::string>{"write-mac", "--mac", "00:1A:2B:00:0F:01"}}) {
        std::vector<std::string> args = what;
        for (const std::string& a : LoopbackArgs()) args.push_back(a);
        args.push_back(ip);
        std::ostringstream out, err;
        EXPECT_EQ(cli::Run(args, out, err), 0) << err.str() << out.str();
    }
    EXPECT_EQ(lan.uidOnceWritten(0), "TYPED-0001");
    IdentityLogReader reader;
    std::vector<LogEntry> lines;
    std::string error;
    ASSERT_TRUE(reader.ReadNew(TypedIdentityLogPath(), lines, error)) << error;
    ASSERT_EQ(lines.size(), 4u);
    for (const LogEntry& e : lines) {
        EXPECT_EQ(e.event, log_event::kTyped);
        EXPECT_EQ(e.deviceMac, mac);
    }
    EXPECT_EQ(lines[0].uid, "TYPED-0001");
    EXPECT_EQ(lines[0].result, kNoResult);
    EXPECT_EQ(lines[1].result, 0);
    EXPECT_EQ(lines[3].mac, "00:1A:2B:00:0F:01");
    EXPECT_EQ(lines[3].result, 0);
}

}  // namespace
}  // namespace vexlor::testing

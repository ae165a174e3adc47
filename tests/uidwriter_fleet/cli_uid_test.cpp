// vexlor-cli uid auto as a production station runs it: killed in the middle of a pass and
// started again, and two stations on one pool at once. Real processes against simulated
// devices on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/loopback_args.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "uidwriter/identity_log.h"

extern char** environ;

namespace vexlor::testing {
namespace {

using namespace std::chrono_literals;

struct Station {
    pid_t pid = -1;
    std::string out, err;
};

Station StartStation(const std::filesystem::path& pool, const std::string& name, int passes,
                     const std::string& outDir) {
    Station s;
    s.out = outDir + "/" + name + ".out";
    s.err = outDir + "/" + name + ".err";
    std::vector<std::string> args = {VEXLOR_BINARY_DIR "/cli/vexlor-cli", "uid", "auto"};
    for (const std::string& a : LoopbackArgs()) args.push_back(a);
    for (const std::string& a : {std::string("--station"), name, std::string("--default-uid"),
                                 kDefaultUid, std::string("--workbook"), pool.string(),
                                 std::string("--passes"), std::to_string(passes)})
        args.push_back(a);
    for (const char* a :
         {"--connect-timeout-ms", "1500", "--move-wait-ms", "300", "--period", "0.3"})
        args.push_back(a);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&s.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return s;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit code, or -1 when it did not end in time (it is killed then).
int Wait(const Station& s, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(s.pid, &status, WNOHANG) == s.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(s.pid, SIGKILL);
    ::waitpid(s.pid, &status, 0);
    return -1;
}

int CountEvents(const std::filesystem::path& pool, const std::string& event) {
    std::ifstream in(IdentityLogPath(pool));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("," + event + ",") != std::string::npos) ++n;
    return n;
}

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
    EXPECT_EQ(lan.device(0).config().uid, "QKFL-000002-POOL");
    EXPECT_EQ(CheckPool(lan.fleet(), pool).marked, 1);
    auto [again, o2, e2] = run({});  // its UID is handed out now
    EXPECT_EQ(again, 1);
    EXPECT_NE(e2.find("already handed out"), std::string::npos) << e2;
}

}  // namespace
}  // namespace vexlor::testing

// What a technician sees while a batch runs and after it: a silent device's wait is shown as
// it happens (also into a pipe), progress reaches 100 %, and every named device gets a line
// of the summary in the order given, also the devices that were left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/command.h"
#include "maintenance/result_codes.h"
#include "tests/pgpool/child_process.h"
#include "tests/sim_maintenance/loopback_cli.h"

namespace vexlor::testing {
namespace {

// How long a child vexlor-cli may take to reach a device (start-up, search, move).
constexpr std::chrono::seconds kStart{30};

std::string cliProgram() {
    return std::string(VEXLOR_BINARY_DIR) + "/cli/vexlor-cli";
}

TEST(ProgressOutput, ASilentDeviceIsShownWaitingWhileItIsSilent) {
    StateFolder state;
    // The second device answers the handshake only after 4 s (the time-out is 10 s).
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        if (i == 1) d.faults = {{sim::MaintenanceStep::Handshake, sim::FaultKind::Slow, -1, 4000}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3000}});
    const std::string mac1 = lan.device(1).config().mac;
    std::vector<std::string> argv = {
        cliProgram(), "upgrade",      "--package",     pkg,
        "--gateway",  lan.address(1), lan.address(11), lan.address(10)};
    for (const std::string& a : LoopbackCliOptions("upgrade"))
        argv.push_back(argv.back() == "--reply-timeout-ms" ? "10000" : a);
    pg::testing::ChildProcess cli(argv);

    // Standard output is a pipe: the line must come while the device is still silent.
    std::vector<std::string> lines;
    std::string line;
    bool waiting = false;
    while (!waiting && cli.ReadLine(line)) {
        lines.push_back(line);
        waiting =
            line.find("waiting for") != std::string::npos &&
            line.find("(" + mac1 + ") to answer the handshake (up to 10 s)") != std::string::npos;
    }
    ASSERT_TRUE(waiting) << "no waiting line";
    EXPECT_EQ(line.rfind(mac1 + " " + lan.address(11), 0), 0u) << line;
    EXPECT_TRUE(lan.device(1).log().members.empty()) << "the line came only after the wait";

    std::vector<std::string> rest;
    EXPECT_EQ(cli.Wait(&rest), 0);
    rest.insert(rest.begin(), lines.begin(), lines.end());
    // Both reach 100 %; the summary lists the devices in the order named.
    for (size_t i : {0, 1}) {
        const std::string prefix =
            lan.device(i).config().mac + " " + lan.address(int(10 + i)) + "  100% Updataed";
        EXPECT_TRUE(std::any_of(rest.begin(), rest.end(), [&](const std::string& l) {
            return l == prefix;
        })) << prefix;
    }
    auto at = [&](const std::string& ip) {
        return std::find_if(rest.begin(), rest.end(), [&](const std::string& l) {
            return l.find("Success!") != std::string::npos && l.find(ip) != std::string::npos;
        });
    };
    ASSERT_NE(at(lan.address(11)), rest.end());
    EXPECT_LT(at(lan.address(11)), at(lan.address(10)));
}

TEST(ProgressOutput, DevicesLeftOutOfABatchGetTheirLineToo) {
    StateFolder state;
    constexpr int kDevices = 22;
    LoopbackLan lan(kDevices);
    std::vector<std::string> args = {"reboot"};
    for (int i = kDevices - 1; i >= 0; --i) args.push_back(lan.address(10 + i));
    const CliOutput o = RunLoopbackCli(args);
    EXPECT_EQ(o.code, 1) << o.err;  // not every device was handled
    const auto j = nlohmann::json::parse(o.out);
    ASSERT_EQ(j.size(), size_t(kDevices));
    int leftOut = 0;
    for (int k = 0; k < kDevices; ++k) {
        EXPECT_EQ(j[k]["ip"], lan.address(10 + kDevices - 1 - k)) << k;
        if (j[k]["result"].is_null()) {
            ++leftOut;
            EXPECT_NE(j[k]["text"].get<std::string>().find("nothing was done"), std::string::npos);
            EXPECT_EQ(lan.log(size_t(kDevices - 1 - k)).tcpReboots, 0) << k;
        } else {
            EXPECT_EQ(j[k]["result"], 0) << k;
        }
    }
    EXPECT_EQ(leftOut, kDevices - 20);
}

// Interrupted twice, the command ends at once: a device whose job had not finished is never a
// success. It is reported cut off, at the address where it really is (the journal knows the
// temporary address its job used), and `restore` brings it home.
TEST(ProgressOutput, ASecondInterruptNeverTurnsAnUnfinishedDeviceIntoASuccess) {
    StateFolder state;
    // A device on the first candidate address that the batch's search does not list (it
    // answers only later): the job finds it there and takes the next address.
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        if (i != 1) return;
        d.ip = d.ip.substr(0, d.ip.rfind('.')) + ".201";
        d.searchFault = sim::SearchFault::NoReply;
    });
    const std::string pkg = lan.writePackage(
        {{"u-boot.bin.img", 3000}, {"web-x.cramfs.img", 3000}, {"/dev/mtd/0", 3000}});
    std::vector<std::string> argv = {cliProgram(), "upgrade",      "--package", pkg,
                                     "--gateway",  lan.address(1), "--json",    lan.address(10)};
    for (const std::string& a : LoopbackCliOptions("upgrade"))
        argv.push_back(argv.back() == "--member-pause-ms" ? "400" : a);
    pg::testing::ChildProcess run(argv);
    lan.logWhen(
        1, [](const sim::DeviceLog& l) { return l.searchRequests > 0; }, kStart);
    lan.device(1).update(
        [](sim::DeviceConfig& c, sim::DeviceLog&) { c.searchFault = sim::SearchFault::None; });
    lan.logWhen(
        0, [](const sim::DeviceLog& l) { return !l.members.empty(); }, kStart);
    if (lan.device(0).log().members.empty()) {
        run.Kill();
        std::vector<std::string> lines;
        run.Wait(&lines);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        const sim::DeviceLog l = lan.device(0).log();
        FAIL() << "the transfer never began: handshakes " << l.handshakes << ", moves "
               << l.moves.size() << ", commands " << l.commands.size() << "\n"
               << all;
    }
    // Two signals at once (two SIGINTs may merge into one while the first is pending).
    run.Signal(SIGINT);
    run.Signal(SIGTERM);
    std::vector<std::string> rest;
    EXPECT_EQ(run.Wait(&rest), cli::kExitInterrupted);
    std::string text;
    for (const std::string& l : rest) text += l + "\n";
    const auto j = nlohmann::json::parse(text.substr(text.find('[')));
    ASSERT_EQ(j.size(), 1u) << text;
    EXPECT_EQ(j[0]["result"], kResultCutOff) << text;
    EXPECT_EQ(j[0]["where"], "temporary") << text;
    // Where it really is: not the planned .201 (another device has it), the one its job used.
    const std::string now = lan.device(0).config().ip;
    EXPECT_EQ(now, lan.address(202));
    EXPECT_EQ(j[0]["now"], now) << text;

    std::vector<std::string> restore = {cliProgram(), "restore"};
    for (const std::string& a : LoopbackCliOptions("restore")) restore.push_back(a);
    EXPECT_EQ(pg::testing::ChildProcess(restore).Wait(), 0);
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
}

// A closed terminal (SIGHUP) stops a batch as Ctrl-C does: the device gets its own address
// back before the command ends.
TEST(ProgressOutput, AClosedTerminalStopsSafely) {
    StateFolder state;
    LoopbackLan lan(1);
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3000}, {"/dev/mtd/0", 3000}});
    std::vector<std::string> argv = {cliProgram(), "upgrade",      "--package", pkg,
                                     "--gateway",  lan.address(1), "--json",    lan.address(10)};
    for (const std::string& a : LoopbackCliOptions("upgrade"))
        argv.push_back(argv.back() == "--member-pause-ms" ? "400" : a);
    pg::testing::ChildProcess run(argv);
    lan.logWhen(
        0, [](const sim::DeviceLog& l) { return !l.members.empty(); }, kStart);
    ASSERT_FALSE(lan.device(0).log().members.empty()) << "the transfer never began";
    run.Signal(SIGHUP);
    EXPECT_EQ(run.Wait(), cli::kExitInterrupted);
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
    EXPECT_EQ(lan.log(0).datagramReboots, 0);
}

// Killed while it writes an identity, a command has already recorded the device's move in the
// journal: `restore` finds the device and brings it home.
TEST(ProgressOutput, AKilledIdentityWriteLeavesNothingThatRestoreCannotSee) {
    for (const char* command : {"write-uid", "write-mac"}) {
        SCOPED_TRACE(command);
        StateFolder state;
        LoopbackLan lan(1);
        std::vector<std::string> argv = {cliProgram(), command};
        if (std::string(command) == "write-uid")
            argv.insert(argv.end(), {"--uid", "KILLED-0001"});
        else
            argv.insert(argv.end(), {"--mac", "00:1A:2B:00:0F:09"});
        argv.push_back(lan.address(10));
        for (const std::string& a : LoopbackCliOptions(command)) argv.push_back(a);
        pg::testing::ChildProcess run(argv);
        lan.logWhen(
            0, [](const sim::DeviceLog& l) { return !l.moves.empty(); }, kStart);
        ASSERT_FALSE(lan.device(0).log().moves.empty()) << "never moved";
        run.Kill();
        run.Wait();
        ASSERT_NE(lan.device(0).config().ip, lan.address(10)) << "left on its temporary address";
        std::vector<std::string> restore = {cliProgram(), "restore"};
        for (const std::string& a : LoopbackCliOptions("restore")) restore.push_back(a);
        EXPECT_EQ(pg::testing::ChildProcess(restore).Wait(), 0);
        EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
    }
}

}  // namespace
}  // namespace vexlor::testing

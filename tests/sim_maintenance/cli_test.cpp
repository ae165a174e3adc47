// The maintenance commands of vexlor-cli, run in-process against simulated devices on the
// loopback adapter.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// Holds what one in-process cli::Run call produced: its exit code and all it wrote to its output
// and error streams, which tests search as text or parse as JSON.
struct Output {
    int code;
    std::string out, err;
};

// Appends the options that aim the command at the loopback adapter, on ports 27050 and 27051, with
// shortened collect, reply and flash timeouts. They go after the caller's arguments, after any
// addresses, and the tests pass, so the parser takes options in any position. Pass device as false
// for package checks, which need no device, and for set-ip, which gives its own adapter and ports.
Output cli(std::vector<std::string> args, bool device = true) {
    if (device) {
        for (const char* a : {"--adapter", "127.0.0.1", "--ports", "27050", "27051", "--collect-ms",
                              "300", "--reply-timeout-ms", "1000", "--flash-timeout-ms", "2000"})
            args.push_back(a);
    }
    // Run writes to these streams, not the process's own, so each call's output stays apart from
    // the test runner's.
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Short move wait, member pause and progress interval keep batch commands quick on the simulator.
// --lang en fixes the message language so tests can match English text.
std::vector<std::string> fast() {
    return {"--move-wait-ms", "20", "--member-pause-ms", "10", "--interval-ms", "50",
            "--lang",         "en"};
}

// Puts b after a. a is taken by value, so the caller's vector is left as it was.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The human table names each member and ends with the verdict, and --json reports the same per
// member. A file that is not a tar exits 1 with the replace-file message.
TEST(CliPackage, CheckPrintsTheTableAndTheVerdict) {
    LoopbackLan lan(0);
    // Only one file is written, yet two members are expected, so the archive holds one member
    // before u-boot.bin.img. Index 1 in the JSON below is that file.
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3001}});
    Output o = cli({"package", "check", pkg}, false);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("u-boot.bin.img"), std::string::npos);
    EXPECT_NE(o.out.find("valid: 2 member(s)"), std::string::npos);

    o = cli({"package", "check", pkg, "--json"}, false);
    const auto j = nlohmann::json::parse(o.out);
    EXPECT_TRUE(j["valid"].get<bool>());
    EXPECT_EQ(j["members"][1]["size"].get<int>(), 3001);
    // u-boot.bin.img is reported at offset 1536 with its 3001-byte size.
    EXPECT_EQ(j["members"][1]["offset"].get<int>(), 1536);

    // A 2000-byte file that is not a tar archive, to make the check fail.
    const std::string bad = lan.tempPath("bad.tar");
    WriteFile(bad, Bytes(2000));
    o = cli({"package", "check", bad, "--lang", "en"}, false);
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.out.find("is not tar"), std::string::npos);
    EXPECT_NE(o.out.find("File error, replace the matching upgrade file!"), std::string::npos);
}

// Devices 0 and 2 are named, device 0 by its MAC and device 2 by its address .12. Device 1 is not
// named and must never be moved.
TEST(CliUpgrade, DevicesByMacAndIpUpgradedWithLanguageAndStandard) {
    LoopbackLan lan(3);
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 100000}, {"/dev/mtd/0", 3001}});
    const Output o = cli(
        with({"upgrade", "--package", pkg, "--language", "French", "--standard", "NTSC",
              "--gateway", lan.address(1), "--json", lan.device(0).config().mac, lan.address(12)},
             fast()));
    ASSERT_EQ(o.code, 0) << o.err;
    const auto j = nlohmann::json::parse(o.out);
    // One JSON line per named device, in the order given, so j[1] is the device named by address.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[1]["ip"], lan.address(12));
    EXPECT_EQ(j[1]["result"], 0);
    EXPECT_EQ(j[1]["text"], "Success!");
    // Indexes 0 and 2 are the two named devices. Each must have received all three members, the
    // chosen language and standard, and exactly one datagram reboot.
    for (size_t i : {size_t(0), size_t(2)}) {
        const sim::DeviceLog log = lan.log(i);
        ASSERT_EQ(log.members.size(), 3u);
        // The last member's CRC must match that of the 3001-byte /dev/mtd/0 content.
        EXPECT_EQ(log.members[2].crc32, Crc32Of(Bytes(3001, 2)));
        EXPECT_EQ(log.language, 7);
        EXPECT_EQ(log.standard, 1);
        EXPECT_EQ(log.datagramReboots, 1);
    }
    // Temporary addresses from the gateway's subnet, .201 upward.
    EXPECT_EQ(lan.log(0).moves, std::vector<std::string>{lan.address(201)});
    // Device 2 is the second device moved, so it gets .202.
    EXPECT_EQ(lan.log(2).moves, std::vector<std::string>{lan.address(202)});
    // Device 1 was not named, so nothing moved it.
    EXPECT_TRUE(lan.log(1).moves.empty());
}

// One of two devices fails at the image reply. The command must then exit 1, the table must show
// both outcomes, and stderr must repeat the failure as MAC, IP and text.
TEST(CliUpgrade, AFailedDeviceFailsTheCommand) {
    // The config hook runs once per device index. Only device 1, at .11, gets the UpgradeFailed
    // fault.
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        if (i == 1) d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 1000}});
    const Output o = cli(with({"upgrade", "--package", pkg, "--gateway", lan.address(1),
                               lan.address(10), lan.address(11)},
                              fast()));
    EXPECT_EQ(o.code, 1);
    // Both outcome messages are matched exactly as the CLI prints them.
    EXPECT_NE(o.out.find("Updataed"), std::string::npos);
    EXPECT_NE(o.out.find("dUpdate Failed!"), std::string::npos);
    EXPECT_NE(o.err.find(lan.device(1).config().mac + " " + lan.address(11) + ": dUpdate Failed!"),
              std::string::npos)
        << o.err;
}

// An unknown --language or --standard value is a usage error with exit 2. An address that no
// device answers at gives exit 1 and is named on stderr.
TEST(CliUpgrade, UsageErrorsAndUnknownDevices) {
    LoopbackLan lan(1);
    EXPECT_EQ(cli({"upgrade", "--language", "Klingon", lan.address(10)}).code, 2);
    EXPECT_EQ(cli({"upgrade", "--standard", "SECAM", lan.address(10)}).code, 2);
    const Output o = cli(with({"reboot", lan.address(99)}, fast()));
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("No device " + lan.address(99)), std::string::npos);
}

// Binds both search ports on loopback before the command runs. The command can open neither, so it
// must stop with kExitPortInUse and its port-taken message, and the device must get no reboot.
TEST(CliSearchPorts, BothPortsTakenStopsTheCommandWithItsReason) {
    LoopbackLan lan(1);
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // 27050 and 27051 are the two ports cli() passes in --ports.
        a.sin_port = htons(static_cast<uint16_t>(27050 + i));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    // The sockets are closed only after Run returns, so both ports stay held for the whole
    // command.
    const Output o = cli(with({"reboot", lan.address(10)}, fast()));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(o.code, cli::kExitPortInUse);
    EXPECT_NE(o.err.find("端口被占用"), std::string::npos) << o.err;
    EXPECT_EQ(lan.log(0).tcpReboots, 0);
}

// The device at .11 must receive the UID, be moved exactly once to a temporary address, and end
// back at .11.
TEST(CliIdentity, WriteUidUsesTheUidWritersAddressRule) {
    LoopbackLan lan(2);
    const Output o = cli({"write-uid", "--uid", "VEXL-42", lan.address(11)});
    EXPECT_EQ(o.code, 0) << o.err;
    const sim::DeviceLog log = lan.log(1);
    EXPECT_EQ(log.uidWritten, "VEXL-42");
    // 206 plus the device's row in the search result: row 0 or 1, as the replies came in.
    ASSERT_EQ(log.moves.size(), 1u);
    EXPECT_TRUE(log.moves[0] == lan.address(206) || log.moves[0] == lan.address(207))
        << log.moves[0];
    // Back at its own address after the write.
    EXPECT_EQ(lan.device(1).config().ip, lan.address(11));
}

// write-identity at the device's own address sends its two commands in order. write-mac with 01 as
// the first MAC byte is refused with result 57 and exit 1.
TEST(CliIdentity, WriteIdentityAtTheDeviceAddressAndRefusedMac) {
    LoopbackLan lan(1);
    Output o =
        cli({"write-identity", "--uid", "VEXL-1", "--mac", "00:11:22:33:44:55", lan.address(10)});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(lan.log(0).commands, (std::vector<int>{0xDB, 0xD0}));
    o = cli({"write-mac", "--mac", "01:11:22:33:44:55", "--json", lan.address(10)});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(nlohmann::json::parse(o.out)[0]["result"], 57);
}

// set-ip is given the adapter and ports directly and names the device by MAC, so cli() adds
// nothing.
TEST(CliSetIp, MovesTheDeviceByItsMac) {
    LoopbackLan lan(1);
    const std::string mac = lan.device(0).config().mac;
    const Output o = cli({"set-ip", "--adapter", "127.0.0.1", "--ports", "27050", "27051", "--mac",
                          mac, "--ip", lan.address(50)},
                         false);
    EXPECT_EQ(o.code, 0) << o.err;
    // The simulated device applies a move on its own thread, so logWhen waits until a move is
    // logged instead of reading the log once.
    EXPECT_EQ(lan.logWhen(0, [](const auto& l) { return !l.moves.empty(); }).moves,
              std::vector<std::string>{lan.address(50)});
}

}  // namespace
}  // namespace vexlor::testing

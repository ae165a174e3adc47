// Requests that make no sense are refused before anything is sent: the devices receive not
// even a search. The adapter is loopback, 127.0.0.1/8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/sim_maintenance/loopback_cli.h"

namespace vexlor::testing {
namespace {

TEST(Refusal, NothingIsSentForARequestThatMakesNoSense) {
    StateFolder state;
    LoopbackLan lan(2);
    const std::string bad = lan.tempPath("bad.tar");
    WriteFile(bad, Bytes(2000));
    const std::string mac0 = lan.device(0).config().mac;
    const std::string dev0 = lan.address(10), dev1 = lan.address(11);
    struct Case {
        std::vector<std::string> args;
        const char* why;  // part of the refusal
    } cases[] = {
        {{"upgrade", dev0}, "nothing to do"},
        {{"upgrade", "--package", lan.tempPath("missing.tar"), dev0}, "not a valid package"},
        {{"upgrade", "--package", bad, dev0}, "not a valid package"},
        {{"upgrade", "--standard", "PAL", "--gateway", "10.1.2.1", dev0}, "outside the subnet"},
        {{"modify-ip", "--ip", lan.address(50), dev0, dev1}, "one device only"},
        {{"modify-ip", "--ip", lan.address(50), mac0, dev1}, "one device only"},
        {{"modify-ip", "--ip", "127.5.0.9", dev0}, "a number that is 0"},
        {{"modify-ip", "--ip", "127.255.255.255", dev0}, "broadcast address"},
        {{"modify-ip", "--ip", "10.1.2.3", dev0}, "outside the subnet"},
        {{"set-ip", "--mac", mac0, "--ip", "127.5.0.9"}, "a number that is 0"},
        {{"set-ip", "--mac", mac0, "--ip", "10.1.2.3"}, "outside the subnet"},
        {{"set-ip", "--mac", mac0, "--ip", "127.255.255.255"}, "broadcast address"},
    };
    for (const Case& c : cases) {
        const CliOutput o = RunLoopbackCli(c.args);
        EXPECT_EQ(o.code, 2) << c.args[0] << " " << c.why << "\n" << o.err;
        EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("nothing was sent"), std::string::npos) << o.err;
    }
    for (size_t i = 0; i < 2; ++i) {
        const sim::DeviceLog l = lan.log(i);
        EXPECT_TRUE(Untouched(l)) << i;
        EXPECT_EQ(l.searchRequests, 0) << i;
    }
}

// A typed address that another device answering the search already has: by the search
// (modify-ip) or by the wire before the datagram (set-ip, which searches for nothing).
TEST(Refusal, TypedAddressOfAnotherDevice) {
    StateFolder state;
    LoopbackLan lan(2);
    const std::string mac0 = lan.device(0).config().mac;
    for (const auto& args :
         {std::vector<std::string>{"modify-ip", "--ip", lan.address(11), lan.address(10)},
          std::vector<std::string>{"set-ip", "--mac", mac0, "--ip", lan.address(11)}}) {
        const CliOutput o = RunLoopbackCli(args);
        EXPECT_EQ(o.code, 1) << args[0] << "\n" << o.err;
        EXPECT_NE(o.err.find(lan.device(1).config().mac), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("nothing was"), std::string::npos) << o.err;
        EXPECT_TRUE(Untouched(lan.log(0))) << args[0];
        EXPECT_TRUE(Untouched(lan.log(1))) << args[0];
    }
}

// Named by its MAC in two spellings and by its address: one device, one job, one line.
TEST(Refusal, TheSameDeviceNamedThriceIsHandledOnce) {
    StateFolder state;
    LoopbackLan lan(2);
    std::string upper = lan.device(0).config().mac;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const CliOutput o = RunLoopbackCli(
        {"reboot", lan.device(0).config().mac, lan.address(10), upper, lan.address(11)});
    ASSERT_EQ(o.code, 0) << o.err;
    const auto j = nlohmann::json::parse(o.out);
    ASSERT_EQ(j.size(), 2u) << o.out;
    EXPECT_EQ(j[0]["ip"], lan.address(10));
    EXPECT_EQ(j[1]["ip"], lan.address(11));
    EXPECT_EQ(lan.logWhen(0, [](const sim::DeviceLog& l) { return l.tcpReboots > 0; }).tcpReboots,
              1);
    EXPECT_EQ(lan.log(0).tcpReboots, 1);
}

}  // namespace
}  // namespace vexlor::testing

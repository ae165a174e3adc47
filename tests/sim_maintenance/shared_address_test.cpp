// Two devices on one address, as new cameras sit on their factory address: every command that
// names one of them by its MAC changes that device only, and naming the shared address is
// refused before anything is sent. On loopback the first device holds the shared address's
// command port, so a connection there always reaches the first device: the wrong one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "maintenance/batch_plan.h"
#include "tests/sim_maintenance/loopback_cli.h"

namespace vexlor::testing {
namespace {

CliOutput cli(const std::vector<std::string>& args) {
    return RunLoopbackCli(args);
}

// Devices 0 and 1 share .10; device 2 is on .12.
LoopbackLan sharedLan() {
    return LoopbackLan(3, [](size_t i, sim::DeviceConfig& d) {
        if (i == 1) d.ip = d.ip.substr(0, d.ip.rfind('.')) + ".10";
    });
}

TEST(SharedAddress, OnlyTheDeviceNamedByItsMacChanges) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the second device's MAC is appended
        std::function<void(LoopbackLan&, const sim::DeviceLog&)> check;
    } cases[] = {
        {"modify-ip",
         {"modify-ip"},
         [](LoopbackLan& lan, const sim::DeviceLog& l) {
             // The first free address from the gateway's subnet, with its own mask and gateway.
             EXPECT_EQ(l.moves, std::vector<std::string>{lan.address(201)});
             ASSERT_EQ(l.networkSettings.size(), 1u);
             EXPECT_EQ(l.networkSettings[0].ip, lan.address(201));
             EXPECT_EQ(l.networkSettings[0].gateway, lan.address(1));
             EXPECT_EQ(lan.device(1).config().ip, lan.address(201));
         }},
        {"reboot",
         {"reboot"},
         [](LoopbackLan&, const sim::DeviceLog& l) {
             EXPECT_EQ(l.datagramReboots, 1);
             EXPECT_EQ(l.tcpReboots, 0);
         }},
        {"factory-default",
         {"factory-default"},
         [](LoopbackLan& lan, const sim::DeviceLog& l) {
             EXPECT_EQ(l.factoryDefaults, 1);
             EXPECT_EQ(l.moves, std::vector<std::string>{lan.address(201)});
             EXPECT_EQ(lan.device(1).config().ip, lan.address(10));  // given back
         }},
        {"upgrade",
         {"upgrade", "--package", "PKG"},
         [](LoopbackLan& lan, const sim::DeviceLog& l) {
             EXPECT_EQ(l.members.size(), 2u);
             EXPECT_EQ(l.datagramReboots, 1);
             EXPECT_EQ(lan.device(1).config().ip, lan.address(10));
         }},
    };
    for (Case& c : cases) {
        StateFolder state;
        LoopbackLan lan = sharedLan();
        const std::string pkg = lan.writePackage({{"u-boot.bin.img", 5000}});
        for (std::string& a : c.args)
            if (a == "PKG") a = pkg;
        c.args.insert(c.args.end(), {"--gateway", lan.address(1), lan.device(1).config().mac});
        const CliOutput o = cli(c.args);
        EXPECT_EQ(o.code, 0) << c.name << "\n" << o.err << o.out;
        c.check(lan, lan.logWhen(1, [](const sim::DeviceLog& l) {
            return l.datagramReboots + l.factoryDefaults + l.networkSettings.size() > 0;
        }));
        EXPECT_TRUE(Untouched(lan.log(0))) << c.name;
        EXPECT_TRUE(Untouched(lan.log(2))) << c.name;
        EXPECT_EQ(lan.device(0).config().ip, lan.address(10)) << c.name;
    }
}

TEST(SharedAddress, NamingTheSharedAddressIsRefusedWithBothMacs) {
    StateFolder state;
    LoopbackLan lan = sharedLan();
    for (const char* command : {"reboot", "factory-default", "modify-ip", "upgrade"}) {
        const std::vector<std::string> args =
            std::string(command) == "upgrade"
                ? std::vector<std::string>{command, "--standard", "PAL", lan.address(10)}
                : std::vector<std::string>{command, lan.address(10)};
        const CliOutput o = cli(args);
        EXPECT_EQ(o.code, 1) << command;
        for (size_t i : {0, 1})
            EXPECT_NE(o.err.find(lan.device(i).config().mac), std::string::npos) << command << "\n"
                                                                                 << o.err;
        EXPECT_NE(o.err.find("Nothing was done"), std::string::npos) << o.err;
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Untouched(lan.log(i))) << i;
}

TEST(SharedAddress, IdentityAtTheSharedAddressGoesByMac) {
    StateFolder state;
    LoopbackLan lan = sharedLan();
    const CliOutput o = cli({"write-identity", "--uid", "VEXL-7", "--mac", "00:11:22:33:44:55",
                             lan.device(1).config().mac});
    EXPECT_EQ(o.code, 0) << o.err << o.out;
    const sim::DeviceLog l = lan.log(1);
    EXPECT_EQ(l.uidWritten, "VEXL-7");
    EXPECT_EQ(l.moves.size(), 1u);
    EXPECT_EQ(lan.device(1).config().ip, lan.address(10));
    EXPECT_TRUE(Untouched(lan.log(0)));
    EXPECT_TRUE(lan.log(0).uidWritten.empty());
}

// The planner marks exactly the rows whose address another listed device has, and a factory
// default by MAC never takes the typed address that every record shares.
TEST(SharedAddress, PlannerMarksSharedRows) {
    std::vector<CamInfo> devices(3);
    const char* ips[] = {"10.0.0.10", "10.0.0.10", "10.0.0.12"};
    for (size_t i = 0; i < 3; ++i) {
        std::memcpy(devices[i].szIp, ips[i], std::strlen(ips[i]) + 1);
        const std::string mac = "00:00:00:00:00:0" + std::to_string(i);
        std::memcpy(devices[i].szMac, mac.c_str(), mac.size() + 1);
    }
    BatchRequest r;
    r.gateway = "10.0.0.1";
    r.fixedDestIp = "10.0.0.99";
    for (int32_t type : {SYSTEM_REBOOT, SYSTEM_DEFAULT, SYSTEM_MODIFY_IP}) {
        r.updateType = type;
        const BatchPlan plan = PlanBatch(devices, {true, true, true}, r);
        ASSERT_EQ(plan.records.size(), 3u) << type;
        EXPECT_EQ(plan.records[0].bByMac, 1);
        EXPECT_EQ(plan.records[1].bByMac, 1);
        EXPECT_EQ(plan.records[2].bByMac, 0);
        const std::string dest0(TextOf(plan.records[0].szDestIp));
        const std::string dest2(TextOf(plan.records[2].szDestIp));
        EXPECT_EQ(dest0, type == SYSTEM_DEFAULT ? "10.0.0.201" : "10.0.0.99") << type;
        EXPECT_EQ(dest2, "10.0.0.99") << type;
    }
}

}  // namespace
}  // namespace vexlor::testing

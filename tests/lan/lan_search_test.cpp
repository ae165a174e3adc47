// The search as on a real LAN: the tool in one network namespace, simulated devices in others,
// half of them answering by broadcast, and a second LAN behind another adapter of the PC.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {
namespace {

constexpr int kDevices = 50;
constexpr int kDevices2 = 3;

class LanSearch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_why = WhyNoNamespaces();
        if (!s_why.empty()) return;
        s_lan = new Lan(kDevices, kDevices2);
        if (!s_lan->up()) return;
        const std::string sim = BuiltProgram("sim/vexlor-sim");
        auto start = [&](const std::string& host, const std::string& ip, bool broadcast) {
            s_lan->spawn(host, sim +
                                   " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1 "
                                   "--duration 120 --long --base-ip " +
                                   ip + (broadcast ? " --broadcast-replies" : ""));
        };
        for (int k = 1; k <= kDevices; ++k)
            start("dev" + std::to_string(k), "10.123.50." + std::to_string(100 + k), k % 2 == 0);
        // The second LAN's devices all answer by broadcast, which reaches the PC's other adapter.
        for (int k = 1; k <= kDevices2; ++k)
            start("xdev" + std::to_string(k), "10.123.51." + std::to_string(100 + k), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    static void TearDownTestSuite() {
        delete s_lan;
        s_lan = nullptr;
    }
    void SetUp() override {
        if (!s_why.empty()) GTEST_SKIP() << s_why;
        ASSERT_TRUE(s_lan->up()) << "the LAN could not be built: " << s_lan->error();
    }

    static std::set<std::string> searchFrom(const std::string& adapter, const std::string& extra,
                                            nlohmann::json* devices = nullptr) {
        int status = -1;
        std::string out = s_lan->exec(
            "pc",
            BuiltProgram("cli/vexlor-cli") + " search --json --adapter " + adapter + " " + extra,
            &status);
        EXPECT_EQ(status, 0) << out;
        auto j = nlohmann::json::parse(out, nullptr, false);
        std::set<std::string> ips;
        if (!j.is_array()) return ips;
        for (const auto& d : j) ips.insert(d.value("ip", ""));
        if (devices) *devices = j;
        return ips;
    }

    static std::set<std::string> lanAddresses(const std::string& net, int count) {
        std::set<std::string> s;
        for (int k = 1; k <= count; ++k) s.insert(net + std::to_string(100 + k));
        return s;
    }

    static inline Lan* s_lan = nullptr;
    static inline std::string s_why;
};

TEST_F(LanSearch, AllDevicesListedWhetherTheyAnswerByUnicastOrBroadcast) {
    nlohmann::json devices;
    auto ips = searchFrom("10.123.50.1", "", &devices);
    EXPECT_EQ(ips, lanAddresses("10.123.50.", kDevices));
    for (const auto& d : devices) {
        EXPECT_EQ(d.value("reply", ""), "0xC3");
        EXPECT_EQ(d.value("mask", ""), "255.0.0.0");
        EXPECT_EQ(d.value("gateway", ""), "10.123.50.1");
    }
}

TEST_F(LanSearch, UidSearchListsEveryDevice) {
    nlohmann::json devices;
    auto ips = searchFrom("10.123.50.1", "--uid", &devices);
    EXPECT_EQ(ips, lanAddresses("10.123.50.", kDevices));
    for (const auto& d : devices) {
        EXPECT_EQ(d.value("reply", ""), "0xC4");
        EXPECT_EQ(d.value("released", ""), "2015-07-23 14:05:09");
        EXPECT_EQ(d.value("uid", "").rfind("VEXL-000000-", 0), 0u);
    }
}

TEST_F(LanSearch, EachAdapterListsOnlyItsOwnLan) {
    // Both searches at once: the second LAN's broadcast replies arrive at the PC while the
    // first adapter's socket is open, and must not be listed there.
    std::set<std::string> first, second;
    std::thread other([&] { second = searchFrom("10.123.51.1", ""); });
    first = searchFrom("10.123.50.1", "");
    other.join();
    EXPECT_EQ(first, lanAddresses("10.123.50.", kDevices));
    EXPECT_EQ(second, lanAddresses("10.123.51.", kDevices2));
}

}  // namespace
}  // namespace vexlor::lan

// Maintenance as on a real LAN: the tool in one network namespace, simulated devices in others.
// The datagrams that move a device by its MAC go out as real broadcasts, and a moved device
// takes its new address on its interface, as a device in the field does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
constexpr int kDevices = 3;

class LanMaintenance : public ::testing::Test {
  protected:
    // The LAN is built once for the whole suite. On an early return, SetUp reports the reason, so
    // it is checked before s_lan is used.
    static void SetUpTestSuite() {
        s_why = WhyNoNamespaces();
        if (!s_why.empty()) return;
        s_dir = fs::temp_directory_path() / ("vexlor-lan-maint-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_lan = new Lan(kDevices, 0);
        if (!s_lan->up()) return;
        const std::string sim = BuiltProgram("sim/vexlor-sim");
        for (int k = 1; k <= kDevices; ++k) {
            s_lan->spawn("dev" + std::to_string(k),
                         sim + " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1" +
                             " --manage-addresses --duration 120 --base-ip " + address(100 + k) +
                             " --state-file " + stateFile(k) +
                             (k == 2 ? " --broadcast-replies" : ""));
        }
        // Gives the simulators time to start listening before the first test sends anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    static void TearDownTestSuite() {
        // Deleting the Lan runs down, which also ends the spawned simulators. When the suite was
        // skipped, s_lan is null and the delete does nothing.
        delete s_lan;
        s_lan = nullptr;
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    void SetUp() override {
        if (!s_why.empty()) GTEST_SKIP() << s_why;
        ASSERT_TRUE(s_lan->up()) << "the LAN could not be built: " << s_lan->error();
    }

    static std::string address(int host) { return "10.123.50." + std::to_string(host); }
    static std::string stateFile(int k) {
        return (s_dir / ("dev" + std::to_string(k) + ".json")).string();
    }
    // stderr is dropped so that the returned output is only the JSON that the tests parse.
    static std::string cli(const std::string& args, int* status) {
        return s_lan->exec("pc",
                           BuiltProgram("cli/vexlor-cli") + " " + args +
                               " --adapter 10.123.50.1 --json 2>/dev/null",
                           status);
    }
    // The simulator rewrites its state file every 250 ms: wait until `ready` holds.
    static nlohmann::json deviceState(int k,
                                      const std::function<bool(const nlohmann::json&)>& ready) {
        return SimulatedDevice(stateFile(k), ready);
    }

    static inline Lan* s_lan = nullptr;
    static inline std::string s_why;
    static inline fs::path s_dir;
};

TEST_F(LanMaintenance, UpgradeMovesEachDeviceToATemporaryAddressAndBack) {
    const fs::path pkg = s_dir / "fw.tar";
    {
        std::ofstream(s_dir / "Install.xml") << "<Install/>\n";
        std::ofstream image(s_dir / "u-boot.bin.img", std::ios::binary);
        // The image is 300000 bytes, the size checked below as the second member received.
        for (int i = 0; i < 300000; ++i) image.put(static_cast<char>(i * 7));
    }
    int status = -1;
    Shell("tar -C " + s_dir.string() + " -cf " + pkg.string() + " Install.xml u-boot.bin.img",
          &status);
    ASSERT_EQ(status, 0);

    std::string out = cli("upgrade --package " + pkg.string() +
                              " --language French --standard PAL --member-pause-ms 200 " +
                              address(101) + " " + address(102),
                          &status);
    ASSERT_EQ(status, 0) << out;
    auto results = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << out;
    // value() defaults to -1, so an entry without a result fails too.
    for (const auto& r : results) EXPECT_EQ(r.value("result", -1), 0) << r.dump();

    // The adapter has no gateway here, so temporary addresses come from its own address,
    // .201 upward in the order in which the devices are listed.
    std::set<std::string> moves;
    for (int k : {1, 2}) {
        // Waits until the device has counted a datagram reboot, which the test treats as the end
        // of its upgrade.
        auto d = deviceState(k, [](const nlohmann::json& dev) {
            return dev["received"].value("datagram_reboots", 0) >= 1;
        });
        const auto& rx = d["received"];
        // Each device must be moved exactly once, to its temporary address.
        ASSERT_EQ(rx["moves"].size(), 1u) << d.dump();
        moves.insert(rx["moves"][0].get<std::string>());
        ASSERT_EQ(rx["members"].size(), 2u) << d.dump();
        EXPECT_EQ(rx["members"][1].value("size", 0), 300000);
        EXPECT_EQ(rx.value("video_standard", -1), 0);
        // The network settings sent back carry the device's own address, and the last check shows
        // it really is back there.
        EXPECT_EQ(rx["network_settings"][0].value("ip", ""), address(100 + k));
        EXPECT_EQ(d.value("ip", ""), address(100 + k));
    }
    // A set is compared, so which device took .201 and which took .202 does not matter.
    EXPECT_EQ(moves, (std::set<std::string>{address(201), address(202)}));
}

TEST_F(LanMaintenance, SetIpByMacReachesADeviceAndTheSearchSeesItMoved) {
    int status = -1;
    // The first device read is enough, since only its MAC is needed.
    std::string mac = deviceState(3, [](const nlohmann::json&) { return true; }).value("mac", "");
    ASSERT_FALSE(mac.empty());
    std::string out = cli("set-ip --mac " + mac + " --ip " + address(150), &status);
    ASSERT_EQ(status, 0) << out;
    // The move is confirmed by the simulator's own state, not by the CLI's exit status alone.
    auto d = deviceState(
        3, [&](const nlohmann::json& dev) { return dev.value("ip", "") == address(150); });
    EXPECT_EQ(d.value("ip", ""), address(150));

    out = cli("search", &status);
    ASSERT_EQ(status, 0) << out;
    auto found = nlohmann::json::parse(out, nullptr, false);
    bool listed = false;
    // The search must list the same MAC at the new address.
    for (const auto& dev : found)
        listed |= dev.value("mac", "") == mac && dev.value("ip", "") == address(150);
    EXPECT_TRUE(listed) << out;
}

}  // namespace
}  // namespace vexlor::lan

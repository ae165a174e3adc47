// Every adapter at once: the tool in a namespace with two adapters on two networks, simulated
// devices on both. One search lists every device once with its adapter; an upgrade reaches
// each device through its own adapter (temporary addresses from that adapter's network) and
// ends with each device's version before and after, in the summary and in the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
// Passed as both arguments to Lan, and the number of dev/xdev pairs spawned: 2 gives the four
// devices both tests expect.
constexpr int kPerLan = 2;
// Without spaces: the command lines go through sh -c in single quotes.
const char* const kOld = "V1.0.0.20150723";
// The simulator reports this version once upgraded, and the tests compare it against
// "version_after".
const char* const kNew = "V2.0.0.20261213";

// One LAN and four simulators are shared by every test of the suite. They are built once in
// SetUpTestSuite, and each test's SetUp skips or fails on its own.
class LanFleet : public ::testing::Test {
  protected:
    // This static hook cannot skip or assert, so it records the reason in `s_why`. After a failed
    // `up()` it returns, and SetUp reports `error()` for each test.
    static void SetUpTestSuite() {
        s_why = WhyNoNamespaces();
        if (!s_why.empty()) return;
        s_dir = fs::temp_directory_path() / ("vexlor-lan-fleet-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_lan = new Lan(kPerLan, kPerLan);
        if (!s_lan->up()) return;
        const std::string sim = BuiltProgram("sim/vexlor-sim");
        for (int k = 1; k <= kPerLan; ++k) {
            for (const char* host : {"dev", "xdev"}) {
                const std::string name = host + std::to_string(k);
                s_lan->spawn(name, sim + " --listen 0.0.0.0 --broadcast 255.255.255.255" +
                                       " --devices 1 --manage-addresses --duration 150" +
                                       " --version " + kOld + " --upgraded-version " + kNew +
                                       " --base-ip " + address(name) + " --state-file " +
                                       stateFile(name));
            }
        }
        // A fixed pause lets the simulators come up before the first search; no state file is
        // checked here.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    static void TearDownTestSuite() {
        // `s_lan` is still null when namespaces were missing, and deleting null does nothing.
        delete s_lan;
        s_lan = nullptr;
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    void SetUp() override {
        if (!s_why.empty()) GTEST_SKIP() << s_why;
        ASSERT_TRUE(s_lan->up()) << "the LAN could not be built: " << s_lan->error();
    }

    // dev1 10.123.50.101, xdev1 10.123.51.101, ...
    static std::string address(const std::string& host) {
        const bool second = host[0] == 'x';
        return std::string(second ? "10.123.51." : "10.123.50.") +
               std::to_string(100 + std::stoi(host.substr(second ? 4 : 3)));
    }
    static std::string stateFile(const std::string& host) {
        return (s_dir / (host + ".json")).string();
    }
    // A state folder of its own: the temporary addresses this test's batches release must not
    // steer the next test's choice (the tool prefers addresses left longer ago).
    static std::string cli(const std::string& args, int* status) {
        // Each call overwrites err.txt, so `errors()` shows only the latest run's stderr.
        return s_lan->exec("pc",
                           "XDG_STATE_HOME=" + (s_dir / "state").string() + " " +
                               BuiltProgram("cli/vexlor-cli") + " " + args +
                               " --adapter all --json 2>" + (s_dir / "err.txt").string(),
                           status);
    }
    static std::string errors() {
        std::ifstream in(s_dir / "err.txt");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static inline Lan* s_lan = nullptr;
    static inline std::string s_why;
    static inline fs::path s_dir;
};

TEST_F(LanFleet, SearchListsBothNetworksOnceEachWithTheirAdapter) {
    int status = -1;
    const std::string out = cli("search --collect-ms 1500", &status);
    ASSERT_EQ(status, 0) << out << errors();
    const auto list = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << out;
    // Keyed by address, so a device listed twice is caught before its entry is overwritten.
    std::map<std::string, std::string> adapterOf;  // device address -> adapter
    for (const auto& d : list) {
        const std::string ip = d.value("ip", "");
        EXPECT_EQ(adapterOf.count(ip), 0u) << "listed twice: " << ip;
        adapterOf[ip] = d.value("adapter", "");
    }
    // The pc's loopback adapter is not searched unless asked for.
    EXPECT_EQ(adapterOf, (std::map<std::string, std::string>{{"10.123.50.101", "10.123.50.1"},
                                                             {"10.123.50.102", "10.123.50.1"},
                                                             {"10.123.51.101", "10.123.51.1"},
                                                             {"10.123.51.102", "10.123.51.1"}}));

    const std::string summary = cli("search --collect-ms 1500 --summary", &status);
    ASSERT_EQ(status, 0) << errors();
    const auto spread = nlohmann::json::parse(summary, nullptr, false);
    // In summary mode the output is one object whose "devices" count must match the four listed
    // above.
    EXPECT_EQ(spread.value("devices", 0), 4) << summary;
}

TEST_F(LanFleet, UpgradeOnBothNetworksReportsEachVersionBeforeAndAfter) {
    {
        std::ofstream(s_dir / "Install.xml") << "<Install/>\n";
        std::ofstream image(s_dir / "u-boot.bin.img", std::ios::binary);
        for (int i = 0; i < 100000; ++i) image.put(static_cast<char>(i * 13));
    }
    const fs::path pkg = s_dir / "fw.tar";
    int status = -1;
    Shell("tar -C " + s_dir.string() + " -cf " + pkg.string() + " Install.xml u-boot.bin.img",
          &status);
    ASSERT_EQ(status, 0);
    const fs::path report = s_dir / "report.json";
    // The addresses alternate between the two networks, so consecutive devices go through
    // different adapters.
    const std::string out =
        cli("upgrade --package " + pkg.string() + " --member-pause-ms 200 --collect-ms 1500" +
                " --settle-s 0 --come-back-s 60 --report " + report.string() +
                " 10.123.50.101 10.123.51.101 10.123.50.102 10.123.51.102",
            &status);
    ASSERT_EQ(status, 0) << out << errors();
    const auto results = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << out;
    ASSERT_EQ(results.size(), 4u) << out;
    for (const auto& r : results) {
        EXPECT_EQ(r.value("result", -1), 0) << r.dump();
        EXPECT_EQ(r.value("version_before", ""), kOld) << r.dump();
        EXPECT_EQ(r.value("version_after", ""), kNew) << r.dump();
        EXPECT_EQ(r.value("check", ""), "changed") << r.dump();
        const std::string ip = r.value("ip", "");
        EXPECT_EQ(r.value("adapter", ""), ip.substr(0, ip.rfind('.')) + ".1") << r.dump();
    }
    // Each device was moved to a temporary address of its own adapter's network.
    for (const char* host : {"dev1", "xdev1"}) {
        // Waits until the simulator has counted at least one datagram reboot, i.e. the upgrade has
        // reached it.
        const auto d = SimulatedDevice(stateFile(host), [](const nlohmann::json& dev) {
            return dev["received"].value("datagram_reboots", 0) >= 1;
        });
        const auto& moves = d["received"]["moves"];
        ASSERT_GE(moves.size(), 1u) << d.dump();
        // The prefix keeps everything up to the last dot ("10.123.50." for dev1), and `rfind(net,
        // 0) == 0` tests that the first move starts with it.
        const std::string net = address(host).substr(0, address(host).rfind('.') + 1);
        EXPECT_EQ(moves[0].get<std::string>().rfind(net, 0), 0u) << d.dump();
        EXPECT_EQ(d.value("version", ""), kNew);
    }
    std::ifstream in(report);
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << errors();
    EXPECT_EQ(doc.value("package", ""), "fw.tar");
    // A SHA-256 digest written as hex is 64 characters long.
    EXPECT_EQ(doc.value("sha256", "").size(), 64u);
    ASSERT_EQ(doc["devices"].size(), 4u);
    for (const auto& d : doc["devices"]) {
        EXPECT_EQ(d.value("version_before", ""), kOld) << d.dump();
        EXPECT_EQ(d.value("version_after", ""), kNew) << d.dump();
        // Each report entry must name its temporary address and both timestamps, not just the
        // versions.
        EXPECT_FALSE(d.value("temporary", "").empty()) << d.dump();
        EXPECT_FALSE(d.value("start", "").empty()) << d.dump();
        EXPECT_FALSE(d.value("end", "").empty()) << d.dump();
    }
}

}  // namespace
}  // namespace vexlor::lan

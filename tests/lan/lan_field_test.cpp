// A technician's bad day on a LAN of network namespaces: 20 devices take an upgrade and the
// run is stopped half-way, by Ctrl-C or by kill -9. Every device must end on its own address
// (at once, or after `vexlor-cli restore`), and no device but the ones named takes firmware.
// A 21st device on the LAN is never named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr int kNamed = 20;
constexpr int kDevices = kNamed + 1;

class LanField : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = WhyNoNamespaces();
        if (!why.empty()) GTEST_SKIP() << why;
        m_dir = fs::temp_directory_path() / ("vexlor-lan-field-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "state");
        m_lan = std::make_unique<Lan>(kDevices, 0);
        ASSERT_TRUE(m_lan->up()) << "the LAN could not be built: " << m_lan->error();
        const std::string sim = BuiltProgram("sim/vexlor-sim");
        for (int k = 1; k <= kDevices; ++k)
            m_lan->spawn("dev" + std::to_string(k),
                         sim + " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1" +
                             " --manage-addresses --duration 110 --base-ip " + address(100 + k) +
                             " --state-file " + stateFile(k));
        writePackage();
        // Every simulator has written its state once: it runs.
        for (int k = 1; k <= kDevices; ++k)
            ASSERT_FALSE(device(k, [](const nlohmann::json&) { return true; }).empty()) << k;
    }
    void TearDown() override {
        m_lan.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    static std::string address(int host) { return "10.123.50." + std::to_string(host); }
    std::string stateFile(int k) const {
        return (m_dir / ("dev" + std::to_string(k) + ".json")).string();
    }
    std::string file(const std::string& name) const { return (m_dir / name).string(); }
    std::string cliCommand(const std::string& args) const {
        return "XDG_STATE_HOME=" + file("state") + " " + BuiltProgram("cli/vexlor-cli") + " " +
               args + " --adapter 10.123.50.1 --json";
    }

    // Three images of 300 kB: with a pause of 500 ms after each member, every job spends
    // two seconds in its transfer.
    void writePackage() {
        std::ofstream(m_dir / "Install.xml") << "<Install/>\n";
        for (const char* name : {"u-boot.bin.img", "web-x.cramfs.img", "root-x.cramfs.img"}) {
            std::ofstream image(m_dir / name, std::ios::binary);
            for (int i = 0; i < 300000; ++i) image.put(static_cast<char>(i * 7 + name[0]));
        }
        int status = -1;
        Shell("tar -C " + m_dir.string() + " -cf " + file("fw.tar") +
                  " Install.xml u-boot.bin.img web-x.cramfs.img root-x.cramfs.img",
              &status);
        ASSERT_EQ(status, 0);
    }

    // Starts the upgrade of the 20 named devices in the background; its process id, exit
    // status, output and errors land in files.
    void startUpgrade() {
        std::string devices;
        for (int k = kNamed; k >= 1; --k) devices += " " + address(100 + k);
        std::ofstream(m_dir / "run.sh")
            << cliCommand("upgrade --package " + file("fw.tar") +
                          " --member-pause-ms 500 --interval-ms 100 --collect-ms 1000" + devices)
            << " >" << file("out.json") << " 2>" << file("err.txt") << " &\n"
            << "echo $! >" << file("pid") << "\nwait $!\necho $? >" << file("rc") << "\n";
        m_lan->spawn("pc", "sh " + file("run.sh"));
    }

    // The device's state once `ready` holds (the simulator rewrites it every 250 ms), or the
    // last one read after `limit`.
    nlohmann::json device(int k, const std::function<bool(const nlohmann::json&)>& ready,
                          std::chrono::milliseconds limit = 5s) const {
        nlohmann::json dev;
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            std::ifstream in(stateFile(k));
            std::stringstream ss;
            ss << in.rdbuf();
            auto j = nlohmann::json::parse(ss.str(), nullptr, false);
            if (j.is_object() && j.contains("devices") && !j["devices"].empty()) {
                dev = j["devices"][0];
                if (ready(dev)) break;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return dev;
    }

    // Waits until some device has taken a member of the package: transfers are running.
    bool waitForTransfers() const {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            for (int k = 1; k <= kNamed; ++k) {
                const auto d = device(
                    k, [](const nlohmann::json&) { return true; }, 0ms);
                if (!d.empty() && d["received"]["members"].size() >= 2) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(m_dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The upgrade's exit status once it has ended (-1 after 40 s).
    int upgradeStatus() const {
        for (int i = 0; i < 400 && read("rc").empty(); ++i) std::this_thread::sleep_for(100ms);
        const std::string rc = read("rc");
        return rc.empty() ? -1 : std::stoi(rc);
    }
    void signalUpgrade(const char* signal) {
        for (int i = 0; i < 50 && read("pid").empty(); ++i) std::this_thread::sleep_for(100ms);
        m_lan->exec("pc", std::string("kill -") + signal + " $(cat " + file("pid") + ")");
    }

    // Every device on its own address, firmware begun at most once per device and never in
    // the device that was not named.
    void expectEveryDeviceHome() const {
        for (int k = 1; k <= kDevices; ++k) {
            const std::string own = address(100 + k);
            const auto d = device(k, [&](const nlohmann::json& j) { return j["ip"] == own; });
            EXPECT_EQ(d.value("ip", ""), own) << "device " << k;
            EXPECT_LE(d["received"].value("upgrades_begun", 0), 1) << "device " << k;
            if (k > kNamed) {
                EXPECT_EQ(d["received"].value("upgrades_begun", -1), 0);
                EXPECT_TRUE(d["received"]["moves"].empty()) << d.dump();
            }
        }
    }

    std::unique_ptr<Lan> m_lan;
    fs::path m_dir;
};

TEST_F(LanField, CtrlCInTheMiddleOfA20DeviceUpgradeLeavesEveryDeviceHome) {
    startUpgrade();
    ASSERT_TRUE(waitForTransfers());
    signalUpgrade("INT");
    EXPECT_EQ(upgradeStatus(), 130) << read("err.txt");
    EXPECT_NE(read("err.txt").find("Interrupted"), std::string::npos) << read("err.txt");

    // The summary: every named device, in the order named, on its own address.
    const auto out = nlohmann::json::parse(read("out.json"), nullptr, false);
    ASSERT_TRUE(out.is_array()) << read("out.json");
    ASSERT_EQ(out.size(), size_t(kNamed));
    int stopped = 0;
    for (int i = 0; i < kNamed; ++i) {
        stopped += out[i]["result"] == 61;
        EXPECT_EQ(out[i]["ip"], address(100 + kNamed - i)) << i;
        EXPECT_EQ(out[i]["where"], "own") << out[i].dump();
        EXPECT_NE(out[i]["restored"], false) << out[i].dump();
    }
    // The interrupt came in the middle: jobs were stopped at a safe point.
    EXPECT_GE(stopped, 1);
    RecordProperty("stopped", stopped);
    expectEveryDeviceHome();
}

TEST_F(LanField, RestoreBringsBackWhatKill9Stranded) {
    startUpgrade();
    ASSERT_TRUE(waitForTransfers());
    signalUpgrade("KILL");
    EXPECT_EQ(upgradeStatus(), 137);
    // Devices in the middle of their transfer sit on temporary addresses now.
    int stranded = 0;
    for (int k = 1; k <= kNamed; ++k) {
        const auto d = device(
            k, [](const nlohmann::json&) { return true; }, 0ms);
        stranded += d.value("ip", "") != address(100 + k);
    }
    EXPECT_GE(stranded, 1);
    RecordProperty("stranded", stranded);

    int status = -1;
    const std::string out =
        m_lan->exec("pc", cliCommand("restore") + " 2>" + file("restore.txt"), &status);
    EXPECT_EQ(status, 0) << out << read("restore.txt");
    const auto j = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(j.is_array()) << out;
    EXPECT_GE(j.size(), size_t(stranded));
    for (const auto& line : j) {
        EXPECT_TRUE(line.value("restored", false)) << line.dump();
        EXPECT_EQ(line["now"], line["own"]) << line.dump();
    }
    expectEveryDeviceHome();

    // Nothing is left to restore.
    const std::string again = m_lan->exec("pc", cliCommand("restore"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(nlohmann::json::parse(again, nullptr, false), nlohmann::json::array()) << again;
}

}  // namespace
}  // namespace vexlor::lan

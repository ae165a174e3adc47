// A device on the same wire as the PC but in another subnet (a camera taken from another site):
// the PC has no route there, so no connection and no unicast datagram reaches its own address.
// Restart, factory default, identity writing, upgrade and the IP change into the PC's subnet
// must still work (by its MAC, at a temporary address of the adapter's subnet where a command
// needs a connection), and "restored" must mean that it was seen at home, asked by broadcast.
// A second device in the PC's subnet is never touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pool/uid_workbook.h"
#include "tests/lan/lan_harness.h"
#include "xls/workbook.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
constexpr const char* kHome = "192.168.77.101";

class LanForeign : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = WhyNoNamespaces();
        if (!why.empty()) GTEST_SKIP() << why;
        m_dir = fs::temp_directory_path() / ("vexlor-lan-foreign-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "state");
        m_lan = std::make_unique<Lan>(2, 0);
        ASSERT_TRUE(m_lan->up()) << "the LAN could not be built: " << m_lan->error();
        int status = -1;
        m_lan->exec("dev1",
                    std::string("ip addr flush dev eth0 && ip addr add ") + kHome +
                        "/24 dev eth0 && ip route replace default dev eth0",
                    &status);
        ASSERT_EQ(status, 0);
        const std::string sim = BuiltProgram("sim/vexlor-sim") +
                                " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1"
                                " --manage-addresses --duration 200 --uid-prefix qk";
        m_lan->spawn("dev1", sim + " --base-ip " + kHome + " --gateway 192.168.77.1" +
                                 " --state-file " + stateFile(1));
        m_lan->spawn("dev2", sim + " --base-ip 10.123.50.102 --state-file " + stateFile(2));
        for (int k : {1, 2})
            ASSERT_FALSE(device(k, [](const nlohmann::json&) { return true; }).empty()) << k;
        std::ofstream(m_dir / "Install.xml") << "<Install/>\n";
        std::ofstream(m_dir / "u-boot.bin.img", std::ios::binary) << std::string(20000, 'u');
        Shell("tar -C " + m_dir.string() + " -cf " + file("fw.tar") +
              " Install.xml u-boot.bin.img");
    }
    void TearDown() override {
        m_lan.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string stateFile(int k) const {
        return (m_dir / ("dev" + std::to_string(k) + ".json")).string();
    }
    std::string file(const std::string& name) const { return (m_dir / name).string(); }
    nlohmann::json device(int k, const std::function<bool(const nlohmann::json&)>& ready) const {
        return SimulatedDevice(stateFile(k), ready);
    }
    // Runs vexlor-cli in the PC; its JSON output (the first record of an array) and status.
    nlohmann::json cli(const std::string& args, int* status) {
        const std::string out = m_lan->exec(
            "pc",
            "XDG_STATE_HOME=" + file("state") + " " + BuiltProgram("cli/vexlor-cli") + " " + args +
                " --adapter 10.123.50.1 --collect-ms 1000 --json 2>" + file("err"),
            status);
        m_lastErr = read("err");
        const auto j = nlohmann::json::parse(out, nullptr, false);
        return j.is_array() && !j.empty() ? j[0] : j;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(m_dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int count(const nlohmann::json& d, const char* what) {
        return d["received"].value(what, 0);
    }
    // The device at its own address once `what` has arrived.
    nlohmann::json homeAfter(const std::function<bool(const nlohmann::json&)>& what) const {
        return device(1, [&](const nlohmann::json& d) { return d["ip"] == kHome && what(d); });
    }

    std::unique_ptr<Lan> m_lan;
    fs::path m_dir;
    std::string m_lastErr;
};

TEST_F(LanForeign, EveryCommandReachesADeviceOfAnotherSubnetAndSeesItHome) {
    int status = -1;
    // No unicast reaches it from the PC: the LAN is what this test is about.
    m_lan->exec("pc", std::string("ping -c 1 -W 1 ") + kHome + " >/dev/null 2>&1", &status);
    ASSERT_NE(status, 0) << "the PC reaches " << kHome << " by unicast";

    auto r = cli("reboot " + std::string(kHome), &status);
    EXPECT_EQ(status, 0) << r.dump() << m_lastErr;
    EXPECT_EQ(r["result"], 0) << r.dump();
    auto d = homeAfter([](const nlohmann::json& j) { return count(j, "datagram_reboots") == 1; });
    EXPECT_EQ(count(d, "datagram_reboots"), 1) << d.dump();

    r = cli("factory-default " + std::string(kHome), &status);
    EXPECT_EQ(status, 0) << r.dump() << m_lastErr;
    EXPECT_EQ(r["result"], 0) << r.dump();
    EXPECT_EQ(r["where"], "own") << r.dump();
    d = homeAfter([](const nlohmann::json& j) { return count(j, "factory_defaults") == 1; });
    EXPECT_EQ(count(d, "factory_defaults"), 1) << d.dump();

    r = cli("write-uid " + std::string(kHome) + " --uid FOREIGN-UID-1", &status);
    EXPECT_EQ(status, 0) << r.dump() << m_lastErr;
    EXPECT_EQ(r["result"], 0) << r.dump();
    d = homeAfter([](const nlohmann::json& j) { return j["uid"] == "FOREIGN-UID-1"; });
    EXPECT_EQ(d["uid"], "FOREIGN-UID-1") << d.dump();

    // The automatic assignment serves it from a pool (the UID just written is the default).
    xls::Workbook book;
    ASSERT_TRUE(book.Load(VEXLOR_TEST_DATA "/workbooks/small-libreoffice.xls")) << book.Error();
    for (int row = 1; row <= book.LastRow(0); ++row) {
        ASSERT_TRUE(book.SetCellText(0, row, kColumnUsedMark, ""));
        ASSERT_TRUE(book.SetCellText(0, row, kColumnUid, "QKFR-" + std::to_string(row)));
        ASSERT_TRUE(book.SetCellText(0, row, kColumnMac, "00:1A:2B:00:00:0" + std::to_string(row)));
    }
    ASSERT_TRUE(book.Save(file("pool.xls"))) << book.Error();
    m_lan->exec("pc",
                "XDG_STATE_HOME=" + file("state") + " " + BuiltProgram("cli/vexlor-cli") +
                    " uid auto --workbook " + file("pool.xls") +
                    " --default-uid FOREIGN-UID-1 --adapter 10.123.50.1 --passes 1 --period 0" +
                    " --station lan --lang en --json >" + file("auto.json") + " 2>&1",
                &status);
    EXPECT_EQ(status, 0) << read("auto.json");
    d = homeAfter([](const nlohmann::json& j) { return j["uid"] == "QKFR-1"; });
    EXPECT_EQ(d["uid"], "QKFR-1") << d.dump() << read("auto.json");
    EXPECT_EQ(d["mac"], "00:1A:2B:00:00:01") << d.dump();

    r = cli("upgrade --package " + file("fw.tar") + " --come-back-s 0 " + kHome, &status);
    EXPECT_EQ(status, 0) << r.dump() << m_lastErr;
    EXPECT_EQ(r["result"], 0) << r.dump();
    EXPECT_EQ(r["restored"], true) << r.dump();
    d = homeAfter([](const nlohmann::json& j) { return count(j, "upgrades_begun") == 1; });
    EXPECT_EQ(count(d, "upgrades_begun"), 1) << d.dump();

    // Nothing is left in the journal: every move above ended at home.
    const std::string left =
        m_lan->exec("pc", "XDG_STATE_HOME=" + file("state") + " " + BuiltProgram("cli/vexlor-cli") +
                              " restore --adapter 10.123.50.1 --collect-ms 500 2>&1");
    EXPECT_NE(left.find("No device is recorded on a temporary address"), std::string::npos) << left;

    // Last, into the PC's subnet: it is then an ordinary device.
    r = cli("modify-ip " + std::string(kHome) + " --ip 10.123.50.60", &status);
    EXPECT_EQ(status, 0) << r.dump() << m_lastErr;
    EXPECT_EQ(r["result"], 0) << r.dump();
    d = device(1, [](const nlohmann::json& j) { return j["ip"] == "10.123.50.60"; });
    EXPECT_EQ(d["ip"], "10.123.50.60") << d.dump();

    // The bystander took nothing.
    const auto other = device(2, [](const nlohmann::json&) { return true; });
    EXPECT_EQ(other["ip"], "10.123.50.102");
    for (const char* what :
         {"datagram_reboots", "tcp_reboots", "factory_defaults", "upgrades_begun"})
        EXPECT_EQ(count(other, what), 0) << what;
    EXPECT_TRUE(other["received"]["moves"].empty()) << other.dump();
}

}  // namespace
}  // namespace vexlor::lan

// Temporary addresses on a LAN of network namespaces, where ARP and ICMP are real: the tool
// moves a device only to an address where nothing answers and that no other instance holds,
// and a second batch right after the first reaches every device although the PC's neighbour
// cache still remembers the devices of the first on the addresses they left.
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

std::string address(int host) {
    return "10.123.50." + std::to_string(host);
}

class TemporaryLan : public ::testing::Test {
  protected:
    // Devices dev1..devN with simulators on .101.., plus whatever `extra` starts.
    void build(int hosts, int devices) {
        m_why = WhyNoNamespaces();
        if (!m_why.empty()) GTEST_SKIP() << m_why;
        m_dir = fs::temp_directory_path() /
                ("vexlor-lan-temp-" + std::to_string(::getpid()) + "-" + std::to_string(hosts));
        fs::create_directories(m_dir);
        m_lan = std::make_unique<Lan>(hosts, 0);
        ASSERT_TRUE(m_lan->up()) << m_lan->error();
        // The ICMP echo probe as on a desktop system that allows it to every user.
        m_lan->exec("pc", "sysctl -qw net.ipv4.ping_group_range=\"0 2147483647\"");
        for (int k = 1; k <= devices; ++k) startDevice(k, address(100 + k), "");
    }
    void TearDown() override {
        m_lan.reset();
        std::error_code ec;
        if (!m_dir.empty()) fs::remove_all(m_dir, ec);
    }
    void startDevice(int k, const std::string& ip, const std::string& more) {
        m_lan->spawn("dev" + std::to_string(k),
                     BuiltProgram("sim/vexlor-sim") +
                         " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1"
                         " --mask 255.255.255.0 --manage-addresses --duration 120 --base-ip " +
                         ip + " --state-file " + stateFile(k) + " " + more);
    }
    std::string stateFile(int k) const {
        return (m_dir / ("dev" + std::to_string(k) + ".json")).string();
    }
    std::string lockFile(const std::string& ip) const {
        return (m_dir / "state" / "vexlor" / "addresses" / address(1) / (ip + ".lock")).string();
    }
    std::string package() {
        const fs::path pkg = m_dir / "fw.tar";
        if (fs::exists(pkg)) return pkg.string();
        std::ofstream(m_dir / "Install.xml") << "<Install/>\n";
        {
            std::ofstream image(m_dir / "u-boot.bin.img", std::ios::binary);
            for (int i = 0; i < 100000; ++i) image.put(static_cast<char>(i * 7));
        }
        Shell("tar -C " + m_dir.string() + " -cf " + pkg.string() + " Install.xml u-boot.bin.img");
        return pkg.string();
    }
    // The CLI's upgrade of the devices at `ips`, as a command line for the pc.
    std::string upgrade(const std::string& ips) {
        return "XDG_STATE_HOME=" + (m_dir / "state").string() + " " +
               BuiltProgram("cli/vexlor-cli") + " upgrade --package " + package() +
               " --member-pause-ms 100 " + ips + " --adapter " + address(1) + " --json";
    }
    nlohmann::json results(const std::string& out) {
        return nlohmann::json::parse(out, nullptr, false);
    }
    // The simulator rewrites its state file every 250 ms: wait until `ready` holds.
    nlohmann::json device(int k, const std::function<bool(const nlohmann::json&)>& ready) {
        nlohmann::json d;
        for (int attempt = 0; attempt < 30; ++attempt) {
            std::ifstream in(stateFile(k));
            std::stringstream ss;
            ss << in.rdbuf();
            auto j = nlohmann::json::parse(ss.str(), nullptr, false);
            if (j.is_object() && j.contains("devices") && !j["devices"].empty()) {
                d = j["devices"][0];
                if (ready(d)) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return d;
    }
    std::vector<std::string> moves(int k, size_t expected) {
        auto d = device(k, [&](const nlohmann::json& j) {
            return j["received"]["moves"].size() >= expected &&
                   j["received"].value("datagram_reboots", 0) >= int(expected);
        });
        std::vector<std::string> out;
        for (const auto& m : d["received"]["moves"]) out.push_back(m.get<std::string>());
        return out;
    }
    // The IPv4 addresses on host k's interface.
    std::set<std::string> addresses(int k) {
        std::string out = m_lan->exec("dev" + std::to_string(k),
                                      "ip -4 -o addr show dev eth0 | awk \"{print \\$4}\"");
        std::set<std::string> set;
        std::stringstream ss(out);
        for (std::string line; std::getline(ss, line);)
            if (!line.empty()) set.insert(line.substr(0, line.find('/')));
        return set;
    }

    std::unique_ptr<Lan> m_lan;
    std::string m_why;
    fs::path m_dir;
};

TEST_F(TemporaryLan, ClashTable) {
    // dev1 is the device upgraded. Around it:
    //   .201 a host that only holds the address (answers ARP and ping, nothing else);
    //   .202 a device that answers no search, so it is in no list;
    //   .203 a device in the list;
    //   .204 claimed by another instance of the tool (its lock is held);
    //   .205 a host that answers nothing but ARP (it cannot send to the PC: ping, the search
    //        and the port probe go unanswered), seen in the PC's neighbour table only;
    // so the first free temporary address is .206.
    build(5, 1);
    m_lan->spawn("dev2", BuiltProgram("sim/vexlor-sim") +
                             " --devices 0 --mask 255.255.255.0 --duration 120 --base-ip " +
                             address(102) + " --hold " + address(201));
    m_lan->exec("dev3", "ip addr add " + address(202) + "/24 dev eth0");
    startDevice(3, address(202), "--fault no-reply");
    m_lan->exec("dev4", "ip addr add " + address(203) + "/24 dev eth0");
    startDevice(4, address(203), "");
    fs::create_directories(fs::path(lockFile(address(204))).parent_path());
    m_lan->spawn("pc", "flock " + lockFile(address(204)) + " sleep 60");
    m_lan->exec("dev5", "ip addr add " + address(205) + "/24 dev eth0 && ip route add blackhole " +
                            address(1) + "/32");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    int status = -1;
    const std::string out = m_lan->exec("pc", upgrade(address(101)) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    auto r = results(out);
    ASSERT_TRUE(r.is_array() && r.size() == 1) << out;
    EXPECT_EQ(r[0].value("result", -1), 0) << out;
    EXPECT_EQ(moves(1, 1), std::vector<std::string>{address(206)});
    // Nothing reached the devices already there.
    for (int k : {3, 4}) {
        auto d = device(k, [](const nlohmann::json&) { return true; });
        EXPECT_TRUE(d["received"]["commands"].empty()) << k << d.dump();
        EXPECT_TRUE(d["received"]["moves"].empty()) << k << d.dump();
    }
    EXPECT_EQ(addresses(1), std::set<std::string>{address(101)});
}

TEST_F(TemporaryLan, TwoInstancesThenABatchRightAfter) {
    build(3, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Two instances at once, each planning .201 for its device.
    int status = -1;
    const std::string both =
        m_lan->exec("pc",
                    "(" + upgrade(address(101)) + " >" + (m_dir / "a.json").string() + " 2>&1 & " +
                        upgrade(address(102)) + " >" + (m_dir / "b.json").string() + " 2>&1; wait)",
                    &status);
    for (const char* name : {"a.json", "b.json"}) {
        std::ifstream in(m_dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        auto r = results(ss.str());
        ASSERT_TRUE(r.is_array() && r.size() == 1) << name << ": " << ss.str();
        EXPECT_EQ(r[0].value("result", -1), 0) << ss.str();
    }
    const auto first1 = moves(1, 1), first2 = moves(2, 1);
    ASSERT_EQ(first1.size(), 1u);
    ASSERT_EQ(first2.size(), 1u);
    EXPECT_NE(first1[0], first2[0]);
    EXPECT_EQ((std::set<std::string>{first1[0], first2[0]}),
              (std::set<std::string>{address(201), address(202)}));

    // Right after: the PC's neighbour cache still sends .201 and .202 to dev1 and dev2.
    const auto start = std::chrono::steady_clock::now();
    const std::string out =
        m_lan->exec("pc", upgrade(address(103) + " " + address(101)) + " 2>/dev/null", &status);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 0) << out;
    auto r = results(out);
    ASSERT_TRUE(r.is_array() && r.size() == 2) << out;
    for (const auto& line : r) {
        EXPECT_EQ(line.value("result", -1), 0) << out;
        EXPECT_EQ(line.value("where", ""), "own") << out;
    }
    // The addresses left a moment ago are not reused while the cache may hold their owners.
    const auto second3 = moves(3, 1), second1 = moves(1, 2);
    ASSERT_EQ(second3.size(), 1u);
    ASSERT_EQ(second1.size(), 2u);
    EXPECT_EQ((std::set<std::string>{second3[0], second1[1]}),
              (std::set<std::string>{address(203), address(204)}));
    EXPECT_LT(took, std::chrono::seconds(40));
    // Nothing is left on a temporary address.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(addresses(k), std::set<std::string>{address(100 + k)});
}

TEST_F(TemporaryLan, AnAddressAHostTakesAfterItWasAskedAheadIsNotUsed) {
    // dev1 and dev2 are upgraded 5 s apart (in the order the search lists them). The batch asks
    // the second job's planned address (.202) from its start, and finds it free. Once the first
    // device has moved, dev3 (a host, no device) takes .202; from then on it answers ARP and
    // ICMP there. The second job reads the verdict right before its move: the host's answers
    // count, so it takes .203, and nothing goes to the host.
    build(3, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const fs::path out = m_dir / "batch.json", err = m_dir / "batch.err";
    m_lan->spawn("pc", "(" + upgrade(address(101) + " " + address(102)) + " --interval-ms 5000 >" +
                           out.string() + " 2>" + err.string() + ")");
    int first = 0;
    for (int waited = 0; first == 0 && waited < 20000; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int k = 1; k <= 2 && first == 0; ++k) {
            std::ifstream in(stateFile(k));
            std::stringstream ss;
            ss << in.rdbuf();
            auto j = nlohmann::json::parse(ss.str(), nullptr, false);
            if (j.is_object() && j.contains("devices") && !j["devices"].empty() &&
                !j["devices"][0]["received"]["moves"].empty())
                first = k;
        }
    }
    ASSERT_NE(first, 0) << "no device was moved";
    m_lan->exec("dev3", "ip addr add " + address(202) + "/24 dev eth0");
    nlohmann::json r;
    for (int waited = 0; waited < 60000; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        r = results(ss.str());
        if (r.is_array() && r.size() == 2) break;
    }
    ASSERT_TRUE(r.is_array() && r.size() == 2) << r.dump() << Shell("cat " + err.string());
    for (const auto& line : r) EXPECT_EQ(line.value("result", -1), 0) << r.dump();
    const int second = 3 - first;
    EXPECT_EQ(moves(first, 1), std::vector<std::string>{address(201)});
    EXPECT_EQ(moves(second, 1), std::vector<std::string>{address(203)});
    EXPECT_EQ(addresses(3).count(address(202)), 1u);
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(addresses(k), std::set<std::string>{address(100 + k)});
}

}  // namespace
}  // namespace vexlor::lan

/*
 * Builds a LAN of network namespaces in a per-process temporary folder, starts simulated devices
 * there that keep rewriting a JSON state file, and runs commands in the background whose pid, exit
 * status, output and errors land in files. Every check works by polling those files, so a missing
 * or half-written file reads as "not yet". `build` must run before any other helper, since they
 * all use `m_lan` and `m_dir`. `TearDown` drops the LAN before it deletes the folder. `round`
 * keeps a per-process counter for each test name.
 */
#include "tests/lan/lan_figures_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/uidwriter_fleet/pool_fixture.h"

namespace vexlor::lan {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void FiguresLan::build(int hosts) {
    const std::string why = WhyNoNamespaces();
    if (!why.empty()) GTEST_SKIP() << why;
    // The pid in the folder name keeps test processes that run at the same time out of each
    // other's files.
    m_dir = fs::temp_directory_path() / ("vexlor-lan-figures-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same pid would hold old dev*.json files that
    // `device` would accept as fresh state.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_lan = std::make_unique<Lan>(hosts, 0);
    ASSERT_TRUE(m_lan->up()) << "the LAN could not be built: " << m_lan->error();
    // The ICMP echo probe, as on a desktop system that allows it to every user.
    m_lan->exec("pc", "sysctl -qw net.ipv4.ping_group_range=\"0 2147483647\"");
}

void FiguresLan::TearDown() {
    m_lan.reset();
    std::error_code ec;
    // `m_dir` stays empty when `build` skipped before assigning it. The error_code overload keeps
    // a failed removal from throwing inside TearDown.
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

void FiguresLan::startDevice(int k, const std::string& more) {
    const std::string state = file("dev" + std::to_string(k) + ".json");
    m_lan->spawn("dev" + std::to_string(k),
                 BuiltProgram("sim/vexlor-sim") +
                     " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1"
                     " --mask 255.255.255.0 --manage-addresses --duration 240 --base-ip " +
                     own(k) + " --state-file " + state + " " + more);
    // The predicate always holds, so this only waits up to 5 s for a state file with a non-empty
    // "devices" array.
    ASSERT_FALSE(device(
                     k, [](const nlohmann::json&) { return true; }, 5s)
                     .empty())
        << "device " << k << " did not start";
}

// Parsing with exceptions off turns a missing or partly written file into a discarded value, which
// simply retries. The result is the first device once `ready` holds, else the last one read, or
// null if none was ever read.
nlohmann::json FiguresLan::device(int k, const std::function<bool(const nlohmann::json&)>& ready,
                                  std::chrono::milliseconds limit) const {
    nlohmann::json dev;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto j = nlohmann::json::parse(read("dev" + std::to_string(k) + ".json"), nullptr, false);
        if (j.is_object() && j.contains("devices") && !j["devices"].empty()) {
            dev = j["devices"][0];
            if (ready(dev)) break;
        }
        // The deadline is checked after a read, so a 0 ms limit still reads exactly once.
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(100ms);
    }
    return dev;
}

nlohmann::json FiguresLan::device(int k) const {
    return device(
        k, [](const nlohmann::json&) { return true; }, 0ms);
}

bool FiguresLan::home(int k, std::chrono::milliseconds limit) const {
    const std::string ip = own(k);
    return device(
               k, [&](const nlohmann::json& d) { return d.value("ip", "") == ip; }, limit)
               .value("ip", "") == ip;
}

// A missing file yields an empty string, which the polling helpers treat as "not written yet".
std::string FiguresLan::read(const std::string& name) const {
    std::ifstream in(m_dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FiguresLan::cli(const std::string& args, const std::string& state,
                            const std::string& adapter) const {
    return "XDG_STATE_HOME=" + file(state) + " " + BuiltProgram("cli/vexlor-cli") + " " + args +
           " --adapter " + adapter + " --json";
}

void FiguresLan::start(const std::string& host, const std::string& tag,
                       const std::string& command) {
    // The pid is written before `wait`, so `signal` targets the command rather than sh. The .rc
    // file only appears once the command has ended; after SIGTERM it reads 143 (128+15).
    std::ofstream(m_dir / (tag + ".sh"))
        << command << " >" << file(tag + ".out") << " 2>" << file(tag + ".err") << " &\n"
        << "echo $! >" << file(tag + ".pid") << "\nwait $!\necho $? >" << file(tag + ".rc") << "\n";
    m_lan->spawn(host, "sh " + file(tag + ".sh"));
    // Waits at most 100 × 50 ms = 5 s, and fails nothing itself. `signal` asserts later if the pid
    // never appeared.
    for (int i = 0; i < 100 && read(tag + ".pid").empty(); ++i) std::this_thread::sleep_for(50ms);
}

void FiguresLan::signal(const std::string& tag, int sig) const {
    const std::string pid = read(tag + ".pid");
    ASSERT_FALSE(pid.empty()) << tag << " has not started";
    ::kill(std::stoi(pid), sig);  // namespaces of the network only: the pid is ours to see
}

int FiguresLan::finished(const std::string& tag, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (read(tag + ".rc").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    const std::string rc = read(tag + ".rc");
    // -1 stands for "still running after `limit`". `stoi` ignores the trailing newline.
    return rc.empty() ? -1 : std::stoi(rc);
}

nlohmann::json FiguresLan::output(const std::string& tag) const {
    return nlohmann::json::parse(read(tag + ".out"), nullptr, false);
}

std::string FiguresLan::package() {
    const fs::path pkg = m_dir / "fw.tar";
    // The package is built at most once per folder, so each test rebuilds it after TearDown.
    if (fs::exists(pkg)) return pkg.string();
    std::ofstream(m_dir / "Install.xml") << "<Install/>\n";
    for (const char* name : {"u-boot.bin.img", "web-x.cramfs.img", "root-x.cramfs.img"}) {
        std::ofstream image(m_dir / name, std::ios::binary);
        for (int i = 0; i < 300000; ++i) image.put(static_cast<char>(i * 7 + name[0]));
    }
    int status = -1;
    Shell("tar -C " + m_dir.string() + " -cf " + pkg.string() +
              " Install.xml u-boot.bin.img web-x.cramfs.img root-x.cramfs.img",
          &status);
    // EXPECT rather than ASSERT, so the path is still returned to the caller.
    EXPECT_EQ(status, 0);
    return pkg.string();
}

std::string FiguresLan::pool(int rows) {
    return testing::MakePool(m_dir, rows).string();
}

nlohmann::json FiguresLan::restore(const std::string& state) {
    int status = -1;
    // Stderr goes to its own file so a failure message can show it next to the unparsable stdout.
    const std::string out =
        m_lan->exec("pc", cli("restore", state) + " 2>" + file("restore.err"), &status);
    auto lines = nlohmann::json::parse(out, nullptr, false);
    if (!lines.is_array()) {
        ADD_FAILURE() << "restore: " << out << read("restore.err");
        return nlohmann::json::array();
    }
    return lines;
}

int FiguresLan::firstAway(int n, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Runs as a do-while so a 0 ms limit still scans once. A device with no state yet (empty ip)
    // is not counted as away.
    do {
        for (int k = 1; k <= n; ++k) {
            const std::string ip = ipOf(k);
            if (!ip.empty() && ip != own(k)) return k;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

int FiguresLan::falseRestores(const nlohmann::json& lines) const {
    int wrong = 0;
    // Each line is copied because the non-const `operator[]` inserts null for a missing
    // "restored", and null is not true, so such lines are skipped.
    for (nlohmann::json line : lines) {
        const int k = deviceOf(line.value("own", ""));
        if (line["restored"] != true || k == 0) continue;
        if (!home(k, 3s)) {
            ++wrong;
            ADD_FAILURE() << "restore claims device " << k << " back, it is at " << ipOf(k);
        }
    }
    return wrong;
}

// Devices are waited on one after another, so the worst case is n × `limit`.
int FiguresLan::notHome(int n, std::chrono::milliseconds limit) const {
    int away = 0;
    for (int k = 1; k <= n; ++k) {
        if (home(k, limit)) continue;
        ++away;
        ADD_FAILURE() << "device " << k << " is at " << ipOf(k) << ", not at " << own(k) << ": "
                      << device(k).dump();
    }
    return away;
}

int FiguresLan::deviceOf(const std::string& ip) {
    const std::string prefix = "10.123.50.";
    if (ip.rfind(prefix, 0) != 0) return 0;
    const int host = std::atoi(ip.c_str() + prefix.size());
    return host > 100 && host < 200 ? host - 100 : 0;
}

void FiguresLan::figure(const std::string& name, int devices, int failures,
                        const std::map<std::string, int>& more) {
    std::string line = "FIGURE " + name + " devices=" + std::to_string(devices) +
                       " failures=" + std::to_string(failures);
    // A std::map iterates in key order, so the keys in the printed line come out sorted.
    for (const auto& [key, value] : more) {
        line += " " + key + "=" + std::to_string(value);
        RecordProperty(key, value);
    }
    std::cout << line << std::endl;
}

int FiguresLan::round(const std::string& name) {
    // Runs in separate processes count on from VEXLOR_FIGURES_ROUND.
    static std::map<std::string, int> rounds;
    const char* first = std::getenv("VEXLOR_FIGURES_ROUND");
    // With VEXLOR_FIGURES_ROUND=3, the first call for a name returns 3 and the second returns 4.
    return (first ? std::atoi(first) : 0) + rounds[name]++;
}

}  // namespace vexlor::lan

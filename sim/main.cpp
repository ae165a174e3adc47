// vexlor-sim: a fleet of simulated devices on loopback or on an adapter.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "net/interfaces.h"
#include "net/ipv4.h"
#include "sim/device_state_json.h"
#include "sim/fleet.h"
#include "sim/fleet_file.h"
#include "trace/trace.h"

namespace {
// Set by the SIGINT/SIGTERM handler and polled by the main loop every 50 ms.
std::atomic<bool> g_quit{false};
void onSignal(int) {
    g_quit = true;
}

// An address put on the interface that holds `base` for as long as the object lives: the host
// answers ARP and ICMP for it and nothing else.
class HeldAddress {
  public:
    HeldAddress(const std::string& ip, const std::string& base, const std::string& mask) {
#ifndef _WIN32
        auto m = vexlor::ParseIpv4(mask);
        if (ip.empty() || !vexlor::ParseIpv4(ip) || !m) return;
        const std::string ifname = vexlor::InterfaceNameForAddress(base);
        if (ifname.empty()) return;
        m_spec = ip + "/" + std::to_string(std::popcount(vexlor::Ipv4ToHostOrder(*m))) + " dev " +
                 ifname;
        // Only a zero exit status of the command counts as held; on Windows the address is never
        // held.
        m_ok = std::system(("ip addr add " + m_spec + " >/dev/null 2>&1").c_str()) == 0;
#else
        (void)ip, (void)base, (void)mask;
#endif
    }
    ~HeldAddress() {
        // Only an address this object added is deleted, so one that was already present when the
        // add failed is left in place.
        if (m_ok) (void)std::system(("ip addr del " + m_spec + " >/dev/null 2>&1").c_str());
    }
    bool ok() const {
        return m_ok;
    }

  private:
    std::string m_spec;
    bool m_ok = false;
};
// Each device holds four descriptors (its command server, its wake-up descriptor and a socket
// per search port on its own address): a large fleet needs more than the usual limit. Raises
// the limit as far as the process may and returns how many devices can have them all.
size_t DevicesWithCommands(size_t devices) {
#ifndef _WIN32
    // kSpare keeps descriptors free beyond the per-device ones. Example: 20000 devices want 20000
    // × 4 + 256 = 80256.
    constexpr rlim_t kPerDevice = 4, kSpare = 256;
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return devices;
    const rlim_t wanted = rlim_t(devices) * kPerDevice + kSpare;
    if (r.rlim_cur < wanted) {
        rlimit more = r;
        more.rlim_cur = wanted;
        // If raising the hard limit is refused, the retry asks for the wanted soft limit capped at
        // the existing hard limit.
        more.rlim_max = std::max(r.rlim_max, wanted);  // a privileged process only
        if (setrlimit(RLIMIT_NOFILE, &more) != 0) {
            more.rlim_cur = std::min(wanted, r.rlim_max);
            more.rlim_max = r.rlim_max;
            setrlimit(RLIMIT_NOFILE, &more);
        }
        // Re-read, because either setrlimit may have failed and only the limit now in force
        // decides the result.
        getrlimit(RLIMIT_NOFILE, &r);
    }
    // Example: a limit of 1024 gives (1024 − 256) / 4 = 192 devices; a limit of 256 or less gives
    // 0. A failed getrlimit above counts every device as served.
    return r.rlim_cur <= kSpare ? 0 : std::min<size_t>(devices, (r.rlim_cur - kSpare) / kPerDevice);
#else
    return devices;
#endif
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vexlor;
    using namespace vexlor::sim;
    CLI::App app{
        "vexlor-sim: simulated network video devices that answer the tool's search and "
        "maintenance commands.\n\n"
        "On loopback (the default) the devices take the addresses 127.0.0.10, .11, ... and\n"
        "answer the search that vexlor-cli sends on the loopback adapter:\n"
        "  vexlor-sim --devices 3 &\n"
        "  vexlor-cli search --adapter 127.0.0.1\n"
        "Inside a network namespace, listen on 0.0.0.0 and reply to 255.255.255.255:\n"
        "  vexlor-sim --listen 0.0.0.0 --broadcast 255.255.255.255 --base-ip 10.1.2.101 ...\n"
        "A fleet can also be described in a JSON file (--file); see sim/fleet_file.h.",
        "vexlor-sim"};
    int count = 3;
    std::string baseIp = "127.0.0.10";
    std::string file, faultName = "none", type = "IPC", version = "V1.0.0 build 20150723";
    std::string uidPrefix = "VEXL-000000-", released = "2015-07-23 14:05:09";
    std::string mask = "255.0.0.0", gateway;
    bool longReply = false, broadcastReply = false, trace = false;
    unsigned block = 96;
    int spreadMs = 0, delayMs = 0;
    double duration = 0;
    FleetOptions options;
    app.add_option("--devices", count, "number of devices (default 3)")
        ->check(CLI::Range(0, 20000));
    // Besides numbering the generated devices, this address picks the interface for --hold, even
    // with --file.
    app.add_option("--base-ip", baseIp, "address of the first device; the others count up");
    app.add_option("--file", file, "JSON file describing the fleet (replaces --devices)");
    app.add_option("--listen", options.listenAddress, "address the search sockets bind to");
    app.add_option("--broadcast", options.broadcastAddress, "destination of broadcast replies");
    app.add_option("--type", type, "device type text (3 characters)");
    app.add_option("--version", version, "firmware version text");
    // Taken from DeviceConfig so the help text shows the real default.
    std::string upgradedVersion = DeviceConfig{}.upgradedVersion;
    int restartMs = 0;
    app.add_option("--upgraded-version", upgradedVersion,
                   "version a device runs after a good upgrade and a restart, unless the install "
                   "description names one (default: " +
                       upgradedVersion + "; '' keeps the version)");
    app.add_option("--restart-ms", restartMs,
                   "a restarted device answers no search for this long (default 0)")
        ->check(CLI::Range(0, 3600000));
    app.add_option("--uid-prefix", uidPrefix, "UID of device k is this prefix + k (8 digits)");
    app.add_option("--released", released, "release date text 'YYYY-MM-DD hh:mm:ss'");
    app.add_option("--mask", mask, "subnet mask of every device");
    app.add_option("--gateway", gateway,
                   "gateway of every device (default: the first address of its /24)");
    app.add_flag("--long", longReply, "answer with the long replies C3/C4 (default B3/B4)");
    app.add_option("--block", block, "B3 device block length: 96 or 104")
        ->check(CLI::IsMember({96u, 104u}));
    app.add_flag("--broadcast-replies", broadcastReply, "answer by broadcast instead of unicast");
    app.add_option("--fault", faultName,
                   "search fault of every device: none, no-reply, wrong-length, wrong-marker, "
                   "truncated, duplicate");
    app.add_option("--delay-ms", delayMs, "delay before each device answers");
    app.add_option("--spread-ms", spreadMs, "spread the fleet's replies over this time");
    app.add_option("--duration", duration, "seconds to run (default: until interrupted)");
    app.add_flag("--trace", trace, "diagnostic trace on standard error");
    std::string stateFile, languages, separator = "|";
    std::vector<std::string> maintenanceFaults;
    bool refuseTcp = false;
    app.add_option("--state-file", stateFile,
                   "keep a JSON record of every device and what it received in this file");
    app.add_option("--maintenance-fault", maintenanceFaults,
                   "fault of every device in the maintenance conversation, STEP:KIND[:MEMBER"
                   "[:DELAY_MS]]; steps handshake, install, ready, image-data, image, "
                   "language-list; kinds no-reply, close, status0, f0, slow, bad-code");
    app.add_option("--languages", languages, "menu languages the devices offer, comma-separated");
    app.add_option("--language-separator", separator, "separator of the language list: | or &&")
        ->check(CLI::IsMember({"|", "&&"}));
    app.add_flag("--refuse-tcp", refuseTcp, "devices accept no command connection");
    bool ignoreNetworkSettings = false;
    app.add_flag(
        "--ignore-network-settings", ignoreNetworkSettings,
        "a broken command server: devices take set-network commands and keep their address");
    int ignoreMoves = 0, followMoves = -1, thenMiss = -1;
    app.add_option("--ignore-moves", ignoreMoves,
                   "devices miss this many set-IP datagrams (by MAC) before they follow them")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--follow-moves", followMoves,
                   "devices follow this many set-IP datagrams, then miss every later one "
                   "(default -1: all)")
        ->check(CLI::Range(-1, 1000000));
    app.add_option("--then-miss", thenMiss,
                   "with --follow-moves: miss this many later datagrams, then follow every one "
                   "again (default -1: miss all)")
        ->check(CLI::Range(-1, 1000000));
    bool ignoreUnicast = false;
    app.add_flag("--ignore-unicast-search", ignoreUnicast,
                 "devices answer a search sent to all, not one sent to their own address");
    std::string hold;
    app.add_option("--hold", hold,
                   "also put this address on the interface of --base-ip and answer nothing on "
                   "it, as a host that only holds the address (network namespaces; needs "
                   "privileges)");
    std::vector<uint16_t> ports;
    // Exactly two values are required when the option is given.
    app.add_option("--ports", ports, "search/datagram port and its fallback (5050 15432)")
        ->expected(2);
    app.add_flag("--manage-addresses", options.commands.manageAddresses,
                 "add addresses the devices are moved to (network namespaces; needs privileges)");
    // Returns from main on a parse error or after printing help.
    CLI11_PARSE(app, argc, argv);
    if (trace) EnableTrace();

    std::vector<DeviceConfig> configs;
    // The file replaces the whole FleetOptions and every per-device flag. Values given with
    // --listen, --broadcast and --manage-addresses are overwritten by the file's options. Only
    // --ports, --hold and --state-file still apply.
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "vexlor-sim: cannot read " << file << "\n";
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string why;
        auto desc = ParseFleetFile(ss.str(), &why);
        if (!desc) {
            std::cerr << "vexlor-sim: " << file << ": " << why << "\n";
            return 2;
        }
        options = desc->options;
        configs = desc->devices;
    } else {
        auto fault = ParseSearchFault(faultName);
        auto base = ParseIpv4(baseIp);
        if (!fault || !base) {
            // When the fault name is bad, "--fault" is reported even if the base address is bad
            // too.
            std::cerr << "vexlor-sim: bad " << (fault ? "--base-ip" : "--fault") << "\n";
            return 2;
        }
        uint32_t first = Ipv4ToHostOrder(*base);
        for (int k = 0; k < count; ++k) {
            DeviceConfig c;
            c.ip = FormatIpv4(Ipv4FromHostOrder(first + uint32_t(k)));
            c.mac = MacForAddress(c.ip);
            c.mask = mask;
            auto b = Ipv4FromHostOrder(first + uint32_t(k));
            c.gateway = gateway.empty() ? FormatIpv4({b[0], b[1], b[2], 1}) : gateway;
            c.type = type;
            c.version = version;
            char uid[32];
            // Device k gets k + 1 in eight zero-padded digits, e.g. "VEXL-000000-00000001".
            // snprintf cuts the UID to 31 characters if the prefix is long.
            std::snprintf(uid, sizeof uid, "%s%08d", uidPrefix.c_str(), k + 1);
            c.uid = uid;
            c.released = released;
            c.longReply = longReply;
            c.blockLength = block;
            c.broadcastReply = broadcastReply;
            c.searchFault = *fault;
            c.replyDelayMs = delayMs;
            // An empty --languages keeps the DeviceConfig defaults. Otherwise the comma-separated
            // names replace them, and an empty name between two commas is kept.
            if (!languages.empty()) {
                c.languages.clear();
                std::stringstream list(languages);
                for (std::string name; std::getline(list, name, ',');) c.languages.push_back(name);
            }
            c.languageSeparator = separator;
            c.refuseTcp = refuseTcp;
            c.ignoreNetworkSettings = ignoreNetworkSettings;
            c.ignoreUnicastSearch = ignoreUnicast;
            c.ignoreMoves = ignoreMoves;
            c.followMoves = followMoves;
            c.thenMiss = thenMiss;
            c.upgradedVersion = upgradedVersion;
            c.restartMs = restartMs;
            // The faults are parsed per device, so a bad one exits while building the first
            // device; with --devices 0 they are never checked.
            for (const std::string& text : maintenanceFaults) {
                auto f = ParseMaintenanceFault(text);
                if (!f) {
                    std::cerr << "vexlor-sim: bad --maintenance-fault " << text << "\n";
                    return 2;
                }
                c.faults.push_back(*f);
            }
            configs.push_back(c);
        }
        // Only the generated fleet takes --spread-ms; a file supplies its own spread.
        options.spread = std::chrono::milliseconds(spreadMs);
    }

    // The port override applies after either branch, so it also works with --file.
    if (!ports.empty()) options.ports = ports;
    // Declared before the fleet, so it is destroyed after it: the held address is removed only
    // once the fleet is gone.
    const HeldAddress held(hold, baseIp, mask);
    if (!hold.empty() && !held.ok()) {
        std::cerr << "vexlor-sim: cannot hold " << hold << "\n";
        return 1;
    }
    if (const size_t served = DevicesWithCommands(configs.size()); served < configs.size()) {
        // Devices past the limit, the last ones in order, answer searches only.
        for (size_t k = served; k < configs.size(); ++k) configs[k].searchOnly = true;
        std::cerr << "vexlor-sim: the descriptor limit allows commands for " << served << " of "
                  << configs.size() << " devices; the others answer searches only (raise ulimit "
                  << "-n for more)\n";
    }
    Fleet fleet(options);
    // Devices are added before start, which opens their sockets and servers.
    for (const auto& c : configs) fleet.add(c);
    std::string why;
    if (!fleet.start(&why)) {
        std::cerr << "vexlor-sim: " << why << "\n";
        return 1;
    }
    std::cout << "vexlor-sim: " << configs.size() << " device(s) listening on "
              << options.listenAddress << " ports";
    for (auto p : options.ports) std::cout << " " << p;
    std::cout << std::endl;
    for (const auto& c : configs)
        std::cout << "  " << c.ip << "  " << c.mac << "  " << c.type << "  " << c.version << "\n";
    std::cout.flush();

    // The handlers are installed only after start; a signal that arrives earlier takes the default
    // action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    auto start = std::chrono::steady_clock::now();
    auto nextState = start;
    // The state file is written at most every 250 ms, on the 50 ms tick. --duration ends the run
    // after that many seconds, or never when it is 0.
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!stateFile.empty() && std::chrono::steady_clock::now() >= nextState) {
            WriteFleetState(fleet, stateFile);
            nextState = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        }
        if (duration > 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::duration<double>(duration))
            break;
    }
    // The fleet is stopped before the last state write, so that write sees everything the fleet
    // received.
    fleet.stop();
    if (!stateFile.empty()) WriteFleetState(fleet, stateFile);
    return 0;
}

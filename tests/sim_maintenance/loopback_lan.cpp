/*
 * Runs a fleet of simulated devices on loopback addresses 127.a.b.x. Here a comes from the process
 * id and b from a counter for the whole process, so LANs made in one process get different subnets
 * until the counter wraps after 250. The constructor adds devices from .10 upwards with the
 * gateway at .1 and starts the fleet. The destructor stops the fleet and removes the LAN's
 * temporary folder. The log helpers poll device logs because devices act after the tool has
 * returned. StateFolder points XDG_STATE_HOME at a folder for the running test.
 */
#include "tests/sim_maintenance/loopback_lan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "maintenance/move_journal.h"
#include "sim/crc32.h"
#include "sim/fleet_file.h"

namespace vexlor::testing {

namespace {
std::atomic<int> g_lanCounter{0};

sim::FleetOptions fleetOptions(uint16_t port, bool ownSubnetOnly) {
    sim::FleetOptions o;
    o.ownSubnetOnly = ownSubnetOnly;
    // The search port and the next one for datagrams, for example 27050 and 27051.
    o.ports = {port, uint16_t(port + 1)};
    o.commands.clientIdle = std::chrono::milliseconds(3000);
    o.commands.imageIdle = std::chrono::milliseconds(200);
    return o;
}
}  // namespace

// Language and standard are not among the fields checked.
bool Untouched(const sim::DeviceLog& l) {
    return l.commands.empty() && l.moves.empty() && l.datagramReboots == 0 && l.tcpReboots == 0 &&
           l.factoryDefaults == 0 && l.members.empty() && l.networkSettings.empty() &&
           l.uidWritten.empty() && l.macWritten.empty();
}

StateFolder::StateFolder() {
    // The name combines the process id and the current test's name, so this may only be built
    // while a test is running.
    m_dir = (std::filesystem::temp_directory_path() /
             ("vexlor-state-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    // Clears anything left from an earlier run under the same name before the folder is used.
    std::filesystem::remove_all(m_dir);
    ::setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
}

StateFolder::~StateFolder() {
    ::unsetenv("XDG_STATE_HOME");
    std::error_code ec;
    // Uses the error_code overload so the destructor never throws.
    std::filesystem::remove_all(m_dir, ec);
}

std::string StateFolder::journalPath() const {
    // Gives whatever path CMoveJournal::DefaultPath yields while XDG_STATE_HOME points at this
    // folder.
    return CMoveJournal::DefaultPath();
}

uint16_t PortsOfThisProcess() {
    // Each process takes an even port and the one after it, in the range 28000 to 31999. For
    // example, process id 4321 gives 4321 % 2000 = 321, and 28000 + 642 = 28642.
    return uint16_t(28000 + 2 * (::getpid() % 2000));
}

uint32_t Crc32Of(const std::vector<uint8_t>& bytes) {
    // The CRC is seeded with 0 and runs over the whole buffer.
    return sim::Crc32Update(0, bytes.data(), bytes.size());
}

LoopbackLan::LoopbackLan(size_t devices,
                         const std::function<void(size_t, sim::DeviceConfig&)>& configure,
                         uint16_t port, bool ownSubnetOnly)
    : m_port(port),
      m_a(100 + ::getpid() % 100),
      m_b(1 + g_lanCounter++ % 250),
      m_fleet(fleetOptions(port, ownSubnetOnly)) {
    // The folder name uses the process id and m_b, so two LANs in one process do not share a
    // folder while the counter has not wrapped.
    m_dir = (std::filesystem::temp_directory_path() /
             ("vexlor-maint-" + std::to_string(::getpid()) + "-" + std::to_string(m_b)))
                .string();
    std::filesystem::create_directories(m_dir);
    for (size_t i = 0; i < devices; ++i) {
        sim::DeviceConfig c;
        // Device i sits at .10 + i, for example device 2 at .12. Its request moves it to .201 + i.
        c.ip = address(int(10 + i));
        c.mac = sim::MacForAddress(c.ip);
        c.mask = "255.255.255.0";
        c.gateway = address(1);
        // configure runs after the defaults, so it can override them. The MAC has already been
        // derived from the default address, though.
        if (configure) configure(i, c);
        m_fleet.add(c);
    }
    m_fleet.start();
}

LoopbackLan::~LoopbackLan() {
    m_fleet.stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

sim::DeviceLog LoopbackLan::log(size_t i) {
    // Only counts, language and standard are compared (+1 so that -1 maps to 0). A change of
    // content that keeps every count the same goes unseen.
    auto shape = [](const sim::DeviceLog& l) {
        return std::vector<size_t>{
            l.commands.size(),        l.moves.size(),         size_t(l.datagramReboots),
            l.members.size(),         l.uidWritten.size(),    l.macWritten.size(),
            l.networkSettings.size(), size_t(l.language + 1), size_t(l.standard + 1)};
    };
    // Samples every 5 ms for at most 3 s, and returns once the shape has stayed the same for more
    // than 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    sim::DeviceLog last = device(i).log();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sim::DeviceLog now = device(i).log();
        if (shape(now) != shape(last)) {
            last = std::move(now);
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(100)) {
            break;
        }
    }
    return last;
}

sim::DeviceLog LoopbackLan::logWhen(size_t i,
                                    const std::function<bool(const sim::DeviceLog&)>& ready,
                                    std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    sim::DeviceLog l = device(i).log();
    // If ready never holds, the last log read is returned anyway, so the caller must check it.
    while (!ready(l) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        l = device(i).log();
    }
    return l;
}

std::string LoopbackLan::uidOnceWritten(size_t i) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The config UID is returned even when the 10 s ran out with no write.
    while (device(i).log().uidWritten.empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return device(i).config().uid;
}

std::string LoopbackLan::address(int last) const {
    return "127." + std::to_string(m_a) + "." + std::to_string(m_b) + "." + std::to_string(last);
}

std::string LoopbackLan::tempPath(const std::string& name) const {
    return m_dir + "/" + name;
}

MaintenanceOptions LoopbackLan::options() const {
    MaintenanceOptions o;
    o.broadcastAddress = "127.255.255.255";
    o.jobDestPort = jobPort();
    o.windowDestPort = port();
    o.moveWait = std::chrono::milliseconds(20);
    o.memberPause = std::chrono::milliseconds(10);
    o.timeouts.connect = std::chrono::milliseconds(1500);
    o.timeouts.send = std::chrono::milliseconds(3000);
    o.timeouts.reply = std::chrono::milliseconds(500);
    o.timeouts.flashReply = std::chrono::milliseconds(1000);
    o.addressCheck.probe = std::chrono::milliseconds(150);
    o.addressCheck.confirm = std::chrono::milliseconds(1500);
    // The address lock folder lies inside the LAN's temporary folder and is removed with it.
    o.addressCheck.lockFolder = m_dir + "/addresses";
    return o;
}

UpdateInfo LoopbackLan::request(int32_t type, size_t i) const {
    // Reads the device's current config, so after a move the source fields follow its present
    // address.
    const sim::DeviceConfig c = m_fleet.devices().at(i)->config();
    UpdateInfo u = MakeUpdateInfo();
    u.nUpdateType = type;
    SetText(u.szSrcMac, c.mac);
    SetText(u.szSrcIp, c.ip);
    SetText(u.szMask, c.mask);
    SetText(u.szGateway, c.gateway);
    SetText(u.szDestIp, address(int(201 + i)));
    SetText(u.szLocalIp, localIp());
    u.nIndex = int32_t(i);
    u.nUiLanguage = 1;
    return u;
}

std::unique_ptr<CSysUpdate> LoopbackLan::job(IUserNotifier* notifier) const {
    auto j = std::make_unique<CSysUpdate>();
    j->SetOptions(options());
    // The notifier may be null, as the default argument allows.
    j->SetNotifier(notifier);
    return j;
}

std::string LoopbackLan::writePackage(const std::vector<std::pair<std::string, size_t>>& images) {
    sim::ImageList list;
    for (const auto& [name, size] : images) list.emplace_back(name, size);
    const std::string xml = sim::DescribeImages(list);
    // Install.xml is entry 0, so image k becomes tar member k + 1.
    std::vector<TarEntry> entries{{"Install.xml", std::vector<uint8_t>(xml.begin(), xml.end())}};
    for (size_t k = 0; k < images.size(); ++k)
        entries.push_back({images[k].first, Bytes(images[k].second, uint8_t(k + 1))});
    // The file is named by image count, so a later package with the same number of images takes
    // the same path.
    const std::string path = tempPath("pkg" + std::to_string(images.size()) + ".tar");
    WriteFile(path, BuildTar(entries));
    return path;
}

}  // namespace vexlor::testing

// Soak of the automatic assignment as a production line runs it: 200 simulated devices come
// to a station (vexlor-cli uid auto) in turn, at most 30 waiting at a time, and each leaves
// once the station's log shows its identity written. About a fifth fail identity writes at
// random (set-IP datagrams missed once or twice, or the MAC write refused after the UID was
// written), and the station is killed (SIGKILL) three times in the middle of a pass and
// started again. Afterwards: no identity on two devices, every marked row's identity on
// exactly one device, every device's row marked, and the workbook reads the same in an
// independent reader (xlrd) after every kill and at the end.
//
// VEXLOR_SOAK_SEED=N repeats a run (the seed is printed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "pool/identity_log.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "tests/uidwriter_fleet/station_process.h"

namespace vexlor::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr size_t kDevices = 200;
constexpr size_t kWaiting = 30;  // keeps the list rows, and so .206 + row, under .254
constexpr int kPoolRows = 260;
const std::vector<int> kKillAfterReserved = {45, 100, 150};

struct Faults {
    int ignoreMoves = 0;
    int acceptLimit = -1;
};

std::vector<Faults> RandomFaults(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Faults> f(kDevices);
    for (Faults& x : f) {
        const double r = u(rng);
        if (r < 0.12)
            x.ignoreMoves = 1;
        else if (r < 0.18)
            x.ignoreMoves = 2;
        else if (r < 0.21)
            x.acceptLimit = 1;  // the UID write is its last connection
    }
    return f;
}

// The marks and UIDs of the pool's first sheet as xlrd reads them: row -> (mark, UID).
std::map<int, std::pair<std::string, std::string>> ReadWithXlrd(const std::filesystem::path& pool) {
    const std::string cmd =
        "/usr/bin/python3 '" VEXLOR_TEST_DATA "/workbooks/xlrd_dump.py' '" + pool.string() + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << "xlrd cannot read " << pool;
    }
    std::map<int, std::pair<std::string, std::string>> rows;
    const auto j = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "xlrd gave no dump of " << pool;
    if (j.is_discarded()) return rows;
    for (const auto& [key, cell] : j["sheets"][0]["cells"].items()) {
        const int row = std::stoi(key), col = std::stoi(key.substr(key.find(',') + 1));
        if (!cell[1].is_string()) continue;
        if (col == kColumnUsedMark) rows[row].first = cell[1].get<std::string>();
        if (col == kColumnUid) rows[row].second = cell[1].get<std::string>();
    }
    return rows;
}

// UIDs the identity log shows written ("used" lines), read as the log grows.
class UsedUids {
  public:
    explicit UsedUids(std::filesystem::path log) : m_log(std::move(log)) {}
    const std::set<std::string>& update() {
        std::vector<LogEntry> lines;
        std::string error;
        m_reader.ReadNew(m_log, lines, error);
        for (const LogEntry& e : lines)
            if (e.event == log_event::kUsed) m_uids.insert(e.uid);
        return m_uids;
    }

  private:
    std::filesystem::path m_log;
    IdentityLogReader m_reader;
    std::set<std::string> m_uids;
};

TEST(UidAutoSoak, TwoHundredDevicesRandomFaultsThreeKills) {
    StateFolder state;  // the station's journal of moved devices
    const char* given = std::getenv("VEXLOR_SOAK_SEED");
    const unsigned seed =
        given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::cout << "seed " << seed << "\n";
    const std::vector<Faults> faults = RandomFaults(seed);
    LoopbackLan lan(
        kDevices,
        [&](size_t i, sim::DeviceConfig& c) {
            // Own addresses .6 to .205: temporary addresses (.206 and up) are never taken.
            c.ip = c.ip.substr(0, c.ip.rfind('.') + 1) + std::to_string(6 + i);
            c.uid = kDefaultUid;
            c.ignoreMoves = faults[i].ignoreMoves;
            c.acceptLimit = faults[i].acceptLimit;
            c.searchFault = sim::SearchFault::NoReply;  // not at the station yet
        },
        PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), kPoolRows);
    const std::string dir = lan.tempPath("");
    auto& devices = lan.fleet().devices();

    const auto begin = SteadyClock::now();
    Station station = StartStation(pool, "soak", 100000, dir);
    UsedUids used(IdentityLogPath(pool));
    std::vector<bool> arrived(kDevices, false), left(kDevices, false);
    size_t kills = 0, restarts = 0, next = 0;
    std::mt19937 rng(seed);
    bool done = false;
    while (!done && SteadyClock::now() - begin < 20min) {
        const std::set<std::string>& written = used.update();
        size_t waiting = 0, finished = 0;
        for (size_t i = 0; i < kDevices; ++i) {
            if (left[i]) {
                ++finished;
                continue;
            }
            if (!arrived[i]) continue;
            const std::string uid = devices[i]->config().uid;
            if (uid != kDefaultUid && written.count(uid)) {
                // Done: unplugged from the station's network, so the temporary address it
                // may stand on is free for the next device.
                const std::string away = "127.99.1." + std::to_string(6 + i);
                devices[i]->update([&](sim::DeviceConfig& c, sim::DeviceLog&) {
                    c.searchFault = sim::SearchFault::NoReply;
                    c.ip = away;
                });
                lan.fleet().commandServer(i)->moveTo(away);
                left[i] = true;
                ++finished;
            } else {
                ++waiting;
            }
        }
        for (; waiting < kWaiting && next < kDevices; ++next, ++waiting) {
            devices[next]->update([](sim::DeviceConfig& c, sim::DeviceLog&) {
                c.searchFault = sim::SearchFault::None;
            });
            arrived[next] = true;
        }
        done = finished == kDevices;

        if (kills < kKillAfterReserved.size() &&
            CountEvents(pool, "reserved") >= kKillAfterReserved[kills]) {
            // Somewhere in the pass whose reservations were just written.
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 900));
            ::kill(station.pid, SIGKILL);
            ::waitpid(station.pid, nullptr, 0);
            ++kills;
            SCOPED_TRACE("after kill " + std::to_string(kills));
            CheckPool(lan.fleet(), pool, false);  // nothing on two devices, whatever was cut
            ReadWithXlrd(pool);                   // and the workbook is whole
            station = StartStation(pool, "soak", 100000, dir);
            ++restarts;
        }
        int status = 0;
        if (::waitpid(station.pid, &status, WNOHANG) == station.pid) {
            ADD_FAILURE() << "the station ended on its own\n" << ReadAll(station.err);
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
    ::kill(station.pid, SIGINT);  // ends once the running pass is accounted
    const int code = Wait(station, 60s);
    EXPECT_GE(code, 0) << ReadAll(station.err);
    ASSERT_TRUE(done) << "not every device got an identity in time";
    EXPECT_EQ(kills, 3u);

    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, int(kDevices));
    EXPECT_EQ(c.marked, int(kDevices));
    std::set<std::string> macs;
    int macMissing = 0;
    for (auto& d : devices) {
        const std::string mac = d->log().macWritten;
        if (mac.empty())
            ++macMissing;
        else
            EXPECT_TRUE(macs.insert(mac).second) << "MAC " << mac << " written into two devices";
    }
    // The independent reader sees exactly the devices' identities marked.
    std::set<std::string> onDevices, markedByXlrd;
    for (auto& d : devices) onDevices.insert(d->config().uid);
    for (const auto& [row, v] : ReadWithXlrd(pool))
        if (row >= 1 && !v.first.empty()) markedByXlrd.insert(v.second);  // 0: the header
    EXPECT_EQ(markedByXlrd, onDevices);

    const int reserved = CountEvents(pool, "reserved"), usedLines = CountEvents(pool, "used"),
              released = CountEvents(pool, "released");
    int faulty = 0;
    for (const Faults& f : faults) faulty += (f.ignoreMoves || f.acceptLimit >= 0) ? 1 : 0;
    std::cout << "devices " << kDevices << ", with faults " << faulty << ", time " << seconds
              << " s, kills " << kills << ", restarts " << restarts << ", log: reserved "
              << reserved << ", used " << usedLines << ", released " << released
              << "; devices without their MAC (refused, or cut by a kill) " << macMissing
              << "; marked rows " << c.marked << ", devices with an identity " << c.served << "\n";
    RecordProperty("seed", int(seed % 1000000000));
    RecordProperty("seconds", int(seconds));
}

}  // namespace
}  // namespace vexlor::testing

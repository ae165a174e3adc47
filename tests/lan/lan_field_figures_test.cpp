// The field cases whose figures docs/FIELD-SAFETY.md records, each run once here on a LAN of
// network namespaces (bench/lan/field_figures.sh repeats them): the tool never reports a
// device home, restored or done when it is not, never strands a device that `restore` cannot
// find, and never gives a device an address a host holds. Each test prints one "FIGURE" line.
#include <signal.h>

#include <iostream>
#include <set>
#include <thread>

#include "tests/lan/lan_figures_fixture.h"

namespace vexlor::lan {
namespace {

using namespace std::chrono_literals;
const std::string kDefaultUid = "qk00000001";  // --uid-prefix qk, the simulator's device 1

std::string Devices(int first, int last) {
    std::string list;
    for (int k = first; k <= last; ++k) list += " 10.123.50." + std::to_string(100 + k);
    return list;
}

class FieldFigures : public FiguresLan {
  protected:
    // A device the summary places at home (or restored) must be there; one placed on a
    // temporary address must be there or, its datagram never having left, at home; a success
    // of an upgrade must have taken the whole package.
    int falseLines(const nlohmann::json& lines) const {
        int wrong = 0;
        for (nlohmann::json line : lines) {
            const int k = deviceOf(line.value("ip", ""));
            // uid auto's lines have no "where": a success there is a device served and home.
            const nlohmann::json where = line.contains("where") ? line["where"] : "own";
            bool ok = k != 0;
            if (ok && (where == "own" || line["restored"] == true))
                ok = (!line.contains("where") && line["result"] != 0) || home(k, 3s);
            if (ok && where == "temporary") ok = ipOf(k) == line["now"] || ipOf(k) == own(k);
            if (ok && line["result"] == 0 && line.contains("version_before"))
                ok = device(k)["received"]["members"].size() == 4;
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << "false line " << line.dump() << " device: " << device(k).dump();
            }
        }
        return wrong;
    }
    // uid auto for the devices carrying the default UID, as a station runs it.
    std::string uidAuto(const std::string& pool) const {
        return cli("uid auto --workbook " + pool + " --default-uid " + kDefaultUid +
                   " --passes 2 --period 1 --connect-timeout-ms 2000 --station lan1 --lang en");
    }
    // dev1..6 carry the default UID, the others an identity of their own; uid auto runs in
    // the background ("auto") until the first device is away. Returns the pool.
    std::string startUidAuto(int devices) {
        build(devices);
        for (int k = 1; k <= devices; ++k)
            startDevice(k, k <= 6 ? "--uid-prefix qk" : "--uid-prefix VEXL-OWN-");
        const std::string book = pool(12);
        start("pc", "auto", uidAuto(book));
        EXPECT_NE(firstAway(6, 30s), 0) << read("auto.err");
        return book;
    }
    // Waits until a member of the package has reached some device of 1..n.
    bool transfersRun(int n) const {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            for (int k = 1; k <= n; ++k)
                if (device(k)["received"]["members"].size() >= 2) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(FieldFigures, DoubleInterruptOfA20DeviceUpgradeReportsNoUnfinishedSuccess) {
    constexpr int kDevices = 20;
    build(kDevices);
    for (int k = 1; k <= kDevices; ++k) startDevice(k, "");
    start("pc", "upgrade",
          cli("upgrade --package " + package() +
              " --member-pause-ms 500 --interval-ms 100 --collect-ms 1000" + Devices(1, kDevices)));
    ASSERT_TRUE(transfersRun(kDevices)) << read("upgrade.err");
    signal("upgrade", SIGINT);
    // The second interrupt at a varying moment of the safe stop the first one began (not at
    // once: two signals sent before the handler ran are one for the kernel).
    const int gap[] = {50, 150, 400, 800, 1500};
    std::this_thread::sleep_for(std::chrono::milliseconds(gap[round("double") % 5]));
    signal("upgrade", SIGINT);
    EXPECT_EQ(finished("upgrade", 30s), 130) << read("upgrade.err");
    // A run whose safe stop ended before the second signal counts as a single interrupt.
    const int atOnce = read("upgrade.err").find("Ended at once") != std::string::npos;
    const auto lines = output("upgrade");
    ASSERT_TRUE(lines.is_array() && lines.size() == kDevices) << read("upgrade.out");
    int cut = 0, temporary = 0, done = 0;
    for (nlohmann::json line : lines) {
        cut += line["result"] == 65;
        temporary += line["where"] == "temporary";
        done += line["result"] == 0;
    }
    int failures = falseLines(lines);
    const auto restored = restore();
    EXPECT_GE(int(restored.size()), temporary);
    failures += falseRestores(restored) + notHome(kDevices, 5s);
    figure("double-interrupt", kDevices, failures,
           {{"cut_off", cut}, {"temporary", temporary}, {"done", done}, {"ended_at_once", atOnce}});
    EXPECT_EQ(failures, 0);
}

TEST_F(FieldFigures, Kill9OfUidAutoAndOfWriteUidThenRestoreBringsEveryDeviceHome) {
    // dev1..6 carry the default UID (uid auto), dev7 and dev8 an identity (write-uid).
    constexpr int kDevices = 8;
    startUidAuto(kDevices);
    signal("auto", SIGKILL);
    EXPECT_EQ(finished("auto", 10s), 137);
    int stranded = 0;
    for (int k = 1; k <= 6; ++k) stranded += ipOf(k) != own(k);

    for (int k : {7, 8}) {
        const std::string tag = "write" + std::to_string(k);
        start("pc", tag,
              cli("write-uid --uid VEXL-NEW-0000000" + std::to_string(k) + " " + own(k)));
        const std::string at = own(k);
        device(
            k, [&](const nlohmann::json& d) { return d.value("ip", "") != at; }, 20s);
        signal(tag, SIGKILL);
        EXPECT_EQ(finished(tag, 10s), 137);
        stranded += ipOf(k) != own(k);
    }
    EXPECT_GE(stranded, 2);  // the kills came while devices were away

    const auto lines = restore();
    EXPECT_GE(int(lines.size()), stranded);
    const int failures = falseRestores(lines) + notHome(kDevices, 5s);
    figure("kill9-uid-auto-write-uid", kDevices, failures,
           {{"stranded", stranded}, {"restored", int(lines.size())}});
    EXPECT_EQ(failures, 0);
}

// Once seen failing (1 run of 7): `restore` took a device that a later run had given the MAC
// a killed write was to give for the journalled one, and moved it onto the other's address.
TEST_F(FieldFigures, UidAutoKilledAndStartedAgainLeavesEveryDeviceHome) {
    // dev1..6 carry the default UID, dev7 its own identity.
    constexpr int kDevices = 7;
    const std::string book = startUidAuto(kDevices);
    // The kill at a varying moment after the first move.
    const int after[] = {0, 400, 900, 1500, 2500};
    std::this_thread::sleep_for(std::chrono::milliseconds(after[round("kills") % 5]));
    signal("auto", SIGKILL);
    EXPECT_EQ(finished("auto", 10s), 137);
    int away = 0;
    for (int k = 1; k <= 6; ++k) away += ipOf(k) != own(k);

    // Started again: what it serves ends at home; what the journal holds it leaves alone.
    start("pc", "again", uidAuto(book));
    EXPECT_NE(finished("again", 120s), -1) << read("again.err");
    int failures = falseLines(output("again"));
    const auto lines = restore();
    failures += falseRestores(lines) + notHome(kDevices, 5s);
    std::set<std::string> uids;
    int served = 0;
    for (int k = 1; k <= 6; ++k) {
        const std::string uid = device(k).value("uid", "");
        if (uid == kDefaultUid) continue;
        ++served;
        EXPECT_TRUE(uids.insert(uid).second) << uid << " is on two devices";
    }
    EXPECT_EQ(device(7).value("uid", ""), "VEXL-OWN-00000001");
    figure("uid-auto-kills", kDevices, failures,
           {{"away_at_kill", away}, {"restored", int(lines.size())}, {"served", served}});
    EXPECT_EQ(failures, 0);
}

TEST_F(FieldFigures, BrokenCommandServersAreNeverReportedRestoredAway) {
    // dev1, dev2: take set-network and keep their address (back by MAC);
    // dev3, dev4: also miss every set-IP datagram after the first (never back);
    // dev5, dev6: miss the job's datagram home, follow later ones (back by restore).
    constexpr int kDevices = 6;
    build(kDevices);
    for (int k = 1; k <= kDevices; ++k)
        startDevice(k, std::string("--ignore-network-settings") +
                           (k >= 5   ? " --follow-moves 1 --then-miss 1"
                            : k >= 3 ? " --follow-moves 1"
                                     : ""));
    int status = -1;
    const std::string out = m_lan->exec(
        "pc",
        cli("upgrade --package " + package() + " --member-pause-ms 100" + Devices(1, kDevices)) +
            " 2>" + file("upgrade.err"),
        &status);
    const auto lines = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(lines.is_array() && lines.size() == kDevices) << out << read("upgrade.err");
    EXPECT_NE(status, 0);  // devices were left away: the command fails
    int failures = falseLines(lines), notRestored = 0;
    for (nlohmann::json line : lines) notRestored += line["restored"] == false;
    const auto again = restore();
    failures += falseRestores(again);
    int backByRestore = 0, leftAway = 0;
    for (nlohmann::json line : again) backByRestore += line["restored"] == true;
    for (int k = 1; k <= kDevices; ++k) leftAway += !home(k, 2s);
    EXPECT_EQ(leftAway, 2);  // dev3 and dev4 follow nothing any more
    EXPECT_EQ(backByRestore, 2);
    EXPECT_TRUE(home(5, 0ms) && home(6, 0ms));
    figure("broken-command-servers", kDevices, failures,
           {{"not_restored", notRestored},
            {"back_by_restore", backByRestore},
            {"left_away_reported", leftAway}});
    EXPECT_EQ(failures, 0);
}

TEST_F(FieldFigures, TwoStationsUpgradeTheirOwnDevicesOnOneLan) {
    // Station A is the pc (.1, devices 1..10); station B is host dev21 (.121, devices 11..20),
    // each with its own per-user state: one LAN, two PCs, both planning .201 upward.
    constexpr int kDevices = 20;
    build(kDevices + 1);
    m_lan->exec("dev21", "sysctl -qw net.ipv4.ping_group_range=\"0 2147483647\"");
    for (int k = 1; k <= kDevices; ++k) startDevice(k, "");
    const std::string pkg = package();
    const std::string opts = " --member-pause-ms 200 --interval-ms 100 --collect-ms 1000";
    start("pc", "a", cli("upgrade --package " + pkg + opts + Devices(1, 10), "state-a"));
    start("dev21", "b",
          cli("upgrade --package " + pkg + opts + Devices(11, 20), "state-b", address(121)));
    EXPECT_NE(finished("a", 150s), -1) << read("a.err");
    EXPECT_NE(finished("b", 150s), -1) << read("b.err");
    // Failures: false lines and devices away. A job that failed honestly, its device at home
    // (seen: "bind sock fail!" when a station's jobs all held the datagram ports), is counted
    // as not served.
    int failures = 0, movedOn = 0, unserved = 0;
    for (const char* tag : {"a", "b"}) {
        const auto lines = output(tag);
        ASSERT_TRUE(lines.is_array() && lines.size() == 10) << read(std::string(tag) + ".out");
        failures += falseLines(lines);
        for (nlohmann::json line : lines) {
            const bool ok = line["result"] == 0 && line["where"] == "own";
            unserved += !ok;
            if (!ok) std::cout << "not served: " << line.dump() << std::endl;
        }
    }
    failures += notHome(kDevices, 5s);
    for (int k = 1; k <= kDevices; ++k) {
        const auto d = device(k);
        // Moves: temporary address(es), then home; more than one temporary one: moved on.
        movedOn += d["received"]["moves"].size() > 2;
        EXPECT_LE(d["received"].value("upgrades_begun", 0), 1) << k;
    }
    figure("two-stations", kDevices, failures, {{"moved_on", movedOn}, {"not_served", unserved}});
    EXPECT_EQ(failures, 0);
}

TEST_F(FieldFigures, ModifyIpNeverGivesAnAddressAHostHolds) {
    // Six devices take new addresses from .201 up; host dev7 holds .201, dev8 holds .203 and
    // answers nothing but ARP, dev9 holds .205.
    constexpr int kDevices = 6;
    build(kDevices + 3);
    for (int k = 1; k <= kDevices; ++k) startDevice(k, "");
    m_lan->exec("dev7", "ip addr add " + address(201) + "/24 dev eth0");
    m_lan->exec("dev8", "ip addr add " + address(203) + "/24 dev eth0 && ip route add blackhole " +
                            address(1) + "/32");
    m_lan->exec("dev9", "ip addr add " + address(205) + "/24 dev eth0");
    const std::set<std::string> held = {address(201), address(203), address(205)};
    int status = -1;
    const std::string out = m_lan->exec(
        "pc", cli("modify-ip" + Devices(1, kDevices)) + " 2>" + file("modify.err"), &status);
    const auto lines = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(lines.is_array() && lines.size() == kDevices) << out << read("modify.err");
    int failures = 0, given = 0;
    std::set<std::string> news;
    for (nlohmann::json line : lines) {
        const int k = deviceOf(line.value("ip", ""));
        const std::string now = line.value("now", "");
        const std::string at =
            device(
                k, [&](const nlohmann::json& d) { return d.value("ip", "") == now; }, 3s)
                .value("ip", "");
        const bool ok =
            k != 0 && !held.count(now) && !held.count(at) && at == now && news.insert(now).second;
        given += line["where"] == "new";
        failures += !ok;
        EXPECT_TRUE(ok) << line.dump() << " device at " << at;
    }
    EXPECT_EQ(given, kDevices) << out;
    figure("modify-ip-hosts", kDevices, failures, {{"new_addresses", given}});
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vexlor::lan

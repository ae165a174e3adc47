// Interrupting a batch, and moving back what a killed run left: wherever the stop comes, every
// device ends on its own address and the journal lists none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "cli/interrupts.h"
#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "sim/mac_datagram.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

enum class Moment { BeforeFirstMove, DuringTransfer, AfterTransfer };

TEST(Interrupt, EveryDeviceEndsOnItsOwnAddress) {
    struct Case {
        const char* name;
        Moment moment;
    } cases[] = {
        {"before_first_move", Moment::BeforeFirstMove},
        {"during_transfer", Moment::DuringTransfer},
        {"during_language_then_restore", Moment::AfterTransfer},
    };
    for (const Case& c : cases) {
        StateFolder state;
        constexpr size_t kDevices = 4;
        LoopbackLan lan(kDevices, [&](size_t, sim::DeviceConfig& d) {
            // A slow language reply holds the job after its transfer.
            if (c.moment == Moment::AfterTransfer)
                d.faults = {{sim::MaintenanceStep::LanguageList, sim::FaultKind::Slow, -1, 400}};
        });
        const std::string pkg = lan.writePackage(
            {{"u-boot.bin.img", 2000}, {"web-x.cramfs.img", 2000}, {"/dev/mtd/0", 2000}});
        CMoveJournal journal(state.journalPath());
        MaintenanceOptions o = lan.options();
        o.memberPause = std::chrono::milliseconds(150);
        o.journal = &journal;
        std::vector<CSysUpdate> jobs(kDevices);
        std::vector<UpdateInfo> records;
        for (size_t i = 0; i < kDevices; ++i) {
            jobs[i].SetOptions(o);
            UpdateInfo u = lan.request(SYSTEM_UPDATE, i);
            SetText(u.szFilePath, pkg);
            SetText(u.szLangText, "French");
            u.nLanguage = 7;
            SetText(u.szLocalIp, lan.address(int(100 + i)));
            records.push_back(u);
        }
        std::atomic<bool> stop{c.moment == Moment::BeforeFirstMove};
        const auto finals = RunBatch(
            jobs, records, std::chrono::milliseconds(50), std::chrono::milliseconds(10), 1,
            [&](const ProgressTick& t) {
                if (c.moment == Moment::DuringTransfer && !t.rows.empty() && t.rows[0].percent > 0)
                    stop = true;
                if (c.moment == Moment::AfterTransfer &&
                    lan.device(0).log().languageListRequests > 0)
                    stop = true;
            },
            &stop);
        if (c.moment == Moment::BeforeFirstMove) EXPECT_TRUE(finals.empty()) << c.name;
        EXPECT_GE(finals.size(), 1u * (c.moment != Moment::BeforeFirstMove)) << c.name;
        const bool upgraded = c.moment == Moment::AfterTransfer;
        for (size_t k = 0; k < finals.size(); ++k) {
            // A stop after the whole image was written may still let the job finish: its
            // language reply was already on the way (a loaded machine may bring more than the
            // first job that far). Any other job ends stopped.
            const bool pastTransfer = lan.device(k).log().languageListRequests > 0;
            if (!upgraded || !pastTransfer || finals[k].result != 0)
                EXPECT_EQ(finals[k].result, kResultStopped) << c.name << k;
            EXPECT_NE(finals[k].restore, kNotRestored) << c.name;
        }
        for (size_t i = 0; i < kDevices; ++i) {
            // A simulated device applies a move on its own thread: give it a moment.
            const std::string own = lan.address(int(10 + i));
            for (int waited = 0; lan.device(i).config().ip != own && waited < 3000; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(lan.device(i).config().ip, own) << c.name << " " << i;
            // Only a device whose firmware was written whole is restarted.
            if (!upgraded) EXPECT_EQ(lan.log(i).datagramReboots, 0) << c.name << " " << i;
            if (c.moment == Moment::DuringTransfer)
                EXPECT_LT(lan.log(i).members.size(), 4u) << c.name << " " << i;
        }
        EXPECT_TRUE(journal.Pending().empty()) << c.name;
    }
}

struct Output {
    int code;
    std::string out, err;
};

Output cli(std::vector<std::string> args) {
    for (const char* a : {"--adapter", "127.0.0.1", "--ports", "27050", "27051", "--collect-ms",
                          "300", "--reply-timeout-ms", "1000", "--flash-timeout-ms", "2000",
                          "--move-wait-ms", "20", "--interval-ms", "50", "--lang", "en"})
        args.push_back(a);
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(Interrupt, CommandLineStopsRestoresAndSaysWhereEachDeviceIs) {
    StateFolder state;
    LoopbackLan lan(3);
    const std::string pkg = lan.writePackage(
        {{"u-boot.bin.img", 2000}, {"web-x.cramfs.img", 2000}, {"/dev/mtd/0", 2000}});
    std::thread interrupter([&] {
        // The first device is moved and its transfer runs: Ctrl-C.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lan.device(0).log().handshakes == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cli::InterruptScope::Raise();
    });
    const Output o =
        // Member pauses long enough that the first device's transfer still runs when the stop
        // reaches it (the second device's handshake comes about 500 ms after the first's).
        cli({"upgrade", "--package", pkg, "--member-pause-ms", "400", "--gateway", lan.address(1),
             "--json", lan.address(12), lan.address(10), lan.address(11)});
    interrupter.join();
    EXPECT_EQ(o.code, cli::kExitInterrupted) << o.err;
    EXPECT_NE(o.err.find("Interrupted"), std::string::npos) << o.err;
    const auto j = nlohmann::json::parse(o.out);
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0]["ip"], lan.address(12));  // in the order named
    for (const auto& line : j) {
        EXPECT_EQ(line["where"], "own") << line.dump();
        EXPECT_EQ(line["now"], line["ip"]) << line.dump();
        EXPECT_NE(line["restored"], false) << line.dump();
    }
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lan.device(i).config().ip, lan.address(int(10 + i))) << i;
        EXPECT_EQ(lan.log(i).datagramReboots, 0) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(state.journalPath()));  // nothing left pending
}

TEST(Restore, MovesBackWhatAKilledRunLeft) {
    StateFolder state;
    LoopbackLan lan(4, [](size_t i, sim::DeviceConfig& d) {
        if (i == 2) d.acceptLimit = 0;  // answers searches, never a command: only by MAC
        // A broken command server: takes set-network and keeps its address: only by MAC.
        if (i == 3) d.ignoreNetworkSettings = true;
    });
    CMoveJournal journal(state.journalPath());
    // A run that was killed after moving devices 0, 2 and 3; device 1 was restored.
    for (size_t i = 0; i < 4; ++i) {
        const sim::DeviceConfig c = lan.device(i).config();
        const std::string temp = lan.address(int(201 + i));
        ASSERT_TRUE(journal.Moving({c.mac, c.ip, c.mask, c.gateway, temp, "127.0.0.1", ""}));
        if (i == 1) {
            ASSERT_TRUE(journal.Restored(c.mac, temp));
            continue;
        }
        auto job = lan.job();
        job->Prepare(lan.request(SYSTEM_UPDATE, i));
        ASSERT_EQ(job->ModifyIPAddress_ByMac(temp, c.mac), kResultOk);
        lan.logWhen(i, [](const sim::DeviceLog& l) { return !l.moves.empty(); });
    }
    ASSERT_EQ(journal.Pending().size(), 3u);

    Output o = cli({"restore", "--json"});
    EXPECT_EQ(o.code, 0) << o.err << o.out;
    const auto j = nlohmann::json::parse(o.out);
    ASSERT_EQ(j.size(), 3u);
    for (const auto& line : j) {
        EXPECT_TRUE(line["restored"].get<bool>()) << line.dump();
        EXPECT_EQ(line["now"], line["own"]) << line.dump();
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lan.device(i).config().ip, lan.address(int(10 + i))) << i;
    EXPECT_EQ(lan.log(0).networkSettings.size(), 1u);  // restored with its own settings
    EXPECT_TRUE(journal.Pending().empty());
    EXPECT_FALSE(std::filesystem::exists(state.journalPath()));

    o = cli({"restore"});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("No device is recorded"), std::string::npos) << o.out;
}

TEST(Restore, ADeviceCarryingTheMacThatAKilledWriteWasToGiveIsLeftAlone) {
    // A killed identity write journals the MAC it was to write; the device never got it, and
    // a later run gave that identity to device 0. Restore moves device 1 back, not device 0.
    StateFolder state;
    LoopbackLan lan(2);
    CMoveJournal journal(state.journalPath());
    const sim::DeviceConfig given = lan.device(0).config();
    const sim::DeviceConfig c = lan.device(1).config();
    const std::string temp = lan.address(201);
    ASSERT_TRUE(journal.Moving({c.mac, c.ip, c.mask, c.gateway, temp, "127.0.0.1", given.mac}));
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, 1));
    ASSERT_EQ(job->ModifyIPAddress_ByMac(temp, c.mac), kResultOk);
    lan.logWhen(1, [](const sim::DeviceLog& l) { return !l.moves.empty(); });

    Output o = cli({"restore", "--json"});
    EXPECT_EQ(o.code, 0) << o.err << o.out;
    EXPECT_EQ(lan.device(0).config().ip, given.ip);
    EXPECT_EQ(lan.device(1).config().ip, c.ip);
    EXPECT_TRUE(lan.log(0).networkSettings.empty());
}

TEST(Restore, AVanishedDevicesNewMacIsNotAskedWhileAnotherCarriesIt) {
    // The device of the journal line answers nowhere (switched off, say), and a later run gave
    // the MAC its killed write was to give to device 0: asking that MAC to go "home" would
    // move device 0 onto the vanished device's address.
    StateFolder state;
    LoopbackLan lan(1);
    CMoveJournal journal(state.journalPath());
    const sim::DeviceConfig given = lan.device(0).config();
    ASSERT_TRUE(journal.Moving({"02:00:00:00:99:99", lan.address(150), "255.255.255.0",
                                lan.address(1), lan.address(201), "127.0.0.1", given.mac}));
    Output o = cli({"restore", "--json", "--connect-timeout-ms", "1500"});
    EXPECT_EQ(lan.device(0).config().ip, given.ip) << o.err << o.out;
    EXPECT_TRUE(lan.log(0).moves.empty());
    EXPECT_EQ(journal.Pending().size(), 1u);  // still away: kept
}

}  // namespace
}  // namespace vexlor::testing

// The update job as its owners run it: dispatch, the order of steps of an upgrade job, the
// result of a job, its life on a thread of its own.
#include <gtest/gtest.h>

#include <thread>

#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// Drives CSysUpdate jobs against a LoopbackLan of simulated devices and then checks each device's
// log: the addresses it was moved to, the command codes it received in order, reboots, package
// members and the address it ends at. A job is always given a request with Prepare before
// UpdateSystem, Start or a single step runs. UpdateSystem reports the first failing result, and
// the later steps still run. The thread cases use a notifier that holds the job inside
// showMessage, so its busy state can be seen from outside. The batch case polls job snapshots
// through CBatchProgress until every row is done.
TEST(UpdateJob, MoveAndRestoreOnlyWithoutReboot) {
    LoopbackLan lan(1);
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    // lan.log waits until the device log stops changing, because the device can still be acting
    // after UpdateSystem has returned.
    const sim::DeviceLog log = lan.log(0);
    // Device 0's request has destination address(201 + 0), so with no package, language or
    // standard the only move is to .201.
    EXPECT_EQ(log.moves, std::vector<std::string>{lan.address(201)});
    EXPECT_EQ(log.commands, std::vector<int>{0xC1});
    EXPECT_EQ(log.datagramReboots, 0);
    // No upgrade step ran, so m_nStep stays at 0. The full upgrade below ends at 10.
    EXPECT_EQ(job->m_nStep.load(), 0);
    // The device ends back at its own address .10 (address(10 + i) for device 0).
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
}

TEST(UpdateJob, FullUpgradeSetsLanguageAndStandardRestoresAndReboots) {
    LoopbackLan lan(1);
    // The package holds Install.xml plus these two images, which is why the device records three
    // members.
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3001}, {"web-x.cramfs.img", 9}});
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    SetText(u.szFilePath, pkg);
    SetText(u.szLangText, "French");
    u.nLanguage = 7;
    // A standard of 0 is still applied: the log must read 0 afterwards.
    u.nVideoStandard = 0;
    job->Prepare(u);
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    EXPECT_EQ(job->m_nStep.load(), 10);
    EXPECT_EQ(job->m_bBusy.load(), 0);
    const sim::DeviceLog log = lan.log(0);
    EXPECT_EQ(log.commands, (std::vector<int>{0xD7, 0xD8, 0xC7, 0xC7, 0xA4, 0xD5, 0xD4, 0xC1}));
    EXPECT_EQ(log.members.size(), 3u);
    EXPECT_EQ(log.language, 7);
    EXPECT_EQ(log.standard, 0);
    EXPECT_EQ(log.datagramReboots, 1);
    EXPECT_EQ(log.datagramSourcePort, 5050);
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
}

TEST(UpdateJob, ResultIsTheFirstFailure) {
    // A failed upgrade followed by steps that succeed must not read as "Updataed", and a
    // device that was not upgraded is not rebooted. The later steps still run.
    struct Case {
        const char* name;
        std::vector<sim::MaintenanceFault> faults;
        bool goodPackage;
        const char* language;
        // The expected UpdateSystem result is that of the first failing step, not that of a later
        // step.
        int result;
    } cases[] = {
        {"f0_then_language_ok",
         {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed, -1, 0}},
         true,
         "French",
         kResultUpgradeFailed},
        {"bad_package_then_unknown_language", {}, false, "Klingon", kResultBadPackage},
        {"upgrade_ok_then_unknown_language", {}, true, "Klingon", kResultLanguageUnsupported},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh LAN whose only device carries that case's faults.
        LoopbackLan lan(1, [&](size_t, sim::DeviceConfig& d) { d.faults = c.faults; });
        // A path to a file that was never written must give kResultBadPackage.
        const std::string pkg = c.goodPackage ? lan.writePackage({{"u-boot.bin.img", 100}})
                                              : lan.tempPath("missing.tar");
        RecordingNotifier notifier;
        auto job = lan.job(&notifier);
        UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
        SetText(u.szFilePath, pkg);
        SetText(u.szLangText, c.language);
        u.nLanguage = 7;
        job->Prepare(u);
        EXPECT_EQ(job->UpdateSystem(), c.result) << c.name;
        const sim::DeviceLog log = lan.log(0);
        EXPECT_EQ(log.commands.back(), 0xC1) << c.name;  // restored whatever happened
        // Only the case whose upgrade succeeded reboots the device. A failed upgrade or a bad
        // package leaves it without a reboot, even though the language step runs afterwards.
        EXPECT_EQ(log.datagramReboots, c.result == kResultLanguageUnsupported ? 1 : 0) << c.name;
        // None of these failures may show a message to the user.
        EXPECT_TRUE(notifier.messages().empty()) << c.name;
    }
}

TEST(UpdateJob, DatagramThatCannotLeaveEndsTheJob) {
    LoopbackLan lan(1);
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    SetText(u.szLocalIp, "192.0.2.1");  // not an address of this host: no bind
    job->Prepare(u);
    EXPECT_EQ(job->UpdateSystem(), kResultBindSock);
    // When the bind fails, m_nLocalPort holds kDatagramFallbackPort.
    EXPECT_EQ(job->m_nLocalPort, kDatagramFallbackPort);
    // The job ends before the device is moved anywhere.
    EXPECT_TRUE(lan.log(0).moves.empty());
}

TEST(UpdateJob, AddressThatIsNotIpv4IsNeverSent) {
    // An octet out of range, an empty text, three octets only, and trailing characters. Each must
    // be rejected before anything reaches the device.
    const char* bad[] = {"127.0.0.256", "", "10.0.0", "1.2.3.4x"};
    for (int type : {SYSTEM_UPDATE, SYSTEM_MODIFY_IP, SYSTEM_UID_MAC, SYSTEM_UID, SYSTEM_MAC}) {
        for (const char* dest : bad) {
            if (type == SYSTEM_UID_MAC && dest[0] == 0) continue;  // empty: direct mode
            LoopbackLan lan(1);
            auto job = lan.job();
            UpdateInfo u = lan.request(type, 0);
            SetText(u.szDestIp, dest);
            SetText(u.szUID, "UID");
            SetText(u.szNewMac, "00:11:22:33:44:55");
            job->Prepare(u);
            EXPECT_EQ(job->UpdateSystem(), kResultOther) << type << " " << dest;
            EXPECT_TRUE(lan.log(0).moves.empty()) << type << " " << dest;
            EXPECT_TRUE(lan.log(0).commands.empty()) << type << " " << dest;
        }
    }
    LoopbackLan lan(1);
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_REBOOT, 0);
    // For a reboot the source address is checked instead; 300 is out of octet range.
    SetText(u.szSrcIp, "300.1.1.1");
    job->Prepare(u);
    EXPECT_EQ(job->UpdateSystem(), kResultOther);
}

TEST(UpdateJob, OneShotCommands) {
    LoopbackLan lan(1);
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_REBOOT, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    job->Prepare(lan.request(SYSTEM_DEFAULT, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    job->Prepare(lan.request(SYSTEM_MODIFY_IP, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    const sim::DeviceLog log = lan.log(0);
    // Each of the three jobs sends one command code, in the order of the requests. None of them
    // moves the device.
    EXPECT_EQ(log.commands, (std::vector<int>{0xD6, 0x60, 0xC1}));
    EXPECT_EQ(log.tcpReboots, 1);
    EXPECT_EQ(log.factoryDefaults, 1);
    EXPECT_TRUE(log.moves.empty());
    // Changing the IP leaves the device at the request's destination .201 instead of .10.
    EXPECT_EQ(lan.device(0).config().ip, lan.address(201));

    // A request type with no named constant here is expected to end with kResultOk and leave the
    // job idle.
    job->Prepare(lan.request(9, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    EXPECT_EQ(job->m_bBusy.load(), 0);
}

TEST(UpdateJob, RebootOfAnAbsentDeviceIsShownAndGives29) {
    // With refuseTcp set, every TCP connection to the device fails, so both jobs end with
    // kResultConnect.
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    RecordingNotifier notifier;
    auto job = lan.job(&notifier);
    job->Prepare(lan.request(SYSTEM_REBOOT, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultConnect);
    EXPECT_EQ(notifier.messages(),
              std::vector<std::string>{"Connection fails, check whether the network is normal!"});
    job->Prepare(lan.request(SYSTEM_DEFAULT, 0));
    EXPECT_EQ(job->UpdateSystem(), kResultConnect);
    EXPECT_EQ(notifier.messages().size(), 1u);  // factory default shows nothing
}

// Holds the job in showMessage until the test lets it go, as a modal box would.
class GateNotifier : public IUserNotifier {
  public:
    // Marks the message as shown and wakes waitShown, then blocks until open is called. The
    // predicate also lets the call pass at once if open came first.
    void showMessage(std::string_view) override {
        std::unique_lock lk(m_mutex);
        m_shown = true;
        m_changed.notify_all();
        m_changed.wait(lk, [&] { return m_open; });
    }
    void waitShown() {
        std::unique_lock lk(m_mutex);
        m_changed.wait(lk, [&] { return m_shown; });
    }
    void open() {
        std::lock_guard lk(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Both flags are guarded by m_mutex and only ever go from false to true. Once open, any later
    // message passes straight through.
    bool m_shown = false, m_open = false;
};

TEST(UpdateJob, JobOnItsThreadWaitsForTheOwnerAndIsNeverReprepared) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    GateNotifier gate;
    auto job = lan.job(&gate);
    ASSERT_TRUE(job->Prepare(lan.request(SYSTEM_REBOOT, 0)));
    ASSERT_TRUE(job->Start());
    // Once the message is shown, the job thread is held inside showMessage, so the job is still
    // running.
    gate.waitShown();
    EXPECT_TRUE(job->Snapshot().busy);
    // While the job is busy, both Prepare and Start are refused, and the reboot request stays in
    // place.
    EXPECT_FALSE(job->Prepare(lan.request(SYSTEM_DEFAULT, 0)));
    EXPECT_FALSE(job->Start());
    EXPECT_EQ(job->m_updateInfo.nUpdateType, SYSTEM_REBOOT);
    gate.open();
    // Wait returns only because the gate was opened. Without open, the job thread would stay in
    // showMessage.
    job->Wait();
    const JobSnapshot s = job->Snapshot();
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.result, kResultConnect);
    // Once the run has ended, a new request is accepted.
    EXPECT_TRUE(job->Prepare(lan.request(SYSTEM_DEFAULT, 0)));
}

TEST(UpdateJob, TwentyJobsAtOnce) {
    constexpr size_t kDevices = 20;
    LoopbackLan lan(kDevices);
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 200000}, {"/dev/mtd/0", 3001}});
    std::vector<CSysUpdate> jobs(kDevices);
    std::vector<UpdateInfo> records;
    for (size_t i = 0; i < kDevices; ++i) {
        jobs[i].SetOptions(lan.options());
        UpdateInfo u = lan.request(SYSTEM_UPDATE, i);
        SetText(u.szFilePath, pkg);
        // Jobs that start together each need a port to send their datagrams from.
        SetText(u.szLocalIp, lan.address(int(100 + i)));
        records.push_back(u);
    }
    // StartBatch is expected to report all twenty jobs as started.
    ASSERT_EQ(StartBatch(jobs, records, std::chrono::milliseconds(0)), kDevices);
    CBatchProgress progress;
    progress.Reset(kDevices);
    ProgressTick tick;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Polls every 20 ms. Account turns the snapshots into rows and sets allDone once every job
        // has finished.
        tick = progress.Account(SnapshotJobs(jobs, kDevices), 1);
    } while (!tick.allDone);
    for (size_t i = 0; i < kDevices; ++i) {
        // "Updataed" is the row text of a job that succeeded.
        EXPECT_EQ(tick.rows[i].text, "Updataed") << i;
        const sim::DeviceLog log = lan.log(i);
        ASSERT_EQ(log.members.size(), 3u) << i;
        // Install.xml is member 0, and image k is filled with byte k + 1, so members 1 and 2 must
        // carry bytes 1 and 2.
        EXPECT_EQ(log.members[1].crc32, Crc32Of(Bytes(200000, 1))) << i;
        EXPECT_EQ(log.members[2].crc32, Crc32Of(Bytes(3001, 2))) << i;
        EXPECT_EQ(log.datagramReboots, 1) << i;
    }
    EXPECT_TRUE(tick.newFailures.empty());
}

}  // namespace
}  // namespace vexlor::testing

// Identity writing (types 4, 5, 6) against simulated devices.
#include <gtest/gtest.h>

#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// Inputs that tests expecting success use; kNewMac is a well-formed six-byte MAC.
constexpr const char* kUid = "VEXL-123456-ABCDE";
constexpr const char* kNewMac = "00:1a:2b:3c:4d:5e";

// Runs one request synchronously on a fresh job: Prepare loads the record and UpdateSystem carries
// it out and returns the result code.
int run(LoopbackLan& lan, UpdateInfo u) {
    auto job = lan.job();
    job->Prepare(u);
    return job->UpdateSystem();
}

// Builds a request for device 0 with the UID and new MAC set. direct clears szDestIp, and direct
// runs log no move, so with an empty destination the writes go to the device's own address.
UpdateInfo identity(LoopbackLan& lan, int32_t type, const char* uid, const char* mac,
                    bool direct = false) {
    UpdateInfo u = lan.request(type, 0);
    SetText(u.szUID, uid);
    SetText(u.szNewMac, mac);
    if (direct) SetText(u.szDestIp, "");
    return u;
}

// Both writes arrive, 0xDB then 0xD0, with no temporary move, and the device keeps its IP.
TEST(Identity, UidAndMacDirectlyAtTheDeviceAddress) {
    LoopbackLan lan(1);
    const std::string own = lan.device(0).config().ip;
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID_MAC, kUid, kNewMac, true)), kResultOk);
    const sim::DeviceLog log = lan.log(0);
    EXPECT_EQ(log.commands, (std::vector<int>{0xDB, 0xD0}));
    EXPECT_TRUE(log.moves.empty());
    EXPECT_EQ(log.uidWritten, kUid);
    EXPECT_EQ(log.macWritten, kNewMac);
    EXPECT_EQ(lan.device(0).config().ip, own);
}

TEST(Identity, MacOfWrongLengthStopsTypeFourBeforeAnythingIsSent) {
    // Else the UID would be written, the MAC not, and the row marked as used.
    for (const char* mac : {"00:1a:2b:3c:4d:5", ""}) {
        // Each bad MAC is tried both moved and direct. In neither case may any command or move
        // reach the device.
        for (bool direct : {false, true}) {
            LoopbackLan lan(1);
            EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID_MAC, kUid, mac, direct)), kResultMacLength)
                << mac << direct;
            EXPECT_TRUE(lan.log(0).commands.empty());
            EXPECT_TRUE(lan.log(0).moves.empty());
        }
    }
}

TEST(Identity, UnreachableDeviceFailsWithTheUidsCodeAndIsMovedBackByMac) {
    // Neither write reaches it: the UID's failure is the result, never a success; the device
    // moved for it is asked by MAC to go back, and restored once it answers at home.
    for (bool direct : {true, false}) {
        // refuseTcp makes every command connection fail, so neither write can happen.
        LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
        auto job = lan.job();
        MaintenanceOptions o = lan.options();
        // A 200 ms connect timeout keeps each failed connect short.
        o.timeouts.connect = std::chrono::milliseconds(200);
        job->SetOptions(o);
        job->Prepare(identity(lan, SYSTEM_UID_MAC, kUid, kNewMac, direct));
        EXPECT_EQ(job->UpdateSystem(), kResultConnect) << direct;
        // A direct run never moved the device, so there is nothing to restore. A moved run must
        // end restored.
        EXPECT_EQ(job->Snapshot().restore, direct ? kNotMoved : kRestored) << direct;
        // A moved run logs the move to .201 and then the move home to .10, sent by MAC.
        if (!direct)
            EXPECT_EQ(lan.log(0).moves,
                      (std::vector<std::string>{lan.address(201), lan.address(10)}));
    }
}

// Without direct, the device is moved to .201 and written, then sent 0xC1 with its original
// settings. It ends at its original address.
TEST(Identity, UidAndMacAtATemporaryAddressThenRestored) {
    LoopbackLan lan(1);
    const sim::DeviceConfig before = lan.device(0).config();
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID_MAC, kUid, kNewMac)), kResultOk);
    const sim::DeviceLog log = lan.log(0);
    EXPECT_EQ(log.moves, std::vector<std::string>{lan.address(201)});
    EXPECT_EQ(log.commands, (std::vector<int>{0xDB, 0xD0, 0xC1}));
    // Exactly one network-settings command, carrying the ip, mask and gateway captured before the
    // run.
    ASSERT_EQ(log.networkSettings.size(), 1u);
    EXPECT_EQ(log.networkSettings[0].ip, before.ip);
    EXPECT_EQ(log.networkSettings[0].mask, before.mask);
    EXPECT_EQ(log.networkSettings[0].gateway, before.gateway);
    EXPECT_EQ(lan.device(0).config().ip, before.ip);
}

TEST(Identity, BadMacCharacterStopsTypeFourBeforeAnythingIsSent) {
    // Else the UID would be written and the device left at the temporary address.
    for (bool direct : {false, true}) {
        LoopbackLan lan(1);
        EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID_MAC, kUid, "01:1a:2b:3c:4d:5e", direct)),
                  kResultMacCharacter);
        EXPECT_TRUE(lan.log(0).commands.empty());
        EXPECT_TRUE(lan.log(0).moves.empty());
        // An empty uidWritten shows the MAC was checked before the UID write.
        EXPECT_TRUE(lan.log(0).uidWritten.empty());
    }
}

// Four refused runs share one device. Its log is checked after all of them, so none of the four
// may have sent a command or a move.
TEST(Identity, EmptyUidAndBadMacRefusedWithNothingSent) {
    LoopbackLan lan(1);
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID_MAC, "", kNewMac)), kResultBadUid);
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID, "", kNewMac)), kResultBadUid);
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_MAC, kUid, "01:11:22:33:44:55")), kResultMacCharacter);
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_MAC, kUid, "00:11:22:33:44")), kResultMacLength);
    EXPECT_TRUE(lan.log(0).commands.empty());
    EXPECT_TRUE(lan.log(0).moves.empty());
}

// A 35-character UID is cut to its first 32 bytes. A UID-only run sends 0xDB then 0xC1, after one
// move to .201.
TEST(Identity, UidOnlyCutTo32Bytes) {
    LoopbackLan lan(1);
    const std::string uid35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID, uid35.c_str(), "")), kResultOk);
    const sim::DeviceLog log = lan.log(0);
    EXPECT_EQ(log.uidWritten, uid35.substr(0, 32));
    EXPECT_EQ(log.commands, (std::vector<int>{0xDB, 0xC1}));
    EXPECT_EQ(log.moves, std::vector<std::string>{lan.address(201)});
}

// A MAC-only run sends 0xD0 then 0xC1.
TEST(Identity, MacOnly) {
    LoopbackLan lan(1);
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_MAC, "", kNewMac)), kResultOk);
    EXPECT_EQ(lan.log(0).commands, (std::vector<int>{0xD0, 0xC1}));
    EXPECT_EQ(lan.log(0).macWritten, kNewMac);
}

// Snapshot().restore describes only the latest run of the job.
TEST(Identity, RestoreIsRecordedInTheSnapshot) {
    LoopbackLan lan(1);
    auto job = lan.job();
    job->Prepare(identity(lan, SYSTEM_UID_MAC, kUid, kNewMac));
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    EXPECT_EQ(job->Snapshot().restore, kRestored);
    // The simulated device takes its own address back on its own thread: wait for it.
    lan.logWhen(0, [](const sim::DeviceLog& l) { return l.moves.size() == 2; });
    // The second run is direct, so nothing is moved and the restore state stays kNotMoved.
    job->Prepare(identity(lan, SYSTEM_UID_MAC, kUid, kNewMac, true));
    EXPECT_EQ(job->Snapshot().restore, kNotMoved);  // Prepare forgets the last run
    EXPECT_EQ(job->UpdateSystem(), kResultOk);
    EXPECT_EQ(job->Snapshot().restore, kNotMoved);
}

// Two jobs in a row against a device that refuses TCP. Each fails with kResultConnect after its
// datagram move.
TEST(Identity, DeviceWithoutCommandServerGives29AfterTheDatagram) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_UID, kUid, "")), kResultConnect);
    // Waits for the first job's move home, so the second job's moves come after it in the log and
    // the order below is fixed.
    lan.logWhen(0, [](const sim::DeviceLog& l) { return l.moves.size() == 2; });
    EXPECT_EQ(run(lan, identity(lan, SYSTEM_MAC, "", kNewMac)), kResultConnect);
    // Each job, unable to restore it over TCP, asks it by MAC to take its own address again.
    EXPECT_EQ(lan.log(0).moves, (std::vector<std::string>{lan.address(201), lan.address(10),
                                                          lan.address(201), lan.address(10)}));
}

}  // namespace
}  // namespace vexlor::testing

// A job reports success only for what was done: peers that do not speak the protocol, source
// MACs that are not MACs, and the moment between a job's end and its thread's end.
#include <gtest/gtest.h>

#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

TEST(HonestResult, PeerThatNeverAnswersInTheProtocolIsNoSuccess) {
    struct Case {
        const char* name;
        sim::CommandPeer peer;
    } cases[] = {
        {"http", sim::CommandPeer::Http},
        {"zeros", sim::CommandPeer::Zeros},
        {"random", sim::CommandPeer::Random},
    };
    for (const Case& c : cases) {
        LoopbackLan lan(1, [&](size_t, sim::DeviceConfig& d) { d.peer = c.peer; });
        const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3000}});
        auto job = lan.job();
        UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
        SetText(u.szFilePath, pkg);
        job->Prepare(u);
        EXPECT_NE(job->UpdateSystem(), kResultOk) << c.name;
        EXPECT_EQ(lan.log(0).datagramReboots, 0) << c.name;  // never restarted as upgraded

        // The language phase waits for one reply: one outside the protocol is none.
        UpdateInfo l = lan.request(SYSTEM_UPDATE, 0);
        SetText(l.szLangText, "French");
        l.nLanguage = 7;
        job->Prepare(l);
        EXPECT_EQ(job->UpdateSystem(), kResultOther) << c.name;
    }
}

TEST(HonestResult, OneUnknownReplyAmongKnownOnesIsSteppedOver) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) {
        d.faults = {{sim::MaintenanceStep::Handshake, sim::FaultKind::BadCode, -1, 0},
                    {sim::MaintenanceStep::ImageReply, sim::FaultKind::BadCode, -1, 0}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 3000}});
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    SetText(u.szFilePath, pkg);
    job->Prepare(u);
    EXPECT_EQ(job->UpdateSystem(), kResultOk);  // the install description's reply was known
    EXPECT_EQ(lan.log(0).datagramReboots, 1);
}

TEST(HonestResult, SourceMacThatIsNotAMacIsRefusedBeforeAnythingIsSent) {
    for (int32_t type : {SYSTEM_UPDATE, SYSTEM_UID_MAC, SYSTEM_UID, SYSTEM_MAC}) {
        for (const char* mac : {"", "00:11:22:33:44", "00-11-22-33-44-55"}) {
            LoopbackLan lan(1);
            auto job = lan.job();
            UpdateInfo u = lan.request(type, 0);
            SetText(u.szSrcMac, mac);
            SetText(u.szUID, "UID-1");
            SetText(u.szNewMac, "00:11:22:33:44:55");
            job->Prepare(u);
            EXPECT_EQ(job->UpdateSystem(), kResultOther) << type << " '" << mac << "'";
            const sim::DeviceLog log = lan.log(0);
            EXPECT_TRUE(log.moves.empty()) << type << " '" << mac << "'";
            EXPECT_TRUE(log.commands.empty()) << type << " '" << mac << "'";
            EXPECT_EQ(job->Snapshot().restore, kNotMoved);
        }
    }
}

TEST(HonestResult, RestoreStateOfEachType) {
    struct Case {
        int32_t type;
        int restore;
    } cases[] = {
        {SYSTEM_UPDATE, kRestored}, {SYSTEM_REBOOT, kNotMoved}, {SYSTEM_MODIFY_IP, kNotMoved},
        {SYSTEM_UID, kRestored},    {SYSTEM_MAC, kRestored},
    };
    for (const Case& c : cases) {
        LoopbackLan lan(1);
        auto job = lan.job();
        UpdateInfo u = lan.request(c.type, 0);
        SetText(u.szUID, "UID-1");
        SetText(u.szNewMac, "00:11:22:33:44:55");
        job->Prepare(u);
        EXPECT_EQ(job->UpdateSystem(), kResultOk) << c.type;
        EXPECT_EQ(job->Snapshot().restore, c.restore) << c.type;
    }
}

TEST(HonestResult, RestoredOnlyWhenSeenAtHome) {
    // A command answered or sent is no proof: the device must answer a search at its own
    // address, and until it does the journal keeps it.
    struct Case {
        const char* name;
        void (*fault)(sim::DeviceConfig&);
        int restore;
    } cases[] = {
        {"no second connection", [](sim::DeviceConfig& d) { d.acceptLimit = 0; }, kRestored},
        {"set-network taken, address kept",
         [](sim::DeviceConfig& d) { d.ignoreNetworkSettings = true; }, kRestored},
        {"set-network and the datagram ignored",
         [](sim::DeviceConfig& d) {
             d.ignoreNetworkSettings = true;
             d.followMoves = 1;
         },
         kNotRestored},
    };
    for (const Case& c : cases) {
        LoopbackLan lan(1, [&](size_t, sim::DeviceConfig& d) { c.fault(d); });
        StateFolder state;
        CMoveJournal journal(state.journalPath());
        auto job = lan.job();
        MaintenanceOptions o = lan.options();
        o.timeouts.connect = std::chrono::milliseconds(300);
        o.addressCheck.confirm = std::chrono::milliseconds(1500);
        o.journal = &journal;
        job->SetOptions(o);
        job->Prepare(lan.request(SYSTEM_UPDATE, 0));
        EXPECT_EQ(job->UpdateSystem(), kResultOk) << c.name;  // the job's result is its own
        EXPECT_EQ(job->Snapshot().restore, c.restore) << c.name;
        // The datagram back is sent whether or not the device follows it.
        EXPECT_EQ(lan.log(0).moves.size(), c.restore == kRestored ? 2u : 1u) << c.name;
        const auto pending = journal.Pending();
        if (c.restore == kRestored) {
            EXPECT_TRUE(pending.empty()) << c.name;
        } else {
            ASSERT_EQ(pending.size(), 1u) << c.name;
            EXPECT_EQ(pending[0].tempIp, lan.address(201)) << c.name;
        }
    }
}

TEST(HonestResult, HomeOutsideTheAdaptersSubnetIsSeenByBroadcast) {
    // With a mask of /32 every device lies outside the adapter's subnet, where no unicast
    // search arrives: the checks at the temporary address and at home ask by broadcast from
    // the adapter and count the answer by the address it carries. A device that answers
    // broadcasts only is seen, and restored; so is one that answers both.
    for (const bool broadcastOnly : {true, false}) {
        LoopbackLan lan(
            2, [&](size_t, sim::DeviceConfig& d) { d.ignoreUnicastSearch = broadcastOnly; });
        StateFolder state;
        CMoveJournal journal(state.journalPath());
        auto job = lan.job();
        MaintenanceOptions o = lan.options();
        o.addressCheck.confirm = std::chrono::milliseconds(1500);
        o.journal = &journal;
        job->SetOptions(o);
        UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
        SetText(u.szLocalMask, "255.255.255.255");
        job->Prepare(u);
        EXPECT_EQ(job->UpdateSystem(), kResultOk) << broadcastOnly;
        EXPECT_EQ(job->Snapshot().restore, kRestored) << broadcastOnly;
        EXPECT_TRUE(journal.Pending().empty()) << broadcastOnly;
        EXPECT_TRUE(Untouched(lan.log(1))) << broadcastOnly;  // the other answers, is not taken
    }
}

TEST(HonestResult, JobWhoseBusyHasDroppedCanBePreparedAtOnce) {
    // Between busy dropping and the thread's end, Prepare and Start join instead of refusing.
    LoopbackLan lan(1);
    auto job = lan.job();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(job->Prepare(lan.request(9, 0))) << i;
        ASSERT_TRUE(job->Start()) << i;
        while (job->Snapshot().busy) {
        }
        ASSERT_TRUE(job->Prepare(lan.request(9, 0))) << i;
        ASSERT_TRUE(job->Start()) << i;
        while (job->Snapshot().busy) {
        }
        ASSERT_TRUE(job->Start()) << i;  // again without Prepare: the record runs once more
        while (job->Snapshot().busy) {
        }
    }
    job->Wait();
}

}  // namespace
}  // namespace vexlor::testing

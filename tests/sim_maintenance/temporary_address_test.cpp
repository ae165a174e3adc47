// The temporary address on the wire: a job moves its device only to an address that no other
// job or instance holds and where nothing answers, and sends nothing over TCP before the
// device answering there is the one it moved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "maintenance/address_claim.h"
#include "maintenance/address_probe.h"
#include "maintenance/batch_runner.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// The identity every job in this file writes; a successful case is checked by comparing the
// device's recorded UID with it.
constexpr const char* kUid = "VEXL-123456-ABCDE";

// What a finished job leaves behind: its result code, its restore state from the snapshot, and the
// destination address it ended with; -1 marks a value that was never read back.
struct Outcome {
    int result = -1;
    int restore = -1;
    std::string destIp;
};

// Runs one UID write to completion on the calling thread. UpdateSystem returns only when the job
// is done, so the snapshot and szDestIp read afterwards are final. szDestIp holds the last address
// the job chose, which the table compares with the device's last move.
Outcome runUid(LoopbackLan& lan, size_t device, const MaintenanceOptions& options) {
    CSysUpdate job;
    job.SetOptions(options);
    UpdateInfo u = lan.request(SYSTEM_UID, device);
    SetText(u.szUID, kUid);
    job.Prepare(u);
    Outcome o;
    o.result = job.UpdateSystem();
    o.restore = job.Snapshot().restore;
    o.destIp = std::string(TextOf(job.m_updateInfo.szDestIp));
    return o;
}

// Device 0 is the one the job is for; device 1, where a case has it, sits elsewhere.
struct ClashCase {
    const char* name;
    std::function<void(size_t, sim::DeviceConfig&)> configure;
    // Claims are taken in order from .201 before the job starts. For example, 2 holds .201 and
    // .202, so the job's first free address is .203.
    int claimedByOthers;  // addresses from .201 up that another instance holds
    int result;
    int restore;
    // Compared with the first entry of device 0's move log.
    int movedTo;        // last number of the address the job moved device 0 to (0: none)
    // When set, it must be the second move and the job's final destination; otherwise movedTo is
    // the final destination.
    int movedOnTo = 0;  // where it moved on to when another device answered there (0: none)
};

TEST(TemporaryAddress, ClashTable) {
    // Puts device 1 on .201, keeping the first three numbers of its own address, and applies the
    // extra settings to device 1 only; device 0 is left as built.
    auto at201 = [](size_t i, sim::DeviceConfig& d, auto more) {
        if (i == 1) {
            d.ip = d.ip.substr(0, d.ip.rfind('.')) + ".201";
            more(d);
        }
    };
    const ClashCase cases[] = {
        {"free", nullptr, 0, kResultOk, kRestored, 201},
        {"a device answers at .201",
         [&](size_t i, sim::DeviceConfig& d) { at201(i, d, [](sim::DeviceConfig&) {}); }, 0,
         kResultOk, kRestored, 202},
        {"a device answering only a search sent to all sits at .201 (not seen before the move; "
         "the TCP commands still reach the device moved)",
         [&](size_t i, sim::DeviceConfig& d) {
             // Device 1 ignores searches sent to it and refuses TCP. The expected move is still
             // .201, and the checks at the end show device 1 received no command.
             at201(i, d, [](sim::DeviceConfig& c) {
                 c.ignoreUnicastSearch = true;
                 c.refuseTcp = true;
             });
         },
         0, kResultOk, kRestored, 201},
        {"another instance holds .201 and .202", nullptr, 2, kResultOk, kRestored, 203},
        {"a device that answers late sits at .201 and the device never moves there: it moves on "
         "by its MAC to the next free address",
         [&](size_t i, sim::DeviceConfig& d) {
             // Device 0 has ignoreMoves set and device 1 at .201 replies after 250 ms. The first
             // recorded move is expected at .202 and the result is still success.
             if (i == 0) d.ignoreMoves = 1;
             at201(i, d, [](sim::DeviceConfig& c) { c.replyDelayMs = 250; });
         },
         0, kResultOk, kRestored, 202},
        {"a device that answers late sits at .201 and the device moves there too: the check "
         "that runs through the pause waits a whole search round after the device's answer, "
         "so the other MAC is seen, nothing goes over TCP there, and the device moves on by "
         "its MAC to the next free address",
         [&](size_t i, sim::DeviceConfig& d) {
             // With a 200 ms reply delay, device 0 is expected to move first to .201, then on to
             // .202, where the UID is written.
             at201(i, d, [](sim::DeviceConfig& c) { c.replyDelayMs = 200; });
         },
         0, kResultOk, kRestored, 201, 202},
        {"the device does not move", [](size_t i, sim::DeviceConfig& d) { d.ignoreMoves = i == 0; },
         0, kResultSilentAtTemporary, kRestored, 0},
        {"the device answers no search sent to it: moved back, not confirmed",
         [](size_t i, sim::DeviceConfig& d) { d.ignoreUnicastSearch = i == 0; }, 0,
         kResultSilentAtTemporary, kNotRestored, 201},
        {"every address is held by another instance", nullptr, 54, kResultNoTemporary, kNotMoved,
         0},
    };
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only configured cases place a second device, so the rest run with device 0 alone.
        LoopbackLan lan(c.configure ? 2 : 1, c.configure);
        StateFolder state;
        CMoveJournal journal(state.journalPath());
        MaintenanceOptions options = lan.options();
        options.journal = &journal;
        // These claims live until the end of the iteration and are released when they are
        // destroyed. A claim that fails to return Claimed stops the case before the job runs.
        std::vector<CTemporaryAddressClaim> others(size_t(c.claimedByOthers));
        for (int k = 0; k < c.claimedByOthers; ++k)
            ASSERT_EQ(others[size_t(k)].Claim(options.addressCheck.lockFolder, lan.localIp(),
                                              lan.address(201 + k)),
                      ClaimResult::Claimed);
        // Read before the job, so every case, failures included, can check that the device is back
        // home.
        const std::string own = lan.device(0).config().ip;
        const Outcome o = runUid(lan, 0, options);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.restore, c.restore);
        const sim::DeviceLog log = lan.log(0);
        if (c.movedTo) {
            ASSERT_FALSE(log.moves.empty());
            EXPECT_EQ(log.moves.front(), lan.address(c.movedTo));
            EXPECT_EQ(o.destIp, lan.address(c.movedOnTo ? c.movedOnTo : c.movedTo));
            // at() throws if only one move was logged, which fails the case.
            if (c.movedOnTo) EXPECT_EQ(log.moves.at(1), lan.address(c.movedOnTo));
        }
        if (c.result == kResultOk) {
            EXPECT_EQ(log.uidWritten, kUid);
        } else {
            // Nothing went over TCP to whatever sits at the temporary address.
            EXPECT_TRUE(log.commands.empty());
        }
        if (c.result == kResultNoTemporary) EXPECT_TRUE(log.moves.empty());
        EXPECT_EQ(lan.device(0).config().ip, own);
        // Every address it stood on is out of the journal once it is seen at home.
        EXPECT_EQ(journal.Pending().empty(), c.restore != kNotRestored);
        // Device 1 exists only in configured cases; whatever it is, it must receive no command,
        // move or UID.
        if (c.configure && lan.fleet().devices().size() > 1) {
            const sim::DeviceLog other = lan.log(1);
            EXPECT_TRUE(other.commands.empty());
            EXPECT_TRUE(other.moves.empty());
            EXPECT_TRUE(other.uidWritten.empty());
        }
    }
}

TEST(TemporaryAddress, TwoJobsNeverShareAnAddress) {
    // Both planned on .201 (as two instances of the tool would plan): each claims its own.
    LoopbackLan lan(2);
    MaintenanceOptions options = lan.options();
    // A 200 ms move wait keeps both jobs on their addresses at the same time, so the second claim
    // on .201 meets the first and goes on to .202.
    options.moveWait = std::chrono::milliseconds(200);  // both hold their address at once
    CSysUpdate jobs[2];
    for (size_t k = 0; k < 2; ++k) {
        jobs[k].SetOptions(options);
        UpdateInfo u = lan.request(SYSTEM_UID, k);
        SetText(u.szUID, kUid);
        SetText(u.szDestIp, lan.address(201));
        jobs[k].Prepare(u);
    }
    // Both are started before either is waited on, so the two jobs run at the same time.
    for (auto& j : jobs) j.Start();
    for (auto& j : jobs) j.Wait();
    std::set<std::string> used;
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(jobs[k].Snapshot().result, kResultOk);
        const sim::DeviceLog log = lan.log(k);
        ASSERT_EQ(log.moves.size(), 1u);
        used.insert(log.moves[0]);
        EXPECT_EQ(log.uidWritten, kUid);
    }
    // The exact set proves the two jobs used two different addresses and that neither went past
    // .202.
    EXPECT_EQ(used, (std::set<std::string>{lan.address(201), lan.address(202)}));
}

TEST(TemporaryAddress, BackToBackBatchesReachEveryDevice) {
    LoopbackLan lan(3);
    // Two rounds on the same LAN: the second starts right after the first gave its temporary
    // addresses back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<UpdateInfo> records;
        for (size_t k = 0; k < 3; ++k) {
            UpdateInfo u = lan.request(SYSTEM_UID, k);
            SetText(u.szUID, kUid);
            records.push_back(u);
        }
        CSysUpdate jobs[3];
        for (auto& j : jobs) j.SetOptions(lan.options());
        const auto snaps = RunBatch(jobs, records, std::chrono::milliseconds(20),
                                    std::chrono::milliseconds(20), 1, nullptr);
        ASSERT_EQ(snaps.size(), 3u);
        for (const JobSnapshot& s : snaps) {
            EXPECT_EQ(s.result, kResultOk);
            EXPECT_EQ(s.restore, kRestored);
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lan.device(k).config().ip, lan.address(int(10 + k)));
        // Each device is expected to log two network settings over the two rounds.
        EXPECT_EQ(lan.log(k).networkSettings.size(), 2u);
    }
    // Nothing is left on a temporary address.
    std::vector<Ipv4Bytes> temporary;
    // Probes .201 to .203 on the devices' search port with a 200 ms time-out; every address must
    // come back Free.
    for (int n = 201; n <= 203; ++n) temporary.push_back(*ParseIpv4(lan.address(n)));
    ProbeSettings p;
    p.searchPort = lan.port();
    p.timeout = std::chrono::milliseconds(200);
    for (const ProbeResult& r : ProbeAddresses(temporary, p)) EXPECT_EQ(r.use, AddressUse::Free);
}

TEST(TemporaryAddress, ClaimIsReleasedWhenTheHolderEndsAndStampsTheRelease) {
    // The folder is named after the process id, so test processes running side by side do not
    // share claims.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vexlor-claim-" + std::to_string(::getpid())))
            .string();
    {
        // Leaving this scope destroys both claims, which releases them and stamps the release that
        // SinceReleased reads.
        CTemporaryAddressClaim a;
        ASSERT_EQ(a.Claim(folder, "10.0.0.1", "10.0.0.201"), ClaimResult::Claimed);
        CTemporaryAddressClaim b;
        EXPECT_EQ(b.Claim(folder, "10.0.0.1", "10.0.0.201"), ClaimResult::Held);
        // Per adapter: the same address through another adapter is another claim.
        EXPECT_EQ(b.Claim(folder, "10.0.1.1", "10.0.0.201"), ClaimResult::Claimed);
    }
    auto age = CTemporaryAddressClaim::SinceReleased(folder, "10.0.0.1", "10.0.0.201");
    ASSERT_TRUE(age.has_value());
    EXPECT_LT(age->count(), 5);
    // .202 was never claimed, so there is no release stamp and the optional is empty.
    EXPECT_FALSE(CTemporaryAddressClaim::SinceReleased(folder, "10.0.0.1", "10.0.0.202"));
    // A process that ends without releasing leaves no claim behind (the OS drops the lock).
    const pid_t child = ::fork();
    if (child == 0) {
        CTemporaryAddressClaim held;
        held.Claim(folder, "10.0.0.1", "10.0.0.203");
        ::_exit(0);  // no destructor runs
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    CTemporaryAddressClaim after;
    EXPECT_EQ(after.Claim(folder, "10.0.0.1", "10.0.0.203"), ClaimResult::Claimed);
    // An empty folder leaves nowhere to hold the claim, so Claim reports Unavailable.
    EXPECT_EQ(CTemporaryAddressClaim().Claim("", "10.0.0.1", "10.0.0.204"),
              ClaimResult::Unavailable);
    after.Release();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing at the end of the test.
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace vexlor::testing

// Temporary addresses asked ahead of the jobs (the batch's scout): a verdict is read right
// before the move, so an address that became taken after it was first found free is not used;
// what was learned for one job serves the next; a free verdict never comes before the whole
// probe time has passed.
#include "maintenance/address_scout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "maintenance/address_claim.h"
#include "maintenance/batch_runner.h"
#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kUid = "VEXL-123456-ABCDE";

Ipv4Bytes at(const LoopbackLan& lan, int last) {
    return *ParseIpv4(lan.address(last));
}

// Device 1 sits at .201 from the start when `foreignAt201`.
std::function<void(size_t, sim::DeviceConfig&)> foreignAt(int last) {
    return [last](size_t i, sim::DeviceConfig& d) {
        if (i == 1) d.ip = d.ip.substr(0, d.ip.rfind('.')) + "." + std::to_string(last);
    };
}

TEST(AddressScout, FreeOnlyAfterTheWholeProbeTimeAndAtOnceWhenAnotherDeviceAnswers) {
    LoopbackLan lan(2, foreignAt(201));
    const MaintenanceOptions options = lan.options();
    CAddressScout scout(ScoutSettings(options));
    const std::string own = lan.device(0).config().mac;

    auto start = Clock::now();
    const ProbeResult free = scout.Await(at(lan, 202), own);
    EXPECT_EQ(free.use, AddressUse::Free);
    EXPECT_GE(Clock::now() - start, options.addressCheck.probe);

    const auto asked201 = Clock::now();
    start = asked201;
    const ProbeResult taken = scout.Await(at(lan, 201), own);
    EXPECT_EQ(taken.use, AddressUse::Device);
    ASSERT_EQ(taken.macs.size(), 1u);
    EXPECT_EQ(taken.macs[0], lan.device(1).config().mac);
    EXPECT_LT(Clock::now() - start, options.addressCheck.probe);

    // A device that answers with the waiting job's own MAC may be its own device, left there:
    // no early verdict, the address is asked for the whole probe time (counted from the first
    // request, which went out for the wait above).
    const ProbeResult itself = scout.Await(at(lan, 201), lan.device(1).config().mac);
    EXPECT_EQ(itself.use, AddressUse::Device);
    EXPECT_GE(Clock::now() - asked201, options.addressCheck.probe);
}

TEST(AddressScout, AnAddressTakenAfterItWasFoundFreeIsNotUsed) {
    LoopbackLan lan(2);
    MaintenanceOptions options = lan.options();
    CAddressScout scout(ScoutSettings(options));
    const Ipv4Bytes planned = at(lan, 201);
    const Ipv4Bytes one[] = {planned};
    scout.Watch(one, milliseconds(10000));
    // Asked long enough: free for anyone who reads it now.
    EXPECT_EQ(scout.Await(planned, lan.device(0).config().mac).use, AddressUse::Free);

    // Then another device takes it (a device given that address by hand, another tool...).
    lan.device(1).update([&](sim::DeviceConfig& c, sim::DeviceLog&) { c.ip = lan.address(201); });
    // The scout keeps asking: give it a few rounds.
    std::this_thread::sleep_for(kScoutRepeat * 4 + milliseconds(100));

    CSysUpdate job;
    job.SetOptions(options);
    job.SetAddressScout(&scout);
    UpdateInfo u = lan.request(SYSTEM_UID, 0);
    SetText(u.szUID, kUid);
    ASSERT_EQ(std::string(TextOf(u.szDestIp)), lan.address(201));
    job.Prepare(u);
    EXPECT_EQ(job.UpdateSystem(), kResultOk);
    EXPECT_EQ(std::string(TextOf(job.m_updateInfo.szDestIp)), lan.address(202));
    const sim::DeviceLog log = lan.log(0);
    ASSERT_FALSE(log.moves.empty());
    EXPECT_EQ(log.moves.front(), lan.address(202));
    EXPECT_EQ(lan.uidOnceWritten(0), kUid);
    // The device that took .201 got nothing but searches.
    EXPECT_TRUE(Untouched(lan.log(1)));
    EXPECT_EQ(lan.device(1).config().ip, lan.address(201));
}

TEST(AddressScout, ABatchReusesWhatTheFirstJobLearnedAndAsksAhead) {
    // A device that is not in the batch sits at .201, where the first job was planned.
    LoopbackLan lan(4, foreignAt(201));
    MaintenanceOptions options = lan.options();
    options.addressCheck.probe = milliseconds(1000);
    std::vector<UpdateInfo> records;
    for (size_t k : {0, 2, 3}) {
        UpdateInfo u = lan.request(SYSTEM_UID, k);
        SetText(u.szUID, kUid);
        SetText(u.szDestIp, lan.address(int(201 + records.size())));
        records.push_back(u);
    }
    CSysUpdate jobs[3];
    for (auto& j : jobs) j.SetOptions(options);
    const auto start = Clock::now();
    const auto snaps = RunBatch(jobs, records, milliseconds(300), milliseconds(20), 1, nullptr);
    const auto took = Clock::now() - start;
    ASSERT_EQ(snaps.size(), 3u);
    std::set<std::string> used;
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(snaps[k].result, kResultOk) << k;
        EXPECT_EQ(snaps[k].restore, kRestored) << k;
        used.insert(std::string(TextOf(jobs[k].m_updateInfo.szDestIp)));
    }
    // .201 is taken; every job took another address, none the same.
    EXPECT_EQ(used, (std::set<std::string>{lan.address(202), lan.address(203), lan.address(204)}));
    EXPECT_TRUE(Untouched(lan.log(1)));
    // Probing in its own path, the first job would move its device after two whole probes
    // (.201, then .202 to .205 at once): 2 s, and end a search round (300 ms) later at the
    // least (2.3 s). Asked ahead, .201 is known taken as soon as the device there answers, and
    // every job's verdict is ready about 1 s after the batch started (about 1.6 s in all).
    EXPECT_LT(took, milliseconds(2200));
}

TEST(AddressScout, CandidatesAskedButNotUsedKeepTheirTime) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vexlor-abandon-" + std::to_string(::getpid())))
            .string();
    {
        // A lock file that a claim made and gave up unused says "never left".
        CTemporaryAddressClaim claim;
        ASSERT_EQ(claim.Claim(folder, "10.0.0.1", "10.0.0.205"), ClaimResult::Claimed);
        claim.Abandon();
        EXPECT_FALSE(claim.Held());
        auto age = CTemporaryAddressClaim::SinceReleased(folder, "10.0.0.1", "10.0.0.205");
        ASSERT_TRUE(age.has_value());
        EXPECT_GT(age->count(), 24 * 3600);
    }
    {
        // One a device left a moment ago keeps that time.
        CTemporaryAddressClaim used;
        ASSERT_EQ(used.Claim(folder, "10.0.0.1", "10.0.0.206"), ClaimResult::Claimed);
        used.Release();
        std::this_thread::sleep_for(milliseconds(1100));
        CTemporaryAddressClaim asked;
        ASSERT_EQ(asked.Claim(folder, "10.0.0.1", "10.0.0.206"), ClaimResult::Claimed);
        asked.Abandon();
        auto age = CTemporaryAddressClaim::SinceReleased(folder, "10.0.0.1", "10.0.0.206");
        ASSERT_TRUE(age.has_value());
        EXPECT_GE(age->count(), 1);
        EXPECT_LT(age->count(), 60);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(AddressScout, StopsAskingWhenGone) {
    LoopbackLan lan(1);
    uint64_t sent = 0;
    {
        CAddressScout scout(ScoutSettings(lan.options()), milliseconds(20));
        const Ipv4Bytes some[] = {at(lan, 201), at(lan, 202)};
        scout.Watch(some, milliseconds(60000));
        std::this_thread::sleep_for(milliseconds(200));
        sent = scout.RequestsSent();
        EXPECT_GE(sent, 2u * 5u);
        // Handed to a job: asked no more.
        scout.Taken(at(lan, 201));
        scout.Taken(at(lan, 202));
        std::this_thread::sleep_for(milliseconds(100));
        const uint64_t after = scout.RequestsSent();
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(scout.RequestsSent(), after);
    }
}

}  // namespace
}  // namespace vexlor::testing

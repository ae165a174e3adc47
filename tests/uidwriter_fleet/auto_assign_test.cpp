// The automatic assignment and set parameters against simulated devices on loopback.
#include "uidwriter/auto_assign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "pool/workbook_pool.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/auto_fixture.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "uidwriter/set_params.h"
#include "uidwriter/uid_search.h"

namespace vexlor::testing {
namespace {

using namespace std::chrono_literals;

void DefaultUids(size_t, sim::DeviceConfig& c) {
    c.uid = kDefaultUid;
}

int CountLines(const std::filesystem::path& log, const std::string& event) {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("," + event + ",") != std::string::npos) ++n;
    return n;
}

// Ticks as the window's timers would until `done` holds or the time is up.

TEST(AutoAssignFleet, TwentyFiveDevicesTwoFailingFirstWrites) {
    LoopbackLan lan(
        25,
        [](size_t i, sim::DeviceConfig& c) {
            c.uid = kDefaultUid;
            if (i == 3 || i == 17) c.ignoreMoves = 1;  // they miss their first move
        },
        PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 30);
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    auto settings = FastSettings(lan, kDefaultUid);
    settings.jobOptions.moveWait = 600ms;  // jobs of one pass overlap, and outlive the pass
    CAutoAssign engine(&store, LoopbackSearch(lan), settings);

    engine.SwitchOn(Clock::now());
    int maxPassJobs = 0;
    auto allServed = [&] {
        maxPassJobs = std::max(maxPassJobs, engine.Status().passJobs);
        for (auto& d : lan.fleet().devices())
            if (d->config().uid == kDefaultUid) return false;
        return engine.Status().running == 0;
    };
    RunUntil(engine, allServed, 60s);
    engine.SwitchOff();
    RunUntil(
        engine, [&] { return engine.Finished(); }, 10s);
    ASSERT_TRUE(engine.Finished());

    EXPECT_EQ(maxPassJobs, 20);  // the first pass starts 20 jobs, a later one the rest
    EXPECT_GE(engine.Status().passes, 2);
    EXPECT_EQ(engine.Status().written, 25);
    EXPECT_EQ(engine.Status().failed, 2);
    EXPECT_TRUE(engine.AllServed());
    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, 25);
    EXPECT_EQ(c.marked, 25);
    EXPECT_EQ(CountLines(store.LogPath(), "released"), 2);
    EXPECT_EQ(CountLines(store.LogPath(), "used"), 25);
    PoolCounts n;
    ASSERT_EQ(store.Counts(n), 0);
    EXPECT_EQ(n.nFree, 5);
    EXPECT_EQ(n.nReserved, 0);
    // Every device went back to its own address.
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(lan.device(i).config().ip, lan.address(int(10 + i)));
}

TEST(AutoAssignFleet, OneFreeRowForTwoDevicesThenCantFindIndex) {
    LoopbackLan lan(
        3,
        [](size_t i, sim::DeviceConfig& c) {
            if (i > 0) c.uid = kDefaultUid;
        },
        PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 1);
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    CAutoAssign engine(&store, LoopbackSearch(lan), FastSettings(lan, kDefaultUid));
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, 20s, &messages);
    ASSERT_TRUE(engine.Finished());
    EXPECT_FALSE(engine.IsOn());  // ran out during the pass: off, without a message
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(lan.uidOnceWritten(1).substr(0, 2), "QK");  // row 1, to list row 1
    EXPECT_EQ(lan.device(1).log().moves.at(0), lan.address(207));
    EXPECT_EQ(lan.device(2).config().uid, kDefaultUid);
    EXPECT_FALSE(engine.AllServed());
    EXPECT_EQ(engine.Outcomes().size(), 2u);
    CheckPool(lan.fleet(), pool);

    // Switched on again with nothing left: off at once, with the message.
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, 20s, &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], GetLangText(kPoolNoFree, kLangEnglish));
}

// A pass reserves the identities of all its jobs before the first starts; switched off after
// one job started, the others' rows go back to the pool and only that job's is used.
TEST(AutoAssignFleet, SwitchedOffMidPassReleasesTheRowsOfJobsNotStarted) {
    LoopbackLan lan(5, DefaultUids, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 10);
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    auto settings = FastSettings(lan, kDefaultUid);
    settings.startSpacing = 60s;  // the second job would start a minute after the first
    CAutoAssign engine(&store, LoopbackSearch(lan), settings);
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Status().passJobs == 1; }, 20s);
    ASSERT_EQ(engine.Status().passJobs, 1);
    EXPECT_EQ(CountLines(store.LogPath(), "reserved"), 5);
    engine.SwitchOff();
    EXPECT_EQ(CountLines(store.LogPath(), "released"), 4);
    RunUntil(
        engine, [&] { return engine.Finished(); }, 20s);
    ASSERT_TRUE(engine.Finished());
    EXPECT_EQ(engine.Status().written, 1);
    PoolCounts n;
    ASSERT_EQ(store.Counts(n), 0);
    EXPECT_EQ(n.nReserved, 0);
    EXPECT_EQ(n.nUsed, 1);
    EXPECT_EQ(n.nFree, 9);
    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, 1);
    EXPECT_EQ(c.marked, 1);
}

TEST(AutoAssignFleet, SettlesReservationsOfARunThatDidNotEnd) {
    LoopbackLan lan(3, DefaultUids, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 10);
    std::string uidOnDevice;
    {
        // A run that was killed: row 1 reserved for device 0, whose UID was written; row 2
        // reserved for device 1, which was never touched; row 3 for a device that is gone.
        WorkbookPool killed(pool, "fleet");
        std::vector<int> marked;
        ASSERT_EQ(killed.Open(marked), 0);
        PoolIdentity id;
        ASSERT_EQ(killed.Claim({lan.device(0).config().mac, ""}, id), 0);
        uidOnDevice = id.strUid;
        lan.device(0).update([&](sim::DeviceConfig& c, sim::DeviceLog&) { c.uid = id.strUid; });
        ASSERT_EQ(killed.Claim({lan.device(1).config().mac, ""}, id), 0);
        ASSERT_EQ(killed.Claim({"02:99:99:99:99:99", ""}, id), 0);
    }
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    auto settings = FastSettings(lan, kDefaultUid);
    settings.maxPasses = 1;
    CAutoAssign engine(&store, LoopbackSearch(lan), settings);
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, 20s, &messages);
    ASSERT_TRUE(engine.Finished());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("marked used"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("back in the pool"), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("stays reserved"), std::string::npos) << messages[2];
    // Devices 1 and 2 got rows 2 and 4 (row 3 stays reserved); device 0 keeps row 1.
    EXPECT_EQ(lan.device(0).config().uid, uidOnDevice);
    const PoolCheck c = CheckPool(lan.fleet(), pool);
    EXPECT_EQ(c.served, 3);
    EXPECT_EQ(c.marked, 3);
    std::vector<PoolReservation> r;
    ASSERT_EQ(store.ListReservations(r), 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].identity.nRow, 3);
}

// A desk station: its pool opened, and one search of the LAN.
struct Desk {
    Desk(LoopbackLan& lan, int rows)
        : pool(MakePool(lan.tempPath("pool"), rows)), store(pool, "desk") {
        std::vector<int> marked;
        EXPECT_EQ(store.Open(marked), 0) << store.LastError();
        EXPECT_EQ(LoopbackSearch(lan)(list), 0);
    }
    std::filesystem::path pool;
    WorkbookPool store;
    CDeviceList list;
};

// A device that the move journal holds on a temporary address (a job of another process, or a
// killed run) is not served: its own address is known only to the journal, and a job would
// take the address it stands on for its own.
TEST(AutoAssignFleet, ADeviceTheJournalHoldsAwayIsNotServed) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    WorkbookPool store(MakePool(lan.tempPath("pool"), 5), "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    CMoveJournal journal(lan.tempPath("moves.journal"));
    const sim::DeviceConfig away = lan.device(1).config();
    ASSERT_TRUE(journal.Moving(
        {away.mac, lan.address(99), away.mask, away.gateway, away.ip, "127.0.0.1", ""}));
    auto settings = FastSettings(lan, kDefaultUid);
    settings.maxPasses = 1;
    settings.jobOptions.journal = &journal;
    CAutoAssign engine(&store, LoopbackSearch(lan), settings);
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, 30s, &messages);
    ASSERT_TRUE(engine.Finished());
    EXPECT_NE(lan.uidOnceWritten(0), kDefaultUid);
    EXPECT_TRUE(Untouched(lan.log(1)));
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         UidText(UidTextId::DeviceAway, 1, {away.mac, away.ip, lan.address(99)})),
              1);
    EXPECT_FALSE(engine.AllServed());
}

// A pool that refuses every result for good, as a database does once an operator took the
// rows from the station.
class RefusingPool : public IIdentityPool {
  public:
    explicit RefusingPool(IIdentityPool& inner) : m_inner(inner) {}
    int Claim(const PoolClaimant& who, PoolIdentity& out, int from) override {
        return m_inner.Claim(who, out, from);
    }
    int ClaimMany(std::vector<PoolClaim>& claims, int from) override {
        return m_inner.ClaimMany(claims, from);
    }
    int Confirm(int, int) override { return refuse(); }
    int Release(int, int) override { return refuse(); }
    int IsUidUsed(const std::string& uid) override { return m_inner.IsUidUsed(uid); }
    int ListReservations(std::vector<PoolReservation>& out) override {
        return m_inner.ListReservations(out);
    }
    int Counts(PoolCounts& out) override { return m_inner.Counts(out); }
    const std::string& Station() const override { return m_inner.Station(); }
    const std::string& LastError() const override { return m_error; }

  private:
    int refuse() {
        m_error = "the row is not reserved by this station";
        return kPoolRowNotHeld;
    }
    IIdentityPool& m_inner;
    std::string m_error;
};

// A result the pool refuses for good ends that device as failed, said once per device, and
// the assignment still comes to an end (it used to try again on every tick, for ever).
TEST(AutoAssignFleet, AResultRefusedForGoodEndsThatDeviceOnce) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    WorkbookPool store(MakePool(lan.tempPath("pool"), 5), "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    RefusingPool refusing(store);
    auto settings = FastSettings(lan, kDefaultUid);
    settings.maxPasses = 1;
    CAutoAssign engine(&refusing, LoopbackSearch(lan), settings);
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Finished(); }, 30s, &messages);
    ASSERT_TRUE(engine.Finished());
    EXPECT_FALSE(engine.AllServed());
    EXPECT_EQ(engine.Status().failed, 2);
    size_t refusals = 0;
    for (const std::string& m : messages)
        refusals += m.find("The pool refused the result") != std::string::npos;
    EXPECT_EQ(refusals, 2u);
    for (const auto& [mac, o] : engine.Outcomes()) {
        EXPECT_EQ(o.result, kPoolRowNotHeld) << mac;
        EXPECT_NE(o.text.find("not reserved by this station"), std::string::npos) << o.text;
    }
}

// Marks that cannot be saved (the pool opened for editing in an office program mid-pass) are
// undelivered results: listed until a save takes them.
TEST(AutoAssignFleet, MarksNotSavedAreUndeliveredUntilASaveTakesThem) {
    LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
    const auto pool = MakePool(lan.tempPath("pool"), 5);
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    auto settings = FastSettings(lan, kDefaultUid);
    settings.maxPasses = 1;
    settings.jobOptions.moveWait = 600ms;  // time to open the pool elsewhere mid-job
    CAutoAssign engine(&store, LoopbackSearch(lan), settings);
    const auto office = pool.parent_path() / (".~lock." + pool.filename().string() + "#");
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine,
        [&] {
            if (!lan.device(0).log().moves.empty() && !std::filesystem::exists(office))
                std::ofstream(office) << "someone,host,2026";
            return engine.Finished();
        },
        30s);
    ASSERT_TRUE(engine.Finished());
    EXPECT_TRUE(engine.AllServed());
    EXPECT_EQ(store.Undelivered(), std::vector<int>{1});
    EXPECT_EQ(CheckPool(lan.fleet(), pool, false).marked, 0);
    std::filesystem::remove(office);
    EXPECT_TRUE(store.Undelivered().empty());
    EXPECT_EQ(CheckPool(lan.fleet(), pool).marked, 1);
}

TEST(SetParams, ChecksThenWritesTheRowAndMarksIt) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    Desk desk(lan, 10);
    auto& [pool, store, list] = desk;
    ASSERT_GE(list.m_CamInfos.size(), 2u);
    SetParamsInput in;
    in.device = list.m_CamInfos[0];
    in.row = 5;
    in.localIp = "127.0.0.1";

    CSetParams flow(&store, lan.options());
    in.checkDefault = true;
    in.defaultUid = "QK" + kDefaultUid.substr(2);  // the comparison is exact
    EXPECT_EQ(flow.Begin(in), 53);
    in.defaultUid = kDefaultUid;
    in.checkDate = true;
    in.year = 2015, in.month = 7, in.day = 24;
    EXPECT_EQ(flow.Begin(in), 54);
    in.day = 23;  // the simulator's release date 2015-07-23 14:05:09: the time is not compared
    ASSERT_EQ(flow.Begin(in), kSetParamsStarted);
    while (!flow.Poll()) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(flow.Result(), 0);
    EXPECT_EQ(flow.Identity().nRow, 5);
    const std::string mac = lan.device(0).config().mac;
    EXPECT_EQ(lan.uidOnceWritten(0), flow.Identity().strUid);
    EXPECT_EQ(mac, flow.Identity().strMac);
    EXPECT_TRUE(lan.device(0).log().moves.empty());  // written at its own address
    CheckPool(lan.fleet(), pool);

    // The device's UID is handed out now: set parameters does nothing visible.
    CDeviceList again;
    ASSERT_EQ(LoopbackSearch(lan)(again), 0);
    for (const CamInfo& c : again.m_CamInfos)
        if (FieldText(c.szUID) == flow.Identity().strUid) in.device = c;
    in.checkDate = false;
    in.checkDefault = false;
    EXPECT_EQ(flow.Begin(in), kSetParamsSilent);
    EXPECT_EQ(in.row, 5);
    in.row = -1;
    in.device = list.m_CamInfos[1];
    EXPECT_EQ(flow.Begin(in), kSetParamsSilent);
}

TEST(SetParams, AFailedWriteLeavesTheRowInThePool) {
    LoopbackLan lan(
        1,
        [](size_t, sim::DeviceConfig& c) {
            c.uid = kDefaultUid;
            c.refuseTcp = true;
        },
        PortsOfThisProcess());
    Desk desk(lan, 3);
    auto& [pool, store, list] = desk;
    ASSERT_EQ(list.m_CamInfos.size(), 1u);
    SetParamsInput in;
    in.device = list.m_CamInfos[0];
    CSetParams flow(&store, lan.options());
    ASSERT_EQ(flow.Begin(in), kSetParamsStarted);
    while (!flow.Poll()) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(flow.Result(), kResultConnect);
    PoolCounts n;
    ASSERT_EQ(store.Counts(n), 0);
    EXPECT_EQ(n.nFree, 3);
    EXPECT_EQ(n.nUsed, 0);
}

// A search that cannot run, pass after pass, is one line for the operator, in the interface
// language, and the station keeps trying.
TEST(AutoAssignFleet, ASearchThatCannotRunIsSaidOnceInTheInterfaceLanguage) {
    LoopbackLan lan(0);
    const auto pool = MakePool(lan.tempPath("pool"), 3);
    WorkbookPool store(pool, "fleet");
    std::vector<int> marked;
    ASSERT_EQ(store.Open(marked), 0) << store.LastError();
    AutoSettings settings = FastSettings(lan, kDefaultUid);
    settings.period = 10ms;
    settings.uiLanguage = kLangChinese;
    CAutoAssign engine(
        &store, [](CDeviceList&) { return kUidSearchPortInUse; }, settings);
    std::vector<std::string> messages;
    engine.SwitchOn(Clock::now());
    RunUntil(
        engine, [&] { return engine.Searches() >= 4; }, 20s, &messages);
    ASSERT_GE(engine.Searches(), 4);
    EXPECT_EQ(messages, std::vector<std::string>{UidText(UidTextId::PortInUse, kLangChinese)});
    engine.SwitchOff();
    RunUntil(
        engine, [&] { return engine.Finished(); }, 20s);
}

}  // namespace
}  // namespace vexlor::testing

// A window's adapter box and its batches over several adapters: the entries both windows show,
// and each adapter's devices planned, refused and marked by that adapter's own rules.
#include "frontend/window_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frontend/adapter_choice.h"
#include "maintenance/batch_plan.h"
#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

// An adapter on a /24 network, with a gateway only when one is given.
NetCardEntry card(const char* name, const char* ip, const char* gateway = "") {
    return {name, ip, "255.255.255.0", gateway, "", ""};
}

const NetCardEntry kEth0 = card("eth0", "10.0.1.2", "10.0.1.1");
const NetCardEntry kEth1 = card("eth1", "10.0.2.2", "10.0.2.1");
// Loopback with an /8 mask; it counts towards "All adapters" only when asked for.
const NetCardEntry kLo = {"lo", "127.0.0.1", "255.0.0.0", "", "", ""};

// The box shows each offered adapter, then an "All adapters" entry only when at least two adapters
// qualify. Loopback qualifies only when `withLoopback` is set, so eth0 plus lo gets no such entry
// unless it is asked for.
TEST(AdapterChoice, AllAdaptersFollowsTheAdaptersAndTakesLoopbackOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::vector<NetCardEntry> offered;
        bool withLoopback;
        std::vector<std::string> searchedByAll;  // empty: no such entry
    };
    const Case cases[] = {
        {"two real adapters", {kEth0, kEth1, kLo}, false, {"10.0.2.2", "10.0.1.2"}},
        {"one real adapter and loopback", {kEth0, kLo}, false, {}},
        {"loopback asked for", {kEth0, kLo}, true, {"10.0.1.2", "127.0.0.1"}},
        {"one adapter", {kEth0}, true, {}},
        {"none", {}, true, {}},
    };
    for (const Case& c : cases) {
        const AdapterChoice choice(c.offered, c.withLoopback);
        // `own` is the index just past the adapters: the "All adapters" entry when there is one,
        // otherwise out of range.
        const int own = int(c.offered.size());
        const bool all = !c.searchedByAll.empty();
        EXPECT_EQ(choice.entryCount(), own + (all ? 1 : 0)) << c.name;
        const std::vector<std::string> labels = choice.labels(kLangEnglish);
        ASSERT_EQ(int(labels.size()), choice.entryCount()) << c.name;
        for (int k = 0; k < own; ++k) {
            EXPECT_FALSE(choice.isAll(k)) << c.name;
            // Each adapter's own entry searches exactly that one adapter.
            ASSERT_EQ(choice.searchedFrom(k).size(), 1u) << c.name;
            EXPECT_EQ(choice.adapterOf(k)->strIp, c.offered[size_t(k)].strIp) << c.name;
        }
        EXPECT_EQ(choice.isAll(own), all) << c.name;
        // `adapterOf` returns null both for the "All adapters" entry and for an index past the
        // end.
        EXPECT_EQ(choice.adapterOf(own), nullptr) << c.name;
        if (!all) {
            EXPECT_TRUE(choice.searchedFrom(own).empty()) << c.name;
            continue;
        }
        EXPECT_EQ(labels.back(), "All adapters") << c.name;
        EXPECT_EQ(choice.labels(kLangChinese).back(), "所有网卡") << c.name;
        std::vector<std::string> searched;
        for (const NetCardEntry& a : choice.searchedFrom(own)) searched.push_back(a.strIp);
        // Both lists are sorted, so only the set of adapters searched is compared, not their
        // order.
        std::sort(searched.begin(), searched.end());
        std::vector<std::string> expected = c.searchedByAll;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(searched, expected) << c.name;
    }
}

// `ListedFrom` with no single adapter takes the fleet's adapters and each device's index. With one
// adapter, each of the n rows (here 3) maps to index 0.
TEST(AdapterChoice, ABatchSeesTheSearchsAdaptersOnlyWithAllAdaptersChosen) {
    const AdapterChoice choice({kEth0, kEth1}, false);
    FleetList fleet;
    fleet.adapters = {kEth0, kEth1};
    fleet.adapterOf = {1, 0};
    const ListedAdapters fromAll = ListedFrom(fleet, nullptr, 2);
    EXPECT_EQ(fromAll.adapterOf, (std::vector<size_t>{1, 0}));
    const ListedAdapters fromOne = ListedFrom({}, &kEth1, 3);
    ASSERT_EQ(fromOne.adapters.size(), 1u);
    EXPECT_EQ(fromOne.adapters[0].strIp, "10.0.2.2");
    EXPECT_EQ(fromOne.adapterOf, (std::vector<size_t>{0, 0, 0}));
    EXPECT_EQ(ListedFor(choice, 2, fromAll).adapters.size(), 2u);
    // The list of every adapter, then eth0 chosen: a batch goes through eth0 alone.
    const ListedAdapters chosen = ListedFor(choice, 0, fromAll);
    ASSERT_EQ(chosen.adapters.size(), 1u);
    EXPECT_EQ(chosen.adapters[0].strIp, "10.0.1.2");
    EXPECT_TRUE(chosen.adapterOf.empty());
    // An entry index past the box gives no adapters at all.
    EXPECT_TRUE(ListedFor(choice, 5, fromAll).adapters.empty());
}

// Rows 0 and 2 answered on eth0, rows 1 and 3 on a loopback adapter without a gateway.
const std::vector<CamInfo> kDevices = {ListedDevice("10.0.1.50", "02:00:00:00:01:50"),
                                       ListedDevice("127.9.0.50", "02:00:00:00:09:50"),
                                       ListedDevice("10.0.1.51", "02:00:00:00:01:51"),
                                       ListedDevice("127.9.0.51", "02:00:00:00:09:51")};
ListedAdapters twoAdapters() {
    return {{kEth0, card("lo9", "127.9.0.1")}, {0, 1, 0, 1}};
}

TEST(WindowBatch, EachDeviceGoesThroughItsOwnAdapterWithItsOwnTemporaryAddress) {
    BatchOrder order;
    order.updateType = SYSTEM_REBOOT;
    order.gateway = "10.0.1.1";  // the field's: every adapter takes its own instead
    const WindowBatch plan =
        PlanWindowBatch(order, kDevices, twoAdapters(), {true, true, true, true},
                        MaintenanceOptions{}, "", kLangEnglish);
    ASSERT_FALSE(plan.refusal) << plan.refusal.text;
    ASSERT_EQ(plan.records.size(), 4u);
    ASSERT_EQ(plan.options.size(), 4u);
    struct Expected {
        int row;
        const char* local;
        const char* network;  // of the temporary address
        const char* broadcast;
    };
    const Expected expected[] = {{0, "10.0.1.2", "10.0.1.", "255.255.255.255"},
                                 {2, "10.0.1.2", "10.0.1.", "255.255.255.255"},
                                 {1, "127.9.0.1", "127.9.0.", "127.255.255.255"},
                                 {3, "127.9.0.1", "127.9.0.", "127.255.255.255"}};
    for (size_t k = 0; k < 4; ++k) {
        const UpdateInfo& u = plan.records[k];
        EXPECT_EQ(u.nIndex, expected[k].row) << k;
        EXPECT_EQ(TextOf(u.szSrcMac), TextOf(kDevices[size_t(u.nIndex)].szMac)) << k;
        EXPECT_EQ(TextOf(u.szLocalIp), expected[k].local) << k;
        // `rfind(prefix, 0) == 0` checks that the temporary address starts with the adapter's
        // network prefix.
        EXPECT_EQ(TextOf(u.szDestIp).rfind(expected[k].network, 0), 0u) << TextOf(u.szDestIp);
        EXPECT_EQ(plan.options[k].broadcastAddress, expected[k].broadcast) << k;
    }
}

TEST(WindowBatch, RefusalsAreEachAdaptersAndNameIt) {
    BatchOrder order;
    order.updateType = SYSTEM_MODIFY_IP;
    order.mask = "255.255.255.0";
    order.gateway = "10.0.1.1";  // new addresses on eth0's network
    order.fieldsRequired = true;
    const ListedAdapters listed = twoAdapters();
    // Devices of eth0 only: planned.
    const WindowBatch onEth0 = PlanWindowBatch(order, kDevices, listed, {true, false, true, false},
                                               MaintenanceOptions{}, "", kLangEnglish);
    EXPECT_FALSE(onEth0.refusal) << onEth0.refusal.text;
    EXPECT_EQ(onEth0.records.size(), 2u);
    // A device of the other adapter too: its adapter cannot reach that network.
    const WindowBatch both = PlanWindowBatch(order, kDevices, listed, {true, true, false, false},
                                             MaintenanceOptions{}, "", kLangEnglish);
    EXPECT_EQ(both.refusal.kind, RefusalKind::GatewayOutsideSubnet);
    // The refusal text starts with the failing adapter's address, and no records are produced for
    // any device.
    EXPECT_EQ(both.refusal.text.rfind("127.9.0.1: ", 0), 0u) << both.refusal.text;
    EXPECT_TRUE(both.records.empty());
    // Nothing ticked.
    EXPECT_EQ(PlanWindowBatch(order, kDevices, listed, {false, false, false, false},
                              MaintenanceOptions{}, "", kLangEnglish)
                  .refusal.kind,
              RefusalKind::NoDeviceTicked);
}

// With one adapter, the window's plan must match `PlanBatch` run directly; `memcmp` compares each
// record's raw bytes.
TEST(WindowBatch, OneAdapterPlansAsThePlannerDoes) {
    const ListedAdapters l{{kEth0}, {}};  // every row on the one adapter
    BatchOrder order;
    order.updateType = SYSTEM_DEFAULT;
    order.gateway = "10.0.1.1";
    const std::vector<bool> ticked{true, false, true, true};
    const WindowBatch plan =
        PlanWindowBatch(order, kDevices, l, ticked, MaintenanceOptions{}, "", kLangEnglish);
    const BatchPlan direct = PlanBatch(kDevices, ticked, MakeBatchRequest(order, kEth0, 1));
    ASSERT_EQ(plan.records.size(), direct.records.size());
    for (size_t k = 0; k < plan.records.size(); ++k)
        EXPECT_EQ(std::memcmp(&plan.records[k], &direct.records[k], sizeof(UpdateInfo)), 0) << k;
}

TEST(WindowBatch, DevicesAreMarkedAgainstTheAdapterTheyAnsweredOn) {
    ListedAdapters l = twoAdapters();
    const std::vector<DeviceMarks> marks = MarkListed(kDevices, l);
    ASSERT_EQ(marks.size(), 4u);
    for (const DeviceMarks& m : marks) EXPECT_FALSE(m.outsideSubnet);
    l.adapterOf = {0, 0, 0, 0};  // as if all had answered on eth0
    EXPECT_TRUE(MarkListed(kDevices, l)[1].outsideSubnet);
}

}  // namespace
}  // namespace vexlor::frontend

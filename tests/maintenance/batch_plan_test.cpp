#include "maintenance/batch_plan.h"

#include <gtest/gtest.h>

#include "text/lang_text.h"

namespace vexlor {
namespace {

CamInfo device(const std::string& ip, const std::string& mac = "00:11:22:33:44:55") {
    CamInfo c{};
    SetText(c.szIp, ip);
    SetText(c.szMask, "255.255.255.0");
    SetText(c.szGateway, "192.168.1.1");
    SetText(c.szMac, mac);
    return c;
}

// Collects each record's destination as text, in record order, so a whole plan compares against
// one vector.
std::vector<std::string> destinations(const BatchPlan& plan) {
    std::vector<std::string> out;
    for (const auto& r : plan.records) out.emplace_back(TextOf(r.szDestIp));
    return out;
}

// The update type is left at its default, which the record test below shows to be SYSTEM_UPDATE;
// no local mask is set.
BatchRequest upgrade() {
    BatchRequest r;
    r.gateway = "192.168.1.1";
    r.localIp = "192.168.1.100";
    r.packagePath = "/tmp/pkg.tar";
    return r;
}

// The third device already holds .201, the first candidate, so numbering moves past it: the rows
// get .202, .203 and .204, and the device at .201 is itself given .204 rather than keeping its own
// address.
TEST(BatchPlan, TakenCandidateRaisesTheBaseForLaterRows) {
    const std::vector<CamInfo> devices = {device("192.168.1.10"), device("192.168.1.11"),
                                          device("192.168.1.201")};
    const BatchPlan plan = PlanBatch(devices, {true, true, true}, upgrade());
    EXPECT_EQ(destinations(plan),
              (std::vector<std::string>{"192.168.1.202", "192.168.1.203", "192.168.1.204"}));
    // A plan that meets no problem leaves the message empty.
    EXPECT_TRUE(plan.message.empty());
}

TEST(BatchPlan, RecordIsFilledFromTheRowAndTheRequest) {
    BatchRequest req = upgrade();
    req.language = 7;
    req.languageText = "French";
    req.videoStandard = 1;
    req.uiLanguage = 0;
    const std::vector<CamInfo> devices = {device("192.168.1.10"),
                                          device("192.168.1.12", "00:aa:bb:cc:dd:ee")};
    // Only the second row is ticked, so there is one record; it still takes .201, the first range
    // address, since no earlier row was planned.
    const BatchPlan plan = PlanBatch(devices, {false, true}, req);
    ASSERT_EQ(plan.records.size(), 1u);
    const UpdateInfo& u = plan.records[0];
    EXPECT_EQ(TextOf(u.szSrcMac), "00:aa:bb:cc:dd:ee");
    EXPECT_EQ(TextOf(u.szSrcIp), "192.168.1.12");
    EXPECT_EQ(TextOf(u.szMask), "255.255.255.0");
    EXPECT_EQ(TextOf(u.szGateway), "192.168.1.1");
    EXPECT_EQ(TextOf(u.szDestIp), "192.168.1.201");
    EXPECT_EQ(TextOf(u.szLocalIp), "192.168.1.100");
    EXPECT_EQ(TextOf(u.szFilePath), "/tmp/pkg.tar");
    EXPECT_EQ(TextOf(u.szLangText), "French");
    EXPECT_EQ(u.nLanguage, 7);
    EXPECT_EQ(u.nVideoStandard, 1);
    // nIndex is the row's position in the device list (1), not the record's position in the plan
    // (0).
    EXPECT_EQ(u.nIndex, 1);
    EXPECT_EQ(u.nUiLanguage, 0);
    EXPECT_EQ(u.nUpdateType, SYSTEM_UPDATE);
}

// Of 25 ticked rows only the first 20 are planned: the last record is row 19 with 201 + 19 = .220.
// The devices sit on 10.0.0.x, so none of them holds a range address.
TEST(BatchPlan, AtMostTwentyJobs) {
    std::vector<CamInfo> devices;
    for (int i = 0; i < 25; ++i) devices.push_back(device("10.0.0." + std::to_string(i + 1)));
    const BatchPlan plan = PlanBatch(devices, std::vector<bool>(25, true), upgrade());
    ASSERT_EQ(plan.records.size(), 20u);
    EXPECT_EQ(plan.records.back().nIndex, 19);
    EXPECT_EQ(TextOf(plan.records.back().szDestIp), "192.168.1.220");
}

TEST(BatchPlan, NothingTickedStartsNothing) {
    // With no row ticked the plan is empty and the message asks for a device to be selected.
    const BatchPlan plan = PlanBatch({device("192.168.1.10")}, {false}, upgrade());
    EXPECT_TRUE(plan.records.empty());
    EXPECT_EQ(plan.message, fixed_text::kSelectUpgradeDevice);
}

// A typed fixed address is ignored for an upgrade, which still numbers from .201, but any other
// command sends every row to that one address.
TEST(BatchPlan, FixedAddressOnlyForCommandsOtherThanUpgrade) {
    BatchRequest req = upgrade();
    req.fixedDestIp = "192.168.1.99";
    const std::vector<CamInfo> devices = {device("192.168.1.10"), device("192.168.1.11")};
    EXPECT_EQ(destinations(PlanBatch(devices, {true, true}, req)),
              (std::vector<std::string>{"192.168.1.201", "192.168.1.202"}));
    req.updateType = SYSTEM_REBOOT;
    EXPECT_EQ(destinations(PlanBatch(devices, {true, true}, req)),
              (std::vector<std::string>{"192.168.1.99", "192.168.1.99"}));
    // Only an address from the range may give way to the next free one.
    req.updateType = SYSTEM_MODIFY_IP;
    // With nothing typed, the rows take range addresses and bDestPlanned reads 1; a typed address
    // reads 0.
    for (const std::string typed : {"192.168.1.99", ""}) {
        req.fixedDestIp = typed;
        for (const UpdateInfo& u : PlanBatch(devices, {true, true}, req).records)
            EXPECT_EQ(u.bDestPlanned, typed.empty() ? 1 : 0) << typed;
    }
}

// A device outside the adapter's subnet takes no connection at its own address: a restart,
// a factory default and an IP change reach it by its MAC. An upgrade moves every device by
// its MAC anyway; a mask that is not known changes nothing.
TEST(BatchPlan, DevicesOutsideTheAdaptersSubnetAreReachedByMac) {
    const std::vector<CamInfo> devices = {device("192.168.1.10"), device("10.7.7.10")};
    struct Case {
        int32_t type;
        const char* mask;
        std::vector<int32_t> byMac;
    } cases[] = {
        {SYSTEM_REBOOT, "255.255.255.0", {0, 1}},
        {SYSTEM_DEFAULT, "255.255.255.0", {0, 1}},
        {SYSTEM_MODIFY_IP, "255.255.255.0", {0, 1}},
        {SYSTEM_UPDATE, "255.255.255.0", {0, 0}},
        {SYSTEM_REBOOT, "", {0, 0}},
        {SYSTEM_REBOOT, "255.0.0.0", {0, 1}},
        {SYSTEM_REBOOT, "0.0.0.0", {0, 0}},  // every address is in a /0
    };
    for (const Case& c : cases) {
        BatchRequest req = upgrade();
        req.updateType = c.type;
        req.localMask = c.mask;
        const BatchPlan plan = PlanBatch(devices, {true, true}, req);
        ASSERT_EQ(plan.records.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(plan.records[k].bByMac, c.byMac[k]) << c.type << " " << c.mask << " " << k;
            // The adapter mask is copied into every record as typed, the empty one included.
            EXPECT_EQ(TextOf(plan.records[k].szLocalMask), c.mask);
        }
        // A factory default by MAC moves the device to a temporary address of the adapter's
        // subnet first.
        if (c.type == SYSTEM_DEFAULT) EXPECT_EQ(TextOf(plan.records[1].szDestIp), "192.168.1.202");
    }
}

TEST(BatchPlan, NoFreeAddressUpTo254EndsTheBatch) {
    // Devices hold .201 to .254: the first row cannot get an address.
    std::vector<CamInfo> devices;
    // Every range address from .201 to .254 is held by a device, so the one ticked row finds none
    // free.
    for (int n = 201; n <= 254; ++n) devices.push_back(device("192.168.1." + std::to_string(n)));
    std::vector<bool> ticked(devices.size(), false);
    ticked[0] = true;
    BatchRequest req = upgrade();
    req.updateType = SYSTEM_REBOOT;  // the rule runs for every command when no fixed address
    const BatchPlan plan = PlanBatch(devices, ticked, req);
    EXPECT_TRUE(plan.records.empty());
    EXPECT_EQ(plan.message, fixed_text::kLastOctetInRange);

    // Rows planned before the end keep their addresses.
    std::vector<CamInfo> some;
    // Devices hold .203 to .254: the first two ticked rows get .201 and .202, the third finds
    // nothing left, and planning stops there with the message.
    for (int n = 203; n <= 254; ++n) some.push_back(device("192.168.1." + std::to_string(n)));
    std::vector<bool> three(some.size(), false);
    three[0] = three[1] = three[2] = true;
    const BatchPlan partial = PlanBatch(some, three, upgrade());
    EXPECT_EQ(destinations(partial), (std::vector<std::string>{"192.168.1.201", "192.168.1.202"}));
    EXPECT_EQ(partial.message, fixed_text::kLastOctetInRange);
}

TEST(BatchPlan, GatewayThatIsNotAnAddressPlansNothing) {
    // Its numbers would read 0.0.0 and devices would be moved to 0.0.0.201.
    const std::vector<CamInfo> devices = {device("192.168.1.10")};
    // Four gateways that do not read as a dotted address: empty, three parts, an octet of 300, and
    // a word. The message quotes the text as typed.
    for (const char* gateway : {"", "192.168.1", "192.168.1.300", "gateway"}) {
        BatchRequest req = upgrade();
        req.gateway = gateway;
        const BatchPlan plan = PlanBatch(devices, {true}, req);
        EXPECT_TRUE(plan.records.empty()) << gateway;
        EXPECT_EQ(plan.message, "Setting fails, the [Gateway] " + std::string(gateway) +
                                    " is not a valid address!")
            << gateway;
        // A fixed address needs no gateway.
        req.updateType = SYSTEM_MODIFY_IP;
        // The same bad gateway passes once a command other than an upgrade has a typed address for
        // its rows.
        req.fixedDestIp = "192.168.1.99";
        EXPECT_EQ(PlanBatch(devices, {true}, req).records.size(), 1u) << gateway;
    }
}

// MakeUpdateInfo starts with empty text fields and kNotRequested for language and video standard.
// SetText cuts the 23-character MAC to its first 17 characters, so the field is never written past
// its end.
TEST(UpdateInfoText, FieldsNeverOverflow) {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, "00:11:22:33:44:55:66:77");
    EXPECT_EQ(TextOf(u.szSrcMac), "00:11:22:33:44:55");
    EXPECT_EQ(u.szSrcIp[0], 0);
    EXPECT_EQ(u.nLanguage, kNotRequested);
    EXPECT_EQ(u.nVideoStandard, kNotRequested);
    // An empty view (no data pointer at all) clears the field.
    SetText(u.szSrcMac, std::string_view{});
    EXPECT_EQ(TextOf(u.szSrcMac), "");
}

}  // namespace
}  // namespace vexlor

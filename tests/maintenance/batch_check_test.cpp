#include "maintenance/batch_check.h"

#include <gtest/gtest.h>

#include "maintenance/batch_plan.h"
#include "text/lang_text.h"

namespace vexlor {
namespace {

const NetCardEntry kAdapter{"eth0", "192.168.1.100", "255.255.255.0", "192.168.1.1", "", ""};

BatchFields fields(int type, std::string ip, std::string mask, std::string gateway, size_t ticked) {
    BatchFields f;
    f.updateType = type;
    f.ip = std::move(ip);
    f.mask = std::move(mask);
    f.gateway = std::move(gateway);
    f.tickedCount = ticked;
    return f;
}

TEST(BatchCheck, RefusesBeforeAnythingIsSent) {
    struct Case {
        BatchFields f;
        bool adapter;
        std::string expected;  // a fragment of the English message; empty: accepted
    };
    const Case cases[] = {
        // The fixed messages of the IP change come first, in their order.
        {fields(SYSTEM_MODIFY_IP, "", "", "", 0), true, std::string(fixed_text::kSelectDevice)},
        {fields(SYSTEM_MODIFY_IP, "", "", "192.168.1.1", 2), true,
         std::string(fixed_text::kSetFailMaskGatewayEmpty)},
        {fields(SYSTEM_REBOOT, "", "", "", 0), true, std::string(fixed_text::kSelectUpgradeDevice)},
        {fields(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1.1", 2), false,
         std::string(fixed_text::kNoAdapter)},
        {fields(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1.1", 3), true, ""},
        {fields(SYSTEM_MODIFY_IP, "", "255.255.255", "192.168.1.1", 1), true, "[Subnet Mask]"},
        {fields(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1", 1), true, "[Gateway]"},
        {fields(SYSTEM_MODIFY_IP, "", "255.255.255.0", "10.0.0.1", 1), true, "outside"},
        {fields(SYSTEM_MODIFY_IP, "10.0.0.9", "255.255.255.0", "192.168.1.1", 2), true,
         "one device"},
        {fields(SYSTEM_MODIFY_IP, "10.0.0.9", "255.255.255.0", "192.168.1.1", 1), true, ""},
        {fields(SYSTEM_MODIFY_IP, "10.0.0", "255.255.255.0", "192.168.1.1", 1), true,
         "[IP addresses]"},
        // A typed address needs no gateway (no numbering); an upgrade ignores the address.
        {fields(SYSTEM_REBOOT, "192.168.1.50", "", "", 1), true, ""},
        {fields(SYSTEM_UPDATE, "10.0.0.9", "", "192.168.1.1", 4), true, ""},
        {fields(SYSTEM_UPDATE, "", "", "", 1), true, "[Gateway]"},
        {fields(SYSTEM_DEFAULT, "", "", "172.16.0.1", 1), true, "outside"},
    };
    for (const Case& c : cases) {
        const std::string got = CheckBatchFields(c.f, c.adapter ? &kAdapter : nullptr, 1);
        if (c.expected.empty()) {
            EXPECT_EQ(got, "") << c.f.updateType << " " << c.f.ip << "/" << c.f.gateway;
        } else {
            EXPECT_NE(got.find(c.expected), std::string::npos)
                << got << " for " << c.f.updateType << " " << c.f.ip << "/" << c.f.gateway;
        }
    }
    EXPECT_NE(
        CheckBatchFields(fields(SYSTEM_MODIFY_IP, "", "255.255.255.0", "10.0.0.1", 1), &kAdapter, 0)
            .find("网段"),
        std::string::npos);
}

TEST(BatchCheck, PackagePathMustFitTheRequestNeverCut) {
    BatchFields f = fields(SYSTEM_UPDATE, "", "", "192.168.1.1", 1);
    f.packagePath = "/" + std::string(258, 'p');  // 259 bytes: fits with its NUL
    EXPECT_EQ(CheckBatchFields(f, &kAdapter, 1), "");
    f.packagePath += "x";
    EXPECT_EQ(CheckBatchFields(f, &kAdapter, 1), PackagePathTooLongText(1));
}

TEST(BatchPlan, NumberingSkipsTheAdapterAndTheGateway) {
    CamInfo listed{};
    SetText(listed.szIp, "192.168.1.10");
    SetText(listed.szMac, "00:11:22:33:44:55");
    std::vector<CamInfo> devices(3, listed);
    SetText(devices[1].szIp, "192.168.1.11");
    SetText(devices[2].szIp, "192.168.1.12");
    BatchRequest r;
    r.updateType = SYSTEM_MODIFY_IP;
    r.gateway = "192.168.1.202";
    r.localIp = "192.168.1.201";
    r.reserved = {r.localIp, r.gateway};
    const BatchPlan plan = PlanBatch(devices, {true, true, true}, r);
    ASSERT_EQ(plan.records.size(), 3u);
    EXPECT_EQ(TextOf(plan.records[0].szDestIp), "192.168.1.203");
    EXPECT_EQ(TextOf(plan.records[1].szDestIp), "192.168.1.204");
    EXPECT_EQ(TextOf(plan.records[2].szDestIp), "192.168.1.205");
}

}  // namespace
}  // namespace vexlor

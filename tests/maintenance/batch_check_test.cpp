/*
 * Checks two guards of a batch: a package path passes only when it fits the request whole, and
 * numbered destination addresses step over the addresses listed as reserved.
 */
#include "maintenance/batch_check.h"

#include <gtest/gtest.h>

#include "maintenance/batch_plan.h"
#include "text/lang_text.h"

namespace vexlor {
namespace {

TEST(BatchCheck, PackagePathMustFitTheRequestNeverCut) {
    // The limit falls between 259 and 260 characters; a longer path is refused rather than
    // shortened.
    EXPECT_TRUE(PackagePathFits("/" + std::string(258, 'p')));  // 259 bytes: fits with its NUL
    EXPECT_FALSE(PackagePathFits("/" + std::string(259, 'p')));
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
    // Numbering starts at .201 on the gateway's first three octets; .201 and .202 are reserved
    // here, so the three ticked rows get .203, .204 and .205.
    const BatchPlan plan = PlanBatch(devices, {true, true, true}, r);
    ASSERT_EQ(plan.records.size(), 3u);
    EXPECT_EQ(TextOf(plan.records[0].szDestIp), "192.168.1.203");
    EXPECT_EQ(TextOf(plan.records[1].szDestIp), "192.168.1.204");
    EXPECT_EQ(TextOf(plan.records[2].szDestIp), "192.168.1.205");
}

}  // namespace
}  // namespace vexlor

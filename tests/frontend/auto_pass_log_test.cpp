// The automatic assignment in sight: a line per device whose job ended, the counts.
#include "frontend/auto_pass_log.h"

#include <gtest/gtest.h>

#include "maintenance/result_codes.h"
#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

// Every outcome sits at the same loopback address; only MAC, row, UID and result vary between
// cases, and the last member is left empty.
DeviceOutcome outcome(const char* mac, int row, const char* uid, int result) {
    return {mac, "127.0.0.10", row, uid, result, {}};
}

// Update returns lines only for outcomes it has not yet reported, or whose content has changed.
// The not-served device, with row -1 and no UID, yields no line, and a second call with the same
// map yields nothing.
TEST(AutoPassLog, OneLinePerEndedJobAndAgainWhenItsOutcomeChanges) {
    AutoPassLog log;
    std::map<std::string, DeviceOutcome> outcomes = {
        {"aa:00:00:00:00:01", outcome("aa:00:00:00:00:01", 3, "VXDM-000003-DEMO", kResultOk)},
        {"aa:00:00:00:00:02", outcome("aa:00:00:00:00:02", -1, "", kAutoNotServed)},
        {"aa:00:00:00:00:03", outcome("aa:00:00:00:00:03", 4, "VXDM-000004-DEMO", kResultConnect)},
    };
    // Each line is MAC, address, row and UID, then the result text in the language asked for.
    EXPECT_EQ(log.Update(outcomes, kLangEnglish),
              (std::vector<std::string>{
                  "aa:00:00:00:00:01 (127.0.0.10) · row 3 VXDM-000003-DEMO · Success!",
                  "aa:00:00:00:00:03 (127.0.0.10) · row 4 VXDM-000004-DEMO · " +
                      std::string(GetLangText(kResultConnect, kLangEnglish))}));
    EXPECT_TRUE(log.Update(outcomes, kLangEnglish).empty());  // each said once
    outcomes["aa:00:00:00:00:03"] =
        outcome("aa:00:00:00:00:03", 5, "VXDM-000005-DEMO", kResultOk);  // a later pass
    // The changed outcome is reported again, here in Chinese, with full-width parentheses and the
    // row phrase in that language's order.
    EXPECT_EQ(log.Update(outcomes, kLangChinese),
              std::vector<std::string>{
                  "aa:00:00:00:00:03（127.0.0.10）· 第 5 行 VXDM-000005-DEMO · 成功"});
}

// written and failed are copied from AutoStatus; left is worked out from the listed devices and
// the outcomes.
TEST(AutoPassLog, CountsWrittenFailedAndDevicesLeft) {
    AutoStatus st;
    st.written = 2;
    st.failed = 1;
    const std::string def = "qk00000000";
    std::vector<CamInfo> listed = {ListedDevice("127.0.0.10", "aa:00:00:00:00:01"),
                                   ListedDevice("127.0.0.11", "aa:00:00:00:00:02"),
                                   ListedDevice("127.0.0.12", "aa:00:00:00:00:03"),
                                   ListedDevice("127.0.0.13", "aa:00:00:00:00:03"),  // again
                                   ListedDevice("127.0.0.14", "aa:00:00:00:00:04")};
    for (CamInfo& c : listed) SetText(c.szUID, def);
    SetText(listed[4].szUID, "VXDM-000001-DEMO");  // served before this search
    const std::map<std::string, DeviceOutcome> outcomes = {
        {"aa:00:00:00:00:01", outcome("aa:00:00:00:00:01", 3, "X", kResultOk)},  // not searched
        {"aa:00:00:00:00:02", outcome("aa:00:00:00:00:02", 4, "Y", kResultConnect)},
    };
    // Left traced: .01 holds the default UID but its outcome is success, so it is not left. .02
    // failed, so it counts. .03 has no outcome and counts once, though listed twice. .04 already
    // holds a real UID, so it does not count. That gives 2.
    const AutoCounts c = CountAuto(st, listed, outcomes, def);
    EXPECT_EQ(c.written, 2);
    EXPECT_EQ(c.failed, 1);
    EXPECT_EQ(c.left, 2);  // .02 failed, .03 not served yet (once, at two addresses)
    EXPECT_EQ(AutoCountsText(c, kLangEnglish), "Automatic: written 2 · failed 1 · left 2");
    EXPECT_EQ(AutoCountsText(c, kLangChinese), "自动更新：已写入 2 · 失败 1 · 剩余 2");
}

}  // namespace
}  // namespace vexlor::frontend

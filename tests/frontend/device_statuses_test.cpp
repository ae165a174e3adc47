// A batch's states follow their devices by MAC, whatever row the device has now, and are
// rendered in the language asked for.
#include "frontend/device_statuses.h"

#include <gtest/gtest.h>

#include "maintenance/result_codes.h"
#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

UpdateInfo request(const char* mac, int row) {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, mac);
    u.nIndex = row;
    return u;
}

TEST(DeviceStatuses, StatesFollowTheDeviceNotTheRowNumber) {
    // Jobs planned on rows 0 and 1; the list has since been searched again in another order.
    const std::vector<UpdateInfo> requests = {request("aa:00:00:00:00:01", 0),
                                              request("AA:00:00:00:00:02", 1)};
    ProgressTick tick;
    RowProgress running;
    running.row = 0;
    running.job = 0;
    running.percent = 30;
    RowProgress failed;
    failed.row = 1;
    failed.job = 1;
    failed.finished = true;
    failed.result = kResultConnect;
    tick.rows = {running, failed};
    DeviceStatuses s;
    s.record(tick, requests);
    const std::vector<CamInfo> now = {ListedDevice("10.0.0.9", "aa:00:00:00:00:03"),
                                      ListedDevice("10.0.0.8", "aa:00:00:00:00:02"),
                                      ListedDevice("10.0.0.7", "aa:00:00:00:00:01")};
    EXPECT_EQ(
        s.textsFor(now, kLangEnglish, "No Updata"),
        (std::vector<std::string>{"No Updata", std::string(GetLangText(34, kLangEnglish)), "30%"}));
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangChinese),
              std::string(GetLangText(34, kLangChinese)));
    // Why: the failed device's result text, in the language asked for; nothing for a job
    // still running or a device the batch did not reach.
    EXPECT_EQ(s.detailFor("AA:00:00:00:00:02", kLangEnglish),
              std::string(GetLangText(kResultConnect, kLangEnglish)));
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:02", kLangChinese),
              std::string(GetLangText(kResultConnect, kLangChinese)));
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:01", kLangEnglish), "");
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:03", kLangEnglish), "");
    // The devices that failed, by MAC, on the rows they have now.
    EXPECT_EQ(s.failedMacs(), std::vector<std::string>{"aa:00:00:00:00:02"});
    EXPECT_EQ(s.failedRows(now), std::vector<size_t>{1});
    s.clear();
    EXPECT_FALSE(s.textFor("aa:00:00:00:00:01", kLangEnglish).has_value());
    EXPECT_TRUE(s.failedRows(now).empty());
}

// A new batch clears the last one's states; each command names its states, waiting first.
TEST(DeviceStatuses, EachCommandShowsItsStatesAndANewBatchStartsAfresh) {
    const std::vector<UpdateInfo> first = {request("aa:00:00:00:00:01", 0)};
    DeviceStatuses s;
    s.start(SYSTEM_UPDATE, first);
    EXPECT_EQ(s.textFor("aa:00:00:00:00:01", kLangEnglish), "Waiting");
    JobSnapshot failed;
    failed.result = kResultConnect;
    s.record(std::vector<JobSnapshot>{failed}, first);
    EXPECT_EQ(s.textFor("aa:00:00:00:00:01", kLangEnglish), GetLangText(34, kLangEnglish));

    const std::vector<UpdateInfo> second = {request("aa:00:00:00:00:02", 0),
                                            request("aa:00:00:00:00:03", 1),
                                            request("aa:00:00:00:00:04", 2)};
    s.start(SYSTEM_REBOOT, second);
    EXPECT_FALSE(s.textFor("aa:00:00:00:00:01", kLangEnglish).has_value());  // not this batch's
    EXPECT_TRUE(s.failedMacs().empty());
    JobSnapshot running;
    running.busy = true;
    JobSnapshot ok;
    s.record(std::vector<JobSnapshot>{ok, running}, second);  // the third has not started
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangEnglish), "Restart sent");
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangChinese), "已发送重启");
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:02", kLangEnglish), GetLangText(0, kLangEnglish));
    EXPECT_EQ(s.textFor("aa:00:00:00:00:03", kLangEnglish), "Working");
    EXPECT_EQ(s.textFor("aa:00:00:00:00:04", kLangEnglish), "Waiting");

    JobSnapshot stopped;
    stopped.result = kResultStopped;
    for (int32_t type : {SYSTEM_UPDATE, SYSTEM_DEFAULT, SYSTEM_MODIFY_IP}) {
        s.start(type, second);
        s.record(std::vector<JobSnapshot>{ok, failed, stopped}, second);
        EXPECT_EQ(s.textFor("aa:00:00:00:00:04", kLangEnglish), "Stopped") << type;
        EXPECT_EQ(s.detailFor("aa:00:00:00:00:04", kLangEnglish),
                  GetLangText(kResultStopped, kLangEnglish));
        EXPECT_EQ(s.failedMacs().size(), 2u) << type;  // a stopped device is to be done again
    }
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangEnglish), "New IP sent");
    EXPECT_EQ(s.textFor("aa:00:00:00:00:03", kLangEnglish), "Failed");
    s.start(SYSTEM_DEFAULT, second);
    s.record(std::vector<JobSnapshot>{ok}, second);
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangEnglish), "Reset sent");
}

// A stopped batch leaves devices whose jobs never started: at its end they count as stopped,
// to be ticked again with the failed ones.
TEST(DeviceStatuses, DevicesAStopLeftUnstartedAreStopped) {
    const std::vector<UpdateInfo> batch = {request("aa:00:00:00:00:01", 0),
                                           request("aa:00:00:00:00:02", 1)};
    DeviceStatuses s;
    s.start(SYSTEM_UPDATE, batch);
    JobSnapshot stopped;
    stopped.result = kResultStopped;
    s.record(std::vector<JobSnapshot>{stopped}, batch);
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangEnglish), "Waiting");
    s.endBatch();
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangEnglish), "Stopped");
    EXPECT_EQ(s.textFor("aa:00:00:00:00:02", kLangChinese), "已停止");
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:02", kLangEnglish),
              GetLangText(kResultStopped, kLangEnglish));
    EXPECT_EQ(s.failedMacs().size(), 2u);
}

TEST(DeviceStatuses, AResultTheTableLacksIsNamedByItsCode) {
    EXPECT_EQ(ResultText(kResultConnect, kLangEnglish), GetLangText(kResultConnect, kLangEnglish));
    EXPECT_EQ(ResultText(977, kLangEnglish), "result 977");
    EXPECT_EQ(ResultText(977, kLangChinese), "结果 977");
}

}  // namespace
}  // namespace vexlor::frontend

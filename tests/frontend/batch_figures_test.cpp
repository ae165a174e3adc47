// The figures of a whole batch and an upgrade's progress by bytes, as every front end shows
// them.
#include "frontend/batch_figures.h"

#include <gtest/gtest.h>

#include "frontend/device_statuses.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

using std::chrono::milliseconds;

JobSnapshot sending(int member, int members, long long memberSent, long long memberBytes,
                    long long sent, long long total) {
    JobSnapshot j;
    j.busy = true;
    j.step = member;
    j.members = members;
    j.memberSent = memberSent;
    j.memberBytes = memberBytes;
    j.bytesSent = sent;
    j.bytesTotal = total;
    return j;
}

// A 32 MB image no longer reads "10%" for its whole transfer: the member being sent and the
// part of its own bytes sent.
TEST(UpgradeProgress, TheMemberBeingSentAndThePartOfItsBytes) {
    EXPECT_EQ(UpgradeProgressText(sending(1, 3, 14'400'000, 32'000'000, 14'400'100, 33'000'000)),
              "2/3 45%");
    EXPECT_EQ(UpgradeProgressText(sending(0, 3, 0, 0, 0, 33'000'000)), "1/3 0%");
    EXPECT_EQ(UpgradeProgressText(sending(2, 3, 900, 900, 33'000'000, 33'000'000)), "3/3 100%");
    JobSnapshot settings = sending(10, 3, 0, 0, 33'000'000, 33'000'000);  // language, standard
    EXPECT_EQ(UpgradeProgressText(settings), "100%");
    JobSnapshot unknown;  // the package not checked yet: the member x 10 of old
    unknown.busy = true;
    EXPECT_EQ(UpgradeProgressText(unknown), "0%");
    EXPECT_EQ(MegabytesText(14'400'000), "14.4 MB");
}

TEST(UpgradeProgress, ADeviceWritingItsFlashSaysSo) {
    JobSnapshot j = sending(1, 3, 500, 500, 600, 1100);
    j.wait = kWaitFlash;
    j.waitedMs = 12'400;
    j.waitLimitMs = 300'000;
    EXPECT_EQ(WaitText(j, kLangEnglish),
              "Waiting for the device to write its flash: 12 s of at most 300 s");
    EXPECT_EQ(WaitText(j, kLangChinese), "等待设备写入闪存：12 秒（最多 300 秒）");
    DeviceStatuses s;
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, "aa:00:00:00:00:01");
    s.start(SYSTEM_UPDATE, {u});
    s.record(std::vector<JobSnapshot>{j}, {u});
    EXPECT_EQ(s.textFor("aa:00:00:00:00:01", kLangEnglish), "2/3 100%");
    EXPECT_EQ(s.detailFor("aa:00:00:00:00:01", kLangEnglish),
              "Sending member 2 of 3: 0.0 MB of 0.0 MB\n"
              "Waiting for the device to write its flash: 12 s of at most 300 s");
    JobSnapshot idle = j;
    idle.wait = kWaitNone;
    EXPECT_EQ(WaitText(idle, kLangEnglish), "");
}

TEST(BatchFigures, DevicesBytesElapsedAndTimeLeft) {
    // Five devices, two started: one sent half of its 40 MB, one ended; three not started count
    // with the package's size.
    JobSnapshot ended = sending(2, 3, 0, 0, 40'000'000, 40'000'000);
    ended.busy = false;
    const std::vector<JobSnapshot> jobs = {ended, sending(1, 3, 0, 0, 20'000'000, 40'000'000)};
    const BatchFigures f = FigureBatch(jobs, 5, milliseconds(60'000), true);
    EXPECT_EQ(f.devices, 5u);
    EXPECT_EQ(f.started, 2u);
    EXPECT_EQ(f.ended, 1u);
    EXPECT_EQ(f.failed, 0u);
    EXPECT_EQ(f.bytesSent, 60'000'000);
    EXPECT_EQ(f.bytesTotal, 200'000'000);
    // (1 + 0.95 x 0.5) of 5 devices: 29.5 %; the rest at that pace.
    EXPECT_EQ(f.percent, 29);
    ASSERT_TRUE(f.remaining.has_value());
    EXPECT_NEAR(double(f.remaining->count()), 60'000.0 * (1 - 0.295) / 0.295, 1.0);
    EXPECT_EQ(FiguresText(f, kLangEnglish),
              "1 of 5 devices · 60.0 MB of 200.0 MB · 1:00 elapsed · about 2:23 left");
    EXPECT_EQ(FiguresText(f, kLangChinese), "设备 1/5 · 60.0 MB/200.0 MB · 已用 1:00 · 约剩 2:23");
}

TEST(BatchFigures, NoGuessTooEarlyAndTheTimeItTookOnceEnded) {
    const std::vector<JobSnapshot> jobs = {sending(0, 2, 10, 100, 10, 200)};
    EXPECT_FALSE(FigureBatch(jobs, 1, milliseconds(1500), true).remaining.has_value());
    // A restart batch has no bytes: devices ended only.
    JobSnapshot failed;
    failed.result = kResultConnect;
    JobSnapshot running;
    running.busy = true;
    BatchFigures f =
        FigureBatch(std::vector<JobSnapshot>{failed, running}, 4, milliseconds(3000), true);
    EXPECT_EQ(f.bytesTotal, 0);
    EXPECT_EQ(f.failed, 1u);
    EXPECT_EQ(f.percent, 25);
    EXPECT_EQ(FiguresText(f, kLangEnglish), "1 of 4 devices · 0:03 elapsed · about 0:09 left");
    // Stopped: two of four devices never started; the batch has ended all the same.
    f = FigureBatch(std::vector<JobSnapshot>{failed, failed}, 4, milliseconds(3'725'000), false);
    EXPECT_TRUE(f.done);
    EXPECT_EQ(f.percent, 100);
    EXPECT_FALSE(f.remaining.has_value());
    EXPECT_EQ(FiguresText(f, kLangEnglish), "2 of 4 devices · took 1:02:05");
    EXPECT_EQ(DurationText(milliseconds(59'600)), "1:00");
}

}  // namespace
}  // namespace vexlor::frontend

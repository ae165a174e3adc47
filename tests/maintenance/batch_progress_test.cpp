/*
 * Tests CBatchProgress, which turns per-job JobSnapshot values into a ProgressTick of row texts,
 * newly failed rows and an all-done flag, and WaitText, which writes the status line for a job
 * that is waiting. Reset starts each batch with its number of jobs and forgets which failures were
 * already announced, so it must come before the first Account of a batch.
 */
#include "maintenance/batch_progress.h"

#include <gtest/gtest.h>

#include "maintenance/job_wait.h"
#include "net/ipv4.h"

namespace vexlor {
namespace {

TEST(BatchProgress, RowsFailuresOnceAndTheEnd) {
    CBatchProgress p;
    p.Reset(3);
    // Each snapshot ends with the table row it reports on: a busy job at 3 shows 30%, the second
    // has finished, and the third failed with code 29, which reads as a connection failure.
    std::vector<JobSnapshot> jobs = {{true, 3, 0, 4}, {false, 10, 0, 5}, {false, 2, 29, 6}};
    ProgressTick t = p.Account(jobs, 1);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].text, "30%");
    EXPECT_EQ(t.rows[0].row, 4);
    EXPECT_EQ(t.rows[1].text, "Updataed");
    EXPECT_EQ(t.rows[2].text, "dUpdate Failed!");
    ASSERT_EQ(t.newFailures.size(), 1u);
    EXPECT_EQ(t.newFailures[0].row, 6);
    EXPECT_EQ(t.newFailures[0].text, "Connection fails, check whether the network is normal!");
    EXPECT_FALSE(t.allDone);

    t = p.Account(jobs, 1);  // the failure is announced once per batch
    EXPECT_TRUE(t.newFailures.empty());

    // Once no job is busy the tick reports allDone; with 0 as the second argument the finished
    // text comes out in Chinese.
    jobs[0] = {false, 10, 0, 4};
    t = p.Account(jobs, 0);
    EXPECT_TRUE(t.allDone);
    EXPECT_EQ(t.rows[0].text, "升级完成");

    p.Reset(3);  // a new batch announces again
    EXPECT_EQ(p.Account(jobs, 0).newFailures.size(), 1u);
}

TEST(BatchProgress, EmptyBatchIsDoneAtOnce) {
    CBatchProgress p;
    p.Reset(0);
    // With no jobs at all, the first tick already reports the batch as done.
    EXPECT_TRUE(p.Account({}, 1).allDone);
}

// The line for a job that waits: which address, what for, how long; nothing for short waits.
TEST(WaitText, NamesTheAddressTheStepAndTheTime) {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, "00:11:22:33:44:55");
    SetText(u.szSrcIp, "10.0.0.12");
    SetText(u.szDestIp, "10.0.0.201");
    struct Case {
        int wait;
        const char* ip;
        int step;
        long long waitedMs, limitMs;
        bool elapsed;
        const char* text;
    } cases[] = {
        {kWaitHandshake, "10.0.0.201", 0, 3200, 10000, true,
         "waiting for 10.0.0.201 (00:11:22:33:44:55) to answer the handshake, 3 s of 10"},
        {kWaitFlash, "10.0.0.201", 2, 1000, 300000, false,
         "waiting for 10.0.0.201 (00:11:22:33:44:55) to write package member 2 and answer (up "
         "to 300 s)"},
        {kWaitConnect, "10.0.0.12", 0, 1500, 3000, false,
         "waiting for 10.0.0.12 (00:11:22:33:44:55) to accept a connection (up to 3 s)"},
        {kWaitMove, "10.0.0.201", 0, 1000, 1000, true,
         "waiting for 00:11:22:33:44:55 to take 10.0.0.201, 1 s of 1"},
        {kWaitReady, "10.0.0.201", 0, 999, 10000, true, ""},  // too short to show
        {kWaitNone, "10.0.0.201", 0, 5000, 10000, true, ""},
    };
    // The wait address is parsed from text and stored in host byte order. Seconds are whole: 3200
    // ms shows as 3 s. With elapsed false only the limit is given, and a wait under a second shows
    // nothing.
    for (const Case& c : cases) {
        JobSnapshot s;
        s.busy = true;
        s.step = c.step;
        s.wait = c.wait;
        s.waitIp = Ipv4ToHostOrder(*ParseIpv4(c.ip));
        s.waitedMs = c.waitedMs;
        s.waitLimitMs = c.limitMs;
        EXPECT_EQ(WaitText(s, u, c.elapsed), c.text);
    }
    // A snapshot left not busy gives no line, even with a wait kind and 5 s waited.
    JobSnapshot ended;
    ended.wait = kWaitHandshake;
    ended.waitedMs = 5000;
    EXPECT_EQ(WaitText(ended, u, true), "");
}

}  // namespace
}  // namespace vexlor

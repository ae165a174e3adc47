#include "frontend/batch_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "maintenance/result_codes.h"

namespace vexlor::frontend {
namespace {

using namespace std::chrono_literals;

// Restart requests for addresses on loopback where nothing listens: each job fails soon.
std::vector<UpdateInfo> Requests(int n) {
    std::vector<UpdateInfo> records(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        UpdateInfo& u = records[size_t(k)];
        u.nUpdateType = SYSTEM_REBOOT;
        u.nIndex = k;
        std::snprintf(u.szSrcIp, sizeof u.szSrcIp, "127.0.0.%d", 100 + k);
        std::snprintf(u.szDestIp, sizeof u.szDestIp, "127.0.0.%d", 100 + k);
        std::snprintf(u.szSrcMac, sizeof u.szSrcMac, "02:00:7f:00:00:%02x", 100 + k);
    }
    return records;
}

MaintenanceOptions Quick() {
    MaintenanceOptions o;
    o.broadcastAddress = "127.255.255.255";
    o.commandPort = 9;  // nothing listens: the connect is refused at once
    o.jobDestPort = 9;
    o.moveWait = 10ms;
    o.timeouts.connect = 300ms;
    o.timeouts.reply = 300ms;
    o.addressCheck.enabled = false;
    return o;
}

bool EndsWithin(const BatchJobs& jobs, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (jobs.busy()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(BatchJobs, StartsOneJobAtATimeAndRefusesANewBatchWhileBusy) {
    BatchJobs jobs(nullptr);
    ASSERT_TRUE(jobs.start(Requests(3), Quick()));
    EXPECT_EQ(jobs.jobCount(), 1);  // the first at once, the others on the front end's timer
    EXPECT_TRUE(jobs.starting());
    EXPECT_FALSE(jobs.start(Requests(1), Quick()));  // a job slot is never prepared twice
    EXPECT_EQ(jobs.records().size(), 3u);
    EXPECT_TRUE(jobs.startNext());
    EXPECT_FALSE(jobs.startNext());  // the last one: none waits
    EXPECT_EQ(jobs.jobCount(), 3);
    ASSERT_TRUE(EndsWithin(jobs, 20s));
    EXPECT_TRUE(jobs.watch());  // the end, once
    EXPECT_FALSE(jobs.watch());
    const auto took = jobs.elapsed();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(jobs.elapsed(), took);  // frozen at the end
    // Each failure is announced once.
    const ProgressTick first = jobs.accountProgress(1);
    EXPECT_TRUE(first.allDone);
    EXPECT_EQ(first.newFailures.size(), 3u);
    EXPECT_TRUE(jobs.accountProgress(1).newFailures.empty());
    EXPECT_TRUE(jobs.start(Requests(1), Quick()));  // ended: a new batch may start
    ASSERT_TRUE(EndsWithin(jobs, 20s));
}

TEST(BatchJobs, StopStartsNoFurtherJob) {
    BatchJobs jobs(nullptr);
    ASSERT_TRUE(jobs.start(Requests(4), Quick()));
    EXPECT_FALSE(jobs.accountProgress(1).allDone);  // never before the last job has started
    jobs.stopJobs();
    EXPECT_TRUE(jobs.stopping());
    EXPECT_FALSE(jobs.startNext());
    EXPECT_EQ(jobs.jobCount(), 1);
    ASSERT_TRUE(EndsWithin(jobs, 20s));
    EXPECT_TRUE(jobs.accountProgress(1).allDone);
    EXPECT_LE(jobs.snapshots().size(), 1u);
}

TEST(BatchJobs, KeepsAtMostTheBatchLimit) {
    BatchJobs jobs(nullptr);
    MaintenanceOptions o = Quick();
    ASSERT_TRUE(jobs.start(Requests(int(kMaxBatchJobs) + 3), o));
    EXPECT_EQ(jobs.records().size(), kMaxBatchJobs);
    jobs.stopJobs();
    ASSERT_TRUE(EndsWithin(jobs, 20s));
}

}  // namespace
}  // namespace vexlor::frontend

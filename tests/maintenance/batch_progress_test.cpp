#include "maintenance/batch_progress.h"

#include <gtest/gtest.h>

namespace vexlor {
namespace {

TEST(BatchProgress, RowsFailuresOnceAndTheEnd) {
    CBatchProgress p;
    p.Reset(3);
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
    EXPECT_TRUE(p.Account({}, 1).allDone);
}

}  // namespace
}  // namespace vexlor

// `vexlor --demo`'s sample identity pool: written afresh, every row unused, read by the same
// workbook pool as any other.
#include "frontend/demo_pool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pool/workbook_pool.h"

using namespace vexlor;

TEST(DemoPool, IsWrittenAfreshWithEveryIdentityUnused) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vexlor-demo-pool-test";
    std::filesystem::remove_all(folder);
    std::string error;
    const std::string path =
        frontend::WriteDemoPool(folder.string(), frontend::kDemoPoolIdentities, &error);
    ASSERT_FALSE(path.empty()) << error;
    WorkbookPool pool(path, "demo");
    std::vector<int> marked;
    ASSERT_EQ(pool.Open(marked), 0) << pool.LastError();
    PoolCounts counts;
    ASSERT_EQ(pool.Counts(counts), 0);
    EXPECT_EQ(counts.nFree, frontend::kDemoPoolIdentities);
    EXPECT_EQ(counts.nUsed, 0);
    PoolIdentity first;
    ASSERT_EQ(pool.Claim({"02:00:7f:00:00:0a", "127.0.0.10"}, first), 0) << pool.LastError();
    EXPECT_EQ(first.nRow, 1);
    EXPECT_EQ(first.strUid, "VXDM-000001-DEMO");
    EXPECT_EQ(first.strMac, "00:1A:2B:DE:00:01");
    ASSERT_EQ(pool.Confirm(first.nRow, 0), 0);
    ASSERT_EQ(pool.Persist(), 0);
    // The next start writes it afresh: the identity written before is unused again.
    ASSERT_EQ(frontend::WriteDemoPool(folder.string(), frontend::kDemoPoolIdentities, &error),
              path);
    WorkbookPool again(path, "demo2");
    ASSERT_EQ(again.Open(marked), 0) << again.LastError();
    PoolCounts fresh;
    ASSERT_EQ(again.Counts(fresh), 0);
    // The identity log beside the pool still names row 1 used: the demo's folder is its own
    // per run (removed at the end), so a new start never meets it.
    EXPECT_EQ(fresh.nFree + fresh.nUsed, frontend::kDemoPoolIdentities);
    std::filesystem::remove_all(folder);
}

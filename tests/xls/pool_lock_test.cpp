// The workbook lock: who waits for whom, how long, and which file it guards.
#include "xls/pool_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/xls/fixture_files.h"
#include "xls/workbook_session.h"

namespace vexlor::xls {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempCopy;

// Gives each case its label in the trace.
const char* name(LockMode m) {
    return m == LockMode::Shared ? "shared" : "exclusive";
}

// Only shared after shared may coexist. For each refused pair, the error text is checked, then the
// first holder unlocks and the same second lock must succeed, showing that the refusal came from
// the holder.
TEST(PoolLock, ModesExcludeEachOtherAsReadersAndWritersShould) {
    TempCopy pool("small-xlwt.xls");
    struct Case {
        LockMode first, second;
        bool secondGetsIt;
    } cases[] = {
        {LockMode::Shared, LockMode::Shared, true},
        {LockMode::Shared, LockMode::Exclusive, false},
        {LockMode::Exclusive, LockMode::Shared, false},
        {LockMode::Exclusive, LockMode::Exclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.first)) + " then " + name(c.second));
        PoolLock a, b;
        ASSERT_TRUE(a.Lock(pool.path(), c.first, 0ms)) << a.Error();
        EXPECT_EQ(b.Lock(pool.path(), c.second, 0ms), c.secondGetsIt);
        if (!c.secondGetsIt) {
            EXPECT_NE(b.Error().find("is locked by another station or program"), std::string::npos)
                << b.Error();
            a.Unlock();
            EXPECT_TRUE(b.Lock(pool.path(), c.second, 0ms)) << b.Error();
        }
    }
}

// The first try must last at least the whole 200 ms, report the wait as 0.2 s and leave nothing
// held. The second must succeed after a release made by another thread 50 ms later, so Lock keeps
// trying within its time-out rather than checking once.
TEST(PoolLock, WaitsForTheHolderAndGivesUpAfterTheTimeOut) {
    TempCopy pool("small-xlwt.xls");
    PoolLock holder;
    ASSERT_TRUE(holder.Lock(pool.path(), LockMode::Exclusive));

    PoolLock late;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(late.Lock(pool.path(), LockMode::Exclusive, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_NE(late.Error().find("waited 0.2 s"), std::string::npos) << late.Error();
    EXPECT_FALSE(late.Held());

    // holder is captured by reference and unlocked from this thread while late waits on the main
    // thread.
    std::thread release([&] {
        std::this_thread::sleep_for(50ms);
        holder.Unlock();
    });
    EXPECT_TRUE(late.Lock(pool.path(), LockMode::Exclusive, 10s)) << late.Error();
    release.join();
}

// A lock taken through the link must name the canonical target and refuse a direct shared lock on
// it, so both paths meet at one lock. Its lock file sits in the target's folder, not in desk.
TEST(PoolLock, ALinkAndItsTargetShareOneLockBesideTheTarget) {
    if (!testing::SymlinksAvailable()) GTEST_SKIP() << "this system does not create symbolic links";
    TempCopy pool("small-xlwt.xls");
    std::filesystem::path desk = pool.dir() / "desk";
    std::filesystem::create_directory(desk);
    std::filesystem::create_symlink(pool.path(), desk / "pool.xls");

    PoolLock viaLink, direct;
    ASSERT_TRUE(viaLink.Lock(desk / "pool.xls", LockMode::Exclusive, 0ms)) << viaLink.Error();
    EXPECT_EQ(viaLink.RealPath(), std::filesystem::canonical(pool.path()));
    EXPECT_FALSE(direct.Lock(pool.path(), LockMode::Shared, 0ms));
    EXPECT_TRUE(std::filesystem::exists(LockFilePath(viaLink.RealPath())));
    EXPECT_EQ(LockFilePath(viaLink.RealPath()).parent_path(), viaLink.RealPath().parent_path());
}

// The file named .~lock.<name># beside the workbook marks it as open for editing elsewhere. That
// refuses an exclusive lock but still allows a shared one, and the failed attempt leaves nothing
// held.
TEST(PoolLock, AWorkbookOpenForEditingElsewhereIsNotLockedForWriting) {
    TempCopy pool("small-xlwt.xls");
    std::ofstream(pool.dir() / ".~lock.small-xlwt.xls#") << "someone,desk,host,01.01.2026;";
    PoolLock lock;
    EXPECT_FALSE(lock.Lock(pool.path(), LockMode::Exclusive, 0ms));
    EXPECT_NE(lock.Error().find("open for editing in another program"), std::string::npos)
        << lock.Error();
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(lock.Lock(pool.path(), LockMode::Shared, 0ms)) << lock.Error();
}

// Two edits go into one Save, and the lock must survive the save's rename: another session is
// refused with Failure::Lock, and a second save in the same hold succeeds. Only after Close does a
// reader open the file and see all three rows, and its Save fails.
TEST(WorkbookSession, SeveralCellsOneSaveAndTheLockHeldAcrossTheRename) {
    TempCopy pool("small-xlwt.xls");
    WorkbookSession s;
    ASSERT_TRUE(s.Open(pool.path(), LockMode::Exclusive, 0ms)) << s.Error();
    ASSERT_TRUE(s.Book().SetCellText(0, 3, 1, "已使用"));
    ASSERT_TRUE(s.Book().SetCellText(0, 4, 1, "已使用"));
    ASSERT_TRUE(s.Save()) << s.Error();

    WorkbookSession other;  // the rename did not release the lock
    EXPECT_FALSE(other.Open(pool.path(), LockMode::Shared, 0ms));
    EXPECT_EQ(other.LastFailure(), WorkbookSession::Failure::Lock);
    ASSERT_TRUE(s.Book().SetCellText(0, 6, 1, "已使用"));  // a second save in the same hold
    ASSERT_TRUE(s.Save()) << s.Error();
    s.Close();

    ASSERT_TRUE(other.Open(pool.path(), LockMode::Shared, 0ms)) << other.Error();
    for (int row : {3, 4, 6}) EXPECT_EQ(other.Book().CellText(0, row, 1), "已使用") << row;
    EXPECT_FALSE(other.Save());  // a reader's session never writes
}

// The editing mark appears after Open, so Save checks for it again. It must then refuse and leave
// the file's bytes exactly as before.
TEST(WorkbookSession, RefusesToSaveWhenAnotherProgramOpenedTheWorkbookMeanwhile) {
    TempCopy pool("small-xlwt.xls");
    std::vector<uint8_t> before = ReadBytes(pool.path());
    WorkbookSession s;
    ASSERT_TRUE(s.Open(pool.path(), LockMode::Exclusive, 0ms)) << s.Error();
    ASSERT_TRUE(s.Book().SetCellText(0, 3, 1, "已使用"));
    std::ofstream(pool.dir() / ".~lock.small-xlwt.xls#") << "x";
    EXPECT_FALSE(s.Save());
    EXPECT_NE(s.Error().find("opened for editing in another program"), std::string::npos);
    EXPECT_EQ(ReadBytes(pool.path()), before);
}

}  // namespace
}  // namespace vexlor::xls

// Saving replaces the file in one step: a save that fails at any point leaves the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/xls/fixture_files.h"
#include "xls/workbook.h"

namespace vexlor::xls {
namespace {

using testing::ReadBytes;
using testing::TempCopy;

// Counts the entries directly in `dir`, so a temporary file left behind by a save raises the count
// above one.
size_t FilesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator()));
}

TEST(AtomicSave, KeepsPermissionsAndLeavesNoTemporaryFile) {
    TempCopy copy("small-xlwt.xls");
    ::chmod(copy.path().c_str(), 0640);
    // The file was given mode 0640 just above, so the later mode check passes only if Save gives
    // the replacement the old file's permission bits.
    Workbook wb;
    ASSERT_TRUE(wb.Load(copy.path()));
    ASSERT_TRUE(wb.SetCellText(0, 3, 1, "已使用"));
    ASSERT_TRUE(wb.Save(copy.path())) << wb.Error();
    struct stat st {};
    ASSERT_EQ(::stat(copy.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the workbook may remain in the private folder.
    EXPECT_EQ(FilesIn(copy.dir()), 1u);
    Workbook again;
    ASSERT_TRUE(again.Load(copy.path()));
    EXPECT_EQ(again.CellText(0, 3, 1), "已使用");
}

TEST(AtomicSave, DiskFullLeavesTheOldFile) {
    TempCopy copy("mixed-libreoffice.xls");
    std::vector<uint8_t> before = ReadBytes(copy.path());
    Workbook wb;
    ASSERT_TRUE(wb.Load(copy.path()));
    ASSERT_TRUE(wb.SetCellText(0, 4, 1, "已使用"));

    // A file size limit makes write() fail the way a full disk does.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring it
    // makes write() return an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The save is expected to fail, so the rewritten file must need more than these 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = wb.Save(copy.path());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The checks come only after the limit and the handler are put back, so a failed expectation
    // still leaves full file sizes for later saves.
    EXPECT_FALSE(saved);
    EXPECT_NE(wb.Error().find("cannot write"), std::string::npos) << wb.Error();
    EXPECT_EQ(ReadBytes(copy.path()), before);
    EXPECT_EQ(FilesIn(copy.dir()), 1u);
    EXPECT_TRUE(wb.Save(copy.path())) << wb.Error();  // with room again the same save works
}

TEST(AtomicSave, ReadOnlyFileOrFolderIsRefusedEvenForPrivilegedUsers) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        TempCopy copy("small-sheetjs.xls");
        std::vector<uint8_t> before = ReadBytes(copy.path());
        Workbook wb;
        ASSERT_TRUE(wb.Load(copy.path()));
        ASSERT_TRUE(wb.SetCellText(0, 3, 1, "已使用"));
        ::chmod(folder ? copy.dir().c_str() : copy.path().c_str(), folder ? 0555 : 0444);
        // Run as root, the kernel would still allow the write, yet the save must be refused with
        // "read-only" in the error.
        EXPECT_FALSE(wb.Save(copy.path()));
        EXPECT_NE(wb.Error().find("read-only"), std::string::npos) << wb.Error();
        ::chmod(copy.dir().c_str(), 0755);
        // The folder was made writable again just above so that TempCopy can remove it. The file
        // must be unchanged in both rounds.
        EXPECT_EQ(ReadBytes(copy.path()), before);
    }
}

}  // namespace
}  // namespace vexlor::xls

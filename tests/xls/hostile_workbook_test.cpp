// What a shared pool on a production line meets: damaged files from other programs, a file
// rewritten while it is read, links, many sheets and long names.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/xls/fixture_files.h"
#include "xls/byte_io.h"
#include "xls/compound_file.h"
#include "xls/workbook.h"
#include "xls/workbook_session.h"

namespace vexlor::xls {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempCopy;
using testing::WorkbookDir;

constexpr const char* kMark = "已使用";

// Truncates and rewrites in place rather than by rename, so a concurrent reader can meet the short
// file.
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each damaged pool must fail to load with a message naming its fault. An exclusive session must
// report a load failure, and the bytes must stay unchanged.
TEST(HostileWorkbook, DamagedPoolsAreRefusedAndNeverWritten) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"shared-chain-x2000.xls", "a sector belongs to two streams"},
        {"sst-count-minus-1-after-marks.xls", "past the shared-string table"},
        {"sst-index-past-table.xls", "past the shared-string table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempCopy pool(c.file);
        std::vector<uint8_t> before = ReadBytes(pool.path());
        Workbook wb;
        EXPECT_FALSE(wb.Load(pool.path()));
        EXPECT_NE(wb.Error().find(c.reason), std::string::npos) << wb.Error();
        WorkbookSession s;
        EXPECT_FALSE(s.Open(pool.path(), LockMode::Exclusive, 0ms));
        EXPECT_EQ(s.LastFailure(), WorkbookSession::Failure::Load);
        EXPECT_EQ(ReadBytes(pool.path()), before);
    }
}

TEST(HostileWorkbook, AFileShortenedWhileItIsLoadedIsAnErrorNotACrash) {
    TempCopy pool("small-xlwt.xls");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kRows = 2000;  // sanitizer builds write and load far slower
#else
    constexpr int kRows = 8000;
#endif
    {
        Workbook wb;  // a few hundred kilobytes, so that loads and rewrites overlap
        ASSERT_TRUE(wb.Load(pool.path()));
        // Gives rows 13 to kRows-1 an identity in column C, which makes the file large.
        for (int row = 13; row < kRows; ++row)
            ASSERT_TRUE(wb.SetCellText(0, row, 2, "UID-" + std::to_string(row)));
        ASSERT_TRUE(wb.Save(pool.path())) << wb.Error();
    }
    const std::vector<uint8_t> full = ReadBytes(pool.path());
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        // Another program rewriting the file in place: shorten, then write it out again.
        for (size_t cut = 1; !stop.load(std::memory_order_acquire); ++cut) {
            // The cut walks through lengths modulo the full size, so each pass shortens the file
            // to another length. Example: with 300000 bytes, cuts 1 and 2 give 7919 and 15838.
            std::filesystem::resize_file(pool.path(), (cut * 7919) % full.size());
            WriteBytes(pool.path(), full);
        }
    });
    int loaded = 0, refused = 0, loads = 0;
    // 300 loads, or as many as fit in 15 seconds on a slow (sanitizer) build.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // At least 10 loads run even past the deadline, and at most 300.
    for (; loads < 300 && (loads < 10 || std::chrono::steady_clock::now() < deadline); ++loads) {
        Workbook wb;
        if (wb.Load(pool.path())) {
            ++loaded;
            // A load that succeeds must have seen the whole file, which the last row's identity
            // shows.
            EXPECT_EQ(wb.CellText(0, kRows - 1, 2), "UID-" + std::to_string(kRows - 1));
        } else {
            ++refused;
            EXPECT_FALSE(wb.Error().empty());
        }
    }
    stop.store(true, std::memory_order_release);
    rewriter.join();
    // Either outcome is allowed for each load. The test fails on a crash, on a wrong text from a
    // successful load, or on a refusal without a message.
    EXPECT_EQ(loaded + refused, loads);
}

// A Workbook stream of `empty` empty sheets followed by one sheet of `cells` numbers (six a
// row), in the
// container of a real fixture.
std::vector<uint8_t> ManySheets(int empty, int cells) {
    // Appends a header of type and body length, then the body.
    auto record = [](std::vector<uint8_t>& s, uint16_t type, std::vector<uint8_t> body) {
        Append16(s, type);
        Append16(s, static_cast<uint32_t>(body.size()));
        s.insert(s.end(), body.begin(), body.end());
    };
    // The BOF body is version 0x0600 and the kind given (0x0005 for the globals, 0x0010 for a
    // sheet), zero-padded to 16 bytes.
    auto bof = [](uint16_t kind) {
        std::vector<uint8_t> b;
        Append16(b, 0x0600);
        Append16(b, kind);
        b.resize(16, 0);
        return b;
    };
    int sheets = empty + 1;
    std::vector<uint8_t> globals;
    record(globals, 0x0809, bof(0x0005));
    std::vector<size_t> positions;
    for (int i = 0; i < sheets; ++i) {
        std::string name = "S" + std::to_string(i);
        // BOUNDSHEET body: four offset bytes patched later, two zero option bytes, the name
        // length, and a zero flags byte for one-byte characters.
        std::vector<uint8_t> b(6, 0);
        b.push_back(static_cast<uint8_t>(name.size()));
        b.push_back(0);
        b.insert(b.end(), name.begin(), name.end());
        // Where this sheet's offset field will sit in the stream, since s starts as a copy of
        // globals.
        positions.push_back(globals.size() + 4);
        record(globals, 0x0085, b);
    }
    record(globals, 0x000A, {});
    std::vector<uint8_t> s = globals;
    for (int i = 0; i < sheets; ++i) {
        // s grows only by appending, so s.size() is the position where this sheet's BOF is about
        // to go.
        Put32(&s[positions[i]], static_cast<uint32_t>(s.size()));
        record(s, 0x0809, bof(0x0010));
        for (int c = 0; i == empty && c < cells; ++c) {
            std::vector<uint8_t> n;
            // NUMBER body: row, column, XF 15, then eight zero bytes for the value 0.0, giving 14
            // bytes. That is why the last cell must read "0".
            Append16(n, static_cast<uint32_t>(c / 6));
            Append16(n, static_cast<uint32_t>(c % 6));
            Append16(n, 15);
            n.resize(14, 0);
            record(s, 0x0203, n);
        }
        record(s, 0x000A, {});
    }
    CompoundFile cf = CompoundFile::Parse(ReadBytes(WorkbookDir() / "small-xlwt.xls"));
    // Uses a real fixture's container and replaces only its Workbook stream.
    return cf.Serialize(cf.FindRootStream("Workbook"), s);
}

TEST(HostileWorkbook, MemoryFollowsTheFileNotSheetsTimesStreamSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#elif defined(_WIN32)
    GTEST_SKIP() << "limits the address space of a forked child, which Windows has not";
#else
    struct Case {
        const char* what;
        int empty, cells;
    } cases[] = {
        {"200 empty sheets before 6 MB of cells", 200, 330000},
        {"60,000 empty sheets", 60000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = ManySheets(c.empty, c.cells);
        // The address-space limit is set in a forked child, so it cannot reach the test process.
        // The child reports through its exit code.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Room for the file, a copy of it and a few times its size, nothing like
            // sheets times stream size.
            long pages = 0;
            // The first field of /proc/self/statm is the program's size in pages. The limit is
            // that size plus 20 times the file plus 64 MiB.
            std::ifstream("/proc/self/statm") >> pages;
            rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + 20 * file.size() +
                           (64u << 20);
            struct rlimit rl = {limit, limit};
            ::setrlimit(RLIMIT_AS, &rl);
            Workbook wb;
            // The last cell is c.cells-1, at row /6 and column %6. Example: 330000 cells put cell
            // 329999 at row 54999, column 5. With no cells, cell (0,0) of the last sheet must read
            // empty.
            int last = std::max(c.cells - 1, 0);
            bool ok = wb.LoadFromMemory(file) && wb.SheetCount() == c.empty + 1 &&
                      wb.CellText(c.empty, last / 6, last % 6) == (c.cells ? "0" : "");
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
#endif
}

TEST(HostileWorkbook, MarksThroughLinksReachTheSharedPoolOrAreRefused) {
    struct Case {
        const char* what;
        bool hardLink;
        bool linkFolder;
    } cases[] = {
        {"symbolic link to the pool", false, false},
        {"pool in a linked folder", false, true},
        {"second hard link", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The symbolic-link cases are skipped without failing where links cannot be made. The
        // hard-link case always runs.
        if (!c.hardLink && !testing::SymlinksAvailable()) {
            std::printf("skipped \"%s\": this system does not create symbolic links\n", c.what);
            continue;
        }
        TempCopy pool("small-xlwt.xls");
        std::vector<uint8_t> before = ReadBytes(pool.path());
        // desk is a folder inside the pool's own folder, and name is the path the workbook is
        // opened through.
        std::filesystem::path desk = pool.dir() / "desk", name = desk / "pool.xls";
        if (c.linkFolder) {
            // desk links back to the pool's folder, so name reaches the same file through the
            // link.
            std::filesystem::create_directory_symlink(pool.dir(), desk);
            name = desk / pool.path().filename();
        } else {
            std::filesystem::create_directory(desk);
            if (c.hardLink)
                std::filesystem::create_hard_link(pool.path(), name);
            else
                std::filesystem::create_symlink(pool.path(), name);
        }
        // Row 3 through a plain save, row 4 through a locked session.
        Workbook plain;
        ASSERT_TRUE(plain.Load(name)) << plain.Error();
        ASSERT_TRUE(plain.SetCellText(0, 3, 1, kMark));
        bool savedPlain = plain.Save(name);
        WorkbookSession s;
        ASSERT_TRUE(s.Open(name, LockMode::Exclusive, 0ms)) << s.Error();
        ASSERT_TRUE(s.Book().SetCellText(0, 4, 1, kMark));
        bool saved = s.Save();
        s.Close();
        // Saves through symbolic links must reach the target. A file with a second hard link is
        // refused, because a file replaced by a new one would no longer share its content with the
        // other link.
        EXPECT_EQ(savedPlain, !c.hardLink) << plain.Error();
        EXPECT_EQ(saved, !c.hardLink) << s.Error();
        if (c.hardLink) {
            EXPECT_NE(plain.Error().find("hard links"), std::string::npos) << plain.Error();
            EXPECT_NE(s.Error().find("hard links"), std::string::npos) << s.Error();
            EXPECT_EQ(ReadBytes(pool.path()), before);
            EXPECT_EQ(ReadBytes(name), before);
            continue;
        }
        // After the save the link must still be a link, not replaced by a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(c.linkFolder ? desk : name));
        Workbook shared;
        ASSERT_TRUE(shared.Load(pool.path()));
        EXPECT_EQ(shared.CellText(0, 3, 1), kMark);
        EXPECT_EQ(shared.CellText(0, 4, 1), kMark);
    }
}

TEST(HostileWorkbook, NamesUpToTheFileSystemLimitCanBeMarked) {
    for (size_t bytes : {200u, 248u, 251u, 255u}) {
        SCOPED_TRACE(bytes);
        TempCopy pool("small-xlwt.xls");
        // Chinese names: three bytes a character, as a production line's pools are named.
        std::string name;
        while (name.size() + 3 + 4 <= bytes) name += "池";
        name += std::string(bytes - 4 - name.size(), 'p') + ".xls";
        ASSERT_EQ(name.size(), bytes);
        std::filesystem::path p =
            pool.dir() / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::filesystem::rename(pool.path(), p);
        WorkbookSession s;
        ASSERT_TRUE(s.Open(p, LockMode::Exclusive, 0ms)) << s.Error();
        ASSERT_TRUE(s.Book().SetCellText(0, 3, 1, kMark));
        EXPECT_TRUE(s.Save()) << s.Error();
        s.Close();
        Workbook again;
        ASSERT_TRUE(again.Load(p)) << again.Error();
        EXPECT_EQ(again.CellText(0, 3, 1), kMark);
    }
}

}  // namespace
}  // namespace vexlor::xls

// Files that are not sound Excel 97-2003 workbooks are refused with a reason: no crash, no
// hang, no allocation beyond the file's own size.
#include <gtest/gtest.h>

#include <functional>

#include "tests/xls/fixture_files.h"
#include "xls/byte_io.h"
#include "xls/compound_file.h"
#include "xls/workbook.h"

namespace vexlor::xls {
namespace {

using testing::ReadBytes;
using testing::WorkbookDir;

// Each file must fail with its reason in the error text and leave no sheets. Then a missing file
// fails to load, and Save on a workbook that never loaded fails too.
TEST(Reject, FilesThatAreNotBiff8Workbooks) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"not-xls-csv.xls", "not a compound file"},  {"not-xls-empty.xls", "not a compound file"},
        {"not-xls-xlsx.xls", "not a compound file"}, {"not-xls-truncated.xls", "truncated"},
        {"small-biff5-gnumeric.xls", "BIFF5"},
    };
    for (const Case& c : cases) {
        Workbook wb;
        EXPECT_FALSE(wb.Load(WorkbookDir() / c.file)) << c.file;
        EXPECT_NE(wb.Error().find(c.reason), std::string::npos) << c.file << ": " << wb.Error();
        EXPECT_EQ(wb.SheetCount(), 0);
    }
    Workbook wb;
    EXPECT_FALSE(wb.Load(WorkbookDir() / "no-such-file.xls"));
    EXPECT_FALSE(wb.Save(WorkbookDir() / "no-such-file.xls"));  // nothing loaded: nothing saved
}

// Little-endian field access on a whole file, to damage it on purpose.
struct File {
    std::vector<uint8_t> b;
    // Reads four little-endian bytes at that offset, so the caller keeps at + 4 within b.
    uint32_t u32(size_t at) const { return Le32(&b[at]); }
    void set32(size_t at, uint32_t v) { Put32(&b[at], v); }
    // Assumes 512-byte sectors, with the 512-byte header in front of sector 0, so sector 0 starts
    // at 512 and sector 2 at 1536.
    size_t sector(uint32_t n) const { return (size_t{n} + 1) * 512; }
    // Starts at the first directory sector named in header field 48 and steps through the file in
    // 128-byte entries, without following the sector chain. It compares the low byte of each
    // UTF-16 name character up to the first zero. The result is 0 when no entry matches.
    size_t dirEntry(const std::string& ascii) const {
        for (size_t e = sector(u32(48)); e + 128 <= b.size(); e += 128) {
            std::string name;
            for (size_t i = 0; i < 64 && b[e + i]; i += 2) name += static_cast<char>(b[e + i]);
            if (name == ascii) return e;
        }
        return 0;
    }
    // Offset of entry n in the first allocation table sector, whose number is in header field 76.
    // With 4-byte entries in a 512-byte sector, n must stay below 128.
    size_t fatEntry(uint32_t n) const { return sector(u32(76)) + 4 * size_t{n}; }
};

// Builds a file whose Workbook stream is damaged by `change`.
std::vector<uint8_t> WithStream(const std::vector<uint8_t>& file,
                                const std::function<void(std::vector<uint8_t>&)>& change) {
    // The damage sits inside a container that is otherwise well formed, so loading gets past the
    // container and reaches the record parser.
    CompoundFile cf = CompoundFile::Parse(file);
    int e = cf.FindRootStream("Workbook");
    std::vector<uint8_t> s = cf.StreamData(e);
    change(s);
    return cf.Serialize(e, s);
}

TEST(Reject, DamagedContainersAndStreams) {
    const std::vector<uint8_t> good = ReadBytes(WorkbookDir() / "small-xlwt.xls");
    struct Case {
        const char* what;
        const char* reason;
        std::function<void(File&)> damage;
    } cases[] = {
        {"chain loop", "loop",
         [](File& f) {
             // Field 116 of the entry is the stream's first sector. Its allocation table entry is
             // made to point at itself, so following the chain never ends.
             uint32_t s = f.u32(f.dirEntry("Workbook") + 116);
             f.set32(f.fatEntry(s), s);
         }},
        {"directory chain loop", "loop",
         [](File& f) { f.set32(f.fatEntry(f.u32(48)), f.u32(48)); }},
        {"stream start outside the file", "outside",
         [](File& f) { f.set32(f.dirEntry("Workbook") + 116, 0x00FFFFF0); }},
        {"stream larger than the file", "larger than the file",
         [](File& f) { f.set32(f.dirEntry("Workbook") + 120, 0x7FFFFFF0); }},
        {"allocation table larger than the file", "allocation table",
         [](File& f) { f.set32(44, 5000); }},
        {"no Workbook stream", "no Workbook stream",
         [](File& f) { f.b[f.dirEntry("Workbook")] = 'X'; }},
        {"directory tree loop", "loop", [](File& f) { f.set32(f.dirEntry("Workbook") + 68, 1); }},
        {"bad sector size", "unsupported", [](File& f) { f.b[30] = 13; }},
        {"first record not BOF", "BOF",
         [](File& f) { f.b = WithStream(f.b, [](auto& s) { s[0] = 0; }); }},
        {"record past the end of the stream", "past the end",
         [](File& f) { f.b = WithStream(f.b, [](auto& s) { s.resize(s.size() / 2); }); }},
        {"record length past the end", "past the end",
         [](File& f) { f.b = WithStream(f.b, [](auto& s) { Put16(&s[2], 0xFFFF); }); }},
        {"encrypted workbook", "encrypted",
         [](File& f) {
             f.b = WithStream(f.b, [](auto& s) {
                 // A record with type 0x002F and length 6, the encryption record, goes right after
                 // the first record: 4 header bytes plus that record's own length.
                 const uint8_t filePass[] = {0x2F, 0x00, 0x06, 0x00, 1, 0, 0, 0, 0, 0};
                 s.insert(s.begin() + 4 + Le16(&s[2]), std::begin(filePass), std::end(filePass));
             });
         }},
        {"sheet position nowhere", "points outside",
         [](File& f) {
             f.b = WithStream(f.b, [](auto& s) {
                 // Records are walked by a 4-byte header plus the length from bytes 2 and 3. The
                 // first 0x0085 record gets 3 as its sheet's stream position.
                 for (size_t p = 0; p + 4 <= s.size(); p += 4 + Le16(&s[p + 2]))
                     if (Le16(&s[p]) == 0x0085) {
                         Put32(&s[p + 4], 3);
                         break;
                     }
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File f{good};
        c.damage(f);
        Workbook wb;
        EXPECT_FALSE(wb.LoadFromMemory(f.b));
        EXPECT_NE(wb.Error().find(c.reason), std::string::npos) << wb.Error();
    }
}

// In the first 0x00FC record, the count at byte 8 is set to the largest value. Loading must still
// succeed and read the real string at row 3, column 2, so the loader does not size anything from
// that count.
TEST(Reject, LyingStringCountDoesNotAllocateForIt) {
    std::vector<uint8_t> file =
        WithStream(ReadBytes(WorkbookDir() / "small-xlwt.xls"), [](auto& s) {
            for (size_t p = 0; p + 4 <= s.size(); p += 4 + Le16(&s[p + 2]))
                if (Le16(&s[p]) == 0x00FC) {
                    Put32(&s[p + 8], 0xFFFFFFFF);
                    break;
                }
        });
    Workbook wb;
    ASSERT_TRUE(wb.LoadFromMemory(file)) << wb.Error();
    EXPECT_EQ(wb.CellText(0, 3, 2), "QKDD-001003-ALYD");
}

// Each prefix length from 0 in steps of 61 bytes is loaded. A prefix may load, but any failure
// must come with a message.
TEST(Reject, EveryTruncationFailsCleanly) {
    for (const char* name : {"small-gnumeric.xls", "mixed-sheetjs.xls", "small-libreoffice.xls"}) {
        std::vector<uint8_t> file = ReadBytes(WorkbookDir() / name);
        for (size_t n = 0; n < file.size(); n += 61) {
            Workbook wb;
            if (!wb.LoadFromMemory(std::span(file.data(), n))) EXPECT_FALSE(wb.Error().empty());
        }
    }
}

}  // namespace
}  // namespace vexlor::xls

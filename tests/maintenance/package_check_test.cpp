/*
 * Tests the upgrade package check, which walks a tar file header by header, fills a table of up to
 * 11 members with name, kind, data offset and size, and sets valid only when the layout holds;
 * each problem adds a text line. CheckPackageBytes reads through a callback, CheckUpgradePackage
 * opens a file on disk, and MemberKind maps a member name to a kind number. The packages come from
 * BuildTar, which writes 512-byte headers, pads data to 512 bytes and takes a count of end blocks
 * as an optional second argument.
 */
#include "maintenance/package_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/maintenance/tar_builder.h"

namespace vexlor {
namespace {

using testing::BuildTar;
using testing::Bytes;
using testing::TarEntry;

PackageCheck checkBytes(const std::vector<uint8_t>& bytes) {
    // The read callback copies from the vector at the given offset, returns fewer bytes near the
    // end and 0 past it, as a short file would; pkg.tar is the name that appears in the lines.
    auto read = [&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        if (offset >= bytes.size()) return 0;
        const size_t k = std::min<size_t>(n, bytes.size() - size_t(offset));
        std::memcpy(out, bytes.data() + offset, k);
        return k;
    };
    return CheckPackageBytes(read, bytes.size(), "pkg.tar");
}

TEST(PackageCheck, ValidPackageTable) {
    // Install.xml's data starts at 512 and its 300 bytes are padded to end at 1024, so the second
    // header sits at 1024 and its data at 1536. The third slot stays absent.
    const auto tar = BuildTar({{"Install.xml", Bytes(300)}, {"u-boot.bin.img", Bytes(1000)}});
    const PackageCheck c = checkBytes(tar);
    EXPECT_TRUE(c.valid);
    ASSERT_EQ(c.count, 2u);
    EXPECT_EQ(c.members[0].present, 1);
    EXPECT_EQ(c.members[0].kind, 0);
    EXPECT_EQ(c.members[0].dataOffset, 512);
    EXPECT_EQ(c.members[0].size, 300);
    EXPECT_EQ(c.members[1].kind, 1);
    EXPECT_EQ(c.members[1].dataOffset, 1536);
    EXPECT_EQ(c.members[1].size, 1000);
    EXPECT_EQ(c.members[2].present, 0);
    EXPECT_TRUE(c.lines.empty());
}

TEST(PackageCheck, KindsByName) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"Install.xml", 0},        {"u-boot.bin.img", 1},
                 {"romfs-x.cramfs.img", 2}, {"user-x.cramfs.img", 3},
                 {"web-x.cramfs.img", 4},   {"custom-x.cramfs.img", 5},
                 {"logo-x.cramfs.img", 6},  {"/dev/mtd/0", 7},
                 {"/dev/mtd/3", 10},        {"/dev/mtd/4", 11},
                 {"/dev/mtd/5", 11},        {"readme.txt", 11},
                 {"install.xml", 11},       {"", 11}};
    // Names must match exactly, case included: /dev/mtd/0 to /dev/mtd/3 map to 7 to 10, and
    // anything else, /dev/mtd/4 and the empty name included, maps to 11.
    for (const auto& c : cases) EXPECT_EQ(MemberKind(c.name), c.kind) << c.name;
}

TEST(PackageCheck, FirstMemberNotInstallIsInvalidButTableIsFilled) {
    // The first member must be Install.xml; when it is not, the table is still filled with both
    // members.
    const auto tar = BuildTar({{"u-boot.bin.img", Bytes(10)}, {"Install.xml", Bytes(10)}});
    const PackageCheck c = checkBytes(tar);
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.count, 2u);
    EXPECT_EQ(c.lines.at(0), "updatefile pkg.tar first file is not");
}

TEST(PackageCheck, InvalidFiles) {
    const auto good = BuildTar({{"Install.xml", Bytes(100)}, {"u-boot.bin.img", Bytes(700)}});
    auto badMagic = good;
    // Byte 257 starts the ustar magic in a tar header, so changing it makes the header unreadable
    // as tar.
    badMagic[257] = 'x';
    auto pastEnd = BuildTar({{"Install.xml", Bytes(100)}}, 0);
    // Without end blocks the file is 512 + 512 bytes; cutting it to 562 leaves 50 of the 100 data
    // bytes.
    pastEnd.resize(512 + 50);  // the header promises 100 bytes
    auto pastEndLater = BuildTar({{"Install.xml", Bytes(100)}, {"u-boot.bin.img", Bytes(700)}}, 0);
    // The second member's 700 bytes run from 1536 to 2236 in a 2560-byte file; removing 400 bytes
    // ends the file at 2160, inside the data.
    pastEndLater.resize(pastEndLater.size() - 400);  // into the data, not only its padding
    const auto notOctal = BuildTar({{"Install.xml", Bytes(8), '0', "0000000001x"}});
    // The octal size 40000000000 is 4 × 8^10 = 4294967296 bytes, which is 4 GiB.
    const auto tooBig = BuildTar({{"Install.xml", Bytes(8), '0', "40000000000"}});
    auto base256 = BuildTar({{"Install.xml", Bytes(8)}});
    // Byte 124 starts the size field; a high bit there marks a base-256 size, which the check
    // refuses like any non-octal size.
    base256[124] = 0x80;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"empty", {}, "1updatefile pkg.tar is not tar"},
        {"shorter than a header", Bytes(511), "1updatefile pkg.tar is not tar"},
        {"not a tar", Bytes(4096, 7), "2updatefile pkg.tar is not tar"},
        {"bad magic", badMagic, "2updatefile pkg.tar is not tar"},
        {"size past the end", pastEnd, "updatefile pkg.tar has a member that runs past its end"},
        {"later size past the end", pastEndLater,
         "updatefile pkg.tar has a member that runs past its end"},
        {"size not octal", notOctal, "updatefile pkg.tar has a size that is not octal"},
        {"base-256 size", base256, "updatefile pkg.tar has a size that is not octal"},
        {"4 GiB member", tooBig, "updatefile pkg.tar has a member too big to send"},
    };
    for (const auto& c : cases) {
        const PackageCheck r = checkBytes(c.bytes);
        EXPECT_FALSE(r.valid) << c.what;
        ASSERT_FALSE(r.lines.empty()) << c.what;
        // Only the last line is compared; input too short for a header and a wrong header give two
        // different not-tar lines.
        EXPECT_EQ(r.lines.back(), c.line) << c.what;
    }
}

TEST(PackageCheck, MoreThanElevenMembersIsRefused) {
    std::vector<TarEntry> entries{{"Install.xml", Bytes(10)}};
    for (int i = 0; i < 10; ++i) entries.push_back({"part" + std::to_string(i), Bytes(10)});
    // Install.xml plus ten more makes 11 members, the most accepted; a twelfth makes the package
    // invalid while the count stays at 11.
    EXPECT_TRUE(checkBytes(BuildTar(entries)).valid);
    entries.push_back({"twelfth", Bytes(10)});
    const PackageCheck c = checkBytes(BuildTar(entries));
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.count, 11u);  // never beyond the table
    EXPECT_EQ(c.lines.back(), "updatefile pkg.tar has more than 11 members");
}

TEST(PackageCheck, EndBlocksAndTheEndOfTheFile) {
    // With end blocks the walk stops at the first; without them, at the end of the file.
    for (int endBlocks : {0, 1, 2}) {
        // Install.xml's 512 bytes need no padding, so the empty member's header is at 1024 and its
        // data offset is 1536 whether zero, one or two end blocks follow.
        const auto tar = BuildTar({{"Install.xml", Bytes(512)}, {"a", {}}}, endBlocks);
        const PackageCheck c = checkBytes(tar);
        EXPECT_TRUE(c.valid) << endBlocks;
        EXPECT_EQ(c.count, 2u) << endBlocks;
        EXPECT_EQ(c.members[1].size, 0);
        EXPECT_EQ(c.members[1].dataOffset, 512 + 512 + 512);
    }
}

std::vector<uint8_t> paxRecord(const std::string& key, const std::string& value) {
    // "<length> key=value\n", the length counting itself.
    const std::string body = " " + key + "=" + value + "\n";
    // The length counts its own digits, so the loop grows it until the sum agrees: the body "
    // path=u-boot.bin.img\n" has 21 characters, 22 fails since 2 + 21 = 23, and 23 fits.
    size_t len = body.size() + 1;
    while (std::to_string(len).size() + body.size() != len) ++len;
    const std::string r = std::to_string(len) + body;
    return {r.begin(), r.end()};
}

TEST(PackageCheck, DescriptionEntriesAreNotMembers) {
    // A pax header without a path, one naming the next member, and a GNU long name.
    const std::string longName = "/dev/mtd/0";
    std::vector<uint8_t> longNameData(longName.begin(), longName.end());
    longNameData.push_back(0);
    // The mtime-only pax header renames nothing; the path record renames truncated-name to
    // u-boot.bin.img, which then gets kind 1 and keeps its own 30 bytes; the L entry's NUL-ended
    // data turns /dev/mtd/ into /dev/mtd/0. None of the three description entries takes a slot.
    const auto tar = BuildTar({
        {"PaxHeaders/Install.xml", paxRecord("mtime", "1700000000.5"), 'x'},
        {"Install.xml", Bytes(20)},
        {"PaxHeaders/x", paxRecord("path", "u-boot.bin.img"), 'x'},
        {"truncated-name", Bytes(30)},
        {"././@LongLink", longNameData, 'L'},
        {"/dev/mtd/", Bytes(40)},
    });
    const PackageCheck c = checkBytes(tar);
    EXPECT_TRUE(c.valid);
    ASSERT_EQ(c.count, 3u);
    EXPECT_EQ(c.members[0].name, "Install.xml");
    EXPECT_EQ(c.members[1].name, "u-boot.bin.img");
    EXPECT_EQ(c.members[1].kind, 1);
    EXPECT_EQ(c.members[1].size, 30);
    EXPECT_EQ(c.members[2].name, "/dev/mtd/0");
    EXPECT_EQ(c.members[2].kind, 7);
}

TEST(PackageCheck, FilesOnDisk) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vexlor-pkg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "pkg.tar").string();
    testing::WriteFile(path, BuildTar({{"Install.xml", Bytes(3)}, {"u-boot.bin.img", Bytes(5)}}));
    // Read only must not matter: the check never writes.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // The package has been made read-only for its owner before this check runs.
    const PackageCheck c = CheckUpgradePackage(path);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.count, 2u);

    const PackageCheck missing = CheckUpgradePackage((dir / "missing.tar").string());
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.count, 0u);
    // A missing file leaves the table empty, and its first line names the path.
    EXPECT_EQ(missing.lines.at(0), "open " + (dir / "missing.tar").string() + " is error");
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);  // Windows deletes no read-only file
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexlor

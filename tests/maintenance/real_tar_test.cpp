// Packages made by the tar programs people use: GNU tar (ustar, gnu, pax), bsdtar and
// Python's tarfile. The walk must find every member with its data where the program put it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "maintenance/package_check.h"
#include "tests/maintenance/tar_builder.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;

struct Member {
    std::string name;
    size_t size;
};

// Sizes cover an empty member (0), data shorter than a block (1, 300), exactly one block (512) and
// data over many blocks with padding (3001, 70000). Member i is filled with seed i + 1, because
// SetUp's seed starts at 1 and goes up in this order. Checks are made by index, so the test also
// expects each program to store members in command-line order.
const std::vector<Member> kMembers = {{"Install.xml", 300},        {"u-boot.bin.img", 3001},
                                      {"romfs-x.cramfs.img", 0},   {"user-x.cramfs.img", 512},
                                      {"web-x.cramfs.img", 70000}, {"notes.txt", 1}};

// The shell's command -v exits with 0 only when it finds the program; its output is thrown away.
bool haveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The vector is cut to gcount, so an offset near or past the end gives a shorter vector and the
// comparison fails. The missing bytes are never compared as zero fill.
std::vector<uint8_t> readAt(const std::string& path, int64_t offset, size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::vector<uint8_t> out(n);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
    out.resize(size_t(in.gcount()));
    return out;
}

class RealTar : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
  protected:
    void SetUp() override {
        // The process id keeps separate test processes apart; every parameter instance reuses this
        // directory, and TearDown removes it.
        dir = fs::temp_directory_path() / ("vexlor-realtar-" + std::to_string(::getpid()));
        fs::create_directories(dir / "src");
        uint8_t seed = 1;
        for (const Member& m : kMembers)
            testing::WriteFile((dir / "src" / m.name).string(), testing::Bytes(m.size, seed++));
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(RealTar, EveryMemberIsFoundWithItsData) {
    const auto [program, command] = GetParam();
    if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed";
    std::string names;
    for (const Member& m : kMembers) names += " " + m.name;
    const std::string pkg = (dir / "pkg.tar").string();
    const std::string cmd = "cd '" + (dir / "src").string() + "' && " + command + " '" + pkg + "'" +
                            names + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const PackageCheck c = CheckUpgradePackage(pkg);
    EXPECT_TRUE(c.valid) << cmd;
    ASSERT_EQ(c.count, kMembers.size()) << cmd;
    for (size_t i = 0; i < kMembers.size(); ++i) {
        const Member& m = kMembers[i];
        EXPECT_EQ(c.members[i].name, m.name);
        EXPECT_EQ(c.members[i].kind, MemberKind(m.name));
        ASSERT_EQ(c.members[i].size, int64_t(m.size)) << m.name;
        // Regenerates member i's filler with seed i + 1, the same seed SetUp used for it.
        EXPECT_EQ(readAt(pkg, c.members[i].dataOffset, m.size),
                  testing::Bytes(m.size, uint8_t(i + 1)))
            << m.name << " via " << cmd;
    }
}

// The first script argument picks the tarfile format, the second is the archive, and the rest are
// added as members in order.
const std::string kPython =
    "python3 -c 'import sys,tarfile; f={\"ustar\":tarfile.USTAR_FORMAT,\"gnu\":tarfile.GNU_FORMAT,"
    "\"pax\":tarfile.PAX_FORMAT}[sys.argv[1]]; t=tarfile.open(sys.argv[2],\"w\",format=f); "
    "[t.add(n) for n in sys.argv[3:]]; t.close()'";

std::pair<std::string, std::string> P(std::string a, std::string b) {
    return {a, b};
}

// Each pair is the program that must be installed and a command prefix, which is followed by the
// archive path and the member names.
INSTANTIATE_TEST_SUITE_P(
    Programs, RealTar,
    ::testing::Values(P("tar", "tar --format=ustar -cf"), P("tar", "tar --format=gnu -cf"),
                      P("tar", "tar --format=pax -cf"),
                      P("tar", "tar --format=posix --pax-option=exthdr.name=%d/PaxHeaders/%f -cf"),
                      P("bsdtar", "bsdtar -cf"), P("bsdtar", "bsdtar --format ustar -cf"),
                      P("bsdtar", "bsdtar --format pax -cf"), P("python3", "python3 -m tarfile -c"),
                      P("python3", kPython + " ustar"), P("python3", kPython + " gnu"),
                      P("python3", kPython + " pax")));

}  // namespace
}  // namespace vexlor

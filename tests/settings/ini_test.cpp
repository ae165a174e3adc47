/*
 * Tests the settings store at three levels: IniReadInt and IniWriteValue work on INI text held in
 * a string, CIniManage reads and writes a file named by SetFileName or InitPos, and ReadUiLanguage
 * and ReadWindowSize read through a CIniManage. The path tests call ChooseSettingsPath and
 * ChooseWindowsSettingsPath with the executable path, whether its folder is writable, and the
 * environment values passed as arguments, so no real environment is touched. File tests use the
 * IniFile fixture, which gives each test its own temporary folder and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/ini_manage.h"
#include "settings/settings_path.h"
#include "settings/window_settings.h"

namespace vexlor {
namespace {

struct ReadCase {
    const char* content;
    int expected;
};

// Every case reads OPTION/LANGUAGE with default 1, so an expected 1 means the key was not taken,
// while an expected 0 means a value was read. A leading number is used ("12abc" gives 12).
// "99999999999" does not fit an int and gives the default, not a cut-off number.
TEST(IniText, ReadInt) {
    const ReadCase cases[] = {
        {"[OPTION]\nLANGUAGE=0\n", 0},
        {"[option]\nLanguage=0\n", 0},      // names match whatever their case
        {"[OPTION]\r\nLANGUAGE=0\r\n", 0},  // Windows line ends
        {"  [ OPTION ]  \n  LANGUAGE = 7 \n", 7},
        {"[OPTION]\nLANGUAGE=12abc\n", 12},  // the number at the start of the value
        {"[OPTION]\nLANGUAGE=-1\n", -1},
        {"[OPTION]\nLANGUAGE=\n", 0},  // a key without a number reads 0
        {"[OPTION]\nLANGUAGE=abc\n", 0},
        {"[OPTION]\nLANGUAGE=-\n", 0},
        {"[OPTION]\nLANGUAGE=99999999999\n", 1},
        {"[OTHER]\nLANGUAGE=0\n", 1},    // wrong section
        {"LANGUAGE=0\n", 1},             // no section at all
        {"[OPTION]\n;LANGUAGE=0\n", 1},  // a comment
        {"[OPTION]\nX=3\n[NEXT]\nLANGUAGE=0\n", 1},
        {"[OPTION]\nLANGUAGE=0\nLANGUAGE=1\n", 0},  // the first one counts
        {"\x01\x02garbage\xff[[[=]", 1},
        {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniReadInt(c.content, "OPTION", "LANGUAGE", 1), c.expected) << c.content;
}

struct WriteCase {
    const char* before;
    const char* after;
};

// The cases show the write rules. An existing key is changed in place and keeps its own case
// ("language=0"). A missing key goes at the end of its section, before the blank line that ends
// it. A missing section is added at the end after a blank line. CRLF line ends are kept.
TEST(IniText, WriteKeepsOtherLines) {
    const WriteCase cases[] = {
        {"", "[OPTION]\nLANGUAGE=0\n"},
        {"[OPTION]\nLANGUAGE=1\n", "[OPTION]\nLANGUAGE=0\n"},
        {"; mine\n[option]\nlanguage=1\nX=2\n", "; mine\n[option]\nlanguage=0\nX=2\n"},
        {"[OPTION]\nX=2\n\n[NEXT]\nY=3\n", "[OPTION]\nX=2\nLANGUAGE=0\n\n[NEXT]\nY=3\n"},
        {"[NEXT]\nY=3\n", "[NEXT]\nY=3\n\n[OPTION]\nLANGUAGE=0\n"},
        {"[OPTION]\r\nLANGUAGE=1\r\n", "[OPTION]\r\nLANGUAGE=0\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniWriteValue(c.before, "OPTION", "LANGUAGE", "0"), c.after) << c.before;
}

class IniFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random seed and the test name go into the folder name, so each test gets a folder of
        // its own and never reads a file that another test left behind.
        dir = std::filesystem::temp_directory_path() /
              ("vexlor-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ini.SetFileName((dir / "Farseer.ini").string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Reads the whole settings file into a string. If the file is missing, nothing is read and the
    // result is empty.
    std::string content() {
        std::ifstream in(ini.FileName());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir;
    CIniManage ini;
};

// Both windows read the language and the window size through these.
TEST_F(IniFile, WindowSettings) {
    EXPECT_EQ(ReadUiLanguage(ini), 1);  // no file: English
    EXPECT_FALSE(ReadWindowSize(ini));
    // "7" and "-1" both give 1, so any number other than 0 or 1 reads as English, the same as
    // having no file.
    const std::pair<const char*, int> languages[] = {
        {"0", 0},
        {"1", 1},
        {"7", 1},
        {"-1", 1},
        {"x", 0}};  // "x" reads as 0, as the Windows profile read gives it
    for (const auto& [value, expected] : languages) {
        std::ofstream(ini.FileName()) << "[OPTION]\nLANGUAGE=" << value << "\n";
        EXPECT_EQ(ReadUiLanguage(ini), expected) << value;
    }
    EXPECT_TRUE(WriteUiLanguage(ini, 0));
    WriteWindowSize(ini, {907, 563});
    EXPECT_EQ(ReadUiLanguage(ini), 0);
    const auto size = ReadWindowSize(ini);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 907);
    EXPECT_EQ(size->height, 563);
    // A width of 0 makes ReadWindowSize give nothing at all, so a stored zero size is treated as
    // no saved size rather than returned.
    WriteWindowSize(ini, {0, 563});
    EXPECT_FALSE(ReadWindowSize(ini));
}

TEST_F(IniFile, MissingFileGivesDefaultAndWriteCreatesIt) {
    EXPECT_EQ(ini.ReadInt("OPTION", "LANGUAGE", 1), 1);
    EXPECT_TRUE(ini.WriteInt("OPTION", "LANGUAGE", 0));
    EXPECT_EQ(content(), "[OPTION]\nLANGUAGE=0\n");
    EXPECT_EQ(ini.ReadInt("OPTION", "LANGUAGE", 1), 0);
}

TEST_F(IniFile, UnwritableFolderFailsQuietly) {
    // A regular file where the folder should be: no process, root included, can write there.
    std::ofstream(dir / "not-a-folder") << "x";
    // The file would have to sit under a regular file. The write reports false instead of
    // throwing, and a read still gives the default.
    ini.SetFileName((dir / "not-a-folder" / "Farseer.ini").string());
    EXPECT_FALSE(ini.WriteInt("OPTION", "LANGUAGE", 0));
    EXPECT_EQ(ini.ReadInt("OPTION", "LANGUAGE", 1), 1);
}

TEST_F(IniFile, WriteCreatesMissingFolders) {
    // Neither config nor config/vexlor exists yet. WriteInt must create both folders before it
    // writes the file.
    ini.SetFileName((dir / "config" / "vexlor" / "Farseer.ini").string());
    EXPECT_TRUE(ini.WriteInt("OPTION", "LANGUAGE", 1));
    EXPECT_EQ(ini.ReadInt("OPTION", "LANGUAGE", 0), 1);
}

TEST_F(IniFile, DirectoryInsteadOfFileGivesDefault) {
    // The settings path names a folder. The read gives the default and the write reports false.
    std::filesystem::create_directories(ini.FileName());
    EXPECT_EQ(ini.ReadInt("OPTION", "LANGUAGE", 1), 1);
    EXPECT_FALSE(ini.WriteInt("OPTION", "LANGUAGE", 0));
}

struct PathCase {
    const char* exe;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
};

// If the executable's folder is writable, the file stays beside it. If not, the file goes under
// AppData\Vexlor, and a trailing backslash in AppData is not doubled. With no AppData, the file
// falls back to the executable's folder.
TEST(SettingsPath, InstalledWindowsProgramsUseAPerUserFile) {
    const struct {
        const char* exe;
        bool writable;
        const char* appData;
        const char* expected;
    } cases[] = {
        {"C:\\Tools\\vexlor\\vexlor.exe", true, "C:\\Users\\u\\AppData\\Roaming",
         "C:\\Tools\\vexlor\\Farseer.ini"},  // the ZIP's portable folder
        {"C:\\Program Files\\Vexlor\\vexlor.exe", false, "C:\\Users\\u\\AppData\\Roaming",
         "C:\\Users\\u\\AppData\\Roaming\\Vexlor\\Farseer.ini"},
        {"C:\\Program Files\\Vexlor\\vexlor.exe", false, "C:\\Roaming\\",
         "C:\\Roaming\\Vexlor\\Farseer.ini"},
        {"C:\\Program Files\\Vexlor\\vexlor.exe", false, "",
         "C:\\Program Files\\Vexlor\\Farseer.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseWindowsSettingsPath(c.exe, c.writable, c.appData), c.expected) << c.exe;
}

// Only the first case keeps the file beside the executable; /usr/bin and /usr/local/bin take the
// per-user file even though writable. A relative XDG value is ignored in favour of HOME/.config.
// With neither XDG nor HOME, the file goes beside the executable.
TEST(SettingsPath, InstalledProgramsUseAPerUserFile) {
    const PathCase cases[] = {
        {"/home/u/vexlor/build/app/vexlor", true, "", "/home/u",
         "/home/u/vexlor/build/app/Farseer.ini"},
        {"/usr/bin/vexlor", true, "/home/u/.cfg", "/home/u", "/home/u/.cfg/vexlor/Farseer.ini"},
        {"/usr/bin/vexlor", false, "", "/home/u", "/home/u/.config/vexlor/Farseer.ini"},
        {"/usr/local/bin/vexlor", true, "", "/root", "/root/.config/vexlor/Farseer.ini"},
        {"/opt/vexlor/vexlor", false, "relative/cfg", "/home/u",
         "/home/u/.config/vexlor/Farseer.ini"},
        {"/opt/vexlor/vexlor", false, "", "", "/opt/vexlor/Farseer.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSettingsPath(c.exe, c.writable, c.xdg, c.home), c.expected) << c.exe;
}

#ifndef _WIN32
// VEXLOR_SETTINGS is removed at the start and again at the end, so a value from the shell or from
// this test cannot change the path seen by other tests.
TEST(IniManage, InitPosNamesTheFileBesideTheExecutable) {
    ::unsetenv("VEXLOR_SETTINGS");
    CIniManage ini;
    ini.InitPos();
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(ini.FileName(), (exe.parent_path() / "Farseer.ini").string());
    ::setenv("VEXLOR_SETTINGS", "/tmp/elsewhere.ini", 1);
    ini.InitPos();
    EXPECT_EQ(ini.FileName(), "/tmp/elsewhere.ini");
    ::unsetenv("VEXLOR_SETTINGS");
}
#endif

}  // namespace
}  // namespace vexlor

// The Win32 UID writer window, opened from the main window and worked by its window messages
// against the simulator on loopback (its devices carry the UIDs qk00000001, qk00000002, ...).
#include "win/uid_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "pool/uid_workbook.h"
#include "tests/win/window_fixture.h"
#include "text/batch_text.h"
#include "text/lang_text.h"
#include "text/pool_text.h"
#include "uidwriter/auto_assign.h"
#include "xls/workbook.h"

namespace vexlor::testing {
namespace {

constexpr int kUidColumn = 1, kIpColumn = 2;

class UidWriterWindowTest : public MainWindowTest {
  protected:
    // Opens the main window and, by its "Write UID" button, the UID writer window.
    void openUidWriter() {
        open();
        ASSERT_TRUE(m_driver->press(win::kIdUidWriter));
        HWND uid = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (uid = FindWindowW(win::kUidClass, nullptr)) != nullptr; }));
        m_uid = std::make_unique<WindowDriver>(uid, GetWindowThreadProcessId(uid, nullptr));
        // Ready: set parameters answers (without a pool, that one must be chosen).
        ASSERT_TRUE(WaitFor([&] { return m_uid->enabled(win::kUidSetParams); }));
    }

    // A pool of `rows` unused identities (row r: UID <tag>-<r>-POOL, MAC
    // 00:1A:2B:<tagByte>:01:<r>), chosen by Browse. Each test has identities of its own: two
    // devices with one MAC would be one row of the main window's list.
    void choosePool(int rows, const char* tag, int tagByte) {
        m_pool = m_folder / "pool.xls";
        xls::Workbook book;
        ASSERT_TRUE(book.Load(VEXLOR_TEST_DATA "/workbooks/small-libreoffice.xls")) << book.Error();
        for (int row = 1; row <= std::max(rows, book.LastRow(0)); ++row) {
            char uid[32], mac[18];
            std::snprintf(uid, sizeof uid, "%s-%06d-POOL", tag, row);
            std::snprintf(mac, sizeof mac, "00:1A:2B:%02X:01:%02X", tagByte, row & 255);
            ASSERT_TRUE(book.SetCellText(0, row, kColumnUsedMark, ""));
            ASSERT_TRUE(book.SetCellText(0, row, kColumnUid, row <= rows ? uid : ""));
            ASSERT_TRUE(book.SetCellText(0, row, kColumnMac, row <= rows ? mac : ""));
        }
        ASSERT_TRUE(book.Save(m_pool)) << book.Error();
        ASSERT_EQ(m_uid->chooseFile(win::kUidBrowse, m_pool.string()), "");
        const std::string first = std::string(tag) + "-000001-POOL";
        ASSERT_TRUE(WaitFor([&] { return m_uid->text(win::kUidShownUid) == first; }))
            << "row 1 was not shown: " << m_uid->text(win::kUidShownUid);
    }

    int markedRows() const {
        xls::Workbook book;
        if (!book.Load(m_pool)) return -1;
        int n = 0;
        for (int row = 1; row <= book.LastRow(0); ++row)
            n += book.IsCellEmpty(0, row, kColumnUsedMark) ? 0 : 1;
        return n;
    }

    // Searches and waits for the fleet to be listed; the row of each device by its address.
    void search() {
        ASSERT_TRUE(m_uid->press(win::kUidSearch));
        ASSERT_TRUE(WaitFor([&] {
            if (!m_uid->enabled(win::kUidSearch)) return false;
            for (const std::string& ip : m_fleet)
                if (rowOf(ip) < 0) return false;
            return true;
        })) << "the fleet was not listed: "
            << m_uid->rows(win::kUidList) << " rows; log " << m_uid->text(win::kUidLog) << "; box "
            << (m_uid->findBox() ? WindowDriver::boxText(m_uid->findBox()) : "none");
    }
    int rowOf(const std::string& ip) const {
        for (int r = 0; r < m_uid->rows(win::kUidList); ++r)
            if (m_uid->cell(win::kUidList, r, kIpColumn) == ip) return r;
        return -1;
    }
    // The UID a search finds on the device at `ip` (a search of its own: waits for the write).
    bool carriesSoon(const std::string& ip, const std::string& uid) {
        return WaitFor(
            [&] {
                search();
                return m_uid->cell(win::kUidList, rowOf(ip), kUidColumn) == uid;
            },
            30s);
    }
    void choose(const std::string& ip) {
        const int row = rowOf(ip);
        ASSERT_GE(row, 0) << ip;
        m_uid->selectRow(win::kUidList, row);
        ASSERT_TRUE(WaitFor([&] { return !m_uid->text(win::kUidTypedMac).empty(); }));
    }

    std::unique_ptr<WindowDriver> m_uid;
    std::filesystem::path m_pool;
};

TEST_F(UidWriterWindowTest, SetParametersWritesTheShownRowAndMarksIt) {
    openUidWriter();
    ASSERT_TRUE(m_uid->press(win::kUidSetParams));  // no workbook yet
    EXPECT_EQ(m_uid->takeBox(), GetLangText(27, kLangEnglish));
    choosePool(5, "QKSP", 0x51);
    search();
    choose(m_fleet[2]);
    ASSERT_TRUE(m_uid->press(win::kUidSetParams));
    // 500 ms after the write the window shows the next row.
    ASSERT_TRUE(WaitFor([&] {
        return m_uid->findBox() != nullptr || m_uid->text(win::kUidShownUid) == "QKSP-000002-POOL";
    })) << m_uid->text(win::kUidShownUid);
    if (HWND box = m_uid->findBox()) FAIL() << "a box came: " << WindowDriver::boxText(box);
    EXPECT_EQ(m_uid->text(win::kUidRow), "2");
    EXPECT_TRUE(WaitFor([&] { return markedRows() == 1; })) << markedRows();
    EXPECT_TRUE(carriesSoon(m_fleet[2], "QKSP-000001-POOL"));
}

TEST_F(UidWriterWindowTest, TypedUidIsWrittenIntoTheChosenDevice) {
    openUidWriter();
    search();
    choose(m_fleet[1]);
    SendMessageW(m_uid->control(win::kUidTypedUid), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"WINE-TYPED-0001"));
    ASSERT_TRUE(m_uid->press(win::kUidUpdateUid));
    EXPECT_TRUE(carriesSoon(m_fleet[1], "WINE-TYPED-0001"));
    EXPECT_EQ(m_uid->findBox(), nullptr);
}

TEST_F(UidWriterWindowTest, AutomaticAssignmentServesTheDeviceWithTheDefaultUid) {
    openUidWriter();
    choosePool(5, "QKAU", 0x52);
    // Only the first device carries this default UID.
    SendMessageW(m_uid->control(win::kUidDefaultUid), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"qk00000001"));
    ASSERT_TRUE(m_uid->press(win::kUidAuto));
    ASSERT_TRUE(WaitFor([&] { return m_uid->text(win::kUidAuto) == auto_text::kStopUpdate; }));
    // One identity, row 1, is written and marked.
    EXPECT_TRUE(WaitFor([&] { return markedRows() == 1; }, 60s)) << markedRows();
    EXPECT_TRUE(WaitFor([&] {
        return m_uid->text(win::kUidAutoCounts).find("written 1") != std::string::npos;
    })) << m_uid->text(win::kUidAutoCounts);
    EXPECT_NE(m_uid->text(win::kUidLog).find("QKAU-000001-POOL"), std::string::npos)
        << m_uid->text(win::kUidLog);
    ASSERT_TRUE(m_uid->press(win::kUidAuto));
    EXPECT_TRUE(WaitFor([&] { return m_uid->text(win::kUidAuto) == auto_text::kAutoUpdate; }));
    EXPECT_TRUE(carriesSoon(m_fleet[0], "QKAU-000001-POOL"));
    EXPECT_EQ(m_uid->findBox(), nullptr);
}

// The database pool: chosen, its URL typed, Connect opens it off the window thread; the status
// line and a box say what came of it, and Connect can be pressed again.
TEST_F(UidWriterWindowTest, DatabasePoolIsConnectedOrSaysWhyNot) {
    openUidWriter();
    EXPECT_FALSE(m_uid->enabled(win::kUidConnect));  // the workbook is chosen
    m_uid->pick(win::kUidSource, 1);
    ASSERT_TRUE(WaitFor([&] { return m_uid->enabled(win::kUidConnect); }));
    EXPECT_FALSE(m_uid->enabled(win::kUidBrowse));
    EXPECT_TRUE(m_uid->enabled(win::kUidDbUrl));
    ASSERT_TRUE(m_uid->press(win::kUidConnect));
    EXPECT_EQ(m_uid->takeBox(), GetPoolText(PoolText::EnterUrl, kLangEnglish));

    // Nothing listens on port 1.
    SendMessageW(m_uid->control(win::kUidDbUrl), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"postgresql://vexlor@127.0.0.1:1/pool"));
    ASSERT_TRUE(m_uid->press(win::kUidConnect));
    const std::optional<std::string> box = m_uid->takeBox(60s);
    ASSERT_TRUE(box.has_value()) << m_uid->text(win::kUidPoolStatus);
    const std::string cannot = FillArgs(GetPoolText(PoolText::CannotUse, kLangEnglish), {""});
    EXPECT_EQ(box->rfind(cannot, 0), 0u) << *box;
    EXPECT_EQ(m_uid->text(win::kUidPoolStatus), *box);
    EXPECT_TRUE(WaitFor([&] { return m_uid->enabled(win::kUidConnect); }));
    if (box->find("no PostgreSQL support") != std::string::npos)
        GTEST_SKIP() << "this Windows build has no PostgreSQL client (libpq): " << *box;
}

}  // namespace
}  // namespace vexlor::testing

namespace vexlor::testing {
namespace {

// Not a test: poses both windows in each language for scripts/screenshots-windows.sh, which
// captures the display when a pose is ready (VEXLOR_SHOT_DIR/<name>.ready) and says so
// (<name>.taken). Run with --gtest_also_run_disabled_tests.
class WindowPictures : public UidWriterWindowTest {
  protected:
    void pose(const std::string& name) {
        const char* dir = std::getenv("VEXLOR_SHOT_DIR");
        ASSERT_NE(dir, nullptr);
        const std::filesystem::path folder(dir);
        std::ofstream(folder / (name + ".ready")) << "\n";
        ASSERT_TRUE(
            WaitFor([&] { return std::filesystem::exists(folder / (name + ".taken")); }, 60s));
    }
};

TEST_F(WindowPictures, DISABLED_BothWindowsInBothLanguages) {
    for (const int language : {kLangEnglish, kLangChinese}) {
        const std::string tag = language == kLangEnglish ? "en" : "zh";
        open(language);
        searchFleet();
        m_driver->tickRow(win::kIdList, MainWindowTest::rowOf(m_fleet[0]), true);
        m_driver->tickRow(win::kIdList, MainWindowTest::rowOf(m_fleet[1]), true);
        // Sorted by address, highest first (the header's arrow).
        m_driver->clickHeader(win::kIdList, 1);
        m_driver->clickHeader(win::kIdList, 1);
        ASSERT_TRUE(WaitFor([&] { return m_driver->cell(win::kIdList, 0, 1) == m_fleet.back(); }));
        pose("win-main-window-" + tag);
        if (language == kLangEnglish) {  // the list's context menu over a selected row
            m_driver->selectRow(win::kIdList, 1);
            HWND menu = m_driver->openContextMenu(win::kIdList);
            ASSERT_NE(menu, nullptr);
            pose("win-main-menu-" + tag);
            PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(menu); }));
        }
        ASSERT_TRUE(m_driver->press(win::kIdUidWriter));
        HWND uid = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            return (uid = FindWindowW(win::kUidClass, nullptr)) != nullptr && IsWindowVisible(uid);
        }));
        m_uid = std::make_unique<WindowDriver>(uid, GetWindowThreadProcessId(uid, nullptr));
        ASSERT_TRUE(WaitFor([&] { return m_uid->enabled(win::kUidSetParams); }));
        choosePool(5, language == kLangEnglish ? "QKPE" : "QKPZ", 0x60 + language);
        search();
        choose(m_fleet[2]);
        pose("win-uid-writer-" + tag);
        close();
    }
}

}  // namespace
}  // namespace vexlor::testing

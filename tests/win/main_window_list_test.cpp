// The Win32 main window's list: its context menu and CSV export, the order a header click
// sorts it in, shift-click ranges of ticks, the about box, and the offer to move devices back
// from the move journal, worked by window messages against the simulator on loopback.
#include <algorithm>
#include <fstream>

#include "maintenance/move_journal.h"
#include "tests/win/window_fixture.h"
#include "text/lang_text.h"
#include "text/window_text.h"

namespace vexlor::testing {
namespace {

using win::kIdList;

constexpr int kNumberColumn = 0, kIpColumn = 1, kMacColumn = 2;

std::vector<std::string> column(const WindowDriver& d, int c) {
    std::vector<std::string> cells;
    for (int r = 0; r < d.rows(kIdList); ++r) cells.push_back(d.cell(kIdList, r, c));
    return cells;
}

std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(MainWindowTest, ContextMenuExportsTheListedRowsAsCsv) {
    open();
    searchFleet();
    const std::vector<WindowDriver::MenuEntry> menu = m_driver->contextMenu(kIdList);
    ASSERT_EQ(menu.size(), 3u) << "no context menu came";
    EXPECT_EQ(menu[0].text, WindowTextOf(WindowText::MenuCopy, kLangEnglish));
    EXPECT_FALSE(menu[0].enabled);  // no row selected
    EXPECT_EQ(menu[1].text, WindowTextOf(WindowText::MenuExportCsv, kLangEnglish));
    EXPECT_TRUE(menu[1].enabled);
    EXPECT_EQ(menu[2].text, WindowTextOf(WindowText::MenuTickFailed, kLangEnglish));
    EXPECT_FALSE(menu[2].enabled);  // no batch yet

    // Sorted the other way round first: the file keeps the search's numbers and rows.
    m_driver->clickHeader(kIdList, kIpColumn);
    m_driver->clickHeader(kIdList, kIpColumn);
    const std::filesystem::path csv = m_folder / "list.csv";
    PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(menu[1].id, 0), 0);  // the entry chosen
    ASSERT_EQ(m_driver->fillFileDialog(csv.string()), "");
    ASSERT_TRUE(WaitFor([&] { return lines(csv).size() == size_t(m_driver->rows(kIdList)) + 1; }))
        << lines(csv).size() << " lines";
    const std::vector<std::string> file = lines(csv);
    EXPECT_EQ(file[0], "NO.,IP,MAC,DeviceType,Version");
    for (int r = 0; r < m_driver->rows(kIdList); ++r) {
        const std::string number = m_driver->cell(kIdList, r, kNumberColumn);
        const std::string line = file.at(size_t(std::stoi(number)));
        EXPECT_EQ(line.rfind(number + "," + m_driver->cell(kIdList, r, kIpColumn) + "," +
                                 m_driver->cell(kIdList, r, kMacColumn) + ",",
                             0),
                  0u)
            << line;
    }
}

std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = Narrow(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Copy puts the selected rows on the clipboard as they are shown, a line each.
TEST_F(MainWindowTest, ContextMenuCopiesTheSelectedRows) {
    open();
    searchFleet();
    m_driver->selectRow(kIdList, 1);
    const std::vector<WindowDriver::MenuEntry> menu = m_driver->contextMenu(kIdList);
    ASSERT_EQ(menu.size(), 3u) << "no context menu came";
    ASSERT_TRUE(menu[0].enabled);
    PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(menu[0].id, 0), 0);
    std::string want;
    for (int c = 0; c < 6; ++c) want += (c ? "\t" : "") + m_driver->cell(kIdList, 1, c);
    want += "\r\n";
    EXPECT_TRUE(WaitFor([&] { return clipboardText() == want; })) << clipboardText();
}

TEST_F(MainWindowTest, HeaderClicksSortUpDownAndBackToTheSearchOrder) {
    open();
    searchFleet();
    const std::vector<std::string> searched = column(*m_driver, kIpColumn);
    std::vector<std::string> up = searched;
    std::sort(up.begin(), up.end());  // the fleet's addresses sort the same as text
    const std::vector<std::string> down(up.rbegin(), up.rend());

    m_driver->clickHeader(kIdList, kIpColumn);
    EXPECT_TRUE(WaitFor([&] { return column(*m_driver, kIpColumn) == up; }));
    m_driver->clickHeader(kIdList, kIpColumn);
    EXPECT_TRUE(WaitFor([&] { return column(*m_driver, kIpColumn) == down; }));
    m_driver->clickHeader(kIdList, kIpColumn);
    EXPECT_TRUE(WaitFor([&] { return column(*m_driver, kIpColumn) == searched; }));

    // A tick made in the sorted list is the device's, whatever the order: the ticks of the
    // sorted rows follow the devices back to the order of the search.
    m_driver->clickHeader(kIdList, kIpColumn);
    m_driver->clickHeader(kIdList, kIpColumn);
    ASSERT_TRUE(WaitFor([&] { return column(*m_driver, kIpColumn) == down; }));
    m_driver->tickRow(kIdList, 0, true);  // the highest address
    m_driver->clickHeader(kIdList, kIpColumn);
    ASSERT_TRUE(WaitFor([&] { return column(*m_driver, kIpColumn) == searched; }));
    EXPECT_TRUE(WaitFor([&] { return m_driver->checked(kIdList, rowOf(down[0])); }));
    EXPECT_FALSE(m_driver->checked(kIdList, rowOf(up[0])));
}

TEST_F(MainWindowTest, ClickTicksARowAndShiftClickTicksTheRange) {
    ASSERT_GE(m_fleet.size(), 3u);
    open();
    searchFleet();
    const int last = m_driver->rows(kIdList) - 1;
    m_driver->clickCell(kIdList, 0, kIpColumn);
    ASSERT_TRUE(WaitFor([&] { return m_driver->checked(kIdList, 0); }));
    EXPECT_FALSE(m_driver->checked(kIdList, 1));
    m_driver->clickCell(kIdList, last, kIpColumn, true);
    ASSERT_TRUE(WaitFor([&] {
        for (int r = 0; r <= last; ++r)
            if (!m_driver->checked(kIdList, r)) return false;
        return true;
    })) << "the range was not ticked";
    EXPECT_NE(m_driver->text(win::kIdStatusLine).find(std::to_string(last + 1) + " ticked"),
              std::string::npos)
        << m_driver->text(win::kIdStatusLine);
}

TEST_F(MainWindowTest, SystemMenuShowsTheAboutBox) {
    open();
    PostMessageW(m_window, WM_SYSCOMMAND, win::kIdmAboutBox, 0);
    const std::optional<std::string> about = m_driver->takeBox();
    ASSERT_TRUE(about.has_value()) << "no about box";
    EXPECT_EQ(*about, "Vexlor Version 1.0");
}

// A device a killed run left on a temporary address: the window offers it at start, moves it
// home off the window thread, says so, and the next search finds it there.
TEST_F(MainWindowTest, JournalLeftBehindIsOfferedAndTheDeviceComesHome) {
    ASSERT_GE(m_fleet.size(), 3u);
    open();
    searchFleet();
    const std::string at = m_fleet[2];
    const std::string mac = m_driver->cell(kIdList, rowOf(at), kMacColumn);
    close();

    // The record says the device's own address is .86 and that a job moved it to its
    // present one; a restore takes it to .86, a second record brings it back.
    const std::string home = "127.0.0.86";
    m_journalPath = (m_folder / "moves.journal").string();
    for (const auto& [own, temp] : {std::pair{home, at}, std::pair{at, home}}) {
        SCOPED_TRACE(own);
        CMoveJournal journal(m_journalPath);
        ASSERT_TRUE(journal.Moving({mac, own, "255.0.0.0", "127.0.0.1", temp, "127.0.0.1", ""}));
        open();
        const std::optional<std::string> offer = m_driver->takeBox(20s, IDYES);
        ASSERT_TRUE(offer.has_value()) << "no offer at start";
        EXPECT_NE(offer->find(mac + ": at " + temp + ", own address " + own), std::string::npos)
            << *offer;
        const std::optional<std::string> report = m_driver->takeBox(60s);
        ASSERT_TRUE(report.has_value()) << "no report: " << m_driver->text(win::kIdStatusLine);
        EXPECT_NE(report->find(mac + ": back at its own address " + own), std::string::npos)
            << *report;
        EXPECT_TRUE(journal.Pending().empty());
        ASSERT_TRUE(m_driver->enabled(win::kIdSearch));
        ASSERT_TRUE(m_driver->press(win::kIdSearch));
        ASSERT_TRUE(WaitFor([&] { return rowOf(own) >= 0 && m_driver->enabled(win::kIdSearch); }));
        EXPECT_EQ(m_driver->cell(kIdList, rowOf(own), kMacColumn), mac);
        close();
    }
}

// Declined at start, a device is not asked about again on close; one moved while the window
// ran is. Declined again, the window closes and the records stay for the next start.
TEST_F(MainWindowTest, DeviceMovedWhileTheWindowRanIsOfferedOnClose) {
    m_journalPath = (m_folder / "moves.journal").string();
    CMoveJournal journal(m_journalPath);
    const MovedDevice before{"02:00:00:00:99:01", "127.0.0.85", "255.0.0.0", "127.0.0.1",
                             "127.0.0.89",        "127.0.0.1",  ""};
    const MovedDevice during{"02:00:00:00:99:02", "127.0.0.87", "255.0.0.0", "127.0.0.1",
                             "127.0.0.88",        "127.0.0.1",  ""};
    ASSERT_TRUE(journal.Moving(before));
    open();
    const std::optional<std::string> atStart = m_driver->takeBox(20s, IDNO);
    ASSERT_TRUE(atStart.has_value()) << "no offer at start";
    EXPECT_NE(atStart->find(before.mac), std::string::npos) << *atStart;
    ASSERT_TRUE(journal.Moving(during));
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    const std::optional<std::string> onClose = m_driver->takeBox(20s, IDNO);
    ASSERT_TRUE(onClose.has_value()) << "no offer on close";
    EXPECT_NE(onClose->find(during.mac + ": at 127.0.0.88, own address 127.0.0.87"),
              std::string::npos)
        << *onClose;
    EXPECT_EQ(onClose->find(before.mac), std::string::npos) << *onClose;
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(m_window); })) << "the window stayed open";
    EXPECT_EQ(journal.Pending().size(), 2u);
}

}  // namespace
}  // namespace vexlor::testing

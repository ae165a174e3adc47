/*
 * Implements the window test fixture: each test gets its own settings file name under the
 * temporary directory, and optionsFor points the window at that file, a journal beside it, test
 * ports and either a made-up loopback adapter or the adapter a LoopbackLan faces. open builds and
 * shows the window, the click helpers, search and clickRow drive it with real mouse events, and
 * rowsOf and readSettings read back what it did. Message boxes are silenced and their history
 * cleared before each test, so a test can compare the history with exactly what it expects.
 */
#include "tests/app/window_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "guikit/message_box.h"
#include "tests/guikit/wait_for.h"

namespace vexlor::testing {

void WindowTest::SetUp() {
    // The process id tells apart test programs running at once and the static counter tells apart
    // tests in one process, e.g. vexlor-window-4321-0.ini, then vexlor-window-4321-1.ini.
    static int counter = 0;
    m_settingsPath =
        (std::filesystem::temp_directory_path() /
         ("vexlor-window-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".ini"))
            .string();
    // Removed first so a file left behind by an earlier process with the same id cannot feed old
    // settings to the window.
    std::filesystem::remove(m_settingsPath);
    gui::CMessageBox::setSilent(true);
    gui::CMessageBox::clearHistory();
}

void WindowTest::TearDown() {
    // The window is destroyed before its settings and journal files are removed.
    m_dlg.reset();
    std::filesystem::remove(m_settingsPath);
    std::filesystem::remove(journalPath());
}

app::DlgOptions WindowTest::optionsFor(LoopbackLan* lan) const {
    app::DlgOptions o;
    const std::string ip = lan ? lan->localIp() : "127.77.0.1";
    const std::string gateway = lan ? lan->address(1) : "127.77.0.254";
    o.adapters = std::vector<NetCardEntry>{{"Test adapter", ip, "255.255.255.0", gateway, "", ""}};
    o.settingsPath = m_settingsPath;
    o.journalPath = journalPath();
    o.searchPort = kTestPort;
    o.searchFallbackPort = kTestJobPort;
    o.searchCollect = std::chrono::milliseconds(400);
    o.broadcastAddress = "127.255.255.255";
    if (lan) o.maintenance = lan->options();
    o.startInterval = std::chrono::milliseconds(50);
    return o;
}

app::CVexlorDlg& WindowTest::open(app::DlgOptions options) {
    m_dlg = std::make_unique<app::CVexlorDlg>(std::move(options));
    m_dlg->OnInitDialog();
    // A fixed size so that clicks placed by cell geometry land the same way in every test.
    m_dlg->resize(1000, 560);
    m_dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    return *m_dlg;
}

void WindowTest::click(const char* buttonName) {
    auto* b = child<QPushButton>(buttonName);
    ASSERT_TRUE(b != nullptr && b->isEnabled()) << buttonName;
    QTest::mouseClick(b, Qt::LeftButton);
}

void WindowTest::clickCheckBox(const char* name) {
    auto* box = child<QCheckBox>(name);
    ASSERT_TRUE(box != nullptr && box->isEnabled()) << name;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void WindowTest::search() {
    click("searchButton");
    // Searching must already be true right after the click; the wait then allows up to 5000 ms for
    // it to end.
    EXPECT_TRUE(m_dlg->searching());
    ASSERT_SOON(!m_dlg->searching(), 5000);
}

void WindowTest::clickRow(int row, bool onCheckBox, Qt::KeyboardModifiers modifiers) {
    auto* list = child<gui::CDeviceListView>("deviceList");
    const QRect r = onCheckBox ? list->checkBoxRect(list->viewRow(row))
                               : list->sourceCellRect(row, 2);  // the MAC cell
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
}

void WindowTest::chooseFromListMenu(const QString& entry) {
    bool chosen = false;
    // chosen is read right after the emit below, so the entry must be picked by this zero-delay
    // timer while the menu is the active popup; with no enabled entry of that text the menu is
    // only closed and chosen stays false.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            if (a->text() == entry && a->isEnabled()) {
                menu->close();
                a->trigger();
                chosen = true;
                return;
            }
        }
        menu->close();
    });
    auto* list = child<gui::CDeviceListView>("deviceList");
    emit list->customContextMenuRequested(QPoint(4, 4));
    EXPECT_TRUE(chosen) << entry.toStdString();
}

std::vector<int> WindowTest::rowsOf(const LoopbackLan& lan) {
    // Drops the last character of address(0): for an address ending in a single digit, such as
    // a.b.c.0, the prefix a.b.c. matches every row on that network.
    const std::string prefix = lan.address(0).substr(0, lan.address(0).size() - 1);
    std::vector<int> rows;
    for (int r = 0; r < model().rowCount(); ++r)
        if (std::string(model().device(r).szIp).rfind(prefix, 0) == 0) rows.push_back(r);
    return rows;
}

void WindowTest::tickRowsOf(const LoopbackLan& lan) {
    for (int r : rowsOf(lan)) model().setTicked(r, true);
}

std::string WindowTest::readSettings() const {
    // A missing file leaves the stream empty, so the result is an empty string.
    std::ifstream f(m_settingsPath);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace vexlor::testing

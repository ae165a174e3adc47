// The main window's start-up, interface language and device list clicks.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "app/batch_controller.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"
#include "text/lang_text.h"

using namespace vexlor;
using namespace vexlor::testing;

namespace {
QStringList headers(const gui::CDeviceTableModel& m) {
    QStringList h;
    for (int c = 0; c < m.columnCount(); ++c)
        h << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return h;
}

std::vector<CamInfo> devices(int n) {
    std::vector<CamInfo> out;
    for (int i = 0; i < n; ++i) {
        CamInfo c{};
        std::snprintf(c.szIp, sizeof c.szIp, "127.77.0.%d", 10 + i);
        std::snprintf(c.szMac, sizeof c.szMac, "02:00:00:00:00:%02x", i);
        out.push_back(c);
    }
    return out;
}
}  // namespace

TEST_F(WindowTest, FirstStartIsEnglishWithEveryControlInPlace) {
    open(optionsFor(nullptr));
    EXPECT_EQ(m_dlg->windowTitle(), "Vexlor Version 1.0.7.1");
    EXPECT_EQ(child<QComboBox>("uiLanguageBox")->currentText(), "English");
    EXPECT_EQ(child<QPushButton>("okButton")->text(), "OK");
    EXPECT_EQ(child<QPushButton>("cancelButton")->text(), "Cancel");
    EXPECT_EQ(child<QPushButton>("searchButton")->text(), "Search");
    EXPECT_EQ(child<QGroupBox>("ipGroup")->title(), "Modify IP");
    EXPECT_EQ(child<QPushButton>("rebootButton")->text(), "Restart (batches)");
    EXPECT_EQ(headers(model()),
              (QStringList{"NO.", "IP", "MAC", "DeviceType", "Updata State", "Version"}));
    EXPECT_EQ(child<QCheckBox>("selectAllBox")->text(), "Select all");
    EXPECT_EQ(child<QPushButton>("uidWriterButton")->text(), "Write UID");
    EXPECT_FALSE(child<QPushButton>("modifyIpButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("upgradeThreadButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>("rebootButton")->isVisible());
    // One adapter: chosen, box disabled; its mask and gateway in the fields, 1008 blank.
    EXPECT_FALSE(child<QComboBox>("adapterBox")->isEnabled());
    EXPECT_EQ(m_dlg->currentAdapter(), 0);
    EXPECT_EQ(child<QLineEdit>("maskField")->text(), "255.255.255.0");
    EXPECT_EQ(child<QLineEdit>("gatewayField")->text(), "127.77.0.254");
    EXPECT_TRUE(child<QLineEdit>("ipField")->text().isEmpty());
    auto* deviceLanguages = child<QComboBox>("deviceLanguageBox");
    EXPECT_EQ(deviceLanguages->count(), 39);
    EXPECT_EQ(deviceLanguages->itemText(38), "Brazilian");
    EXPECT_EQ(child<QComboBox>("videoStandardBox")->currentText(), "PAL");
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());
    // Accessible names: a field is named by its label.
    EXPECT_EQ(child<QLineEdit>("gatewayField")->accessibleName(), "Gateway");
    EXPECT_EQ(child<QComboBox>("adapterBox")->accessibleName(), "Card info");
}

// Every text a user or a screen reader meets on the visible window, with devices listed.
QStringList VisibleTexts(QWidget* window, const gui::CDeviceTableModel& model) {
    QStringList out{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QString id = w->objectName() + ": ";
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << id + b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) out << id + l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) out << id + g->title();
        if (auto* c = qobject_cast<QComboBox*>(w)) out << id + c->currentText();
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << id + e->placeholderText();
        out << id + w->accessibleName() << id + w->toolTip();
    }
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            for (int role :
                 {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
                out << model.data(model.index(r, c), role).toString();
    return out;
}

bool HasCjk(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF;  // CJK and its punctuation
    });
}

TEST_F(WindowTest, EnglishShowsNoChineseAndChineseTranslatesEveryControl) {
    open(optionsFor(nullptr));
    std::vector<CamInfo> listed = devices(3);
    std::snprintf(listed[1].szIp, sizeof listed[1].szIp, "%s", listed[0].szIp);  // a mark
    model().setDevices(listed, "No Updata", {{true, false}, {true, false}, {}});
    for (const QString& t : VisibleTexts(m_dlg.get(), model()))
        EXPECT_FALSE(HasCjk(t)) << t.toStdString();
    // A screen reader hears a row's tick box with its first cell.
    model().setTicked(2, true);
    EXPECT_EQ(model().index(0, 0).data(Qt::AccessibleTextRole).toString(), "1, not ticked");
    EXPECT_EQ(model().index(2, 0).data(Qt::AccessibleTextRole).toString(), "3, ticked");

    auto* box = child<QComboBox>("uiLanguageBox");
    box->setCurrentIndex(0);
    emit box->activated(0);
    // The controls the table or the window gives a text, all in Chinese.
    for (auto* b : m_dlg->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            EXPECT_TRUE(HasCjk(b->text())) << b->objectName().toStdString();
    for (auto* g : m_dlg->findChildren<QGroupBox*>())
        EXPECT_TRUE(HasCjk(g->title())) << g->objectName().toStdString();
    for (auto* l : m_dlg->findChildren<QLabel*>())
        if (l->isVisible()) EXPECT_TRUE(HasCjk(l->text())) << l->objectName().toStdString();
}

TEST_F(WindowTest, AdaptersAndTheMissingAdapterMessage) {
    app::DlgOptions two = optionsFor(nullptr);
    two.adapters->push_back({"Second", "127.78.0.1", "255.255.0.0", "", "", ""});
    open(two);
    auto* box = child<QComboBox>("adapterBox");
    EXPECT_TRUE(box->isEnabled());
    child<QLineEdit>("ipField")->setText("127.78.0.9");
    box->setCurrentIndex(1);
    EXPECT_EQ(m_dlg->currentAdapter(), 1);
    EXPECT_EQ(child<QLineEdit>("maskField")->text(), "255.255.0.0");
    EXPECT_TRUE(child<QLineEdit>("gatewayField")->text().isEmpty());  // none: blank
    EXPECT_EQ(child<QLineEdit>("ipField")->text(), "127.78.0.9");     // left alone

    m_dlg.reset();
    app::DlgOptions none = optionsFor(nullptr);
    none.adapters->clear();
    open(none);
    EXPECT_FALSE(child<QComboBox>("adapterBox")->isEnabled());
    EXPECT_EQ(m_dlg->currentAdapter(), -1);
    EXPECT_EQ(gui::CMessageBox::history(),
              QStringList{QString::fromUtf8("找不到网卡信息，请确认网卡已启动")});
    click("rebootButton");  // nothing ticked: that comes first
    click("localInfoButton");
    EXPECT_EQ(gui::CMessageBox::history().size(), 3);
}

TEST_F(WindowTest, SwitchingToChineseWritesTheSettingAndEmptiesTheList) {
    open(optionsFor(nullptr));
    model().setDevices(devices(3), "No Updata");
    auto* box = child<QComboBox>("uiLanguageBox");
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(m_dlg->uiLanguage(), kLangChinese);
    EXPECT_NE(readSettings().find("LANGUAGE=0"), std::string::npos) << readSettings();
    EXPECT_NE(readSettings().find("[OPTION]"), std::string::npos);
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(headers(model()),
              (QStringList{QString::fromUtf8("数量"), "IP", "MAC", QString::fromUtf8("设备类型"),
                           QString::fromUtf8("升级状态"), QString::fromUtf8("版本")}));
    EXPECT_EQ(child<QPushButton>("okButton")->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(child<QLabel>("adapterLabel")->text(), QString::fromUtf8("网卡信息"));
    EXPECT_EQ(child<QCheckBox>("selectAllBox")->text(), QString::fromUtf8("全选"));
    EXPECT_EQ(child<QPushButton>("uidWriterButton")->text(), QString::fromUtf8("烧写UID"));
    EXPECT_EQ(child<QLineEdit>("maskField")->accessibleName(), QString::fromUtf8("子网掩码"));

    // The next start reads it; back to English writes 1 again.
    m_dlg.reset();
    open(optionsFor(nullptr));
    EXPECT_EQ(m_dlg->uiLanguage(), kLangChinese);
    EXPECT_EQ(child<QComboBox>("uiLanguageBox")->currentText(), QString::fromUtf8("简体中文"));
    box = child<QComboBox>("uiLanguageBox");
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_NE(readSettings().find("LANGUAGE=1"), std::string::npos);
    EXPECT_EQ(child<QPushButton>("okButton")->text(), "OK");
}

TEST_F(WindowTest, SelectAllClickAndShiftClick) {
    open(optionsFor(nullptr));
    model().setDevices(devices(8), "No Updata");
    auto* all = child<QCheckBox>("selectAllBox");
    clickCheckBox("selectAllBox");
    EXPECT_EQ(model().tickedCount(), 8);
    clickCheckBox("selectAllBox");
    EXPECT_EQ(model().tickedCount(), 0);

    // Select-all clear: a click beside the tick box ticks the row (set, not toggled).
    clickRow(1, false);
    clickRow(1, false);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 1, 0, 0, 0, 0, 0, 0}));
    // A click on the tick box toggles it.
    clickRow(1, true);
    EXPECT_FALSE(model().isTicked(1));
    // Plain click on row 2 (index 1), shift-click on row 5 (index 4): rows 2 to 5 ticked.
    clickRow(1, false);
    clickRow(4, false, Qt::ShiftModifier);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 1, 1, 1, 1, 0, 0, 0}));
    // Shift-click below the last row: from the anchor to the last row.
    auto* list = child<gui::CDeviceListView>("deviceList");
    const QRect last = list->sourceCellRect(7, 2);
    const QPoint below(last.center().x(), last.bottom() + 20);
    ASSERT_LT(below.y(), list->viewport()->height());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, below);
    EXPECT_EQ(model().tickedCount(), 7);  // index 4..7 added to 1..4
    EXPECT_FALSE(model().isTicked(0));

    // Select-all checked: a click on a row's tick box clears select-all and toggles the row.
    clickCheckBox("selectAllBox");
    clickRow(3, true);
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(model().isTicked(3));
    EXPECT_EQ(model().tickedCount(), 7);

    // Toggled without a click, as assistive technology does it: the rows follow.
    all->toggle();
    EXPECT_EQ(model().tickedCount(), 8);
}

// The keyboard and a screen reader tick one row: Space toggles the current row's tick, on
// whichever cell of the row is current, in a sorted list too; clearing one row clears
// select-all.
TEST_F(WindowTest, SpaceTicksTheCurrentRow) {
    open(optionsFor(nullptr));
    model().setDevices(devices(4), "No Updata");
    auto* list = child<gui::CDeviceListView>("deviceList");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(list->viewRow(2), 3));  // the type cell
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 0, 1, 0}));
    EXPECT_EQ(model().index(2, 0).data(Qt::AccessibleTextRole).toString(), "3, ticked");
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 0, 1, 1}));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 0, 1, 0}));

    // Sorted by address, descending: the row shown first is the model's last.
    list->sortByColumn(model().columnOf(gui::DeviceColumn::Ip), Qt::DescendingOrder);
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(model().tickedRows(), (std::vector<bool>{0, 0, 1, 1}));

    // Select-all, then one row cleared with Space (or toggled by a screen reader): select-all
    // is cleared, the other rows stay ticked.
    clickCheckBox("selectAllBox");
    EXPECT_EQ(model().tickedCount(), 4);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(child<QCheckBox>("selectAllBox")->isChecked());
    EXPECT_EQ(model().tickedCount(), 3);
    clickCheckBox("selectAllBox");
    model().setData(model().index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(child<QCheckBox>("selectAllBox")->isChecked());
    EXPECT_EQ(model().tickedCount(), 3);
}

// At the first size (the design's 605 x 322 dialog units) every column shows its contents
// whole and the list needs no sideways scroll: the commands take the width they need, the list
// the rest; the UID writer's button stands outside the upgrade group.
TEST_F(WindowTest, AtTheFirstSizeEveryColumnFitsItsContents) {
    app::CVexlorDlg dlg(optionsFor(nullptr));
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::vector<CamInfo> listed = devices(30);  // more rows than fit: a vertical scroll bar
    for (CamInfo& c : listed) {
        std::snprintf(c.szIp, sizeof c.szIp, "255.255.255.%d", 200 + int(&c - listed.data()));
        std::snprintf(c.szVersion, sizeof c.szVersion, "V1.0.0 build 20150723");
        std::snprintf(c.szDevType, sizeof c.szDevType, "IPC");
    }
    dlg.deviceModel()->setDevices(listed, "dUpdate Failed!");
    auto* list = dlg.findChild<gui::CDeviceListView*>("deviceList");
    const QHeaderView* header = list->horizontalHeader();
    const QFontMetrics fm = list->fontMetrics();
    auto narrowest = [&] {  // the first column too narrow for its text, or -1
        for (int c = 0; c < dlg.deviceModel()->columnCount(); ++c) {
            const QString text = dlg.deviceModel()->index(0, c).data().toString();
            if (header->sectionSize(c) < fm.horizontalAdvance(text) + 6) return c;
        }
        return -1;
    };
    // The columns are fitted once the new rows are laid out.
    ASSERT_EQ_SOON(narrowest(), -1, 5000);
    EXPECT_LE(header->length(), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // The list has most of the width, and the UID writer's button is not in the upgrade group.
    EXPECT_GT(list->width(), dlg.width() / 2);
    auto* uidWriter = dlg.findChild<QPushButton*>("uidWriterButton");
    EXPECT_FALSE(dlg.findChild<QGroupBox*>("upgradeGroup")->isAncestorOf(uidWriter));
}

// The window opens at the size it had when it was last closed.
TEST_F(WindowTest, TheWindowRemembersItsSize) {
    open(optionsFor(nullptr));
    // A size the screen holds (the offscreen screen is small).
    const QSize want = (m_dlg->screen()->availableGeometry().size() - QSize(20, 20))
                           .expandedTo(m_dlg->minimumSizeHint());
    m_dlg->resize(want);
    m_dlg->close();
    EXPECT_NE(readSettings().find("WIDTH=" + std::to_string(want.width())), std::string::npos)
        << readSettings();
    EXPECT_NE(readSettings().find("HEIGHT=" + std::to_string(want.height())), std::string::npos);
    m_dlg = std::make_unique<app::CVexlorDlg>(optionsFor(nullptr));
    m_dlg->OnInitDialog();
    EXPECT_EQ(m_dlg->size(), want);
}

TEST_F(WindowTest, RefusalsComeBeforeAnythingIsSent) {
    open(optionsFor(nullptr));
    model().setDevices(devices(3), "No Updata");
    struct Case {
        const char* button;
        const char* ip;
        const char* gateway;
        int ticked;
        const char* message;
    } cases[] = {
        {"batchIpButton", "", "127.77.0.254", 0, "请选择设备!"},
        {"upgradeButton", "", "127.77.0.254", 0, "请选择需要升级的设备"},
        {"rebootButton", "", "127.77.0.254", 0, "请选择需要升级的设备"},
        {"batchIpButton", "", "", 2, "设置失败，请确认【子网掩码】、【网关】是否为空！"},
        {"rebootButton", "", "10.1.1.1", 1,
         "Setting fails, the [Gateway] 10.1.1.1 is outside the subnet of "
         "127.77.0.1/255.255.255.0!"},
        {"batchIpButton", "127.77.0.99", "127.77.0.254", 2,
         "One [IP addresses] can go to one device only: tick one device or clear the [IP "
         "addresses]!"},
        {"upgradeButton", "", "127.77.0.254", 1,
         "There is nothing to do: choose an upgrade package, or tick the language or the video "
         "standard!"},
    };
    for (const Case& c : cases) {
        gui::CMessageBox::clearHistory();
        model().setAllTicked(false);
        for (int r = 0; r < c.ticked; ++r) model().setTicked(r, true);
        child<QLineEdit>("ipField")->setText(c.ip);
        child<QLineEdit>("gatewayField")->setText(c.gateway);
        click(c.button);
        EXPECT_EQ(gui::CMessageBox::history(), QStringList{QString::fromUtf8(c.message)})
            << c.button;
        EXPECT_EQ(m_dlg->batch()->jobCount(), 0) << c.button;
    }
}

TEST_F(WindowTest, HiddenModifyIpChecksItsFields) {
    open(optionsFor(nullptr));
    model().setDevices(devices(3), "No Updata");
    auto run = [&](int ticked, const char* ip) {
        gui::CMessageBox::clearHistory();
        model().setAllTicked(false);
        for (int r = 0; r < ticked; ++r) model().setTicked(r, true);
        child<QLineEdit>("ipField")->setText(ip);
        m_dlg->OnModifyIp();
        const QStringList h = gui::CMessageBox::history();
        return h.isEmpty() ? QString() : h.front();
    };
    EXPECT_EQ(run(0, "127.77.0.20"), QString::fromUtf8("请选择设备!"));
    EXPECT_EQ(run(2, "127.77.0.20"), QString::fromUtf8("批量修改，请选择【批量修改】"));
    EXPECT_EQ(run(1, ""),
              QString::fromUtf8("设置失败，请确认【IP地址】、【子网掩码】、【网关】是否为空！"));
    EXPECT_EQ(run(1, "192.168.0.20"),
              QString::fromUtf8("设置失败，请确认【IP地址】是否为空或是否为0！"));
}

TEST_F(WindowTest, UidWriterButtonOpensTheUidWriterAndAboutBoxOpens) {
    open(optionsFor(nullptr));
    click("uidWriterButton");
    QDialog* writer = nullptr;
    ASSERT_SOON((writer = m_dlg->findChild<QDialog*>("modifyUidDlg")) != nullptr, 5000);
    EXPECT_EQ(writer->windowTitle(), "Scoutline QK office2003");
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());  // opening reads no workbook
    writer->reject();
    QTest::keyClick(m_dlg.get(), Qt::Key_F1);
    QDialog* about = nullptr;
    ASSERT_SOON((about = m_dlg->findChild<QDialog*>("aboutDlg")) != nullptr, 5000);
    EXPECT_EQ(about->windowTitle(), "About Vexlor");
    EXPECT_EQ(about->findChild<QLabel*>("aboutText")->text(), "Vexlor Version 1.0");
    about->accept();
}

TEST_F(WindowTest, PackagePathThatDoesNotFitIsRefused) {
    open(optionsFor(nullptr));
    gui::CFileDialog::setNextFileName(QString("/tmp/") + QString(300, 'p') + ".tar");
    click("browseButton");
    EXPECT_TRUE(child<QLineEdit>("pathField")->text().isEmpty());
    EXPECT_EQ(gui::CMessageBox::history().size(), 1);
    // A package that fails its check is refused when chosen, with the reason.
    gui::CMessageBox::clearHistory();
    gui::CFileDialog::setNextFileName("/nonexistent/fw.tar");
    click("browseButton");
    EXPECT_TRUE(child<QLineEdit>("pathField")->text().isEmpty());
    ASSERT_EQ(gui::CMessageBox::history().size(), 1);
    EXPECT_TRUE(gui::CMessageBox::history().front().contains("not a valid package"));
}

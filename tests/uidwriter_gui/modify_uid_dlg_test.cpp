// The UID writer window driven through its real widgets, offscreen, against simulated devices.
#include "uidwriter/modify_uid_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "guikit/message_box.h"
#include "sim/fleet_file.h"
#include "tests/guikit/wait_for.h"
#include "tests/uidwriter_gui/uid_window_fixture.h"
#include "text/lang_text.h"

namespace vexlor::testing {
namespace {

int MarkedRows(const std::filesystem::path& pool) {
    xls::Workbook book;
    if (!book.Load(pool)) return -1;
    int n = 0;
    for (int row = 1; row <= book.LastRow(0); ++row)
        n += book.IsCellEmpty(0, row, kColumnUsedMark) ? 0 : 1;
    return n;
}

TEST_F(UidWindowTest, OpensWithItsInitialValuesAndNamedControls) {
    LoopbackLan lan(0, nullptr, PortsOfThisProcess());
    open(lan, 3);
    EXPECT_EQ(m_dlg->windowTitle(), "Scoutline QK office2003");
    EXPECT_EQ(child<QLineEdit>("indexField")->text(), "1");
    EXPECT_EQ(child<QLineEdit>("defaultUidField")->text(), "qk00000000");
    EXPECT_EQ(child<QLineEdit>("periodField")->text(), "9");
    EXPECT_EQ(child<QPushButton>("autoButton")->text(), QString::fromUtf8("自动更新"));
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());  // no workbook is read on opening
    EXPECT_EQ(poolStatus(), "Station: window    no pool open");
    for (QWidget* w : m_dlg->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        const bool hasText = qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) ||
                             qobject_cast<QLabel*>(w);
        if (hasText) continue;  // named by their own text
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    // The index field: empty disables set parameters; the spin keeps 1 as its floor.
    child<QLineEdit>("indexField")->clear();
    EXPECT_FALSE(child<QPushButton>("setParamsButton")->isEnabled());
    chooseWorkbook();
    child<QLineEdit>("indexField")->setText("1");
    QTest::mouseClick(m_dlg->findChild<QWidget*>("indexDown"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("indexField")->text(), "1");
    QTest::mouseClick(m_dlg->findChild<QWidget*>("indexUp"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("indexField")->text(), "2");
    ASSERT_EQ_SOON(child<QLineEdit>("uidField")->text(), QString("QKFL-000002-POOL"), 5000);
    ASSERT_EQ_SOON(poolStatus(), QString("Station: window    free: 3    reserved: 0    used: 0"),
                   5000);
}

// What the window adds to the design's controls follows the interface language; the row
// field shows a five-digit row whole.
TEST_F(UidWindowTest, AddedNamesFollowTheLanguageAndTheRowFieldShowsFiveDigits) {
    LoopbackLan lan(0, nullptr, PortsOfThisProcess());
    for (int language : {kLangEnglish, kLangChinese}) {
        open(lan, 3, language);
        const bool zh = language == kLangChinese;
        EXPECT_EQ(child<QTableView>("deviceList")->accessibleName(),
                  zh ? QString::fromUtf8("设备列表") : QString("Device list"));
        EXPECT_EQ(m_dlg->findChild<QWidget*>("indexUp")->accessibleName(),
                  zh ? QString::fromUtf8("序号 +1") : QString("Row +1"));
        EXPECT_EQ(child<QPushButton>("updateMacButton")->accessibleName(),
                  zh ? QString::fromUtf8("更新 MAC Address") : QString("Update MAC Address"));
        EXPECT_EQ(child<QLineEdit>("defaultUidField")->accessibleName(),
                  zh ? QString::fromUtf8("默认UID") : QString("Default UID"));
        EXPECT_EQ(child<QComboBox>("poolSourceBox")->currentText(),
                  zh ? QString::fromUtf8("Excel文件") : QString("Excel file"));
        auto* index = child<QLineEdit>("indexField");
        index->setText("60010");
        QTest::qWait(20);
        EXPECT_GE(index->width() - 8, index->fontMetrics().horizontalAdvance("60010"))
            << index->width();
        m_dlg.reset();
    }
}

TEST_F(UidWindowTest, SetParametersWritesTheShownRowIntoTheChosenDevice) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    open(lan, 5);
    click("setParamsButton");
    EXPECT_EQ(gui::CMessageBox::history(), QStringList{"Please select the upgrade file！"});
    chooseWorkbook();
    ASSERT_EQ_SOON(child<QLineEdit>("uidField")->text(), QString("QKFL-000001-POOL"), 5000);
    const std::vector<int> rows = search(lan, 2);
    ASSERT_EQ(rows.size(), 2u);
    auto* view = child<QTableView>("deviceList");
    view->selectRow(rows[1]);
    EXPECT_EQ(child<QLineEdit>("typedUidField")->text(), QString::fromStdString(kDefaultUid));
    click("setParamsButton");
    ASSERT_EQ_SOON(QString::fromStdString(lan.device(1).config().uid), QString("QKFL-000001-POOL"),
                   5000);
    // 500 ms later the window shows the next row.
    ASSERT_EQ_SOON(child<QLineEdit>("indexField")->text(), QString("2"), 3000);
    ASSERT_EQ_SOON(child<QLineEdit>("uidField")->text(), QString("QKFL-000002-POOL"), 5000);
    EXPECT_EQ(lan.device(0).config().uid, kDefaultUid);
    EXPECT_EQ(CheckPool(lan.fleet(), m_pool).marked, 1);
    ASSERT_EQ_SOON(poolStatus(), QString("Station: window    free: 4    reserved: 0    used: 1"),
                   5000);
    EXPECT_EQ(gui::CMessageBox::history().size(), 1);
}

// How often `what` stands in the file (0 when there is none).
int Occurrences(const std::filesystem::path& file, const std::string& what) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A UID and a MAC typed by hand reach the chosen device, each with a line before the write
// and one with its result in the user's log of typed identities.
TEST_F(UidWindowTest, TypedUidAndMacAreWrittenAndLogged) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("vexlor-typed-" + std::to_string(::getpid()));
    std::filesystem::remove_all(state);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::filesystem::path log = state / "vexlor" / "typed-identities.log.csv";
    LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
    open(lan, 2);
    const std::vector<int> rows = search(lan, 1);
    ASSERT_EQ(rows.size(), 1u);
    child<QTableView>("deviceList")->selectRow(rows[0]);
    child<QLineEdit>("typedUidField")->setText("TYPD-000001-HAND");
    click("updateUidButton");
    // The line before the write and the one with its result.
    ASSERT_EQ_SOON(Occurrences(log, "TYPD-000001-HAND"), 2, 8000);
    EXPECT_EQ(lan.device(0).config().uid, "TYPD-000001-HAND");
    child<QLineEdit>("typedMacField")->setText("00:1A:2B:3C:4D:5E");
    click("updateMacButton");
    ASSERT_EQ_SOON(Occurrences(log, "00:1A:2B:3C:4D:5E"), 2, 8000);
    EXPECT_EQ(Occurrences(log, ",0,"), 2) << "both ended with result 0";
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    ::unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(state);
}

// Given no broadcast address of its own, the window moves a device to its temporary address
// by the adapter's broadcast address, as the main window and the command line do: on loopback
// (the demo) the move reaches the device, and typed and pool identities are written.
TEST_F(UidWindowTest, IdentityWritesMoveTheDeviceByTheAdaptersBroadcastAddress) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    open(lan, 4, 1, [](uidgui::UidDlgOptions& o) {
        o.broadcastAddress.clear();
        o.maintenance.broadcastAddress = MaintenanceOptions{}.broadcastAddress;  // the protocol's
    });
    chooseWorkbook();
    ASSERT_EQ_SOON(child<QLineEdit>("uidField")->text(), QString("QKFL-000001-POOL"), 5000);
    std::vector<int> rows = search(lan, 2);
    ASSERT_EQ(rows.size(), 2u);
    auto* view = child<QTableView>("deviceList");
    auto rowOf = [&](size_t device) {
        for (int r : rows)
            if (FieldText(m_dlg->deviceModel()->devices()[size_t(r)].szMac) ==
                lan.device(device).config().mac)
                return r;
        return -1;
    };
    // A typed MAC: written at a temporary address the device was moved to.
    view->selectRow(rowOf(0));
    child<QLineEdit>("typedMacField")->setText("00:1A:2B:3C:4D:5E");
    click("updateMacButton");
    ASSERT_EQ_SOON(QString::fromStdString(lan.device(0).config().mac),
                   QString("00:1A:2B:3C:4D:5E"), 10000);
    EXPECT_FALSE(lan.log(0).moves.empty());
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));  // and back at its own address
    // The shown row of the pool (UID and MAC), by set parameters.
    view->selectRow(rowOf(1));
    click("setParamsButton");
    ASSERT_EQ_SOON(QString::fromStdString(lan.device(1).config().uid), QString("QKFL-000001-POOL"),
                   10000);
    ASSERT_EQ_SOON(MarkedRows(m_pool), 1, 5000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
}

TEST_F(UidWindowTest, AutomaticAssignmentOnAndOff) {
    LoopbackLan lan(4, DefaultUids, PortsOfThisProcess());
    open(lan, 10);
    chooseWorkbook();
    child<QLineEdit>("periodField")->setText("1");
    child<QLineEdit>("defaultUidField")->setText(QString::fromStdString(kDefaultUid));
    click("autoButton");
    EXPECT_EQ(child<QPushButton>("autoButton")->text(), QString::fromUtf8("停止更新"));
    EXPECT_TRUE(m_dlg->autoUpdate());
    auto served = [&] {
        int n = 0;
        for (auto& d : lan.fleet().devices()) n += d->config().uid != kDefaultUid;
        return n;
    };
    ASSERT_EQ_SOON(served(), 4, 20000);              // the window keeps answering meanwhile
    EXPECT_GE(m_dlg->deviceModel()->rowCount(), 4);  // each search's devices are listed
    click("autoButton");
    EXPECT_EQ(child<QPushButton>("autoButton")->text(), QString::fromUtf8("自动更新"));
    EXPECT_FALSE(m_dlg->autoUpdate());
    // Switched off, the jobs already started are still accounted.
    ASSERT_EQ_SOON(MarkedRows(m_pool), 4, 5000);
    EXPECT_EQ(CheckPool(lan.fleet(), m_pool).marked, 4);
    ASSERT_EQ_SOON(poolStatus(), QString("Station: window    free: 6    reserved: 0    used: 4"),
                   5000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("\n").toStdString();
    // In sight: one line per device served (device, identity, result), and the counts.
    const QStringList log =
        child<QPlainTextEdit>("statusLog")->toPlainText().split('\n', Qt::SkipEmptyParts);
    for (size_t i = 0; i < 4; ++i) {  // (the device's own MAC: it has the pool's now)
        const QString mac = QString::fromStdString(sim::MacForAddress(lan.address(int(10 + i))));
        const QString uid = QString::fromStdString(lan.device(i).config().uid);
        EXPECT_EQ(log.filter(mac + " (").filter(" " + uid + " · Success!").size(), 1)
            << log.join("\n").toStdString();
    }
    ASSERT_EQ_SOON(child<QLabel>("autoCounts")->text(),
                   QString("Automatic: written 4 · failed 0 · left 0"), 5000);
}

// A device that cannot take its identity: its failure is a line of the pass's log, and the
// counts say what was written, what failed and what is left.
TEST_F(UidWindowTest, AutomaticAssignmentShowsEachResultAndItsCounts) {
    LoopbackLan lan(3, [](size_t i, sim::DeviceConfig& c) {
        c.uid = kDefaultUid;
        if (i == 2) c.refuseTcp = true;  // no write reaches it
    }, PortsOfThisProcess());
    open(lan, 10, kLangChinese);
    chooseWorkbook();
    child<QLineEdit>("periodField")->setText("1");
    child<QLineEdit>("defaultUidField")->setText(QString::fromStdString(kDefaultUid));
    EXPECT_FALSE(child<QLabel>("autoCounts")->isVisible());
    click("autoButton");
    auto* counts = child<QLabel>("autoCounts");
    // Two written, the third device's job failed (at least once) and it is left.
    ASSERT_SOON(counts->text().startsWith(QString::fromUtf8("自动更新：已写入 2 · 失败 ")) &&
                    !counts->text().contains(QString::fromUtf8("失败 0")),
                20000);
    click("autoButton");
    EXPECT_TRUE(counts->isVisible());
    EXPECT_TRUE(counts->text().endsWith(QString::fromUtf8(" · 剩余 1")))
        << counts->text().toStdString();
    auto log = [&] {
        return child<QPlainTextEdit>("statusLog")->toPlainText().split('\n', Qt::SkipEmptyParts);
    };
    const QString failedMac = QString::fromStdString(lan.device(2).config().mac);
    ASSERT_SOON(log().filter(failedMac + QString::fromUtf8("（")).size() >= 1, 5000);
    for (const QString& line : log().filter(failedMac + QString::fromUtf8("（")))
        EXPECT_FALSE(line.endsWith(QString::fromUtf8("成功"))) << line.toStdString();
    EXPECT_EQ(log().filter(QString::fromUtf8(" · 成功")).size(), 2) << log().join("\n").toStdString();
    // Every job is accounted before the devices go.
    m_dlg.reset();
    EXPECT_TRUE(WaitForUidWriterWork(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace vexlor::testing

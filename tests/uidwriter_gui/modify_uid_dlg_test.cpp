// The UID writer window driven through its real widgets, offscreen, against simulated devices.
#include "uidwriter/modify_uid_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "uidwriter/uid_search.h"

namespace vexlor::testing {
namespace {

using uidgui::CModifyUIDDlg;

class UidWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { gui::CMessageBox::clearHistory(); }

    void open(LoopbackLan& lan, int rows) {
        m_pool = MakePool(lan.tempPath("pool"), rows);
        uidgui::UidDlgOptions o;
        o.adapters = std::vector<NetCardEntry>{
            {"Loopback", "127.0.0.1", "255.0.0.0", lan.address(1), "", ""}};
        o.searchPort = lan.port();
        o.searchFallbackPort = lan.jobPort();
        o.searchCollect = std::chrono::milliseconds(300);
        o.broadcastAddress = "127.255.255.255";
        o.maintenance = lan.options();
        o.station = "window";
        m_dlg = std::make_unique<CModifyUIDDlg>(1, o);
        m_dlg->show();
    }
    template <typename T>
    T* child(const char* name) {
        T* w = m_dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void chooseWorkbook() {
        gui::CFileDialog::setNextFileName(QString::fromStdString(m_pool.string()));
        click("browseButton");
    }
    // Searches and returns the list row of each of the LAN's devices (others may answer too).
    std::vector<int> search(const LoopbackLan& lan, size_t devices) {
        click("searchButton");
        const std::string prefix = lan.address(0).substr(0, lan.address(0).size() - 1);
        auto* model = m_dlg->deviceModel();
        std::vector<int> rows;
        for (int waited = 0; rows.size() != devices && waited < 5000; waited += 50) {
            QTest::qWait(50);
            rows.clear();
            for (int r = 0; r < model->rowCount(); ++r)
                if (FieldText(model->devices()[size_t(r)].szIp).rfind(prefix, 0) == 0)
                    rows.push_back(r);
        }
        return rows;
    }

    std::filesystem::path m_pool;
    std::unique_ptr<CModifyUIDDlg> m_dlg;
};

void DefaultUids(size_t, sim::DeviceConfig& c) {
    c.uid = kDefaultUid;
}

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
    for (QWidget* w : m_dlg->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        const bool hasText = qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w);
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
    EXPECT_EQ(child<QLineEdit>("uidField")->text(), "QKFL-000002-POOL");
}

TEST_F(UidWindowTest, SetParametersWritesTheShownRowIntoTheChosenDevice) {
    LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
    open(lan, 5);
    click("setParamsButton");
    EXPECT_EQ(gui::CMessageBox::history(), QStringList{"Please select the upgrade file！"});
    chooseWorkbook();
    EXPECT_EQ(child<QLineEdit>("uidField")->text(), "QKFL-000001-POOL");
    const std::vector<int> rows = search(lan, 2);
    ASSERT_EQ(rows.size(), 2u);
    auto* view = child<QTableView>("deviceList");
    view->selectRow(rows[1]);
    EXPECT_EQ(child<QLineEdit>("typedUidField")->text(), QString::fromStdString(kDefaultUid));
    click("setParamsButton");
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(lan.device(1).config().uid),
                              QString("QKFL-000001-POOL"), 5000);
    // 500 ms later the window shows the next row.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>("indexField")->text(), QString("2"), 3000);
    QTRY_COMPARE(child<QLineEdit>("uidField")->text(), QString("QKFL-000002-POOL"));
    EXPECT_EQ(lan.device(0).config().uid, kDefaultUid);
    EXPECT_EQ(CheckPool(lan.fleet(), m_pool).marked, 1);
    EXPECT_EQ(gui::CMessageBox::history().size(), 1);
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
    QTRY_COMPARE_WITH_TIMEOUT(served(), 4, 20000);   // the window keeps answering meanwhile
    EXPECT_GE(m_dlg->deviceModel()->rowCount(), 4);  // each search's devices are listed
    click("autoButton");
    EXPECT_EQ(child<QPushButton>("autoButton")->text(), QString::fromUtf8("自动更新"));
    EXPECT_FALSE(m_dlg->autoUpdate());
    // Switched off, the jobs already started are still accounted.
    QTRY_COMPARE_WITH_TIMEOUT(MarkedRows(m_pool), 4, 5000);
    EXPECT_EQ(CheckPool(lan.fleet(), m_pool).marked, 4);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("\n").toStdString();
}

}  // namespace
}  // namespace vexlor::testing

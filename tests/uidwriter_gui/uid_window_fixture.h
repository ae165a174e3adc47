/*
 * UidWindowTest clears the message box history before each test. open() builds a fresh workbook
 * pool of `rows` rows, then shows a window aimed at the LAN's ports through a single loopback
 * adapter. The helpers find widgets by object name, so open() must run before any of them, and
 * chooseWorkbook() uses the pool that open() made.
 */
#pragma once
// The UID writer window opened offscreen on loopback, with the simulated devices of a
// LoopbackLan and a fresh workbook pool; helpers that drive its real widgets by object name.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "tests/uidwriter_fleet/pool_fixture.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/uid_search.h"

namespace vexlor::testing {

using uidgui::CModifyUIDDlg;

class UidWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { gui::CMessageBox::clearHistory(); }

    // `change` runs after every default is set, so it can override any option. Each call replaces
    // m_pool and the window.
    void open(LoopbackLan& lan, int rows, int language = 1,
              const std::function<void(uidgui::UidDlgOptions&)>& change = nullptr) {
        m_pool = MakePool(lan.tempPath("pool"), rows);
        uidgui::UidDlgOptions o;
        o.adapters = std::vector<NetCardEntry>{
            {"Loopback", "127.0.0.1", "255.0.0.0", lan.address(1), "", ""}};
        o.searchPort = lan.port();
        o.searchFallbackPort = lan.jobPort();
        // How long a search gathers answers.
        o.searchCollect = std::chrono::milliseconds(300);
        o.broadcastAddress = "127.255.255.255";
        o.maintenance = lan.options();
        o.station = "window";
        if (change) change(o);
        m_dlg = std::make_unique<CModifyUIDDlg>(language, o);
        m_dlg->show();
    }
    template <typename T>
    T* child(const char* name) {
        T* w = m_dlg->findChild<T*>(name);
        // EXPECT rather than ASSERT: a missing widget is recorded as a failure and null is
        // returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString poolStatus() { return child<QLabel>("poolStatus")->text(); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void chooseWorkbook() {
        // Sets the name the next file dialog returns, so the browse button picks the pool without
        // a real dialog.
        gui::CFileDialog::setNextFileName(QString::fromStdString(m_pool.string()));
        click("browseButton");
    }
    // Searches and returns the list row of each of the LAN's devices (others may answer too).
    std::vector<int> search(const LoopbackLan& lan, size_t devices) {
        click("searchButton");
        const std::string prefix = lan.address(0).substr(0, lan.address(0).size() - 1);
        auto* model = m_dlg->deviceModel();
        std::vector<int> rows;
        // Polls every 50 ms for up to 5 s, rebuilding the matches each time, until exactly
        // `devices` rows match. On time-out it returns the last matches. With devices == 0 it
        // returns at once.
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

// Gives every simulated device the default UID.
inline void DefaultUids(size_t, sim::DeviceConfig& c) {
    c.uid = kDefaultUid;
}

}  // namespace vexlor::testing

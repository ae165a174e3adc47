#pragma once
// A main window for a test: its own settings file, adapters and ports; optionally a loopback
// LAN of simulated devices that the window's adapter faces.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "app/vexlor_dlg.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Options for a window whose one adapter faces `lan` (nullptr: a made-up adapter).
    app::DlgOptions optionsFor(LoopbackLan* lan) const;
    // Builds, initialises and shows the window at a fixed size.
    app::CVexlorDlg& open(app::DlgOptions options);

    template <typename T>
    T* child(const char* name) {
        T* w = m_dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* buttonName);
    // Clicks a tick box on its indicator (the widget may be wider than its text).
    void clickCheckBox(const char* name);
    // Clicks the search button and waits until the list is filled.
    void search();
    // Opens the device list's context menu and chooses the entry with this text.
    void chooseFromListMenu(const QString& entry);
    // Clicks the model's row `row` where the list shows it (sorted or not).
    void clickRow(int row, bool onCheckBox, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    gui::CDeviceTableModel& model() { return *m_dlg->deviceModel(); }
    // Rows of the devices of `lan`, in row order: simulators of other tests on this host may
    // answer the same broadcast, and their devices are never touched.
    std::vector<int> rowsOf(const LoopbackLan& lan);
    void tickRowsOf(const LoopbackLan& lan);
    std::string readSettings() const;
    // The window's move journal (a file of the test's own).
    std::string journalPath() const { return m_settingsPath + ".journal"; }

    std::string m_settingsPath;
    std::unique_ptr<app::CVexlorDlg> m_dlg;
};

}  // namespace vexlor::testing

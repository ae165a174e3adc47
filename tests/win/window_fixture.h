#pragma once
// The real main window on a UI thread of its own (with its message loop), worked from the test's
// thread by a WindowDriver. The devices are the simulator's fleet that the test's script starts
// on loopback (VEXLOR_TEST_FLEET: their addresses, comma-separated).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/win/window_driver.h"
#include "win/main_window.h"

namespace vexlor::testing {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the window in `uiLanguage` (0 Chinese, 1 English); `adjust` may change its options.
    void open(int uiLanguage = 1, const std::function<void(win::WndOptions&)>& adjust = nullptr);
    // Closes the window and waits for its thread to end.
    void close();
    // Presses Search and waits for every device of the fleet to be listed.
    void searchFleet();
    // The row of the device at `ip`, -1 when it is not listed.
    int rowOf(const std::string& ip) const;

    std::vector<std::string> m_fleet;
    std::string m_journalPath;  // the window's move journal; empty: none
    std::filesystem::path m_folder;
    std::unique_ptr<WindowDriver> m_driver;
    HWND m_window = nullptr;

  private:
    std::thread m_ui;
    DWORD m_uiThread = 0;
};

}  // namespace vexlor::testing

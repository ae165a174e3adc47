/*
 * Implements the MainWindowTest fixture: SetUp reads the fleet's addresses and makes a temporary
 * folder, open writes a settings file there and starts a UI thread that creates the main window
 * and runs its message loop, and close ends that loop and joins the thread. Tests call open before
 * other helpers, since m_driver and m_window exist only after it. TearDown calls close, which does
 * nothing after an earlier close, then removes the folder.
 */
#include "tests/win/window_fixture.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "text/lang_text.h"
#include "win/wide.h"

namespace vexlor::testing {

void MainWindowTest::SetUp() {
    const char* fleet = std::getenv("VEXLOR_TEST_FLEET");
    if (fleet == nullptr || *fleet == '\0') GTEST_SKIP() << "VEXLOR_TEST_FLEET is not set";
    std::stringstream in(fleet);
    for (std::string ip; std::getline(in, ip, ',');) m_fleet.push_back(ip);
    m_folder = std::filesystem::temp_directory_path() /
               ("vexlor-win-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(win::RegisterWindowClasses(GetModuleHandleW(nullptr)));
}

void MainWindowTest::open(int uiLanguage, const std::function<void(win::WndOptions&)>& adjust) {
    // The interface language the window starts in comes from its settings file.
    const std::filesystem::path ini = m_folder / "Farseer.ini";
    std::ofstream(ini) << "[OPTION]\nLANGUAGE=" << uiLanguage << "\n";
    win::WndOptions options;
    // The only adapter is loopback, where the simulator's devices listen.
    options.adapters = std::vector<NetCardEntry>{{"lo", "127.0.0.1", "255.0.0.0", "", "", ""}};
    options.gatewayIfNone = "127.0.0.1";
    options.settingsPath = ini.string();
    options.journalPath = m_journalPath;
    if (adjust) adjust(options);
    std::atomic<HWND> created{nullptr};
    std::atomic<bool> failed{false};
    // The window object lives on this thread's stack, so it lasts as long as the message loop;
    // options are copied in, while created and failed are written only before the loop starts,
    // which open waits for.
    m_ui = std::thread([options, &created, &failed] {
        win::CVexlorWnd window(options);
        HWND hwnd = window.Create(GetModuleHandleW(nullptr), SW_SHOW);
        if (!hwnd) {
            failed = true;
            return;
        }
        created = hwnd;
        MSG msg;
        // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop and with it the
        // thread.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return created.load() != nullptr || failed; }));
    ASSERT_FALSE(failed.load());
    m_window = created;
    // The driver needs the id of the thread the window was created on to enumerate that thread's
    // boxes.
    m_uiThread = GetWindowThreadProcessId(m_window, nullptr);
    m_driver = std::make_unique<WindowDriver>(m_window, m_uiThread);
}

void MainWindowTest::TearDown() {
    close();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

void MainWindowTest::close() {
    if (m_window && m_driver) {
        // Boxes left open (a failed test) would hold the close.
        while (HWND box = m_driver->findBox()) {
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            WaitFor([&] { return !IsWindow(box); }, 5s);
        }
        // join then waits until the UI thread's loop has ended.
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    }
    if (m_ui.joinable()) m_ui.join();
    // With m_window cleared and the thread joined, a second close does nothing, and open may start
    // a new window.
    m_window = nullptr;
}

void MainWindowTest::searchFleet() {
    ASSERT_TRUE(m_driver->press(win::kIdSearch));
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& ip : m_fleet)
            if (rowOf(ip) < 0) return false;
        // Search being enabled again marks the end of the search, so every address being listed is
        // not enough on its own.
        return m_driver->enabled(win::kIdSearch);
    })) << "the fleet was not listed: "
        << m_driver->rows(win::kIdList) << " rows; " << m_driver->text(win::kIdStatusLine)
        << "; box " << (m_driver->findBox() ? WindowDriver::boxText(m_driver->findBox()) : "none");
}

int MainWindowTest::rowOf(const std::string& ip) const {
    for (int r = 0; r < m_driver->rows(win::kIdList); ++r)
        if (m_driver->cell(win::kIdList, r, 1) == ip) return r;
    return -1;
}

}  // namespace vexlor::testing

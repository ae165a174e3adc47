// vexlor.exe: the Win32 front end.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <string>

#include "discovery/net_card_info.h"
#include "frontend/demo_pool.h"
#include "sim/demo_fleet.h"
#include "trace/trace.h"
#include "uidwriter/uid_writer_work.h"
#include "win/main_window.h"
#include "win/wide.h"

using namespace vexlor;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool demo = false;
    int demoDevices = 5;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--demo")
            demo = true;
        else if (a == L"--demo-devices" && i + 1 < argc)
            demoDevices = std::max(1, std::min(250, _wtoi(argv[++i])));
        else if (a == L"--trace")
            EnableTrace();
    }
    LocalFree(argv);
    if (!win::RegisterWindowClasses(instance)) return 1;

    win::WndOptions options;
    std::unique_ptr<sim::CDemoFleet> fleet;
    std::filesystem::path demoFolder;
    if (demo) {
        // Simulated devices on loopback and only the loopback adapter: a demo never searches
        // or sends on a real network.
        fleet = std::make_unique<sim::CDemoFleet>();
        std::string why;
        if (!fleet->start(demoDevices, &why))
            MessageBoxW(nullptr, win::Wide("demo: " + why).c_str(), L"Vexlor", MB_OK);
        const sim::DemoSetup setup = fleet->setup();
        options.startAdapterIp = setup.adapterIp;
        options.gatewayIfNone = setup.gateway;
        options.journalPath = "";  // the simulated devices end with the process
        options.adapters =
            std::vector<NetCardEntry>{{"lo", setup.adapterIp, setup.mask, "", "", ""}};
        // A sample pool for the UID writer window, written afresh in a folder of this run.
        demoFolder = std::filesystem::temp_directory_path() /
                     ("vexlor-demo-" + std::to_string(GetCurrentProcessId()));
        options.uidWriterWorkbook =
            frontend::WriteDemoPool(demoFolder.string(), frontend::kDemoPoolIdentities, &why);
        if (options.uidWriterWorkbook.empty())
            MessageBoxW(nullptr, win::Wide("demo: no sample pool: " + why).c_str(), L"Vexlor",
                        MB_OK);
    }
    int code = 0;
    {
        win::CVexlorWnd window(options);
        if (!window.Create(instance, show)) return 1;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Tab moves between controls; Enter never closes the window (the dialog manager
            // would press OK, id 1, for want of a default button).
            const bool enter = msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN;
            if (enter || !IsDialogMessageW(GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        code = int(msg.wParam);
    }
    // A closed UID writer window's jobs end on their own thread: before the demo's devices go.
    WaitForUidWriterWork(std::chrono::seconds(30));
    if (!demoFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(demoFolder, ec);
    }
    return code;
}

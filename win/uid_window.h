#pragma once
// The UID writer window in Win32, opened by the main window's "Write UID" button.
#include <windows.h>

#include <string>
#include <vector>

#include "discovery/net_card_info.h"
#include "maintenance/maintenance_options.h"

namespace vexlor::win {

struct UidWindowOptions {
    int uiLanguage = 1;
    std::vector<NetCardEntry> adapters;  // the main window's, in its order
    int startAdapter = 0;
    std::string gatewayIfNone;
    std::string broadcastAddress;
    MaintenanceOptions maintenance;
    std::string workbook;  // the pool to start with (the demo's sample pool), empty: none
};

inline constexpr const wchar_t* kUidClass = L"VexlorUidWriterWindow";

bool RegisterUidWindowClass(HINSTANCE instance);
// Opens the window (modeless, owned by `owner`); false when it cannot.
bool OpenUidWindow(HINSTANCE instance, HWND owner, const UidWindowOptions& options);

}  // namespace vexlor::win

#pragma once
// The per-monitor dpi functions of Windows 10, looked up at run time so that the windows also
// start where they are missing (then everything is at the system's dpi).
#include <windows.h>

namespace vexlor::win {

UINT DpiOf(HWND window);
// The message font and the other metrics of the non-client area at `dpi`.
NONCLIENTMETRICSW MetricsForDpi(UINT dpi);
// The window size for a client area of `client` at `dpi`.
void AdjustForDpi(RECT* client, DWORD style, UINT dpi);

}  // namespace vexlor::win

/*
 * Gets a window's DPI, nonclient metrics and window-size adjustment. Each function uses the
 * per-DPI user32 function when the running system exports it and the system-wide one otherwise.
 * Each address is looked up once and kept in a function-local static.
 */
#include "win/dpi.h"

namespace vexlor::win {

namespace {
template <typename F>
F user32(const char* name) {
    // Cast through void*. A name that user32 does not export gives null, which each caller tests.
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}
}  // namespace

UINT DpiOf(HWND window) {
    using Fn = UINT(WINAPI*)(HWND);
    static const Fn forWindow = user32<Fn>("GetDpiForWindow");
    if (forWindow) return forWindow(window);
    HDC dc = GetDC(window);
    // The fallback is the horizontal DPI of the window's device context.
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(window, dc);
    return UINT(dpi);
}

NONCLIENTMETRICSW MetricsForDpi(UINT dpi) {
    using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const Fn forDpi = user32<Fn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // The fallback also runs when the per-DPI call fails; the metrics start zeroed, with cbSize
    // set.
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    return metrics;
}

void AdjustForDpi(RECT* client, DWORD style, UINT dpi) {
    using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const Fn forDpi = user32<Fn>("AdjustWindowRectExForDpi");
    // Both paths pass no menu and an extended style of 0.
    if (!forDpi || !forDpi(client, style, FALSE, 0, dpi))
        AdjustWindowRectEx(client, style, FALSE, 0);
}

}  // namespace vexlor::win

#pragma once
// What both Win32 windows share: the handle, the dpi and the message font at it, sizes in
// pixels at 96 dpi scaled to the window's dpi, and the messages every window handles alike
// (a new size, a new dpi, a job's message).
#include <windows.h>

#include <string_view>

namespace vexlor::win {

// Registers a window class of the program (arrow cursor, dialog background, the program's
// icon); true when it is registered, now or before.
bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc);

class CWindowBase {
  protected:
    CWindowBase() = default;
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    HWND item(int id) const { return GetDlgItem(m_hWnd, id); }
    int px(int units96) const { return MulDiv(units96, int(m_dpi), 96); }
    // The message font at the window's dpi on every control, then the layout.
    void applyFont();
    virtual void layout() = 0;
    // A job's message (kMsgNotify), shown on the window's thread.
    virtual void showMessage(std::string_view text) = 0;
    // WM_SIZE, WM_DPICHANGED and kMsgNotify; whether `msg` was one of them.
    bool handleShared(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    HINSTANCE m_instance = nullptr;
    UINT m_dpi = 96;
    HFONT m_font = nullptr;
};

}  // namespace vexlor::win

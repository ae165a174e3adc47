/*
 * Registers the window classes and implements the shared part of CWindowBase: the font the window
 * owns, and the size, dpi and job messages that derived windows route through handleShared.
 */
#include "win/window_base.h"

#include <memory>
#include <string>

#include "win/win_common.h"
#include "win/win_notifier.h"

namespace vexlor::win {

bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(128));  // vexlor.rc
    wc.lpszClassName = name;
    // A class already registered still returns true, so each window may register the same name.
    return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

CWindowBase::~CWindowBase() {
    if (m_font) DeleteObject(m_font);
}

void CWindowBase::applyFont() {
    m_font = ApplyMessageFont(m_hWnd, m_dpi, m_font);
    layout();
}

bool CWindowBase::handleShared(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SIZE:
            layout();
            return true;
        case WM_DPICHANGED:
            m_dpi = HIWORD(wParam);
            applyFont();
            MoveToSuggested(m_hWnd, lParam);
            return true;
        case kMsgNotify: {
            // The unique_ptr takes over the string that CWinNotifier posted and frees it even if
            // showMessage throws.
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
            showMessage(*text);
            return true;
        }
    }
    return false;
}

}  // namespace vexlor::win

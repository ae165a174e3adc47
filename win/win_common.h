#pragma once
// Pieces both Win32 windows share: the window object behind a handle, the message font at the
// window's dpi, the move that WM_DPICHANGED suggests, message boxes one at a time, the
// open-file dialog.
#include <windows.h>

#include <deque>
#include <string>
#include <string_view>

namespace vexlor::win {

// The object given to CreateWindowExW, kept with the window from WM_NCCREATE on; null before.
template <typename T>
T* WindowObject(HWND hwnd, UINT msg, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Sets the message font at `dpi` on every child of `parent`; returns it after deleting `old`.
HFONT ApplyMessageFont(HWND parent, UINT dpi, HFONT old);
// WM_DPICHANGED: the window takes the rectangle Windows suggests (lParam).
void MoveToSuggested(HWND window, LPARAM suggested);
// The text of a control, UTF-8.
std::string ControlText(HWND control);
// The open-file dialog for one kind of file; the chosen path, empty when cancelled.
std::wstring ChooseOpenFile(HWND owner, const wchar_t* filter);
// The save-file dialog (asks before replacing a file); `extension` is added to a name
// without one. The chosen path, empty when cancelled.
std::wstring ChooseSaveFile(HWND owner, const wchar_t* filter, const wchar_t* extension);

// Message boxes of a window, one at a time: a box asked for while another is open is shown
// when that one is closed (a batch's failures one after the other, never nested).
class CBoxQueue {
  public:
    void show(HWND owner, std::string_view text, const std::wstring& caption);

  private:
    std::deque<std::string> m_waiting;
    bool m_open = false;
};

}  // namespace vexlor::win

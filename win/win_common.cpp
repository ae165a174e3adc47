/*
 * Win32 helpers the windows share: a message font at a given dpi pushed to every child, the move
 * to the rectangle WM_DPICHANGED suggests, control text as UTF-8, the common open and save
 * dialogs, and a queue that shows message boxes one after another.
 */
#include "win/win_common.h"

// after windows.h
#include <commdlg.h>

#include "win/dpi.h"
#include "win/wide.h"

namespace vexlor::win {

HFONT ApplyMessageFont(HWND parent, UINT dpi, HFONT old) {
    NONCLIENTMETRICSW metrics = MetricsForDpi(dpi);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    // Only direct children are walked, and each gets the new font before the old one is deleted,
    // so no control is left holding a deleted handle.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (old) DeleteObject(old);
    return font;
}

void MoveToSuggested(HWND window, LPARAM suggested) {
    const RECT* r = reinterpret_cast<const RECT*>(suggested);
    SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ControlText(HWND control) {
    const int n = GetWindowTextLengthW(control);
    // The extra slot is for the terminator GetWindowTextW writes; resize drops it before
    // conversion.
    std::wstring t(size_t(n) + 1, L'\0');
    GetWindowTextW(control, t.data(), n + 1);
    t.resize(size_t(n));
    return Utf8(t);
}

namespace {
std::wstring chooseFile(HWND owner, const wchar_t* filter, const wchar_t* extension, bool save) {
    wchar_t file[MAX_PATH] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = extension;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    // Cancelling and failing both give an empty path; the buffer holds at most MAX_PATH
    // characters.
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    return chosen ? std::wstring(file) : std::wstring();
}
}  // namespace

std::wstring ChooseOpenFile(HWND owner, const wchar_t* filter) {
    return chooseFile(owner, filter, nullptr, false);
}

std::wstring ChooseSaveFile(HWND owner, const wchar_t* filter, const wchar_t* extension) {
    return chooseFile(owner, filter, extension, true);
}

void CBoxQueue::show(HWND owner, std::string_view text, const std::wstring& caption) {
    m_waiting.emplace_back(text);
    if (m_open) return;  // shown when the open box is closed
    m_open = true;
    // MessageBoxW runs a modal loop, so a show() reached from inside it only queues its text, and
    // this loop drains it before m_open clears.
    while (!m_waiting.empty()) {
        const std::wstring wide = Wide(m_waiting.front());
        m_waiting.pop_front();
        MessageBoxW(owner, wide.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
    }
    m_open = false;
}

}  // namespace vexlor::win

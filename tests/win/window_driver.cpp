/*
 * Implements WindowDriver: each call turns one user action or query into Win32 messages to a
 * control of a window whose UI thread runs elsewhere. Queries use SendMessage, so they return that
 * thread's answer. Presses, clicks and menu requests are posted, so the caller never blocks on a
 * modal box or dialog they open. Waiting goes through WaitFor, and message boxes, file dialogs and
 * popup menus are found by enumerating the UI thread's top-level windows by class.
 */
#include "tests/win/window_driver.h"

#include <commctrl.h>

#include <thread>

#include "win/wide.h"

namespace vexlor::testing {

std::string Narrow(const std::wstring& wide) {
    return win::Utf8(wide);
}

// Checks `done` before any sleep, so it runs at least once even with a zero limit, and a condition
// that already holds returns true at once; after that it is polled every 20 ms, so the default 20
// s limit allows roughly a thousand polls.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

namespace {
std::string windowText(HWND w) {
    // Text longer than 2047 characters is cut to fit the buffer.
    wchar_t buf[2048] = L"";
    // WM_GETTEXT, sent: the UI thread answers it even inside a message box's loop.
    SendMessageW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf));
    return Narrow(buf);
}
}  // namespace

std::string WindowDriver::text(int id) const {
    return windowText(control(id));
}

std::string WindowDriver::address(int id) const {
    DWORD a = 0;
    if (SendMessageW(control(id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a)) != 4) return {};
    return std::to_string(FIRST_IPADDRESS(a)) + "." + std::to_string(SECOND_IPADDRESS(a)) + "." +
           std::to_string(THIRD_IPADDRESS(a)) + "." + std::to_string(FOURTH_IPADDRESS(a));
}

bool WindowDriver::press(int id) const {
    HWND button = control(id);
    // A disabled button cannot be pressed. What a press sends the owner, posted (BM_CLICK
    // goes through the mouse capture, which Wine grants only to the active window).
    if (button == nullptr || !IsWindowEnabled(button)) return false;
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    // True only means the message was posted; the owner handles it later on its own thread.
    return true;
}

void WindowDriver::pick(int comboId, int index) const {
    HWND combo = control(comboId);
    // CB_SETCURSEL does not notify the owner by itself, hence the posted CBN_SELCHANGE that
    // follows.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    // What a user's choice sends the owner.
    PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

void WindowDriver::tick(int buttonId, bool ticked) const {
    const bool now = SendMessageW(control(buttonId), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Nothing is sent when the box already shows `ticked`, so the owner hears only of real
    // changes.
    if (now == ticked) return;
    // A click on a tick box changes its tick, then tells the owner.
    SendMessageW(control(buttonId), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    press(buttonId);
}

int WindowDriver::rows(int listId) const {
    return int(SendMessageW(control(listId), LVM_GETITEMCOUNT, 0, 0));
}

std::string WindowDriver::cell(int listId, int row, int column) const {
    wchar_t buf[256] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    // Text past 255 characters is cut.
    item.cchTextMax = 256;
    SendMessageW(control(listId), LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(buf);
}

void WindowDriver::tickRow(int listId, int row, bool ticked) const {
    // The tick box's state image, as a click on it or Space sets it.
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // In a list view with tick boxes, state image 1 is the empty box and 2 the ticked one; checked
    // reads the same index back.
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    SendMessageW(control(listId), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

bool WindowDriver::checked(int listId, int row) const {
    const UINT state =
        UINT(SendMessageW(control(listId), LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK));
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

void WindowDriver::selectRow(int listId, int row) const {
    LVITEMW item{};
    // Focus is set along with the selection, as a click gives both.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(control(listId), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

std::string WindowDriver::chooseFile(int browseId, const std::string& path) const {
    if (!press(browseId)) return "the button is disabled";
    return fillFileDialog(path);
}

std::string WindowDriver::fillFileDialog(const std::string& path) const {
    HWND dialog = nullptr;
    // Any visible dialog of the UI thread counts, so the file dialog is taken to be the first one
    // that appears within 20 s.
    if (!WaitFor([&] { return (dialog = findBox()) != nullptr; })) return "no dialog came";
    // The file name box of the open-file dialog (cmb13; edt1 in the old style), then Open.
    HWND name = GetDlgItem(dialog, 0x47C);
    if (!name) name = GetDlgItem(dialog, 0x480);
    if (!name) return "a dialog without a file name box: " + boxText(dialog);
    const std::wstring wide = win::Wide(path);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (WaitFor([&] { return !IsWindow(dialog); })) return {};
    // When the dialog outlives the wait, another dialog it raised may say why; the file dialog
    // itself is left out of that search.
    HWND box = findBox(dialog);
    return "the dialog stayed open" + (box ? ": " + boxText(box) : std::string());
}

HWND WindowDriver::findBox(HWND except) const {
    struct Search {
        HWND except;
        HWND found = nullptr;
    } search{except};
    // EnumThreadWindows visits only the UI thread's top-level windows; #32770 is the dialog class
    // shared by message boxes and the open-file dialog, so either is found, and the search stops
    // at the first match.
    EnumThreadWindows(
        m_thread,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t cls[64] = L"";
            GetClassNameW(w, cls, 64);
            if (w != s->except && IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void WindowDriver::clickCell(int listId, int row, int column, bool shift) const {
    HWND list = control(listId);
    RECT r{};
    // LVM_GETSUBITEMRECT takes its input in the rect, top carrying the column and left the LVIR_
    // flag; on return it holds the cell's bounds in the list's client coordinates.
    r.top = column;
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    // The click lands on the cell's centre: bounds 10..110 by 20..40 give the point (60, 30).
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const WPARAM keys = shift ? MK_SHIFT : 0;
    // MK_LBUTTON is reported only in the button-down message, as the mouse sends it; Shift goes
    // into both.
    PostMessageW(list, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, keys, at);
}

void WindowDriver::clickHeader(int listId, int column) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(control(listId), LVM_GETHEADER, 0, 0));
    RECT r{};
    // The header item's rect is in the header's own client coordinates, where the posted click is
    // aimed.
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
}

HWND WindowDriver::openContextMenu(int listId) const {
    HWND list = control(listId);
    // Coordinates of -1, -1 mark a context menu asked for from the keyboard; wParam names the list
    // as the window the menu is for.
    PostMessageW(m_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
    HWND popup = nullptr;
    const bool shown = WaitFor([&] {
        EnumThreadWindows(
            m_thread,
            [](HWND w, LPARAM p) -> BOOL {
                wchar_t cls[64] = L"";
                GetClassNameW(w, cls, 64);
                // #32768 is the class of popup menu windows; the first visible one of the UI
                // thread is taken.
                if (IsWindowVisible(w) && std::wstring(cls) == L"#32768") {
                    *reinterpret_cast<HWND*>(p) = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&popup));
        return popup != nullptr;
    });
    return shown ? popup : nullptr;
}

std::vector<WindowDriver::MenuEntry> WindowDriver::contextMenu(int listId) const {
    std::vector<MenuEntry> entries;
    HWND popup = openContextMenu(listId);
    if (!popup) return entries;
    // MN_GETHMENU gives the menu behind the popup window, whose entries are then read by position.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = L"";
        GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        entries.push_back(
            {GetMenuItemID(menu, i), Narrow(text), !(state & (MF_GRAYED | MF_DISABLED))});
    }
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    // Whether the popup closed within 5 s is not checked; the entries are returned either way.
    WaitFor([&] { return !IsWindowVisible(popup); }, 5s);
    return entries;
}

std::string WindowDriver::boxText(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND w, LPARAM p) -> BOOL {
            wchar_t cls[64] = L"";
            GetClassNameW(w, cls, 64);
            // Only Static children are read, so button captions stay out; empty texts are skipped
            // and the rest are joined with no separator.
            if (std::wstring(cls) == L"Static") {
                const std::string t = windowText(w);
                if (!t.empty()) *reinterpret_cast<std::string*>(p) += t;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

std::optional<std::string> WindowDriver::takeBox(std::chrono::milliseconds limit,
                                                 int answer) const {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = findBox()) != nullptr; }, limit)) return std::nullopt;
    // The text is read before the answer is posted, because the box is destroyed once it handles
    // it.
    const std::string text = boxText(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    // A box that has not closed after 5 s still yields its text.
    WaitFor([&] { return !IsWindow(box); }, 5s);
    return text;
}

}  // namespace vexlor::testing

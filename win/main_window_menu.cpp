// The device list's context menu (copy the selected rows, export the list to CSV, tick the
// devices that failed), the order shown (a header click sorts by that column), the clicks
// that tick rows (a shift-click ticks a range), a row's tool tip, and the about box. What each
// does comes from frontend/list_actions.h, as in the Qt window.
#include <windowsx.h>

#include <cstring>
#include <filesystem>

#include "discovery/device_marks.h"
#include "frontend/list_actions.h"
#include "text/batch_text.h"
#include "text/window_text.h"
#include "win/main_window.h"
#include "win/wide.h"

namespace vexlor::win {

namespace {

int hitRow(HWND list, POINT client, bool* onCheckBox = nullptr) {
    LVHITTESTINFO hit{};
    hit.pt = client;
    const int row = int(SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (onCheckBox) *onCheckBox = row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0;
    return row;
}

std::wstring cellText(HWND list, int row, int column) {
    wchar_t text[256] = L"";
    ListView_GetItemText(list, row, column, text, 256);
    return text;
}

}  // namespace

void CVexlorWnd::installListHooks() {
    HWND list = item(kIdList);
    SetWindowSubclass(list, &CVexlorWnd::ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // One tool over the whole list; its text is the row under the mouse (OnTipText).
    m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd,
                            nullptr, m_instance, nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(m_tip, TTM_SETMAXTIPWIDTH, 0, px(480));  // several lines
    // The about box from the system menu.
    if (HMENU system = GetSystemMenu(m_hWnd, FALSE)) {
        const std::wstring about = Wide(WindowTextOf(WindowText::About, 1));
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, kIdmAboutBox, about.c_str());
    }
}

LRESULT CALLBACK CVexlorWnd::ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR selfPtr) {
    auto* self = reinterpret_cast<CVexlorWnd*>(selfPtr);
    if (msg == WM_LBUTTONDOWN) {
        frontend::ListClick click;
        click.row = hitRow(list, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &click.onCheckBox);
        click.shift = (wParam & MK_SHIFT) != 0;
        // The list toggles a tick box and selects the row first.
        const LRESULT result = DefSubclassProc(list, msg, wParam, lParam);
        self->OnListClick(click);
        return result;
    }
    if (msg == WM_MOUSEMOVE)
        self->OnListHover(hitRow(list, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(list, &CVexlorWnd::ListProc, 1);
    return DefSubclassProc(list, msg, wParam, lParam);
}

void CVexlorWnd::OnListClick(const frontend::ListClick& click) {
    HWND list = item(kIdList);
    const bool selectAll = SendMessageW(item(kIdSelectAll), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const frontend::ClickTicks ticks =
        frontend::TicksOfClick(click, m_clickAnchor, ListView_GetItemCount(list), selectAll);
    if (ticks.clearSelectAll) SendMessageW(item(kIdSelectAll), BM_SETCHECK, BST_UNCHECKED, 0);
    m_filling = true;  // one status line for the whole range
    for (int row : ticks.tick) ListView_SetCheckState(list, row, TRUE);
    m_filling = false;
    m_clickAnchor = ticks.anchor;
    updateStatusLine();
}

void CVexlorWnd::OnListMenu(int x, int y) {
    HWND list = item(kIdList);
    if (x == -1 && y == -1) {  // the menu key: at the focused row, else the list's corner
        RECT r{};
        const int row = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
        if (row < 0 || !ListView_GetItemRect(list, row, &r, LVIR_LABEL)) r = {px(8), px(8)};
        POINT p{r.left, r.bottom};
        ClientToScreen(list, &p);
        x = p.x, y = p.y;
    }
    const int lang = m_nUiLanguage;
    const bool selected = ListView_GetSelectedCount(list) > 0;
    const bool rows = ListView_GetItemCount(list) > 0;
    const bool failed = !m_jobs->busy() && !m_statuses.failedRows(m_CamInfos.m_CamInfos).empty();
    HMENU menu = CreatePopupMenu();
    auto add = [&](int id, WindowText text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), UINT_PTR(id),
                    Wide(WindowTextOf(text, lang)).c_str());
    };
    add(kIdMenuCopy, WindowText::MenuCopy, selected);
    add(kIdMenuExportCsv, WindowText::MenuExportCsv, rows);
    add(kIdMenuTickFailed, WindowText::MenuTickFailed, failed);
    // The chosen entry comes as WM_COMMAND, as a button's press does.
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON, x, y, m_hWnd, nullptr);
    DestroyMenu(menu);
}

void CVexlorWnd::copySelectedRows() {
    HWND list = item(kIdList);
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    std::vector<frontend::Row> rows;  // in the order shown
    for (int r = ListView_GetNextItem(list, -1, LVNI_SELECTED); r >= 0;
         r = ListView_GetNextItem(list, r, LVNI_SELECTED)) {
        frontend::Row& cells = rows.emplace_back();
        for (int c = 0; c < columns; ++c) cells.push_back(Utf8(cellText(list, r, c)));
    }
    std::wstring text;
    for (wchar_t ch : Wide(frontend::RowsAsText(rows))) {
        if (ch == L'\n') text += L'\r';  // the clipboard's line ends
        text += ch;
    }
    if (!OpenClipboard(m_hWnd)) return;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

void CVexlorWnd::exportCsv() {
    const std::wstring path = ChooseSaveFile(m_hWnd, L"CSV (*.csv)\0*.csv\0", L"csv");
    if (path.empty()) return;
    if (!frontend::SaveListCsv(std::filesystem::path(path), m_CamInfos.m_CamInfos))
        showMessage(FillArgs(WindowTextOf(WindowText::ExportFailed, m_nUiLanguage), {Utf8(path)}));
}

void CVexlorWnd::OnColumnClick(int column) {
    m_sortDirection = frontend::NextSortDirection(m_sortDirection, column == m_sortColumn);
    m_sortColumn = m_sortDirection == frontend::SortDirection::None ? -1 : column;
    m_clickAnchor = -1;  // a row as shown: meaningless in the new order
    sortList();
}

// Sorted by the texts shown (a status, a version note...); unsorted: the order of the search.
void CVexlorWnd::sortList() {
    HWND list = item(kIdList);
    const int count = ListView_GetItemCount(list);
    std::vector<size_t> rank(m_CamInfos.m_CamInfos.size());
    for (size_t d = 0; d < rank.size(); ++d) rank[d] = d;
    if (m_sortColumn >= 0) {
        std::vector<std::string> cells(rank.size());
        for (int r = 0; r < count; ++r)
            if (const size_t d = deviceOfRow(r); d < cells.size())
                cells[d] = Utf8(cellText(list, r, m_sortColumn));
        const frontend::SortKind kind = m_sortColumn == 0   ? frontend::SortKind::Number
                                        : m_sortColumn == 1 ? frontend::SortKind::Address
                                                            : frontend::SortKind::Text;
        const std::vector<size_t> order = frontend::SortedOrder(cells, kind, m_sortDirection);
        for (size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    }
    ListView_SortItems(
        list,
        [](LPARAM a, LPARAM b, LPARAM ranks) -> int {
            const auto& r = *reinterpret_cast<const std::vector<size_t>*>(ranks);
            const size_t ra = size_t(a) < r.size() ? r[size_t(a)] : size_t(a);
            const size_t rb = size_t(b) < r.size() ? r[size_t(b)] : size_t(b);
            return ra < rb ? -1 : ra > rb ? 1 : 0;
        },
        reinterpret_cast<LPARAM>(&rank));
    // The header's arrow on the sorted column.
    HWND header = ListView_GetHeader(list);
    for (int c = 0; c < Header_GetItemCount(header); ++c) {
        HDITEMW h{};
        h.mask = HDI_FORMAT;
        Header_GetItem(header, c, &h);
        h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == m_sortColumn)
            h.fmt |=
                m_sortDirection == frontend::SortDirection::Ascending ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, c, &h);
    }
}

void CVexlorWnd::OnListHover(int viewRow) {
    if (viewRow == m_tipRow) return;
    m_tipRow = viewRow;
    SendMessageW(m_tip, TTM_UPDATE, 0, 0);  // asks for the new row's text
}

void CVexlorWnd::OnTipText(NMTTDISPINFOW* info) {
    HWND list = item(kIdList);
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(list, &p);
    const size_t device = deviceOfRow(hitRow(list, p));
    m_tipText.clear();
    const std::vector<CamInfo>& devices = m_CamInfos.m_CamInfos;
    if (device < devices.size()) {
        const NetCardEntry* a = adapter();
        const std::vector<DeviceMarks> marks =
            MarkDevices(devices, a ? a->strIp : "", a ? a->strMask : "");
        m_tipText = Wide(frontend::RowTipText(
            marks[device], m_statuses.detailFor(TextOf(devices[device].szMac), m_nUiLanguage),
            m_nUiLanguage));
    }
    info->lpszText = m_tipText.data();
}

void CVexlorWnd::OnAbout() {
    MSGBOXPARAMSW box{};
    box.cbSize = sizeof(box);
    box.hwndOwner = m_hWnd;
    box.hInstance = m_instance;
    box.lpszText = L"Vexlor Version 1.0";  // a fixed text, not the file version
    box.lpszCaption = L"About Vexlor";
    box.dwStyle = MB_OK | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEW(128);
    MessageBoxIndirectW(&box);
}

}  // namespace vexlor::win

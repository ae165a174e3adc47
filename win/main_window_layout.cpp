// The main window's controls and their places: the command column takes the width it needs,
// the list takes the rest; sizes are in pixels at 96 dpi, scaled to the window's dpi.

#include <string_view>

#include "win/dpi.h"
#include "win/main_window.h"

namespace vexlor::win {

namespace {
// Pixels at 96 dpi; the margin is also the gap between the list and the command column.
constexpr int kMargin = 8;
constexpr int kColumn = 300;  // the command column
constexpr int kRow = 24;      // a field's or a button's height

// One entry of the table buildControls walks: id becomes the child's control id, passed as its
// HMENU.
struct Control {
    int id;
    const wchar_t* cls;
    DWORD style;
};
}  // namespace

// Creates each child once, in the table's order, which is also their z-order; each starts at 0,0
// and, except the IP fields, 10 by 10 until layout() places it.
void CVexlorWnd::buildControls() {
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD tick = WS_TABSTOP | BS_AUTOCHECKBOX;
    // For a combo box the height layout() gives includes the dropped list, hence heights such as
    // px(200).
    constexpr DWORD list = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    constexpr DWORD label = SS_LEFT | SS_CENTERIMAGE;
    const Control controls[] = {
        {kIdAdapterLabel, L"STATIC", label},
        {kIdAdapterBox, WC_COMBOBOXW, list},
        {kIdSelectAll, WC_BUTTONW, tick},
        {kIdTickFailed, WC_BUTTONW, button},
        {kIdList, WC_LISTVIEWW, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS},
        {kIdBatchProgress, PROGRESS_CLASSW, 0},
        {kIdBatchFigures, L"STATIC", label | SS_ENDELLIPSIS},
        {kIdStop, WC_BUTTONW, button},
        {kIdStatusLine, L"STATIC", label | SS_ENDELLIPSIS},
        {kIdIpGroup, WC_BUTTONW, BS_GROUPBOX},
        {kIdIpLabel, L"STATIC", label},
        {kIdIpField, WC_IPADDRESSW, WS_TABSTOP},
        {kIdMaskLabel, L"STATIC", label},
        {kIdMaskField, WC_IPADDRESSW, WS_TABSTOP},
        {kIdGatewayLabel, L"STATIC", label},
        {kIdGatewayField, WC_IPADDRESSW, WS_TABSTOP},
        {kIdLocalInfo, WC_BUTTONW, button},
        {kIdBatchIp, WC_BUTTONW, button},
        {kIdUpgradeGroup, WC_BUTTONW, BS_GROUPBOX},
        {kIdPathLabel, L"STATIC", label},
        {kIdPath, WC_EDITW, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
        {kIdLanguageTick, WC_BUTTONW, tick},
        {kIdDeviceLanguage, WC_COMBOBOXW, list},
        {kIdStandardTick, WC_BUTTONW, tick},
        {kIdVideoStandard, WC_COMBOBOXW, list},
        {kIdBrowse, WC_BUTTONW, button},
        {kIdUpgrade, WC_BUTTONW, button},
        {kIdReboot, WC_BUTTONW, button},
        {kIdDefault, WC_BUTTONW, button},
        {kIdUidWriter, WC_BUTTONW, button},
        {kIdSearch, WC_BUTTONW, button},
        {kIdUiLanguageLabel, L"STATIC", label},
        {kIdUiLanguage, WC_COMBOBOXW, list},
        {kIdOk, WC_BUTTONW, button},
        {kIdCancel, WC_BUTTONW, button},
    };
    for (const Control& c : controls) {
        // An IP address control places its four fields when it is made: at its final size.
        const bool address = std::wstring_view(c.cls) == WC_IPADDRESSW;
        // The IP fields start 190 px wide at 96 dpi and one row high, the size layout() gives them
        // (fieldW is 300 - 110).
        CreateWindowExW(0, c.cls, L"", WS_CHILD | WS_VISIBLE | c.style, 0, 0,
                        address ? px(kColumn - 110) : 10, address ? px(kRow) : 10, m_hWnd,
                        reinterpret_cast<HMENU>(INT_PTR(c.id)), m_instance, nullptr);
    }
    HWND listView = item(kIdList);
    // The tick boxes on each row are what tickedRows reads and OnSelectAll sets.
    ListView_SetExtendedListViewStyle(listView, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT |
                                                    LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // Six untitled columns, for number, IP, MAC, type, status and version as refillList and
    // showStatuses fill them; column 6 is added only by showAdapterColumn.
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_SUBITEM;
        column.iSubItem = c;
        column.cx = 60;
        ListView_InsertColumn(listView, c, &column);
    }
    // A range of 0 to 100, so a position is a percentage.
    SendMessageW(item(kIdBatchProgress), PBM_SETRANGE32, 0, 100);
    ShowWindow(item(kIdBatchProgress), SW_HIDE);  // until the first batch
    ShowWindow(item(kIdBatchFigures), SW_HIDE);
    // Off until updateCommands finds running jobs or failed rows.
    EnableWindow(item(kIdStop), FALSE);
    EnableWindow(item(kIdTickFailed), FALSE);
    // With no CBS_SORT, PAL is index 0, which is selected, and NTSC is index 1.
    SendMessageW(item(kIdVideoStandard), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"PAL"));
    SendMessageW(item(kIdVideoStandard), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"NTSC"));
    SendMessageW(item(kIdVideoStandard), CB_SETCURSEL, 0, 0);
    applyFont();
}

void CVexlorWnd::layout() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    // A minimized window's client area is empty; nothing is moved then.
    if (w <= 0 || h <= 0) return;
    const int m = px(kMargin), row = px(kRow), col = px(kColumn);
    auto place = [this](int id, int x, int y, int cx, int cy) {
        MoveWindow(item(id), x, y, cx, cy, TRUE);
    };
    // The list and what stands above and under it.
    const int left = w - col - 3 * m;
    place(kIdAdapterLabel, m, m, px(90), row);
    place(kIdAdapterBox, m + px(92), m, left - px(92), px(200));
    place(kIdSelectAll, m, m + row + px(4), px(160), row);
    // Its right edge, m + left, lines up with the list's right edge.
    place(kIdTickFailed, m + left - px(170), m + row + px(4), px(170), row);
    const int listTop = m + 2 * row + px(10);
    // Rows stack up from the bottom: with h = 700 at 96 dpi, bottomRow = 666, statusY = 638,
    // batchY = 612, and the list, from listTop = 66, is 612 - 4 - 66 = 542 high.
    const int bottomRow = h - m - px(26);
    const int statusY = bottomRow - px(8) - px(20);
    const int batchY = statusY - row - px(2);
    place(kIdList, m, listTop, left, batchY - px(4) - listTop);
    place(kIdBatchProgress, m, batchY + px(3), px(120), row - px(6));
    place(kIdStop, m + left - px(90), batchY, px(90), row);
    // Fills the span between the bar (120 + 8) and Stop (90 + 6).
    place(kIdBatchFigures, m + px(128), batchY, left - px(128) - px(96), row);
    place(kIdStatusLine, m, statusY, left, px(20));

    // The command column: the IP group, the upgrade group, restart, factory default, UID.
    const int x = w - col - m, inner = x + px(10), fieldX = x + px(100);
    const int fieldW = col - px(110);
    int y = m;
    place(kIdIpGroup, x, y, col, px(182));
    const int ipRows[] = {kIdIpLabel,   kIdIpField,      kIdMaskLabel,
                          kIdMaskField, kIdGatewayLabel, kIdGatewayField};
    for (int i = 0; i < 3; ++i) {
        // Pairs 28 apart, the first 22 below the group's top to clear its caption.
        place(ipRows[2 * i], inner, y + px(22) + i * px(28), px(88), row);
        place(ipRows[2 * i + 1], fieldX, y + px(22) + i * px(28), fieldW, row);
    }
    place(kIdLocalInfo, x + col - px(10) - px(180), y + px(112), px(180), row + px(2));
    place(kIdBatchIp, x + col - px(10) - px(180), y + px(144), px(180), row + px(2));
    y += px(190);
    place(kIdUpgradeGroup, x, y, col, px(150));
    place(kIdPathLabel, inner, y + px(22), px(88), row);
    place(kIdPath, fieldX, y + px(22), fieldW, row);
    place(kIdLanguageTick, inner, y + px(50), px(88), row);
    place(kIdDeviceLanguage, fieldX, y + px(50), fieldW, px(300));
    place(kIdStandardTick, inner, y + px(78), px(88), row);
    place(kIdVideoStandard, fieldX, y + px(78), fieldW, px(120));
    // Browse spans col - 240 to col - 160 from x, leaving 10 before Upgrade, which ends 10 inside
    // the group.
    place(kIdBrowse, x + col - px(10) - px(230), y + px(112), px(80), row + px(2));
    place(kIdUpgrade, x + col - px(10) - px(140), y + px(112), px(140), row + px(2));
    y += px(158);
    place(kIdReboot, x, y, px(240), row + px(2));
    place(kIdDefault, x, y + px(32), col, row + px(2));
    place(kIdUidWriter, x, y + px(72), px(140), row + px(2));

    // The bottom row.
    place(kIdSearch, m, bottomRow, px(90), px(26));
    place(kIdUiLanguageLabel, m + px(110), bottomRow, px(60), px(26));
    place(kIdUiLanguage, m + px(172), bottomRow + px(1), px(130), px(120));
    // OK sits 100 left of Cancel: its own 90 plus a 10 gap.
    place(kIdCancel, w - m - px(90), bottomRow, px(90), px(26));
    place(kIdOk, w - m - px(190), bottomRow, px(90), px(26));
}

}  // namespace vexlor::win

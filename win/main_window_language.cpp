// The main window's interface language and size in Farseer.ini, and the texts of its controls.

#include "maintenance/language_names.h"
#include "settings/window_settings.h"
#include "text/batch_text.h"
#include "text/fleet_text.h"
#include "text/lang_text.h"
#include "text/window_text.h"
#include "win/dpi.h"
#include "win/main_window.h"
#include "win/wide.h"

namespace vexlor::win {

namespace {
// Converts the UTF-8 text to UTF-16 before setting it.
void setText(HWND control, std::string_view text) {
    SetWindowTextW(control, Wide(text).c_str());
}
}  // namespace

std::string CVexlorWnd::langText(int id) const {
    return std::string(GetLangText(id, m_nUiLanguage));
}

void CVexlorWnd::LoadSettings() {
    // With no path given, InitPos finds the default Farseer.ini; tests pass a file of their own.
    if (m_options.settingsPath.empty())
        m_ini.InitPos();
    else
        m_ini.SetFileName(m_options.settingsPath);
    // Read only after the file has been chosen.
    m_nUiLanguage = ReadUiLanguage(m_ini);
}

// The size the window had when it was last closed (bounded by the screen), else the design's
// 605 x 322 dialog units (907 x 563 pixels at 96 dpi).
void CVexlorWnd::RestoreWindowSize() {
    const auto saved = ReadWindowSize(m_ini);
    int w = saved ? saved->width : 0, h = saved ? saved->height : 0;
    if (!saved) {
        // A client size in pixels that px scales to the window's dpi; AdjustForDpi then adds the
        // frame and title at that dpi.
        RECT r{0, 0, px(907), px(563)};
        AdjustForDpi(&r, WS_OVERLAPPEDWINDOW, m_dpi);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // Clamped to the work area of the nearest monitor. For example, a stored width of 2000 on a
    // work area 1920 wide gives 1920.
    w = std::min<int>(w, monitor.rcWork.right - monitor.rcWork.left);
    h = std::min<int>(h, monitor.rcWork.bottom - monitor.rcWork.top);
    // SWP_NOMOVE keeps the position that CW_USEDEFAULT gave.
    SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CVexlorWnd::SaveWindowSize() {
    RECT r{};
    // A minimized window's rectangle is not its working size, so nothing is written then, nor when
    // the rectangle cannot be read.
    if (IsIconic(m_hWnd) || !GetWindowRect(m_hWnd, &r)) return;
    WriteWindowSize(m_ini, {r.right - r.left, r.bottom - r.top});
}

void CVexlorWnd::FillLanguageBoxes() {
    HWND ui = item(kIdUiLanguage);
    SendMessageW(ui, CB_RESETCONTENT, 0, 0);
    // The order of these two entries gives the indexes that m_nUiLanguage stores and CB_SETCURSEL
    // selects.
    SendMessageW(ui, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide("简体中文").c_str()));
    SendMessageW(ui, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English"));
    SendMessageW(ui, CB_SETCURSEL, WPARAM(m_nUiLanguage), 0);
    HWND device = item(kIdDeviceLanguage);
    for (std::string_view name : LanguageNames())
        SendMessageW(device, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    // The device language starts on the first name; RunBatchWorker sends it only when its tick box
    // is checked.
    SendMessageW(device, CB_SETCURSEL, 0, 0);
}

void CVexlorWnd::OnUiLanguageChange() {
    const LRESULT index = SendMessageW(item(kIdUiLanguage), CB_GETCURSEL, 0, 0);
    // Rejects CB_ERR (nothing selected) and any index that is not one of the two languages, so
    // m_nUiLanguage and the ini keep a valid value.
    if (index != kLangChinese && index != kLangEnglish) return;
    m_nUiLanguage = int(index);
    WriteUiLanguage(m_ini, m_nUiLanguage);
    ApplyLanguage();
}

void CVexlorWnd::ApplyLanguage() {
    // Pairs of language-text id and control id; the interface language label reuses text 10, the
    // same text as the language tick box.
    const std::pair<int, int> texts[] = {
        {1, kIdAdapterLabel}, {2, kIdIpGroup},       {3, kIdIpLabel},         {4, kIdMaskLabel},
        {5, kIdGatewayLabel}, {6, kIdLocalInfo},     {7, kIdBatchIp},         {8, kIdUpgradeGroup},
        {9, kIdPathLabel},    {10, kIdLanguageTick}, {11, kIdStandardTick},   {12, kIdBrowse},
        {13, kIdUpgrade},     {14, kIdReboot},       {15, kIdDefault},        {16, kIdOk},
        {17, kIdCancel},      {18, kIdSearch},       {10, kIdUiLanguageLabel}};
    for (const auto& [text, id] : texts) setText(item(id), langText(text));
    setText(item(kIdSelectAll), WindowTextOf(WindowText::SelectAll, m_nUiLanguage));
    setText(item(kIdUidWriter), WindowTextOf(WindowText::UidWriter, m_nUiLanguage));
    setText(item(kIdTickFailed), BatchText(BatchTextId::TickFailedButton, m_nUiLanguage));
    setText(item(kIdStop), BatchText(BatchTextId::StopButton, m_nUiLanguage));
    // The list's headers: number, IP, MAC, type, status, version.
    const int headers[] = {19, 20, 21, 22, 44, 23};
    for (int c = 0; c < 6; ++c) {
        std::wstring text = Wide(langText(headers[c]));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text.data();
        ListView_SetColumn(item(kIdList), c, &column);
    }
    // More entries than adapters means the "All adapters" entry exists, at the index equal to the
    // adapter count.
    if (m_adapterChoice.entryCount() > int(m_vecAdapters.size())) {
        // The "All adapters" entry, last, in the new language (the choice stays).
        HWND box = item(kIdAdapterBox);
        // Kept because deleting the string would lose the selection.
        const LRESULT chosen = SendMessageW(box, CB_GETCURSEL, 0, 0);
        const WPARAM all = WPARAM(m_vecAdapters.size());
        SendMessageW(box, CB_DELETESTRING, all, 0);
        SendMessageW(box, CB_INSERTSTRING, all,
                     reinterpret_cast<LPARAM>(
                         Wide(FleetText(FleetTextId::AllAdapters, m_nUiLanguage)).c_str()));
        SendMessageW(box, CB_SETCURSEL, WPARAM(chosen), 0);
    }
    // Ticks are kept; only the texts change.
    refillList(true);  // the idle state's text is the language's
    fitColumns();
    updateFigures();
    updateStatusLine();
}

// Each column as wide as the widest text it can show (measured once, never per row); the
// version column, last, takes the rest.
void CVexlorWnd::fitColumns() {
    HWND list = item(kIdList);
    auto width = [list](std::string_view text) {
        return ListView_GetStringWidth(list, Wide(text).c_str()) + 16;
    };
    std::vector<std::string> samples[6];
    const int headers[] = {19, 20, 21, 22, 44, 23};
    for (int c = 0; c < 6; ++c) samples[c].push_back(langText(headers[c]));
    // The widest forms these columns can hold: three digits, a full dotted address, a MAC address.
    samples[0].push_back("000");
    samples[1].push_back("000.000.000.000");
    samples[2].push_back("00:00:00:00:00:00");
    for (const CamInfo& c : m_CamInfos.m_CamInfos) {
        samples[3].emplace_back(TextOf(c.szDevType));
        samples[5].emplace_back(TextOf(c.szVersion));
    }
    for (std::string& s : frontend::StatusTextSamples(m_nUiLanguage)) samples[4].push_back(s);
    // With the adapter column (a list from several adapters) that one is last.
    const int last = Header_GetItemCount(ListView_GetHeader(list)) - 1;
    for (int c = 0; c < std::min(last, 6); ++c) {
        int widest = 0;
        for (const std::string& s : samples[c]) widest = std::max(widest, width(s));
        ListView_SetColumnWidth(list, c, widest);
    }
    // The last column fills whatever width remains, but never less than its header.
    ListView_SetColumnWidth(list, last, LVSCW_AUTOSIZE_USEHEADER);
}

}  // namespace vexlor::win

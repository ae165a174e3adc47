// The UID writer window: its controls and their places, the work's hooks and the pump.
#include "win/uid_window.h"

#include "frontend/adapter_list.h"
#include "frontend/uid_writer_window.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "text/pool_text.h"
#include "text/uid_text.h"
#include "uidwriter/auto_assign.h"
#include "win/dpi.h"
#include "win/wide.h"
#include "win/win_common.h"
#include "win/win_notifier.h"

namespace vexlor::win {

namespace {
// Timer id 1 fires every 50 ms from WM_CREATE until the window is destroyed. Each tick calls
// pump(), which collects what the search thread and the work thread have published.
constexpr UINT_PTR kTimerPump = 1;     // 50 ms: what the work and the search published
// Timer id 2 is one-shot. setParamsEnded arms it for 500 ms, and its handler kills it before
// writing the next row number into the row field.
constexpr UINT_PTR kTimerNextRow = 2;  // after set parameters, the next row (500 ms)
// Handle of the one open UID window. It is set in WM_CREATE and cleared in WM_NCDESTROY only if it
// still names that window. OpenUidWindow checks it, so a second window is never created.
HWND g_open = nullptr;

// One entry of the control table: child id, window class, style bits added to WS_CHILD |
// WS_VISIBLE, and a UTF-8 caption that is widened when the control is created.
struct Control {
    int id;
    const wchar_t* cls;
    DWORD style;
    const char* text;
};
}  // namespace

// Creating the window needs the class registered under kUidClass, with CUidWnd::WndProc as its
// procedure.
bool RegisterUidWindowClass(HINSTANCE instance) {
    return RegisterWindowClass(instance, kUidClass, &CUidWnd::WndProc);
}

HWND UidWindow() {
    return g_open;
}

// If a window is already open it is brought to the front and the call still reports success. If
// Create fails, the unique_ptr deletes the object. Otherwise ownership passes to the window
// itself, which deletes it on WM_NCDESTROY.
bool OpenUidWindow(HINSTANCE instance, HWND owner, const UidWindowOptions& options) {
    if (g_open) {
        SetForegroundWindow(g_open);
        return true;
    }
    auto window = std::make_unique<CUidWnd>(options);
    if (!window->Create(instance, owner)) return false;
    window.release();  // the window deletes itself when it is destroyed
    return true;
}

// The options are taken by value and moved in, so a caller passing a temporary pays no copy of the
// adapter list.
CUidWnd::CUidWnd(UidWindowOptions options) : m_options(std::move(options)) {}

// The search future from std::async would block in its destructor until the search ends. Moving it
// into a shared_ptr held by a posted task makes that wait happen on the work's thread, not the
// window's.
CUidWnd::~CUidWnd() {
    // Nothing waits here: what still runs ends on the work's thread.
    auto search = std::make_shared<decltype(m_search)>(std::move(m_search));
    // m_work is empty only when WM_CREATE never ran, and then nothing was posted or started.
    if (m_work) {
        m_work->Post([search](CUidWriterWork&) {});
        // The pool is dropped before Close so whatever it hands to the work is queued ahead of the
        // close.
        m_pool.reset();  // hands its connection or counts on their way to the work, too
        m_work->Close();
    }
}

// `this` goes in as the creation parameter so WndProc can bind the object before WM_CREATE. The
// result is null when CreateWindowExW fails, in which case the window is not shown.
HWND CUidWnd::Create(HINSTANCE instance, HWND owner) {
    m_instance = instance;
    const std::wstring title = Wide(uid_window_text::kCaption);
    HWND hwnd = CreateWindowExW(0, kUidClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                instance, this);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Messages that arrive before the object is bound get default handling. Once bound, m_hWnd is
// refreshed on every message, so handlers running inside WM_CREATE already see the handle.
LRESULT CALLBACK CUidWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObject<CUidWnd>(hwnd, msg, lParam);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self->m_hWnd = hwnd;
    // WM_NCDESTROY is the window's last message. The user-data slot is cleared first so no later
    // lookup reaches the deleted object. The default procedure is then called with the raw handle,
    // not through self.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (g_open == hwnd) g_open = nullptr;
        delete self;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return self->handle(msg, wParam, lParam);
}

LRESULT CUidWnd::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // The order matters. g_open is set first, and m_dpi before any px() call. The notifier
        // exists before the work that reports through it, and the work exists before installHooks
        // and startPoolChoice use it. The controls exist before their texts are set.
        case WM_CREATE: {
            g_open = m_hWnd;
            m_dpi = DpiOf(m_hWnd);
            m_notifier = std::make_unique<CWinNotifier>(m_hWnd);
            m_work = CUidWriterWork::Start(m_notifier.get());
            installHooks();
            buildControls();
            startPoolChoice();
            // The client area is 1100 × 620 logical pixels scaled by the DPI; AdjustForDpi grows
            // the rectangle to the full window size including the frame.
            RECT r{0, 0, px(1100), px(620)};
            AdjustForDpi(&r, WS_OVERLAPPEDWINDOW, m_dpi);
            SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Initialisation, in the window's order.
            setText(kUidDefaultUid, "qk00000000");
            // While m_bInitDone is still false, the EN_CHANGE these texts raise only clears the
            // shown UID, so no row read starts before every field holds its value.
            setText(kUidPath, m_options.workbook);
            setText(kUidDbUrl, m_options.database);
            setText(kUidRow, std::to_string(m_nExcelIndex));  // no workbook read yet
            m_bInitDone = true;
            // Index 0 is the workbook and 1 the database, in the order the choices were added.
            // CB_SETCURSEL raises no CBN_SELCHANGE, so the change handler is called by hand next.
            SendMessageW(item(kUidSource), CB_SETCURSEL, m_options.database.empty() ? 0 : 1, 0);
            OnPoolSourceChange();
            // The empty task only makes the pool load: with a starting workbook and no database,
            // the status shows its counts or why it cannot be used.
            if (!m_options.workbook.empty() && m_options.database.empty())
                withPool([](CUidWriterWork&) {}, true);  // its counts, or why it cannot be used
            // The pump starts last, so its first tick finds the work, the hooks and the pool
            // already in place.
            SetTimer(m_hWnd, kTimerPump, 50, nullptr);
            return 0;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // m_filling is set while showDevices rebuilds the list, so deleting and inserting rows
            // is not taken as a selection. The XOR passes only changes of the selected bit, both
            // selecting and deselecting, and OnListSelect then reads the current selection.
            if (header->idFrom == kUidList && header->code == LVN_ITEMCHANGED && !m_filling) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) OnListSelect();
            }
            return 0;
        }
        case WM_TIMER:
            if (wParam == kTimerPump) {
                pump();
            } else if (wParam == kTimerNextRow) {
                // Writing the row text raises EN_CHANGE, which runs OnRowChange and shows that
                // row. For example, a set parameters on row 7 leaves m_nExcelIndex at 8, and half
                // a second later the field reads 8.
                KillTimer(m_hWnd, kTimerNextRow);
                setText(kUidRow, std::to_string(m_nExcelIndex));  // the next row (timer 1)
            }
            return 0;
        // Closing asks nothing: the window is destroyed at once, and the destructor leaves running
        // work to the work's thread.
        case WM_CLOSE:
            DestroyWindow(m_hWnd);
            return 0;
    }
    // Messages not handled above are offered to handleShared; if it handles one, the result is 0.
    if (handleShared(msg, wParam, lParam)) return 0;
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

void CUidWnd::OnCommand(int id, int code) {
    switch (id) {
        case kUidSearch:
            return OnSearch();
        case kUidBrowse:
            return OnBrowse();
        case kUidSetParams:
            return OnSetParams();
        case kUidAuto:
            return OnAuto();
        case kUidRestart:
            return OnRestart();
        case kUidClose:
            DestroyWindow(m_hWnd);
            return;
        case kUidUpdateUid:
        case kUidUpdateMac: {
            // Typed writes are ignored while the automatic assignment runs.
            if (m_autoOn) return;
            // Code 52 is the text the actions file names kTextNoDevice.
            if (m_nSelItem == -1) return messageCode(52);
            // The typed text is cut to 31 and 17 characters, the same limits the edit fields are
            // given. The field not written is passed empty.
            const std::string typed = text(id == kUidUpdateUid ? kUidTypedUid : kUidTypedMac);
            if (id == kUidUpdateUid)
                return startManual(frontend::IdentityKind::Uid, typed.substr(0, 31), {});
            return startManual(frontend::IdentityKind::Mac, {}, typed.substr(0, 17));
        }
        // EN_CHANGE comes from typing, from the spin buddy and from setText alike.
        case kUidRow:
            if (code == EN_CHANGE) OnRowChange();
            return;
        case kUidSource:
            if (code == CBN_SELCHANGE) OnPoolSourceChange();
            return;
        case kUidConnect:
            // The connect button passes along whether the pool is busy now.
            return pool().connect(poolBusy());
    }
}

void CUidWnd::buildControls() {
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD tick = WS_TABSTOP | BS_AUTOCHECKBOX;
    constexpr DWORD field = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    constexpr DWORD label = SS_LEFT | SS_CENTERIMAGE;
    namespace t = uid_window_text;
    const Control controls[] = {
        {kUidSearchGroup, WC_BUTTONW, BS_GROUPBOX, t::kSearchGroup},
        {kUidAdapterLabel, L"STATIC", label, t::kAdapter},
        {kUidAdapterBox, WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, ""},
        {kUidList, WC_LISTVIEWW,
         WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, ""},
        {kUidSearch, WC_BUTTONW, button, t::kSearch},
        {kUidPoolGroup, WC_BUTTONW, BS_GROUPBOX, t::kPoolGroup},
        {kUidSourceLabel, L"STATIC", label, ""},
        {kUidSource, WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, ""},
        {kUidDbUrlLabel, L"STATIC", label, ""},
        {kUidDbUrl, WC_EDITW, field, ""},
        {kUidConnect, WC_BUTTONW, button | WS_DISABLED, ""},  // while the workbook is chosen
        {kUidFileLabel, L"STATIC", label, t::kFile},
        {kUidPath, WC_EDITW, field | ES_READONLY, ""},
        {kUidBrowse, WC_BUTTONW, button, t::kBrowse},
        {kUidRowLabel, L"STATIC", label, t::kRow},
        {kUidRow, WC_EDITW, field | ES_NUMBER, ""},
        {kUidRowSpin, UPDOWN_CLASSW,
         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, ""},
        {kUidCheckDate, WC_BUTTONW, tick, t::kCheckDate},
        {kUidDate, DATETIMEPICK_CLASSW, WS_TABSTOP | DTS_SHORTDATECENTURYFORMAT, ""},
        {kUidSetParams, WC_BUTTONW, button, t::kSetParams},
        {kUidCheckDefault, WC_BUTTONW, tick, t::kCheckDefault},
        {kUidDefaultUid, WC_EDITW, field, ""},
        {kUidAuto, WC_BUTTONW, button, auto_text::kAutoUpdate},
        {kUidUidLabel, L"STATIC", label, t::kUid},
        {kUidShownUid, WC_EDITW, field | ES_READONLY, ""},
        {kUidPoolStatus, L"STATIC", label | SS_ENDELLIPSIS, ""},
        {kUidAutoCounts, L"STATIC", label | SS_ENDELLIPSIS, ""},
        {kUidModifyGroup, WC_BUTTONW, BS_GROUPBOX, t::kModifyGroup},
        {kUidTypedUidLabel, L"STATIC", label, t::kUid},
        {kUidTypedUid, WC_EDITW, field, ""},
        {kUidUpdateUid, WC_BUTTONW, button, t::kUpdate},
        {kUidTypedMacLabel, L"STATIC", label, t::kMac},
        {kUidTypedMac, WC_EDITW, field, ""},
        {kUidUpdateMac, WC_BUTTONW, button, t::kUpdate},
        {kUidRestart, WC_BUTTONW, button, t::kRestart},
        {kUidLog, WC_EDITW, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
         ""},
        {kUidClose, WC_BUTTONW, button, t::kClose},
    };
    // Every control starts at 10 × 10 at the origin, and layout() gives each its place. Creation
    // follows the table, which also sets the tab order. The control's id travels in the HMENU
    // slot.
    for (const Control& c : controls)
        CreateWindowExW(0, c.cls, Wide(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10,
                        10, m_hWnd, reinterpret_cast<HMENU>(INT_PTR(c.id)), m_instance, nullptr);
    // The pool's source, in the window's language.
    const int lang = m_options.uiLanguage;
    // These three captions are empty in the table because they depend on the UI language.
    setText(kUidSourceLabel, GetPoolText(PoolText::Source, lang));
    setText(kUidDbUrlLabel, GetPoolText(PoolText::DatabaseUrl, lang));
    setText(kUidConnect, GetPoolText(PoolText::Connect, lang));
    // The add order fixes the combo indexes: workbook 0, database 1, matching the selection made
    // in WM_CREATE.
    for (PoolText choice : {PoolText::Workbook, PoolText::Database})
        SendMessageW(item(kUidSource), CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(GetPoolText(choice, lang)).c_str()));
    SendMessageW(item(kUidDbUrl), EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"postgresql://user@host/db"));
    // 31 and 17 characters, the same lengths OnCommand cuts the typed values to.
    SendMessageW(item(kUidTypedUid), EM_SETLIMITTEXT, 31, 0);
    SendMessageW(item(kUidTypedMac), EM_SETLIMITTEXT, 17, 0);
    // The range and the position first: the buddy then shows row 1, never a 0.
    SendMessageW(item(kUidRowSpin), UDM_SETRANGE32, 1, 65535);
    SendMessageW(item(kUidRowSpin), UDM_SETPOS32, 0, 1);
    // The buddy is attached last. With UDS_SETBUDDYINT the spin writes its position, 1, into the
    // row field, and the resulting EN_CHANGE arrives while m_bInitDone is still false.
    SendMessageW(item(kUidRowSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(item(kUidRow)), 0);
    SendMessageW(item(kUidDate), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd"));
    HWND list = item(kUidList);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                                LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // One sample per column, as wide as its widest expected value. A column's width is the
    // sample's pixel width plus 24, so a header is never narrower than its data.
    const char* const typical[] = {
        "0000",       "DEFAULTUID0000000001", "000.000.000.000", "00:00:00:00:00:00",
        "DeviceType", "0000-00-00 00:00:00"};
    // Six columns; kHeaders and typical each need six entries, and showDevices fills six cells per
    // row.
    for (int c = 0; c < 6; ++c) {
        std::wstring header = Wide(uid_window_text::kHeaders[c]);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.iSubItem = c;
        column.pszText = header.data();
        column.cx = ListView_GetStringWidth(list, Wide(typical[c]).c_str()) + 24;
        ListView_InsertColumn(list, c, &column);
    }
    // The adapters of the main window, the same one chosen.
    HWND box = item(kUidAdapterBox);
    for (const NetCardEntry& a : m_options.adapters)
        SendMessageW(box, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(frontend::AdapterLabel(a)).c_str()));
    // A negative start index selects the first adapter. An index past the list selects nothing,
    // and adapter() then returns null.
    SendMessageW(box, CB_SETCURSEL, WPARAM(std::max(0, m_options.startAdapter)), 0);
    // With a single adapter the box is disabled, so its selection cannot change.
    EnableWindow(box, m_options.adapters.size() >= 2);
    applyFont();
}

// Two columns: the search on the left takes whatever width remains, and the pool column on the
// right is a fixed 450 logical pixels. For example, at 96 DPI and a 1100-pixel-wide client, left =
// 1100 − 450 − 24 = 626.
void CUidWnd::layout() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    // A minimised window reports an empty client area, and placing controls into it is skipped.
    if (w <= 0 || h <= 0) return;
    const int m = px(8), row = px(24), right = px(450);
    auto place = [this](int id, int x, int y, int cx, int cy) {
        MoveWindow(item(id), x, y, cx, cy, TRUE);
    };
    // The search: adapter, list, Search.
    const int left = w - right - 3 * m;
    place(kUidSearchGroup, m, m, left, h - 2 * m);
    place(kUidAdapterLabel, 2 * m, m + px(22), px(80), row);
    // For a combo box the 200-pixel height is the open drop-down list, not the closed box.
    place(kUidAdapterBox, 2 * m + px(82), m + px(22), left - px(82) - 2 * m, px(200));
    // The list leaves 52 pixels above it for the group caption and adapter row, and 44 below for
    // the Search button.
    place(kUidList, 2 * m, m + px(52), left - 2 * m, h - px(52) - px(44) - 2 * m);
    place(kUidSearch, 2 * m, h - m - px(36), px(90), px(26));

    // The pool: file, row, set parameters, default UID and the automatic assignment.
    const int x = w - right - m, in = x + px(10), fx = x + px(92);
    int y = m;
    place(kUidPoolGroup, x, y, right, px(292));
    place(kUidSourceLabel, in, y + px(22), px(80), row);
    place(kUidSource, fx, y + px(22), px(160), px(120));
    place(kUidDbUrlLabel, in, y + px(52), px(80), row);
    place(kUidDbUrl, fx, y + px(52), right - px(92) - px(100), row);
    place(kUidConnect, x + right - px(96), y + px(51), px(86), row + px(2));
    place(kUidFileLabel, in, y + px(82), px(80), row);
    place(kUidPath, fx, y + px(82), right - px(92) - px(100), row);
    place(kUidBrowse, x + right - px(96), y + px(81), px(86), row + px(2));
    place(kUidRowLabel, in, y + px(112), px(80), row);
    place(kUidRow, fx, y + px(112), px(70), row);
    place(kUidRowSpin, fx + px(70), y + px(112), px(18), row);
    place(kUidCheckDate, fx + px(94), y + px(112), px(76), row);
    place(kUidDate, fx + px(170), y + px(112), px(92), row);
    place(kUidSetParams, x + right - px(96), y + px(111), px(86), row + px(2));
    place(kUidCheckDefault, in, y + px(142), px(80), row);
    place(kUidDefaultUid, fx, y + px(142), right - px(92) - px(100), row);
    place(kUidAuto, x + right - px(96), y + px(141), px(86), row + px(2));
    place(kUidUidLabel, in, y + px(172), px(80), row);
    place(kUidShownUid, fx, y + px(172), right - px(92) - px(100), row);
    place(kUidPoolStatus, in, y + px(204), right - px(20), px(36));
    place(kUidAutoCounts, in, y + px(244), right - px(20), px(36));
    // The pool group is 292 tall, so stepping 300 leaves an 8-pixel gap before the next group.
    y += px(300);
    // Typed writes.
    place(kUidModifyGroup, x, y, right, px(90));
    place(kUidTypedUidLabel, in, y + px(22), px(90), row);
    place(kUidTypedUid, fx + px(10), y + px(22), right - px(102) - px(80), row);
    place(kUidUpdateUid, x + right - px(76), y + px(21), px(66), row + px(2));
    place(kUidTypedMacLabel, in, y + px(54), px(90), row);
    place(kUidTypedMac, fx + px(10), y + px(54), right - px(102) - px(80), row);
    place(kUidUpdateMac, x + right - px(76), y + px(53), px(66), row + px(2));
    y += px(98);
    place(kUidRestart, x, y, px(86), row + px(2));
    // The log takes the height left between the Restart button and the 44 pixels kept at the
    // bottom for Close.
    place(kUidLog, x, y + px(34), right, h - y - px(34) - px(44));
    place(kUidClose, w - m - px(90), h - m - px(28), px(90), px(26));
}

std::string CUidWnd::text(int id) const {
    return ControlText(item(id));
}

void CUidWnd::setText(int id, std::string_view t) {
    SetWindowTextW(item(id), Wide(t).c_str());
}

bool CUidWnd::ticked(int id) const {
    return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CUidWnd::message(std::string_view t) {
    m_boxes.show(m_hWnd, t, Wide(uid_window_text::kCaption));
}

void CUidWnd::messageCode(int code) {
    message(GetLangText(code, m_options.uiLanguage));
}

// Lines are compared with the last line of the log only. A repeated event adds nothing, but the
// same line after a different one is written again.
void CUidWnd::logLine(const std::string& line) {
    if (line.empty()) return;
    const std::string all = text(kUidLog);
    const size_t start = all.rfind("\r\n");
    const std::string last = start == std::string::npos ? all : all.substr(start + 2);
    if (last == line) return;  // one line per event, however often it is said
    HWND log = item(kUidLog);
    const int end = GetWindowTextLengthW(log);
    // Putting the caret at the end and replacing the empty selection appends the text without
    // resetting the edit, and ES_AUTOVSCROLL keeps the new line in view. The first line gets no
    // leading CRLF.
    SendMessageW(log, EM_SETSEL, WPARAM(end), LPARAM(end));
    const std::wstring add = (all.empty() ? L"" : L"\r\n") + Wide(line);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

// Each hook calls back into this window, and the restart hook clears m_restartRunning so OnRestart
// accepts another restart.
void CUidWnd::installHooks() {
    frontend::UidWindowHooks hooks;
    hooks.setParamsEnded = [this](int result, int row) { setParamsEnded(result, row); };
    hooks.typedEnded = [this](int result, const std::string& why) {
        for (const std::string& m : frontend::TypedEndMessages(result, why, m_options.uiLanguage))
            message(m);
    };
    hooks.restartEnded = [this](int result, const std::string& mac) {
        m_restartRunning = false;
        logLine(frontend::RestartEndLine(result, mac, m_options.uiLanguage));
    };
    hooks.autoTurn = [this](const frontend::AutoTurn& turn) { autoTurn(turn); };
    frontend::InstallUidWindowHooks(*m_work, std::move(hooks));
}

// The zero wait only polls the future. get() makes it invalid, which is the signal that lets
// OnSearch start another search. Events are then run in the order the work published them, and the
// pool's own updates come last.
void CUidWnd::pump() {
    if (m_search.valid() &&
        m_search.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        auto [result, found] = m_search.get();
        searchEnded(result, found);
    }
    for (const CUidWriterWork::Event& e : m_work->TakeEvents()) e();
    pool().pump(poolBusy());
}

}  // namespace vexlor::win

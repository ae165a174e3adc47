/*
 * Registers the window classes and runs the main window's life. The constructor sets the search
 * ports and the optional move journal. Create makes the Win32 window with `this` as its creation
 * parameter, so the static WndProc can reach the object, and handle sends each message on to the
 * On… methods. WM_CREATE builds the notifier, the jobs, the controls, the language and the
 * adapters before any command can arrive, so m_jobs and m_notifier are set from then on. Closing
 * goes through OnClose, which stops the jobs and leaves DestroyWindow to OnWatch; WM_DESTROY saves
 * the size and ends the message loop.
 */
#include "win/main_window.h"

#include <windowsx.h>

#include "frontend/batch_order.h"
#include "maintenance/move_journal.h"
#include "text/batch_text.h"
#include "text/window_text.h"
#include "win/dpi.h"
#include "win/uid_window.h"
#include "win/wide.h"
#include "win/win_common.h"
#include "win/win_notifier.h"

namespace vexlor::win {

bool RegisterWindowClasses(HINSTANCE instance) {
    // The flags cover the list view, the IP address fields, date, up-down, progress bar and
    // standard controls, all of which must be initialised before buildControls creates them.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES |
                                                        ICC_DATE_CLASSES | ICC_UPDOWN_CLASS |
                                                        ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The UID window's class is registered only when the main class succeeds; either failing gives
    // false, and wWinMain then returns 1.
    return RegisterWindowClass(instance, kMainClass, &CVexlorWnd::WndProc) &&
           RegisterUidWindowClass(instance);
}

CVexlorWnd::CVexlorWnd(WndOptions options) : m_options(std::move(options)) {
    m_search.SetPorts(m_options.searchPort, m_options.searchFallbackPort);
    // nullopt falls back to the per-user default path; an explicit empty string, as the demo
    // gives, means no journal, and maintenance.journal stays as the options set it.
    const std::string journal = m_options.journalPath.value_or(CMoveJournal::DefaultPath());
    if (!journal.empty()) {
        m_journal = std::make_unique<CMoveJournal>(journal);
        // Only borrowed: m_journal owns it, and the destructor resets m_jobs before any member is
        // destroyed, so no job outlives the journal.
        m_options.maintenance.journal = m_journal.get();  // every job records its moves
    }
}

CVexlorWnd::~CVexlorWnd() {
    // Listening is stopped before the join, so the search thread can end.
    m_search.StopListen();
    if (m_searchThread.joinable()) m_searchThread.join();
    if (m_restoreThread.joinable()) m_restoreThread.join();  // bounded: searches and commands
    // Reset here in the body, so the jobs end while the notifier, the journal and the other
    // members they reach still exist.
    m_jobs.reset();  // waits for the jobs, which call the notifier
}

HWND CVexlorWnd::Create(HINSTANCE instance, int show) {
    m_instance = instance;
    // Must precede CreateWindowExW: WM_CREATE, sent during that call, uses m_nUiLanguage and the
    // size stored in m_ini.
    LoadSettings();
    const std::wstring title = L"Vexlor Version " + Wide(VEXLOR_FILE_VERSION);
    m_hWnd = CreateWindowExW(0, kMainClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             instance, this);
    // On failure Create returns null and wWinMain returns 1.
    if (!m_hWnd) return nullptr;
    ShowWindow(m_hWnd, show);
    UpdateWindow(m_hWnd);
    return m_hWnd;
}

LRESULT CALLBACK CVexlorWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until WindowObject can find the object, a message gets null and goes to DefWindowProcW.
    auto* self = WindowObject<CVexlorWnd>(hwnd, msg, lParam);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Set on every message, so handlers that run during CreateWindowExW, before it returns the
    // handle, already have it.
    self->m_hWnd = hwnd;
    return self->handle(msg, wParam, lParam);
}

LRESULT CVexlorWnd::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            // Read before the controls and RestoreWindowSize, which scale by m_dpi.
            m_dpi = DpiOf(m_hWnd);
            m_notifier = std::make_unique<CWinNotifier>(m_hWnd);
            m_search.SetNotifier(m_notifier.get());
            m_jobs = std::make_unique<frontend::BatchJobs>(m_notifier.get());
            buildControls();
            RestoreWindowSize();
            FillLanguageBoxes();
            ApplyLanguage();
            FillAdapterBox();
            installListHooks();
            updateStatusLine();
            // Posted, not called, so the offer is handled only after Create has shown the window
            // and the message loop runs.
            PostMessageW(m_hWnd, kMsgOfferRestore, 0, 0);  // once the window is shown
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {px(760), px(480)};
            return 0;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            OnNotify(reinterpret_cast<const NMHDR*>(lParam));
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case kMsgSearchDone:
            OnSearchDone(int(wParam));
            return 0;
        case kMsgOfferRestore:
            OfferRestore();
            return 0;
        case kMsgRestoreDone:
            OnRestoreDone();
            return 0;
        case WM_CONTEXTMENU:
            // Only the device list opens a menu; GET_X_LPARAM keeps the coordinates signed, as
            // they can be negative on a multi-monitor desktop.
            if (reinterpret_cast<HWND>(wParam) == item(kIdList))
                OnListMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam, so they are masked off before the
            // compare.
            if ((wParam & 0xFFF0) == kIdmAboutBox) {
                OnAbout();
                return 0;
            }
            break;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DESTROY:
            SaveWindowSize();
            PostQuitMessage(0);
            return 0;
    }
    // Anything no case returned for, such as a system command other than the about entry, goes to
    // the base's shared handling first and then to DefWindowProcW.
    if (handleShared(msg, wParam, lParam)) return 0;
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

void CVexlorWnd::OnCommand(int id, int code) {
    switch (id) {
        case kIdSearch:
            return OnSearch();
        case kIdLocalInfo:
            return OnGetLocalInfo();
        case kIdSelectAll:
            return OnSelectAll();
        case kIdBrowse:
            return OnBrowse();
        case kIdUpgrade:
            // Only the upgrade runs with the 1000 ms progress timer.
            return RunBatchWorker(SYSTEM_UPDATE, true);
        case kIdReboot:
            return RunBatchWorker(SYSTEM_REBOOT, false);
        case kIdDefault:
            return RunBatchWorker(SYSTEM_DEFAULT, false);
        case kIdBatchIp:
            return RunBatchWorker(SYSTEM_MODIFY_IP, false);
        case kIdUidWriter:
            return OnWriteUid();
        case kIdTickFailed:
        case kIdMenuTickFailed:
            return tickFailed();
        case kIdMenuCopy:
            return copySelectedRows();
        case kIdMenuExportCsv:
            return exportCsv();
        case kIdStop:
            return OnStop();
        case kIdOk:
        // Ids 1 and 2 close like the title bar's button.
        case kIdCancel:
            return OnClose();
        case kIdAdapterBox:
            if (code == CBN_SELCHANGE) OnAdapterChange();
            return;
        case kIdUiLanguage:
            if (code == CBN_SELCHANGE) OnUiLanguageChange();
            return;
    }
}

void CVexlorWnd::OnNotify(const NMHDR* header) {
    // The tool tip asks for its text; the const_cast is needed because OnTipText writes the answer
    // into the notification.
    if (header->hwndFrom == m_tip && header->code == TTN_GETDISPINFOW)
        return OnTipText(reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(header)));
    // Every other notification from a control other than the list is ignored.
    if (header->idFrom != kIdList) return;
    if (header->code == LVN_ITEMCHANGED)
        OnListItemChanged(reinterpret_cast<const NMLISTVIEW*>(header));
    else if (header->code == LVN_COLUMNCLICK)
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
}

void CVexlorWnd::OnTimer(UINT_PTR id) {
    if (id == kTimerStart) {
        // Killed before startNextJob, which sets it again only while jobs still wait, so each
        // start is one interval apart.
        KillTimer(m_hWnd, kTimerStart);
        startNextJob();
    } else if (id == kTimerProgress) {
        OnProgressTimer();
    } else if (id == kTimerWatch) {
        OnWatch();
    }
}

// Closing while a batch runs asks first; answered yes, no further job starts and the running
// ones stop at their next safe point (no image is cut short); the window closes when they and
// the search have ended.
void CVexlorWnd::OnClose() {
    // A second close while the first one waits does nothing.
    if (m_closing) return;
    if (m_jobs->busy()) {
        const size_t planned = m_jobs->records().size();
        size_t ended = 0;
        // For example, 10 planned jobs with 3 snapshots no longer busy give the figures 7 and 10
        // in the question.
        for (const JobSnapshot& s : m_jobs->snapshots()) ended += s.busy ? 0 : 1;
        const std::wstring text =
            Wide(BatchText(BatchTextId::CloseWhileRunning, m_nUiLanguage,
                           {std::to_string(planned - ended), std::to_string(planned)}));
        // MB_DEFBUTTON2 makes No the default, so a hurried Enter keeps the batch running.
        if (MessageBoxW(m_hWnd, text.c_str(), L"Vexlor",
                        MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
            return;
    }
    m_closing = true;
    // Called whether or not a batch is busy; no new job starts after this.
    m_jobs->stopJobs();
    for (int id : {kIdSearch, kIdUpgrade, kIdReboot, kIdDefault, kIdBatchIp, kIdBrowse,
                   kIdUidWriter, kIdStop, kIdTickFailed, kIdOk, kIdCancel})
        EnableWindow(item(id), FALSE);
    updateStatusLine();
    SetTimer(m_hWnd, kTimerWatch, 200, nullptr);  // ends the close once nothing runs
    // Called at once so that, when nothing runs, the window closes without waiting for the first
    // 200 ms tick.
    OnWatch();
}

void CVexlorWnd::showMessage(std::string_view text) {
    m_boxes.show(m_hWnd, text, L"Vexlor");
}

const NetCardEntry* CVexlorWnd::adapter() const {
    // A negative index or one past the adapters, which is where the "All adapters" entry sits,
    // gives null.
    if (m_nCurAdapter < 0 || size_t(m_nCurAdapter) >= m_vecAdapters.size()) return nullptr;
    return &m_vecAdapters[size_t(m_nCurAdapter)];
}

}  // namespace vexlor::win

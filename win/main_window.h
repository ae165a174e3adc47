#pragma once
// The main window in Win32 (Unicode, common controls 6): adapter, device list with tick boxes,
// the "Modify IP" and "Upgrade" groups, restart and factory default, search, the interface
// language. A thin layer like the Qt window: every decision comes from frontend/ and the core;
// searches and jobs run on threads of their own and report back as window messages.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"
#include "discovery/search_ipc.h"
#include "frontend/adapter_choice.h"
#include "frontend/batch_jobs.h"
#include "frontend/device_statuses.h"
#include "frontend/list_actions.h"
#include "frontend/restore_moves.h"
#include "frontend/window_batch.h"
#include "maintenance/maintenance_options.h"
#include "settings/ini_manage.h"
#include "win/win_common.h"
#include "win/win_notifier.h"
#include "win/window_base.h"

namespace vexlor {
class CMoveJournal;
}

namespace vexlor::win {

// What a test or the demo changes; the defaults are the real program's.
struct WndOptions {
    std::optional<std::vector<NetCardEntry>> adapters;  // instead of the system's
    std::string startAdapterIp;                         // the demo: loopback
    bool allWithLoopback = false;  // "All adapters" searches on loopback too (demo, tests)
    std::string gatewayIfNone;     // the demo's loopback gateway
    std::string settingsPath;      // empty: Farseer.ini as CIniManage finds it
    int searchPort = kSearchPort;
    int searchFallbackPort = kSearchFallbackPort;
    std::chrono::milliseconds searchCollect{2000};
    std::string broadcastAddress;  // empty: by the adapter
    MaintenanceOptions maintenance;
    std::chrono::milliseconds startInterval{500};
    // The journal of moved devices; nullopt: the per-user one, empty: none.
    std::optional<std::string> journalPath;
    std::string uidWriterWorkbook;  // the pool the UID writer window starts with (the demo's)
};

// Controls, by their ids in the window's design (the ones it lacked from 1040).
enum ControlId : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdUpgrade = 1000,
    kIdDeviceLanguage = 1001,
    kIdVideoStandard = 1002,
    kIdUiLanguage = 1003,
    kIdList = 1004,
    kIdAdapterLabel = 1005,
    kIdIpGroup = 1006,
    kIdIpLabel = 1007,
    kIdIpField = 1008,
    kIdMaskField = 1009,
    kIdMaskLabel = 1010,
    kIdBatchIp = 1012,
    kIdLocalInfo = 1013,
    kIdPath = 1014,
    kIdBrowse = 1015,
    kIdReboot = 1017,
    kIdDefault = 1018,
    kIdSearch = 1019,
    kIdAdapterBox = 1020,
    kIdGatewayLabel = 1021,
    kIdUpgradeGroup = 1022,
    kIdGatewayField = 1023,
    kIdPathLabel = 1024,
    kIdUiLanguageLabel = 1027,
    kIdSelectAll = 1028,
    kIdLanguageTick = 1030,
    kIdStandardTick = 1031,
    kIdUidWriter = 1032,
    kIdTickFailed = 1040,
    kIdStop = 1041,
    kIdStatusLine = 1042,
    kIdBatchProgress = 1043,
    kIdBatchFigures = 1044,
    // The list's context menu.
    kIdMenuCopy = 1045,
    kIdMenuExportCsv = 1046,
    kIdMenuTickFailed = 1047,
};

// The about entry of the window's system menu.
inline constexpr UINT kIdmAboutBox = 16;

// Window messages from the worker threads.
inline constexpr UINT kMsgSearchDone = WM_APP + 1;  // wParam: the search's result
// (WM_APP + 2 is kMsgNotify, win_notifier.h.)
inline constexpr UINT kMsgOfferRestore = WM_APP + 3;  // the window is shown: the start-up offer
inline constexpr UINT kMsgRestoreDone = WM_APP + 4;   // the restore's thread has ended

// Timers of the window.
inline constexpr UINT_PTR kTimerProgress = 1;  // the progress timer, 1000 ms (upgrades)
inline constexpr UINT_PTR kTimerStart = 2;     // the next job of the batch, an interval apart
inline constexpr UINT_PTR kTimerWatch = 3;     // every command's states and figures, 200 ms

// The window class's name, which a driver finds the window by.
inline constexpr const wchar_t* kMainClass = L"VexlorMainWindow";

class CVexlorWnd : CWindowBase {
  public:
    explicit CVexlorWnd(WndOptions options = {});
    ~CVexlorWnd();  // waits for the search and the jobs
    CVexlorWnd(const CVexlorWnd&) = delete;
    CVexlorWnd& operator=(const CVexlorWnd&) = delete;

    // Creates and shows the window; null when it cannot.
    HWND Create(HINSTANCE instance, int show);
    HWND hwnd() const { return m_hWnd; }
    int uiLanguage() const { return m_nUiLanguage; }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);
    void OnNotify(const NMHDR* header);
    void OnTimer(UINT_PTR id);
    void OnClose();

    // main_window_layout.cpp
    void buildControls();
    void layout() override;

    // main_window_language.cpp
    void LoadSettings();
    void RestoreWindowSize();
    void SaveWindowSize();
    void FillLanguageBoxes();
    void fitColumns();
    void ApplyLanguage();
    void OnUiLanguageChange();
    std::string langText(int id) const;

    // main_window_list.cpp
    void FillAdapterBox();
    void OnAdapterChange();
    void OnGetLocalInfo();
    void OnSearch();
    void OnSearchDone(int result);
    void refillList(bool keepTicks);
    // The adapter column: shown while the list came from several adapters.
    void showAdapterColumn();
    // The listed devices with the adapters they answered on, as a batch plans over them.
    frontend::ListedAdapters listed() const;
    bool allAdapters() const { return m_adapterChoice.isAll(m_nCurAdapter); }
    void showStatuses();
    // Ticks by device (the row of m_CamInfos), whatever the order shown.
    std::vector<bool> tickedRows() const;
    int tickedCount() const;
    void setTicked(size_t device, bool ticked);
    size_t deviceOfRow(int viewRow) const;
    int viewRowOf(size_t device) const;
    void OnSelectAll();
    void OnListItemChanged(const NMLISTVIEW* change);
    void updateStatusLine();
    void updateCommands();

    // main_window_commands.cpp
    void OnBrowse();
    void RunBatchWorker(int updateType, bool progressTimer);
    void startNextJob();
    void OnProgressTimer();
    void OnWatch();
    void updateFigures();
    void OnStop();
    void tickFailed();
    void OnWriteUid();

    // main_window_menu.cpp: the list's context menu, its sorting, clicks and tool tips; the
    // about box.
    void installListHooks();
    static LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    void OnListMenu(int x, int y);
    void copySelectedRows();
    void exportCsv();
    void OnColumnClick(int column);
    void sortList();
    void OnListClick(const frontend::ListClick& click);
    void OnListHover(int viewRow);
    void OnTipText(NMTTDISPINFOW* info);
    void OnAbout();

    // main_window_restore.cpp: the devices the move journal lists on temporary addresses.
    void OfferRestore();
    bool offerRestoreOnClose();
    void startRestore(const std::vector<MovedDevice>& pending);
    void OnRestoreDone();
    bool restoring() const { return m_restoreThread.joinable(); }

    // A message box of the window; one at a time (a box asked for while one is open waits).
    void showMessage(std::string_view text) override;
    const NetCardEntry* adapter() const;
    std::string fieldAddress(int id) const;
    void setFieldAddress(int id, const std::string& ip);

    WndOptions m_options;
    std::unique_ptr<CWinNotifier> m_notifier;
    SearchIPC m_search;
    std::thread m_searchThread;
    bool m_searching = false;
    CDeviceList m_searchList{MergeRule::ByMac};  // the search thread's, until kMsgSearchDone
    frontend::FleetList m_searchFleet;           // likewise, from every adapter at once
    frontend::AdapterChoice m_adapterChoice;     // the adapter box's entries
    frontend::ListedAdapters m_searched;         // where the listed devices answered
    CDeviceList m_CamInfos{MergeRule::ByMac};    // the rows shown
    std::unique_ptr<CMoveJournal> m_journal;
    std::unique_ptr<frontend::BatchJobs> m_jobs;
    frontend::DeviceStatuses m_statuses;
    bool m_progressTimer = false;
    std::string m_strUpgradeFile;
    std::vector<NetCardEntry> m_vecAdapters;
    int m_nCurAdapter = -1;
    int m_nUiLanguage = 1;
    CIniManage m_ini;
    bool m_filling = false;  // the window fills the list: tick changes are its own
    bool m_closing = false;
    CBoxQueue m_boxes;
    // The order shown: a column sorted, or the order of the search.
    int m_sortColumn = -1;
    frontend::SortDirection m_sortDirection = frontend::SortDirection::None;
    int m_clickAnchor = -1;  // a row as shown
    HWND m_tip = nullptr;
    int m_tipRow = -1;
    std::wstring m_tipText;
    // The restore runs on a thread of its own; its outcomes are read after kMsgRestoreDone.
    std::thread m_restoreThread;
    std::vector<RestoreOutcome> m_restoreOutcomes;
    size_t m_nRestoring = 0;  // devices being moved back
    frontend::RestoreOffers m_offered;
    bool m_closeOfferDone = false;
};

// Registers the window classes and the common controls; once per process.
bool RegisterWindowClasses(HINSTANCE instance);

}  // namespace vexlor::win

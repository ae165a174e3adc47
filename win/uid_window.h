#pragma once
// The UID writer window in Win32, opened by the main window's "Write UID" button: its own
// device search (UIDs and release dates), the identity pool workbook shown one row at a time,
// set parameters for a chosen device, typed UID or MAC writes, restart, and the automatic
// assignment. As in the Qt window, every pool operation and job runs on the work's thread
// (uidwriter/uid_writer_work.h); a 50 ms pump timer takes back what it publishes.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"
#include "frontend/auto_pass_log.h"
#include "frontend/identity_write.h"
#include "frontend/uid_pool_choice.h"
#include "frontend/uid_writer_window.h"
#include "maintenance/maintenance_options.h"
#include "pool/uid_workbook.h"
#include "uidwriter/uid_search.h"
#include "uidwriter/uid_writer_work.h"
#include "win/win_common.h"
#include "win/window_base.h"

namespace vexlor::win {

class CWinNotifier;

struct UidWindowOptions {
    int uiLanguage = 1;
    std::vector<NetCardEntry> adapters;  // the main window's, in its order
    int startAdapter = 0;
    std::string broadcastAddress;
    MaintenanceOptions maintenance;
    std::string workbook;  // the pool to start with (the demo's sample pool), empty: none
    std::string database;  // not empty: start with the database pool at this URL chosen
    std::string station;   // the identity log's station name; empty: the host name
    std::chrono::milliseconds searchCollect{2000};
};

// Controls, by their ids in the window's design (the ones it lacked from 1040).
enum UidControlId : int {
    kUidClose = 2,
    kUidPath = 1002,
    kUidBrowse = 1003,
    kUidList = 1004,
    kUidRow = 1005,
    kUidShownUid = 1008,
    kUidSetParams = 1011,
    kUidTypedUid = 1013,
    kUidUpdateUid = 1014,
    kUidUpdateMac = 1015,
    kUidTypedMac = 1016,
    kUidRowSpin = 1017,
    kUidSearch = 1019,
    kUidRestart = 1020,
    kUidCheckDefault = 1021,
    kUidDefaultUid = 1022,
    kUidAuto = 1023,
    kUidCheckDate = 1024,
    kUidDate = 1025,
    kUidAdapterBox = 1026,
    kUidLog = 1040,
    kUidPoolStatus = 1041,
    kUidAutoCounts = 1042,
    kUidSearchGroup = 1043,
    kUidPoolGroup = 1044,
    kUidModifyGroup = 1045,
    kUidAdapterLabel = 1046,
    kUidFileLabel = 1047,
    kUidRowLabel = 1048,
    kUidUidLabel = 1049,
    kUidTypedUidLabel = 1050,
    kUidTypedMacLabel = 1051,
    kUidSource = 1052,  // the pool: workbook or database
    kUidSourceLabel = 1053,
    kUidDbUrl = 1054,
    kUidDbUrlLabel = 1055,
    kUidConnect = 1056,
};

inline constexpr const wchar_t* kUidClass = L"VexlorUidWriterWindow";

class CUidWnd : CWindowBase {
  public:
    explicit CUidWnd(UidWindowOptions options);
    ~CUidWnd();  // returns at once: running jobs are accounted by their work
    HWND Create(HINSTANCE instance, HWND owner);
    HWND hwnd() const { return m_hWnd; }
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);

    // uid_window.cpp
    void buildControls();
    void layout() override;
    void installHooks();
    void pump();
    void message(std::string_view text);
    void showMessage(std::string_view text) override { message(text); }
    void messageCode(int code);
    void logLine(const std::string& text);
    std::string text(int id) const;
    void setText(int id, std::string_view text);
    bool ticked(int id) const;

    // uid_window_actions.cpp
    void OnSearch();
    void searchEnded(int result, const CDeviceList& found);
    void showDevices();
    void OnBrowse();
    void OnRowChange();
    void showRow(int row);
    void rowRead(const UidWorkbookState& state);
    void OnListSelect();
    void OnSetParams();
    void setParamsBegun(int rc, const std::string& refusal);
    void setParamsEnded(int result, int row);
    void startManual(frontend::IdentityKind kind, const std::string& uid, const std::string& mac);
    void OnRestart();
    void OnAuto();
    void autoTurn(const frontend::AutoTurn& turn);
    // The pool controls (frontend::UidPoolChoice does what they ask).
    void startPoolChoice();
    frontend::UidPoolChoice& pool();  // with the fields as they are now
    bool databaseChosen() const;
    bool poolBusy() const;
    void OnPoolSourceChange();
    void withPool(std::function<void(CUidWriterWork&)> then, bool quiet,
                  std::function<void()> failed = {});
    void refreshPoolStatus();
    const NetCardEntry* adapter() const;
    MaintenanceOptions jobOptions() const;
    UidSearchSetup searchSetup() const;

    UidWindowOptions m_options;
    std::unique_ptr<CWinNotifier> m_notifier;
    std::shared_ptr<CUidWriterWork> m_work;
    std::future<std::pair<int, CDeviceList>> m_search;
    CDeviceList m_list{MergeRule::ByMacAndIp};
    int m_nSelItem = -1;
    int m_nExcelIndex = 1;
    frontend::LatestRowRead m_rowReads;  // the shown row's; the newest wins
    std::string m_shownUid;
    std::unique_ptr<frontend::UidPoolChoice> m_pool;
    bool m_setParamsRunning = false;
    bool m_restartRunning = false;
    bool m_autoOn = false;
    bool m_autoFinished = true;
    int m_autoProgress = 0;  // passes + settled jobs of the automatic assignment
    bool m_filling = false;
    bool m_bInitDone = false;
    CBoxQueue m_boxes;
};

bool RegisterUidWindowClass(HINSTANCE instance);
// Opens the window (one at a time: a second call brings it to the front), owned by `owner`;
// false when it cannot.
bool OpenUidWindow(HINSTANCE instance, HWND owner, const UidWindowOptions& options);
// The open UID writer window, null when none is.
HWND UidWindow();

}  // namespace vexlor::win

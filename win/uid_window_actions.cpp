// The UID writer window's handlers: search, workbook row, set parameters, typed writes,
// restart and the automatic assignment. Pool work and jobs run on the work's thread; their
// answers come back by the pump.
#include "frontend/adapter_list.h"
#include "frontend/device_restart.h"
#include "frontend/job_options.h"
#include "maintenance/result_codes.h"
#include "text/batch_text.h"
#include "text/lang_text.h"
#include "text/pool_text.h"
#include "text/uid_text.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/set_params.h"
#include "win/uid_window.h"
#include "win/wide.h"
#include "win/win_common.h"

namespace vexlor::win {

namespace {
// Text codes passed to GetLangText for "no workbook" and "no device selected".
constexpr int kTextNoFile = 27;
constexpr int kTextNoDevice = 52;
// Must keep the value 2 of the same-named timer in uid_window.cpp, because WM_TIMER recognises the
// next-row timer by that value.
constexpr UINT_PTR kTimerNextRow = 2;
}  // namespace

// Null when no adapter is selected (CB_GETCURSEL gives -1) or when the index lies outside the
// options' adapter list.
const NetCardEntry* CUidWnd::adapter() const {
    const int i = int(SendMessageW(item(kUidAdapterBox), CB_GETCURSEL, 0, 0));
    return i >= 0 && size_t(i) < m_options.adapters.size() ? &m_options.adapters[size_t(i)]
                                                           : nullptr;
}

MaintenanceOptions CUidWnd::jobOptions() const {
    // The move datagram goes where the main window's and the command line's go.
    return frontend::JobOptionsFor(m_options.maintenance, adapter(), m_options.broadcastAddress);
}

// Without an adapter the search binds to no address and uses the configured broadcast address as
// it stands.
UidSearchSetup CUidWnd::searchSetup() const {
    UidSearchSetup s;
    const NetCardEntry* a = adapter();
    s.bindIp = a ? a->strIp : std::string();
    s.broadcast =
        a ? frontend::BroadcastFor(*a, m_options.broadcastAddress) : m_options.broadcastAddress;
    s.collect = m_options.searchCollect;
    return s;
}

// Only one search runs at a time, and none while the automatic assignment runs. The setup is
// captured by value, so the search thread never reads the window. The Search button stays disabled
// until searchEnded.
void CUidWnd::OnSearch() {
    if (m_search.valid() || m_autoOn) return;
    m_nSelItem = -1;
    m_list = CDeviceList(MergeRule::ByMacAndIp);
    showDevices();
    m_search = std::async(std::launch::async, [setup = searchSetup()] {
        CDeviceList found(MergeRule::ByMacAndIp);
        const int result = RunUidSearchFrom(setup, found);
        return std::pair{result, std::move(found)};
    });
    EnableWindow(item(kUidSearch), FALSE);
}

// The result replaces the list even when the search failed; the failure is only logged.
void CUidWnd::searchEnded(int result, const CDeviceList& found) {
    EnableWindow(item(kUidSearch), TRUE);
    if (result != 0) logLine(UidSearchFailureText(result, m_options.uiLanguage));
    m_list = found;
    showDevices();
}

// UidListRow gives six cells per device. The first creates the row, the others are written as
// sub-items, and each wide string lives until its call returns.
void CUidWnd::showDevices() {
    HWND list = item(kUidList);
    m_filling = true;
    ListView_DeleteAllItems(list);
    const std::vector<CamInfo>& devices = m_list.m_CamInfos;
    for (size_t r = 0; r < devices.size(); ++r) {
        const auto cells = UidListRow(devices[r], r);
        std::wstring first = Wide(cells[0]);
        LVITEMW row{};
        row.mask = LVIF_TEXT;
        row.iItem = int(r);
        row.pszText = first.data();
        ListView_InsertItem(list, &row);
        for (int c = 1; c < 6; ++c) {
            std::wstring cell = Wide(cells[size_t(c)]);
            ListView_SetItemText(list, int(r), c, cell.data());
        }
    }
    m_filling = false;
}

void CUidWnd::OnBrowse() {
    // The filter string holds pairs of display text and pattern, each ending in a NUL, and the
    // literal's own terminator supplies the final one.
    const std::wstring file = ChooseOpenFile(m_hWnd, L"Excel File 2003(*.xls) (*.xls)\0*.xls\0");
    if (file.empty()) return;
    SetWindowTextW(item(kUidPath), file.c_str());
    // The row number is read back from the field, so the new workbook opens on the row already
    // shown.
    m_nExcelIndex = std::atoi(text(kUidRow).c_str());
    showRow(m_nExcelIndex);
    withPool([](CUidWriterWork&) {}, true);  // shows the pool's counts, or why it fails
}

void CUidWnd::OnRowChange() {
    setText(kUidShownUid, "");
    m_shownUid.clear();
    const std::string t = text(kUidRow);
    // An empty row field cancels the read on its way, so its answer shows no UID, and set
    // parameters stays off until a row is given.
    if (t.empty()) {
        m_rowReads.Cancel();  // a read on its way shows nothing now
        EnableWindow(item(kUidSetParams), FALSE);
        return;
    }
    m_nExcelIndex = std::atoi(t.c_str());
    if (m_bInitDone) showRow(m_nExcelIndex);
}

// With a workbook, set parameters stays disabled until rowRead shows the row. With a database
// nothing is read, since the row only tells the database where to start looking for a free row.
void CUidWnd::showRow(int row) {
    m_shownUid.clear();
    if (databaseChosen()) {  // the database claims the first free row from the index on
        EnableWindow(item(kUidSetParams), !m_setParamsRunning);
        return;
    }
    EnableWindow(item(kUidSetParams), FALSE);  // until the row is shown
    UidWorkbookState s;
    s.m_strPathField = text(kUidPath);
    s.m_nExcelIndex = m_nExcelIndex;
    s.m_nUiLanguage = m_options.uiLanguage;
    m_rowReads.Read(*m_work, s, row, [this](const UidWorkbookState& shown) { rowRead(shown); });
}

// The read may settle on another row than the one asked for, and the window adopts the row it
// reports.
void CUidWnd::rowRead(const UidWorkbookState& s) {
    m_nExcelIndex = s.m_nExcelIndex;
    m_shownUid = s.m_strUid;
    setText(kUidShownUid, s.m_strUid);
    EnableWindow(item(kUidSetParams), s.m_bSetParamsEnabled && !m_setParamsRunning);
}

// The typed fields are cleared first, so a deselection leaves them empty. The MAC is upper-cased,
// so "a1:b2:…" becomes "A1:B2:…".
void CUidWnd::OnListSelect() {
    m_nSelItem = ListView_GetNextItem(item(kUidList), -1, LVNI_SELECTED);
    setText(kUidTypedUid, "");
    setText(kUidTypedMac, "");
    if (m_nSelItem < 0 || size_t(m_nSelItem) >= m_list.m_CamInfos.size()) return;
    const CamInfo& c = m_list.m_CamInfos[size_t(m_nSelItem)];
    setText(kUidTypedUid, FieldText(c.szUID));
    std::string mac = FieldText(c.szMac);
    for (char& ch : mac) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    setText(kUidTypedMac, mac);
}

void CUidWnd::OnSetParams() {
    // The checks come in a fixed order: a workbook must be chosen, then a device; nothing is done
    // while a run is active or the pool is not ready.
    if (!databaseChosen() && text(kUidPath).empty()) return messageCode(kTextNoFile);
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    if (m_setParamsRunning || !pool().ready(poolBusy())) return;
    // Exactly the row shown: none is shown while its read is on its way (a database claims
    // the first free row from the row given on).
    if (!databaseChosen() && m_shownUid.empty()) return;
    SetParamsInput in;
    in.device = m_list.m_CamInfos.at(size_t(m_nSelItem));
    in.row = m_nExcelIndex;
    in.shownUid = databaseChosen() ? std::string() : m_shownUid;
    in.checkDefault = ticked(kUidCheckDefault);
    // The default UID is cut to at most 1023 characters.
    in.defaultUid = text(kUidDefaultUid).substr(0, 1023);
    in.checkDate = ticked(kUidCheckDate);
    SYSTEMTIME date{};
    SendMessageW(item(kUidDate), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    in.year = date.wYear, in.month = date.wMonth, in.day = date.wDay;
    in.localIp = adapter() ? adapter()->strIp : std::string();
    in.localMask = adapter() ? adapter()->strMask : std::string();
    in.uiLanguage = m_options.uiLanguage;
    // Another listed device on its address: reached by its MAC at a temporary address.
    const frontend::IdentityDestination dest =
        frontend::DestinationFor(m_list.m_CamInfos, size_t(m_nSelItem), false,
                                 adapter() ? *adapter() : NetCardEntry{}, m_options.uiLanguage);
    if (dest.refusal) return message(dest.refusal.text);
    in.destIp = dest.address;
    // The flag is raised before the call so a second click cannot start another run. The last
    // callback lowers it again and re-enables the button.
    m_setParamsRunning = true;
    EnableWindow(item(kUidSetParams), FALSE);
    frontend::BeginSetParams(
        pool(), in, jobOptions(),
        [this](int rc, const std::string& why) { setParamsBegun(rc, why); },
        [this] {
            m_setParamsRunning = false;
            EnableWindow(item(kUidSetParams), TRUE);
        });
}

// kSetParamsStarted keeps the run active until setParamsEnded. Every other code ends it here: a
// row refusal shows its own text, kSetParamsSilent shows nothing, and any other code shows that
// code's text.
void CUidWnd::setParamsBegun(int rc, const std::string& refusal) {
    if (rc == kSetParamsStarted) return;
    m_setParamsRunning = false;
    EnableWindow(item(kUidSetParams), TRUE);
    if (rc == kSetParamsRowRefused) return message(refusal);
    if (rc != kSetParamsSilent) messageCode(rc);
}

void CUidWnd::setParamsEnded(int result, int row) {
    m_setParamsRunning = false;
    EnableWindow(item(kUidSetParams), TRUE);
    refreshPoolStatus();
    if (result != kResultOk) return messageCode(result);
    // Only a successful run advances the row: row 12 leads to 13, which the next-row timer writes
    // into the field 500 ms later.
    m_nExcelIndex = row + 1;  // the row counts up with each set parameters
    SetTimer(m_hWnd, kTimerNextRow, 500, nullptr);
}

void CUidWnd::startManual(frontend::IdentityKind kind, const std::string& uid,
                          const std::string& mac) {
    const frontend::IdentityWrite write = frontend::PrepareIdentityWrite(
        m_list.m_CamInfos, size_t(m_nSelItem), kind, uid, mac,
        adapter() ? *adapter() : NetCardEntry{}, m_options.uiLanguage);
    if (write.refusal) return message(write.refusal.text);
    // The task runs on the work's thread with its own copies of the request and the options. Its
    // message is published back and shown by the pump on the window's thread.
    m_work->Post([this, request = write.request, options = jobOptions()](CUidWriterWork& w) {
        if (w.typedPending) return;  // the previous typed write still runs
        w.typedJob.SetOptions(options);
        // A typed identity is logged before it is written, or not written at all.
        if (!w.typedLog.Started(request))
            return w.Publish([this, why = w.typedLog.Error()] {
                message(UidText(UidTextId::TypedNotLogged, m_options.uiLanguage, {why}));
            });
        w.typedRequest = request;
        // The typed write stays pending only when both Prepare and Start succeed.
        w.typedPending = w.typedJob.Prepare(request) && w.typedJob.Start();
        if (!w.typedPending)
            w.typedLog.Ended(request, kResultOther, "not started: the previous job still runs");
    });
}

void CUidWnd::OnRestart() {
    if (m_nSelItem == -1) return message(uid_window_text::kSelectOneDevice);
    if (m_restartRunning) return;
    const UpdateInfo u = frontend::RestartRequest(m_list.m_CamInfos, size_t(m_nSelItem), adapter(),
                                                  m_options.uiLanguage);
    // The flag is raised before posting. When the restart cannot start, restartEnded is called
    // with kResultOther, and the hook clears the flag.
    m_restartRunning = true;
    m_work->Post([u, options = jobOptions()](CUidWriterWork& w) {
        // The options are replaced only while no restart is pending.
        if (!w.restartPending) w.restartJob.SetOptions(options);
        w.restartPending = w.restartJob.Prepare(u) && w.restartJob.Start();
        if (!w.restartPending && w.hooks.restartEnded) w.hooks.restartEnded(w, kResultOther);
    });
}

void CUidWnd::OnAuto() {
    if (m_autoOn) {
        // Switching off only clears the window's flag and asks the work's assignment to stop; the
        // button text changes back at once.
        m_autoOn = false;  // the running jobs are still accounted by the work
        m_work->Post([](CUidWriterWork& w) {
            if (w.autoAssign) w.autoAssign->SwitchOff();
        });
        setText(kUidAuto, auto_text::kAutoUpdate);
        return;
    }
    if (!databaseChosen() && text(kUidPath).empty()) return messageCode(kTextNoFile);
    if (!pool().ready(poolBusy())) return;
    AutoSettings s;
    s.defaultUid = text(kUidDefaultUid).substr(0, 1023);
    // Fixed at 9 seconds.
    s.period = std::chrono::seconds(9);  // the hidden period field's value
    const NetCardEntry* a = adapter();
    s.localIp = a ? a->strIp : std::string();
    s.localMask = a ? a->strMask : std::string();
    // The adapter's own address and its gateway are handed to the assignment as taken.
    if (a) s.taken = {a->strIp, a->strGateway};
    s.jobOptions = jobOptions();
    s.uiLanguage = m_options.uiLanguage;
    auto search = [setup = searchSetup()](CDeviceList& list) {
        return RunUidSearchFrom(setup, list);
    };
    // The flags are set before the pool is asked. If the pool cannot be used, the failure callback
    // resets the flags and the button text.
    m_autoOn = true;
    m_autoFinished = false;
    m_autoProgress = 0;
    setText(kUidAuto, auto_text::kStopUpdate);
    withPool([s, search](CUidWriterWork& w) { w.StartAuto(s, search); }, false,
             [this] {
                 m_autoOn = false;
                 m_autoFinished = true;
                 setText(kUidAuto, auto_text::kAutoUpdate);
             });
}

void CUidWnd::autoTurn(const frontend::AutoTurn& t) {
    // Repeated lines are dropped by logLine. A new device list from the work replaces the shown
    // one and drops the selection.
    for (const std::string& line : t.lines) logLine(line);
    if (t.devices) {
        m_nSelItem = -1;
        m_list.m_CamInfos = *t.devices;
        showDevices();
    }
    m_autoFinished = t.finished;
    // Counts again after every pass and every settled job (each only adds to this sum).
    if (const int progress = t.status.passes + t.status.written + t.status.failed;
        progress != m_autoProgress) {
        m_autoProgress = progress;
        refreshPoolStatus();
    }
    // When the work has stopped the assignment on its own, the window's flag and the button text
    // follow.
    if (!t.on && m_autoOn) {
        m_autoOn = false;
        setText(kUidAuto, auto_text::kAutoUpdate);
    }
    setText(kUidAutoCounts, frontend::AutoCountsText(t.counts, m_options.uiLanguage));
}

}  // namespace vexlor::win

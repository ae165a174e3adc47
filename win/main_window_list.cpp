// The main window's adapter box, search and device list: rows, tick boxes, states by MAC and
// the status line.

#include "discovery/device_marks.h"
#include "discovery/search_session.h"
#include "frontend/adapter_list.h"
#include "frontend/device_lookup.h"
#include "frontend/device_rows.h"
#include "frontend/job_options.h"
#include "net/ipv4.h"
#include "text/batch_text.h"
#include "text/fleet_text.h"
#include "text/lang_text.h"
#include "text/window_text.h"
#include "win/main_window.h"
#include "win/wide.h"

namespace vexlor::win {

// IPM_GETADDRESS returns how many fields hold a value, so an all-blank control gives an empty
// string, while a partly filled one reads its blank fields as 0.
std::string CVexlorWnd::fieldAddress(int id) const {
    DWORD address = 0;
    // The number of fields filled; a blank field reads as no address.
    if (SendMessageW(item(id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)) == 0)
        return {};
    return std::to_string(FIRST_IPADDRESS(address)) + "." +
           std::to_string(SECOND_IPADDRESS(address)) + "." +
           std::to_string(THIRD_IPADDRESS(address)) + "." +
           std::to_string(FOURTH_IPADDRESS(address));
}

void CVexlorWnd::setFieldAddress(int id, const std::string& ip) {
    const auto parsed = ParseIpv4(ip);
    // Text ParseIpv4 rejects blanks the control instead of leaving the previous address shown.
    if (!parsed) {
        SendMessageW(item(id), IPM_CLEARADDRESS, 0, 0);
        return;
    }
    const Ipv4Bytes& b = *parsed;
    SendMessageW(item(id), IPM_SETADDRESS, 0, LPARAM(MAKEIPADDRESS(b[0], b[1], b[2], b[3])));
}

// m_nCurAdapter is reset to -1 first so OnAdapterChange does not take the new selection for the
// old one and skip it.
void CVexlorWnd::FillAdapterBox() {
    HWND box = item(kIdAdapterBox);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    m_nCurAdapter = -1;
    m_adapterChoice = frontend::AdapterChoice(frontend::OfferedAdapters(m_options.adapters),
                                              m_options.allWithLoopback);
    m_vecAdapters = m_adapterChoice.adapters();
    for (const std::string& label : m_adapterChoice.labels(m_nUiLanguage))
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(label).c_str()));
    if (!m_vecAdapters.empty()) {
        // A negative result from AdapterAt falls back to entry 0.
        const int start = std::max(0, frontend::AdapterAt(m_vecAdapters, m_options.startAdapterIp));
        SendMessageW(box, CB_SETCURSEL, WPARAM(start), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the change is applied here directly.
        OnAdapterChange();
    } else {
        OnGetLocalInfo();  // says that there is no adapter
    }
    EnableWindow(box, m_adapterChoice.entryCount() > 1);
}

void CVexlorWnd::OnAdapterChange() {
    const int index = int(SendMessageW(item(kIdAdapterBox), CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; an unchanged index leaves the
    // binding as it is.
    if (index < 0 || index >= m_adapterChoice.entryCount() || index == m_nCurAdapter) return;
    m_nCurAdapter = index;
    // Every adapter at once: each search and each job binds to its own adapter, and the
    // fields keep what they hold (a batch IP change names its own gateway).
    if (allAdapters()) return;
    const NetCardEntry& a = m_vecAdapters[size_t(index)];
    // The engine binds to this adapter's IP and broadcasts on the address BroadcastFor picks from
    // the adapter and the options' broadcast address.
    m_search.SetBindIPAddr(a.strIp);
    m_search.SetBroadcastAddress(frontend::BroadcastFor(a, m_options.broadcastAddress));
    OnGetLocalInfo();
}

// Fills the mask and gateway fields from the current adapter; the IP field is left as it is.
void CVexlorWnd::OnGetLocalInfo() {
    if (allAdapters()) return;  // no one adapter's settings to show
    const NetCardEntry* a = adapter();
    if (a == nullptr) return showMessage(fixed_text::kNoAdapter);
    setFieldAddress(kIdMaskField, a->strMask);
    // No gateway: the field stays blank (the demo's loopback adapter gets one of its own).
    setFieldAddress(kIdGatewayField,
                    a->strGateway.empty() ? m_options.gatewayIfNone : a->strGateway);
}

// The collection runs on a thread of its own; the list is filled once the listener has stopped
// (kMsgSearchDone).
void CVexlorWnd::OnSearch() {
    // One search at a time, and none once the window is closing.
    if (m_searching || m_closing) return;
    // The previous worker has already posted its end, but it must still be joined: assigning to a
    // joinable std::thread calls std::terminate.
    if (m_searchThread.joinable()) m_searchThread.join();
    SendMessageW(item(kIdSelectAll), BM_SETCHECK, BST_UNCHECKED, 0);
    m_filling = true;
    ListView_DeleteAllItems(item(kIdList));
    m_filling = false;
    m_CamInfos = CDeviceList(MergeRule::ByMac);
    m_searchList = CDeviceList(MergeRule::ByMac);
    m_searchFleet = {};
    m_searching = true;
    EnableWindow(item(kIdSearch), FALSE);
    EnableWindow(item(kIdAdapterBox), FALSE);  // the engine is busy; a change would rebind it
    SearchOptions options;
    options.collect = m_options.searchCollect;
    HWND target = m_hWnd;
    // The worker gets copies of the settings and adapter list and writes its results into members;
    // the UI thread reads those only in OnSearchDone, after join().
    if (allAdapters()) {
        const frontend::WindowSearch search{options, m_options.searchPort,
                                            m_options.searchFallbackPort,
                                            m_options.broadcastAddress};
        const std::vector<NetCardEntry> adapters = m_adapterChoice.searchedFrom(m_nCurAdapter);
        m_searchThread = std::thread([this, search, adapters, target] {
            m_searchFleet = frontend::SearchFromEach(adapters, search, m_notifier.get());
            m_searchList.m_CamInfos = m_searchFleet.devices;
            m_searchList.m_replyCodes = m_searchFleet.replyCodes;
            PostMessageW(target, kMsgSearchDone, 0, 0);
        });
    } else {
        m_searchThread = std::thread([this, options, target] {
            const int result = RunSearch(m_search, options, m_searchList);
            PostMessageW(target, kMsgSearchDone, WPARAM(result), 0);
        });
    }
    updateStatusLine();
}

// Joining before any read makes the worker's writes to m_searchList and m_searchFleet visible to
// this thread.
void CVexlorWnd::OnSearchDone(int) {
    if (m_searchThread.joinable()) m_searchThread.join();
    m_searching = false;
    m_CamInfos = std::move(m_searchList);
    m_searchList = CDeviceList(MergeRule::ByMac);
    // showAdapterColumn reads m_searched's adapters and each device's adapter index from here.
    m_searched = frontend::ListedFrom(m_searchFleet, adapter(), m_CamInfos.m_CamInfos.size());
    // Every device unticked; each keeps its state of the last batch (by MAC).
    refillList(false);
    fitColumns();
    EnableWindow(item(kIdSearch), !m_closing);
    EnableWindow(item(kIdAdapterBox), m_adapterChoice.entryCount() > 1 && !m_closing);
    updateStatusLine();
    if (m_closing) OnWatch();
}

// Ticks are kept by MAC, not by row, since a device's row can change; with keepTicks false every
// row comes back unticked.
void CVexlorWnd::refillList(bool keepTicks) {
    HWND list = item(kIdList);
    std::vector<std::string> tickedMacs;
    if (keepTicks) {
        const std::vector<bool> ticked = tickedRows();
        for (size_t r = 0; r < ticked.size() && r < m_CamInfos.m_CamInfos.size(); ++r)
            if (ticked[r]) tickedMacs.emplace_back(TextOf(m_CamInfos.m_CamInfos[r].szMac));
    }
    m_filling = true;
    ListView_DeleteAllItems(list);
    const std::vector<CamInfo>& devices = m_CamInfos.m_CamInfos;
    for (size_t r = 0; r < devices.size(); ++r) {
        const frontend::Row cells = frontend::MainListRow(devices[r], r + 1);
        std::wstring number = Wide(cells[0]);
        LVITEMW row{};
        row.mask = LVIF_TEXT | LVIF_PARAM;
        row.iItem = int(r);
        row.pszText = number.data();
        row.lParam = LPARAM(r);  // the device, whatever the order shown
        ListView_InsertItem(list, &row);
        // Cells 1..3 of the row are IP, MAC and type; the version is the last column.
        for (int c = 1; c <= 3; ++c) {
            std::wstring text = Wide(cells[size_t(c)]);
            // Until sortList runs, rows go into an emptied list in device order, so row r is
            // device r.
            ListView_SetItemText(list, int(r), c, text.data());
        }
        std::wstring version = Wide(cells[4]);
        ListView_SetItemText(list, int(r), 5, version.data());
    }
    // Still in device order, so the device indexes RowsWithMac returns serve as row indexes; a MAC
    // shared by several devices ticks each of them.
    for (const std::string& mac : tickedMacs)
        for (size_t row : frontend::RowsWithMac(devices, mac))
            ListView_SetCheckState(list, int(row), TRUE);
    m_filling = false;
    // showAdapterColumn writes by row index, so it must run before sortList reorders; showStatuses
    // maps rows through deviceOfRow and works in either order.
    showAdapterColumn();
    showStatuses();
    sortList();
    updateCommands();
}

frontend::ListedAdapters CVexlorWnd::listed() const {
    return frontend::ListedFor(m_adapterChoice, m_nCurAdapter, m_searched);
}

// Column 6 shows each device's adapter only when the search covered two or more adapters; with
// fewer it is removed if present.
void CVexlorWnd::showAdapterColumn() {
    constexpr int kAdapterColumn = 6;
    HWND list = item(kIdList);
    HWND header = ListView_GetHeader(list);
    const bool present = Header_GetItemCount(header) > kAdapterColumn;
    const std::vector<NetCardEntry>& adapters = m_searched.adapters;
    if (adapters.size() < 2) {
        if (present) ListView_DeleteColumn(list, kAdapterColumn);
        return;
    }
    std::wstring title = Wide(FleetText(FleetTextId::ColAdapter, m_nUiLanguage));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = title.data();
    column.iSubItem = kAdapterColumn;
    column.cx = ListView_GetStringWidth(list, L"000.000.000.000") + 16;
    if (present)
        ListView_SetColumn(list, kAdapterColumn, &column);
    else
        ListView_InsertColumn(list, kAdapterColumn, &column);
    // Rows are taken as device indexes, which holds while refillList keeps device order; an
    // adapter index past the list leaves the cell blank.
    for (size_t r = 0; r < m_searched.adapterOf.size(); ++r) {
        if (m_searched.adapterOf[r] >= adapters.size()) continue;
        std::wstring ip = Wide(adapters[m_searched.adapterOf[r]].strIp);
        ListView_SetItemText(list, int(r), kAdapterColumn, ip.data());
    }
}

// The state of every listed device in the last batch (by MAC), "idle" for the others.
void CVexlorWnd::showStatuses() {
    HWND list = item(kIdList);
    const std::vector<std::string> texts =
        m_statuses.textsFor(m_CamInfos.m_CamInfos, m_nUiLanguage, langText(45));
    wchar_t shown[128];
    // The texts come indexed by device, so each shown row is mapped back through deviceOfRow.
    for (int r = 0; r < ListView_GetItemCount(list); ++r) {
        const size_t device = deviceOfRow(r);
        if (device >= texts.size()) continue;
        std::wstring text = Wide(texts[device]);
        // A cell is rewritten only when its text differs from what is shown, sparing repaints of
        // unchanged rows.
        ListView_GetItemText(list, r, 4, shown, 128);
        if (text != shown) ListView_SetItemText(list, r, 4, text.data());
    }
}

// Maps a row as shown to the device index refillList stored in lParam; a row that does not exist
// gives size_t(-1), which every caller's bound check rejects.
size_t CVexlorWnd::deviceOfRow(int viewRow) const {
    LVITEMW row{};
    row.mask = LVIF_PARAM;
    row.iItem = viewRow;
    if (!ListView_GetItem(item(kIdList), &row)) return size_t(-1);
    return size_t(row.lParam);
}

int CVexlorWnd::viewRowOf(size_t device) const {
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = LPARAM(device);
    return int(SendMessageW(item(kIdList), LVM_FINDITEMW, WPARAM(-1), LPARAM(&find)));
}

// Indexed by device, not by row shown, so sorting does not change the result; a device with no row
// stays false.
std::vector<bool> CVexlorWnd::tickedRows() const {
    HWND list = item(kIdList);
    std::vector<bool> ticked(m_CamInfos.m_CamInfos.size());
    for (int r = 0; r < ListView_GetItemCount(list); ++r)
        if (const size_t device = deviceOfRow(r); device < ticked.size())
            ticked[device] = ListView_GetCheckState(list, r) != 0;
    return ticked;
}

int CVexlorWnd::tickedCount() const {
    int n = 0;
    for (bool t : tickedRows()) n += t ? 1 : 0;
    return n;
}

void CVexlorWnd::setTicked(size_t device, bool ticked) {
    if (const int row = viewRowOf(device); row >= 0)
        ListView_SetCheckState(item(kIdList), row, ticked ? TRUE : FALSE);
}

// Row -1 applies the check state to every row; m_filling keeps OnListItemChanged from running per
// row, and one status update follows.
void CVexlorWnd::OnSelectAll() {
    const bool all = SendMessageW(item(kIdSelectAll), BM_GETCHECK, 0, 0) == BST_CHECKED;
    m_filling = true;
    ListView_SetCheckState(item(kIdList), -1, all ? TRUE : FALSE);  // every row
    m_filling = false;
    updateStatusLine();
}

// A row cleared by any means (a click, Space) clears select-all.
void CVexlorWnd::OnListItemChanged(const NMLISTVIEW* change) {
    if (m_filling || !(change->uChanged & LVIF_STATE)) return;
    // Only tick changes count: the state image bits differ when a tick is toggled, not when
    // selection or focus moves.
    if (((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) == 0) return;
    // Select-all is only cleared here, never set when the last row is ticked by hand.
    if (tickedCount() < ListView_GetItemCount(item(kIdList)))
        SendMessageW(item(kIdSelectAll), BM_SETCHECK, BST_UNCHECKED, 0);
    updateStatusLine();
}

// Picks the first case that holds, closing, stopping, restoring, searching, else the device and
// tick counts; the batch figures are appended whenever jobs exist.
void CVexlorWnd::updateStatusLine() {
    std::string text;
    if (m_closing) {
        text = FillArgs(WindowTextOf(WindowText::StatusClosing, m_nUiLanguage),
                        {std::to_string(m_jobs->runningJobs() + (m_searching ? 1 : 0))});
    } else if (m_jobs->stopping() && m_jobs->busy()) {
        text = BatchText(BatchTextId::StatusStopping, m_nUiLanguage,
                         {std::to_string(m_jobs->runningJobs())});
    } else if (m_nRestoring > 0) {
        text = FillArgs(WindowTextOf(WindowText::StatusRestoring, m_nUiLanguage),
                        {std::to_string(m_nRestoring)});
    } else if (m_searching) {
        text = WindowTextOf(WindowText::StatusSearching, m_nUiLanguage);
    } else {
        text = FillArgs(
            WindowTextOf(WindowText::StatusDevices, m_nUiLanguage),
            {std::to_string(ListView_GetItemCount(item(kIdList))), std::to_string(tickedCount())});
    }
    // A job counts as ended once not busy, and as failed if it also has a nonzero result: 5 jobs
    // with 2 busy and 1 ended on result 3 fill in 3, 5 and 1.
    if (m_jobs->jobCount() > 0) {
        int ended = 0, failed = 0;
        const std::vector<JobSnapshot> snaps = m_jobs->snapshots();
        for (const JobSnapshot& s : snaps) {
            ended += s.busy ? 0 : 1;
            failed += !s.busy && s.result != 0 ? 1 : 0;
        }
        text += "    " + FillArgs(WindowTextOf(WindowText::StatusBatch, m_nUiLanguage),
                                  {std::to_string(ended), std::to_string(snaps.size()),
                                   std::to_string(failed)});
    }
    SetWindowTextW(item(kIdStatusLine), Wide(text).c_str());
}

void CVexlorWnd::updateCommands() {
    // Tick-failed needs an idle batch with some failed rows; Stop needs a running batch not yet
    // told to stop; both are off while closing.
    const bool failed = !m_jobs->busy() && !m_statuses.failedRows(m_CamInfos.m_CamInfos).empty();
    EnableWindow(item(kIdTickFailed), !m_closing && failed);
    EnableWindow(item(kIdStop), !m_closing && m_jobs->busy() && !m_jobs->stopping());
}

}  // namespace vexlor::win

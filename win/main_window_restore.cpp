// The main window and the move journal: devices that a crash, a kill or a power cut left on
// temporary addresses are offered for a restore once the window is shown, and those still
// there when the window closes (after its jobs stopped) before it closes. The restore runs on
// a thread of its own (frontend::RestoreAll); the window then says where each device is.
#include "maintenance/move_journal.h"
#include "text/window_text.h"
#include "win/main_window.h"
#include "win/wide.h"

namespace vexlor::win {

namespace {
bool askYes(HWND owner, const std::string& text) {
    return MessageBoxW(owner, Wide(text).c_str(), L"Vexlor", MB_YESNO | MB_ICONQUESTION) == IDYES;
}
}  // namespace

void CVexlorWnd::OfferRestore() {
    if (!m_journal || restoring() || m_closing) return;
    const std::vector<MovedDevice> pending = m_journal->Pending();
    if (pending.empty()) return;
    // Tried or declined, they are not asked about again on close.
    m_offered.offered(pending);
    if (askYes(m_hWnd, frontend::RestoreOfferText(pending, false, m_nUiLanguage)))
        startRestore(pending);
}

bool CVexlorWnd::offerRestoreOnClose() {
    if (!m_journal || m_closeOfferDone) return false;
    m_closeOfferDone = true;
    const std::vector<MovedDevice> pending = m_offered.notOffered(m_journal->Pending());
    if (pending.empty()) return false;
    KillTimer(m_hWnd, kTimerWatch);  // nothing runs; it would end the close under the box
    if (!askYes(m_hWnd, frontend::RestoreOfferText(pending, true, m_nUiLanguage))) return false;
    startRestore(pending);
    return true;
}

void CVexlorWnd::startRestore(const std::vector<MovedDevice>& pending) {
    const frontend::RestoreSetup setup{
        m_vecAdapters,           m_options.searchPort,       m_options.searchFallbackPort,
        m_options.searchCollect, m_options.broadcastAddress, m_options.maintenance};
    m_restoreOutcomes.clear();
    m_nRestoring = pending.size();
    // No search or batch beside it: they would use the same addresses.
    for (int id : {kIdSearch, kIdUpgrade, kIdReboot, kIdDefault, kIdBatchIp, kIdUidWriter,
                   kIdTickFailed, kIdAdapterBox})
        EnableWindow(item(id), FALSE);
    HWND target = m_hWnd;
    m_restoreThread = std::thread([this, target, pending, setup] {
        m_restoreOutcomes = frontend::RestoreAll(*m_journal, pending, setup);
        PostMessageW(target, kMsgRestoreDone, 0, 0);
    });
    updateStatusLine();
}

void CVexlorWnd::OnRestoreDone() {
    if (m_restoreThread.joinable()) m_restoreThread.join();  // its outcomes are ours now
    const std::string report = frontend::RestoreReportText(m_restoreOutcomes, m_nUiLanguage);
    m_nRestoring = 0;
    if (!m_closing) {
        for (int id : {kIdSearch, kIdUpgrade, kIdReboot, kIdDefault, kIdBatchIp, kIdUidWriter})
            EnableWindow(item(id), TRUE);
        EnableWindow(item(kIdAdapterBox), m_vecAdapters.size() > 1);
        updateCommands();
        updateStatusLine();
        return showMessage(report);
    }
    // The window closes next: the report waits to be read (nothing else runs now).
    KillTimer(m_hWnd, kTimerWatch);
    MessageBoxW(m_hWnd, Wide(report).c_str(), L"Vexlor", MB_OK | MB_ICONINFORMATION);
    OnWatch();
}

}  // namespace vexlor::win

// The main window's commands: package choice, upgrade, restart, factory default, batch IP
// change, their progress (timers, never a sleep), Stop and "tick the failed devices".
#include "frontend/batch_figures.h"
#include "frontend/batch_order.h"
#include "frontend/device_lookup.h"
#include "frontend/job_options.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "text/window_text.h"
#include "win/main_window.h"
#include "win/uid_window.h"
#include "win/wide.h"
#include "win/win_common.h"

namespace vexlor::win {

void CVexlorWnd::OnBrowse() {
    const std::wstring file = ChooseOpenFile(m_hWnd, L"file(*.tar) (*.tar)\0*.tar\0");
    if (file.empty()) return;
    const std::string path = Utf8(file);
    // Checked when chosen: a package that fails its check is never offered to a batch.
    if (auto why = frontend::CheckPackageChoice(path, m_nUiLanguage)) return showMessage(why.text);
    m_strUpgradeFile = path;
    SetWindowTextW(item(kIdPath), file.c_str());
}

void CVexlorWnd::RunBatchWorker(int updateType, bool progressTimer) {
    if (m_closing) return;
    auto ticked = [this](int id) {
        return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    frontend::BatchOrder order;
    order.updateType = updateType;
    order.ip = fieldAddress(kIdIpField);
    order.mask = fieldAddress(kIdMaskField);
    order.gateway = fieldAddress(kIdGatewayField);
    order.fieldsRequired = true;
    order.packagePath = m_strUpgradeFile;
    const int language = int(SendMessageW(item(kIdDeviceLanguage), CB_GETCURSEL, 0, 0));
    order.language = ticked(kIdLanguageTick) ? language : kNotRequested;
    wchar_t languageText[64] = L"";
    GetWindowTextW(item(kIdDeviceLanguage), languageText, 64);
    order.languageText = Utf8(languageText);
    order.videoStandard = ticked(kIdStandardTick)
                              ? int(SendMessageW(item(kIdVideoStandard), CB_GETCURSEL, 0, 0))
                              : kNotRequested;
    // The same refusals as the command line's and the Qt window's, before anything is sent;
    // with every adapter at once, each adapter's devices by that adapter's rules.
    const frontend::WindowBatch plan =
        frontend::PlanWindowBatch(order, m_CamInfos.m_CamInfos, listed(), tickedRows(),
                                  m_options.maintenance, m_options.broadcastAddress, m_nUiLanguage);
    if (plan.refusal) return showMessage(plan.refusal.text);
    if (m_jobs->busy())
        return showMessage(WindowTextOf(WindowText::BatchStillRunning, m_nUiLanguage));
    if (!plan.records.empty()) {
        const std::vector<UpdateInfo>& records = plan.records;
        // The last batch's states are gone; this batch's devices wait for their turn.
        m_statuses.start(updateType, records);
        if (m_jobs->start(records, plan.options, m_options.startInterval)) {
            if (m_jobs->starting())
                SetTimer(m_hWnd, kTimerStart, UINT(m_options.startInterval.count()), nullptr);
            m_progressTimer = progressTimer;
            if (progressTimer) SetTimer(m_hWnd, kTimerProgress, 1000, nullptr);
            SetTimer(m_hWnd, kTimerWatch, 200, nullptr);
        }
        showStatuses();
        updateFigures();
        updateCommands();
    }
    // Jobs started before a refusal keep running.
    if (!plan.message.empty()) showMessage(plan.message);
    updateStatusLine();
}

void CVexlorWnd::startNextJob() {
    if (m_jobs->startNext())
        SetTimer(m_hWnd, kTimerStart, UINT(m_options.startInterval.count()), nullptr);
    OnWatch();
}

void CVexlorWnd::OnProgressTimer() {
    const ProgressTick tick = m_jobs->accountProgress(m_nUiLanguage);
    m_statuses.record(tick, m_jobs->records());
    if (tick.allDone) {
        KillTimer(m_hWnd, kTimerProgress);
        m_progressTimer = false;
    }
    showStatuses();
    updateStatusLine();
    // One box per failed job; a job stopped by Stop or the close is not a failure to announce.
    for (const FailureNotice& f : tick.newFailures)
        if (f.result != kResultStopped) showMessage(f.text);
}

// Every command's states from the jobs' snapshots, the figures, and the batch's end.
void CVexlorWnd::OnWatch() {
    const bool ended = m_jobs->watch();
    m_statuses.record(m_jobs->snapshots(), m_jobs->records());
    if (!m_jobs->busy()) {
        m_statuses.endBatch();  // devices a stop left unstarted
        if (!m_closing && !m_progressTimer) KillTimer(m_hWnd, kTimerWatch);
    }
    showStatuses();
    updateFigures();
    updateStatusLine();
    if (ended) updateCommands();
    if (!m_closing || m_jobs->busy() || m_searching || restoring()) return;
    // Devices still on temporary addresses are offered once more; the window closes after
    // their restore (OnRestoreDone).
    if (!offerRestoreOnClose()) DestroyWindow(m_hWnd);
}

void CVexlorWnd::updateFigures() {
    if (m_jobs->records().empty()) return;  // no batch yet
    const frontend::BatchFigures f = frontend::FigureBatch(
        m_jobs->snapshots(), m_jobs->records().size(), m_jobs->elapsed(), m_jobs->busy());
    ShowWindow(item(kIdBatchProgress), SW_SHOW);
    ShowWindow(item(kIdBatchFigures), SW_SHOW);
    SendMessageW(item(kIdBatchProgress), PBM_SETPOS, WPARAM(f.percent), 0);
    SetWindowTextW(item(kIdBatchFigures), Wide(frontend::FiguresText(f, m_nUiLanguage)).c_str());
}

void CVexlorWnd::OnStop() {
    // No further device starts; running jobs stop at their next safe point.
    if (!m_jobs->busy() || m_jobs->stopping()) return;
    KillTimer(m_hWnd, kTimerStart);
    m_jobs->stopJobs();
    updateCommands();
    updateStatusLine();
}

void CVexlorWnd::tickFailed() {
    if (m_jobs->busy()) return;
    SendMessageW(item(kIdSelectAll), BM_SETCHECK, BST_UNCHECKED, 0);
    m_filling = true;
    ListView_SetCheckState(item(kIdList), -1, FALSE);  // every row
    // By MAC: the list may have been searched again since the batch.
    for (size_t row : m_statuses.failedRows(m_CamInfos.m_CamInfos)) setTicked(row, true);
    m_filling = false;
    updateStatusLine();
}

void CVexlorWnd::OnWriteUid() {
    UidWindowOptions options;
    options.uiLanguage = m_nUiLanguage;
    options.adapters = m_vecAdapters;
    options.startAdapter = allAdapters() ? 0 : m_nCurAdapter;
    options.broadcastAddress = m_options.broadcastAddress;
    options.maintenance = m_options.maintenance;
    options.workbook = m_options.uidWriterWorkbook;
    options.searchCollect = m_options.searchCollect;
    if (!OpenUidWindow(m_instance, m_hWnd, options))
        showMessage(WindowTextOf(WindowText::UidWriterMissing, m_nUiLanguage));
}

}  // namespace vexlor::win

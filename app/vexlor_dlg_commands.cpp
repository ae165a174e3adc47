// The main window's commands: package choice, upgrade, reboot, factory default, IP change, the
// progress display, the UID writer button.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include "app/batch_controller.h"
#include "app/ip_address_edit.h"
#include "app/uid_writer_hook.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "discovery/adapter_order.h"
#include "discovery/device_marks.h"
#include "frontend/batch_order.h"
#include "frontend/device_lookup.h"
#include "frontend/job_options.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "guikit/qt_user_notifier.h"
#include "maintenance/address_scout.h"
#include "maintenance/batch_check.h"
#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/datagram_sender.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor::app {

void CVexlorDlg::OnBrowse() {
    const QString path = gui::CFileDialog::getOpenFileName(this, {}, "file(*.tar) (*.tar)");
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    // Checked when chosen: a package that fails its check is never offered to a batch.
    if (auto why = frontend::CheckPackageChoice(file, m_nUiLanguage)) {
        showMessage(QString::fromStdString(why.text));
        return;
    }
    m_strUpgradeFile = file;
    m_pathField->setText(path);
    m_pathField->setToolTip(path);
}

void CVexlorDlg::OnUpgrade() {
    RunBatchWorker(SYSTEM_UPDATE, true);
}

void CVexlorDlg::OnUpgradeOnThread() {
    if (m_strUpgradeFile.empty()) {
        showMessage(fixed_text::kSelectUpgradeFile);
        return;
    }
    if (m_model->tickedCount() == 0) {
        showMessage(fixed_text::kSelectUpgradeDevice);
        return;
    }
    RunBatchWorker(SYSTEM_UPDATE, false);
}

void CVexlorDlg::OnReboot() {
    RunBatchWorker(SYSTEM_REBOOT, false);
}

void CVexlorDlg::OnDefault() {
    RunBatchWorker(SYSTEM_DEFAULT, false);
}

void CVexlorDlg::OnBatchModifyIp() {
    RunBatchWorker(SYSTEM_MODIFY_IP, false);
}

void CVexlorDlg::RunBatchWorker(int updateType, bool progressTimer) {
    if (m_bClosing) return;
    frontend::BatchOrder order;
    order.updateType = updateType;
    order.ip = m_ipField->address();
    order.mask = m_maskField->address();
    order.gateway = m_gatewayField->address();
    order.fieldsRequired = true;
    order.packagePath = m_strUpgradeFile;
    order.language = m_languageTick->isChecked() ? m_deviceLanguage->currentIndex() : kNotRequested;
    order.languageText = m_deviceLanguage->currentText().toStdString();
    order.videoStandard =
        m_standardTick->isChecked() ? m_videoStandard->currentIndex() : kNotRequested;
    // The same refusals as the command line's, from the same calls, before anything is sent;
    // with every adapter at once, each adapter's devices by that adapter's rules.
    const frontend::WindowBatch plan =
        frontend::PlanWindowBatch(order, m_model->devices(), listed(), m_model->tickedRows(),
                                  m_options.maintenance, m_options.broadcastAddress, m_nUiLanguage);
    if (plan.refusal) return showMessage(QString::fromStdString(plan.refusal.text));
    if (m_batch->busy())
        return showMessage(GetWindowText(WindowText::BatchStillRunning, m_nUiLanguage));
    if (const NetCardEntry* a = adapter())
        Trace("UpDateTpye nBaseIp({}) strNum({}) strIpAddr({}) ({})", kTemporaryBase,
              a->strIp.substr(a->strIp.rfind('.') + 1), a->strIp, a->strIp);
    if (!plan.records.empty()) {
        // The last batch's results are gone; this batch's devices wait for their turn (before
        // the first job starts and reports). Only the rows of the two batches change.
        std::vector<size_t> rows = batchRows();
        const std::vector<UpdateInfo>& records = plan.records;
        m_statuses.start(updateType, records);
        m_batch->start(records, plan.options, progressTimer);
        for (size_t row : batchRows()) rows.push_back(row);
        showStatuses(rows);
        updateFigures();
    }
    // Jobs started before a refusal keep running.
    if (!plan.message.empty()) showMessage(plan.message);
    updateStatusLine();
}

void CVexlorDlg::OnProgressTick(const ProgressTick& tick) {
    // By MAC: the list may have been searched again since the batch started.
    m_statuses.record(tick, m_batch->records());
    showStatuses(batchRows());
    // One box per failed job; a job stopped by Stop or the close is not a failure to announce.
    for (const FailureNotice& f : tick.newFailures)
        if (f.result != kResultStopped) showMessage(QString::fromStdString(f.text));
    updateStatusLine();
}

void CVexlorDlg::OnBatchChanged() {
    // Every command's states, from the jobs' snapshots (an upgrade's ticks add its boxes).
    const std::vector<JobSnapshot> snaps = m_batch->snapshots();
    m_statuses.record(snaps, m_batch->records());
    if (!m_batch->busy()) m_statuses.endBatch();
    showStatuses(batchRows());
    updateFigures();
    updateStatusLine();
}

std::vector<size_t> CVexlorDlg::batchRows() const {
    std::vector<size_t> rows;
    for (const UpdateInfo& u : m_batch->records())
        for (size_t row : m_rowsByMac.rowsWith(TextOf(u.szSrcMac))) rows.push_back(row);
    return rows;
}

void CVexlorDlg::showStatuses(const std::vector<size_t>& rows) {
    const std::vector<CamInfo>& devices = m_model->devices();
    const std::string idle = langText(45).toStdString();
    std::vector<gui::CDeviceTableModel::RowStatus> shown;
    shown.reserve(rows.size());
    for (size_t row : rows) {
        if (row >= devices.size()) continue;
        const std::string_view mac = TextOf(devices[row].szMac);
        shown.push_back(
            {int(row),
             QString::fromStdString(m_statuses.textFor(mac, m_nUiLanguage).value_or(idle)),
             QString::fromStdString(m_statuses.detailFor(mac, m_nUiLanguage))});
    }
    m_model->setRowStatuses(shown);
    updateCommands();
}

void CVexlorDlg::refillList(bool keepTicks) {
    std::vector<std::string> tickedMacs;
    if (keepTicks)
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->isTicked(r)) tickedMacs.emplace_back(TextOf(m_model->device(r).szMac));
    const auto& devices = m_CamInfos.m_CamInfos;
    m_model->setDevices(devices, langText(45), frontend::MarkListed(devices, m_searched));
    m_rowsByMac = frontend::RowsByMac(devices);
    // The adapter each device answered on, when the list came from several.
    std::vector<QString> adapters;
    const bool several = m_searched.adapters.size() > 1;
    if (several) {
        adapters.reserve(devices.size());
        for (size_t at : m_searched.adapterOf)
            adapters.push_back(at < m_searched.adapters.size()
                                   ? QString::fromStdString(m_searched.adapters[at].strIp)
                                   : QString());
    }
    m_model->showAdapters(several, adapters);
    // Every row is idle now but the last batch's.
    if (!m_statuses.empty()) showStatuses(batchRows());
    fitColumns();  // the types and versions listed now
    std::vector<int> rows;
    for (const std::string& mac : tickedMacs)
        for (size_t row : m_rowsByMac.rowsWith(mac)) rows.push_back(int(row));
    if (!rows.empty()) m_model->setTickedRows(rows, true);
    m_nClickAnchor = -1;
    updateCommands();
}

void CVexlorDlg::OnModifyIp() {
    if (m_probeThread.joinable()) return;  // the last typed address is still being asked
    int checked = 0, last = -1;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->isTicked(r)) ++checked, last = r;
    if (checked == 0) return showMessage(fixed_text::kSelectDevice);
    if (checked > 1) return showMessage(fixed_text::kUseBatchModify);
    const CamInfo& c = m_model->device(last);
    Trace("{}", TextOf(c.szIp));
    if (m_ipField->isBlank() || m_maskField->isBlank() || m_gatewayField->isBlank())
        return showMessage(fixed_text::kSetFailAllEmpty);
    for (int n : m_ipField->numbers())
        if (n == 0) return showMessage(fixed_text::kSetFailIpEmpty);
    // The adapter the device answered on (each its own with every adapter at once).
    const frontend::ListedAdapters l = listed();
    if (l.adapters.empty()) return showMessage(fixed_text::kNoAdapter);
    const size_t at = size_t(last) < l.adapterOf.size() ? l.adapterOf[size_t(last)] : 0;
    const NetCardEntry a = l.adapters[std::min(at, l.adapters.size() - 1)];
    const std::string newIp = m_ipField->address().substr(0, 31);
    if (auto why =
            frontend::RefuseNewAddress(newIp, a, m_model->devices(), size_t(last), m_nUiLanguage))
        return showMessage(QString::fromStdString(why.text));
    // An address that answers (a device not listed, a PC) is never given, as the command line's
    // set-ip refuses it. The probe takes its time-out: asked off the window thread.
    const MaintenanceOptions options =
        frontend::JobOptionsFor(m_options.maintenance, &a, m_options.broadcastAddress);
    const ProbeSettings probe = ScoutSettings(options);
    const std::string mac(TextOf(c.szMac));
    const std::string broadcast = frontend::BroadcastFor(a, m_options.broadcastAddress);
    const int lang = m_nUiLanguage;
    m_modifyIp->setEnabled(false);
    m_probeThread = std::thread([this, a, mac, newIp, probe, broadcast, lang] {
        frontend::Refusal why = frontend::RefuseAnsweringAddress(newIp, mac, probe, lang);
        // Dropped when the window is gone (its destructor joins this thread first).
        QMetaObject::invokeMethod(
            this,
            [this, a, mac, newIp, broadcast, why] {
                if (m_probeThread.joinable()) m_probeThread.join();
                m_modifyIp->setEnabled(!m_bClosing);
                if (why)
                    showMessage(QString::fromStdString(why.text));
                else
                    SendWindowSetIp(a.strIp, mac, newIp, broadcast, m_notifier.get(),
                                    m_options.maintenance.windowDestPort);
                emit modifyIpDone();
            },
            Qt::QueuedConnection);
    });
}

void CVexlorDlg::OnWriteUid() {
    QDialog* dlg = CreateModifyUidDlg(this, m_nUiLanguage, m_options);
    if (dlg == nullptr) {
        showMessage(GetWindowText(WindowText::UidWriterMissing, m_nUiLanguage));
        return;
    }
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->open();
}

}  // namespace vexlor::app

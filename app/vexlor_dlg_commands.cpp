// The main window's commands: package choice, upgrade, reboot, factory default, IP change, the
// progress display, the UID writer button.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/batch_controller.h"
#include "app/ip_address_edit.h"
#include "app/uid_writer_hook.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "discovery/adapter_order.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "guikit/qt_user_notifier.h"
#include "maintenance/batch_check.h"
#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/datagram_sender.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor::app {

void CVexlorDlg::OnBrowse() {
    const QString path = gui::CFileDialog::getOpenFileName(this, {}, "file(*.tar) (*.tar)");
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    if (!PackagePathFits(file)) {  // never cut: a shortened path names another file
        showMessage(PackagePathTooLongText(m_nUiLanguage));
        return;
    }
    m_strUpgradeFile = file;
    m_pathField->setText(path);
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
    BatchFields fields;
    fields.updateType = updateType;
    fields.ip = m_ipField->address();
    fields.mask = m_maskField->address();
    fields.gateway = m_gatewayField->address();
    fields.packagePath = m_strUpgradeFile;
    fields.tickedCount = size_t(m_model->tickedCount());
    const NetCardEntry* a = adapter();
    if (std::string message = CheckBatchFields(fields, a, m_nUiLanguage); !message.empty()) {
        showMessage(QString::fromStdString(message));
        return;
    }
    if (m_batch->busy()) {
        showMessage(GetWindowText(WindowText::BatchStillRunning, m_nUiLanguage));
        return;
    }
    Trace("UpDateTpye nBaseIp({}) strNum({}) strIpAddr({}) ({})", kTemporaryBase,
          a->strIp.substr(a->strIp.rfind('.') + 1), a->strIp, a->strIp);

    BatchRequest request;
    request.updateType = updateType;
    request.gateway = fields.gateway;
    request.fixedDestIp = fields.ip;
    request.localIp = a->strIp;
    request.packagePath = m_strUpgradeFile;
    request.language =
        m_languageTick->isChecked() ? m_deviceLanguage->currentIndex() : kNotRequested;
    request.languageText = m_deviceLanguage->currentText().toStdString();
    request.videoStandard =
        m_standardTick->isChecked() ? m_videoStandard->currentIndex() : kNotRequested;
    request.uiLanguage = m_nUiLanguage;
    request.reserved = {a->strIp, fields.gateway};
    // Only the rows that exist: after a language switch the records have no rows.
    const BatchPlan plan = PlanBatch(m_model->devices(), m_model->tickedRows(), request);

    MaintenanceOptions options = m_options.maintenance;
    if (options.broadcastAddress.empty() || options.broadcastAddress == "255.255.255.255")
        options.broadcastAddress = m_options.broadcastAddress.empty() ? BroadcastAddressFor(*a)
                                                                      : m_options.broadcastAddress;
    if (!plan.records.empty()) m_batch->start(plan.records, options, progressTimer);
    // Jobs started before a refusal keep running.
    if (!plan.message.empty()) showMessage(plan.message);
    updateStatusLine();
}

void CVexlorDlg::OnProgressTick(const ProgressTick& tick) {
    std::vector<std::pair<int, QString>> statuses;
    statuses.reserve(tick.rows.size());
    for (const RowProgress& r : tick.rows)
        statuses.emplace_back(r.row, QString::fromStdString(r.text));
    m_model->setStatuses(statuses);  // rows gone with a language switch are left alone
    for (const FailureNotice& f : tick.newFailures) showMessage(QString::fromStdString(f.text));
    updateStatusLine();
}

void CVexlorDlg::OnModifyIp() {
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
    const NetCardEntry* a = adapter();
    if (a == nullptr) return showMessage(fixed_text::kNoAdapter);
    const std::string newIp = m_ipField->address().substr(0, 31);
    const std::string broadcast =
        m_options.broadcastAddress.empty() ? BroadcastAddressFor(*a) : m_options.broadcastAddress;
    SendWindowSetIp(a->strIp, TextOf(c.szMac), newIp, broadcast, m_notifier.get(),
                    m_options.maintenance.windowDestPort);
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

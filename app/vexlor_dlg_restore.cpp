// The main window and the move journal: devices that a crash, a kill or a power cut left on
// temporary addresses are offered for a restore at start-up, and those still there when the
// window closes (after its jobs stopped) before it closes. The restore runs off the window
// thread; the window then says where each device is.
#include <QPushButton>

#include "app/batch_controller.h"
#include "app/restore_task.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "guikit/message_box.h"
#include "maintenance/move_journal.h"

namespace vexlor::app {

bool CVexlorDlg::restoring() const {
    return m_restoreTask != nullptr && m_restoreTask->running();
}

void CVexlorDlg::OfferRestore() {
    if (!m_journal || restoring() || m_bClosing) return;
    const std::vector<MovedDevice> pending = m_journal->Pending();
    if (pending.empty()) return;
    const QString text =
        QString::fromStdString(frontend::RestoreOfferText(pending, false, m_nUiLanguage));
    // Tried or declined, they are not asked about again on close.
    m_offered.offered(pending);
    if (gui::CMessageBox::question(this, text) == QMessageBox::Yes) startRestore(pending);
}

bool CVexlorDlg::offerRestoreOnClose() {
    if (!m_journal || m_bCloseOfferDone) return false;
    m_bCloseOfferDone = true;
    const std::vector<MovedDevice> pending = m_offered.notOffered(m_journal->Pending());
    if (pending.empty()) return false;
    const QString text =
        QString::fromStdString(frontend::RestoreOfferText(pending, true, m_nUiLanguage));
    if (gui::CMessageBox::question(this, text) != QMessageBox::Yes) return false;
    startRestore(pending);
    return restoring();
}

void CVexlorDlg::startRestore(const std::vector<MovedDevice>& pending) {
    const RestoreSetup setup{
        m_vecAdapters,           m_options.searchPort,       m_options.searchFallbackPort,
        m_options.searchCollect, m_options.broadcastAddress, m_options.maintenance};
    if (!m_restoreTask->start(pending, setup)) return;
    m_nRestoring = int(pending.size());
    setCommandsEnabled(false);  // no search or batch beside it: they use the same addresses
    updateStatusLine();
}

void CVexlorDlg::OnRestoreDone() {
    m_nRestoring = 0;
    if (!m_bClosing) setCommandsEnabled(true);
    updateStatusLine();
    const QString report = QString::fromStdString(
        frontend::RestoreReportText(m_restoreTask->outcomes(), m_nUiLanguage));
    if (!m_bClosing) return showMessage(report);
    // The window closes next: the report waits to be read.
    gui::CMessageBox::question(this, report, QMessageBox::Ok, QMessageBox::Ok);
    continueClose();
}

void CVexlorDlg::setCommandsEnabled(bool enabled) {
    if (!enabled) {
        m_disabledForRestore.clear();
        for (auto* b : findChildren<QPushButton*>())
            if (b != m_cancel && b->isEnabled()) {
                b->setEnabled(false);
                m_disabledForRestore.push_back(b);
            }
        return;
    }
    for (QWidget* w : m_disabledForRestore) w->setEnabled(true);
    m_disabledForRestore.clear();
}

}  // namespace vexlor::app

// The main window and the move journal: devices that a crash, a kill or a power cut left on
// temporary addresses are offered for a restore at start-up, and those still there when the
// window closes (after its jobs stopped) before it closes. The restore runs off the window
// thread; the window then says where each device is.
#include <QPushButton>
#include <algorithm>

#include "app/batch_controller.h"
#include "app/restore_task.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "guikit/message_box.h"
#include "maintenance/move_journal.h"

namespace vexlor::app {

namespace {

std::string keyOf(const MovedDevice& d) {
    return d.mac + " " + d.tempIp;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString movedLines(const std::vector<MovedDevice>& devices, int lang) {
    QStringList lines;
    for (const MovedDevice& d : devices)
        lines << GetWindowText(WindowText::MovedLine, lang).arg(q(d.mac), q(d.tempIp), q(d.ownIp));
    return lines.join('\n');
}

}  // namespace

bool CVexlorDlg::restoring() const {
    return m_restoreTask != nullptr && m_restoreTask->running();
}

void CVexlorDlg::OfferRestore() {
    if (!m_journal || restoring() || m_bClosing) return;
    const std::vector<MovedDevice> pending = m_journal->Pending();
    if (pending.empty()) return;
    const QString text = GetWindowText(WindowText::RestoreOffer, m_nUiLanguage)
                             .arg(pending.size())
                             .arg(movedLines(pending, m_nUiLanguage));
    // Tried or declined, they are not asked about again on close.
    for (const MovedDevice& d : pending) m_offered.push_back(keyOf(d));
    if (gui::CMessageBox::question(this, text) == QMessageBox::Yes) startRestore(pending);
}

bool CVexlorDlg::offerRestoreOnClose() {
    if (!m_journal || m_bCloseOfferDone) return false;
    m_bCloseOfferDone = true;
    std::vector<MovedDevice> pending = m_journal->Pending();
    std::erase_if(pending, [this](const MovedDevice& d) {
        return std::find(m_offered.begin(), m_offered.end(), keyOf(d)) != m_offered.end();
    });
    if (pending.empty()) return false;
    const QString text = GetWindowText(WindowText::RestoreOfferOnClose, m_nUiLanguage)
                             .arg(pending.size())
                             .arg(movedLines(pending, m_nUiLanguage));
    if (gui::CMessageBox::question(this, text) != QMessageBox::Yes) return false;
    startRestore(pending);
    return restoring();
}

void CVexlorDlg::startRestore(const std::vector<MovedDevice>& pending) {
    RestoreSetup setup;
    setup.adapters = m_vecAdapters;
    setup.searchPort = m_options.searchPort;
    setup.searchFallbackPort = m_options.searchFallbackPort;
    setup.collect = m_options.searchCollect;
    setup.broadcastAddress = m_options.broadcastAddress;
    setup.maintenance = m_options.maintenance;
    if (!m_restoreTask->start(pending, setup)) return;
    m_nRestoring = int(pending.size());
    setCommandsEnabled(false);  // no search or batch beside it: they use the same addresses
    updateStatusLine();
}

void CVexlorDlg::OnRestoreDone() {
    QStringList lines;
    const int lang = m_nUiLanguage;
    for (const RestoreOutcome& o : m_restoreTask->outcomes()) {
        const MovedDevice& d = o.device;
        if (o.restored)
            lines << GetWindowText(WindowText::RestoredLine, lang).arg(q(d.mac), q(d.ownIp));
        else if (o.nowIp.empty())
            lines << GetWindowText(WindowText::NotSeenLine, lang)
                         .arg(q(d.mac), q(d.tempIp), q(d.ownIp));
        else
            lines << GetWindowText(WindowText::NotRestoredLine, lang)
                         .arg(q(d.mac), q(o.nowIp), q(d.ownIp));
    }
    m_nRestoring = 0;
    if (!m_bClosing) setCommandsEnabled(true);
    updateStatusLine();
    const QString report = GetWindowText(WindowText::RestoreReport, lang).arg(lines.join('\n'));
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

// The UID writer window's identity pool controls: the workbook, or a database that several
// stations share. What they do is frontend::UidPoolChoice's; the window shows it: the status
// line (red when the pool cannot be used; the reservations by station as its tool tip), the
// Connect button, the boxes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "guikit/message_box.h"
#include "text/lang_text.h"
#include "uidwriter/modify_uid_dlg.h"

namespace vexlor::uidgui {

namespace {
constexpr int kDatabaseSource = 1;
}  // namespace

QString CModifyUIDDlg::poolText(PoolText id) const {
    const std::string_view text = GetPoolText(id, m_nUiLanguage);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void CModifyUIDDlg::startPoolChoice() {
    frontend::UidPoolChoice::View view;
    view.message = [this](const std::string& text) { message(QString::fromStdString(text)); };
    view.status = [this](const std::string& text, bool error, const std::string& tip) {
        m_poolStatus->setStyleSheet(error ? "color: #b00020;" : "");
        m_poolStatus->setToolTip(QString::fromStdString(tip));
        m_poolStatus->setText(QString::fromStdString(text));
    };
    view.connectEnabled = [this](bool enabled) { m_connectButton->setEnabled(enabled); };
    m_pool = std::make_unique<frontend::UidPoolChoice>(m_work, std::move(view), m_nUiLanguage,
                                                       m_options.station, m_options.openPool);
}

frontend::UidPoolChoice& CModifyUIDDlg::pool() {
    m_pool->setFields(databaseChosen(), m_pathField->text().toStdString(),
                      m_dbUrlField->text().toStdString());
    return *m_pool;
}

bool CModifyUIDDlg::databaseChosen() const {
    return m_sourceBox->currentIndex() == kDatabaseSource;
}

bool CModifyUIDDlg::poolBusy() const {
    return m_autoOn || !m_autoFinished || m_setParamsRunning;
}

void CModifyUIDDlg::OnPoolSourceChange(int) {
    const bool db = databaseChosen();
    m_pathField->setEnabled(!db);
    m_browseButton->setEnabled(!db);
    m_dbUrlField->setEnabled(db);
    pool();  // the Connect button
    m_uidField->clear();
    m_macField->clear();
    if (db || !m_pathField->text().isEmpty()) {
        showRow(m_nExcelIndex);
    } else {
        m_setParamsButton->setEnabled(true);  // answers with "select the file"
    }
    refreshPoolStatus();
}

void CModifyUIDDlg::OnBnClickedBtnConnect() {
    pool().connect(poolBusy());
}

bool CModifyUIDDlg::poolChosenReady() {
    return pool().ready(poolBusy());
}

void CModifyUIDDlg::withPool(std::function<void(CUidWriterWork&)> then, bool quiet,
                             std::function<void()> failed) {
    pool().with(std::move(then), quiet, std::move(failed));
}

void CModifyUIDDlg::refreshPoolStatus() {
    pool().refreshStatus();
}

void CModifyUIDDlg::pumpPool() {
    pool().pump(poolBusy());
}

}  // namespace vexlor::uidgui

// The UID writer window's identity pool: the workbook, or a database that several stations
// share. The database is connected and counted off the window thread (each wait bounded by the
// connection's time-outs); the pump takes the results. A line under the pool controls shows
// the station and the pool's free, reserved and used rows, or why the pool cannot be used.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "guikit/message_box.h"
#include "text/lang_text.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/set_params.h"

namespace vexlor::uidgui {

namespace {

constexpr int kDatabaseSource = 1;
constexpr const char* kKeyDatabase = "db:";
constexpr const char* kKeyWorkbook = "xls:";

template <typename T>
bool ready(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

QString CModifyUIDDlg::poolText(PoolText id) const {
    const std::string_view text = GetPoolText(id, m_nUiLanguage);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool CModifyUIDDlg::databaseChosen() const {
    return m_sourceBox->currentIndex() == kDatabaseSource;
}

std::string CModifyUIDDlg::poolKey() const {
    return databaseChosen() ? kKeyDatabase + m_dbUrlField->text().trimmed().toStdString()
                            : kKeyWorkbook + m_pathField->text().toStdString();
}

bool CModifyUIDDlg::poolBusy() const {
    return (m_auto && !m_auto->Finished()) || (m_setParams && m_setParams->Running());
}

void CModifyUIDDlg::OnPoolSourceChange(int) {
    const bool db = databaseChosen();
    m_pathField->setEnabled(!db);
    m_browseButton->setEnabled(!db);
    m_dbUrlField->setEnabled(db);
    m_connectButton->setEnabled(db && !m_opening.valid());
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
    if (!databaseChosen() || m_opening.valid()) return;
    const std::string url = m_dbUrlField->text().trimmed().toStdString();
    if (url.empty()) return message(poolText(PoolText::EnterUrl));
    if (m_pool && m_poolPath == poolKey()) return refreshPoolStatus();
    if (poolBusy()) return message(poolText(PoolText::Busy));
    PoolSource source;
    source.database = url;
    source.station = m_options.station;
    source.reconnectInBackground = true;  // the pool is used on the window's thread
    m_openingKey = poolKey();
    m_opening = std::async(std::launch::async, [source] { return OpenIdentityPool(source); });
    m_connectButton->setEnabled(false);
    m_poolStatus->setStyleSheet({});
    m_poolStatus->setText(poolText(PoolText::Connecting));
}

bool CModifyUIDDlg::takePool(OpenedPool opened, const std::string& key, bool quiet) {
    // The choice changed, or a pass started on another pool, while this one was connecting.
    if (key != poolKey() || poolBusy()) {
        refreshPoolStatus();
        return false;
    }
    for (const std::string& n : opened.notices) message(QString::fromStdString(n));
    if (!opened.pool) {
        const QString why = QString::fromStdString(opened.error);
        showPoolError(why.toStdString());
        if (quiet) return false;
        if (key.starts_with(kKeyDatabase))
            message(poolText(PoolText::CannotUse).arg(why));
        else
            message(QString::fromUtf8(GetLangText(opened.code, m_nUiLanguage).data()) + " (" + why +
                    ")");
        return false;
    }
    m_auto.reset();
    m_pool = std::move(opened.pool);
    m_poolPath = key;
    refreshPoolStatus();
    return true;
}

void CModifyUIDDlg::refreshPoolStatus() {
    if (!m_pool || m_poolPath != poolKey()) {
        if (m_opening.valid()) return;  // "connecting" stays
        const std::string station =
            m_options.station.empty() ? DefaultStationName() : m_options.station;
        m_poolStatus->setStyleSheet({});
        m_poolStatus->setToolTip({});
        m_poolStatus->setText(poolText(PoolText::NoPool).arg(QString::fromStdString(station)));
        return;
    }
    if (!m_poolPath.starts_with(kKeyDatabase)) {  // the workbook: read under its lock, here
        PoolCountsRead read;
        read.code = m_pool->Counts(read.counts);
        if (read.code != 0) read.error = m_pool->LastError();
        return showCounts(read);
    }
    if (m_countsRead.valid()) {
        m_countsAgain = true;
        return;
    }
    PoolSource source;
    source.database = m_poolPath.substr(std::string_view(kKeyDatabase).size());
    m_countsKey = m_poolPath;
    m_countsRead = std::async(std::launch::async, [source] {
        PoolCountsRead read;
        read.code = ReadDatabaseCounts(source, read.counts, read.error);
        return read;
    });
}

void CModifyUIDDlg::showCounts(const PoolCountsRead& read) {
    if (!m_pool) return;
    if (read.code != 0) return showPoolError(read.error);
    const PoolCounts& c = read.counts;
    m_poolStatus->setStyleSheet({});
    m_poolStatus->setText(poolText(PoolText::Status)
                              .arg(QString::fromStdString(m_pool->Station()))
                              .arg(c.nFree)
                              .arg(c.nReserved)
                              .arg(c.nUsed));
    QStringList byStation;
    for (const auto& [station, n] : c.reservedByStation)
        byStation << poolText(PoolText::ReservedBy).arg(QString::fromStdString(station)).arg(n);
    m_poolStatus->setToolTip(byStation.join('\n'));
}

void CModifyUIDDlg::showPoolError(const std::string& why) {
    m_poolStatus->setStyleSheet("color: #b00020;");
    m_poolStatus->setToolTip({});
    m_poolStatus->setText(poolText(PoolText::CannotUse).arg(QString::fromStdString(why)));
}

void CModifyUIDDlg::pumpPool() {
    if (ready(m_opening)) {
        OpenedPool opened = m_opening.get();
        m_connectButton->setEnabled(databaseChosen());
        takePool(std::move(opened), m_openingKey);
    }
    if (ready(m_countsRead)) {
        const PoolCountsRead read = m_countsRead.get();
        if (m_countsKey == m_poolPath) showCounts(read);
        if (std::exchange(m_countsAgain, false) || m_countsKey != m_poolPath) refreshPoolStatus();
    }
}

}  // namespace vexlor::uidgui

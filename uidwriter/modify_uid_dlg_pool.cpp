// The UID writer window's identity pool: the workbook, or a database that several stations
// share. The pool lives on the work's thread, where every operation on it runs; the database
// is connected and counted off the window thread too (each wait bounded by the connection's
// time-outs); the pump takes the results. A line under the pool controls shows
// the station and the pool's free, reserved and used rows, or why the pool cannot be used.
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
    return m_autoOn || !m_autoFinished || m_setParamsRunning;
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
    if (m_poolPath == poolKey()) return refreshPoolStatus();
    if (poolBusy()) return message(poolText(PoolText::Busy));
    PoolSource source;
    source.database = url;
    source.station = m_options.station;
    source.reconnectInBackground = true;  // no call of the pool waits for a reconnection
    m_openingKey = poolKey();
    auto open = m_options.openPool ? m_options.openPool : OpenIdentityPool;
    m_opening = std::async(std::launch::async, [source, open] { return open(source); });
    m_connectButton->setEnabled(false);
    m_poolStatus->setStyleSheet({});
    m_poolStatus->setText(poolText(PoolText::Connecting));
}

bool CModifyUIDDlg::poolChosenReady() {
    if (!databaseChosen() || m_poolPath == poolKey()) return true;
    if (m_opening.valid()) {  // connected off the window thread: the command is given again
        message(poolText(PoolText::NotConnected));
    } else {
        OnBnClickedBtnConnect();
    }
    return false;
}

namespace {
constexpr int kPoolBusy = -1;
}  // namespace

void CModifyUIDDlg::withPool(std::function<void(CUidWriterWork&)> then, bool quiet,
                             std::function<void()> failed) {
    const std::string key = poolKey();
    PoolSource source;
    source.workbook = m_pathField->text().toStdString();
    source.station = m_options.station;
    auto open = m_options.openPool ? m_options.openPool : OpenIdentityPool;
    if (key.starts_with(kKeyDatabase))  // connected off the window thread (Connect)
        open = [](const PoolSource&) { return OpenedPool{}; };
    m_work->Post([this, key, source, open, then, quiet, failed](CUidWriterWork& w) {
        const CUidWriterWork::PoolChoice choice = w.UsePool(key, source, open);
        if (!choice.ready)
            return w.Publish([this, key, quiet, failed, choice] {
                poolFailed(choice.busy ? kPoolBusy : choice.code, choice.error, key, quiet);
                if (failed) failed();
            });
        if (choice.opened)
            w.Publish([this, key, station = w.pool->Station(), notices = choice.notices] {
                poolTaken(key, station, notices);
            });
        then(w);
    });
}

void CModifyUIDDlg::takePool(OpenedPool opened, const std::string& key) {
    // The choice changed, or a pass started on another pool, while this one was connecting.
    if (key != poolKey() || poolBusy()) return refreshPoolStatus();
    if (!opened.pool) return poolFailed(opened.code, opened.error, key, false);
    auto pool = std::make_shared<std::unique_ptr<IIdentityPool>>(std::move(opened.pool));
    m_work->Post([this, pool, key, notices = opened.notices](CUidWriterWork& w) {
        if (!w.TakePool(key, std::move(*pool)).ready)
            return w.Publish([this] { refreshPoolStatus(); });
        w.Publish([this, key, station = w.pool->Station(), notices] {
            poolTaken(key, station, notices);
        });
    });
}

void CModifyUIDDlg::poolTaken(const std::string& key, const std::string& station,
                              const std::vector<std::string>& notices) {
    m_poolPath = key;
    m_poolStation = station;
    for (const std::string& n : notices) message(QString::fromStdString(n));
    refreshPoolStatus();
}

void CModifyUIDDlg::poolFailed(int code, const std::string& error, const std::string& key,
                               bool quiet) {
    if (code == kPoolBusy) {
        if (!quiet) message(poolText(PoolText::Busy));
        return;
    }
    showPoolError(error);
    if (quiet) return;
    if (key.starts_with(kKeyDatabase))
        message(poolText(PoolText::CannotUse).arg(QString::fromStdString(error)));
    else
        message(QString::fromUtf8(GetLangText(code, m_nUiLanguage).data()) + " (" +
                QString::fromStdString(error) + ")");
}

void CModifyUIDDlg::refreshPoolStatus() {
    if (m_poolPath.empty() || m_poolPath != poolKey()) {
        if (m_opening.valid()) return;  // "connecting" stays
        const std::string station =
            m_options.station.empty() ? DefaultStationName() : m_options.station;
        m_poolStatus->setStyleSheet({});
        m_poolStatus->setToolTip({});
        m_poolStatus->setText(poolText(PoolText::NoPool).arg(QString::fromStdString(station)));
        return;
    }
    if (!m_poolPath.starts_with(kKeyDatabase)) {  // the workbook: read under its lock, there
        m_work->Post([this, key = m_poolPath](CUidWriterWork& w) {
            if (!w.pool || w.poolKey != key) return;
            PoolCountsRead read;
            read.code = w.pool->Counts(read.counts);
            if (read.code != 0) read.error = w.pool->LastError();
            read.station = w.pool->Station();
            w.Publish([this, read, key] {
                if (key == m_poolPath) showCounts(read);
            });
        });
        return;
    }
    if (m_countsRead.valid()) {
        m_countsAgain = true;
        return;
    }
    PoolSource source;
    source.database = m_poolPath.substr(std::string_view(kKeyDatabase).size());
    m_countsKey = m_poolPath;
    m_countsRead = std::async(std::launch::async, [source, station = m_poolStation] {
        PoolCountsRead read;
        read.code = ReadDatabaseCounts(source, read.counts, read.error);
        read.station = station;
        return read;
    });
}

void CModifyUIDDlg::showCounts(const PoolCountsRead& read) {
    if (read.code != 0) return showPoolError(read.error);
    const PoolCounts& c = read.counts;
    m_poolStatus->setStyleSheet({});
    QString status = poolText(PoolText::Status)
                         .arg(QString::fromStdString(read.station))
                         .arg(c.nFree)
                         .arg(c.nReserved)
                         .arg(c.nUsed);
    if (c.nAside > 0) status += poolText(PoolText::Aside).arg(c.nAside);
    m_poolStatus->setText(status);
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

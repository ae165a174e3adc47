// The main window's batch reports and the check after an upgrade: when a batch ends its report
// is written to the state folder and "Export report" saves it elsewhere; after an upgrade the
// devices whose job succeeded are searched for again (off the window thread, bounded) and each
// one's row shows its version before and after.
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <filesystem>

#include "app/batch_controller.h"
#include "app/vexlor_dlg.h"
#include "discovery/search_session.h"
#include "frontend/adapter_list.h"
#include "frontend/batch_report.h"
#include "frontend/job_options.h"
#include "frontend/sha256.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "text/fleet_text.h"

namespace vexlor::app {

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

void CVexlorDlg::OnBatchReport() {
    const std::vector<UpdateInfo>& records = m_batch->records();
    const frontend::ListedAdapters l = listed();
    if (records.empty() || l.adapters.empty()) return;
    frontend::BatchReport r;
    r.command = frontend::CommandName(records[0].nUpdateType);
    const std::string package(TextOf(records[0].szFilePath));
    const bool upgrade = records[0].nUpdateType == SYSTEM_UPDATE && !package.empty();
    if (upgrade) r.packageName = std::filesystem::path(package).filename().string();
    r.end = std::chrono::system_clock::now();
    r.start =
        r.end - std::chrono::duration_cast<std::chrono::system_clock::duration>(m_batch->elapsed());
    r.language = m_nUiLanguage;
    r.lines = frontend::LinesOfJobs(records, m_batch->snapshots(), m_CamInfos.m_CamInfos,
                                    l.adapters.front().strIp, m_nUiLanguage);
    m_lastReport = std::make_unique<frontend::BatchReport>(std::move(r));
    m_exportReport->setEnabled(true);
    // The package's checksum (a large package takes a while) and the check run off the window
    // thread; the report is written when they end. A check of an earlier batch that still runs
    // is not waited for: this report then goes without them.
    if (!upgrade || m_checkThread.joinable()) {
        writeReportToStateFolder();
        return;
    }
    startUpgradeCheck(l.adapters, frontend::ChecksFor(*m_lastReport), package);
}

void CVexlorDlg::writeReportToStateFolder() {
    // A window without a journal (tests, the demonstration) keeps no state folder either.
    if (!m_journal || !m_lastReport) return;
    const std::string base = frontend::DefaultReportBase(*m_lastReport);
    std::string why;
    if (!base.empty() && !frontend::WriteReportFiles(*m_lastReport, base, nullptr, &why))
        m_statusLine->setText(q(FleetText(FleetTextId::ReportFailed, m_nUiLanguage, {why})));
}

// Each round searches from every adapter the batch's devices answered on, at the same time.
void CVexlorDlg::startUpgradeCheck(const std::vector<NetCardEntry>& adapters,
                                   std::vector<UpgradeCheck> checks, const std::string& package) {
    ComeBackOptions options;
    options.bound = m_options.comeBackBound;
    options.settle = m_options.comeBackSettle;
    frontend::WindowSearch search;
    search.options.collect = m_options.searchCollect;
    search.port = m_options.searchPort;
    search.fallbackPort = m_options.searchFallbackPort;
    search.broadcast = m_options.broadcastAddress;
    m_checkStop = false;
    m_checkThread = std::thread([this, adapters, checks = std::move(checks), options, search,
                                 package]() mutable {
        std::string checksum = frontend::Sha256OfFile(package);
        auto round = [&] { return frontend::SearchFromEach(adapters, search, nullptr).devices; };
        auto result = AwaitUpgradedDevices(std::move(checks), round, options, &m_checkStop);
        QMetaObject::invokeMethod(
            this, [this, result, checksum] { OnUpgradeCheckDone(result, checksum); },
            Qt::QueuedConnection);
    });
}

void CVexlorDlg::OnUpgradeCheckDone(const std::vector<UpgradeCheck>& checks,
                                    const std::string& checksum) {
    if (m_checkThread.joinable()) m_checkThread.join();
    if (!m_lastReport) return;
    m_lastReport->packageChecksum = checksum;
    frontend::ApplyChecks(*m_lastReport, checks);
    m_checks = checks;
    showChecks();
    writeReportToStateFolder();
    emit upgradeCheckFinished();
}

void CVexlorDlg::showChecks() {
    // In the version column: the batch's states stay in the status column.
    std::vector<std::pair<int, QString>> notes;
    for (const UpgradeCheck& c : m_checks)
        for (size_t row : m_rowsByMac.rowsWith(c.mac))
            notes.emplace_back(int(row), q(frontend::CheckText(c, m_nUiLanguage)));
    m_model->setVersionNotes(notes);
}

void CVexlorDlg::stopUpgradeCheck() {
    m_checkStop = true;
    if (m_checkThread.joinable()) m_checkThread.join();
}

void CVexlorDlg::OnExportReport() {
    if (!m_lastReport) return;
    const QString path = gui::CFileDialog::getSaveFileName(
        this, q(FleetText(FleetTextId::ExportReport, m_nUiLanguage)),
        "CSV (*.csv);;JSON (*.json);;HTML (*.html)");
    if (path.isEmpty()) return;
    std::string why;
    if (frontend::WriteReportFile(*m_lastReport, path.toStdString(), &why)) {
        m_statusLine->setText(
            q(FleetText(FleetTextId::ReportWritten, m_nUiLanguage, {path.toStdString()})));
    } else {
        showMessage(FleetText(FleetTextId::ReportFailed, m_nUiLanguage, {why}));
    }
}

}  // namespace vexlor::app

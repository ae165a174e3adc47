// The UID writer window's handlers: search, workbook row, set parameters, typed writes and
// restart. Pool work and jobs run on the work's thread; their answers come back by the pump.
#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>

#include "discovery/adapter_order.h"
#include "frontend/device_restart.h"
#include "frontend/job_options.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/set_params.h"

namespace vexlor::uidgui {

namespace {
// Language-text code shown by messageCode when neither the database is chosen nor a workbook path
// is entered.
constexpr int kTextNoFile = 27;
// Language-text code shown when an action needs a listed device and none is selected (m_nSelItem
// is -1).
constexpr int kTextNoDevice = 52;

// Converts to the local 8-bit encoding and keeps at most `max` bytes: a 40-byte UID with max 31
// keeps its first 31 bytes.
std::string local8(const QString& s, int max) {
    std::string out = s.toLocal8Bit().toStdString();
    if (int(out.size()) > max) out.resize(size_t(max));
    return out;
}
}  // namespace

// m_autoOn is the window's own view of the automatic assignment: set when it is started here,
// cleared by the Stop click or when autoTicked reports it off.
bool CModifyUIDDlg::autoUpdate() const {
    return m_autoOn;
}

void CModifyUIDDlg::message(const QString& text) {
    gui::CMessageBox::information(this, text);
}

void CModifyUIDDlg::messageCode(int code) {
    message(QString::fromUtf8(GetLangText(code, m_nUiLanguage).data()));
}

// Only a text equal to the log's last line is dropped, so a repeated report collapses into one
// line; the same text after a different line is appended again.
void CModifyUIDDlg::logLine(const QString& text) {
    if (text.isEmpty()) return;
    const QString last = m_log->document()->lastBlock().text();
    if (last == text) return;  // one line per event, however often it is said
    m_log->appendPlainText(text);
}

void CModifyUIDDlg::logLine(const std::string& text) {
    logLine(QString::fromStdString(text));
}

// Null when no adapter is chosen or the index is out of range (for example -1); the pointer stays
// valid only while m_vecAdapters is not resized.
const NetCardEntry* CModifyUIDDlg::adapter() const {
    return m_nCurAdapter >= 0 && m_nCurAdapter < int(m_vecAdapters.size())
               ? &m_vecAdapters[size_t(m_nCurAdapter)]
               : nullptr;
}

// Without an adapter the configured broadcast address is used as it is; with one,
// frontend::BroadcastFor derives it from the adapter and that configured value.
std::string CModifyUIDDlg::broadcast() const {
    if (adapter() == nullptr) return m_options.broadcastAddress;
    return frontend::BroadcastFor(*adapter(), m_options.broadcastAddress);
}

MaintenanceOptions CModifyUIDDlg::jobOptions() const {
    // The move datagram goes where the main window's and the command line's go.
    return frontend::JobOptionsFor(m_options.maintenance, adapter(), m_options.broadcastAddress);
}

// Built by value, so the search thread and the automatic search each hold their own copy rather
// than reading the window's members; bindIp is empty when no adapter is chosen.
UidSearchSetup CModifyUIDDlg::searchSetup() const {
    UidSearchSetup s;
    s.bindIp = adapter() ? adapter()->strIp : std::string();
    s.broadcast = broadcast();
    s.port = m_options.searchPort;
    s.fallbackPort = m_options.searchFallbackPort;
    s.collect = m_options.searchCollect;
    return s;
}

// A still-valid m_search means pump() has not yet taken the last result, so a second search is
// refused. The selection and the list are emptied before the search runs on a std::async thread;
// pump() calls searchEnded once the future is ready, and the button stays disabled until then.
void CModifyUIDDlg::OnBnClickedBtnSearch() {
    if (m_search.valid() || autoUpdate()) return;
    m_nSelItem = -1;
    m_model->setDevices({});
    m_list = CDeviceList(MergeRule::ByMacAndIp);
    m_search = std::async(std::launch::async, [setup = searchSetup()] {
        CDeviceList found(MergeRule::ByMacAndIp);
        const int result = RunUidSearchFrom(setup, found);
        return std::pair{result, std::move(found)};
    });
    m_searchButton->setEnabled(false);
}

// A failed search is logged, yet whatever it found before failing is still listed.
void CModifyUIDDlg::searchEnded(int result, const CDeviceList& found) {
    m_searchButton->setEnabled(true);
    if (result != 0) logLine(UidSearchFailureText(result, m_nUiLanguage));
    m_list = found;
    m_model->setDevices(m_list.m_CamInfos);
}

void CModifyUIDDlg::OnBnClickedBtnBrowse() {
    const QString path =
        gui::CFileDialog::getOpenFileName(this, QString(), "Excel File 2003(*.xls) (*.xls)");
    if (path.isEmpty()) return;
    m_pathField->setText(path);
    // toInt gives 0 for text that is not a number, and that index is then shown.
    m_nExcelIndex = m_indexField->text().toInt();
    showRow(m_nExcelIndex);
    withPool([](CUidWriterWork&) {}, true);  // shows the pool's counts, or why it fails
}

// m_shownUid is emptied first, so Set parameters refuses until the workbook row's read has come
// back. The read runs on the work through m_rowReads, which hands its result to rowRead.
void CModifyUIDDlg::showRow(int row) {
    m_shownUid.clear();
    if (databaseChosen()) {  // the database claims the first free row from the index on
        m_setParamsButton->setEnabled(true);
        return;
    }
    m_setParamsButton->setEnabled(false);  // until the row is shown
    UidWorkbookState s;
    s.m_strPathField = m_pathField->text().toStdString();
    s.m_nExcelIndex = m_nExcelIndex;
    s.m_nUiLanguage = m_nUiLanguage;
    m_rowReads.Read(*m_work, s, row, [this](const UidWorkbookState& shown) { rowRead(shown); });
}

// The reader may change the index, so it is copied back. The button comes back only if the read
// allows it and no set-parameters job is running.
void CModifyUIDDlg::rowRead(const UidWorkbookState& s) {
    m_nExcelIndex = s.m_nExcelIndex;
    m_shownUid = s.m_strUid;
    m_uidField->setText(QString::fromStdString(s.m_strUid));
    m_macField->setText(QString::fromStdString(s.m_strMac).toUpper());
    m_setParamsButton->setEnabled(s.m_bSetParamsEnabled && !m_setParamsRunning);
}

// The shown row is forgotten at once, so a stale UID can never be written for the new index.
// Before m_bInitDone no read is started.
void CModifyUIDDlg::OnEnChangeEditIndex(const QString& text) {
    m_uidField->clear();
    m_macField->clear();
    m_shownUid.clear();
    if (text.isEmpty()) {
        m_rowReads.Cancel();  // a read on its way shows nothing now
        m_setParamsButton->setEnabled(false);
        return;
    }
    m_nExcelIndex = text.toInt();
    if (m_bInitDone) showRow(m_nExcelIndex);
}

// Steps the typed index: down stops at 1 (1 stays 1), and up from a value below 1 jumps to 1 (0
// becomes 1, 5 becomes 6).
void CModifyUIDDlg::OnDeltaposSpinIndex(int delta) {
    const int v = m_indexField->text().toInt();
    m_nExcelIndex = v;
    if (delta < 0 && v > 1) m_indexField->setText(QString::number(v - 1));
    if (delta > 0) m_indexField->setText(QString::number(v < 1 ? 1 : v + 1));
}

// The fields and the selection are emptied first, so an empty selection leaves nothing typed. Only
// the first selected row is used, and its MAC is shown in upper case.
void CModifyUIDDlg::OnListSelect() {
    m_nSelItem = -1;
    m_typedUidField->clear();
    m_typedMacField->clear();
    const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    m_nSelItem = rows.front().row();
    const CamInfo& c = m_model->devices().at(size_t(m_nSelItem));
    m_typedUidField->setText(QString::fromLocal8Bit(FieldText(c.szUID)));
    m_typedMacField->setText(QString::fromLocal8Bit(FieldText(c.szMac)).toUpper());
}

void CModifyUIDDlg::OnBnClickedBtnSetInfo() {
    // The checks run in this order: a source, a device, no job running and a ready pool, then a
    // shown row. Each early return shows its own message, or none.
    if (!databaseChosen() && m_pathField->text().isEmpty()) return messageCode(kTextNoFile);
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    if (m_setParamsRunning || !poolChosenReady()) return;
    // Exactly the row shown: none is shown while its read is on its way.
    if (!databaseChosen() && m_shownUid.empty()) return;
    SetParamsInput in;
    in.device = m_model->devices().at(size_t(m_nSelItem));
    in.row = m_nExcelIndex;
    // With the database, an empty shownUid lets Begin hand out the first free row from in.row on.
    in.shownUid = databaseChosen() ? std::string() : m_shownUid;
    in.checkDefault = m_bCheckDefault != 0;
    in.defaultUid = local8(m_defaultUidField->text(), 1023);
    in.checkDate = m_checkDate->isChecked();
    const QDate d = m_dateField->date();
    // The comma expressions set all three date parts.
    in.year = d.year(), in.month = d.month(), in.day = d.day();
    in.localIp = adapter() ? adapter()->strIp : std::string();
    in.localMask = adapter() ? adapter()->strMask : std::string();
    in.uiLanguage = m_nUiLanguage;
    // Another listed device on its address: reached by its MAC at a temporary address.
    const frontend::IdentityDestination dest =
        frontend::DestinationFor(m_model->devices(), size_t(m_nSelItem), false,
                                 adapter() ? *adapter() : NetCardEntry{}, m_nUiLanguage);
    // A refused destination shows its text, and nothing starts.
    if (dest.refusal) return message(QString::fromStdString(dest.refusal.text));
    in.destIp = dest.address;
    // The flags are set before BeginSetParams, so a second click meanwhile is ignored. The first
    // callback takes the start answer; the second clears the flag and enables the button again.
    m_setParamsRunning = true;
    m_setParamsButton->setEnabled(false);
    frontend::BeginSetParams(
        pool(), in, jobOptions(),
        [this](int rc, const std::string& why) { setParamsBegun(rc, why); },
        [this] {
            m_setParamsRunning = false;
            m_setParamsButton->setEnabled(true);
        });
}

// kSetParamsStarted keeps the running state until setParamsEnded. Any other answer ends it here: a
// row refusal shows Begin's text, a silent answer shows nothing, and any other code is a language
// text, for example 53 or 54 from Begin's checks.
void CModifyUIDDlg::setParamsBegun(int rc, const std::string& refusal) {
    if (rc == kSetParamsStarted) return;
    m_setParamsRunning = false;
    m_setParamsButton->setEnabled(true);
    if (rc == kSetParamsRowRefused) return message(QString::fromStdString(refusal));
    if (rc != kSetParamsSilent) messageCode(rc);
}

// `row` is the row actually written, which can differ from m_nExcelIndex when the database picked
// the first free row. If m_nCheckAdd is set, 500 ms after writing row 12 the index becomes 13 and
// is shown; otherwise the same index is read again.
void CModifyUIDDlg::setParamsEnded(int result, int row) {
    m_setParamsRunning = false;
    m_setParamsButton->setEnabled(true);
    refreshPoolStatus();
    if (result != kResultOk) return messageCode(result);
    QTimer::singleShot(500, this, [this, row] {  // timer 1
        if (m_nCheckAdd != 0) {
            m_nExcelIndex = row + 1;
            m_indexField->setText(QString::number(m_nExcelIndex));
        }
        showRow(m_nExcelIndex);
    });
}

// PrepareIdentityWrite checks the device and builds the request; a refusal shows its text. The
// request and options are captured by value for the work's thread.
void CModifyUIDDlg::startManual(frontend::IdentityKind kind, const std::string& uid,
                                const std::string& mac) {
    const frontend::IdentityWrite write =
        frontend::PrepareIdentityWrite(m_model->devices(), size_t(m_nSelItem), kind, uid, mac,
                                       adapter() ? *adapter() : NetCardEntry{}, m_nUiLanguage);
    if (write.refusal) return message(QString::fromStdString(write.refusal.text));
    m_work->Post([this, request = write.request, options = jobOptions()](CUidWriterWork& w) {
        // A click while a typed write is pending is dropped without a message.
        if (w.typedPending) return;  // the previous typed write still runs
        w.typedJob.SetOptions(options);
        // A typed identity is logged before it is written, or not written at all.
        if (!w.typedLog.Started(request))
            return w.Publish([this, why = w.typedLog.Error()] {
                message(QString::fromStdString(
                    UidText(UidTextId::TypedNotLogged, m_nUiLanguage, {why})));
            });
        w.typedRequest = request;
        // && short-circuits, so Start is not called when Prepare fails; typedPending is true only
        // if both succeed.
        w.typedPending = w.typedJob.Prepare(request) && w.typedJob.Start();
        // Closes the entry just logged as started, so each "started" line gets an end line.
        if (!w.typedPending)
            w.typedLog.Ended(request, kResultOther, "not started: the previous job still runs");
    });
}

void CModifyUIDDlg::OnBnClickedBtnUpdateUid() {
    if (autoUpdate()) return;
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    // The typed UID is cut to 31 bytes, the same bound Begin applies to a pool UID.
    startManual(frontend::IdentityKind::Uid, local8(m_typedUidField->text(), 31), {});
}

void CModifyUIDDlg::OnBnClickedBtnUpdateMac() {
    if (autoUpdate()) return;
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    // The MAC is cut to 17 bytes, the length of a colon-separated MAC such as 00:11:22:33:44:55.
    startManual(frontend::IdentityKind::Mac, {}, local8(m_typedMacField->text(), 17));
}

void CModifyUIDDlg::OnBnClickedBtnReboot() {
    if (m_nSelItem == -1) return message(QString::fromUtf8(uid_window_text::kSelectOneDevice));
    // m_restartRunning is cleared by the restartEnded hook installed in installHooks.
    if (m_restartRunning) return;
    const UpdateInfo u =
        frontend::RestartRequest(m_model->devices(), size_t(m_nSelItem), adapter(), m_nUiLanguage);
    m_restartRunning = true;
    m_work->Post([u, options = jobOptions()](CUidWriterWork& w) {
        // The options are replaced only when no restart is pending.
        if (!w.restartPending) w.restartJob.SetOptions(options);
        w.restartPending = w.restartJob.Prepare(u) && w.restartJob.Start();
        // A restart that did not start is reported through the end hook with kResultOther, so the
        // window's flag is cleared as if a finished job had reported.
        if (!w.restartPending && w.hooks.restartEnded) w.hooks.restartEnded(w, kResultOther);
    });
}

}  // namespace vexlor::uidgui

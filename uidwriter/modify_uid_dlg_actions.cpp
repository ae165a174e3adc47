// The UID writer window's handlers: search, workbook row, set parameters, typed writes,
// restart, and the automatic assignment, all polled by one pump timer.
#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "discovery/adapter_order.h"
#include "discovery/device_marks.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "guikit/qt_user_notifier.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/dest_address.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/pool_factory.h"
#include "uidwriter/set_params.h"
#include "uidwriter/uid_search.h"

namespace vexlor::uidgui {

namespace {
constexpr int kTextNoFile = 27;
constexpr int kTextNoDevice = 52;
constexpr int kTextBadUid = 56;

std::string local8(const QString& s, int max) {
    std::string out = s.toLocal8Bit().toStdString();
    if (int(out.size()) > max) out.resize(size_t(max));
    return out;
}
}  // namespace

bool CModifyUIDDlg::autoUpdate() const {
    return m_auto && m_auto->IsOn();
}

void CModifyUIDDlg::message(const QString& text) {
    gui::CMessageBox::information(this, text);
}

void CModifyUIDDlg::messageCode(int code) {
    message(QString::fromUtf8(GetLangText(code, m_nUiLanguage).data()));
}

const NetCardEntry* CModifyUIDDlg::adapter() const {
    return m_nCurAdapter >= 0 && m_nCurAdapter < int(m_vecAdapters.size())
               ? &m_vecAdapters[size_t(m_nCurAdapter)]
               : nullptr;
}

std::string CModifyUIDDlg::broadcast() const {
    if (!m_options.broadcastAddress.empty() || adapter() == nullptr)
        return m_options.broadcastAddress;
    return BroadcastAddressFor(*adapter());
}

void CModifyUIDDlg::OnBnClickedBtnSearch() {
    if (m_search.valid() || autoUpdate()) return;
    m_nSelItem = -1;
    m_model->setDevices({});
    m_list = CDeviceList(MergeRule::ByMacAndIp);
    const std::string bindIp = adapter() ? adapter()->strIp : std::string();
    m_search = std::async(std::launch::async, [this, bindIp, bc = broadcast()] {
        SearchIPC engine;
        engine.SetBindIPAddr(bindIp);
        if (!bc.empty()) engine.SetBroadcastAddress(bc);
        engine.SetPorts(m_options.searchPort, m_options.searchFallbackPort);
        return RunUidSearch(engine, m_found, m_options.searchCollect);
    });
    m_searchButton->setEnabled(false);
}

void CModifyUIDDlg::searchEnded(int) {
    m_searchButton->setEnabled(true);
    m_list = m_found;
    m_model->setDevices(m_list.m_CamInfos);
}

void CModifyUIDDlg::OnBnClickedBtnBrowse() {
    const QString path =
        gui::CFileDialog::getOpenFileName(this, QString(), "Excel File 2003(*.xls) (*.xls)");
    if (path.isEmpty()) return;
    m_pathField->setText(path);
    m_nExcelIndex = m_indexField->text().toInt();
    showRow(m_nExcelIndex);
    ensurePool(true);  // shows the pool's counts, or why it cannot be used
}

bool CModifyUIDDlg::ensurePool(bool quiet) {
    const std::string key = poolKey();
    if (m_pool && key == m_poolPath) return true;
    if (poolBusy()) return false;  // its jobs still hold the old pool
    if (databaseChosen()) {        // connected off the window thread: the command is given again
        if (m_opening.valid()) {
            message(poolText(PoolText::NotConnected));
        } else {
            OnBnClickedBtnConnect();
        }
        return false;
    }
    PoolSource source;
    source.workbook = m_pathField->text().toStdString();
    source.station = m_options.station;
    return takePool(OpenIdentityPool(source), key, quiet);
}

void CModifyUIDDlg::showRow(int row) {
    if (databaseChosen()) {  // the database claims the first free row from the index on
        m_setParamsButton->setEnabled(true);
        return;
    }
    UidWorkbookState& s = m_workbook.state();
    s.m_strPathField = m_pathField->text().toStdString();
    s.m_nExcelIndex = m_nExcelIndex;
    s.m_nUiLanguage = m_nUiLanguage;
    m_workbook.ShowExcelRowByIndex(row);
    m_nExcelIndex = s.m_nExcelIndex;
    m_uidField->setText(QString::fromStdString(s.m_strUid));
    m_macField->setText(QString::fromStdString(s.m_strMac).toUpper());
    m_setParamsButton->setEnabled(s.m_bSetParamsEnabled);
}

void CModifyUIDDlg::OnEnChangeEditIndex(const QString& text) {
    m_uidField->clear();
    m_macField->clear();
    m_workbook.state().m_strUid.clear();
    m_workbook.state().m_strMac.clear();
    if (text.isEmpty()) {
        m_setParamsButton->setEnabled(false);
        return;
    }
    m_nExcelIndex = text.toInt();
    if (m_bInitDone) showRow(m_nExcelIndex);
}

void CModifyUIDDlg::OnDeltaposSpinIndex(int delta) {
    const int v = m_indexField->text().toInt();
    m_nExcelIndex = v;
    if (delta < 0 && v > 1) m_indexField->setText(QString::number(v - 1));
    if (delta > 0) m_indexField->setText(QString::number(v < 1 ? 1 : v + 1));
}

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
    if (!databaseChosen() && m_pathField->text().isEmpty()) return messageCode(kTextNoFile);
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    if (m_setParams && m_setParams->Running()) return;
    if (!ensurePool()) return;
    SetParamsInput in;
    in.device = m_model->devices().at(size_t(m_nSelItem));
    in.row = m_nExcelIndex;
    in.checkDefault = m_bCheckDefault != 0;
    in.defaultUid = local8(m_defaultUidField->text(), 1023);
    in.checkDate = m_checkDate->isChecked();
    const QDate d = m_dateField->date();
    in.year = d.year(), in.month = d.month(), in.day = d.day();
    in.localIp = adapter() ? adapter()->strIp : std::string();
    in.uiLanguage = m_nUiLanguage;
    // Another listed device on its address: reached by its MAC at a temporary address.
    const std::vector<CamInfo>& devices = m_model->devices();
    if (MarkDevices(devices, in.localIp, adapter() ? adapter()->strMask : std::string())
            .at(size_t(m_nSelItem))
            .sharedIp) {
        std::vector<std::string> taken;
        if (adapter()) taken = {adapter()->strIp, adapter()->strGateway};
        const DestAddress dest = CheckedUidDestAddress(devices, size_t(m_nSelItem), taken);
        if (dest.address.empty()) return message(QString::fromStdString(dest.refusal));
        in.destIp = dest.address;
    }
    m_setParams =
        std::make_unique<CSetParams>(m_pool.get(), m_options.maintenance, m_notifier.get());
    const int rc = m_setParams->Begin(in);
    if (rc == kSetParamsStarted) {
        m_setParamsButton->setEnabled(false);
    } else if (rc != kSetParamsSilent) {
        messageCode(rc);
    }
}

void CModifyUIDDlg::setParamsEnded() {
    const int result = m_setParams->Result();
    const int row = m_setParams->Identity().nRow;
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

UpdateInfo CModifyUIDDlg::requestFor(const CamInfo& rec, int32_t type) const {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcIp, FieldText(rec.szIp));
    SetText(u.szMask, FieldText(rec.szMask));
    SetText(u.szGateway, FieldText(rec.szGateway));
    SetText(u.szSrcMac, FieldText(rec.szMac));
    SetText(u.szLocalIp, adapter() ? adapter()->strIp : std::string());
    u.nUpdateType = type;
    u.nIndex = m_nSelItem;
    u.nUiLanguage = m_nUiLanguage;
    return u;
}

void CModifyUIDDlg::startManual(UpdateInfo request) {
    const std::vector<CamInfo>& devices = m_model->devices();
    std::vector<std::string> taken;
    if (adapter()) taken = {adapter()->strIp, adapter()->strGateway};
    const DestAddress dest = CheckedUidDestAddress(devices, size_t(m_nSelItem), taken);
    if (dest.address.empty()) return message(QString::fromStdString(dest.refusal));
    SetText(request.szDestIp, dest.address);
    // A typed identity is logged before it is written, or not written at all.
    if (!m_typedLog.Started(request))
        return message(QString::fromStdString("Nothing was written: " + m_typedLog.Error()));
    if (!m_ManualUpdate.Prepare(request)) {
        m_typedLog.Ended(request, kResultOther, "not started: the previous job still runs");
        return;
    }
    m_manualRequest = request;
    m_ManualUpdate.m_bWaitResult = 1;
    m_ManualUpdate.Start();
}

void CModifyUIDDlg::OnBnClickedBtnUpdateUid() {
    if (autoUpdate() || m_ManualUpdate.m_bWaitResult == 1) return;
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    const std::string uid = local8(m_typedUidField->text(), 31);
    if (uid.empty()) return messageCode(kTextBadUid);
    UpdateInfo u = requestFor(m_model->devices().at(size_t(m_nSelItem)), SYSTEM_UID);
    SetText(u.szUID, uid);
    startManual(u);
}

void CModifyUIDDlg::OnBnClickedBtnUpdateMac() {
    if (autoUpdate() || m_ManualUpdate.m_bWaitResult == 1) return;
    if (m_nSelItem == -1) return messageCode(kTextNoDevice);
    UpdateInfo u = requestFor(m_model->devices().at(size_t(m_nSelItem)), SYSTEM_MAC);
    SetText(u.szNewMac, local8(m_typedMacField->text(), 17));
    startManual(u);
}

void CModifyUIDDlg::OnBnClickedBtnReboot() {
    if (m_nSelItem == -1) return message(QString::fromUtf8("请选择一个设备"));
    if (m_RebootJob.Running()) return;
    UpdateInfo u = requestFor(m_model->devices().at(size_t(m_nSelItem)), SYSTEM_REBOOT);
    SetText(u.szDestIp, "192.168.1.112");
    m_RebootJob.Prepare(u);
    m_RebootJob.Start();  // its result is not shown
}

void CModifyUIDDlg::OnBnClickedBtnAutoUpdate() {
    if (autoUpdate()) {
        m_auto->SwitchOff();  // the running jobs are still accounted by the pump
        m_autoButton->setText(QString::fromUtf8(auto_text::kAutoUpdate));
        return;
    }
    if (!databaseChosen() && m_pathField->text().isEmpty()) return messageCode(kTextNoFile);
    if (!ensurePool()) return;
    AutoSettings s;
    s.defaultUid = local8(m_defaultUidField->text(), 1023);
    s.period = std::chrono::seconds(m_periodField->text().toInt());
    const NetCardEntry* a = adapter();
    s.localIp = a ? a->strIp : std::string();
    if (a) s.taken = {a->strIp, a->strGateway};
    s.jobOptions = m_options.maintenance;
    s.uiLanguage = m_nUiLanguage;
    if (!m_auto || m_auto->Finished()) {
        const std::string bindIp = s.localIp;
        auto search = [this, bindIp, bc = broadcast()](CDeviceList& list) {
            SearchIPC engine;
            engine.SetBindIPAddr(bindIp);
            if (!bc.empty()) engine.SetBroadcastAddress(bc);
            engine.SetPorts(m_options.searchPort, m_options.searchFallbackPort);
            return RunUidSearch(engine, list, m_options.searchCollect);
        };
        m_auto = std::make_unique<CAutoAssign>(m_pool.get(), search, s, m_notifier.get());
        m_autoSearches = 0;
        m_autoProgress = 0;
    } else {
        m_auto->Settings() = s;
    }
    m_autoButton->setText(QString::fromUtf8(auto_text::kStopUpdate));
    m_auto->SwitchOn(Clock::now());
}

void CModifyUIDDlg::pump() {
    if (m_search.valid() && m_search.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        searchEnded(m_search.get());
    if (m_ManualUpdate.m_bWaitResult == 1 && !m_ManualUpdate.Snapshot().busy) {  // timer 4
        m_ManualUpdate.m_bWaitResult = 0;
        const int r = m_ManualUpdate.Snapshot().result;
        if (!m_typedLog.Ended(m_manualRequest, r, std::string(GetLangText(r, m_nUiLanguage))))
            message(QString::fromStdString("The result is not in the log of typed identities: " +
                                           m_typedLog.Error()));
        if (r != kResultOk) messageCode(r);
    }
    if (m_setParams && m_setParams->Running() && m_setParams->Poll()) setParamsEnded();
    pumpPool();
    if (!m_auto) return;
    m_auto->Tick(Clock::now());
    for (const std::string& m : m_auto->TakeMessages()) message(QString::fromStdString(m));
    if (m_auto->Searches() != m_autoSearches) {
        m_autoSearches = m_auto->Searches();
        m_nSelItem = -1;
        m_list.m_CamInfos = m_auto->Devices();
        m_model->setDevices(m_list.m_CamInfos);
    }
    // Counts again after every pass and every settled job (each only adds to this sum).
    const AutoStatus st = m_auto->Status();
    if (const int progress = st.passes + st.written + st.failed; progress != m_autoProgress) {
        m_autoProgress = progress;
        refreshPoolStatus();
    }
    if (!m_auto->IsOn()) m_autoButton->setText(QString::fromUtf8(auto_text::kAutoUpdate));
}

}  // namespace vexlor::uidgui

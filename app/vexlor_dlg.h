#pragma once
// The main window: adapter, device list, the "Modify IP" and "Upgrade" groups, reboot and
// factory default, search and the interface language. A thin layer: searching, planning and
// running batches, progress accounting and the field checks are core code.
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"
#include "discovery/search_ipc.h"
#include "frontend/adapter_choice.h"
#include "frontend/device_lookup.h"
#include "frontend/device_statuses.h"
#include "frontend/restore_moves.h"
#include "frontend/window_batch.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/upgrade_check.h"
#include "settings/ini_manage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTranslator;

namespace vexlor {
class CMoveJournal;
struct MovedDevice;
struct ProgressTick;
namespace frontend {
struct BatchReport;
}
namespace gui {
class CDeviceFilterBar;
class CDeviceListView;
class CDeviceTableModel;
class CQtUserNotifier;
}  // namespace gui
}  // namespace vexlor

namespace vexlor::app {

class CBatchController;
class CIpAddressEdit;
class CRestoreTask;
class CSearchTask;

// What a test, the demo or a benchmark changes; the defaults are the real program's.
struct DlgOptions {
    // Instead of the system's adapters (tests), in the order given.
    std::optional<std::vector<NetCardEntry>> adapters;
    std::string startAdapterIp;  // select this adapter at start (the demo: loopback)
    // "All adapters" searches on the loopback adapter too (the demonstration, tests).
    bool allWithLoopback = false;
    std::string gatewayIfNone;  // put in the gateway field when the adapter has none (demo)
    std::string settingsPath;   // empty: Farseer.ini beside the program
    int searchPort = kSearchPort;
    int searchFallbackPort = kSearchFallbackPort;
    std::chrono::milliseconds searchCollect{2000};
    std::string broadcastAddress;  // empty: by the adapter (127.255.255.255 on loopback)
    MaintenanceOptions maintenance;
    std::chrono::milliseconds startInterval{500};
    // The journal of devices moved to temporary addresses; nullopt: the per-user one
    // (CMoveJournal::DefaultPath), empty: none.
    std::optional<std::string> journalPath;
    // The workbook pool the UID writer window starts with (the demo's sample pool).
    std::string uidWriterWorkbook;
    // The check after an upgrade (maintenance/upgrade_check.h).
    std::chrono::milliseconds comeBackBound = kComeBackBound;
    std::chrono::milliseconds comeBackSettle = kComeBackSettle;
};

class CVexlorDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CVexlorDlg(DlgOptions options = {}, QWidget* parent = nullptr);
    ~CVexlorDlg() override;

    // Step B: texts, language, adapters, boxes. Run once, before the window is shown.
    void OnInitDialog();

    // Handlers (public for tests and benches, which also click the real buttons).
    void OnSearch();
    void OnAdapterChange(int index);
    void OnGetLocalInfo();
    void OnSelectAll();
    void OnListClick(int row, bool onCheckBox, Qt::KeyboardModifiers modifiers);
    void OnListTickKey(int row);
    void OnUiLanguageChange(int index);
    void OnBrowse();
    void OnUpgrade();
    void OnUpgradeOnThread();
    void OnReboot();
    void OnDefault();
    void OnBatchModifyIp();
    void OnModifyIp();
    void OnWriteUid();
    void OnAbout();
    // Stops the running batch: no further device starts, running jobs stop at their next safe
    // point and give their devices their own addresses back.
    void OnStop();
    // At start-up: offers to move back what the journal lists (vexlor_dlg_restore.cpp).
    void OfferRestore();
    // Saves the last batch's report where the user says (vexlor_dlg_report.cpp).
    void OnExportReport();
    // The last batch's report (null before the first batch ends).
    const frontend::BatchReport* lastReport() const { return m_lastReport.get(); }
    gui::CDeviceFilterBar* filterBar() const { return m_filterBar; }

    // Rows shown from the records of the last search (the list model).
    gui::CDeviceTableModel* deviceModel() const { return m_model; }
    CBatchController* batch() const { return m_batch; }
    const CDeviceList& camInfos() const { return m_CamInfos; }
    bool searching() const;
    int uiLanguage() const { return m_nUiLanguage; }
    int currentAdapter() const { return m_nCurAdapter; }
    // The window's close waits for running jobs; true while it does.
    bool closing() const { return m_bClosing; }
    // Devices of the move journal are being moved back.
    bool restoring() const;

    // "All adapters" is chosen.
    bool allAdapters() const { return m_adapterChoice.isAll(m_nCurAdapter); }

  signals:
    void searchFinished(int result);
    // The check after an upgrade has ended; lastReport() holds its outcomes.
    void upgradeCheckFinished();
    // "Modify IP" sent its datagram, or refused the address (a message box said why).
    void modifyIpDone();

  protected:
    // Closing while batch jobs run asks first (the answer comes without a nested event loop).
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildControls();
    void buildLayout();
    void LoadLanguageSetting();
    void LoadWindowSize();
    void SaveWindowSize();
    void FillLanguageBox();
    void ApplyLanguage();
    void FillAdapterBox();
    void rebuildColumns();
    void fitColumns();
    void selectQtTranslation();
    void OnSearchDone(int result);
    void RunBatchWorker(int updateType, bool progressTimer);
    void OnProgressTick(const ProgressTick& tick);
    // Fills the list from the records: marks, the batch's states by MAC, and (keepTicks) the
    // ticks of the rows before, by MAC.
    void refillList(bool keepTicks);
    void updateStatusLine();
    void showMessage(const QString& text);
    void showMessage(std::string_view text);
    void showListMenu(const QPoint& pos);
    void copySelectedRows();
    void exportCsv();
    // "Tick the devices that failed": the button above the list and the list's menu.
    bool canTickFailed() const;
    void tickFailed();
    // Shows the batch's state and its detail (result text) on these rows of the list.
    void showStatuses(const std::vector<size_t>& rows);
    // A job of the batch changed its state: every command shows it on its device's row.
    void OnBatchChanged();
    // The rows of the batch's devices as listed now (by MAC).
    std::vector<size_t> batchRows() const;
    // Enables the commands that follow the batch (tick the failed devices, stop).
    void updateCommands();
    // The whole batch's bar and figures (frontend/batch_figures.h).
    void updateFigures();
    // On close once the jobs ended: true when the window stays open to move devices back.
    bool offerRestoreOnClose();
    // Ends the close that done() began once nothing runs any more.
    void continueClose();
    void startRestore(const std::vector<MovedDevice>& pending);
    void OnRestoreDone();
    void setCommandsEnabled(bool enabled);
    const NetCardEntry* adapter() const;
    // Where the listed devices answered, as a batch plans over them: the chosen adapter, or
    // with "All adapters" those the last search used.
    frontend::ListedAdapters listed() const;
    // A batch ended: its report, and after an upgrade the check of its devices.
    void OnBatchReport();
    void writeReportToStateFolder();
    void startUpgradeCheck(const std::vector<NetCardEntry>& adapters,
                           std::vector<UpgradeCheck> checks, const std::string& package);
    void OnUpgradeCheckDone(const std::vector<UpgradeCheck>& checks, const std::string& checksum);
    void showChecks();
    void stopUpgradeCheck();
    QString langText(int id) const;

    DlgOptions m_options;
    std::unique_ptr<gui::CQtUserNotifier> m_notifier;
    SearchIPC m_search;
    CDeviceList m_CamInfos{MergeRule::ByMac};
    std::string m_strUpgradeFile;
    int m_nCurAdapter = -1;
    std::vector<NetCardEntry> m_vecAdapters;
    frontend::AdapterChoice m_adapterChoice;  // the adapter box's entries
    // The adapters of the last search and, per listed device, the one it answered on.
    frontend::ListedAdapters m_searched;
    int m_nLangIndex = -1;
    int m_nUiLanguage = 1;
    CIniManage m_ini;
    int m_bInitDone = 0;
    int m_nClickAnchor = -1;  // none yet: a first shift-click counts as a plain click
    bool m_bClosing = false;
    bool m_bAskingClose = false;     // the close question is open
    bool m_bCloseConfirmed = false;  // answered Yes: done() goes on without asking again
    int m_nCloseResult = 0;
    QTranslator* m_qtTranslator = nullptr;

    std::unique_ptr<CMoveJournal> m_journal;  // null: the window keeps none
    bool m_bCloseOfferDone = false;
    int m_nRestoring = 0;               // devices being moved back
    frontend::RestoreOffers m_offered;  // offered at start-up
    std::vector<QWidget*> m_disabledForRestore;
    CSearchTask* m_searchTask = nullptr;
    CRestoreTask* m_restoreTask = nullptr;
    CBatchController* m_batch = nullptr;
    gui::CDeviceTableModel* m_model = nullptr;
    frontend::DeviceStatuses m_statuses;  // of the last batch, by MAC
    frontend::RowsByMac m_rowsByMac;      // of the rows listed now

    // Controls, by their ids in the window's design.
    QPushButton* m_ok = nullptr;               // 1
    QPushButton* m_cancel = nullptr;           // 2
    gui::CDeviceListView* m_list = nullptr;    // 1004
    QLabel* m_adapterLabel = nullptr;          // 1005
    QComboBox* m_adapterBox = nullptr;         // 1020
    QCheckBox* m_selectAll = nullptr;          // 1028
    QPushButton* m_tickFailed = nullptr;       // tick the devices that failed
    QGroupBox* m_ipGroup = nullptr;            // 1006
    QLabel* m_ipLabel = nullptr;               // 1007
    CIpAddressEdit* m_ipField = nullptr;       // 1008
    QLabel* m_maskLabel = nullptr;             // 1010
    CIpAddressEdit* m_maskField = nullptr;     // 1009
    QLabel* m_gatewayLabel = nullptr;          // 1021
    CIpAddressEdit* m_gatewayField = nullptr;  // 1023
    QPushButton* m_localInfo = nullptr;        // 1013
    QPushButton* m_batchIp = nullptr;          // 1012
    QPushButton* m_modifyIp = nullptr;         // 1011, hidden
    QGroupBox* m_upgradeGroup = nullptr;       // 1022
    QLabel* m_pathLabel = nullptr;             // 1024
    QLineEdit* m_pathField = nullptr;          // 1014
    QPushButton* m_browse = nullptr;           // 1015
    QPushButton* m_upgrade = nullptr;          // 1000
    QCheckBox* m_languageTick = nullptr;       // 1030
    QComboBox* m_deviceLanguage = nullptr;     // 1001
    QCheckBox* m_standardTick = nullptr;       // 1031
    QComboBox* m_videoStandard = nullptr;      // 1002
    QPushButton* m_uidWriter = nullptr;        // 1032
    QPushButton* m_upgradeThread = nullptr;    // 1016, hidden
    QPushButton* m_reboot = nullptr;           // 1017
    QPushButton* m_default = nullptr;          // 1018
    QPushButton* m_searchButton = nullptr;     // 1019
    QLabel* m_uiLanguageLabel = nullptr;       // 1027
    QComboBox* m_uiLanguageBox = nullptr;      // 1003
    QLabel* m_statusLine = nullptr;
    QPushButton* m_stop = nullptr;                 // stops the running batch
    QProgressBar* m_batchProgress = nullptr;       // the whole batch
    QLabel* m_batchFigures = nullptr;              // devices, bytes, elapsed and expected time
    gui::CDeviceFilterBar* m_filterBar = nullptr;  // filter by type, version, text; counts
    QPushButton* m_exportReport = nullptr;         // saves the last batch's report

    std::unique_ptr<frontend::BatchReport> m_lastReport;
    std::vector<UpgradeCheck> m_checks;  // of the last upgrade, once its check has ended
    std::atomic<bool> m_checkStop{false};
    std::thread m_checkThread;  // the check after an upgrade; joined before the window goes
    std::thread m_probeThread;  // "Modify IP" asks the typed address; joined likewise
};

}  // namespace vexlor::app

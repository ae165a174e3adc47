#pragma once
// The UID writer window: its own device search (UIDs and release dates), the identity pool
// workbook shown one row at a time, set parameters for a chosen device, typed UID or MAC
// writes, restart, and the automatic assignment. The window owns widgets and turns events into
// tasks of its CUidWriterWork, whose thread does every pool operation and polls the jobs; one
// 50 ms pump timer takes back what they publish, so nothing waits on the window thread. A
// closed window hands its running work over to that thread, which accounts it to the end.
#include <QAbstractTableModel>
#include <QDialog>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"
#include "discovery/search_codec.h"
#include "discovery/search_ipc.h"
#include "frontend/auto_pass_log.h"
#include "frontend/identity_write.h"
#include "frontend/uid_pool_choice.h"
#include "frontend/uid_writer_window.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/sys_update.h"
#include "pool/uid_workbook.h"
#include "text/pool_text.h"
#include "text/uid_text.h"
#include "uidwriter/pool_factory.h"
#include "uidwriter/uid_search.h"
#include "uidwriter/uid_writer_work.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace vexlor::gui {
class CQtUserNotifier;
}

namespace vexlor::uidgui {

// What a test or the demo changes; the defaults are the real program's.
struct UidDlgOptions {
    std::optional<std::vector<NetCardEntry>> adapters;  // instead of the system's
    std::string startAdapterIp;                         // select this adapter at start
    int searchPort = kSearchPort;
    int searchFallbackPort = kSearchFallbackPort;
    std::chrono::milliseconds searchCollect{2000};
    std::string broadcastAddress;  // empty: by the adapter (127.255.255.255 on loopback)
    MaintenanceOptions maintenance;
    std::string station;   // the identity log's station name; empty: the host name
    std::string database;  // not empty: start with the database pool at this URL chosen
    std::string workbook;  // not empty: start with this workbook pool chosen (the demo's)
    // How a pool is opened (tests put a seam around the real one); empty: OpenIdentityPool.
    std::function<OpenedPool(const PoolSource&)> openPool;
};

// The device list: six columns of the UID search, from the core's list rows.
class CUidDeviceModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDevices(const std::vector<CamInfo>& devices);
    const std::vector<CamInfo>& devices() const { return m_devices; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CamInfo> m_devices;
};

class CModifyUIDDlg : public QDialog {
    Q_OBJECT
  public:
    CModifyUIDDlg(int uiLanguage, UidDlgOptions options = {}, QWidget* parent = nullptr);
    ~CModifyUIDDlg() override;  // returns at once: running jobs are accounted by their work

    int m_nUiLanguage;
    CUidDeviceModel* deviceModel() { return m_model; }
    bool autoUpdate() const;

  public slots:
    void OnBnClickedBtnSearch();
    void OnBnClickedBtnBrowse();
    void OnBnClickedBtnSetInfo();
    void OnBnClickedBtnUpdateUid();
    void OnBnClickedBtnUpdateMac();
    void OnBnClickedBtnReboot();
    void OnBnClickedBtnAutoUpdate();
    void OnBnClickedBtnConnect();

  private:
    void buildWidgets();
    void layOut();
    void connectSignals();
    void FillAdapterBox();
    void OnSelchangeAdapter(int index);
    void OnEnChangeEditIndex(const QString& text);
    void OnDeltaposSpinIndex(int delta);
    void OnListSelect();
    void pump();
    void searchEnded(int result, const CDeviceList& found);
    void setParamsBegun(int rc, const std::string& refusal);
    void setParamsEnded(int result, int row);
    void showRow(int row);
    void rowRead(const UidWorkbookState& state);
    // Whether the work holds the chosen pool; a database not connected yet is connected.
    bool poolChosenReady();
    // Runs `then` on the work's thread once it holds the chosen pool (a workbook is opened
    // there first); a pool that cannot be opened is reported instead (quiet: status only).
    void withPool(std::function<void(CUidWriterWork&)> then, bool quiet = false,
                  std::function<void()> failed = {});
    void installHooks();
    // The pool source: the workbook path, or the database URL (modify_uid_dlg_pool.cpp).
    void startPoolChoice();
    frontend::UidPoolChoice& pool();  // with the fields as they are now
    bool databaseChosen() const;
    bool poolBusy() const;
    void OnPoolSourceChange(int index);
    void refreshPoolStatus();
    void pumpPool();
    QString poolText(PoolText id) const;
    QString uidText(UidTextId id) const;
    void message(const QString& text);
    void messageCode(int code);
    // One line in the status pane, for events the operator need not act on.
    void logLine(const QString& text);
    void logLine(const std::string& text);
    const NetCardEntry* adapter() const;
    std::string broadcast() const;
    // The maintenance options of a job from the chosen adapter (its broadcast address).
    MaintenanceOptions jobOptions() const;
    UidSearchSetup searchSetup() const;
    void startManual(frontend::IdentityKind kind, const std::string& uid, const std::string& mac);
    void showAutoCounts(const frontend::AutoCounts& counts);
    void autoTicked(const std::vector<std::string>& messages,
                    const std::optional<std::vector<CamInfo>>& devices, const AutoStatus& status,
                    bool on, bool finished);

    UidDlgOptions m_options;
    std::unique_ptr<gui::CQtUserNotifier> m_notifier;
    std::shared_ptr<CUidWriterWork> m_work;
    // What the work holds and runs, as its events last said.
    std::unique_ptr<frontend::UidPoolChoice> m_pool;
    bool m_setParamsRunning = false;
    bool m_restartRunning = false;
    bool m_autoOn = false;
    bool m_autoFinished = true;
    frontend::LatestRowRead m_rowReads;  // the shown row's; the newest wins
    std::string m_shownUid;              // the row's UID as the latest read showed it
    int m_autoProgress = 0;              // passes + settled jobs of the automatic assignment

    std::vector<NetCardEntry> m_vecAdapters;
    int m_nCurAdapter = -1;
    CDeviceList m_list{MergeRule::ByMacAndIp};
    std::future<std::pair<int, CDeviceList>> m_search;
    int m_nSelItem = -1;
    int m_nExcelIndex = 1;
    bool m_bInitDone = false;
    int m_nCheckAdd = 1;
    int m_bCheckDefault = 0;

    QComboBox* m_adapterBox = nullptr;  // 1026
    QTableView* m_listView = nullptr;   // 1004
    CUidDeviceModel* m_model = nullptr;
    QPushButton* m_searchButton = nullptr;  // 1019
    QComboBox* m_sourceBox = nullptr;       // workbook or database
    QLabel* m_sourceLabel = nullptr;
    QLineEdit* m_pathField = nullptr;  // 1002
    QLineEdit* m_dbUrlField = nullptr;
    QLabel* m_dbUrlLabel = nullptr;
    QPushButton* m_connectButton = nullptr;
    QLabel* m_poolStatus = nullptr;            // station and counts, or why the pool fails
    QPushButton* m_browseButton = nullptr;     // 1003
    QLineEdit* m_indexField = nullptr;         // 1005
    QToolButton* m_indexUp = nullptr;          // 1017, positive step
    QToolButton* m_indexDown = nullptr;        // 1017, negative step
    QCheckBox* m_checkDate = nullptr;          // 1024
    QDateEdit* m_dateField = nullptr;          // 1025
    QPushButton* m_setParamsButton = nullptr;  // 1011
    QCheckBox* m_checkDefault = nullptr;       // 1021
    QLineEdit* m_defaultUidField = nullptr;    // 1022
    QPushButton* m_autoButton = nullptr;       // 1023
    QLineEdit* m_uidField = nullptr;           // 1008
    QLineEdit* m_macField = nullptr;           // 1009, hidden
    QCheckBox* m_checkAdd = nullptr;           // 1018, hidden
    QLineEdit* m_periodField = nullptr;        // 1006, hidden
    QLineEdit* m_typedUidField = nullptr;      // 1013
    QPushButton* m_updateUidButton = nullptr;  // 1014
    QLineEdit* m_typedMacField = nullptr;      // 1016
    QPushButton* m_updateMacButton = nullptr;  // 1015
    QPushButton* m_rebootButton = nullptr;     // 1020
    QLineEdit* m_userField = nullptr;          // 1010, hidden
    QLineEdit* m_passwordField = nullptr;      // 1012, hidden
    QPushButton* m_closeButton = nullptr;      // 2
    QPlainTextEdit* m_log = nullptr;           // one line per event
    QLabel* m_autoCounts = nullptr;            // the automatic assignment's written, failed, left
    QTimer* m_pump = nullptr;
};

}  // namespace vexlor::uidgui

#include "app/vexlor_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/about_dlg.h"
#include "app/batch_controller.h"
#include "app/file_version.h"
#include "app/ip_address_edit.h"
#include "app/restore_task.h"
#include "app/search_task.h"
#include "app/window_texts.h"
#include "discovery/adapter_order.h"
#include "discovery/device_marks.h"
#include "frontend/adapter_list.h"
#include "frontend/batch_figures.h"
#include "frontend/batch_report.h"
#include "frontend/job_options.h"
#include "frontend/list_actions.h"
#include "guikit/device_filter_bar.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "guikit/message_box.h"
#include "guikit/qt_user_notifier.h"
#include "maintenance/language_names.h"
#include "maintenance/move_journal.h"
#include "text/batch_text.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor::app {

namespace {
// Dialog units of the window's design layout, in pixels of its font.
int dluX(const QWidget* w, int units) {
    return units * w->fontMetrics().averageCharWidth() / 4;
}
int dluY(const QWidget* w, int units) {
    return units * w->fontMetrics().height() / 8;
}

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}
}  // namespace

CVexlorDlg::CVexlorDlg(DlgOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    setObjectName("vexlorDlg");
    setWindowTitle("Vexlor");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_notifier = std::make_unique<gui::CQtUserNotifier>(
        this, [this](const QString& text) { showMessage(text); });
    m_search.SetNotifier(m_notifier.get());
    m_search.SetPorts(m_options.searchPort, m_options.searchFallbackPort);
    m_searchTask = new CSearchTask(m_search, this);
    connect(m_searchTask, &CSearchTask::finished, this, &CVexlorDlg::OnSearchDone);
    const std::string journal = m_options.journalPath.value_or(CMoveJournal::DefaultPath());
    if (!journal.empty()) {
        m_journal = std::make_unique<CMoveJournal>(journal);
        m_options.maintenance.journal = m_journal.get();  // every job records its moves
        m_restoreTask = new CRestoreTask(*m_journal, this);
        connect(m_restoreTask, &CRestoreTask::finished, this, &CVexlorDlg::OnRestoreDone);
    }
    m_batch = new CBatchController(m_notifier.get(), this);
    m_batch->setStartInterval(m_options.startInterval);
    connect(m_batch, &CBatchController::progressTick, this, &CVexlorDlg::OnProgressTick);
    connect(m_batch, &CBatchController::batchChanged, this, &CVexlorDlg::OnBatchChanged);
    connect(m_batch, &CBatchController::batchEnded, this, [this] {
        m_statuses.endBatch();  // devices a stop left unstarted
        OnBatchChanged();
        OnBatchReport();
        updateCommands();
        continueClose();
    });
    buildControls();
    buildLayout();
}

CVexlorDlg::~CVexlorDlg() {
    // The jobs (in the batch controller and the UID writer window) may still call the
    // notifier and write the journal: they go first.
    for (QDialog* child : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) delete child;
    stopUpgradeCheck();
    if (m_probeThread.joinable()) m_probeThread.join();  // at most the probe's time-out
    delete m_batch;
    delete m_searchTask;
    delete m_restoreTask;
}

void CVexlorDlg::buildControls() {
    // No default button: Enter never closes the window (keyPressEvent).
    m_ok = named(new QPushButton(QString::fromUtf8("确定"), this), "okButton");
    m_cancel = named(new QPushButton(QString::fromUtf8("取消"), this), "cancelButton");
    m_cancel->setAutoDefault(false);

    m_model = new gui::CDeviceTableModel(
        {gui::DeviceColumn::Number, gui::DeviceColumn::Ip, gui::DeviceColumn::Mac,
         gui::DeviceColumn::DevType, gui::DeviceColumn::Status, gui::DeviceColumn::Version},
        this);
    m_list = named(new gui::CDeviceListView(this), "deviceList");
    m_list->setDeviceModel(m_model);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_filterBar = named(new gui::CDeviceFilterBar(m_list, m_model, this), "filterBar");
    m_exportReport = named(new QPushButton(this), "exportReportButton");
    m_exportReport->setEnabled(false);
    connect(m_exportReport, &QPushButton::clicked, this, &CVexlorDlg::OnExportReport);

    m_adapterLabel = named(new QLabel(QString::fromUtf8("网卡信息："), this), "adapterLabel");
    m_adapterBox = named(new QComboBox(this), "adapterBox");
    m_adapterBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_adapterBox->setMinimumContentsLength(30);
    m_adapterLabel->setBuddy(m_adapterBox);
    m_selectAll = named(new QCheckBox(this), "selectAllBox");  // texts: ApplyLanguage
    m_tickFailed = named(new QPushButton(this), "tickFailedButton");
    m_tickFailed->setEnabled(false);

    m_ipGroup = named(new QGroupBox(QString::fromUtf8("修改IP"), this), "ipGroup");
    m_ipLabel = named(new QLabel(QString::fromUtf8("IP地址："), this), "ipLabel");
    m_ipField = named(new CIpAddressEdit(this), "ipField");
    m_maskLabel = named(new QLabel(QString::fromUtf8("子网掩码："), this), "maskLabel");
    m_maskField = named(new CIpAddressEdit(this), "maskField");
    m_gatewayLabel = named(new QLabel(QString::fromUtf8("网关："), this), "gatewayLabel");
    m_gatewayField = named(new CIpAddressEdit(this), "gatewayField");
    m_ipLabel->setBuddy(m_ipField);
    m_maskLabel->setBuddy(m_maskField);
    m_gatewayLabel->setBuddy(m_gatewayField);
    m_localInfo =
        named(new QPushButton(QString::fromUtf8("获取本地PC信息"), this), "localInfoButton");
    m_batchIp = named(new QPushButton(QString::fromUtf8("批量修改IP"), this), "batchIpButton");
    m_modifyIp = named(new QPushButton(QString::fromUtf8("修改IP"), this), "modifyIpButton");

    m_upgradeGroup = named(new QGroupBox(QString::fromUtf8("升级"), this), "upgradeGroup");
    m_pathLabel = named(new QLabel(QString::fromUtf8("路径："), this), "pathLabel");
    m_pathField = named(new QLineEdit(this), "pathField");
    m_pathField->setReadOnly(true);
    // A long path never widens the command column: the field takes the width it is given.
    m_pathField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_pathField->setMinimumWidth(m_pathField->fontMetrics().horizontalAdvance("x") * 8);
    m_pathLabel->setBuddy(m_pathField);
    m_browse = named(new QPushButton(QString::fromUtf8("浏览"), this), "browseButton");
    m_upgrade = named(new QPushButton(QString::fromUtf8("升级(批量)"), this), "upgradeButton");
    m_languageTick = named(new QCheckBox(QString::fromUtf8("语言"), this), "languageTick");
    m_deviceLanguage = named(new QComboBox(this), "deviceLanguageBox");
    m_standardTick = named(new QCheckBox(QString::fromUtf8("制式"), this), "standardTick");
    m_videoStandard = named(new QComboBox(this), "videoStandardBox");
    m_uidWriter = named(new QPushButton(this), "uidWriterButton");
    m_upgradeThread =
        named(new QPushButton(QString::fromUtf8("升级（可批量）"), this), "upgradeThreadButton");
    m_reboot = named(new QPushButton(QString::fromUtf8("重启（可批量）"), this), "rebootButton");
    m_default = named(new QPushButton(QString::fromUtf8("恢复出厂默认值（可批量）"), this),
                      "defaultButton");
    m_searchButton = named(new QPushButton("search", this), "searchButton");
    m_uiLanguageLabel = named(new QLabel(QString::fromUtf8("语言"), this), "uiLanguageLabel");
    m_uiLanguageBox = named(new QComboBox(this), "uiLanguageBox");  // a plain drop-down list
    m_uiLanguageLabel->setBuddy(m_uiLanguageBox);
    m_batchProgress = named(new QProgressBar(this), "batchProgress");
    m_batchProgress->setRange(0, 100);
    m_batchProgress->setValue(0);
    m_batchProgress->setMaximumWidth(dluX(this, 60));
    m_batchFigures = named(new QLabel(this), "batchFigures");
    m_batchFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_batchFigures->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_batchProgress->hide();  // until the first batch
    m_batchFigures->hide();
    m_stop = named(new QPushButton(this), "stopButton");  // texts: ApplyLanguage
    m_stop->setEnabled(false);
    m_statusLine = named(new QLabel(this), "statusLine");
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A new text never changes the window's layout (it changes on every job's step).
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    for (QPushButton* b :
         {m_ok, m_cancel, m_tickFailed, m_stop, m_localInfo, m_batchIp, m_modifyIp, m_browse,
          m_upgrade, m_uidWriter, m_upgradeThread, m_reboot, m_default, m_searchButton})
        b->setAutoDefault(false);
    m_modifyIp->hide();
    m_upgradeThread->hide();

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_searchButton, &QPushButton::clicked, this, &CVexlorDlg::OnSearch);
    connect(m_adapterBox, &QComboBox::currentIndexChanged, this, &CVexlorDlg::OnAdapterChange);
    connect(m_localInfo, &QPushButton::clicked, this, &CVexlorDlg::OnGetLocalInfo);
    // Toggled, not clicked: assistive technology toggles without a click. The window's own
    // changes of the box block its signals.
    connect(m_selectAll, &QCheckBox::toggled, this, &CVexlorDlg::OnSelectAll);
    connect(m_list, &gui::CDeviceListView::rowClicked, this, &CVexlorDlg::OnListClick);
    connect(m_list, &gui::CDeviceListView::tickKeyPressed, this, &CVexlorDlg::OnListTickKey);
    // A new order makes the shift-click anchor (a row as shown) meaningless.
    connect(m_list->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { m_nClickAnchor = -1; });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CVexlorDlg::showListMenu);
    connect(m_uiLanguageBox, &QComboBox::activated, this, &CVexlorDlg::OnUiLanguageChange);
    connect(m_browse, &QPushButton::clicked, this, &CVexlorDlg::OnBrowse);
    connect(m_upgrade, &QPushButton::clicked, this, &CVexlorDlg::OnUpgrade);
    connect(m_upgradeThread, &QPushButton::clicked, this, &CVexlorDlg::OnUpgradeOnThread);
    connect(m_reboot, &QPushButton::clicked, this, &CVexlorDlg::OnReboot);
    connect(m_default, &QPushButton::clicked, this, &CVexlorDlg::OnDefault);
    connect(m_batchIp, &QPushButton::clicked, this, &CVexlorDlg::OnBatchModifyIp);
    connect(m_modifyIp, &QPushButton::clicked, this, &CVexlorDlg::OnModifyIp);
    connect(m_uidWriter, &QPushButton::clicked, this, &CVexlorDlg::OnWriteUid);
    connect(m_tickFailed, &QPushButton::clicked, this, &CVexlorDlg::tickFailed);
    connect(m_stop, &QPushButton::clicked, this, &CVexlorDlg::OnStop);
    connect(m_model, &gui::CDeviceTableModel::tickedChanged, this, [this](int ticked) {
        // A row cleared by any means (a click, Space, a screen reader's toggle) clears
        // select-all; the box's own change does not tick or clear rows.
        if (m_selectAll->isChecked() && ticked < m_model->rowCount()) {
            const QSignalBlocker block(m_selectAll);
            m_selectAll->setChecked(false);
        }
        updateStatusLine();
    });

    // The about box: F1, and the window's own context menu (the system menu's place).
    auto* about = new QAction(GetWindowText(WindowText::About, 1), this);
    about->setObjectName("aboutAction");
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &CVexlorDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CVexlorDlg::buildLayout() {
    auto* adapterRow = new QHBoxLayout;
    adapterRow->addWidget(m_adapterLabel);
    adapterRow->addWidget(m_adapterBox, 1);
    adapterRow->addStretch(0);

    auto* tickRow = new QHBoxLayout;
    tickRow->addWidget(m_selectAll);
    tickRow->addStretch(1);
    tickRow->addWidget(m_exportReport);
    tickRow->addWidget(m_tickFailed);

    auto* left = new QVBoxLayout;
    left->addLayout(adapterRow);
    left->addLayout(tickRow);
    left->addWidget(m_filterBar);
    left->addWidget(m_list, 1);
    auto* batchRow = new QHBoxLayout;
    batchRow->addWidget(m_batchProgress);
    batchRow->addWidget(m_batchFigures, 1);
    batchRow->addStretch(0);
    batchRow->addWidget(m_stop, 0, Qt::AlignRight);
    left->addLayout(batchRow);
    left->addWidget(m_statusLine);

    // The fields take the group's width; the buttons stand under them, one a line, so that the
    // command column stays narrow and the list gets the window's spare width.
    auto* ipGrid = new QGridLayout(m_ipGroup);
    ipGrid->addWidget(m_ipLabel, 0, 0);
    ipGrid->addWidget(m_ipField, 0, 1);
    ipGrid->addWidget(m_maskLabel, 1, 0);
    ipGrid->addWidget(m_maskField, 1, 1);
    ipGrid->addWidget(m_gatewayLabel, 2, 0);
    ipGrid->addWidget(m_gatewayField, 2, 1);
    ipGrid->addWidget(m_localInfo, 3, 0, 1, 2, Qt::AlignRight);
    ipGrid->addWidget(m_batchIp, 4, 0, 1, 2, Qt::AlignRight);
    ipGrid->addWidget(m_modifyIp, 5, 0, 1, 2, Qt::AlignRight);
    ipGrid->setColumnStretch(1, 1);

    // The path and the two boxes take the group's width; Browse and the upgrade button under
    // them, in the order they are used.
    auto* upGrid = new QGridLayout(m_upgradeGroup);
    upGrid->addWidget(m_pathLabel, 0, 0);
    upGrid->addWidget(m_pathField, 0, 1);
    upGrid->addWidget(m_languageTick, 1, 0);
    upGrid->addWidget(m_deviceLanguage, 1, 1);
    upGrid->addWidget(m_standardTick, 2, 0);
    upGrid->addWidget(m_videoStandard, 2, 1);
    auto* upButtons = new QHBoxLayout;
    upButtons->addStretch(1);
    upButtons->addWidget(m_browse);
    upButtons->addWidget(m_upgradeThread);
    upButtons->addWidget(m_upgrade);
    upGrid->addLayout(upButtons, 3, 0, 1, 2);
    upGrid->setColumnStretch(1, 1);

    // Restart, factory default and the UID writer: commands of their own, outside the groups.
    auto* right = new QVBoxLayout;
    right->addSpacing(dluY(this, 8));
    right->addWidget(m_ipGroup);
    right->addWidget(m_upgradeGroup);
    right->addWidget(m_reboot, 0, Qt::AlignLeft);
    right->addWidget(m_default, 0, Qt::AlignLeft);
    right->addSpacing(dluY(this, 4));
    right->addWidget(m_uidWriter, 0, Qt::AlignLeft);
    right->addStretch(1);

    // The commands take the width they need; the list takes the rest.
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right, 0);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_searchButton);
    bottom->addSpacing(dluX(this, 10));
    bottom->addWidget(m_uiLanguageLabel);
    bottom->addWidget(m_uiLanguageBox);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addSpacing(dluX(this, 30));
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    // The design's 605 x 322 dialog units, in the window's font (907 x 563 with the default
    // font); OnInitDialog puts back the size the window had when it was last closed.
    resize(dluX(this, 605), dluY(this, 322));
}

void CVexlorDlg::OnInitDialog() {
    // Step B4: the caption with the program's file version.
    setWindowTitle(windowTitle() + QStringLiteral(" Version %1").arg(GetFileVersionText()));
    setWindowIcon(VexlorIcon());
    LoadLanguageSetting();
    LoadWindowSize();
    FillLanguageBox();
    ApplyLanguage();
    FillAdapterBox();
    m_videoStandard->addItem("PAL");
    m_videoStandard->addItem("NTSC");
    m_videoStandard->setCurrentIndex(0);
    for (std::string_view name : LanguageNames())
        m_deviceLanguage->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    m_deviceLanguage->setCurrentIndex(0);
    if (const int start = frontend::AdapterAt(m_vecAdapters, m_options.startAdapterIp); start > 0)
        m_adapterBox->setCurrentIndex(start);
    m_bInitDone = 1;
    updateStatusLine();
    QTimer::singleShot(0, this, &CVexlorDlg::OfferRestore);  // once the window is up
}

const NetCardEntry* CVexlorDlg::adapter() const {
    if (m_nCurAdapter < 0 || size_t(m_nCurAdapter) >= m_vecAdapters.size()) return nullptr;
    return &m_vecAdapters[size_t(m_nCurAdapter)];
}

QString CVexlorDlg::langText(int id) const {
    const std::string_view t = GetLangText(id, m_nUiLanguage);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

void CVexlorDlg::FillAdapterBox() {
    const QSignalBlocker block(m_adapterBox);
    m_adapterBox->clear();
    m_nCurAdapter = -1;
    m_adapterBox->setEnabled(false);
    m_adapterChoice = frontend::AdapterChoice(frontend::OfferedAdapters(m_options.adapters),
                                              m_options.allWithLoopback);
    m_vecAdapters = m_adapterChoice.adapters();
    for (const std::string& label : m_adapterChoice.labels(m_nUiLanguage))
        m_adapterBox->addItem(QString::fromStdString(label));
    if (!m_vecAdapters.empty()) {
        m_adapterBox->setCurrentIndex(0);
        m_nCurAdapter = 0;
        m_search.SetBindIPAddr(m_vecAdapters[0].strIp);
        m_search.SetBroadcastAddress(
            frontend::BroadcastFor(m_vecAdapters[0], m_options.broadcastAddress));
        m_adapterBox->setEnabled(m_adapterChoice.entryCount() > 1);
    }
    OnGetLocalInfo();
}

void CVexlorDlg::OnAdapterChange(int index) {
    if (index < 0 || index >= m_adapterChoice.entryCount() || index == m_nCurAdapter) return;
    m_nCurAdapter = index;
    m_search.StopListen();
    // Every adapter at once: each search and each job binds to its own adapter, and the
    // fields keep what they hold (a batch IP change names its own gateway).
    if (allAdapters()) return;
    const NetCardEntry& a = m_vecAdapters[size_t(index)];
    m_search.SetBindIPAddr(a.strIp);
    m_search.SetBroadcastAddress(frontend::BroadcastFor(a, m_options.broadcastAddress));
    OnGetLocalInfo();
}

void CVexlorDlg::OnGetLocalInfo() {
    if (allAdapters()) return;  // no one adapter's settings to show
    const NetCardEntry* a = adapter();
    if (a == nullptr) {
        showMessage(fixed_text::kNoAdapter);
        return;
    }
    m_maskField->setAddress(a->strMask);
    // No gateway: the field stays blank (the demo's loopback adapter gets one of its own).
    m_gatewayField->setAddress(a->strGateway.empty() ? m_options.gatewayIfNone : a->strGateway);
}

void CVexlorDlg::OnSelectAll() {
    m_model->setAllTicked(m_selectAll->isChecked());
}

// `row` is the row as shown: a shift-click ticks the rows shown between the anchor and it,
// whatever the sort; each is ticked in the model by its own row.
void CVexlorDlg::OnListClick(int row, bool onCheckBox, Qt::KeyboardModifiers modifiers) {
    const frontend::ClickTicks ticks =
        frontend::TicksOfClick({row, onCheckBox, bool(modifiers & Qt::ShiftModifier)},
                               m_nClickAnchor, m_model->rowCount(), m_selectAll->isChecked());
    if (ticks.clearSelectAll) {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
    std::vector<int> rows;
    for (int v : ticks.tick) rows.push_back(m_list->sourceRow(v));
    m_model->setTickedRows(rows, true);
    m_nClickAnchor = ticks.anchor;
}

// Space on the current row toggles its tick (the row as shown; ticked in the model by its own
// row).
void CVexlorDlg::OnListTickKey(int row) {
    const int source = m_list->sourceRow(row);
    if (source < 0) return;
    m_model->setTicked(source, !m_model->isTicked(source));
    m_nClickAnchor = row;
}

bool CVexlorDlg::searching() const {
    return m_searchTask->running();
}

void CVexlorDlg::OnSearch() {
    if (searching() || m_bClosing) return;
    {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
    m_model->clear();
    m_rowsByMac = {};
    m_CamInfos.m_CamInfos.clear();
    m_CamInfos.m_replyCodes.clear();
    m_searchButton->setEnabled(false);
    m_adapterBox->setEnabled(false);  // the engine is busy; a change would rebind it
    SearchOptions options;
    options.collect = m_options.searchCollect;
    if (allAdapters()) {
        frontend::WindowSearch search{options, m_options.searchPort, m_options.searchFallbackPort,
                                      m_options.broadcastAddress};
        m_searchTask->startAll(m_adapterChoice.searchedFrom(m_nCurAdapter), search,
                               m_notifier.get());
    } else {
        m_searchTask->start(options);
    }
    updateStatusLine();
}

frontend::ListedAdapters CVexlorDlg::listed() const {
    return frontend::ListedFor(m_adapterChoice, m_nCurAdapter, m_searched);
}

void CVexlorDlg::OnSearchDone(int result) {
    m_CamInfos = m_searchTask->list();
    m_searched =
        frontend::ListedFrom(m_searchTask->fleet(), adapter(), m_CamInfos.m_CamInfos.size());
    for (size_t i = 0; i < m_CamInfos.m_CamInfos.size(); ++i)
        Trace("CScoutlineDlg::AddToListByIndex {}", i);
    // A new search lists every device unticked; each keeps its state of the last batch (by
    // MAC), which a new batch clears.
    refillList(false);
    m_searchButton->setEnabled(true);
    m_adapterBox->setEnabled(m_adapterChoice.entryCount() > 1);
    m_nClickAnchor = -1;
    updateStatusLine();
    emit searchFinished(result);
    continueClose();
}

void CVexlorDlg::updateFigures() {
    if (m_batch->records().empty()) return;  // no batch yet
    const std::vector<JobSnapshot> snaps = m_batch->snapshots();
    const frontend::BatchFigures f = frontend::FigureBatch(snaps, m_batch->records().size(),
                                                           m_batch->elapsed(), m_batch->busy());
    const QString text = QString::fromStdString(frontend::FiguresText(f, m_nUiLanguage));
    m_batchProgress->show();
    m_batchFigures->show();
    m_batchProgress->setValue(f.percent);
    m_batchProgress->setAccessibleDescription(text);
    m_batchFigures->setText(text);
    m_batchFigures->setToolTip(text);
}

void CVexlorDlg::updateCommands() {
    m_tickFailed->setEnabled(!m_bClosing && canTickFailed());
    m_stop->setEnabled(!m_bClosing && m_batch->busy() && !m_batch->stopping());
}

void CVexlorDlg::OnStop() {
    // No further device starts; running jobs stop at their next safe point (no image is cut
    // short) and give their devices their own addresses back, as when the window closes.
    if (!m_batch->busy() || m_batch->stopping()) return;
    m_batch->stopJobs();
    updateCommands();
    updateStatusLine();
}

void CVexlorDlg::updateStatusLine() {
    QString text;
    if (restoring()) {
        text = GetWindowText(WindowText::StatusRestoring, m_nUiLanguage).arg(m_nRestoring);
    } else if (m_bClosing) {
        text = GetWindowText(WindowText::StatusClosing, m_nUiLanguage)
                   .arg(m_batch->runningJobs() + (searching() ? 1 : 0));
    } else if (m_batch->stopping() && m_batch->busy()) {
        text = QString::fromStdString(BatchText(BatchTextId::StatusStopping, m_nUiLanguage,
                                                {std::to_string(m_batch->runningJobs())}));
    } else if (searching()) {
        text = GetWindowText(WindowText::StatusSearching, m_nUiLanguage);
    } else {
        text = GetWindowText(WindowText::StatusDevices, m_nUiLanguage)
                   .arg(m_model->rowCount())
                   .arg(m_model->tickedCount());
    }
    if (m_batch->jobCount() > 0) {
        const auto snaps = m_batch->snapshots();
        int ended = 0, failed = 0;
        for (const JobSnapshot& s : snaps) {
            ended += s.busy ? 0 : 1;
            failed += !s.busy && s.result != 0 ? 1 : 0;
        }
        text += "    " + GetWindowText(WindowText::StatusBatch, m_nUiLanguage)
                             .arg(ended)
                             .arg(snaps.size())
                             .arg(failed);
    }
    m_statusLine->setText(text);
}

void CVexlorDlg::showMessage(const QString& text) {
    gui::CMessageBox::information(this, text);
}

void CVexlorDlg::showMessage(std::string_view text) {
    showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void CVexlorDlg::keyPressEvent(QKeyEvent* event) {
    // Enter never closes the window (QDialog would click a default button or accept).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVexlorDlg::done(int result) {
    // Closing while batch jobs run asks first; the answer comes back here.
    if (m_bClosing || m_bAskingClose) return;  // already waiting, or asking
    if (m_batch->busy() && !m_bCloseConfirmed) {
        m_bAskingClose = true;
        const size_t planned = m_batch->records().size();
        size_t ended = 0;
        for (const JobSnapshot& s : m_batch->snapshots()) ended += s.busy ? 0 : 1;
        gui::CMessageBox::ask(this,
                              QString::fromStdString(BatchText(
                                  BatchTextId::CloseWhileRunning, m_nUiLanguage,
                                  {std::to_string(planned - ended), std::to_string(planned)})),
                              [this, result](QMessageBox::StandardButton answer) {
                                  m_bAskingClose = false;
                                  if (answer != QMessageBox::Yes) return;
                                  m_bCloseConfirmed = true;
                                  done(result);
                                  m_bCloseConfirmed = false;
                              });
        return;
    }
    // Closing waits for running jobs (a firmware write must not be cut off) and the search.
    // Running jobs stop at their next safe point and give their devices their own addresses
    // back; what is still on a temporary address then is offered for a restore.
    m_bClosing = true;
    m_nCloseResult = result;
    if (m_batch->busy() || searching() || restoring()) {
        m_batch->stopJobs();
        for (QWidget* w : findChildren<QWidget*>())
            if (w != m_statusLine && w != m_list && qobject_cast<QPushButton*>(w))
                w->setEnabled(false);
        updateStatusLine();
    }
    continueClose();
}

void CVexlorDlg::continueClose() {
    if (!m_bClosing || m_batch->busy() || searching() || restoring()) return;
    if (offerRestoreOnClose()) return;  // the restore's end comes back here
    m_bClosing = false;
    SaveWindowSize();
    QDialog::done(m_nCloseResult);
}

void CVexlorDlg::OnAbout() {
    auto* about = new CAboutDlg(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();  // window-modal, without a nested event loop
}

}  // namespace vexlor::app

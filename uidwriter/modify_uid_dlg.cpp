// The UID writer window: its controls, their layout and initial values, the device list model.
#include "uidwriter/modify_uid_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "discovery/adapter_order.h"
#include "frontend/adapter_list.h"
#include "guikit/qt_user_notifier.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "uidwriter/uid_search.h"

namespace vexlor::uidgui {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A label tied to its field, so that the field is named by it.
QLabel* labelFor(const char* text, QWidget* field, QWidget* parent) {
    // The label is parented to the dialog, not to the field, so layOut can place it in a different
    // cell from the field it names.
    auto* l = new QLabel(u8(text), parent);
    // With the buddy set, the label's mnemonic moves focus to the field.
    l->setBuddy(field);
    // The accessible name is the label text without its colon, whether full-width or ASCII, so a
    // label reading "Row：" names its field "Row".
    field->setAccessibleName(QString(u8(text)).remove(u8("：")).remove(':'));
    return l;
}

}  // namespace

// Replaces the whole copy between begin and end of a model reset, so attached views drop every old
// index rather than keep rows that no longer exist.
void CUidDeviceModel::setDevices(const std::vector<CamInfo>& devices) {
    beginResetModel();
    m_devices = devices;
    endResetModel();
}

int CUidDeviceModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows, as a flat table model needs; any valid parent gets none.
    return parent.isValid() ? 0 : int(m_devices.size());
}

int CUidDeviceModel::columnCount(const QModelIndex& parent) const {
    // Six columns, matching the 0 to 5 range accepted by headerData and the six typical cell
    // widths in buildWidgets.
    return parent.isValid() ? 0 : 6;
}

QVariant CUidDeviceModel::data(const QModelIndex& index, int role) const {
    // Besides other roles, an index past the current vector is answered empty, so a view asking
    // with a stale index after setDevices does not read out of range.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    // The row's texts are rebuilt from the device and its row number on every call; nothing is
    // cached between calls.
    const auto row = UidListRow(m_devices[size_t(index.row())], size_t(index.row()));
    // Cell texts are read in the local 8-bit encoding, whereas headers and window texts go through
    // u8 as UTF-8.
    return QString::fromLocal8Bit(row[size_t(index.column())]);
}

QVariant CUidDeviceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 5)
        return {};
    // The range check above keeps the header table's index within 0 to 5.
    return u8(uid_window_text::kHeaders[size_t(section)]);
}

CModifyUIDDlg::CModifyUIDDlg(int uiLanguage, UidDlgOptions options, QWidget* parent)
    : QDialog(parent), m_nUiLanguage(uiLanguage), m_options(std::move(options)) {
    setObjectName("modifyUidDlg");
    setWindowTitle(u8(uid_window_text::kCaption));
    // The notifier hands every text it is given to message(); it must exist before the work is
    // started, because Start receives its pointer.
    m_notifier = std::make_unique<gui::CQtUserNotifier>(
        this, [this](const QString& text) { message(text); });
    // m_work is declared after m_notifier, so on destruction the work's pointer is released before
    // the notifier it was given.
    m_work = CUidWriterWork::Start(m_notifier.get());
    installHooks();
    buildWidgets();
    startPoolChoice();
    layOut();
    // Signals are connected before the fields are given their first values below, so those
    // assignments already reach the connected handlers.
    connectSignals();

    // Initialisation, in the window's order.
    FillAdapterBox();
    m_userField->setText("admin");
    m_passwordField->setText("pelun");
    // The index field is set while m_bInitDone is still false, so the OnEnChangeEditIndex that
    // this change triggers runs with it false.
    m_indexField->setText(QString::number(m_nExcelIndex));  // no workbook read yet
    m_bInitDone = true;
    m_periodField->setText("9");
    m_defaultUidField->setText("qk00000000");
    m_dbUrlField->setText(QString::fromStdString(m_options.database));
    m_pathField->setText(QString::fromStdString(m_options.workbook));
    // Index 0 is the workbook and 1 the database, by the order of addItem in buildWidgets.
    m_sourceBox->setCurrentIndex(m_options.database.empty() ? 0 : 1);
    // Called directly because setCurrentIndex only signals a change of index, and index 0 is
    // already current.
    OnPoolSourceChange(m_sourceBox->currentIndex());
    // With only a workbook given, the pool is opened at once with an empty task, so the status
    // shows its counts or its failure without a message box.
    if (!m_options.workbook.empty() && m_options.database.empty())
        withPool([](CUidWriterWork&) {}, true);  // its counts, or why it cannot be used

    m_pump = new QTimer(this);
    // Every 50 ms the window thread takes back what the work has published; nothing blocks between
    // ticks.
    m_pump->setInterval(50);
    connect(m_pump, &QTimer::timeout, this, &CModifyUIDDlg::pump);
    m_pump->start();
}

CModifyUIDDlg::~CModifyUIDDlg() {
    // Nothing waits here: what still runs ends on the work's thread (a future of std::async
    // waits where it is destroyed).
    auto search = std::make_shared<decltype(m_search)>(std::move(m_search));
    m_work->Post([search](CUidWriterWork&) {});
    m_pool.reset();  // hands its connection or counts on their way to the work, too
    // Close is called last, after the search and the pool have both been handed to the work.
    m_work->Close();
}

QString CModifyUIDDlg::uidText(UidTextId id) const {
    // The text is looked up in the window's language and read as UTF-8 by fromStdString.
    return QString::fromStdString(UidText(id, m_nUiLanguage));
}

void CModifyUIDDlg::buildWidgets() {
    m_adapterBox = named(new QComboBox(this), "adapterBox");
    m_model = new CUidDeviceModel(this);
    m_listView = named(new QTableView(this), "deviceList");
    m_listView->setModel(m_model);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setShowGrid(true);
    m_listView->horizontalHeader()->setSectionsMovable(true);
    m_listView->verticalHeader()->hide();
    m_listView->setWordWrap(false);
    // Widths from the font's width of a typical cell, so that a MAC or a date fits one line.
    const char* const typical[] = {
        "0000",       "DEFAULTUID0000000001", "000.000.000.000", "00:00:00:00:00:00",
        "DeviceType", "0000-00-00 00:00:00"};
    // Each of the six columns gets its typical text's width plus 16 pixels of margin.
    for (int c = 0; c < 6; ++c)
        m_listView->horizontalHeader()->resizeSection(
            c, m_listView->fontMetrics().horizontalAdvance(typical[c]) + 16);
    // The last column, the date, takes whatever width is left.
    m_listView->horizontalHeader()->setStretchLastSection(true);
    m_listView->setAccessibleName(uidText(UidTextId::NameDeviceList));
    m_searchButton = named(new QPushButton(u8(uid_window_text::kSearch), this), "searchButton");
    m_pathField = named(new QLineEdit(this), "pathField");
    // Read-only: the path comes from the options or from the browse button, never from typing.
    m_pathField->setReadOnly(true);
    m_browseButton = named(new QPushButton(u8(uid_window_text::kBrowse), this), "browseButton");
    m_sourceBox = named(new QComboBox(this), "poolSourceBox");
    m_sourceBox->addItem(poolText(PoolText::Workbook));
    m_sourceBox->addItem(poolText(PoolText::Database));
    m_sourceLabel = new QLabel(poolText(PoolText::Source), this);
    m_sourceLabel->setBuddy(m_sourceBox);
    // The same colon stripping as labelFor, done here by hand because these labels are kept as
    // members and are not made through it.
    m_sourceBox->setAccessibleName(poolText(PoolText::Source).remove(u8("：")).remove(':'));
    m_dbUrlField = named(new QLineEdit(this), "dbUrlField");
    m_dbUrlField->setPlaceholderText("postgresql://user@host/db");
    m_dbUrlLabel = new QLabel(poolText(PoolText::DatabaseUrl), this);
    m_dbUrlLabel->setBuddy(m_dbUrlField);
    m_dbUrlField->setAccessibleName(poolText(PoolText::DatabaseUrl).remove(u8("：")).remove(':'));
    m_connectButton = named(new QPushButton(poolText(PoolText::Connect), this), "connectButton");
    m_poolStatus = named(new QLabel(this), "poolStatus");
    m_poolStatus->setWordWrap(true);
    m_poolStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_autoCounts = named(new QLabel(this), "autoCounts");
    m_autoCounts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_autoCounts->hide();  // until the automatic assignment first runs
    m_indexField = named(new QLineEdit(this), "indexField");
    // Only digits are accepted, and an empty text passes, so the field can be cleared while a new
    // row is typed.
    m_indexField->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_indexField));
    // Wide enough for a row of the largest workbook (65535) with a digit to spare: 60010 shows
    // whole, never scrolled to "010".
    m_indexField->setMinimumWidth(m_indexField->fontMetrics().horizontalAdvance("000000") +
                                  2 * m_indexField->style()->pixelMetric(
                                          QStyle::PM_DefaultFrameWidth, nullptr, m_indexField) +
                                  8);
    m_indexUp = named(new QToolButton(this), "indexUp");
    m_indexUp->setArrowType(Qt::UpArrow);
    m_indexUp->setAccessibleName(uidText(UidTextId::NameRowUp));
    m_indexDown = named(new QToolButton(this), "indexDown");
    m_indexDown->setArrowType(Qt::DownArrow);
    m_indexDown->setAccessibleName(uidText(UidTextId::NameRowDown));
    m_checkDate = named(new QCheckBox(u8(uid_window_text::kCheckDate), this), "checkDate");
    m_dateField = named(new QDateEdit(QDate::currentDate(), this), "dateField");
    m_dateField->setDisplayFormat("yyyy-MM-dd");
    m_dateField->setAlignment(Qt::AlignRight);
    m_dateField->setCalendarPopup(true);
    m_dateField->setAccessibleName(uidText(UidTextId::NameReleaseDate));
    m_setParamsButton =
        named(new QPushButton(u8(uid_window_text::kSetParams), this), "setParamsButton");
    m_checkDefault = named(new QCheckBox(u8(uid_window_text::kCheckDefault), this), "checkDefault");
    m_defaultUidField = named(new QLineEdit(this), "defaultUidField");
    m_defaultUidField->setAccessibleName(uidText(UidTextId::NameDefaultUid));
    m_autoButton = named(new QPushButton(u8(auto_text::kAutoUpdate), this), "autoButton");
    m_uidField = named(new QLineEdit(this), "uidField");
    m_uidField->setReadOnly(true);
    m_uidField->setMaxLength(31);
    m_macField = named(new QLineEdit(this), "macField");
    m_macField->setReadOnly(true);
    // 17 is exactly the length of a colon-separated MAC such as 00:00:00:00:00:00.
    m_macField->setMaxLength(17);
    m_macField->hide();
    m_checkAdd = named(new QCheckBox(u8(uid_window_text::kCheckAdd), this), "checkAdd");
    // Checked to match m_nCheckAdd's initial 1; its toggled signal is connected only later, so
    // this sets nothing else.
    m_checkAdd->setChecked(true);
    m_checkAdd->hide();
    m_periodField = named(new QLineEdit(this), "periodField");
    m_periodField->hide();
    m_typedUidField = named(new QLineEdit(this), "typedUidField");
    m_typedUidField->setMaxLength(31);
    m_updateUidButton =
        named(new QPushButton(u8(uid_window_text::kUpdate), this), "updateUidButton");
    m_updateUidButton->setAccessibleName(uidText(UidTextId::NameUpdateUid));
    m_typedMacField = named(new QLineEdit(this), "typedMacField");
    m_typedMacField->setMaxLength(17);
    m_updateMacButton =
        named(new QPushButton(u8(uid_window_text::kUpdate), this), "updateMacButton");
    m_updateMacButton->setAccessibleName(uidText(UidTextId::NameUpdateMac));
    m_rebootButton = named(new QPushButton(u8(uid_window_text::kRestart), this), "rebootButton");
    m_userField = named(new QLineEdit(this), "userField");
    // The user and password fields are hidden, so the operator never sees or edits their values in
    // the window.
    m_userField->hide();
    m_passwordField = named(new QLineEdit(this), "passwordField");
    m_passwordField->hide();
    m_closeButton = named(new QPushButton(u8(uid_window_text::kClose), this), "closeButton");
    m_log = named(new QPlainTextEdit(this), "statusLog");
    m_log->setReadOnly(true);
    // The log keeps its newest 500 lines; older ones are dropped.
    m_log->setMaximumBlockCount(500);
    m_log->setAccessibleName(uidText(UidTextId::NameStatusPane));
}

void CModifyUIDDlg::layOut() {
    auto* search = new QGroupBox(u8(uid_window_text::kSearchGroup), this);
    auto* sl = new QVBoxLayout(search);
    auto* adapterRow = new QHBoxLayout;
    adapterRow->addWidget(labelFor(uid_window_text::kAdapter, m_adapterBox, this));
    adapterRow->addWidget(m_adapterBox, 1);
    sl->addLayout(adapterRow);
    sl->addWidget(m_listView, 1);
    sl->addWidget(m_searchButton, 0, Qt::AlignLeft);

    auto* excel = new QGroupBox(u8(uid_window_text::kPoolGroup), this);
    auto* eg = new QGridLayout(excel);
    eg->addWidget(m_sourceLabel, 0, 0);
    eg->addWidget(m_sourceBox, 0, 1, 1, 2);
    eg->addWidget(labelFor(uid_window_text::kFile, m_pathField, this), 1, 0);
    eg->addWidget(m_pathField, 1, 1, 1, 4);
    eg->addWidget(m_browseButton, 1, 5);
    eg->addWidget(m_dbUrlLabel, 2, 0);
    eg->addWidget(m_dbUrlField, 2, 1, 1, 4);
    eg->addWidget(m_connectButton, 2, 5);
    eg->addWidget(labelFor(uid_window_text::kRow, m_indexField, this), 3, 0);
    auto* indexRow = new QHBoxLayout;
    indexRow->addWidget(m_indexField);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(m_indexUp);
    spin->addWidget(m_indexDown);
    indexRow->addLayout(spin);
    eg->addLayout(indexRow, 3, 1);
    eg->addWidget(m_checkDate, 3, 2);
    eg->addWidget(m_dateField, 3, 3, 1, 2);
    eg->addWidget(m_setParamsButton, 3, 5);
    eg->addWidget(m_checkDefault, 4, 0);
    eg->addWidget(m_defaultUidField, 4, 1, 1, 4);
    eg->addWidget(m_autoButton, 4, 5);
    eg->addWidget(labelFor(uid_window_text::kUid, m_uidField, this), 5, 0);
    eg->addWidget(m_uidField, 5, 1, 1, 4);
    // The pool status and the automatic counts span all six grid columns, so long texts wrap
    // across the group's full width.
    eg->addWidget(m_poolStatus, 6, 0, 1, 6);
    eg->addWidget(m_autoCounts, 7, 0, 1, 6);
    // Hidden fields get no label through labelFor, so their accessible names are set here by hand.
    m_macField->setAccessibleName(u8("MAC Address"));
    m_periodField->setAccessibleName(u8("时间"));

    auto* modify = new QGroupBox(u8(uid_window_text::kModifyGroup), this);
    auto* mg = new QGridLayout(modify);
    mg->addWidget(labelFor(uid_window_text::kUid, m_typedUidField, this), 0, 0);
    mg->addWidget(m_typedUidField, 0, 1);
    mg->addWidget(m_updateUidButton, 0, 2);
    mg->addWidget(labelFor(uid_window_text::kMac, m_typedMacField, this), 1, 0);
    mg->addWidget(m_typedMacField, 1, 1);
    mg->addWidget(m_updateMacButton, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(excel);
    right->addWidget(modify);
    right->addWidget(m_rebootButton, 0, Qt::AlignLeft);
    right->addWidget(m_log, 1);
    right->addWidget(m_closeButton, 0, Qt::AlignRight);
    // The search group takes three parts of the width and the right-hand column two.
    auto* top = new QHBoxLayout(this);
    top->addWidget(search, 3);
    top->addLayout(right, 2);
    resize(1100, 560);
}

void CModifyUIDDlg::connectSignals() {
    connect(m_searchButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnSearch);
    connect(m_adapterBox, &QComboBox::currentIndexChanged, this,
            &CModifyUIDDlg::OnSelchangeAdapter);
    connect(m_browseButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnBrowse);
    connect(m_indexField, &QLineEdit::textChanged, this, &CModifyUIDDlg::OnEnChangeEditIndex);
    // The arrow buttons step the row by one up or down through OnDeltaposSpinIndex.
    connect(m_indexUp, &QToolButton::clicked, this, [this] { OnDeltaposSpinIndex(1); });
    connect(m_indexDown, &QToolButton::clicked, this, [this] { OnDeltaposSpinIndex(-1); });
    connect(m_setParamsButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnSetInfo);
    connect(m_updateUidButton, &QPushButton::clicked, this,
            &CModifyUIDDlg::OnBnClickedBtnUpdateUid);
    connect(m_updateMacButton, &QPushButton::clicked, this,
            &CModifyUIDDlg::OnBnClickedBtnUpdateMac);
    connect(m_rebootButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnReboot);
    connect(m_autoButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnAutoUpdate);
    // The checkboxes are mirrored into int members as 1 or 0 whenever they change.
    connect(m_checkAdd, &QCheckBox::toggled, this, [this](bool on) { m_nCheckAdd = on ? 1 : 0; });
    connect(m_checkDefault, &QCheckBox::toggled, this,
            [this](bool on) { m_bCheckDefault = on ? 1 : 0; });
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CModifyUIDDlg::OnListSelect);
    // Close rejects the dialog, which ends it like the window's own close.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, &CModifyUIDDlg::OnPoolSourceChange);
    connect(m_connectButton, &QPushButton::clicked, this, &CModifyUIDDlg::OnBnClickedBtnConnect);
    // Pressing Return in the URL field connects, just like the button.
    connect(m_dbUrlField, &QLineEdit::returnPressed, this, &CModifyUIDDlg::OnBnClickedBtnConnect);
}

void CModifyUIDDlg::FillAdapterBox() {
    // Signals stay blocked while the box is cleared and refilled, so none of these steps reaches
    // OnSelchangeAdapter.
    m_adapterBox->blockSignals(true);
    m_adapterBox->clear();
    // Stays -1 when there are no adapters, since nothing is then selected below.
    m_nCurAdapter = -1;
    m_adapterBox->setEnabled(false);
    m_vecAdapters = frontend::OfferedAdapters(m_options.adapters);
    for (const NetCardEntry& a : m_vecAdapters)
        m_adapterBox->addItem(QString::fromStdString(frontend::AdapterLabel(a)));
    // A negative result from AdapterAt is raised to 0, so the first adapter is selected; with an
    // empty list the value is not used.
    const int start = std::max(0, frontend::AdapterAt(m_vecAdapters, m_options.startAdapterIp));
    if (!m_vecAdapters.empty()) {
        m_adapterBox->setCurrentIndex(start);
        m_nCurAdapter = start;
    }
    // The box is enabled only when there are two or more adapters to choose between.
    m_adapterBox->setEnabled(m_vecAdapters.size() >= 2);
    m_adapterBox->blockSignals(false);
}

void CModifyUIDDlg::OnSelchangeAdapter(int index) {
    // Ignores out-of-range indexes, such as -1 from an emptied box, and a reselection of the
    // current adapter.
    if (index >= 0 && index < int(m_vecAdapters.size()) && index != m_nCurAdapter)
        m_nCurAdapter = index;
}

}  // namespace vexlor::uidgui

// The main window's interface language: the setting, the language box, and the texts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTranslator>
#include <set>

#include "app/batch_controller.h"
#include "app/ip_address_edit.h"
#include "app/vexlor_dlg.h"
#include "app/window_texts.h"
#include "frontend/device_statuses.h"
#include "guikit/device_filter_bar.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "settings/window_settings.h"
#include "text/batch_text.h"
#include "text/fleet_text.h"
#include "text/lang_text.h"

namespace vexlor::app {

namespace {
// A label's text as a field's accessible name: without the trailing colon.
QString fieldName(const QString& label) {
    QString name = label;
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(':')) name.chop(1);
    return name;
}
}  // namespace

void CVexlorDlg::LoadLanguageSetting() {
    if (m_options.settingsPath.empty())
        m_ini.InitPos();
    else
        m_ini.SetFileName(m_options.settingsPath);
    m_nLangIndex = m_nUiLanguage = ReadUiLanguage(m_ini);
}

// The window's size when it was last closed, in the settings file beside the language.
void CVexlorDlg::LoadWindowSize() {
    const auto saved = ReadWindowSize(m_ini);
    if (!saved) return;  // never closed yet: the design's size
    QSize size(saved->width, saved->height);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSizeHint()));
}

void CVexlorDlg::SaveWindowSize() {
    WriteWindowSize(m_ini, {width(), height()});
}

void CVexlorDlg::FillLanguageBox() {
    const QSignalBlocker block(m_uiLanguageBox);
    m_uiLanguageBox->clear();
    m_uiLanguageBox->addItem(QString::fromUtf8("简体中文"), kLangChinese);
    m_uiLanguageBox->addItem("English", kLangEnglish);
    m_uiLanguageBox->setCurrentIndex(m_nLangIndex);
}

void CVexlorDlg::OnUiLanguageChange(int index) {
    if (index < 0) return;  // the box is a plain list: nothing typed, always an entry
    const int v = m_uiLanguageBox->itemData(index).toInt();
    m_nLangIndex = m_nUiLanguage = v;
    WriteUiLanguage(m_ini, v);
    ApplyLanguage();
}

void CVexlorDlg::ApplyLanguage() {
    const std::pair<int, QWidget*> texts[] = {
        {1, m_adapterLabel}, {2, m_ipGroup},       {3, m_ipLabel},         {4, m_maskLabel},
        {5, m_gatewayLabel}, {6, m_localInfo},     {7, m_batchIp},         {8, m_upgradeGroup},
        {9, m_pathLabel},    {10, m_languageTick}, {11, m_standardTick},   {12, m_browse},
        {13, m_upgrade},     {14, m_reboot},       {15, m_default},        {16, m_ok},
        {17, m_cancel},      {18, m_searchButton}, {10, m_uiLanguageLabel}};
    for (const auto& [id, widget] : texts) {
        const QString t = langText(id);
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(t);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(t);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(t);
    }
    // Controls the table has no text for.
    m_selectAll->setText(GetWindowText(WindowText::SelectAll, m_nUiLanguage));
    m_uidWriter->setText(GetWindowText(WindowText::UidWriter, m_nUiLanguage));
    m_tickFailed->setText(
        QString::fromStdString(BatchText(BatchTextId::TickFailedButton, m_nUiLanguage)));
    m_tickFailed->setToolTip(GetWindowText(WindowText::MenuTickFailed, m_nUiLanguage));
    m_stop->setText(QString::fromStdString(BatchText(BatchTextId::StopButton, m_nUiLanguage)));
    m_exportReport->setText(
        QString::fromStdString(FleetText(FleetTextId::ExportReport, m_nUiLanguage)));
    m_filterBar->setLanguage(m_nUiLanguage);
    m_batchProgress->setAccessibleName(
        QString::fromStdString(BatchText(BatchTextId::BatchProgressName, m_nUiLanguage)));
    m_stop->setToolTip(
        QString::fromStdString(BatchText(BatchTextId::StopButtonTip, m_nUiLanguage)));
    if (m_adapterChoice.entryCount() > int(m_vecAdapters.size()))
        m_adapterBox->setItemText(
            int(m_vecAdapters.size()),
            QString::fromStdString(FleetText(FleetTextId::AllAdapters, m_nUiLanguage)));
    // Fields are named by their labels for assistive technology.
    m_adapterBox->setAccessibleName(fieldName(langText(1)));
    m_ipField->setAccessibleName(fieldName(langText(3)));
    m_maskField->setAccessibleName(fieldName(langText(4)));
    m_gatewayField->setAccessibleName(fieldName(langText(5)));
    m_pathField->setAccessibleName(fieldName(langText(9)));
    m_deviceLanguage->setAccessibleName(langText(10));
    m_videoStandard->setAccessibleName(langText(11));
    m_uiLanguageBox->setAccessibleName(langText(10));
    m_list->setAccessibleName(GetWindowText(WindowText::DeviceList, m_nUiLanguage));
    m_model->setTickTexts(GetWindowText(WindowText::Ticked, m_nUiLanguage),
                          GetWindowText(WindowText::NotTicked, m_nUiLanguage));
    m_model->setMarkTexts(GetWindowText(WindowText::MarkSharedIp, m_nUiLanguage),
                          GetWindowText(WindowText::MarkOutsideSubnet, m_nUiLanguage));
    for (QAction* a : actions())
        if (a->objectName() == "aboutAction")
            a->setText(GetWindowText(WindowText::About, m_nUiLanguage));
    m_batch->setUiLanguage(m_nUiLanguage);
    selectQtTranslation();

    // After start-up the list is filled again from the records in the new language, each
    // device with its tick and its state.
    if (m_bInitDone == 1) refillList(true);
    rebuildColumns();
    updateFigures();
    updateStatusLine();
}

void CVexlorDlg::rebuildColumns() {
    m_model->setHeaderTexts(
        {langText(19), langText(20), langText(21), langText(22), langText(44), langText(23)});
    m_model->setHeaderText(
        gui::DeviceColumn::Adapter,
        QString::fromStdString(FleetText(FleetTextId::ColAdapter, m_nUiLanguage)));
    fitColumns();
}

// Each column as wide as its contents (from the font's width of the widest text it can show,
// never by measuring thousands of rows); the version column, last, takes the rest of the list.
void CVexlorDlg::fitColumns() {
    const QFontMetrics cell = m_list->fontMetrics();
    const QFontMetrics head = m_list->horizontalHeader()->fontMetrics();
    // Text margins of a cell and of a header section (a sorted column's header may elide).
    const int cellPad = 10;
    const int headPad = 12;
    auto widest = [&](const std::vector<QString>& texts) {
        int w = 0;
        for (const QString& t : texts) w = std::max(w, cell.horizontalAdvance(t));
        return w + cellPad;
    };
    // The distinct device types and versions of the list (few, however many devices).
    std::set<std::string> types, versions;
    for (const CamInfo& c : m_model->devices()) {
        types.emplace(TextOf(c.szDevType));
        versions.emplace(TextOf(c.szVersion));
    }
    std::vector<QString> typeTexts{"IPC"}, versionTexts{"V1.0.0 build 20150723"}, statusTexts;
    for (const std::string& t : types) typeTexts.push_back(QString::fromStdString(t));
    for (const std::string& v : versions) versionTexts.push_back(QString::fromStdString(v));
    for (const std::string& t : frontend::StatusTextSamples(m_nUiLanguage))
        statusTexts.push_back(QString::fromStdString(t));
    const int tick = m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_list) +
                     m_list->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_list);
    auto contents = [&](gui::DeviceColumn column) {
        switch (column) {
            case gui::DeviceColumn::Number:
                return tick + widest({"0000"});
            case gui::DeviceColumn::Ip:
            case gui::DeviceColumn::Adapter:
                return widest({"000.000.000.000"});
            case gui::DeviceColumn::Mac:
                return widest({"00:00:00:00:00:00"});
            case gui::DeviceColumn::DevType:
                return widest(typeTexts);
            case gui::DeviceColumn::Status:
                return widest(statusTexts);
            default:
                return widest(versionTexts);
        }
    };
    QHeaderView* header = m_list->horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        header->resizeSection(
            c, std::max(contents(m_model->columnAt(c)), head.horizontalAdvance(title) + headPad));
    }
}

void CVexlorDlg::selectQtTranslation() {
    // Standard buttons of Qt's own dialogs follow the interface language.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    if (m_nUiLanguage != kLangChinese) return;
    auto* t = new QTranslator(this);
    if (t->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        m_qtTranslator = t;
    } else {
        delete t;
    }
}

}  // namespace vexlor::app

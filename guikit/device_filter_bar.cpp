/*
 * Builds the filter row of a device list and keeps the list's filter in step with it. Every change
 * of either box or of the text runs apply(), which reads the widgets into a DeviceFilter, hands it
 * to the view only when it differs from the last one, updates the counts and emits filterChanged.
 * refresh() refills both boxes from the model's devices and then applies; it runs on each model
 * reset and on a language switch. The chosen type and version are kept in m_filter, not only in
 * the boxes, which is what lets a refill put them back.
 */
#include "guikit/device_filter_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "text/fleet_text.h"

namespace vexlor::gui {

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

CDeviceFilterBar::CDeviceFilterBar(CDeviceListView* view, CDeviceTableModel* model, QWidget* parent)
    : QWidget(parent), m_view(view), m_model(model) {
    m_label = new QLabel(this);
    m_type = new QComboBox(this);
    m_type->setObjectName("filterType");
    m_version = new QComboBox(this);
    m_version->setObjectName("filterVersion");
    m_text = new QLineEdit(this);
    m_text->setObjectName("filterText");
    m_counts = new QLabel(this);
    m_counts->setObjectName("listCounts");
    // The label's mnemonic moves the focus to the text field.
    m_label->setBuddy(m_text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_type);
    row->addWidget(m_version);
    // Stretch factor 1: the text field takes the spare width, the boxes and counts keep their
    // size.
    row->addWidget(m_text, 1);
    row->addWidget(m_counts);
    // Each user edit goes straight to apply(); fillBox blocks these signals while it rebuilds a
    // box.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { apply(); });
    connect(m_version, &QComboBox::currentIndexChanged, this, [this] { apply(); });
    connect(m_text, &QLineEdit::textChanged, this, [this] { apply(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &CDeviceFilterBar::refresh);
    // Runs with the default language so texts exist from the start; it ends in refresh(), which
    // fills the boxes from whatever the model already holds.
    setLanguage(m_language);
}

void CDeviceFilterBar::setLanguage(int language) {
    m_language = language;
    m_label->setText(q(FleetText(FleetTextId::FilterLabel, language)));
    m_text->setPlaceholderText(q(FleetText(FleetTextId::FilterLabel, language)));
    // Named for what they choose, not read out by the entry they show.
    m_type->setAccessibleName(q(FleetText(FleetTextId::FilterTypeBox, language)));
    m_version->setAccessibleName(q(FleetText(FleetTextId::FilterVersionBox, language)));
    refresh();
}

void CDeviceFilterBar::fillBox(QComboBox* box, std::vector<std::string> entries,
                               const std::string& chosen, const QString& all) {
    // The chosen entry stays until the user changes it, listed now or not (a search empties
    // the list before it fills it again).
    if (!chosen.empty() && std::find(entries.begin(), entries.end(), chosen) == entries.end())
        entries.push_back(chosen);
    // Without the blocker, clear() and the first addItem would run apply() with index -1 or 0 and
    // wipe the chosen entry from m_filter before the second box is refilled.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(all);
    for (const std::string& e : entries) box->addItem(q(e));
    // Index 0 is the "all" entry; a chosen entry missing from the list was appended above, so
    // findText finds it.
    box->setCurrentIndex(chosen.empty() ? 0 : box->findText(q(chosen)));
}

void CDeviceFilterBar::refresh() {
    const std::vector<CamInfo>& devices = m_model->devices();
    fillBox(m_type, frontend::DistinctTypes(devices), m_filter.type,
            q(FleetText(FleetTextId::FilterAllTypes, m_language)));
    fillBox(m_version, frontend::DistinctVersions(devices), m_filter.version,
            q(FleetText(FleetTextId::FilterAllVersions, m_language)));
    // Always ends in apply so the counts follow a new device list even when the filter is
    // unchanged.
    apply();
}

void CDeviceFilterBar::apply() {
    frontend::DeviceFilter f;
    // Index 0 ("all") leaves the field empty.
    if (m_type->currentIndex() > 0) f.type = m_type->currentText().toStdString();
    if (m_version->currentIndex() > 0) f.version = m_version->currentText().toStdString();
    // Trimmed, so adding leading or trailing spaces counts as no change.
    f.text = m_text->text().trimmed().toStdString();
    const bool changed =
        f.type != m_filter.type || f.version != m_filter.version || f.text != m_filter.text;
    m_filter = f;
    // After a reset of the list the proxy has filtered (and sorted) its rows already: filtering
    // again would sort 10,000 rows a second time.
    if (changed) m_view->setDeviceFilter(m_filter);
    m_counts->setText(countsText());
    if (changed) emit filterChanged();
}

// Counted afresh from the model: FilterRows picks the rows m_filter keeps, CountList reduces them,
// and the four numbers go to FleetText as shown, listed, types, versions.
QString CDeviceFilterBar::countsText() const {
    const std::vector<CamInfo>& devices = m_model->devices();
    const frontend::ListCounts c =
        frontend::CountList(devices, frontend::FilterRows(devices, m_filter));
    return q(FleetText(FleetTextId::CountsLine, m_language,
                       {std::to_string(c.shown), std::to_string(c.listed), std::to_string(c.types),
                        std::to_string(c.versions)}));
}

}  // namespace vexlor::gui

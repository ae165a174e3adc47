/*
 * Sets up a read-only, row-selecting table and puts a CDeviceFilterProxy between it and the device
 * model, created on the first setDeviceModel and reused after. Row numbers cross the proxy both
 * ways through sourceRow and viewRow, on which the row-list helpers build. Mouse releases and the
 * tick key become signals carrying view rows, so the owner decides what a click or Space does to
 * the ticks.
 */
#include "guikit/device_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "guikit/device_filter_proxy.h"
#include "guikit/device_table_model.h"

namespace vexlor::gui {

CDeviceListView::CDeviceListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows one text line plus 6 pixels high; rows are never sized to their contents.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CDeviceListView::setDeviceModel(CDeviceTableModel* model) {
    if (!m_proxy) {
        m_proxy = new CDeviceFilterProxy(this);
        // The proxy sorts by the model's kSortRole, which gives numbers for the Number and IP
        // columns rather than their text.
        m_proxy->setSortRole(kSortRole);
    }
    m_proxy->setSourceModel(model);
    setModel(m_proxy);
    // Unsorted at first: the order of the search; header clicks cycle up, down, unsorted.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    setSortingEnabled(true);
}

void CDeviceListView::setDeviceFilter(const frontend::DeviceFilter& filter) {
    if (m_proxy) m_proxy->setDeviceFilter(filter);
}

std::vector<size_t> CDeviceListView::shownSourceRows() const {
    std::vector<size_t> rows;
    if (!m_proxy) return rows;
    rows.reserve(size_t(m_proxy->rowCount()));
    for (int v = 0; v < m_proxy->rowCount(); ++v) rows.push_back(size_t(sourceRow(v)));
    // Sorted after mapping, so the result follows the model's order whatever column the header
    // sorts by.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CDeviceListView::sourceRow(int viewRow) const {
    // -1 for a row outside the proxy or before any model is set.
    if (!m_proxy || viewRow < 0 || viewRow >= m_proxy->rowCount()) return -1;
    return m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row();
}

int CDeviceListView::viewRow(int sourceRow) const {
    if (!m_proxy || !m_proxy->sourceModel()) return -1;
    return m_proxy->mapFromSource(m_proxy->sourceModel()->index(sourceRow, 0)).row();
}

std::vector<int> CDeviceListView::selectedSourceRows() const {
    std::vector<int> shown;
    // selectedRows() gives proxy rows; sorting them before mapping keeps the order shown, not the
    // model's.
    for (const QModelIndex& i : selectionModel()->selectedRows()) shown.push_back(i.row());
    std::sort(shown.begin(), shown.end());
    std::vector<int> rows;
    for (int v : shown) rows.push_back(sourceRow(v));
    return rows;
}

QRect CDeviceListView::sourceCellRect(int sourceRow, int column) const {
    // A model row the filter hides maps to -1, which gives an invalid index and an empty
    // rectangle.
    return visualRect(model()->index(viewRow(sourceRow), column));
}

QRect CDeviceListView::checkBoxRect(int row) const {
    if (!model()) return {};
    const QModelIndex index = model()->index(row, 0);
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The style's own tick-box rectangle for the cell, so hit-testing matches what is drawn.
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

void CDeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const int row = index.isValid() ? index.row() : -1;
    // A hit on the tick box counts only in column 0, the one column the model makes checkable.
    const bool onCheckBox = row >= 0 && index.column() == 0 && checkBoxRect(row).contains(pos);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    QTableView::mouseReleaseEvent(event);
    // Emitted after the base class, so the owner sees the tick already toggled; row is -1 below
    // the last row.
    if (event->button() == Qt::LeftButton) emit rowClicked(row, onCheckBox, modifiers);
}

void CDeviceListView::keyPressEvent(QKeyEvent* event) {
    const bool tickKey = (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (tickKey && currentIndex().isValid()) {
        event->accept();
        // A view row; the owner maps it to the model with sourceRow().
        emit tickKeyPressed(currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace vexlor::gui

/*
 * Holds the devices of one search as table rows and serves each cell by column kind, so the set
 * and order of columns can change without touching the rows. setDevices replaces everything in one
 * reset; later updates (statuses, details, version notes, adapters, ticks) change single fields
 * and report only the cells they touched, grouped into runs of neighbouring rows by emitRuns.
 * Ticks live in the rows and m_tickedCount keeps their number, which tickedChanged reports after
 * each change. Header, mark and tick texts come from outside, so a language switch only resends
 * the roles that show them.
 */
#include "guikit/device_table_model.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <cstdio>

#include "frontend/list_actions.h"
#include "maintenance/update_info.h"

namespace vexlor::gui {

namespace {
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
}  // namespace

CDeviceTableModel::CDeviceTableModel(std::vector<DeviceColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

// Texts match m_columns by position but are stored by column kind, so a header stays with its
// column when the Adapter column is inserted or removed; surplus texts are ignored.
void CDeviceTableModel::setHeaderTexts(const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size() && size_t(i) < m_columns.size(); ++i)
        m_headers[int(m_columns[size_t(i)])] = texts[i];
    if (!m_columns.empty()) emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void CDeviceTableModel::setHeaderText(DeviceColumn column, const QString& text) {
    m_headers[int(column)] = text;
    if (const int c = columnOf(column); c >= 0) emit headerDataChanged(Qt::Horizontal, c, c);
}

void CDeviceTableModel::setMarkTexts(const QString& sharedAddress, const QString& outsideSubnet) {
    m_sharedText = sharedAddress;
    m_outsideText = outsideSubnet;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ToolTipRole});
}

void CDeviceTableModel::setTickTexts(const QString& ticked, const QString& notTicked) {
    m_tickedText = ticked;
    m_notTickedText = notTicked;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::AccessibleTextRole});
}

void CDeviceTableModel::setDevices(const std::vector<CamInfo>& devices, const QString& status,
                                   std::vector<DeviceMarks> marks) {
    beginResetModel();
    m_devices = devices;
    m_rows.clear();
    m_rows.reserve(devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
        m_rows.push_back(
            {devices[i], status, {}, i < marks.size() ? marks[i] : DeviceMarks{}, false, {}, {}});
    m_tickedCount = 0;
    endResetModel();
    // The count restarts with the rows; tickedChanged(0) follows the reset so listeners drop old
    // totals.
    emit tickedChanged(0);
}

void CDeviceTableModel::clear() {
    setDevices({}, {});
}

int CDeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CDeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

int CDeviceTableModel::columnOf(DeviceColumn column) const {
    auto it = std::find(m_columns.begin(), m_columns.end(), column);
    return it == m_columns.end() ? -1 : int(it - m_columns.begin());
}

QString CDeviceTableModel::cellText(const Row& row, int rowIndex, DeviceColumn column) const {
    const CamInfo& c = row.info;
    switch (column) {
        case DeviceColumn::Number:
            // The model's row position, 1-based: row 0 shows 1. Sorting by it restores the
            // search's order.
            return QString::number(rowIndex + 1);
        case DeviceColumn::Ip:
            return text(TextOf(c.szIp));
        case DeviceColumn::Mac:
            return text(TextOf(c.szMac));
        case DeviceColumn::DevType:
            return text(TextOf(c.szDevType));
        case DeviceColumn::Status:
            return row.status;
        case DeviceColumn::Version:
            // A version note, once set, replaces the device's own version text.
            return row.versionNote.isEmpty() ? text(TextOf(c.szVersion)) : row.versionNote;
        case DeviceColumn::Uid:
            return text(TextOf(c.szUID));
        case DeviceColumn::Released: {
            char buf[64];
            // Zero-padded fixed-width fields, so the text sort of kSortRole follows time order for
            // in-range values.
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.nYear, c.nMonth,
                          c.nDay, c.nHour, c.nMinute, c.nSecond);
            return QString::fromLatin1(buf);
        }
        case DeviceColumn::Adapter:
            return row.adapter;
    }
    return {};
}

QVariant CDeviceTableModel::data(const QModelIndex& index, int role) const {
    // Guards against indexes from a model state before a reset or column change.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row& row = m_rows[size_t(index.row())];
    const DeviceColumn column = m_columns[size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return cellText(row, index.row(), column);
        case kSortRole:
            // Number sorts by row index and IP by NumberSortKey's address key as an integer; every
            // other column sorts by its display text.
            if (column == DeviceColumn::Number) return index.row();
            if (column == DeviceColumn::Ip)
                return qulonglong(
                    frontend::NumberSortKey(TextOf(row.info.szIp), frontend::SortKind::Address));
            return cellText(row, index.row(), column);
        case Qt::CheckStateRole:
            // Only column 0 is checkable; other columns return no check state at all.
            if (index.column() == 0) return row.ticked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::AccessibleTextRole:
            // Empty until setTickTexts is called; then the first column's text is followed by ", "
            // and the ticked or not-ticked text.
            if (index.column() != 0 || m_tickedText.isEmpty()) return {};
            return cellText(row, index.row(), column) + ", " +
                   (row.ticked ? m_tickedText : m_notTickedText);
        case Qt::DecorationRole:
            if (column == DeviceColumn::Ip && (row.marks.sharedIp || row.marks.outsideSubnet))
                return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            return {};
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            QStringList why;
            if (row.marks.sharedIp) why << m_sharedText;
            if (row.marks.outsideSubnet) why << m_outsideText;
            if (!row.detail.isEmpty()) why << row.detail;
            // One line per reason, shared-address mark first; no reasons gives an empty QVariant,
            // so no tooltip appears.
            return why.isEmpty() ? QVariant() : QVariant(why.join('\n'));
        }
        default:
            return {};
    }
}

bool CDeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only tick changes on column 0 are accepted; they go through setTicked so the count and
    // signals stay right.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0) return false;
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags CDeviceTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Looked up by column kind; a kind without a header text gives an empty string.
    return section >= 0 && section < columnCount() ? m_headers.value(int(columnAt(section)))
                                                   : QString();
}

bool CDeviceTableModel::isTicked(int row) const {
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].ticked;
}

void CDeviceTableModel::setTicked(int row, bool ticked) {
    setTickedRange(row, row, ticked);
}

void CDeviceTableModel::setTickedRange(int first, int last, bool ticked) {
    first = std::max(first, 0);
    // Clamped to existing rows: first -3 and last 99 on 10 rows give 0..9; an empty model gives
    // last -1 and returns.
    last = std::min(last, rowCount() - 1);
    if (first > last) return;
    bool changed = false;
    for (int r = first; r <= last; ++r) {
        Row& row = m_rows[size_t(r)];
        // Rows already in the wanted state are skipped, so the count moves only by real changes.
        if (row.ticked == ticked) continue;
        row.ticked = ticked;
        m_tickedCount += ticked ? 1 : -1;
        changed = true;
    }
    if (!changed) return;
    // One signal over the whole range, changed rows or not.
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    emit tickedChanged(m_tickedCount);
}

void CDeviceTableModel::setTickedRows(const std::vector<int>& rows, bool ticked) {
    // Start values outside every row: if no row changes, last stays -1 and nothing is emitted.
    int first = rowCount(), last = -1;
    for (int r : rows) {
        if (r < 0 || r >= rowCount() || m_rows[size_t(r)].ticked == ticked) continue;
        m_rows[size_t(r)].ticked = ticked;
        m_tickedCount += ticked ? 1 : -1;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    if (last < 0) return;
    // One span from the lowest to the highest changed row.
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    emit tickedChanged(m_tickedCount);
}

std::vector<bool> CDeviceTableModel::tickedRows() const {
    std::vector<bool> out(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) out[i] = m_rows[i].ticked;
    return out;
}

void CDeviceTableModel::setVersionNotes(const std::vector<std::pair<int, QString>>& notes) {
    // Notes are stored even without a Version column; then no signal goes out. Empty roles mean
    // every role changed.
    const int column = columnOf(DeviceColumn::Version);
    std::vector<int> rows;
    for (const auto& [row, note] : notes) {
        if (row < 0 || row >= rowCount()) continue;
        m_rows[size_t(row)].versionNote = note;
        rows.push_back(row);
    }
    if (column >= 0) emitRuns(std::move(rows), column, column, {});
}

void CDeviceTableModel::showAdapters(bool shown, const std::vector<QString>& adapters) {
    // Adapters are matched by row position; rows past the shorter list keep their old adapter.
    const size_t n = std::min(adapters.size(), m_rows.size());
    for (size_t r = 0; r < n; ++r) m_rows[r].adapter = adapters[r];
    const int column = columnOf(DeviceColumn::Adapter);
    // After the MAC, where it stays in sight in a narrow list.
    const int at =
        columnOf(DeviceColumn::Mac) >= 0 ? columnOf(DeviceColumn::Mac) + 1 : columnCount();
    // Insert places the column after the MAC, or last when there is no MAC column.
    if (shown && column < 0) {
        beginInsertColumns({}, at, at);
        m_columns.insert(m_columns.begin() + at, DeviceColumn::Adapter);
        endInsertColumns();
    } else if (!shown && column >= 0) {
        beginRemoveColumns({}, column, column);
        m_columns.erase(m_columns.begin() + column);
        endRemoveColumns();
    } else if (shown && n > 0) {
        emit dataChanged(index(0, column), index(int(n) - 1, column), {Qt::DisplayRole});
    }
}

void CDeviceTableModel::setStatuses(const std::vector<std::pair<int, QString>>& statuses) {
    std::vector<RowStatus> rows;
    rows.reserve(statuses.size());
    for (const auto& [row, status] : statuses)
        rows.push_back({row, status, row >= 0 && row < rowCount() ? detail(row) : QString()});
    setRowStatuses(rows);
}

void CDeviceTableModel::setRowStatuses(const std::vector<RowStatus>& statuses) {
    const int column = columnOf(DeviceColumn::Status);
    // Without a Status column nothing is stored, details included.
    if (column < 0) return;
    std::vector<int> changed, detailed;
    for (const RowStatus& s : statuses) {
        if (s.row < 0 || s.row >= rowCount()) continue;  // rows gone with a language switch
        Row& r = m_rows[size_t(s.row)];
        if (r.status != s.status) {
            r.status = s.status;
            changed.push_back(s.row);
        }
        if (r.detail != s.detail) {
            r.detail = s.detail;
            detailed.push_back(s.row);
        }
    }
    // A status touches its own cell; a detail shows in the tooltip of every cell, so its runs span
    // all columns.
    emitRuns(std::move(changed), column, column, {Qt::DisplayRole});
    emitRuns(std::move(detailed), 0, columnCount() - 1,
             {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

// A batch's 20 devices may lie anywhere in 10,000 rows: one range from the first to the last
// would make the sorting proxy and the view look at every row between them.
void CDeviceTableModel::emitRuns(std::vector<int> rows, int firstColumn, int lastColumn,
                                 const QList<int>& roles) {
    // Sorted and deduplicated, then split into runs of consecutive rows: rows 9, 3, 4, 5, 4 give
    // two signals, 3..5 and 9..9.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t k = 0; k < rows.size();) {
        size_t end = k + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
        emit dataChanged(index(rows[k], firstColumn), index(rows[end - 1], lastColumn), roles);
        k = end;
    }
}

}  // namespace vexlor::gui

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

void CDeviceTableModel::setHeaderTexts(const QStringList& texts) {
    m_headers = texts;
    if (!m_columns.empty()) emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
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
            {devices[i], status, {}, i < marks.size() ? marks[i] : DeviceMarks{}, false, {}});
    m_tickedCount = 0;
    endResetModel();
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
            return row.versionNote.isEmpty() ? text(TextOf(c.szVersion)) : row.versionNote;
        case DeviceColumn::Uid:
            return text(TextOf(c.szUID));
        case DeviceColumn::Released: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.nYear, c.nMonth,
                          c.nDay, c.nHour, c.nMinute, c.nSecond);
            return QString::fromLatin1(buf);
        }
    }
    return {};
}

QVariant CDeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row& row = m_rows[size_t(index.row())];
    const DeviceColumn column = m_columns[size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return cellText(row, index.row(), column);
        case kSortRole:
            if (column == DeviceColumn::Number) return index.row();
            if (column == DeviceColumn::Ip)
                return qulonglong(
                    frontend::NumberSortKey(TextOf(row.info.szIp), frontend::SortKind::Address));
            return cellText(row, index.row(), column);
        case Qt::CheckStateRole:
            if (index.column() == 0) return row.ticked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::AccessibleTextRole:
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
            return why.isEmpty() ? QVariant() : QVariant(why.join('\n'));
        }
        default:
            return {};
    }
}

bool CDeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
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
    return section >= 0 && section < m_headers.size() ? m_headers[section] : QString();
}

bool CDeviceTableModel::isTicked(int row) const {
    return row >= 0 && row < rowCount() && m_rows[size_t(row)].ticked;
}

void CDeviceTableModel::setTicked(int row, bool ticked) {
    setTickedRange(row, row, ticked);
}

void CDeviceTableModel::setTickedRange(int first, int last, bool ticked) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last) return;
    bool changed = false;
    for (int r = first; r <= last; ++r) {
        Row& row = m_rows[size_t(r)];
        if (row.ticked == ticked) continue;
        row.ticked = ticked;
        m_tickedCount += ticked ? 1 : -1;
        changed = true;
    }
    if (!changed) return;
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    emit tickedChanged(m_tickedCount);
}

void CDeviceTableModel::setTickedRows(const std::vector<int>& rows, bool ticked) {
    int first = rowCount(), last = -1;
    for (int r : rows) {
        if (r < 0 || r >= rowCount() || m_rows[size_t(r)].ticked == ticked) continue;
        m_rows[size_t(r)].ticked = ticked;
        m_tickedCount += ticked ? 1 : -1;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    if (last < 0) return;
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole, Qt::AccessibleTextRole});
    emit tickedChanged(m_tickedCount);
}

std::vector<bool> CDeviceTableModel::tickedRows() const {
    std::vector<bool> out(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) out[i] = m_rows[i].ticked;
    return out;
}

void CDeviceTableModel::setVersionNotes(const std::vector<std::pair<int, QString>>& notes) {
    const int column = columnOf(DeviceColumn::Version);
    int first = rowCount(), last = -1;
    for (const auto& [row, note] : notes) {
        if (row < 0 || row >= rowCount()) continue;
        m_rows[size_t(row)].versionNote = note;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (column >= 0 && last >= first) emit dataChanged(index(first, column), index(last, column));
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
    if (column < 0) return;
    int first = rowCount(), last = -1;
    int firstDetail = rowCount(), lastDetail = -1;
    for (const RowStatus& s : statuses) {
        if (s.row < 0 || s.row >= rowCount()) continue;  // rows gone with a language switch
        Row& r = m_rows[size_t(s.row)];
        if (r.status != s.status) {
            r.status = s.status;
            first = std::min(first, s.row);
            last = std::max(last, s.row);
        }
        if (r.detail != s.detail) {
            r.detail = s.detail;
            firstDetail = std::min(firstDetail, s.row);
            lastDetail = std::max(lastDetail, s.row);
        }
    }
    if (first <= last)
        emit dataChanged(index(first, column), index(last, column), {Qt::DisplayRole});
    if (firstDetail <= lastDetail)
        emit dataChanged(index(firstDetail, 0), index(lastDetail, columnCount() - 1),
                         {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

}  // namespace vexlor::gui

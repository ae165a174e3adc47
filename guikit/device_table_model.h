#pragma once
// The device list of a window as one table model over the search's records: row i shows
// record i. Tick boxes live in the first column; a status text per row; marks for devices
// whose address is shared or outside the adapter's subnet. Never a widget per cell.
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/device_marks.h"

namespace vexlor::gui {

enum class DeviceColumn { Number, Ip, Mac, DevType, Status, Version, Uid, Released, Adapter };

// The role a sorted view sorts by: the row number and the address as numbers (so that .9 comes
// before .10; frontend::NumberSortKey, as the Win32 window sorts), every other column by its
// text.
inline constexpr int kSortRole = Qt::UserRole + 1;

class CDeviceTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit CDeviceTableModel(std::vector<DeviceColumn> columns, QObject* parent = nullptr);

    // Header texts, one per column, in column order; sends headerDataChanged.
    void setHeaderTexts(const QStringList& texts);
    // The header of a column that may be shown later (the adapter column).
    void setHeaderText(DeviceColumn column, const QString& text);
    // Tooltips of the two marks (in the window's language).
    void setMarkTexts(const QString& sharedAddress, const QString& outsideSubnet);
    // What assistive technology reads after the first cell of a row, by its tick box (in the
    // window's language; the bridge does not tell a cell's tick box on every platform).
    void setTickTexts(const QString& ticked, const QString& notTicked);

    // Replaces every row at once; every row starts unticked with `status`.
    void setDevices(const std::vector<CamInfo>& devices, const QString& status,
                    std::vector<DeviceMarks> marks = {});
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const CamInfo& device(int row) const { return m_rows.at(size_t(row)).info; }
    const std::vector<CamInfo>& devices() const { return m_devices; }
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    // Ticks or clears rows first..last (inclusive) with one change signal.
    void setTickedRange(int first, int last, bool ticked);
    // Ticks or clears the rows listed (in any order) with one change signal.
    void setTickedRows(const std::vector<int>& rows, bool ticked);
    void setAllTicked(bool ticked) { setTickedRange(0, rowCount() - 1, ticked); }
    std::vector<bool> tickedRows() const;
    int tickedCount() const { return m_tickedCount; }

    QString status(int row) const { return m_rows.at(size_t(row)).status; }
    // Why the row's status is what it is (a job's result text); shown as the tool tip of every
    // cell of the row and read as each cell's accessible description, after the marks.
    QString detail(int row) const { return m_rows.at(size_t(row)).detail; }
    // Status texts of many rows; as setRowStatuses.
    void setStatuses(const std::vector<std::pair<int, QString>>& statuses);
    struct RowStatus {
        int row = 0;
        QString status;
        QString detail;
    };
    // Statuses and details of many rows: a dataChanged per run of adjacent rows on the status
    // column, and per run of the rows whose detail changed (tool tip and description roles).
    void setRowStatuses(const std::vector<RowStatus>& statuses);
    int columnOf(DeviceColumn column) const;
    DeviceColumn columnAt(int column) const { return m_columns.at(size_t(column)); }
    // The adapter column (after the MAC) shown or not (a list searched from every adapter at
    // once), and the adapter each row answered on, in row order.
    void showAdapters(bool shown, const std::vector<QString>& adapters = {});
    // Shown in the version column instead of the record's version until the rows are replaced
    // (the check after an upgrade: the version before and after); a dataChanged per run of
    // adjacent rows.
    void setVersionNotes(const std::vector<std::pair<int, QString>>& notes);

  signals:
    void tickedChanged(int tickedCount);

  private:
    struct Row {
        CamInfo info;
        QString status;
        QString detail;
        DeviceMarks marks;
        bool ticked = false;
        QString versionNote;
        QString adapter;
    };
    QString cellText(const Row& row, int rowIndex, DeviceColumn column) const;
    // One dataChanged per run of adjacent rows.
    void emitRuns(std::vector<int> rows, int firstColumn, int lastColumn, const QList<int>& roles);

    std::vector<DeviceColumn> m_columns;
    QHash<int, QString> m_headers;  // by DeviceColumn
    QString m_sharedText, m_outsideText;
    QString m_tickedText, m_notTickedText;
    std::vector<Row> m_rows;
    std::vector<CamInfo> m_devices;
    int m_tickedCount = 0;
};

}  // namespace vexlor::gui

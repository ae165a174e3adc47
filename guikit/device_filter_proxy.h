#pragma once
// The device list's sorting proxy, which also hides the rows the list's filter does not keep
// (frontend/fleet_summary.h decides; this only applies it).
#include <QSortFilterProxyModel>

#include "frontend/fleet_summary.h"

namespace vexlor::gui {

class CDeviceFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setDeviceFilter(const frontend::DeviceFilter& filter);
    const frontend::DeviceFilter& deviceFilter() const { return m_filter; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    frontend::DeviceFilter m_filter;
};

}  // namespace vexlor::gui

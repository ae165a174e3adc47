/*
 * Sorting proxy that also hides source rows frontend::Keeps rejects; setDeviceFilter stores the
 * filter and reruns row filtering.
 */
#include "guikit/device_filter_proxy.h"

#include "guikit/device_table_model.h"

namespace vexlor::gui {

void CDeviceFilterProxy::setDeviceFilter(const frontend::DeviceFilter& filter) {
    m_filter = filter;
    invalidateRowsFilter();
}

bool CDeviceFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = qobject_cast<const CDeviceTableModel*>(sourceModel());
    // Rows that cannot be checked (no device model, row out of range) stay shown.
    if (model == nullptr || sourceRow < 0 || sourceRow >= model->rowCount()) return true;
    return frontend::Keeps(m_filter, model->device(sourceRow));
}

}  // namespace vexlor::gui

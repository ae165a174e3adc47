#pragma once
// The device list's view: a table view over the window's device model through a sorting
// proxy (a click on a header sorts by that column; a third click goes back to the order of the
// search). It tells its owner, after the view has done its own handling (a click on a tick
// box toggles it), which row a click hit, whether it hit the row's tick box, and the keyboard
// modifiers. Rows of the signal and of checkBoxRect are rows as shown (view rows; -1: below
// the last row); sourceRow() and viewRow() map them to the model's rows and back.
#include <QTableView>
#include <vector>

#include "frontend/fleet_summary.h"

namespace vexlor::gui {

class CDeviceFilterProxy;
class CDeviceTableModel;

class CDeviceListView : public QTableView {
    Q_OBJECT
  public:
    explicit CDeviceListView(QWidget* parent = nullptr);
    // Shows `model` through the sorting proxy.
    void setDeviceModel(CDeviceTableModel* model);
    // Shows only the rows the filter keeps (frontend/fleet_summary.h).
    void setDeviceFilter(const frontend::DeviceFilter& filter);
    // The model's rows shown, in the model's order.
    std::vector<size_t> shownSourceRows() const;
    int sourceRow(int viewRow) const;
    int viewRow(int sourceRow) const;
    // The model's rows of the selection, in the order shown.
    std::vector<int> selectedSourceRows() const;
    // The tick box's rectangle of a row as shown, in viewport coordinates.
    QRect checkBoxRect(int viewRow) const;
    // A cell's rectangle, by the model's row.
    QRect sourceCellRect(int sourceRow, int column) const;

  signals:
    void rowClicked(int viewRow, bool onCheckBox, Qt::KeyboardModifiers modifiers);
    // Space (or Select) on the current row: its tick is to be toggled, whichever cell of the
    // row is current (the view itself would toggle only on the tick box's own cell).
    void tickKeyPressed(int viewRow);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CDeviceFilterProxy* m_proxy = nullptr;
};

}  // namespace vexlor::gui

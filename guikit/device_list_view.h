#pragma once
// The device list's view: a plain table view that tells its owner, after the view has done
// its own handling (a click on a tick box toggles it), which row a click hit, whether it hit
// the row's tick box, and the keyboard modifiers. Row -1: below the last row.
#include <QTableView>

namespace vexlor::gui {

class CDeviceListView : public QTableView {
    Q_OBJECT
  public:
    explicit CDeviceListView(QWidget* parent = nullptr);
    // The tick box's rectangle of a row, in viewport coordinates.
    QRect checkBoxRect(int row) const;

  signals:
    void rowClicked(int row, bool onCheckBox, Qt::KeyboardModifiers modifiers);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace vexlor::gui

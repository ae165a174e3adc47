#pragma once
// The about box: the program's icon, a fixed version text and OK.
#include <QDialog>

namespace vexlor::app {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The main icon (drawn, so that no image file has to travel with the program).
QIcon VexlorIcon();

}  // namespace vexlor::app

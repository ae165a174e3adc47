#pragma once
// File dialogs of the windows, with a seam: a test sets the name the next dialog returns.
#include <QString>

class QWidget;

namespace vexlor::gui {

class CFileDialog {
  public:
    // The chosen file, or an empty text when the user cancels.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter);
    // Tests: the next dialog returns this name without opening (an empty name: cancelled).
    static void setNextFileName(const QString& name);
};

}  // namespace vexlor::gui

/*
 * Wraps Qt's static file dialogs with a one-shot name that tests set. While a name is pending,
 * either dialog returns it without opening. Otherwise Qt's dialog opens, the open one read-only.
 */
#include "guikit/file_dialog.h"

#include <QFileDialog>
#include <optional>

namespace vexlor::gui {

namespace {
std::optional<QString> g_nextName;

// The name is moved out and the optional reset, because a moved-from optional still holds a value;
// so a set name answers exactly one dialog.
std::optional<QString> takeNext() {
    auto name = std::move(g_nextName);
    g_nextName.reset();
    return name;
}
}  // namespace

QString CFileDialog::getOpenFileName(QWidget* parent, const QString& caption,
                                     const QString& filter) {
    if (auto name = takeNext()) return *name;
    return QFileDialog::getOpenFileName(parent, caption, {}, filter, nullptr,
                                        QFileDialog::ReadOnly);
}

QString CFileDialog::getSaveFileName(QWidget* parent, const QString& caption,
                                     const QString& filter) {
    if (auto name = takeNext()) return *name;
    return QFileDialog::getSaveFileName(parent, caption, {}, filter);
}

void CFileDialog::setNextFileName(const QString& name) {
    g_nextName = name;
}

}  // namespace vexlor::gui

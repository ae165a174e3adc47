/*
 * Turns a job's UTF-8 text into a QString and queues a call of the show callback on the context
 * object's thread, then returns at once.
 */
#include "guikit/qt_user_notifier.h"

#include <QMetaObject>
#include <QString>

namespace vexlor::gui {

CQtUserNotifier::CQtUserNotifier(QObject* context, std::function<void(const QString&)> show)
    : m_context(context), m_show(std::move(show)) {}

void CQtUserNotifier::showMessage(std::string_view text) {
    const QString message = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QMetaObject::invokeMethod(
        m_context, [show = m_show, message] { show(message); }, Qt::QueuedConnection);
}

}  // namespace vexlor::gui

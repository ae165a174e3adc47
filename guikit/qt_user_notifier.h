#pragma once
// The Qt side of IUserNotifier: a job's message is queued to the window thread and shown
// there. The job does not wait for the box to be closed, so a window that waits for its jobs
// (on close) can never deadlock with a job that waits for the window.
#include <QObject>
#include <functional>

#include "text/user_notifier.h"

namespace vexlor::gui {

class CQtUserNotifier : public IUserNotifier {
  public:
    // `show` runs on `context`'s thread. The owner keeps `context` and this notifier alive
    // until every job that may call it has ended; a message still queued when `context` is
    // deleted is dropped with it.
    CQtUserNotifier(QObject* context, std::function<void(const QString&)> show);
    void showMessage(std::string_view text) override;

  private:
    QObject* m_context;
    std::function<void(const QString&)> m_show;
};

}  // namespace vexlor::gui

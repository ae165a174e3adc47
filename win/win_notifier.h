#pragma once
// What a job must show the user reaches the window as a message (kMsgNotify); the job never
// waits for the box.
#include <windows.h>

#include "text/user_notifier.h"

namespace vexlor::win {

// A job's message for the window: lParam is a std::string* that the window deletes.
inline constexpr UINT kMsgNotify = WM_APP + 2;

class CWinNotifier : public IUserNotifier {
  public:
    explicit CWinNotifier(HWND target) : m_target(target) {}
    void showMessage(std::string_view text) override;

  private:
    HWND m_target;
};

}  // namespace vexlor::win

#include "win/win_notifier.h"

#include <string>

namespace vexlor::win {

void CWinNotifier::showMessage(std::string_view text) {
    auto* message = new std::string(text);
    if (!PostMessageW(m_target, kMsgNotify, 0, reinterpret_cast<LPARAM>(message)))
        delete message;  // the window is gone
}

}  // namespace vexlor::win

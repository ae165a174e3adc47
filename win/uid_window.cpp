#include "win/uid_window.h"

namespace vexlor::win {

bool RegisterUidWindowClass(HINSTANCE) {
    return true;
}

bool OpenUidWindow(HINSTANCE, HWND, const UidWindowOptions&) {
    return false;
}

}  // namespace vexlor::win

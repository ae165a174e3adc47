#include "app/uid_writer_hook.h"

namespace vexlor::app {

// The UID writer window is built separately; until it is, there is none to open.
QDialog* CreateModifyUidDlg(QWidget* /*parent*/, int /*uiLanguage*/) {
    return nullptr;
}

}  // namespace vexlor::app

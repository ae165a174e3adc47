#include "app/uid_writer_hook.h"

#include "app/vexlor_dlg.h"
#include "uidwriter/modify_uid_dlg.h"

namespace vexlor::app {

QDialog* CreateModifyUidDlg(QWidget* parent, int uiLanguage, const DlgOptions& options) {
    uidgui::UidDlgOptions o;
    o.adapters = options.adapters;
    o.startAdapterIp = options.startAdapterIp;
    o.searchPort = options.searchPort;
    o.searchFallbackPort = options.searchFallbackPort;
    o.searchCollect = options.searchCollect;
    o.broadcastAddress = options.broadcastAddress;
    o.maintenance = options.maintenance;
    return new uidgui::CModifyUIDDlg(uiLanguage, o, parent);
}

}  // namespace vexlor::app

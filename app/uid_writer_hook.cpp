/*
 * Connects the main window to the UID writer: it builds that window from the main window's
 * options, and at exit it waits for the writer's remaining jobs.
 */
#include "app/uid_writer_hook.h"

#include "app/vexlor_dlg.h"
#include "trace/trace.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/uid_writer_work.h"

namespace vexlor::app {

// Only the search, adapter and maintenance settings and the workbook path are carried over; the
// returned dialog is parented to `parent`.
QDialog* CreateModifyUidDlg(QWidget* parent, int uiLanguage, const DlgOptions& options) {
    uidgui::UidDlgOptions o;
    o.adapters = options.adapters;
    o.startAdapterIp = options.startAdapterIp;
    o.searchPort = options.searchPort;
    o.searchFallbackPort = options.searchFallbackPort;
    o.searchCollect = options.searchCollect;
    o.broadcastAddress = options.broadcastAddress;
    o.maintenance = options.maintenance;
    o.workbook = options.uidWriterWorkbook;
    return new uidgui::CModifyUIDDlg(uiLanguage, o, parent);
}

// Waits at most 60 seconds; on time-out it only writes a trace line and returns.
void WaitForUidWriterJobs() {
    // A stopped job gives its device its own settings back within its time-outs.
    if (!WaitForUidWriterWork(std::chrono::seconds(60)))
        Trace("UID writer jobs still running at exit: their rows stay reserved for reconciling");
}

}  // namespace vexlor::app

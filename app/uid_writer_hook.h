#pragma once
// Where the UID writer window plugs into the main window (button 1032).
class QWidget;
class QDialog;

namespace vexlor::app {

struct DlgOptions;

// The UID writer window (CModifyUIDDlg) for `parent`, in the main window's interface
// language, searching and writing as the main window's options say (adapters, ports, the
// demo's loopback), or nullptr when this build has none (the main window then says so).
QDialog* CreateModifyUidDlg(QWidget* parent, int uiLanguage, const DlgOptions& options);

// Before the program ends: waits, bounded, until the jobs of closed UID writer windows have
// stopped and their identities are accounted in the pool.
void WaitForUidWriterJobs();

}  // namespace vexlor::app

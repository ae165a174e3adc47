// The UID writer window's identity pool controls: the workbook, or a database that several
// stations share, as in the Qt UID writer. What they do is frontend::UidPoolChoice's (the
// pool's operations on the work's thread, the connection off the window thread); the window
// shows the status line, the Connect button and the boxes.
#include "text/pool_text.h"
#include "win/uid_window.h"
#include "win/wide.h"

namespace vexlor::win {

namespace {
constexpr int kDatabaseSource = 1;
}  // namespace

void CUidWnd::startPoolChoice() {
    frontend::UidPoolChoice::View view;
    view.message = [this](const std::string& t) { message(t); };
    view.status = [this](const std::string& t, bool, const std::string&) {
        setText(kUidPoolStatus, t);
    };
    view.connectEnabled = [this](bool enabled) { EnableWindow(item(kUidConnect), enabled); };
    m_pool = std::make_unique<frontend::UidPoolChoice>(m_work, std::move(view),
                                                       m_options.uiLanguage, m_options.station);
}

frontend::UidPoolChoice& CUidWnd::pool() {
    m_pool->setFields(databaseChosen(), text(kUidPath), text(kUidDbUrl));
    return *m_pool;
}

bool CUidWnd::databaseChosen() const {
    return SendMessageW(item(kUidSource), CB_GETCURSEL, 0, 0) == kDatabaseSource;
}

bool CUidWnd::poolBusy() const {
    return m_autoOn || !m_autoFinished || m_setParamsRunning;
}

void CUidWnd::OnPoolSourceChange() {
    const bool db = databaseChosen();
    EnableWindow(item(kUidPath), !db);
    EnableWindow(item(kUidBrowse), !db);
    EnableWindow(item(kUidDbUrl), db);
    pool();  // the Connect button
    setText(kUidShownUid, "");
    m_shownUid.clear();
    if (db || !text(kUidPath).empty())
        showRow(m_nExcelIndex);
    else
        EnableWindow(item(kUidSetParams), TRUE);  // answers with "select the file"
    refreshPoolStatus();
}

void CUidWnd::withPool(std::function<void(CUidWriterWork&)> then, bool quiet,
                       std::function<void()> failed) {
    pool().with(std::move(then), quiet, std::move(failed));
}

void CUidWnd::refreshPoolStatus() {
    pool().refreshStatus();
}

}  // namespace vexlor::win

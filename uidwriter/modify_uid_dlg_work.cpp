// The UID writer window and its work: the hooks through which the work's thread reports,
// the pump that takes its events, and the automatic assignment.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frontend/auto_pass_log.h"
#include "frontend/uid_writer_window.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/modify_uid_dlg.h"

namespace vexlor::uidgui {

namespace {
std::string local8(const QString& s, int max) {
    std::string out = s.toLocal8Bit().toStdString();
    if (int(out.size()) > max) out.resize(size_t(max));
    return out;
}

// True only for a valid future whose value is ready now. wait_for(0) never blocks, and valid() is
// checked first because wait_for on an invalid future is undefined.
template <typename T>
bool ready(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

void CModifyUIDDlg::installHooks() {
    frontend::UidWindowHooks hooks;
    // Each hook forwards to the window's own handler. The restartEnded hook clears
    // m_restartRunning, which OnBnClickedBtnReboot sets.
    hooks.setParamsEnded = [this](int result, int row) { setParamsEnded(result, row); };
    hooks.typedEnded = [this](int result, const std::string& why) {
        for (const std::string& m : frontend::TypedEndMessages(result, why, m_nUiLanguage))
            message(QString::fromStdString(m));
    };
    hooks.restartEnded = [this](int result, const std::string& mac) {
        m_restartRunning = false;
        logLine(frontend::RestartEndLine(result, mac, m_nUiLanguage));
    };
    // Each device whose job ended becomes a line of the pass's log.
    hooks.autoTurn = [this](const frontend::AutoTurn& t) {
        autoTicked(t.lines, t.devices, t.status, t.on, t.finished);
        showAutoCounts(t.counts);
    };
    frontend::InstallUidWindowHooks(*m_work, std::move(hooks));
}

// Runs three steps in order: the search's result, then the work's queued events, then the pool's
// pump. get() leaves m_search invalid, so ready() is false next time and a new search may start.
void CModifyUIDDlg::pump() {
    if (ready(m_search)) {
        auto [result, found] = m_search.get();
        searchEnded(result, found);
    }
    for (const CUidWriterWork::Event& e : m_work->TakeEvents()) e();
    pumpPool();
}

void CModifyUIDDlg::autoTicked(const std::vector<std::string>& messages,
                               const std::optional<std::vector<CamInfo>>& devices,
                               const AutoStatus& st, bool on, bool finished) {
    for (const std::string& m : messages) logLine(m);
    // A new device list invalidates the selected row's index, so the selection is reset.
    if (devices) {
        m_nSelItem = -1;
        m_list.m_CamInfos = *devices;
        m_model->setDevices(m_list.m_CamInfos);
    }
    m_autoFinished = finished;
    // Counts again after every pass and every settled job (each only adds to this sum).
    if (const int progress = st.passes + st.written + st.failed; progress != m_autoProgress) {
        m_autoProgress = progress;
        refreshPoolStatus();
    }
    // Only a switch from on to off is acted on: the button gets its start text back.
    if (!on && m_autoOn) {
        m_autoOn = false;
        m_autoButton->setText(QString::fromUtf8(auto_text::kAutoUpdate));
    }
}

void CModifyUIDDlg::showAutoCounts(const frontend::AutoCounts& counts) {
    m_autoCounts->setText(QString::fromStdString(frontend::AutoCountsText(counts, m_nUiLanguage)));
    m_autoCounts->show();
}

void CModifyUIDDlg::OnBnClickedBtnAutoUpdate() {
    if (autoUpdate()) {
        m_autoOn = false;  // the running jobs are still accounted by the work
        m_work->Post([](CUidWriterWork& w) {
            if (w.autoAssign) w.autoAssign->SwitchOff();
        });
        m_autoButton->setText(QString::fromUtf8(auto_text::kAutoUpdate));
        return;
    }
    // 27 is the same code the handlers show when no workbook is chosen.
    if (!databaseChosen() && m_pathField->text().isEmpty()) return messageCode(27);
    if (!poolChosenReady()) return;
    AutoSettings s;
    s.defaultUid = local8(m_defaultUidField->text(), 1023);
    // The period is read in seconds; text that is not a number gives 0.
    s.period = std::chrono::seconds(m_periodField->text().toInt());
    const NetCardEntry* a = adapter();
    s.localIp = a ? a->strIp : std::string();
    s.localMask = a ? a->strMask : std::string();
    if (a) s.taken = {a->strIp, a->strGateway};
    s.jobOptions = jobOptions();
    s.uiLanguage = m_nUiLanguage;
    auto search = [setup = searchSetup()](CDeviceList& list) {
        return RunUidSearchFrom(setup, list);
    };
    // The state is set before withPool; its failure callback turns it back if the pool cannot be
    // used.
    m_autoOn = true;
    m_autoFinished = false;
    m_autoProgress = 0;
    m_autoButton->setText(QString::fromUtf8(auto_text::kStopUpdate));
    withPool([s, search](CUidWriterWork& w) { w.StartAuto(s, search); }, false,
             [this] {
                 m_autoOn = false;
                 m_autoFinished = true;
                 m_autoButton->setText(QString::fromUtf8(auto_text::kAutoUpdate));
             });
}

}  // namespace vexlor::uidgui

#pragma once
// The automatic assignment as every front end shows it while it runs: one line per device
// whose job ended (the device, the identity it was given, the result), and the counts of
// identities written, jobs failed and devices left to serve.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discovery/cam_info.h"
#include "uidwriter/auto_assign.h"

namespace vexlor::frontend {

// "02:00:7f:00:00:0a (127.0.0.10) · row 3 VXDM-000003-DEMO · Success!" in the language.
std::string AutoOutcomeLine(const DeviceOutcome& outcome, int uiLanguage);

// Remembers which outcomes were shown: Update gives the lines of the outcomes that are new or
// changed since the last call (a device that failed and is served in a later pass gets a
// second line). Devices that got no job in a pass have no line (the assignment says why in
// its own messages).
class AutoPassLog {
  public:
    std::vector<std::string> Update(const std::map<std::string, DeviceOutcome>& outcomes,
                                    int uiLanguage);
    void Clear() { m_shown.clear(); }

  private:
    std::map<std::string, DeviceOutcome> m_shown;  // by the outcomes' key
};

struct AutoCounts {
    int written = 0;  // identities this run wrote (confirmed in the pool)
    int failed = 0;   // jobs that ended without writing
    int left = 0;     // listed devices with the default UID this run has not written yet
    bool operator==(const AutoCounts&) const = default;
};

// `devices`: the list of the last search; a device counts as left while it carries
// `defaultUid` and its outcome is not a success.
AutoCounts CountAuto(const AutoStatus& status, const std::vector<CamInfo>& devices,
                     const std::map<std::string, DeviceOutcome>& outcomes,
                     const std::string& defaultUid);

// "written 3 · failed 1 · left 2" in the language.
std::string AutoCountsText(const AutoCounts& counts, int uiLanguage);

// What a window shows after a turn of the automatic assignment.
struct AutoTurn {
    std::vector<std::string> lines;               // its messages, then one per ended job
    std::optional<std::vector<CamInfo>> devices;  // the list of a search made since
    AutoStatus status;
    bool on = false;
    bool finished = true;
    AutoCounts counts;
};

// Watches an assignment from the work's thread: Turn gives what changed since the last turn,
// none when nothing did, so that a quiet turn publishes nothing to the window.
class AutoWatch {
  public:
    std::optional<AutoTurn> Turn(CAutoAssign& assign);

  private:
    int m_searches = -1;
    int m_progress = -1;  // passes + written + failed: each only grows
    bool m_on = false;
    bool m_finished = true;
    AutoPassLog m_log;
    AutoCounts m_counts{-1, -1, -1};
};

}  // namespace vexlor::frontend

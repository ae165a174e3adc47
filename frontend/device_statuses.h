#pragma once
// The state of each device in the last batch, kept by its MAC: a list searched again or
// refilled after a language switch puts every state on the row of its own device, never on the
// row that once had the same number.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/batch_progress.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

class DeviceStatuses {
  public:
    // A new batch: no device has a state.
    void clear() { m_byMac.clear(); }
    bool empty() const { return m_byMac.empty(); }
    // Each row of the tick is a job; its device is the job's request's MAC.
    void record(const ProgressTick& tick, const std::vector<UpdateInfo>& requests);
    // The state text of this device in the language; none when the batch did not reach it.
    std::optional<std::string> textFor(std::string_view mac, int uiLanguage) const;
    // The state text of every listed device, `idle` for those the batch did not reach.
    std::vector<std::string> textsFor(const std::vector<CamInfo>& devices, int uiLanguage,
                                      const std::string& idle) const;

  private:
    struct State {
        bool finished = false;
        int result = 0;
        int percent = 0;
    };
    std::map<std::string, State> m_byMac;  // by MacKey
};

}  // namespace vexlor::frontend

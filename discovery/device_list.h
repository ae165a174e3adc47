#pragma once
// The list of devices a search found. The main window merges replies by MAC; the UID writer
// by MAC and IP together.
#include <cstdint>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor {

enum class MergeRule { ByMac, ByMacAndIp };

class CDeviceList {
  public:
    explicit CDeviceList(MergeRule rule = MergeRule::ByMac) : m_rule(rule) {}

    // Replaces the record of the same device as a whole, else appends it.
    // `replyCode` (the reply the record came from) is kept beside it, in m_replyCodes.
    void MergeCamInfo(const CamInfo& record, uint8_t replyCode = 0);
    // Whether one of the first `rows` records has this IP text (letter case ignored).
    bool IsIpInList(std::string_view ip, size_t rows) const;
    bool IsIpInList(std::string_view ip) const { return IsIpInList(ip, m_CamInfos.size()); }

    MergeRule rule() const { return m_rule; }
    std::vector<CamInfo> m_CamInfos;
    std::vector<uint8_t> m_replyCodes;  // parallel to m_CamInfos

  private:
    MergeRule m_rule;
};

}  // namespace vexlor

#include "frontend/device_statuses.h"

#include "discovery/mac_text.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"

namespace vexlor::frontend {

void DeviceStatuses::record(const ProgressTick& tick, const std::vector<UpdateInfo>& requests) {
    for (const RowProgress& r : tick.rows) {
        if (r.job >= requests.size()) continue;
        m_byMac[MacKey(TextOf(requests[r.job].szSrcMac))] = {r.finished, r.result, r.percent};
    }
}

std::optional<std::string> DeviceStatuses::textFor(std::string_view mac, int lang) const {
    const auto it = m_byMac.find(MacKey(mac));
    if (it == m_byMac.end()) return std::nullopt;
    const State& s = it->second;
    if (!s.finished) return std::to_string(s.percent) + "%";
    return std::string(
        GetLangText(s.result == kResultOk ? kTextUpdated : kResultUpgradeFailed, lang));
}

std::vector<std::string> DeviceStatuses::textsFor(const std::vector<CamInfo>& devices, int lang,
                                                  const std::string& idle) const {
    std::vector<std::string> texts;
    texts.reserve(devices.size());
    for (const CamInfo& c : devices) texts.push_back(textFor(TextOf(c.szMac), lang).value_or(idle));
    return texts;
}

}  // namespace vexlor::frontend

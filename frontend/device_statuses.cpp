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

std::string DeviceStatuses::detailFor(std::string_view mac, int lang) const {
    const auto it = m_byMac.find(MacKey(mac));
    if (it == m_byMac.end() || !it->second.finished) return {};
    return ResultText(it->second.result, lang);
}

std::vector<std::string> DeviceStatuses::failedMacs() const {
    std::vector<std::string> macs;
    for (const auto& [mac, s] : m_byMac)
        if (s.finished && s.result != kResultOk) macs.push_back(mac);
    return macs;
}

std::vector<size_t> DeviceStatuses::failedRows(const std::vector<CamInfo>& devices) const {
    std::vector<size_t> rows;
    for (size_t r = 0; r < devices.size(); ++r) {
        const auto it = m_byMac.find(MacKey(TextOf(devices[r].szMac)));
        if (it != m_byMac.end() && it->second.finished && it->second.result != kResultOk)
            rows.push_back(r);
    }
    return rows;
}

std::string ResultText(int result, int lang) {
    const std::string_view text = GetLangText(result, lang);
    if (!text.empty()) return std::string(text);
    return (lang == kLangChinese ? "结果 " : "result ") + std::to_string(result);
}

}  // namespace vexlor::frontend

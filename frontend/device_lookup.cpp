/*
 * Resolves names typed by a user to rows of a searched device list: by MAC first, then by exact
 * address text. A name that matches no row or several rows is refused. RowsByMac indexes a list
 * once for repeated MAC lookups, and DistinctNames drops repeated names before lookup.
 */
#include "frontend/device_lookup.h"

#include <algorithm>

#include "discovery/mac_text.h"
#include "maintenance/update_info.h"
#include "text/lang_text.h"

namespace vexlor::frontend {

std::vector<size_t> RowsWithMac(const std::vector<CamInfo>& devices, std::string_view mac) {
    std::vector<size_t> rows;
    for (size_t row = 0; row < devices.size(); ++row)
        if (SameMac(TextOf(devices[row].szMac), mac)) rows.push_back(row);
    return rows;
}

RowsByMac::RowsByMac(const std::vector<CamInfo>& devices) {
    m_rows.reserve(devices.size());
    for (size_t row = 0; row < devices.size(); ++row)
        m_rows.emplace(MacKey(TextOf(devices[row].szMac)), row);
}

std::vector<size_t> RowsByMac::rowsWith(std::string_view mac) const {
    std::vector<size_t> rows;
    // Several rows can share a key when the list holds one MAC twice.
    const auto [first, last] = m_rows.equal_range(MacKey(mac));
    for (auto it = first; it != last; ++it) rows.push_back(it->second);
    // A multimap's equal range comes in no set order; sorting gives the same ascending rows as
    // RowsWithMac.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> DistinctNames(const std::vector<std::string>& names) {
    std::vector<std::string> out, keys;
    for (const std::string& n : names) {
        // Every name, addresses included, is compared through MacKey. The first spelling of a name
        // is the one kept.
        std::string key = MacKey(n);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(std::move(key));
        out.push_back(n);
    }
    return out;
}

Lookup LookUpDevices(const std::vector<CamInfo>& devices, const std::vector<std::string>& names,
                     std::string_view searchedFrom, int lang) {
    Lookup out;
    const bool zh = lang == kLangChinese;
    for (const std::string& name : names) {
        std::vector<size_t> rows = RowsWithMac(devices, name);
        if (rows.empty())
            for (size_t row = 0; row < devices.size(); ++row)
                if (TextOf(devices[row].szIp) == name) rows.push_back(row);
        if (rows.empty()) {
            out.refusals.push_back(
                {RefusalKind::DeviceNotFound,
                 zh ? "没有设备 " + name + " 回应从 " + std::string(searchedFrom) + " 发出的搜索。"
                    : "No device " + name + " answered the search from " +
                          std::string(searchedFrom) + "."});
            continue;
        }
        if (rows.size() > 1) {
            std::string macs;
            for (size_t row : rows) macs += " " + std::string(TextOf(devices[row].szMac));
            out.refusals.push_back(
                {RefusalKind::SharedAddress,
                 zh ? "多台设备使用地址 " + name + "：" + macs + "。请用MAC地址指定设备。"
                    : "Several devices answer at " + name + ":" + macs +
                          ". Name each by its MAC."});
            continue;
        }
        // The same device named twice (by MAC and by address, say) is handled once.
        if (std::find(out.rows.begin(), out.rows.end(), rows[0]) == out.rows.end())
            out.rows.push_back(rows[0]);
    }
    return out;
}

}  // namespace vexlor::frontend

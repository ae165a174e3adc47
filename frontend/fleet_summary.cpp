/*
 * Counts and filters a device list by type, version and free text. FirmwareSpread tallies each
 * type and version pair in an ordered map, so entries come out sorted by type and then version
 * before a stable sort by count puts the largest groups first. FilterRows applies Keeps to every
 * row and yields the kept positions, which CountList then summarizes. DistinctTypes and
 * DistinctVersions produce sorted choices for the filter boxes.
 */
#include "frontend/fleet_summary.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "maintenance/update_info.h"

namespace vexlor::frontend {

namespace {
// Each byte goes through unsigned char before tolower, which is undefined for negative char values
// other than EOF.
bool containsCaseBlind(std::string_view hay, std::string_view needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != hay.end();
}

// A std::set drops duplicates and leaves the values sorted by byte order, so the returned vector
// is sorted and unique.
template <typename Field>
std::vector<std::string> distinct(const std::vector<CamInfo>& devices, Field field) {
    std::set<std::string> seen;
    for (const CamInfo& d : devices) seen.emplace(field(d));
    return {seen.begin(), seen.end()};
}
}  // namespace

std::vector<SpreadEntry> FirmwareSpread(const std::vector<CamInfo>& devices) {
    std::map<std::pair<std::string, std::string>, size_t> counts;
    for (const CamInfo& d : devices)
        ++counts[{std::string(TextOf(d.szDevType)), std::string(TextOf(d.szVersion))}];
    std::vector<SpreadEntry> out;
    out.reserve(counts.size());
    for (const auto& [key, n] : counts) out.push_back({key.first, key.second, n});
    // The stable sort keeps the map's type-then-version order among equal counts, so two types
    // with 3 devices each stay in alphabetical order.
    std::stable_sort(out.begin(), out.end(),
                     [](const SpreadEntry& a, const SpreadEntry& b) { return a.count > b.count; });
    return out;
}

// Type and version must match exactly when they are set; the text then needs to appear in only one
// of the five fields.
bool Keeps(const DeviceFilter& f, const CamInfo& d) {
    if (!f.type.empty() && TextOf(d.szDevType) != f.type) return false;
    if (!f.version.empty() && TextOf(d.szVersion) != f.version) return false;
    if (f.text.empty()) return true;
    for (std::string_view field : {TextOf(d.szIp), TextOf(d.szMac), TextOf(d.szDevType),
                                   TextOf(d.szVersion), TextOf(d.szUID)})
        if (containsCaseBlind(field, f.text)) return true;
    return false;
}

std::vector<size_t> FilterRows(const std::vector<CamInfo>& devices, const DeviceFilter& filter) {
    std::vector<size_t> rows;
    rows.reserve(devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
        if (Keeps(filter, devices[i])) rows.push_back(i);
    return rows;
}

// Rows past the end of devices are skipped for the type and version counts, while shown is
// reported as the size of the given row list.
ListCounts CountList(const std::vector<CamInfo>& devices, const std::vector<size_t>& shown) {
    std::set<std::string_view> types, versions;
    for (size_t row : shown) {
        if (row >= devices.size()) continue;
        types.insert(TextOf(devices[row].szDevType));
        versions.insert(TextOf(devices[row].szVersion));
    }
    return {shown.size(), devices.size(), types.size(), versions.size()};
}

std::vector<std::string> DistinctTypes(const std::vector<CamInfo>& devices) {
    return distinct(devices, [](const CamInfo& d) { return std::string(TextOf(d.szDevType)); });
}
std::vector<std::string> DistinctVersions(const std::vector<CamInfo>& devices) {
    return distinct(devices, [](const CamInfo& d) { return std::string(TextOf(d.szVersion)); });
}

}  // namespace vexlor::frontend

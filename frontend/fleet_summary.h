#pragma once
// The firmware spread of a site: how many listed devices there are of each type and version,
// and which of them a filter keeps. The command line prints the counts (`search --summary`);
// the windows filter their list by the same rule and show the same counts.
#include <cstddef>
#include <string>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor::frontend {

struct SpreadEntry {
    std::string type, version;
    size_t count = 0;
};

// One entry per type and version, most devices first (then by type, then by version).
std::vector<SpreadEntry> FirmwareSpread(const std::vector<CamInfo>& devices);

struct DeviceFilter {
    std::string type;     // empty: every type; else exactly this type
    std::string version;  // empty: every version; else exactly this version
    std::string text;     // empty: anything; else found (case-blind) in address, MAC, type,
                          // version or UID
};

bool Keeps(const DeviceFilter& filter, const CamInfo& device);
// The rows (positions in `devices`) the filter keeps, in order.
std::vector<size_t> FilterRows(const std::vector<CamInfo>& devices, const DeviceFilter& filter);

struct ListCounts {
    size_t shown = 0, listed = 0, types = 0, versions = 0;  // types and versions of the shown
};
ListCounts CountList(const std::vector<CamInfo>& devices, const std::vector<size_t>& shown);
// The distinct types and versions of the list, sorted: the entries of the windows' boxes.
std::vector<std::string> DistinctTypes(const std::vector<CamInfo>& devices);
std::vector<std::string> DistinctVersions(const std::vector<CamInfo>& devices);

}  // namespace vexlor::frontend

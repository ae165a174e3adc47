#pragma once
// Marks of a listed device that a technician should look at first: an address that another
// listed device also has (many cameras at the same factory address), or an address outside
// the adapter's subnet (not reachable until moved).
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor {

struct DeviceMarks {
    bool sharedIp = false;
    bool outsideSubnet = false;
    bool operator==(const DeviceMarks&) const = default;
};

// One entry per device. No subnet marks when the adapter's address or mask is not valid.
std::vector<DeviceMarks> MarkDevices(const std::vector<CamInfo>& devices,
                                     std::string_view adapterIp, std::string_view adapterMask);

// Whether another listed device reports the address of row `row` (the row's sharedIp mark).
bool SharesAddress(const std::vector<CamInfo>& devices, size_t row);

// Whether `ip` lies in the subnet of `networkIp` under `mask` (false when one is not valid).
bool InSameSubnet(std::string_view ip, std::string_view networkIp, std::string_view mask);

}  // namespace vexlor

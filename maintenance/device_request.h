#pragma once
// The one place that turns a listed device into a job's request: its own MAC, address, mask
// and gateway (a device record's address fields hold at most 15 characters), the adapter the
// datagrams leave from, the command and the interface language. Every front end and the batch
// planner build their requests here and add what their command needs.
#include <cstdint>
#include <string_view>

#include "discovery/cam_info.h"
#include "maintenance/update_info.h"

namespace vexlor {

// `localMask` is the adapter's mask (empty when not known: every device then counts as
// inside the adapter's subnet).
UpdateInfo RequestForDevice(const CamInfo& device, int32_t updateType, std::string_view localIp,
                            std::string_view localMask, int32_t row, int32_t uiLanguage);

// Whether `ip` lies outside the subnet of the record's adapter (szLocalIp, szLocalMask): no
// connection or unicast datagram reaches it from there. False when the mask is not known.
bool OutsideAdapterSubnet(const UpdateInfo& u, std::string_view ip);

// Whether the device's own address (szSrcIp) lies outside the adapter's subnet.
inline bool HomeOutsideSubnet(const UpdateInfo& u) {
    return OutsideAdapterSubnet(u, TextOf(u.szSrcIp));
}

}  // namespace vexlor

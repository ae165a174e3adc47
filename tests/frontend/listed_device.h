#pragma once
// A listed device with just the fields the shared layer looks at.
#include "discovery/cam_info.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

inline CamInfo ListedDevice(const char* ip, const char* mac) {
    CamInfo c{};
    SetText(c.szIp, ip);
    SetText(c.szMac, mac);
    return c;
}

}  // namespace vexlor::frontend

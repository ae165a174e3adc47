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

UpdateInfo RequestForDevice(const CamInfo& device, int32_t updateType, std::string_view localIp,
                            int32_t row, int32_t uiLanguage);

}  // namespace vexlor

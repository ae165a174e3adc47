/*
 * Builds the reboot request for one listed row. It switches the request to a MAC-addressed
 * datagram when the row's address is shared or lies outside the subnet.
 */
#include "frontend/device_restart.h"

#include "discovery/device_marks.h"
#include "frontend/device_lookup.h"
#include "maintenance/device_request.h"

namespace vexlor::frontend {

UpdateInfo RestartRequest(const std::vector<CamInfo>& devices, size_t row,
                          const NetCardEntry* adapter, int uiLanguage) {
    // With no adapter, a default-built entry supplies the local address and mask.
    const NetCardEntry none;
    const NetCardEntry& a = adapter ? *adapter : none;
    UpdateInfo u = RequestForDevice(devices.at(row), SYSTEM_REBOOT, a.strIp, a.strMask,
                                    int32_t(row), int32_t(uiLanguage));
    u.bByMac = SharesAddress(devices, row) || HomeOutsideSubnet(u) ? 1 : 0;
    return u;
}

}  // namespace vexlor::frontend

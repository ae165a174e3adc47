/*
 * Fills an update request from a listed device's addresses and the adapter's, and tells whether an
 * address lies outside the adapter's subnet.
 */
#include "maintenance/device_request.h"

#include "discovery/device_marks.h"
#include "net/ipv4.h"

namespace vexlor {

namespace {
// At most 15 characters, the length of the longest dotted IPv4 text.
std::string_view upTo15(std::string_view text) {
    return text.substr(0, 15);
}
}  // namespace

UpdateInfo RequestForDevice(const CamInfo& device, int32_t updateType, std::string_view localIp,
                            std::string_view localMask, int32_t row, int32_t uiLanguage) {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, TextOf(device.szMac));
    SetText(u.szSrcIp, upTo15(TextOf(device.szIp)));
    SetText(u.szMask, upTo15(TextOf(device.szMask)));
    SetText(u.szGateway, upTo15(TextOf(device.szGateway)));
    SetText(u.szLocalIp, localIp);
    SetText(u.szLocalMask, localMask);
    u.nUpdateType = updateType;
    u.nIndex = row;
    u.nUiLanguage = uiLanguage;
    return u;
}

bool OutsideAdapterSubnet(const UpdateInfo& u, std::string_view ip) {
    const std::string_view mask = TextOf(u.szLocalMask);
    // When the mask, the adapter's address or ip does not parse, nothing can be decided, and the
    // address is not counted as outside.
    if (!ParseIpv4(mask) || !ParseIpv4(TextOf(u.szLocalIp)) || !ParseIpv4(ip)) return false;
    return !InSameSubnet(ip, TextOf(u.szLocalIp), mask);
}

}  // namespace vexlor

#include "maintenance/device_request.h"

namespace vexlor {

namespace {
std::string_view upTo15(std::string_view text) {
    return text.substr(0, 15);
}
}  // namespace

UpdateInfo RequestForDevice(const CamInfo& device, int32_t updateType, std::string_view localIp,
                            int32_t row, int32_t uiLanguage) {
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, TextOf(device.szMac));
    SetText(u.szSrcIp, upTo15(TextOf(device.szIp)));
    SetText(u.szMask, upTo15(TextOf(device.szMask)));
    SetText(u.szGateway, upTo15(TextOf(device.szGateway)));
    SetText(u.szLocalIp, localIp);
    u.nUpdateType = updateType;
    u.nIndex = row;
    u.nUiLanguage = uiLanguage;
    return u;
}

}  // namespace vexlor

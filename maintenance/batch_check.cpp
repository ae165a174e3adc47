#include "maintenance/batch_check.h"

#include "discovery/device_marks.h"
#include "maintenance/update_info.h"
#include "net/ipv4.h"
#include "text/lang_text.h"

namespace vexlor {

namespace {
std::string pick(int lang, std::string_view zh, std::string_view en) {
    return std::string(lang == kLangChinese ? zh : en);
}

std::string invalidField(int lang, std::string_view zhName, std::string_view enName,
                         std::string_view value) {
    return lang == kLangChinese ? "设置失败，【" + std::string(zhName) + "】" + std::string(value) +
                                      "不是有效的地址！"
                                : "Setting fails, the [" + std::string(enName) + "] " +
                                      std::string(value) + " is not a valid address!";
}
}  // namespace

std::string CheckNewAddress(std::string_view ip, const NetCardEntry& adapter) {
    const std::string shown(ip);
    const auto a = ParseIpv4(ip);
    if (!a) return shown + " is not an IPv4 address";
    for (uint8_t n : *a)
        if (n == 0) return shown + " has a number that is 0";
    const auto own = ParseIpv4(adapter.strIp), mask = ParseIpv4(adapter.strMask);
    if (!own || !mask) return "the adapter " + adapter.strIp + " has no valid address and mask";
    if (!InSameSubnet(ip, adapter.strIp, adapter.strMask))
        return shown + " is outside the subnet of " + adapter.strIp + "/" + adapter.strMask;
    const uint32_t host = Ipv4ToHostOrder(*a) & ~Ipv4ToHostOrder(*mask);
    if (host == 0) return shown + " is the network address of its subnet";
    if (host == ~Ipv4ToHostOrder(*mask)) return shown + " is the broadcast address of its subnet";
    if (ip == adapter.strIp) return shown + " is the adapter's own address";
    return {};
}

std::string InvalidGatewayText(std::string_view gateway, int lang) {
    return invalidField(lang, "网关", "Gateway", gateway);
}

bool PackagePathFits(std::string_view path) {
    return path.size() < sizeof(UpdateInfo::szFilePath);
}

std::string PackagePathTooLongText(int lang) {
    return pick(lang, "升级文件的路径太长，请把文件放到较短的路径下!",
                "The path of the upgrade file is too long, move the file to a shorter path!");
}

std::string CheckBatchFields(const BatchFields& f, const NetCardEntry* adapter, int lang) {
    const bool modifyIp = f.updateType == SYSTEM_MODIFY_IP;
    const bool upgrade = f.updateType == SYSTEM_UPDATE;
    if (f.tickedCount == 0)
        return std::string(modifyIp ? fixed_text::kSelectDevice : fixed_text::kSelectUpgradeDevice);
    if (modifyIp && (f.mask.empty() || f.gateway.empty()))
        return std::string(fixed_text::kSetFailMaskGatewayEmpty);
    if (adapter == nullptr) return std::string(fixed_text::kNoAdapter);
    const bool fixedIp = !upgrade && !f.ip.empty();
    if (fixedIp && !ParseIpv4(f.ip)) return invalidField(lang, "IP地址", "IP addresses", f.ip);
    if (!f.mask.empty() && !ParseIpv4(f.mask))
        return invalidField(lang, "子网掩码", "Subnet Mask", f.mask);
    if (!fixedIp) {
        // The temporary addresses come from the gateway's first three numbers.
        if (f.gateway.empty())
            return pick(lang, "设置失败，请确认【网关】是否为空！",
                        "Setting fails, check whether the [Gateway] is empty!");
        if (!ParseIpv4(f.gateway)) return InvalidGatewayText(f.gateway, lang);
        if (!InSameSubnet(f.gateway, adapter->strIp, adapter->strMask))
            return lang == kLangChinese ? "设置失败，【网关】" + f.gateway + "不在网卡" +
                                              adapter->strIp + "/" + adapter->strMask + "的网段内！"
                                        : "Setting fails, the [Gateway] " + f.gateway +
                                              " is outside the subnet of " + adapter->strIp + "/" +
                                              adapter->strMask + "!";
    }
    if (fixedIp && f.tickedCount > 1)
        return pick(lang, "一个【IP地址】只能给一台设备，请只选择一台设备或清空【IP地址】！",
                    "One [IP addresses] can go to one device only: tick one device or clear the "
                    "[IP addresses]!");
    if (!PackagePathFits(f.packagePath)) return PackagePathTooLongText(lang);
    return {};
}

}  // namespace vexlor

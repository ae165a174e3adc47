/*
 * Builds the checks and refusal texts that a batch is refused with. CheckNewAddress tests a
 * candidate address against one adapter and returns an English reason, or an empty string when the
 * address may be used. The text builders choose Chinese or English by the interface language.
 */
#include "maintenance/batch_check.h"

#include "discovery/device_marks.h"
#include "maintenance/update_info.h"
#include "net/ipv4.h"
#include "text/lang_text.h"

namespace vexlor {

namespace {
// Only kLangChinese gets the Chinese text; every other language value gets English.
std::string pick(int lang, std::string_view zh, std::string_view en) {
    return std::string(lang == kLangChinese ? zh : en);
}

}  // namespace

std::string InvalidFieldText(int lang, std::string_view zhName, std::string_view enName,
                             std::string_view value) {
    return lang == kLangChinese ? "设置失败，【" + std::string(zhName) + "】" + std::string(value) +
                                      "不是有效的地址！"
                                : "Setting fails, the [" + std::string(enName) + "] " +
                                      std::string(value) + " is not a valid address!";
}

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
    // This compares the address text as given, not the parsed address.
    if (ip == adapter.strIp) return shown + " is the adapter's own address";
    return {};
}

std::string InvalidGatewayText(std::string_view gateway, int lang) {
    return InvalidFieldText(lang, "网关", "Gateway", gateway);
}

bool PackagePathFits(std::string_view path) {
    // The strict less-than leaves one byte of szFilePath for the terminating NUL.
    return path.size() < sizeof(UpdateInfo::szFilePath);
}

std::string PackagePathTooLongText(int lang) {
    return pick(lang, "升级文件的路径太长，请把文件放到较短的路径下!",
                "The path of the upgrade file is too long, move the file to a shorter path!");
}

}  // namespace vexlor

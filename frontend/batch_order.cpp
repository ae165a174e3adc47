/*
 * Checks a batch order typed in a front end before any job runs, and turns an accepted order into
 * the request the jobs use. RefuseOrder tests the order alone in a fixed sequence and returns the
 * first Refusal met, or an empty one when every test passes. RefuseForDevices, RefuseNewAddress
 * and RefuseAnsweringAddress check a typed address against the listed devices, the adapter's rules
 * and a live probe. MakeBatchRequest fills the request from the order and the chosen adapter.
 * Texts are in Chinese when the language is kLangChinese and in English otherwise.
 */
#include "frontend/batch_order.h"

#include <algorithm>

#include "discovery/device_marks.h"
#include "discovery/mac_text.h"
#include "maintenance/address_probe.h"
#include "maintenance/batch_check.h"
#include "maintenance/package_check.h"
#include "net/ipv4.h"
#include "text/lang_text.h"

namespace vexlor::frontend {

namespace {
Refusal refuse(RefusalKind kind, std::string text) {
    return {kind, std::move(text)};
}

std::string pick(int lang, const std::string& zh, const std::string& en) {
    return lang == kLangChinese ? zh : en;
}

// A typed address counts only for an address change; for an upgrade the ip field is ignored.
bool typedAddress(const BatchOrder& o) {
    return o.updateType == SYSTEM_MODIFY_IP && !o.ip.empty();
}

// The order's gateway wins. Otherwise the adapter's gateway is used when it parses as IPv4, and
// the adapter's own address when it does not.
std::string gatewayOf(const BatchOrder& o, const NetCardEntry& adapter) {
    if (!o.gateway.empty()) return o.gateway;
    return ParseIpv4(adapter.strGateway) ? adapter.strGateway : adapter.strIp;
}
}  // namespace

Refusal CheckPackageChoice(const std::string& path, int lang) {
    if (!PackagePathFits(path))
        return refuse(RefusalKind::PackagePathTooLong, PackagePathTooLongText(lang));
    const PackageCheck c = CheckUpgradePackage(path);
    if (c.valid) return {};
    // Only the check's last line is quoted as the reason. With no lines, the message carries no
    // detail.
    const std::string detail = c.lines.empty() ? std::string() : ": " + c.lines.back();
    return refuse(RefusalKind::BadPackage, pick(lang, path + " 不是有效的升级文件" + detail,
                                                path + " is not a valid package" + detail));
}

Refusal RefuseOrder(const BatchOrder& o, size_t deviceCount, const NetCardEntry* adapter,
                    int lang) {
    const bool modifyIp = o.updateType == SYSTEM_MODIFY_IP;
    // The order of these tests decides which refusal the user sees when several apply. No device
    // ticked comes first.
    if (deviceCount == 0)
        return refuse(
            RefusalKind::NoDeviceTicked,
            std::string(modifyIp ? fixed_text::kSelectDevice : fixed_text::kSelectUpgradeDevice));
    // Mask and gateway are required only when the order sets fieldsRequired.
    if (modifyIp && o.fieldsRequired && (o.mask.empty() || o.gateway.empty()))
        return refuse(RefusalKind::FieldsBlank, std::string(fixed_text::kSetFailMaskGatewayEmpty));
    // Tests below dereference adapter, so a null adapter is refused before any of them runs.
    if (adapter == nullptr)
        return refuse(RefusalKind::NoAdapter, std::string(fixed_text::kNoAdapter));
    // An upgrade with no package, no language and no video standard has nothing to send.
    if (o.updateType == SYSTEM_UPDATE && o.packagePath.empty() && o.language == kNotRequested &&
        o.videoStandard == kNotRequested)
        return refuse(
            RefusalKind::NothingToDo,
            pick(lang, "没有要做的事：请选择升级文件，或勾选语言或视频制式！",
                 "There is nothing to do: choose an upgrade package, or tick the language or "
                 "the video standard!"));
    if (typedAddress(o) && !ParseIpv4(o.ip))
        return refuse(RefusalKind::InvalidField,
                      InvalidFieldText(lang, "IP地址", "IP addresses", o.ip));
    if (modifyIp && !o.mask.empty() && !ParseIpv4(o.mask))
        return refuse(RefusalKind::InvalidField,
                      InvalidFieldText(lang, "子网掩码", "Subnet Mask", o.mask));
    // With a typed address the gateway is not checked here.
    if (!typedAddress(o) && !o.gateway.empty()) {
        // The temporary or new addresses come from the gateway's first three numbers.
        if (!ParseIpv4(o.gateway))
            return refuse(RefusalKind::InvalidField, InvalidGatewayText(o.gateway, lang));
        if (!InSameSubnet(o.gateway, adapter->strIp, adapter->strMask))
            return refuse(
                RefusalKind::GatewayOutsideSubnet,
                pick(lang,
                     "设置失败，【网关】" + o.gateway + "不在网卡" + adapter->strIp + "/" +
                         adapter->strMask + "的网段内！",
                     "Setting fails, the [Gateway] " + o.gateway + " is outside the subnet of " +
                         adapter->strIp + "/" + adapter->strMask + "!"));
    }
    if (typedAddress(o)) {
        // A typed address fits one device only, so two or more ticked devices are refused before
        // the address rules are applied.
        if (deviceCount > 1)
            return refuse(
                RefusalKind::AddressForOneDevice,
                pick(lang, "一个【IP地址】只能给一台设备，请只选择一台设备或清空【IP地址】！",
                     "One [IP addresses] can go to one device only: tick one device "
                     "or clear the [IP addresses]!"));
        // With an empty device list, only the adapter's rules are checked here. A clash with a
        // listed device is left to RefuseForDevices.
        if (auto why = RefuseNewAddress(o.ip, *adapter, {}, 0, lang)) return why;
    }
    // A package is checked only for an upgrade that names one, and that check's result ends the
    // tests.
    if (o.updateType == SYSTEM_UPDATE && !o.packagePath.empty())
        return CheckPackageChoice(o.packagePath, lang);
    return {};
}

namespace {
Refusal takenByDevice(const std::string& ip, const std::string& mac, int lang) {
    return refuse(RefusalKind::AddressTaken,
                  pick(lang, "设置失败，" + ip + " 是设备 " + mac + " 的地址！",
                       "Setting fails, " + ip + " is the address of " + mac +
                           ", which answered the search!"));
}

// The address of a listed device other than those at `rows`.
Refusal takenBy(const std::string& ip, const std::vector<CamInfo>& devices,
                const std::vector<size_t>& rows, int lang) {
    for (size_t k = 0; k < devices.size(); ++k) {
        if (TextOf(devices[k].szIp) != ip) continue;
        // The devices being changed are skipped, so a device keeping its own address is not
        // refused.
        if (std::find(rows.begin(), rows.end(), k) != rows.end()) continue;
        return takenByDevice(ip, std::string(TextOf(devices[k].szMac)), lang);
    }
    return {};
}
}  // namespace

Refusal RefuseAnsweringAddress(const std::string& ip, const std::string& mac,
                               const ProbeSettings& probe, int lang) {
    const auto address = ParseIpv4(ip);
    if (!address) return {};
    const Ipv4Bytes asked[] = {*address};
    // Probes this one address. FreeFor then decides whether the answer leaves it free for the
    // device with this MAC.
    const ProbeResult found = ProbeAddresses(asked, probe).front();
    if (FreeFor(found, mac)) return {};
    // The first answering MAC that differs from the device's own names the holder. If none
    // differs, the generic refusal for another host follows.
    if (found.use == AddressUse::Device) {
        for (const std::string& other : found.macs)
            if (!SameMac(other, mac)) return takenByDevice(ip, other, lang);
    }
    return refuse(
        RefusalKind::AddressTaken,
        pick(lang, "设置失败，" + ip + " 有其他主机应答（电脑、打印机等）！",
             "Setting fails, " + ip + " answers: another host (a PC, a printer) holds it!"));
}

Refusal RefuseNewAddress(const std::string& ip, const NetCardEntry& adapter,
                         const std::vector<CamInfo>& devices, size_t row, int lang) {
    // The adapter's rules are applied first. Only an allowed address is then compared with the
    // listed devices, skipping the device at row.
    if (std::string why = CheckNewAddress(ip, adapter); !why.empty())
        return refuse(RefusalKind::AddressNotAllowed,
                      pick(lang, "设置失败，【IP地址】" + ip + "不能给设备：" + why,
                           "Setting fails: " + why + "!"));
    return takenBy(ip, devices, {row}, lang);
}

Refusal RefuseForDevices(const BatchOrder& o, const std::vector<CamInfo>& devices,
                         const std::vector<size_t>& rows, int lang) {
    // Only a typed address is compared with the listed devices here.
    return typedAddress(o) ? takenBy(o.ip, devices, rows, lang) : Refusal{};
}

BatchRequest MakeBatchRequest(const BatchOrder& o, const NetCardEntry& adapter, int lang) {
    BatchRequest r;
    r.updateType = o.updateType;
    // The request carries the gateway derived by gatewayOf, not the raw field, and reserved below
    // takes that same value.
    r.gateway = gatewayOf(o, adapter);
    if (typedAddress(o)) r.fixedDestIp = o.ip;
    r.localIp = adapter.strIp;
    r.localMask = adapter.strMask;
    // A package path is passed only for an upgrade, so an address change never carries one.
    r.packagePath = o.updateType == SYSTEM_UPDATE ? o.packagePath : std::string();
    r.language = o.language;
    r.languageText = o.languageText;
    r.videoStandard = o.videoStandard;
    r.uiLanguage = lang;
    r.reserved = {adapter.strIp, r.gateway};
    return r;
}

}  // namespace vexlor::frontend

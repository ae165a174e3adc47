#include "uidwriter/dest_address.h"

#include <algorithm>

#include "discovery/device_marks.h"
#include "net/ipv4.h"
#include "uidwriter/uid_search.h"

namespace vexlor {

std::string UidDestAddress(std::string_view deviceIp, size_t row) {
    const size_t dot = deviceIp.rfind('.');
    std::string out(dot == std::string_view::npos ? std::string_view{}
                                                  : deviceIp.substr(0, dot + 1));
    out += std::to_string(kUidDestBase + row);
    if (out.size() > 31) out.resize(31);
    return out;
}

namespace {
// Why `dest` cannot be given to list row `row`; empty when it can.
std::string whyTaken(const std::vector<CamInfo>& devices, size_t row,
                     const std::vector<std::string>& taken, const std::string& dest) {
    for (size_t i = 0; i < devices.size(); ++i) {
        // The device itself may already stand there (moved by an earlier, interrupted job).
        if (i == row || FieldText(devices[i].szIp) != dest) continue;
        if (FieldText(devices[i].szMac) == FieldText(devices[row].szMac)) continue;
        return "is used by the device " + FieldText(devices[i].szMac);
    }
    if (std::find(taken.begin(), taken.end(), dest) != taken.end())
        return "is in use (adapter, gateway or a job)";
    return {};
}
}  // namespace

bool OutsideSubnet(std::string_view ip, std::string_view adapterIp, std::string_view adapterMask) {
    if (!ParseIpv4(adapterIp) || !ParseIpv4(adapterMask) || !ParseIpv4(ip)) return false;
    return !InSameSubnet(ip, adapterIp, adapterMask);
}

DestAddress CheckedUidDestAddress(const std::vector<CamInfo>& devices, size_t row,
                                  const std::vector<std::string>& taken, std::string_view adapterIp,
                                  std::string_view adapterMask) {
    const std::string own = FieldText(devices.at(row).szIp);
    if (!ParseIpv4(own)) return {{}, "its address " + own + " is not an IPv4 address"};
    const std::string_view base =
        OutsideSubnet(own, adapterIp, adapterMask) ? adapterIp : std::string_view(own);
    // The rule's address first; when another device or a job has it, or it lies above .254,
    // the next free one of .206 to .254 (devices often sit in that range already: refusing
    // them all would leave every device without an identity, pass after pass).
    const size_t span = size_t(kUidDestLast - kUidDestBase + 1);
    const size_t first = row < span ? row : 0;
    std::string firstWhy;
    for (size_t k = 0; k < span; ++k) {
        const std::string dest = UidDestAddress(base, (first + k) % span);
        const std::string why = whyTaken(devices, row, taken, dest);
        if (why.empty()) return {dest, {}};
        if (k == 0) firstWhy = "its temporary address " + dest + " " + why;
    }
    return {{},
            firstWhy + ", and so is every other address from ." + std::to_string(kUidDestBase) +
                " to ." + std::to_string(kUidDestLast)};
}

}  // namespace vexlor

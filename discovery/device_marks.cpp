#include "discovery/device_marks.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "net/ipv4.h"

namespace vexlor {

namespace {
// strnlen stops at the field's 16 bytes, so an address without a terminator still gives a bounded
// view.
std::string_view ipOf(const CamInfo& c) {
    return {c.szIp, ::strnlen(c.szIp, sizeof c.szIp)};
}
}  // namespace

bool InSameSubnet(std::string_view ip, std::string_view networkIp, std::string_view mask) {
    const auto a = ParseIpv4(ip), n = ParseIpv4(networkIp), m = ParseIpv4(mask);
    if (!a || !n || !m) return false;
    const uint32_t bits = Ipv4ToHostOrder(*m);
    return (Ipv4ToHostOrder(*a) & bits) == (Ipv4ToHostOrder(*n) & bits);
}

bool SharesAddress(const std::vector<CamInfo>& devices, size_t row) {
    // at() throws for a row past the end; the linear scan makes this O(n) per row.
    const std::string_view ip = ipOf(devices.at(row));
    for (size_t k = 0; k < devices.size(); ++k)
        if (k != row && ipOf(devices[k]) == ip) return true;
    return false;
}

std::vector<DeviceMarks> MarkDevices(const std::vector<CamInfo>& devices,
                                     std::string_view adapterIp, std::string_view adapterMask) {
    std::vector<DeviceMarks> marks(devices.size());
    // The keys are views into devices' fields, which stay valid for the whole call.
    std::unordered_map<std::string_view, size_t> seen;  // address -> first row with it
    const bool subnetKnown = ParseIpv4(adapterIp) && ParseIpv4(adapterMask);
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string_view ip = ipOf(devices[i]);
        auto [it, fresh] = seen.emplace(ip, i);
        // A repeat marks both itself and the first row with that address; a third repeat sets the
        // first row's mark again.
        if (!fresh) marks[i].sharedIp = marks[it->second].sharedIp = true;
        // An address that does not parse gets outsideSubnet true, because InSameSubnet returns
        // false.
        if (subnetKnown) marks[i].outsideSubnet = !InSameSubnet(ip, adapterIp, adapterMask);
    }
    return marks;
}

}  // namespace vexlor

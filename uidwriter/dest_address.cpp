#include "uidwriter/dest_address.h"

#include <algorithm>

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

DestAddress CheckedUidDestAddress(const std::vector<CamInfo>& devices, size_t row,
                                  const std::vector<std::string>& taken) {
    const std::string own = FieldText(devices.at(row).szIp);
    if (!ParseIpv4(own)) return {{}, "its address " + own + " is not an IPv4 address"};
    if (kUidDestBase + row > size_t(kUidDestLast))
        return {{},
                "list row " + std::to_string(row + 1) + " has no temporary address (.206 + " +
                    std::to_string(row) + " is above .254)"};
    std::string dest = UidDestAddress(own, row);
    for (size_t i = 0; i < devices.size(); ++i) {
        // The device itself may already stand there (moved by an earlier, interrupted job).
        if (i == row || FieldText(devices[i].szIp) != dest) continue;
        if (FieldText(devices[i].szMac) == FieldText(devices[row].szMac)) continue;
        return {{},
                "its temporary address " + dest + " is used by the device " +
                    FieldText(devices[i].szMac)};
    }
    if (std::find(taken.begin(), taken.end(), dest) != taken.end())
        return {{}, "its temporary address " + dest + " is in use (adapter, gateway or a job)"};
    return {std::move(dest), {}};
}

}  // namespace vexlor

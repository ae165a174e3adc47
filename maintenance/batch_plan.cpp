#include "maintenance/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "discovery/device_marks.h"
#include "maintenance/batch_check.h"
#include "maintenance/device_request.h"
#include "net/ipv4.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
// How many listed devices report each address, counted once: a batch of 20 in a list of
// 10,000 asks it for every device and every candidate address, never walking the list again.
using AddressCounts = std::unordered_map<std::string_view, int>;

AddressCounts countAddresses(const std::vector<CamInfo>& devices) {
    AddressCounts counts;
    counts.reserve(devices.size());
    for (const CamInfo& c : devices) ++counts[TextOf(c.szIp)];
    return counts;
}

bool isListed(const AddressCounts& listed, const std::vector<std::string>& reserved,
              std::string_view ip) {
    return listed.count(ip) != 0 ||
           std::find(reserved.begin(), reserved.end(), ip) != reserved.end();
}

}  // namespace

BatchPlan PlanBatch(const std::vector<CamInfo>& devices, const std::vector<bool>& ticked,
                    const BatchRequest& request) {
    BatchPlan plan;
    const size_t rows = std::min(devices.size(), ticked.size());
    if (std::count(ticked.begin(), ticked.begin() + std::ptrdiff_t(rows), true) == 0) {
        plan.message = std::string(fixed_text::kSelectUpgradeDevice);
        return plan;
    }
    const bool fixedDest = !request.fixedDestIp.empty() && request.updateType != SYSTEM_UPDATE;
    const auto gateway = ParseIpv4(request.gateway);
    if (!fixedDest && !gateway) {
        plan.message = InvalidGatewayText(request.gateway, request.uiLanguage);
        return plan;
    }
    const Ipv4Bytes g = gateway.value_or(Ipv4Bytes{});
    int base = kTemporaryBase;
    const AddressCounts listed = countAddresses(devices);
    for (size_t row = 0; row < rows && plan.records.size() < kMaxBatchJobs; ++row) {
        if (!ticked[row]) continue;
        std::string dest;
        const bool byMac =
            listed.at(TextOf(devices[row].szIp)) > 1 ||  // shared with another listed device
            (request.updateType != SYSTEM_UPDATE && !request.localMask.empty() &&
             !InSameSubnet(TextOf(devices[row].szIp), request.localIp, request.localMask));
        // A factory default by MAC moves the device to a temporary address of its own first;
        // a typed address, shared by every record, cannot serve as one.
        if (fixedDest && !(byMac && request.updateType == SYSTEM_DEFAULT)) {
            dest = request.fixedDestIp;
        } else {
            if (!gateway) {
                plan.message = InvalidGatewayText(request.gateway, request.uiLanguage);
                return plan;
            }
            auto candidate = [&] {
                const int n = int(plan.records.size()) + base + 1;
                return std::pair{n, FormatIpv4({g[0], g[1], g[2], uint8_t(std::min(n, 255))})};
            };
            auto [n, address] = candidate();
            while (n <= kTemporaryLast && isListed(listed, request.reserved, address)) {
                ++base;
                std::tie(n, address) = candidate();
            }
            // Never hand out .255 or beyond: the batch ends with the devices planned so far.
            if (n > kTemporaryLast) {
                plan.message = std::string(fixed_text::kLastOctetInRange);
                return plan;
            }
            dest = address;
        }
        UpdateInfo u =
            RequestForDevice(devices[row], request.updateType, request.localIp, request.localMask,
                             static_cast<int32_t>(row), request.uiLanguage);
        SetText(u.szDestIp, dest);
        SetText(u.szFilePath, request.packagePath);
        SetText(u.szLangText, request.languageText);
        u.nLanguage = request.language;
        u.nVideoStandard = request.videoStandard;
        u.bByMac = byMac ? 1 : 0;
        u.bDestPlanned = dest != request.fixedDestIp ? 1 : 0;
        Trace(
            "CSysUpdate::UpdateSystem-IsValid={}-szDestIp {}--szMac {} m_szDestIp {} m_sIPAddr {}",
            !fixedDest, dest, TextOf(u.szSrcMac), TextOf(u.szDestIp), TextOf(u.szSrcIp));
        plan.records.push_back(u);
    }
    return plan;
}

}  // namespace vexlor

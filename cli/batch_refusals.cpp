/*
 * Checks a batch request for reasons to refuse it, each check returning the text to show or an
 * empty string to let the batch go on. DistinctDevices drops repeated DEVICE arguments.
 * RefuseBeforeSearch rejects what is wrong whatever devices answer, and RefuseAfterSearch rejects
 * a typed address that a device found by the search already holds. The before-check expects
 * `devices` already made distinct, and the after-check needs the search's list and the rows of the
 * named devices.
 */
#include "cli/batch_refusals.h"

#include <algorithm>
#include <cctype>

#include "discovery/device_marks.h"
#include "maintenance/batch_check.h"
#include "maintenance/package_check.h"
#include "maintenance/update_info.h"
#include "net/ipv4.h"

namespace vexlor::cli {

std::vector<std::string> DistinctDevices(const std::vector<std::string>& devices) {
    std::vector<std::string> out, keys;
    for (const std::string& d : devices) {
        std::string key = d;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        out.push_back(d);
    }
    return out;
}

std::string RefuseBeforeSearch(const BatchRequest& r, const std::vector<std::string>& devices,
                               const NetCardEntry& adapter) {
    // Only an upgrade needs a package, a language or a standard; every other type skips these
    // checks.
    if (r.updateType == SYSTEM_UPDATE) {
        if (r.packagePath.empty() && r.language == kNotRequested &&
            r.videoStandard == kNotRequested)
            return "nothing to do: give --package, --language or --standard";
        if (!r.packagePath.empty()) {
            if (!PackagePathFits(r.packagePath))
                return "the package path is longer than 259 characters";
            const PackageCheck c = CheckUpgradePackage(r.packagePath);
            // The last check line is taken as the reason; with no lines the message ends at "is
            // not a valid package".
            if (!c.valid)
                return r.packagePath + " is not a valid package" +
                       (c.lines.empty() ? std::string() : ": " + c.lines.back());
        }
    }
    // A typed --ip counts for every type but an upgrade; being a single address, it can go to at
    // most one device.
    if (!r.fixedDestIp.empty() && r.updateType != SYSTEM_UPDATE) {
        if (devices.size() > 1)
            return "one address (--ip " + r.fixedDestIp + ") can go to one device only";
        if (std::string why = CheckNewAddress(r.fixedDestIp, adapter); !why.empty()) return why;
    }
    // The gateway check applies to every update type, an upgrade included.
    if (!r.gateway.empty() && !InSameSubnet(r.gateway, adapter.strIp, adapter.strMask))
        return "the gateway " + r.gateway + " is outside the subnet of " + adapter.strIp + "/" +
               adapter.strMask + ": temporary addresses there are out of reach";
    return {};
}

std::string RefuseAfterSearch(const BatchRequest& r, const CDeviceList& list,
                              const std::vector<size_t>& rows) {
    // Mirrors the condition in RefuseBeforeSearch: nothing to compare without a typed address, or
    // for an upgrade.
    if (r.fixedDestIp.empty() || r.updateType == SYSTEM_UPDATE) return {};
    for (size_t row = 0; row < list.m_CamInfos.size(); ++row) {
        // The named rows are skipped: a named device may already sit on the address it is asked to
        // take.
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        const CamInfo& c = list.m_CamInfos[row];
        if (TextOf(c.szIp) == r.fixedDestIp)
            return r.fixedDestIp + " is the address of " + std::string(TextOf(c.szMac)) +
                   ", which answered the search";
    }
    return {};
}

}  // namespace vexlor::cli

#include "maintenance/restore_moved.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
// The device by the MAC it had; else by the MAC its job was writing, only at its temporary or
// its own address: a killed write may never have given that MAC, and a later run may have
// given it to another device, which must not be moved.
const CamInfo* findDevice(const std::vector<CamInfo>& rows, const MovedDevice& d) {
    for (const CamInfo& c : rows)
        if (SameMac(TextOf(c.szMac), d.mac)) return &c;
    for (const CamInfo& c : rows)
        if (!d.newMac.empty() && SameMac(TextOf(c.szMac), d.newMac) &&
            (TextOf(c.szIp) == d.tempIp || TextOf(c.szIp) == d.ownIp))
            return &c;
    return nullptr;
}

bool carriesMac(const std::vector<CamInfo>& rows, std::string_view mac) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const CamInfo& c) { return SameMac(TextOf(c.szMac), mac); });
}
}  // namespace

std::vector<RestoreOutcome> RestoreMovedDevices(CMoveJournal& journal,
                                                const std::vector<MovedDevice>& pending,
                                                const MaintenanceOptions& options,
                                                const std::string& localIp,
                                                const DeviceSearch& search) {
    std::vector<RestoreOutcome> outcomes;
    if (pending.empty()) return outcomes;
    MaintenanceOptions o = options;
    o.journal = nullptr;  // this pass writes the journal itself
    CSysUpdate job;
    job.SetOptions(o);
    SetText(job.m_updateInfo.szLocalIp, localIp);

    const std::vector<CamInfo> before = search ? search() : std::vector<CamInfo>{};
    bool sentAny = false;
    // Devices whose command server took set-network: the MAC to ask if it is not seen at home.
    std::vector<std::string> askByMac(pending.size());
    for (const MovedDevice& d : pending) {
        RestoreOutcome out{d, false, {}};
        const CamInfo* c = findDevice(before, d);
        if (c && TextOf(c->szIp) == d.ownIp) {
            out.restored = true;
        } else {
            const std::string at = c ? std::string(TextOf(c->szIp)) : d.tempIp;
            const std::string mac = c ? std::string(TextOf(c->szMac)) : d.mac;
            const int r = job.ModifyIPAddress(at, d.ownIp, d.mask, d.gateway);
            Trace("restore {}: set-network at {} to {} gave {}", mac, at, d.ownIp, r);
            if (r != kResultOk) {
                job.ModifyIPAddress_ByMac(d.ownIp, mac);
                // By the MAC its job was writing only when no listed device carries that MAC
                // elsewhere: a later run may have given it to another device.
                if (!c && !d.newMac.empty() && !carriesMac(before, d.newMac))
                    job.ModifyIPAddress_ByMac(d.ownIp, d.newMac);
            } else {
                askByMac[outcomes.size()] = mac;
            }
            sentAny = true;
        }
        outcomes.push_back(out);
    }
    if (sentAny) std::this_thread::sleep_for(o.moveWait);
    std::vector<CamInfo> after = sentAny && search ? search() : before;
    // A taken command is no proof: a broken command server keeps its address. Such a device is
    // asked by its MAC, as the job itself does, and searched for once more.
    bool askedAny = false;
    for (size_t k = 0; k < outcomes.size(); ++k) {
        if (askByMac[k].empty()) continue;
        const CamInfo* c = findDevice(after, outcomes[k].device);
        if (c && TextOf(c->szIp) == outcomes[k].device.ownIp) continue;
        Trace("restore {}: not home after set-network; asking it by MAC", askByMac[k]);
        job.ModifyIPAddress_ByMac(outcomes[k].device.ownIp, askByMac[k]);
        askedAny = true;
    }
    if (askedAny) {
        std::this_thread::sleep_for(o.moveWait);
        if (search) after = search();
    }
    for (RestoreOutcome& out : outcomes) {
        const CamInfo* c = findDevice(after, out.device);
        if (c) out.nowIp = TextOf(c->szIp);
        if (c && out.nowIp == out.device.ownIp) out.restored = true;
        if (out.restored) journal.Restored(out.device.mac, out.device.tempIp);
    }
    journal.Compact();
    return outcomes;
}

}  // namespace vexlor

// The IP change: the new address is asked on the wire before it is given, as a temporary one
// is, so that the tool never gives a device an address that a PC or a printer already holds.
#include "maintenance/address_probe.h"
#include "maintenance/address_scout.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "net/ipv4.h"
#include "trace/trace.h"

namespace vexlor {

int CSysUpdate::claimNewAddress() {
    const UpdateInfo& u = m_updateInfo;
    if (!m_options.addressCheck.enabled) return kResultOk;
    if (u.bDestPlanned) {
        const int r = claimTemporary();
        return r == kResultNoTemporary ? kResultNewAddressTaken : r;
    }
    const auto typed = ParseIpv4(TextOf(u.szDestIp));
    if (!typed) return kResultOther;
    if (TextOf(u.szDestIp) == TextOf(u.szSrcIp)) return kResultOk;  // it keeps its address
    const Ipv4Bytes asked[] = {*typed};
    const ProbeResult found = ProbeAddresses(asked, ScoutSettings(m_options)).front();
    if (FreeFor(found, TextOf(u.szSrcMac))) return kResultOk;
    Trace("CSysUpdate {}: the new address {} is taken ({} answers)", TextOf(u.szSrcMac),
          TextOf(u.szDestIp), found.use == AddressUse::Device ? "a device" : "a host");
    return kResultNewAddressTaken;
}

int CSysUpdate::runModifyIp() {
    const UpdateInfo& u = m_updateInfo;
    if (int bad = checkAddresses()) return bad;
    if (int r = claimNewAddress()) return r;
    if (StopRequested()) return kResultStopped;
    const int r = ModifyIPAddress(TextOf(u.szSrcIp), TextOf(u.szDestIp), TextOf(u.szMask),
                                  TextOf(u.szGateway));
    Trace("CSysUpdate::UpdateSystem----szSrcIp {} szDestIp {}", TextOf(u.szSrcIp),
          TextOf(u.szDestIp));
    return r;
}

}  // namespace vexlor

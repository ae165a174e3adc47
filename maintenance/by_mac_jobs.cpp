// Reboot, factory default and new address for a device whose address another listed device
// also reports (new cameras all sit on the factory address). A connection to that address
// reaches whichever device the PC's neighbour cache names, so these jobs never connect there:
// the device is reached by its MAC, or moved by its MAC to an address of its own first.
#include "discovery/search_codec.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "net/ipv4.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
// 0 when the record's four addresses are addresses and its MAC a MAC; else 59.
int checkRecord(const UpdateInfo& u) {
    for (std::string_view t :
         {TextOf(u.szDestIp), TextOf(u.szSrcIp), TextOf(u.szMask), TextOf(u.szGateway)})
        if (!ParseIpv4(t)) return kResultOther;
    return IsMacText(TextOf(u.szSrcMac)) ? kResultOk : kResultOther;
}
}  // namespace

int CSysUpdate::runRebootByMac() {
    if (int bad = checkSourceMac()) return bad;
    Trace("CSysUpdate {} shares {}: reboot by MAC", TextOf(m_updateInfo.szSrcMac),
          TextOf(m_updateInfo.szSrcIp));
    return SetReboot_ByMac(TextOf(m_updateInfo.szSrcMac));
}

int CSysUpdate::runDefaultByMac() {
    const UpdateInfo& u = m_updateInfo;
    if (int bad = checkRecord(u)) return bad;
    Trace("CSysUpdate {} shares {}: factory default at {}", TextOf(u.szSrcMac), TextOf(u.szSrcIp),
          TextOf(u.szDestIp));
    if (int r = moveToTemporary()) return r;
    const int r = StopRequested() ? kResultStopped : SetDefault(TextOf(u.szDestIp));
    // Its own settings back, as after an upgrade: the default may keep the network settings.
    restoreNetwork();
    return r;
}

int CSysUpdate::runModifyIpByMac() {
    const UpdateInfo& u = m_updateInfo;
    if (int bad = checkRecord(u)) return bad;
    if (int r = claimNewAddress()) return r;
    if (StopRequested()) return kResultStopped;
    Trace("CSysUpdate {} shares {}: moved by MAC to {}", TextOf(u.szSrcMac), TextOf(u.szSrcIp),
          TextOf(u.szDestIp));
    if (int r = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac))) return r;
    // Nothing goes over TCP before the device that answers at the new address is this one.
    const int c = pauseAndConfirm(m_options.addressCheck.confirm);
    if (c != kResultOk) {
        Trace("CSysUpdate {}: not confirmed at {} ({}); asking it by MAC to take {} again",
              TextOf(u.szSrcMac), TextOf(u.szDestIp), c, TextOf(u.szSrcIp));
        ModifyIPAddress_ByMac(TextOf(u.szSrcIp), TextOf(u.szSrcMac));
        return c;
    }
    // The set-network command at the new address confirms the move and sets the device's own
    // mask and gateway, as the command at its old address would have.
    const int r = ModifyIPAddress(TextOf(u.szDestIp), TextOf(u.szDestIp), TextOf(u.szMask),
                                  TextOf(u.szGateway));
    if (r != kResultOk) {
        Trace("CSysUpdate {}: set-network at {} gave {}; asking it by MAC to take {} again",
              TextOf(u.szSrcMac), TextOf(u.szDestIp), r, TextOf(u.szSrcIp));
        ModifyIPAddress_ByMac(TextOf(u.szSrcIp), TextOf(u.szSrcMac));
    }
    return r;
}

}  // namespace vexlor

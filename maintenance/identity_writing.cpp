// Identity writing: UID and MAC. A MAC is checked before anything is sent, so a job that
// refuses it has written nothing and left the device where it was.
#include "maintenance/command_codec.h"
#include "maintenance/mac_datagram.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
int writeUid(CSysUpdate& job, std::string_view ip) {
    const auto payload = BuildUidPayload(TextOf(job.m_updateInfo.szUID));
    return job.SendCommand(ip, kCmdWriteUid, payload);
}
int writeMac(CSysUpdate& job, std::string_view ip) {
    const auto payload = BuildMacPayload(TextOf(job.m_updateInfo.szNewMac));
    return job.SendCommand(ip, kCmdWriteMac, payload);
}
}  // namespace

int CSysUpdate::runUidMac() {
    const UpdateInfo& u = m_updateInfo;
    if (TextOf(u.szUID).empty()) return kResultBadUid;
    const int macCheck = CheckInvalidWithMACAddress(TextOf(u.szNewMac));
    if (macCheck == kResultMacCharacter) return macCheck;
    if (int bad = checkAddresses()) return bad;
    Trace("ModifyDeviceInfo SYSTEM_UID_MAC m_updateInfo.szUID({}) IP({}) 3", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    if (TextOf(u.szDestIp).empty()) {
        const int result = writeUid(*this, TextOf(u.szSrcIp));
        if (macCheck == kResultOk) m_nMacResult = writeMac(*this, TextOf(u.szSrcIp));
        return result;
    }
    if (int r = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac))) return r;
    std::this_thread::sleep_for(m_options.moveWait);
    const int result = writeUid(*this, TextOf(u.szDestIp));
    if (macCheck == kResultOk) m_nMacResult = writeMac(*this, TextOf(u.szDestIp));
    restoreNetwork();
    return result;
}

int CSysUpdate::runUid() {
    const UpdateInfo& u = m_updateInfo;
    if (TextOf(u.szUID).empty()) return kResultBadUid;
    if (int bad = checkAddresses()) return bad;
    Trace("ModifyDeviceInfo SYSTEM_UID m_updateInfo.szUID({}) IP({}) 1", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    const int moved = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac));
    Trace("ModifyDeviceInfo SYSTEM_UID m_updateInfo.szUID({}) IP({}) 2", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    if (moved) return moved;
    const int retUid = writeUid(*this, TextOf(u.szDestIp));
    Trace("ModifyDeviceInfo SYSTEM_UID m_updateInfo.szUID({}) IP({}) 4", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    restoreNetwork();
    Trace(
        "ModifyDeviceInfo UID retUID({}) szSrcMac({}) nRet({}) m_updateInfo.szUID({}) IP({}  {}  "
        "{})",
        retUid, TextOf(u.szSrcMac), 0, TextOf(u.szUID), TextOf(u.szSrcIp), TextOf(u.szMask),
        TextOf(u.szGateway));
    return retUid;
}

int CSysUpdate::runMac() {
    const UpdateInfo& u = m_updateInfo;
    if (int check = CheckInvalidWithMACAddress(TextOf(u.szNewMac))) return check;
    if (int bad = checkAddresses()) return bad;
    const int moved = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac));
    Trace("SYSTEM_MAC ModifyIPAddress_ByMac(destIP({}) srcIP({})) nRet({}) szSrcMac({})",
          TextOf(u.szDestIp), TextOf(u.szSrcIp), moved, TextOf(u.szSrcMac));
    if (moved) return moved;
    const int retMac = writeMac(*this, TextOf(u.szDestIp));
    Trace("SYSTEM_MAC nCheckMac({}) retMAC({})", 0, retMac);
    restoreNetwork();
    return retMac;
}

}  // namespace vexlor

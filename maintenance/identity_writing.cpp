// Identity writing: UID and MAC. Both the MAC to write and the device's own MAC are checked
// before anything is sent, so a job that refuses them has written nothing and left the device
// where it was. A MAC that was not written fails the job: the UID writer marks a row as used
// only after a job that wrote everything.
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
// The write's own code; also kept in m_nMacResult for the owner.
int writeMac(CSysUpdate& job, std::string_view ip) {
    const auto payload = BuildMacPayload(TextOf(job.m_updateInfo.szNewMac));
    const int r = job.SendCommand(ip, kCmdWriteMac, payload);
    if (r != kResultOk) Trace("write MAC to {} gave {}", ip, r);
    job.m_nMacResult = r;
    return r;
}
}  // namespace

int CSysUpdate::runUidMac() {
    const UpdateInfo& u = m_updateInfo;
    if (TextOf(u.szUID).empty()) return kResultBadUid;
    if (int check = CheckInvalidWithMACAddress(TextOf(u.szNewMac))) return check;
    if (int bad = checkAddresses()) return bad;
    Trace("ModifyDeviceInfo SYSTEM_UID_MAC m_updateInfo.szUID({}) IP({}) 3", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    if (TextOf(u.szDestIp).empty()) {
        const int result = writeUid(*this, TextOf(u.szSrcIp));
        writeMac(*this, TextOf(u.szSrcIp));
        return result;
    }
    if (int bad = checkSourceMac()) return bad;
    if (int r = moveToTemporary()) return r;
    if (StopRequested()) {
        restoreNetwork();
        return kResultStopped;
    }
    const int result = writeUid(*this, TextOf(u.szDestIp));
    writeMac(*this, TextOf(u.szDestIp));
    restoreNetwork();
    return result;
}

int CSysUpdate::runUid() {
    const UpdateInfo& u = m_updateInfo;
    if (TextOf(u.szUID).empty()) return kResultBadUid;
    if (int bad = checkAddresses()) return bad;
    if (int bad = checkSourceMac()) return bad;
    Trace("ModifyDeviceInfo SYSTEM_UID m_updateInfo.szUID({}) IP({}) 1", TextOf(u.szUID),
          TextOf(u.szSrcIp));
    const int moved = moveToTemporary();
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
    if (int bad = checkSourceMac()) return bad;
    const int moved = moveToTemporary();
    Trace("SYSTEM_MAC ModifyIPAddress_ByMac(destIP({}) srcIP({})) nRet({}) szSrcMac({})",
          TextOf(u.szDestIp), TextOf(u.szSrcIp), moved, TextOf(u.szSrcMac));
    if (moved) return moved;
    // The write's own code (29, 30...) is this type's result, as it always was.
    const auto payload = BuildMacPayload(TextOf(u.szNewMac));
    const int retMac = SendCommand(TextOf(u.szDestIp), kCmdWriteMac, payload);
    Trace("SYSTEM_MAC nCheckMac({}) retMAC({})", 0, retMac);
    restoreNetwork();
    return retMac;
}

}  // namespace vexlor

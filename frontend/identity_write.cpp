/*
 * Turns an operator's typed UID and/or MAC for one listed device into a ready request or a
 * refusal. PrepareIdentityWrite builds the request from the device row, fills only the fields the
 * kind writes, and validates the typed values. It then asks DestinationFor where the device can be
 * reached. DestinationFor keeps the device's own address when it can, and otherwise picks a
 * temporary address through CheckedUidDestAddress that avoids the adapter's address, its gateway
 * and the caller's taken list.
 */
#include "frontend/identity_write.h"

#include "discovery/device_marks.h"
#include "frontend/device_lookup.h"
#include "maintenance/device_request.h"
#include "maintenance/mac_datagram.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "uidwriter/dest_address.h"

namespace vexlor::frontend {

namespace {
// Maps each kind to its update type; the trailing return covers values outside the enumeration and
// treats them as a combined write.
int32_t updateType(IdentityKind kind) {
    switch (kind) {
        case IdentityKind::UidAndMac:
            return SYSTEM_UID_MAC;
        case IdentityKind::Uid:
            return SYSTEM_UID;
        case IdentityKind::Mac:
            return SYSTEM_MAC;
    }
    return SYSTEM_UID_MAC;
}

}  // namespace

IdentityDestination DestinationFor(const std::vector<CamInfo>& devices, size_t row, bool move,
                                   const NetCardEntry& adapter, int lang,
                                   const std::vector<std::string>& taken) {
    // At its own address only when no other listed device answers there: the identity would
    // otherwise go into whichever device the connection reaches.
    // Moved too when its own address lies outside the adapter's subnet: nothing reaches it there.
    const bool outside =
        OutsideSubnet(TextOf(devices.at(row).szIp), adapter.strIp, adapter.strMask);
    // An empty destination means the device is reached at its own address, which needs all three:
    // not moved, inside the subnet, and no other listed device at that address.
    if (!move && !outside && !SharesAddress(devices, row)) return {};
    // The adapter and gateway go first and the caller's addresses follow, so none of them can be
    // handed out as a temporary address.
    std::vector<std::string> inUse = {adapter.strIp, adapter.strGateway};
    inUse.insert(inUse.end(), taken.begin(), taken.end());
    const DestAddress dest =
        CheckedUidDestAddress(devices, row, inUse, adapter.strIp, adapter.strMask);
    // A non-empty address means a free one was found; otherwise dest.refusal holds the reason,
    // which is wrapped with the device's MAC in the chosen language.
    if (!dest.address.empty()) return {dest.address, {}};
    const std::string who(TextOf(devices.at(row).szMac));
    return {{},
            {RefusalKind::NoTemporaryAddress,
             lang == kLangChinese ? "设备 " + who + " 没有可用的临时地址：" + dest.refusal
                                  : "No temporary address for " + who + ": " + dest.refusal + "."}};
}

IdentityWrite PrepareIdentityWrite(const std::vector<CamInfo>& devices, size_t row,
                                   IdentityKind kind, std::string_view uid, std::string_view mac,
                                   const NetCardEntry& adapter, int lang,
                                   const std::vector<std::string>& taken) {
    IdentityWrite out;
    const CamInfo& device = devices.at(row);
    out.request = RequestForDevice(device, updateType(kind), adapter.strIp, adapter.strMask,
                                   int32_t(row), int32_t(lang));
    // A MAC-only write clears the UID field and a UID-only write clears the new MAC field, so the
    // request carries only what the kind names.
    SetText(out.request.szUID, kind == IdentityKind::Mac ? std::string_view{} : uid);
    SetText(out.request.szNewMac, kind == IdentityKind::Uid ? std::string_view{} : mac);
    // Checked before anything is logged or sent: the job would refuse them the same way.
    if (kind != IdentityKind::Mac && uid.empty()) out.code = kResultBadUid;
    // The MAC is checked only when the UID passed, so at most one code is set and the first
    // failure decides the refusal.
    if (kind != IdentityKind::Uid && out.code == 0) out.code = CheckInvalidWithMACAddress(mac);
    if (out.code != 0) {
        // Any nonzero code other than the bad-UID code is reported as an invalid MAC, with the
        // text the language table holds for that code.
        out.refusal = {
            out.code == kResultBadUid ? RefusalKind::InvalidUid : RefusalKind::InvalidMac,
            std::string(GetLangText(out.code, lang))};
        return out;
    }
    const IdentityDestination dest =
        DestinationFor(devices, row, kind != IdentityKind::UidAndMac, adapter, lang, taken);
    if (dest.refusal) {
        out.code = kResultNoTemporary;
        out.refusal = dest.refusal;
        return out;
    }
    // Set only after every check has passed; an empty address here means the device keeps its own
    // address.
    SetText(out.request.szDestIp, dest.address);
    return out;
}

}  // namespace vexlor::frontend

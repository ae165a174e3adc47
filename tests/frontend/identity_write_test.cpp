// Typed identity writes and restarts as every front end prepares them.
#include "frontend/identity_write.h"

#include <gtest/gtest.h>

#include "frontend/device_restart.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

CamInfo Device(const char* mac, const char* ip) {
    CamInfo c{};
    SetText(c.szMac, mac);
    SetText(c.szIp, ip);
    SetText(c.szMask, "255.255.255.0");
    SetText(c.szGateway, "192.168.1.1");
    return c;
}

// Rows 1 and 2 answer at one address; row 3's address is not one.
const std::vector<CamInfo> kDevices = {
    Device("02:00:00:00:00:01", "192.168.1.10"), Device("02:00:00:00:00:02", "192.168.1.20"),
    Device("02:00:00:00:00:03", "192.168.1.20"), Device("02:00:00:00:00:04", "nowhere")};
const NetCardEntry kAdapter{"eth0", "192.168.1.2", "255.255.255.0", "192.168.1.1", "", ""};

TEST(IdentityWrite, RequestsAndRefusals) {
    struct Case {
        const char* name;
        IdentityKind kind;
        size_t row;
        const char* uid;
        const char* mac;
        int lang;
        RefusalKind refusal;
        const char* destIp;  // for the request
        const char* text;    // for the refusal: in it
    } cases[] = {
        {"both at its own address", IdentityKind::UidAndMac, 0, "U-1", "00:1A:2B:3C:4D:5E",
         kLangEnglish, RefusalKind::None, "", ""},
        {"both where the address is shared", IdentityKind::UidAndMac, 1, "U-1", "00:1A:2B:3C:4D:5E",
         kLangEnglish, RefusalKind::None, "192.168.1.207", ""},
        {"a UID is written at a temporary address", IdentityKind::Uid, 0, "U-1", "", kLangEnglish,
         RefusalKind::None, "192.168.1.206", ""},
        {"so is a MAC", IdentityKind::Mac, 0, "", "00:1A:2B:3C:4D:5E", kLangEnglish,
         RefusalKind::None, "192.168.1.206", ""},
        {"empty UID", IdentityKind::Uid, 0, "", "", kLangChinese, RefusalKind::InvalidUid, "",
         "烧录失败"},
        {"short MAC", IdentityKind::Mac, 0, "", "00:1A:2B:3C:4D", kLangEnglish,
         RefusalKind::InvalidMac, "", "length"},
        {"MAC with a wrong character", IdentityKind::UidAndMac, 0, "U-1", "00:1A:2B:3C:4D:ZZ",
         kLangEnglish, RefusalKind::InvalidMac, "", "invalid"},
        {"no temporary address", IdentityKind::Uid, 3, "U-1", "", kLangEnglish,
         RefusalKind::NoTemporaryAddress, "", "02:00:00:00:00:04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityWrite w =
            PrepareIdentityWrite(kDevices, c.row, c.kind, c.uid, c.mac, kAdapter, c.lang);
        EXPECT_EQ(RefusalName(w.refusal.kind), std::string(RefusalName(c.refusal)));
        if (w.refusal) {
            EXPECT_NE(w.refusal.text.find(c.text), std::string::npos) << w.refusal.text;
            continue;
        }
        const UpdateInfo& u = w.request;
        EXPECT_EQ(TextOf(u.szDestIp), c.destIp);
        EXPECT_EQ(TextOf(u.szSrcMac), TextOf(kDevices[c.row].szMac));
        EXPECT_EQ(TextOf(u.szSrcIp), TextOf(kDevices[c.row].szIp));
        EXPECT_EQ(TextOf(u.szLocalIp), kAdapter.strIp);
        EXPECT_EQ(TextOf(u.szUID), c.uid);
        EXPECT_EQ(TextOf(u.szNewMac), c.mac);
        EXPECT_EQ(u.nUpdateType, c.kind == IdentityKind::UidAndMac ? SYSTEM_UID_MAC
                                 : c.kind == IdentityKind::Uid     ? SYSTEM_UID
                                                                   : SYSTEM_MAC);
        EXPECT_EQ(u.nIndex, int32_t(c.row));
    }
}

TEST(IdentityWrite, ARunningJobsAddressIsNotHandedOutAgain) {
    const IdentityWrite w = PrepareIdentityWrite(kDevices, 0, IdentityKind::Uid, "U-1", "",
                                                 kAdapter, kLangEnglish, {"192.168.1.206"});
    EXPECT_EQ(TextOf(w.request.szDestIp), "192.168.1.207");
}

// A restart reaches a device that shares its address by its MAC, never by a connection; so
// does one outside the adapter's subnet, where no connection reaches it.
TEST(DeviceRestart, ByMacWhereTheAddressIsSharedOrOutOfReach) {
    std::vector<CamInfo> devices = kDevices;
    devices.push_back(Device("02:00:00:00:00:05", "10.7.7.10"));
    for (size_t row : {0, 1, 2, 4}) {
        const UpdateInfo u = RestartRequest(devices, row, &kAdapter, kLangEnglish);
        EXPECT_EQ(u.nUpdateType, SYSTEM_REBOOT);
        EXPECT_EQ(u.bByMac, row == 0 ? 0 : 1) << row;
        EXPECT_EQ(TextOf(u.szDestIp), "");
        EXPECT_EQ(TextOf(u.szSrcMac), TextOf(devices[row].szMac));
    }
    EXPECT_EQ(RestartRequest(devices, 4, nullptr, kLangEnglish).bByMac, 0);  // no adapter known
}

// A device in another subnet gets its identity at a temporary address formed from the
// adapter's address (its own subnet is out of reach), even when it would otherwise be written
// at its own address.
TEST(IdentityWrite, OutsideTheAdaptersSubnetTheTemporaryAddressIsTheAdapters) {
    std::vector<CamInfo> devices = kDevices;
    devices.push_back(Device("02:00:00:00:00:05", "10.7.7.10"));
    for (IdentityKind kind : {IdentityKind::UidAndMac, IdentityKind::Uid, IdentityKind::Mac}) {
        const IdentityWrite w = PrepareIdentityWrite(devices, 4, kind, "U-5", "00:1A:2B:3C:4D:5F",
                                                     kAdapter, kLangEnglish, {});
        EXPECT_EQ(w.code, 0);
        EXPECT_EQ(TextOf(w.request.szDestIp), "192.168.1.210") << int(kind);
        EXPECT_EQ(TextOf(w.request.szLocalMask), "255.255.255.0");
    }
    // Inside the subnet nothing changes: both at its own address.
    EXPECT_EQ(TextOf(PrepareIdentityWrite(devices, 0, IdentityKind::UidAndMac, "U-1",
                                          "00:1A:2B:3C:4D:5E", kAdapter, kLangEnglish, {})
                         .request.szDestIp),
              "");
}

}  // namespace
}  // namespace vexlor::frontend

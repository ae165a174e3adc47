// The UID writer's core rules: temporary addresses, list rows and the typed identity log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "pool/identity_log.h"
#include "uidwriter/dest_address.h"
#include "uidwriter/typed_identity_log.h"
#include "uidwriter/uid_search.h"

namespace vexlor {
namespace {

CamInfo Device(const char* ip, const char* mac, const char* uid = "qk00000000") {
    CamInfo c{};
    std::strncpy(c.szIp, ip, sizeof c.szIp - 1);
    std::strncpy(c.szMac, mac, sizeof c.szMac - 1);
    std::strncpy(c.szUID, uid, sizeof c.szUID - 1);
    return c;
}

std::vector<std::string> AllOf206To254() {
    std::vector<std::string> all;
    for (int n = 206; n <= 254; ++n) all.push_back("10.0.0." + std::to_string(n));
    return all;
}

// Devices that already stand on each other's rule addresses (.206 + row), in a cycle: each
// takes the next free address instead of all being refused pass after pass.
TEST(UidDestAddress, DevicesOnEachOthersAddressesAllGetOne) {
    const char* ips[] = {"10.0.0.211", "10.0.0.206", "10.0.0.210", "10.0.0.209", "10.0.0.207"};
    std::vector<CamInfo> list;
    for (int i = 0; i < 5; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", i);
        list.push_back(Device(ips[i], mac));
    }
    std::vector<std::string> planned;  // as one pass plans them
    for (size_t row = 0; row < list.size(); ++row) {
        const DestAddress d = CheckedUidDestAddress(list, row, planned);
        ASSERT_FALSE(d.address.empty()) << "row " << row << ": " << d.refusal;
        for (const CamInfo& c : list)
            if (FieldText(c.szMac) != FieldText(list[row].szMac))
                EXPECT_NE(FieldText(c.szIp), d.address);
        EXPECT_EQ(std::count(planned.begin(), planned.end(), d.address), 0);
        planned.push_back(d.address);
    }
}

TEST(UidDestAddress, RowRuleAndItsRefusals) {
    EXPECT_EQ(UidDestAddress("192.168.1.64", 0), "192.168.1.206");
    EXPECT_EQ(UidDestAddress("10.0.0.5", 2), "10.0.0.208");
    EXPECT_EQ(UidDestAddress("nodot", 1), "207");
    EXPECT_EQ(UidDestAddress("10.0.0.5", 60), "10.0.0.266");  // the bare rule

    std::vector<CamInfo> list;
    for (int i = 0; i < 60; ++i) {
        char ip[16], mac[18];
        std::snprintf(ip, sizeof ip, "10.0.0.%d", 10 + i);
        std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", i);
        list.push_back(Device(ip, mac));
    }
    list[3] = Device("10.0.0.207", "02:00:00:00:00:99");  // stands on row 1's address
    list[5] = Device("10.0.0.211", "02:00:00:00:00:05");  // moved there by an interrupted job
    struct Case {
        size_t row;
        std::vector<std::string> taken;
        std::string want;  // empty: refused
    } cases[] = {
        {0, {}, "10.0.0.206"},
        {1, {}, "10.0.0.208"},              // another listed device uses .207
        {2, {"10.0.0.208"}, "10.0.0.209"},  // the adapter, the gateway or a job
        {5, {}, "10.0.0.211"},              // the device itself stands there
        {48, {}, "10.0.0.254"},
        {48, {"10.0.0.254"}, "10.0.0.206"},  // from .206 again after .254
        {49, {}, "10.0.0.206"},              // .255 and above are never handed out
        {59, {"10.0.0.206", "10.0.0.208"}, "10.0.0.209"},
        {0, AllOf206To254(), ""},  // nothing free: refused
    };
    for (const Case& c : cases) {
        const DestAddress d = CheckedUidDestAddress(list, c.row, c.taken);
        EXPECT_EQ(d.address, c.want) << "row " << c.row;
        EXPECT_EQ(d.refusal.empty(), !c.want.empty()) << "row " << c.row << ": " << d.refusal;
    }
    list[7] = Device("fe80::1", "02:00:00:00:00:07");
    EXPECT_TRUE(CheckedUidDestAddress(list, 7, {}).address.empty());
    // Outside the adapter's subnet the address comes from the adapter's; the adapter's
    // subnet is checked like the device's own.
    list[3] = Device("172.16.9.5", "02:00:00:00:00:03");
    EXPECT_EQ(CheckedUidDestAddress(list, 3, {}, "10.0.0.2", "255.255.255.0").address,
              "10.0.0.209");
    EXPECT_EQ(CheckedUidDestAddress(list, 3, {}, "172.16.9.2", "255.255.255.0").address,
              "172.16.9.209");
    EXPECT_EQ(CheckedUidDestAddress(list, 3, {"10.0.0.209"}, "10.0.0.2", "255.255.255.0").address,
              "10.0.0.210");
}

TEST(UidListRow, SixColumnsWithReleaseDate) {
    CamInfo c = Device("10.0.0.5", "02:00:00:00:00:01", "QK-1");
    std::strcpy(c.szDevType, "IPC");
    c.nYear = 2015, c.nMonth = 7, c.nDay = 23, c.nHour = 4, c.nMinute = 5, c.nSecond = 9;
    const auto row = UidListRow(c, 2);
    EXPECT_EQ(row, (std::array<std::string, 6>{"3", "QK-1", "10.0.0.5", "02:00:00:00:00:01", "IPC",
                                               "2015-07-23 04:05:09"}));
    std::memset(c.szUID, 'U', sizeof c.szUID);  // a full field without its NUL
    EXPECT_EQ(UidListRow(c, 0)[1], std::string(32, 'U'));
}

// Typed identity writes (no workbook row) go to the user's own log: a line before the job,
// one with its result; only what each type writes; nothing started when the log is missing.
TEST(TypedIdentityLog, LinesBeforeAndAfterOnlyWhatTheTypeWrites) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vexlor-typed-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(dir);
#ifndef _WIN32
    ::setenv("XDG_STATE_HOME", dir.string().c_str(), 1);
    EXPECT_EQ(TypedIdentityLogPath(), dir / "vexlor" / "typed-identities.log.csv");
    ::unsetenv("XDG_STATE_HOME");
#endif

    CTypedIdentityLog log(dir / "vexlor" / "typed.log.csv");
    struct Case {
        int32_t type;
        const char *uid, *mac;  // what the line holds
    };
    for (const Case& c :
         {Case{SYSTEM_UID, "TYPED-UID-1", ""}, Case{SYSTEM_MAC, "", "00:1A:2B:00:00:07"},
          Case{SYSTEM_UID_MAC, "TYPED-UID-1", "00:1A:2B:00:00:07"}}) {
        UpdateInfo u = MakeUpdateInfo();
        u.nUpdateType = c.type;
        SetText(u.szUID, "TYPED-UID-1");
        SetText(u.szNewMac, "00:1A:2B:00:00:07");
        SetText(u.szSrcMac, "02:00:00:00:00:09");
        SetText(u.szSrcIp, "10.0.0.9");
        ASSERT_TRUE(log.Started(u)) << log.Error();
        ASSERT_TRUE(log.Ended(u, c.type == SYSTEM_MAC ? 30 : 0, "text, with a comma"))
            << log.Error();
    }
    IdentityLogReader reader;
    std::vector<LogEntry> lines;
    std::string error;
    ASSERT_TRUE(reader.ReadNew(log.Path(), lines, error)) << error;
    ASSERT_EQ(lines.size(), 6u);
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k));
        const LogEntry& e = lines[k];
        EXPECT_EQ(e.event, log_event::kTyped);
        EXPECT_EQ(e.row, -1);
        EXPECT_EQ(e.deviceMac, "02:00:00:00:00:09");
        EXPECT_EQ(e.deviceIp, "10.0.0.9");
        EXPECT_EQ(e.result, k % 2 == 0 ? kNoResult : k == 3 ? 30 : 0);
        if (k % 2) EXPECT_EQ(e.text, "text, with a comma");
    }
    EXPECT_EQ(lines[0].mac, "");
    EXPECT_EQ(lines[0].uid, "TYPED-UID-1");
    EXPECT_EQ(lines[2].uid, "");
    EXPECT_EQ(lines[2].mac, "00:1A:2B:00:00:07");
    EXPECT_EQ(lines[4].uid, "TYPED-UID-1");
    EXPECT_EQ(lines[4].mac, "00:1A:2B:00:00:07");

    // No state folder, or a log that cannot be written: refused, with a reason.
    CTypedIdentityLog none{std::filesystem::path()};
    EXPECT_FALSE(none.Started(MakeUpdateInfo()));
    EXPECT_FALSE(none.Error().empty());
    std::filesystem::create_directories(dir / "blocked.csv");  // a folder where the file goes
    CTypedIdentityLog blocked(dir / "blocked.csv");
    EXPECT_FALSE(blocked.Started(MakeUpdateInfo()));
    EXPECT_FALSE(blocked.Error().empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexlor

/*
 * Tests how CDeviceList merges discovery replies: under ByMac a MAC already listed updates its row
 * in place, under ByMacAndIp a row is the same only when both MAC and IP match. m_replyCodes runs
 * parallel to m_CamInfos and keeps the code of the last reply for each row. IsIpInList compares
 * addresses ignoring letter case and can be limited to a number of leading rows.
 */
#include "discovery/device_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexlor {
namespace {

// Builds a reply with only MAC, IP and version set and everything else zero; strcpy needs each
// string to fit its field.
CamInfo record(const char* mac, const char* ip, const char* version = "v1") {
    CamInfo c{};
    std::strcpy(c.szMac, mac);
    std::strcpy(c.szIp, ip);
    std::strcpy(c.szVersion, version);
    return c;
}

TEST(DeviceList, MainWindowMergesByMac) {
    CDeviceList list(MergeRule::ByMac);
    // The second argument is the reply code, stored in m_replyCodes at the row's index.
    list.MergeCamInfo(record("AA", "10.0.0.1"), 0xB3);
    list.MergeCamInfo(record("BB", "10.0.0.2"), 0xB3);
    list.MergeCamInfo(record("AA", "10.0.0.9", "v2"), 0xC3);  // answers again, new address
    list.MergeCamInfo(record("CC", "10.0.0.3"), 0xB3);
    list.MergeCamInfo(record("aa", "10.0.0.4"), 0xB3);  // MACs compare exactly
    ASSERT_EQ(list.m_CamInfos.size(), 4u);
    EXPECT_STREQ(list.m_CamInfos[0].szIp, "10.0.0.9");  // keeps its place, shows the last reply
    EXPECT_STREQ(list.m_CamInfos[0].szVersion, "v2");
    EXPECT_EQ(list.m_replyCodes[0], 0xC3);
    EXPECT_STREQ(list.m_CamInfos[1].szMac, "BB");
    EXPECT_STREQ(list.m_CamInfos[2].szMac, "CC");
    EXPECT_STREQ(list.m_CamInfos[3].szMac, "aa");
}

TEST(DeviceList, UidWriterMergesByMacAndIp) {
    CDeviceList list(MergeRule::ByMacAndIp);
    // The same MAC with a new IP makes a second row under this rule; the same MAC and IP replaces
    // the first row.
    list.MergeCamInfo(record("AA", "10.0.0.1"));
    list.MergeCamInfo(record("AA", "10.0.0.2"));
    list.MergeCamInfo(record("AA", "10.0.0.1", "v2"));
    ASSERT_EQ(list.m_CamInfos.size(), 2u);
    EXPECT_STREQ(list.m_CamInfos[0].szVersion, "v2");
    EXPECT_STREQ(list.m_CamInfos[1].szIp, "10.0.0.2");
}

TEST(DeviceList, IsIpInListLooksAtShownRowsOnly) {
    CDeviceList list;
    // An empty list matches nothing.
    EXPECT_FALSE(list.IsIpInList("10.0.0.1"));
    list.MergeCamInfo(record("AA", "10.0.0.1"));
    list.MergeCamInfo(record("BB", "Host.Local"));
    EXPECT_TRUE(list.IsIpInList("10.0.0.1"));
    EXPECT_TRUE(list.IsIpInList("host.local"));  // letter case ignored
    EXPECT_FALSE(list.IsIpInList("10.0.0.10"));
    // The second argument is how many leading rows are searched: 1 covers only row 0, 0 covers
    // none, and 99, past the end, covers both rows.
    EXPECT_FALSE(list.IsIpInList("Host.Local", 1));  // only the first row is shown
    EXPECT_FALSE(list.IsIpInList("10.0.0.1", 0));
    EXPECT_TRUE(list.IsIpInList("host.local", 99));
}

}  // namespace
}  // namespace vexlor

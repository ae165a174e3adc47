/*
 * Tests MarkDevices, which gives each device two flags: sharedIp when another device in the list
 * has the same address, and outsideSubnet when its address is not in the adapter's subnet. It also
 * tests the subnet comparison itself and the order adapters are shown to the user in.
 */
#include "discovery/device_marks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "discovery/adapter_order.h"

namespace vexlor {
namespace {

// strncpy leaves the last byte of the zeroed field as the terminator.
CamInfo at(const char* ip) {
    CamInfo c{};
    std::strncpy(c.szIp, ip, sizeof c.szIp - 1);
    return c;
}

TEST(DeviceMarks, SharedAddressesAndOutsideTheSubnet) {
    const std::vector<CamInfo> devices = {at("192.168.1.168"), at("192.168.1.10"),
                                          at("192.168.1.168"), at("10.1.1.168"),
                                          at("192.168.1.168")};
    const auto marks = MarkDevices(devices, "192.168.1.100", "255.255.255.0");
    const std::vector<DeviceMarks> expected = {
        {true, false}, {false, false}, {true, false}, {false, true}, {true, false}};
    EXPECT_EQ(marks, expected);
    // Without a valid adapter there is no subnet to compare with; shared addresses still show.
    const auto noAdapter = MarkDevices(devices, "", "");
    EXPECT_FALSE(noAdapter[3].outsideSubnet);
    EXPECT_TRUE(noAdapter[4].sharedIp);
    EXPECT_TRUE(MarkDevices({}, "192.168.1.100", "255.255.255.0").empty());
}

TEST(DeviceMarks, SubnetComparison) {
    EXPECT_TRUE(InSameSubnet("127.77.0.1", "127.0.0.1", "255.0.0.0"));
    EXPECT_FALSE(InSameSubnet("192.168.2.1", "192.168.1.100", "255.255.255.0"));
    EXPECT_TRUE(InSameSubnet("192.168.2.1", "192.168.1.100", "255.255.0.0"));
    // A mask that does not parse gives false, not a match.
    EXPECT_FALSE(InSameSubnet("192.168.1.1", "192.168.1.100", "bad"));
}

TEST(AdapterOrder, RealAdaptersFirstLoopbackLast) {
    std::vector<NetCardEntry> system = {{"lo", "127.0.0.1", "255.0.0.0", "", "", ""},
                                        {"eth0", "192.168.1.100", "255.255.255.0", "", "", ""},
                                        {"wlan0", "10.0.0.5", "255.255.255.0", "", "", ""}};
    const auto ordered = OrderAdaptersForUser(system);
    ASSERT_EQ(ordered.size(), 3u);
    // eth0 and wlan0 keep their system order ahead of lo, which moves to the end; a list holding
    // only lo is returned as it is.
    EXPECT_EQ(ordered[0].strDescription, "eth0");
    EXPECT_EQ(ordered[1].strDescription, "wlan0");
    EXPECT_EQ(ordered[2].strDescription, "lo");
    EXPECT_EQ(OrderAdaptersForUser({system[0]})[0].strDescription, "lo");
}

}  // namespace
}  // namespace vexlor

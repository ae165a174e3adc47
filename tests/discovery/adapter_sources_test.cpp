/*
 * Tests that default gateways of one interface are read from routing table text, that IPv4
 * nameservers are read from resolver configuration text, and that CNetCardInfo lists loopback and
 * appends to the list on every call.
 */
#include "discovery/adapter_sources.h"

#include <gtest/gtest.h>

#include "discovery/net_card_info.h"

namespace vexlor {
namespace {

constexpr const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth1\t00000000\t0133A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0032A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\t0132A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t0232A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
    "eth2\t00000000\tzz\t0003\n";

TEST(AdapterSources, DefaultGatewaysOfOneInterface) {
    // Only eth0 rows with destination 00000000 count: the subnet route with flags 0001 is left out
    // and both default routes are kept.
    EXPECT_EQ(ParseDefaultGateways(kRoutes, "eth0"),
              (std::vector<std::string>{"192.168.50.1", "192.168.50.2"}));
    EXPECT_EQ(ParseDefaultGateways(kRoutes, "eth1"), (std::vector<std::string>{"192.168.51.1"}));
    // eth2's gateway zz is not hex and its row is short, so it gives nothing.
    EXPECT_TRUE(ParseDefaultGateways(kRoutes, "eth2").empty());
    EXPECT_TRUE(ParseDefaultGateways(kRoutes, "lo").empty());
    EXPECT_TRUE(ParseDefaultGateways("", "eth0").empty());
}

TEST(AdapterSources, ResolverServers) {
    EXPECT_EQ(ParseResolvConf("# comment\nsearch lan\nnameserver 10.0.0.53\nnameserver ::1\n"
                              "nameserver 8.8.4.4 \noptions ndots:1\n"),
              (std::vector<std::string>{"10.0.0.53", "8.8.4.4"}));
    EXPECT_TRUE(ParseResolvConf("").empty());
}

TEST(NetCardInfo, LoopbackIsListedAndCallsAppend) {
    std::vector<NetCardEntry> list;
    ASSERT_TRUE(CNetCardInfo().GetNetCardInfo(list));
    size_t first = list.size();
    auto lo = std::find_if(list.begin(), list.end(),
                           [](const NetCardEntry& e) { return e.strIp == "127.0.0.1"; });
    ASSERT_NE(lo, list.end());
    EXPECT_EQ(lo->strMask, "255.0.0.0");
    EXPECT_EQ(lo->strGateway, "");
    ASSERT_TRUE(CNetCardInfo().GetNetCardInfo(list));
    ASSERT_EQ(list.size(), 2 * first);  // a second call appends every adapter again
    for (size_t i = 0; i < first; ++i) EXPECT_EQ(list[i].strIp, list[first + i].strIp);
}

}  // namespace
}  // namespace vexlor

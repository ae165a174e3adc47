/*
 * Checks ParseFleetFile, which turns a JSON fleet description into listen options and a list of
 * device configurations. Keys left out take defaults. Bad input gives no result and fills the
 * reason string.
 */
#include <gtest/gtest.h>

#include "sim/fleet_file.h"

namespace vexlor::sim {
namespace {

TEST(FleetFile, DevicesTakeDefaultsForMissingKeys) {
    std::string why;
    auto d = ParseFleetFile(R"({"listen": "0.0.0.0", "spread_ms": 50, "devices": [
        {"ip": "10.1.2.3", "long": true, "fault": "duplicate", "broadcast_reply": true},
        {"ip": "10.1.2.4", "mac": "AA:BB:CC:DD:EE:FF", "block": 104}]})",
                            &why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->options.listenAddress, "0.0.0.0");
    EXPECT_EQ(d->options.spread.count(), 50);
    ASSERT_EQ(d->devices.size(), 2u);
    EXPECT_EQ(d->devices[0].mac, "02:00:0a:01:02:03");  // derived from the address
    EXPECT_TRUE(d->devices[0].longReply);
    EXPECT_TRUE(d->devices[0].broadcastReply);
    EXPECT_EQ(d->devices[0].searchFault, SearchFault::Duplicate);
    EXPECT_EQ(d->devices[1].mac, "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(d->devices[1].blockLength, 104u);
    EXPECT_EQ(d->devices[1].type, DeviceConfig{}.type);
}

TEST(FleetFile, BadDescriptionsAreRefusedWithAReason) {
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {"not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"devices": [{"ip": "10.1.2.300"}]})", "bad device address"},
        {R"({"devices": [{"fault": "melted"}]})", "unknown fault"},
        {R"({"devices": [{"block": 4000000000}]})", "96 or 104"},
        {R"({"devices": [{"ip": 7}]})", "type"},
    };
    // Each reason only has to contain its fragment. For example, a block of 4000000000 must be
    // refused with text naming the allowed lengths 96 or 104.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseFleetFile(c.json, &why)) << c.json;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.json << ": " << why;
    }
}

}  // namespace
}  // namespace vexlor::sim

// Finding named devices among the listed ones: by MAC in either case, by address only where
// one device answers there.
#include "frontend/device_lookup.h"

#include "discovery/device_marks.h"

#include <gtest/gtest.h>

#include "maintenance/update_info.h"
#include "tests/frontend/listed_device.h"

namespace vexlor::frontend {
namespace {

TEST(DeviceLookup, NamesFindTheirDevicesOrSayWhyNot) {
    const std::vector<CamInfo> devices = {ListedDevice("10.0.0.5", "aa:bb:cc:00:00:01"),
                                          ListedDevice("10.0.0.7", "aa:bb:cc:00:00:02"),
                                          ListedDevice("10.0.0.7", "aa:bb:cc:00:00:03")};
    struct Case {
        std::vector<std::string> names;
        std::vector<size_t> rows;
        std::vector<RefusalKind> refusals;
    } cases[] = {
        {{"10.0.0.5"}, {0}, {}},
        {{"AA:BB:CC:00:00:03"}, {2}, {}},
        {{"aa:bb:cc:00:00:01", "10.0.0.5", "AA:BB:CC:00:00:01"}, {0}, {}},  // once
        {{"10.0.0.7"}, {}, {RefusalKind::SharedAddress}},
        {{"10.0.0.9", "aa:bb:cc:00:00:02"}, {1}, {RefusalKind::DeviceNotFound}},
    };
    for (const Case& c : cases) {
        const Lookup l = LookUpDevices(devices, c.names, "10.0.0.1", 1);
        EXPECT_EQ(l.rows, c.rows) << c.names[0];
        ASSERT_EQ(l.refusals.size(), c.refusals.size()) << c.names[0];
        for (size_t i = 0; i < c.refusals.size(); ++i)
            EXPECT_EQ(l.refusals[i].kind, c.refusals[i]) << c.names[0];
    }
    // A shared address is refused with the MACs of the devices that answer there.
    const Lookup shared = LookUpDevices(devices, {"10.0.0.7"}, "10.0.0.1", 1);
    EXPECT_NE(shared.refusals[0].text.find("aa:bb:cc:00:00:02 aa:bb:cc:00:00:03"),
              std::string::npos)
        << shared.refusals[0].text;
    EXPECT_EQ(DistinctNames({"AA:bb:cc:00:00:01", "aa:BB:cc:00:00:01", "10.0.0.5"}),
              (std::vector<std::string>{"AA:bb:cc:00:00:01", "10.0.0.5"}));
    EXPECT_TRUE(SharesAddress(devices, 1));
    EXPECT_FALSE(SharesAddress(devices, 0));
}

}  // namespace
}  // namespace vexlor::frontend

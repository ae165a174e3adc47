// Where a job's datagrams go from the chosen adapter: the same address for every front end.
#include "frontend/job_options.h"

#include <gtest/gtest.h>

namespace vexlor::frontend {
namespace {

const NetCardEntry kLoopback{"lo", "127.0.0.1", "255.0.0.0", "", "", ""};
const NetCardEntry kLan{"eth0", "192.168.1.20", "255.255.255.0", "192.168.1.1", "", ""};

TEST(JobOptions, TheAdaptersBroadcastAddressUnlessOneIsGiven) {
    EXPECT_EQ(BroadcastFor(kLoopback), "127.255.255.255");
    EXPECT_EQ(BroadcastFor(kLan), "255.255.255.255");
    EXPECT_EQ(BroadcastFor(kLoopback, "127.9.9.255"), "127.9.9.255");
}

// The UID writer's jobs kept the protocol's default (255.255.255.255) and so never reached a
// device on loopback: the default is replaced by the adapter's address; a test's own is kept.
TEST(JobOptions, TheProtocolsDefaultIsReplacedByTheAdapters) {
    const MaintenanceOptions base;
    ASSERT_EQ(base.broadcastAddress, "255.255.255.255");
    EXPECT_EQ(JobOptionsFor(base, &kLoopback).broadcastAddress, "127.255.255.255");
    EXPECT_EQ(JobOptionsFor(base, &kLan).broadcastAddress, "255.255.255.255");
    EXPECT_EQ(JobOptionsFor(base, &kLoopback, "127.1.2.255").broadcastAddress, "127.1.2.255");
    MaintenanceOptions own;
    own.broadcastAddress = "127.5.5.255";
    own.commandPort = 4242;
    const MaintenanceOptions kept = JobOptionsFor(own, &kLoopback, "127.1.2.255");
    EXPECT_EQ(kept.broadcastAddress, "127.5.5.255");
    EXPECT_EQ(kept.commandPort, 4242);
    EXPECT_EQ(JobOptionsFor(base, nullptr).broadcastAddress, "255.255.255.255");
}

}  // namespace
}  // namespace vexlor::frontend

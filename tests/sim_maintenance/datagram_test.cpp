// Datagrams addressed by MAC, as the simulated devices receive them.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "maintenance/datagram_sender.h"
#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"
#include "text/lang_text.h"

namespace vexlor::testing {
namespace {

// A set-IP datagram naming device 1's MAC must move device 1 only. A reboot datagram by the same
// MAC must reboot device 1 only.
TEST(Datagrams, SetIpMovesOnlyTheDeviceWithThatMac) {
    LoopbackLan lan(2);
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, 1));
    EXPECT_EQ(job->ModifyIPAddress_ByMac(lan.address(222), lan.device(1).config().mac), kResultOk);
    EXPECT_TRUE(lan.log(0).moves.empty());
    const auto moved = lan.logWhen(1, [](const auto& l) { return !l.moves.empty(); });
    EXPECT_EQ(moved.moves, std::vector<std::string>{lan.address(222)});
    // With port 5050 free, the datagram leaves from 5050.
    EXPECT_EQ(moved.datagramSourcePort, 5050);
    EXPECT_EQ(job->SetReboot_ByMac(lan.device(1).config().mac), kResultOk);
    // Waits for the reboot to be logged, since the device handles datagrams on its own thread.
    EXPECT_EQ(lan.logWhen(1, [](const auto& l) { return l.datagramReboots > 0; }).datagramReboots,
              1);
    EXPECT_EQ(lan.log(0).datagramReboots, 0);
}

// Holding 5050 on the adapter forces the job onto kDatagramFallbackPort. The job stores that port
// in m_nLocalPort and keeps using it after 5050 is freed.
TEST(Datagrams, TakenPortFallsBackAndTheJobKeepsTheFallback) {
    LoopbackLan lan(1);
    asio::io_context io;
    asio::ip::udp::socket holder(
        io, asio::ip::udp::endpoint(asio::ip::make_address_v4(lan.localIp()), 5050));
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, 0));
    const std::string mac = lan.device(0).config().mac;
    EXPECT_EQ(job->ModifyIPAddress_ByMac(lan.address(201), mac), kResultOk);
    EXPECT_EQ(job->m_nLocalPort, kDatagramFallbackPort);
    EXPECT_EQ(lan.logWhen(0, [](const auto& l) { return !l.moves.empty(); }).datagramSourcePort,
              kDatagramFallbackPort);
    holder.close();
    // The next datagram of the same job tries the fallback first.
    EXPECT_EQ(job->ModifyIPAddress_ByMac(lan.address(202), mac), kResultOk);
    // Waits for the second move, so the source port read here is the second datagram's.
    const auto twice = lan.logWhen(0, [](const auto& l) { return l.moves.size() == 2; });
    EXPECT_EQ(twice.datagramSourcePort, kDatagramFallbackPort);
    EXPECT_EQ(twice.moves.size(), 2u);
}

TEST(Datagrams, WindowSenderMovesTheDeviceAndShowsFailuresInEnglish) {
    LoopbackLan lan(1);
    RecordingNotifier notifier;
    const std::string mac = lan.device(0).config().mac;
    EXPECT_TRUE(SendWindowSetIp(lan.localIp(), mac, lan.address(77), "127.255.255.255", &notifier,
                                kTestPort));
    EXPECT_EQ(lan.logWhen(0, [](const auto& l) { return !l.moves.empty(); }).moves,
              std::vector<std::string>{lan.address(77)});
    EXPECT_FALSE(SendWindowSetIp("192.0.2.1", mac, lan.address(78), "127.255.255.255", &notifier,
                                 kTestPort));
    EXPECT_EQ(notifier.messages(),
              std::vector<std::string>{std::string(fixed_text::kBindSockFail)});
}

TEST(Datagrams, MovedDeviceAnswersCommandsAtItsNewAddressOnly) {
    LoopbackLan lan(1);
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, 0));
    ASSERT_EQ(job->ModifyIPAddress_ByMac(lan.address(201), lan.device(0).config().mac), kResultOk);
    EXPECT_EQ(job->SetDefault(lan.address(201)), kResultOk);
    MaintenanceOptions quick = lan.options();
    // A 200 ms connect timeout keeps the failing connect to .10 short.
    quick.timeouts.connect = std::chrono::milliseconds(200);
    job->SetOptions(quick);
    EXPECT_EQ(job->SetDefault(lan.address(10)), kResultConnect);
}

}  // namespace
}  // namespace vexlor::testing

/*
 * Checks the 32-byte datagrams that reach a device by MAC, and the check of MAC text. The set-IP
 * layout is code 0x25 in byte 0, the MAC text from byte 4, the new address in bytes 24 to 27 and
 * zeros elsewhere; the reboot datagram reuses it with code 0x26 and a zero address.
 */
#include "maintenance/mac_datagram.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexlor {
namespace {

std::vector<uint8_t> expectedSetIp() {
    std::vector<uint8_t> d = {0x25, 0, 0, 0};
    for (char c : std::string("00:11:22:33:44:55")) d.push_back(uint8_t(c));
    d.insert(d.end(), {0, 0, 0, 0xC0, 0xA8, 0x01, 0xC9, 0, 0, 0, 0});
    return d;
}

TEST(MacDatagram, SetIpIsByteExact) {
    const auto d = BuildSetIpDatagram("00:11:22:33:44:55", {192, 168, 1, 201});
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.end()), expectedSetIp());
}

TEST(MacDatagram, RebootIsSetIpWithItsOwnCodeAndNoAddress) {
    auto want = expectedSetIp();
    want[0] = 0x26;
    std::fill(want.begin() + 24, want.begin() + 28, 0);
    const auto d = BuildRebootDatagram("00:11:22:33:44:55");
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.end()), want);
}

// The MAC field ends at byte 23, so 40 characters fill it and are cut there; the address still
// lands in bytes 24 to 27.
TEST(MacDatagram, OverlongMacNeverReachesTheAddress) {
    const auto d = BuildSetIpDatagram(std::string(40, 'A'), {10, 0, 0, 1});
    EXPECT_EQ(d[23], 'A');
    EXPECT_EQ(d[24], 10);
    EXPECT_EQ(d[27], 1);
}

TEST(MacCheck, Table) {
    const struct {
        const char* mac;
        int result;
    } cases[] = {
        {"00:1A:2b:3C:4d:5E", 0},                               // both letter cases
        {"00:11:22:33:44:55", 0},   {"01:1A:2B:3C:4D:5E", 57},  // first octet must be 00
        {"10:1A:2B:3C:4D:5E", 57},  {"00-1A-2B-3C-4D-5E", 57},  // separator
        {"00:1A:2B:3C:4D:5G", 57},                              // not hex
        {"00:1A:2B:3C:4D:5", 58},                               // 16 characters
        {"00:1A:2B:3C:4D:5E:", 58}, {"", 58},
        {"0:011:22:33:44:55", 57},  // colon out of place
    };
    // 0 marks a valid MAC; 57 comes with a wrong character, separator or first octet other than
    // 00, and 58 with a length other than 17.
    for (const auto& c : cases) EXPECT_EQ(CheckInvalidWithMACAddress(c.mac), c.result) << c.mac;
}

}  // namespace
}  // namespace vexlor

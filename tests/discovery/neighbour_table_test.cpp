// The neighbour dump: only confirmed IPv4 entries count; a stale or failed one, another
// family or a damaged message adds nothing.
#include "net/neighbour_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vexlor::testing {
namespace {

// One RTM_NEWNEIGH message as the kernel sends it: header, ndmsg, NDA_DST (and NDA_LLADDR).
void addEntry(std::vector<uint8_t>& out, uint8_t family, uint16_t state, Ipv4Bytes ip) {
    std::vector<uint8_t> m(16 + 12 + 8 + 12, 0);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&m[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&m[at], &v, 4); };
    put32(0, uint32_t(m.size()));
    put16(4, 28);  // RTM_NEWNEIGH
    m[16] = family;
    put16(16 + 8, state);
    put16(28, 8);  // NDA_DST
    put16(30, 1);
    std::memcpy(&m[32], ip.data(), 4);
    put16(36, 10);  // NDA_LLADDR, 6 bytes, padded to 12
    put16(38, 2);
    out.insert(out.end(), m.begin(), m.end());
}

TEST(NeighbourDump, OnlyConfirmedIpv4EntriesCount) {
    std::vector<uint8_t> dump;
    addEntry(dump, 2, 0x02, {10, 0, 0, 1});   // reachable
    addEntry(dump, 2, 0x04, {10, 0, 0, 2});   // stale: may be a device that left
    addEntry(dump, 2, 0x20, {10, 0, 0, 3});   // failed: nobody answered
    addEntry(dump, 2, 0x80, {10, 0, 0, 4});   // permanent
    addEntry(dump, 10, 0x02, {10, 0, 0, 5});  // not IPv4
    EXPECT_EQ(ParseNeighbourDump(dump), (std::vector<Ipv4Bytes>{{10, 0, 0, 1}, {10, 0, 0, 4}}));
    // A message whose length runs past the end stops the walk, never reads beyond it.
    std::vector<uint8_t> cut(dump.begin(), dump.begin() + 50);
    EXPECT_TRUE(ParseNeighbourDump(cut).size() <= 1);
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(dump.data(), &huge, 4);
    EXPECT_TRUE(ParseNeighbourDump(dump).empty());
}

}  // namespace
}  // namespace vexlor::testing

#pragma once
// The PC's neighbour (ARP) table. A host that drops every packet sent to it still answers the
// ARP request for its address, so an address with a confirmed entry is held by someone,
// whatever the probes heard. Only confirmed entries count (Linux: reachable or permanent;
// Windows: reachable or permanent as well): a stale one may be a device that left.
#include <cstdint>
#include <span>
#include <vector>

#include "net/ipv4.h"

namespace vexlor {

// One flag per address: whether the table holds a confirmed entry for it. All false where the
// table cannot be read (no such table, no permission): the other probes still count.
std::vector<bool> ConfirmedNeighbours(std::span<const Ipv4Bytes> addresses);

// The confirmed IPv4 entries of a Linux netlink neighbour dump (RTM_NEWNEIGH messages), as
// the kernel sends it; pure, for tests.
std::vector<Ipv4Bytes> ParseNeighbourDump(std::span<const uint8_t> bytes);

}  // namespace vexlor

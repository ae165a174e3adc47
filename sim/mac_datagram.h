#pragma once
// Maintenance datagrams (addressed by MAC) arriving on the fleet's search ports.
#include <cstddef>
#include <cstdint>

namespace vexlor::sim {

class Fleet;

// Called by the fleet for every datagram that is not a search request or reply.
void HandleMacDatagram(Fleet& fleet, const uint8_t* data, size_t len, uint32_t srcIp,
                       uint16_t srcPort);

}  // namespace vexlor::sim

#include "sim/mac_datagram.h"

namespace vexlor::sim {

void HandleMacDatagram(Fleet&, const uint8_t*, size_t, uint32_t, uint16_t) {}

}  // namespace vexlor::sim

/*
 * Chooses a job's broadcast address from the adapter, letting a non-empty given address override
 * the adapter's own.
 */
#include "frontend/job_options.h"

#include "discovery/adapter_order.h"

namespace vexlor::frontend {

std::string BroadcastFor(const NetCardEntry& adapter, const std::string& given) {
    return given.empty() ? BroadcastAddressFor(adapter) : given;
}

MaintenanceOptions JobOptionsFor(MaintenanceOptions base, const NetCardEntry* adapter,
                                 const std::string& given) {
    if (adapter == nullptr) return base;
    // An empty address or the protocol default counts as unset; any other address already in base
    // is kept, even when given is set.
    if (base.broadcastAddress.empty() ||
        base.broadcastAddress == MaintenanceOptions{}.broadcastAddress)
        base.broadcastAddress = BroadcastFor(*adapter, given);
    return base;
}

}  // namespace vexlor::frontend

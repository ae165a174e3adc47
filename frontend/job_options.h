#pragma once
// Where the datagrams of a job go from the chosen adapter, decided once for every front end:
// the adapter's broadcast address (127.255.255.255 on loopback, where simulated devices listen,
// else 255.255.255.255), unless the front end was given an address of its own. The main
// window, the UID writer window and the command line send a device's move datagram to the
// same address, so an identity write reaches a device wherever a batch does.
#include <string>

#include "discovery/net_card_info.h"
#include "maintenance/maintenance_options.h"

namespace vexlor::frontend {

// `given` (an option, a test's setting) when not empty, else the adapter's broadcast address.
std::string BroadcastFor(const NetCardEntry& adapter, const std::string& given = {});

// `base` with its broadcast address for this adapter: a broadcast address that `base` already
// names other than the protocol's default (a test's) is kept, else BroadcastFor(adapter, given).
// Without an adapter, `base` as it is.
MaintenanceOptions JobOptionsFor(MaintenanceOptions base, const NetCardEntry* adapter,
                                 const std::string& given = {});

}  // namespace vexlor::frontend

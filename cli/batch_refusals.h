#pragma once
// What a batch command refuses before it sends anything, not even a search: requests that
// make no sense whatever devices answer.
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/net_card_info.h"
#include "maintenance/batch_plan.h"

namespace vexlor::cli {

// Each DEVICE argument once (a MAC in any case, an address as typed), in the order given.
std::vector<std::string> DistinctDevices(const std::vector<std::string>& devices);

// Why the batch may not start (empty: it may). `devices` holds each DEVICE once. Refused: an
// upgrade that asks for nothing, a package that fails its check, a typed new address for
// several devices or one that no device may have on this adapter, a gateway outside the
// adapter's subnet (temporary addresses would be out of reach).
std::string RefuseBeforeSearch(const BatchRequest& request, const std::vector<std::string>& devices,
                               const NetCardEntry& adapter);

// Why the batch may not start once the devices are found (empty: it may): a typed new address
// that another listed device already has.
std::string RefuseAfterSearch(const BatchRequest& request, const CDeviceList& list,
                              const std::vector<size_t>& rows);

}  // namespace vexlor::cli

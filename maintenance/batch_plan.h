#pragma once
// The batch worker's planning, without a window: one update request per ticked device, each
// with a temporary address in the gateway's subnet, at most 20 per batch.
//
// Temporary addresses: g0.g1.g2.n with n = jobs so far + base + 1, base starting at 200. A
// candidate that a listed device already has raises the base for the rest of the batch; when
// no free candidate up to .254 is left, the batch ends with the devices planned so far. A
// gateway that is not an IPv4 address plans nothing (its numbers would be 0.0.0).
//
// A device whose address another listed device also reports gets bByMac: its job reaches it
// by its MAC (a connection to the shared address may reach the other device). So does one
// outside the adapter's subnet for a restart, a factory default or an IP change: no
// connection reaches it at its own address.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/update_info.h"

namespace vexlor {

inline constexpr size_t kMaxBatchJobs = 20;
inline constexpr int kTemporaryBase = 200;
inline constexpr int kTemporaryLast = 254;

struct BatchRequest {
    int32_t updateType = SYSTEM_UPDATE;
    std::string gateway;      // its first three numbers form the temporary addresses
    std::string fixedDestIp;  // when not empty and the type is not an upgrade: every szDestIp
    std::string localIp;      // the adapter the datagrams leave from
    std::string localMask;    // its mask; empty when not known
    std::string packagePath;  // empty: no firmware upgrade
    int32_t language = kNotRequested;
    std::string languageText;
    int32_t videoStandard = kNotRequested;
    int32_t uiLanguage = 1;
    // Never handed out as temporary addresses either (the adapter's own, the gateway).
    std::vector<std::string> reserved;
};

struct BatchPlan {
    std::vector<UpdateInfo> records;  // in row order; nIndex is the device's row
    // Why the batch stopped early or started nothing, empty otherwise.
    std::string message;
};

BatchPlan PlanBatch(const std::vector<CamInfo>& devices, const std::vector<bool>& ticked,
                    const BatchRequest& request);

}  // namespace vexlor

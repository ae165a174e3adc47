#pragma once
// A batch command (upgrade, restart, factory default, batch IP change) as every front end
// asks for it: what the user gave, what is refused before anything is sent, what is refused
// once the devices are known, and the planner's request. The windows and the command line call
// these same functions, so the same input meets the same refusal in each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/net_card_info.h"
#include "frontend/refusal.h"
#include "maintenance/address_probe.h"
#include "maintenance/batch_plan.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

struct BatchOrder {
    int32_t updateType = SYSTEM_UPDATE;
    // A typed new address for one device: the batch IP change only (the other commands send no
    // address, so a text left in the window's field is ignored by them).
    std::string ip;
    // The window's mask field; only a batch IP change looks at it.
    std::string mask;
    // Source of the first three numbers of temporary and new addresses. Empty: the adapter's
    // gateway, else the adapter's address.
    std::string gateway;
    // The window's batch IP change needs its mask and gateway fields filled.
    bool fieldsRequired = false;
    std::string packagePath;  // empty: no firmware
    int32_t language = kNotRequested;
    std::string languageText;
    int32_t videoStandard = kNotRequested;
};

// Refused before anything is sent, not even a search. `deviceCount` counts the ticked or named
// devices (each once); `adapter` is null when there is none.
Refusal RefuseOrder(const BatchOrder& order, size_t deviceCount, const NetCardEntry* adapter,
                    int uiLanguage);

// Refused once the devices are known: a typed address that a listed device other than the
// chosen ones already has.
Refusal RefuseForDevices(const BatchOrder& order, const std::vector<CamInfo>& devices,
                         const std::vector<size_t>& rows, int uiLanguage);

// Whether the device with `mac` may be given `ip` as the wire says (asked for the probe time,
// so off the window thread): refused when another device or a host answers there.
Refusal RefuseAnsweringAddress(const std::string& ip, const std::string& mac,
                               const ProbeSettings& probe, int uiLanguage);

// Whether a device may be given the typed address `ip` from this adapter: never the PC's own
// address, the subnet's network or broadcast address, an address outside the subnet, one with
// a number 0, or the address of a listed device other than the one at `row` (devices may be
// empty when nothing was searched).
Refusal RefuseNewAddress(const std::string& ip, const NetCardEntry& adapter,
                         const std::vector<CamInfo>& devices, size_t row, int uiLanguage);

// The planner's request for an order that was not refused.
BatchRequest MakeBatchRequest(const BatchOrder& order, const NetCardEntry& adapter, int uiLanguage);

// Whether a chosen package may be used: its path fits the request record and it passes the
// package check. Windows call it when the file is chosen; RefuseOrder calls it at the start.
Refusal CheckPackageChoice(const std::string& path, int uiLanguage);

}  // namespace vexlor::frontend

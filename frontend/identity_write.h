#pragma once
// A typed identity write (a UID and a MAC, a UID only or a MAC only, typed by the operator for
// one listed device), prepared once for every front end: the job's request, or why it may not
// be written. A UID only or a MAC only is always written at a temporary address (reached by
// the device's MAC); both at the device's own address, unless another listed device answers
// there too.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/net_card_info.h"
#include "frontend/refusal.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

enum class IdentityKind { UidAndMac, Uid, Mac };

struct IdentityWrite {
    UpdateInfo request{};  // ready to start when `refusal` is empty
    Refusal refusal;
    int code = 0;  // the refusal's result code, as the job would have ended (56, 57, 58, 62)
};

// Where an identity write reaches the device of `row`: at its own address (`address` empty)
// unless `move` (a UID or a MAC alone) or another listed device answers there too; then at the
// UID writer's temporary address (.206 + row, the next free one when taken), or refused.
// `taken`: further addresses in use beside the adapter's and its gateway.
struct IdentityDestination {
    std::string address;
    Refusal refusal;
};
IdentityDestination DestinationFor(const std::vector<CamInfo>& devices, size_t row, bool move,
                                   const NetCardEntry& adapter, int uiLanguage,
                                   const std::vector<std::string>& taken = {});

// `row` indexes `devices` (the UID search's list). `taken`: further addresses in use that no
// temporary address may take (beside the adapter's and its gateway), such as running jobs'.
IdentityWrite PrepareIdentityWrite(const std::vector<CamInfo>& devices, size_t row,
                                   IdentityKind kind, std::string_view uid, std::string_view mac,
                                   const NetCardEntry& adapter, int uiLanguage,
                                   const std::vector<std::string>& taken = {});

}  // namespace vexlor::frontend

#pragma once
// A restart of one listed device, as every front end asks for it: at its own address, or by
// its MAC (a datagram, no move) when another listed device answers at that address too, so
// that the restart never reaches whichever of them a connection happens to find; by its MAC
// too when its address lies outside the adapter's subnet, where no connection reaches it.
#include <cstddef>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/net_card_info.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

// `adapter` may be null (no adapter chosen).
UpdateInfo RestartRequest(const std::vector<CamInfo>& devices, size_t row,
                          const NetCardEntry* adapter, int uiLanguage);

}  // namespace vexlor::frontend

#pragma once
// A restart of one listed device, as every front end asks for it: at its own address, or by
// its MAC (a datagram, no move) when another listed device answers at that address too, so
// that the restart never reaches whichever of them a connection happens to find.
#include <cstddef>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

UpdateInfo RestartRequest(const std::vector<CamInfo>& devices, size_t row, std::string_view localIp,
                          int uiLanguage);

}  // namespace vexlor::frontend

#pragma once
// One complete search as the windows and the command line run it: start the listener, send
// the request once, collect for a while, stop, and merge every accepted reply into a list.
#include <chrono>
#include <cstdint>
#include <string>

#include "discovery/device_list.h"
#include "discovery/search_ipc.h"

namespace vexlor {

inline constexpr std::chrono::milliseconds kSearchCollectTime{2000};

struct SearchOptions {
    uint8_t requestCode = 0xA3;  // 0xA3 (main window, replies B3/C3) or 0xA4 (B4/C4)
    std::chrono::milliseconds collect = kSearchCollectTime;
};

// Runs the search on `engine` (already bound to an adapter) and merges the replies into
// `list` by the list's rule. Returns the engine's result: 0, 5 or 6.
int RunSearch(SearchIPC& engine, const SearchOptions& options, CDeviceList& list);

}  // namespace vexlor

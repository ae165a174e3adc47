#pragma once
// `vexlor --demo`: a sample identity pool for the UID writer window, written afresh into a
// folder of the demo's own at every start (the simulated devices forget their identities when
// the program ends, so the pool starts unused too).
#include <string>

#include "sim/demo_fleet.h"

namespace vexlor::app {

inline constexpr int kDemoPoolIdentities = 40;
// The factory default UID of the demo's devices (sim/demo_fleet.h).
using sim::kDemoDefaultUid;

// Writes `folder`/sample-pool.xls: rows 1..identities unused, UID "VXDM-<row>-DEMO" and MAC
// "00:1A:2B:DE:<row>". Returns its path, or "" with the reason in `error`.
std::string WriteDemoPool(const std::string& folder, int identities, std::string* error);

}  // namespace vexlor::app

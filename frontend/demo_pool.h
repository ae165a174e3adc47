#pragma once
// `vexlor --demo` (the Qt and the Win32 window): a sample identity pool for the UID writer
// window, written afresh into a folder of the demo's own at every start (the simulated devices
// forget their identities when the program ends, so the pool starts unused too). Its template
// is built into the program (demo/pool-template.xls, embedded by CMake).
#include <string>

namespace vexlor::frontend {

inline constexpr int kDemoPoolIdentities = 40;

// Writes `folder`/sample-pool.xls: rows 1..identities unused, UID "VXDM-<row>-DEMO" and MAC
// "00:1A:2B:DE:<row>". Returns its path, or "" with the reason in `error`.
std::string WriteDemoPool(const std::string& folder, int identities, std::string* error);

}  // namespace vexlor::frontend

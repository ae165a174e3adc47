#pragma once
// The options that point vexlor-cli uid at the simulated devices of a LoopbackLan, with plain
// English and JSON output.
#include <string>
#include <vector>

#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {

// The LAN is made with PortsOfThisProcess(): a station under test never meets devices of tests
// that run elsewhere on this host.
inline std::vector<std::string> LoopbackArgs() {
    return {"--adapter",
            "127.0.0.1",
            "--ports",
            std::to_string(PortsOfThisProcess()),
            std::to_string(PortsOfThisProcess() + 1),
            "--collect-ms",
            "300",
            "--lang",
            "en",
            "--json"};
}

}  // namespace vexlor::testing

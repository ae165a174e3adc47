#pragma once
// The options that point vexlor-cli uid at the simulated devices of a LoopbackLan, with plain
// English and JSON output.
#include <string>
#include <vector>

#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {

inline std::vector<std::string> LoopbackArgs() {
    return {"--adapter",
            "127.0.0.1",
            "--ports",
            std::to_string(kTestPort),
            std::to_string(kTestJobPort),
            "--collect-ms",
            "300",
            "--lang",
            "en",
            "--json"};
}

}  // namespace vexlor::testing

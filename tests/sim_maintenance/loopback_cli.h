#pragma once
// vexlor-cli run against simulated devices on loopback, in-process or as a program.
#include <string>
#include <vector>

#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {

struct CliOutput {
    int code;
    std::string out, err;
};

// Runs vexlor-cli in-process against this host's loopback LANs (ports kTestPort and the next),
// with short time-outs and English texts; batch commands also get short pauses.
CliOutput RunLoopbackCli(std::vector<std::string> args, bool json = true);
// The same options, for vexlor-cli run as a program.
std::vector<std::string> LoopbackCliOptions(const std::string& command);

}  // namespace vexlor::testing

/*
 * Points vexlor-cli at the loopback test LAN and runs it in-process. LoopbackCliOptions chooses
 * its options by command name: set-ip gets only the adapter, ports and language; every other
 * command also gets short time-outs; and commands not starting with "write-" also get short
 * pauses. RunLoopbackCli appends these options after the caller's arguments, optionally adds
 * --json, and returns the exit code with both captured streams.
 */
#include "tests/sim_maintenance/loopback_cli.h"

#include <sstream>

#include "cli/command.h"

namespace vexlor::testing {

std::vector<std::string> LoopbackCliOptions(const std::string& command) {
    std::vector<std::string> args = {"--adapter",
                                     "127.0.0.1",
                                     "--ports",
                                     std::to_string(kTestPort),
                                     std::to_string(kTestJobPort),
                                     "--lang",
                                     "en"};
    if (command != "set-ip")  // it waits for nothing
        args.insert(args.end(), {"--collect-ms", "300", "--reply-timeout-ms", "1000",
                                 "--flash-timeout-ms", "2000"});
    // rfind with position 0 returns 0 only when the command starts with "write-".
    if (command != "set-ip" && command.rfind("write-", 0) != 0)
        args.insert(args.end(),
                    {"--move-wait-ms", "20", "--member-pause-ms", "10", "--interval-ms", "50"});
    return args;
}

CliOutput RunLoopbackCli(std::vector<std::string> args, bool json) {
    const std::vector<std::string> options = LoopbackCliOptions(args.at(0));
    args.insert(args.end(), options.begin(), options.end());
    if (json) args.push_back("--json");
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace vexlor::testing

#pragma once
// vexlor-cli is a library of commands. Each command takes its arguments (without the command
// name), writes to out/err and returns the process exit code, so tests run them in-process.
#include <ostream>
#include <string>
#include <vector>

namespace vexlor::cli {

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args, std::ostream& out, std::ostream& err);

struct Command {
    const char* name;
    const char* summary;
    CommandFn run;
};

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;         // the operation ran and failed
inline constexpr int kExitUsage = 2;          // bad option or argument
inline constexpr int kExitNoAdapter = 3;      // no adapter, or the given one does not exist
inline constexpr int kExitPortInUse = 4;      // the search port and its fallback are both taken
inline constexpr int kExitInterrupted = 130;  // Ctrl-C or SIGTERM stopped the work

// argv[0] is the command name; an empty list or "--help" prints the command overview.
int Run(const Args& argv, std::ostream& out, std::ostream& err);

}  // namespace vexlor::cli

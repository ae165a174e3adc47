/*
 * Dispatches the command line: it looks up the first argument among the command tables of every
 * area and passes the remaining arguments to that command's run function, or prints the usage
 * overview.
 */
#include <iomanip>

#include "cli/command.h"
#include "cli/commands.h"

namespace vexlor::cli {

namespace {
// The pool commands are compiled in only with VEXLOR_HAVE_PGPOOL. The order of the areas fixes
// both the order of the overview and which command wins if two share a name.
const std::span<const Command> kAreas[] = {kDiscoveryCommands, kMaintenanceCommands,
                                           kWorkbookCommands, kUidCommands,
#ifdef VEXLOR_HAVE_PGPOOL
                                           kPoolCommands
#endif
};

void printOverview(std::ostream& out) {
    out << "Usage: vexlor-cli COMMAND [OPTIONS]\n\nCommands:\n";
    for (auto area : kAreas)
        for (const Command& c : area)
            out << "  " << std::left << std::setw(18) << c.name << c.summary << "\n";
    out << "\nRun 'vexlor-cli COMMAND --help' for the options of a command.\n";
}
}  // namespace

int Run(const Args& argv, std::ostream& out, std::ostream& err) {
    // With no arguments the overview goes to err and the exit is kExitUsage. An explicit help
    // request prints it to out and succeeds.
    if (argv.empty() || argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help") {
        printOverview(argv.empty() ? err : out);
        return argv.empty() ? kExitUsage : kExitOk;
    }
    for (auto area : kAreas)
        for (const Command& c : area)
            if (argv[0] == c.name) return c.run(Args(argv.begin() + 1, argv.end()), out, err);
    err << "vexlor-cli: unknown command '" << argv[0] << "'\n";
    printOverview(err);
    return kExitUsage;
}

}  // namespace vexlor::cli

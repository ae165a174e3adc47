#include "cli/commands.h"

namespace vexlor::cli {

const std::span<const Command> kMaintenanceCommands{};

}  // namespace vexlor::cli

#include "cli/commands.h"

namespace vexlor::cli {

const std::span<const Command> kWorkbookCommands{};

}  // namespace vexlor::cli

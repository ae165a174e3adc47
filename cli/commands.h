#pragma once
// The commands of vexlor-cli, one table per area; each area's file defines its table.
#include <span>

#include "cli/command.h"

namespace vexlor::cli {

extern const std::span<const Command> kDiscoveryCommands;    // cmd_discovery.cpp
extern const std::span<const Command> kMaintenanceCommands;  // cmd_maintenance.cpp
extern const std::span<const Command> kWorkbookCommands;     // cmd_workbook.cpp
extern const std::span<const Command> kUidCommands;          // cmd_uid.cpp
#ifdef VEXLOR_HAVE_PGPOOL
extern const std::span<const Command> kPoolCommands;  // cmd_pool.cpp
#endif

}  // namespace vexlor::cli

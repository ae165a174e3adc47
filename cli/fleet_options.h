#pragma once
// What the batch commands and the search add for a fleet: every adapter at once, the check
// after an upgrade, the batch report.
#include <CLI/CLI.hpp>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "cli/device_options.h"
#include "frontend/all_adapters.h"
#include "frontend/batch_report.h"
#include "maintenance/upgrade_check.h"

namespace vexlor::cli {

struct FleetOptions {
    bool withLoopback = false;  // --adapter all takes the loopback adapter too
    std::string report;         // --report FILE; empty: the state folder
    int comeBackS = int(kComeBackBound.count());
    int settleS = int(kComeBackSettle.count());
};

void AddAllAdaptersOption(CLI::App& app, FleetOptions& f);
// A search of `request` as the device options say (collect time, broadcast, ports).
AdapterSearch SearchOf(const DeviceOptions& o, uint8_t request);
// --report, and for an upgrade the check's bound and settle time.
void AddFleetOptions(CLI::App& app, FleetOptions& f, bool upgrade);

// One search per adapter of `--adapter all`, at the same time, merged by MAC. Each failed
// search is named on err; nullopt (with the exit code) when there is no adapter to search or
// every search failed.
std::optional<frontend::FleetList> SearchEveryAdapter(const DeviceOptions& o, const FleetOptions& f,
                                                      uint8_t request, std::ostream& err,
                                                      int& exitCode);

// The check after an upgrade of the devices reached through `adapter`: searches from it
// until each answers again or the bound has passed.
std::vector<UpgradeCheck> AwaitOnAdapter(const DeviceOptions& o, const FleetOptions& f,
                                         const NetCardEntry& adapter,
                                         std::vector<UpgradeCheck> checks,
                                         const std::atomic<bool>* stop);

// Writes the batch's report where --report says (by its ending), else CSV, JSON and HTML in
// the state folder; says where on err unless `quiet` (--json: scripts read only failures there).
void WriteBatchReport(const frontend::BatchReport& report, const FleetOptions& f, std::ostream& err,
                      bool quiet);

}  // namespace vexlor::cli

#pragma once
// Moving back the devices that the journal (move_journal.h) still lists on temporary
// addresses: after a crash, a power cut or a kill, from `vexlor-cli restore` or from the
// window at start-up and on close.
//
// For the window:
//   CMoveJournal journal(CMoveJournal::DefaultPath());
//   auto pending = journal.Pending(adapterIp);   // not empty: offer the restore
//   auto outcomes = RestoreMovedDevices(journal, pending, options, adapterIp, search);
// `search` runs one device search from the adapter (the window's own engine, say) and returns
// its rows. Blocks for two or three searches and the commands between them: run it off the window
// thread.
#include <functional>
#include <string>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/move_journal.h"

namespace vexlor {

struct RestoreOutcome {
    MovedDevice device;
    bool restored = false;  // seen at its own address after the restore
    std::string nowIp;      // where the last search saw it; empty when it did not answer
};

using DeviceSearch = std::function<std::vector<CamInfo>()>;

// Finds each device by its MAC (or the MAC written into it), gives it its own settings back
// where it answers (the set-network command, else the set-IP datagram by MAC), searches
// again, asks by MAC those that took set-network and are not at home (a broken command
// server), and marks in the journal those seen at their own address. The journal is
// compacted.
std::vector<RestoreOutcome> RestoreMovedDevices(CMoveJournal& journal,
                                                const std::vector<MovedDevice>& pending,
                                                const MaintenanceOptions& options,
                                                const std::string& localIp,
                                                const DeviceSearch& search);

}  // namespace vexlor

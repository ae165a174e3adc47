#pragma once
// A window's batch over its listed devices, from one adapter or from every adapter at once:
// the devices of each adapter are refused and planned by that adapter's own rules (temporary
// addresses from its own network, its own gateway check), and each job's datagrams leave
// through the adapter its device answered on. The Qt and the Win32 window plan through it.
#include <string>
#include <vector>

#include "discovery/cam_info.h"
#include "discovery/device_marks.h"
#include "discovery/net_card_info.h"
#include "frontend/batch_order.h"
#include "frontend/refusal.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

// Where the listed devices answered: `adapterOf[row]` is the row's position in `adapters`
// (one adapter: every row 0; a row past the end counts as 0).
struct ListedAdapters {
    std::vector<NetCardEntry> adapters;
    std::vector<size_t> adapterOf;  // parallel to the list
};

struct WindowBatch {
    Refusal refusal;                          // set: nothing may be started
    std::vector<UpdateInfo> records;          // at most kMaxBatchJobs; nIndex: the row
    std::vector<MaintenanceOptions> options;  // parallel to records
    std::string message;                      // the planner's notes (a device left out)
};

// `base`: the window's job options; `broadcast`: the window's own broadcast address (empty:
// by the adapter). With several adapters the typed gateway is a batch IP change's only: the
// other commands take each adapter's own gateway, and a refusal names its adapter.
WindowBatch PlanWindowBatch(BatchOrder order, const std::vector<CamInfo>& devices,
                            const ListedAdapters& where, const std::vector<bool>& ticked,
                            const MaintenanceOptions& base, const std::string& broadcast,
                            int uiLanguage);

// The marks of each listed device against the adapter it answered on.
std::vector<DeviceMarks> MarkListed(const std::vector<CamInfo>& devices,
                                    const ListedAdapters& where);

}  // namespace vexlor::frontend

#pragma once
// Moving back, from a window, the devices that the move journal lists on temporary addresses:
// what the offer says, which devices the offer on close still asks about, the restore itself
// (each adapter's devices from that adapter, with a search engine of its own; blocks for two
// searches and the commands between them: run it off the window thread) and the report.
#include <chrono>
#include <string>
#include <vector>

#include "discovery/net_card_info.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/restore_moved.h"

namespace vexlor::frontend {

struct RestoreSetup {
    std::vector<NetCardEntry> adapters;  // devices moved from other adapters are not reached
    int searchPort = 0;
    int searchFallbackPort = 0;
    std::chrono::milliseconds collect{2000};
    std::string broadcastAddress;  // empty: by the adapter
    MaintenanceOptions maintenance;
};

// One outcome per device of `pending`, in that order.
std::vector<RestoreOutcome> RestoreAll(CMoveJournal& journal,
                                       const std::vector<MovedDevice>& pending,
                                       const RestoreSetup& setup);

// The offer at start-up, or on close (after the jobs ended), in the window's language.
std::string RestoreOfferText(const std::vector<MovedDevice>& pending, bool onClose, int uiLanguage);
// Where each device is after the restore.
std::string RestoreReportText(const std::vector<RestoreOutcome>& outcomes, int uiLanguage);

// The devices offered once (tried or declined) are not asked about again on close.
class RestoreOffers {
  public:
    void offered(const std::vector<MovedDevice>& devices);
    std::vector<MovedDevice> notOffered(std::vector<MovedDevice> pending) const;

  private:
    std::vector<std::string> m_keys;
};

}  // namespace vexlor::frontend

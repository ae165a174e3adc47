#pragma once
// Options of the commands that talk to devices, and the notifier they print messages with.
#include <CLI/CLI.hpp>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "maintenance/batch_runner.h"
#include "maintenance/maintenance_options.h"
#include "text/user_notifier.h"

namespace vexlor::cli {

// What every device command shares beyond the common options: where the devices listen and
// how long to wait for them. The defaults are the protocol's.
struct DeviceOptions {
    CommonOptions common;
    std::string broadcast;
    std::vector<int> ports = {kSearchPort, kSearchFallbackPort};
    int collectMs = static_cast<int>(kSearchCollectTime.count());
    int connectMs = 3000;
    int replyMs = 10000;
    int flashMs = 300000;
    int moveWaitMs = 1000;
    int memberPauseMs = 1000;
    int intervalMs = static_cast<int>(kBatchStartInterval.count());
};

// Adds the device options; `batch` adds the pauses of a batch.
void AddDeviceOptions(CLI::App& app, DeviceOptions& o, bool batch);
MaintenanceOptions ToMaintenanceOptions(const DeviceOptions& o, const NetCardEntry& adapter);
// The same, with every move of a device to a temporary address recorded first in this user's
// move journal (where `restore` finds it after a kill or a closed terminal).
MaintenanceOptions JournalledOptions(const DeviceOptions& o, const NetCardEntry& adapter);

// Prints what a job must tell the user, once, on standard error.
class PrintingNotifier : public IUserNotifier {
  public:
    explicit PrintingNotifier(std::ostream& err) : m_err(err) {}
    void showMessage(std::string_view text) override {
        std::lock_guard lk(m_mutex);
        m_err << "message: " << text << "\n";
    }

  private:
    std::mutex m_mutex;
    std::ostream& m_err;
};

}  // namespace vexlor::cli

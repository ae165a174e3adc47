/*
 * Registers the options of the device commands on a CLI11 app, writing straight into a
 * caller-owned DeviceOptions, and turns the parsed values into MaintenanceOptions.
 * AddDeviceOptions must run before parsing, because the app keeps references to the struct's
 * fields; the conversions read those fields after parsing. JournalledOptions builds on
 * ToMaintenanceOptions and adds a move journal that is shared by the whole process.
 */
#include "cli/device_options.h"

#include <map>
#include <memory>
#include <mutex>

#include "maintenance/move_journal.h"

namespace vexlor::cli {

void AddDeviceOptions(CLI::App& app, DeviceOptions& o, bool batch) {
    AddAdapterOption(app, o.common);
    AddLangOption(app, o.common);
    AddJsonOption(app, o.common);
    AddTraceOption(app, o.common);
    app.add_option("--broadcast", o.broadcast,
                   "destination of broadcasts (default 255.255.255.255; 127.255.255.255 on the "
                   "loopback adapter)");
    // expected(2) makes the option take exactly two values, and the default vector also has two,
    // so ToMaintenanceOptions and SearchOf can index [0] and [1].
    app.add_option("--ports", o.ports, "the devices' search port and its fallback (5050 15432)")
        ->expected(2);
    app.add_option("--collect-ms", o.collectMs, "how long search replies are collected (2000)")
        ->check(CLI::Range(1, 60000));
    app.add_option("--connect-timeout-ms", o.connectMs, "connect time-out (3000, at least 1500)")
        ->check(CLI::Range(1, 600000));
    app.add_option("--reply-timeout-ms", o.replyMs, "time-out of a device's reply (10000)")
        ->check(CLI::Range(1, 600000));
    app.add_option("--flash-timeout-ms", o.flashMs,
                   "time-out of the reply after an image, while the device writes its flash "
                   "(300000)")
        ->check(CLI::Range(1, 3600000));
    // The three pauses exist only on batch commands; elsewhere their defaults from DeviceOptions
    // stay in place.
    if (batch) {
        app.add_option("--move-wait-ms", o.moveWaitMs,
                       "pause after moving a device to its temporary address (1000)")
            ->check(CLI::Range(0, 60000));
        app.add_option("--member-pause-ms", o.memberPauseMs,
                       "pause after each package member (1000)")
            ->check(CLI::Range(0, 60000));
        app.add_option("--interval-ms", o.intervalMs, "pause between job starts (500)")
            ->check(CLI::Range(0, 60000));
    }
}

// ports[0] becomes the window's destination port and ports[1] the job's. collectMs and intervalMs
// are not copied here; collectMs reaches searches through SearchOf instead.
MaintenanceOptions ToMaintenanceOptions(const DeviceOptions& o, const NetCardEntry& adapter) {
    MaintenanceOptions m;
    m.broadcastAddress = BroadcastFor(adapter, o.broadcast);
    m.windowDestPort = static_cast<uint16_t>(o.ports[0]);
    m.jobDestPort = static_cast<uint16_t>(o.ports[1]);
    m.timeouts.connect = milliseconds(o.connectMs);
    m.timeouts.reply = milliseconds(o.replyMs);
    m.timeouts.flashReply = milliseconds(o.flashMs);
    m.moveWait = milliseconds(o.moveWaitMs);
    m.memberPause = milliseconds(o.memberPauseMs);
    return m;
}

// Journals live in a function-local static map until the process exits, so the raw pointer stored
// in m.journal stays valid for every job. Repeated calls with the same path reuse one object.
MaintenanceOptions JournalledOptions(const DeviceOptions& o, const NetCardEntry& adapter) {
    MaintenanceOptions m = ToMaintenanceOptions(o, adapter);
    // One journal object per path for the whole process: its lock orders the jobs' lines.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CMoveJournal>> journals;
    const std::string path = CMoveJournal::DefaultPath();
    // With no journal path the options come back without a journal, exactly as
    // ToMaintenanceOptions made them.
    if (path.empty()) return m;
    // Concurrent jobs may call this at once; the lock guards both the map lookup and the creation.
    std::lock_guard lock(mutex);
    auto& journal = journals[path];
    // journals[path] inserts an empty pointer on the first lookup, so each path's journal is
    // created only once.
    if (!journal) journal = std::make_unique<CMoveJournal>(path);
    m.journal = journal.get();
    return m;
}

}  // namespace vexlor::cli

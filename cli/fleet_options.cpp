/*
 * Adds the fleet-wide options, and turns the device options into searches over one or every
 * adapter. It also handles the waits after an upgrade and the writing of the batch report.
 * SearchOf is the one place where collect time, broadcast and ports become an AdapterSearch; both
 * SearchEveryAdapter and AwaitOnAdapter build on it.
 */
#include "cli/fleet_options.h"

#include <sstream>

#include "frontend/adapter_list.h"

namespace vexlor::cli {

void AddAllAdaptersOption(CLI::App& app, FleetOptions& f) {
    app.add_flag("--with-loopback", f.withLoopback,
                 "with --adapter all: search on the loopback adapter too");
}

void AddFleetOptions(CLI::App& app, FleetOptions& f, bool upgrade) {
    AddAllAdaptersOption(app, f);
    app.add_option("--report", f.report,
                   "write the batch's report to FILE (.csv, .json or .html; default: all three "
                   "in the state folder's reports/)");
    // Commands other than upgrades get only --with-loopback and --report.
    if (!upgrade) return;
    app.add_option("--come-back-s", f.comeBackS,
                   "after an upgrade, search up to this long for each restarted device and take "
                   "its new version (180; 0: no check)")
        ->check(CLI::Range(0, 3600));
    app.add_option("--settle-s", f.settleS,
                   "an answer with the old version counts only this long after the restart (20)")
        ->check(CLI::Range(0, 3600));
}

AdapterSearch SearchOf(const DeviceOptions& o, uint8_t request) {
    AdapterSearch a;
    a.requestCode = request;
    a.collect = std::chrono::milliseconds(o.collectMs);
    a.broadcast = o.broadcast;
    // ports[0] is searched first, and ports[1] serves as the fallback.
    a.port = o.ports[0];
    a.fallbackPort = o.ports[1];
    return a;
}

std::optional<frontend::FleetList> SearchEveryAdapter(const DeviceOptions& o, const FleetOptions& f,
                                                      uint8_t request, std::ostream& err,
                                                      int& exitCode) {
    const std::vector<NetCardEntry> adapters =
        frontend::AdaptersForAll(frontend::OfferedAdapters(), f.withLoopback);
    // An empty list can mean the loopback adapter was left out; the hint appears only when
    // --with-loopback was not given.
    if (adapters.empty()) {
        err << "No network adapter to search from"
            << (f.withLoopback ? "" : " (the loopback adapter only with --with-loopback)") << ".\n";
        exitCode = kExitNoAdapter;
        return std::nullopt;
    }
    const AdapterSearch search = SearchOf(o, request);
    frontend::FleetList fleet = frontend::SearchAllAdapters(
        adapters, [&](const NetCardEntry& a, CDeviceList& list, std::string* why) {
            std::ostringstream text;
            const int code = SearchFromAdapter(a, search, list, text);
            if (code != kExitOk) *why = text.str();
            return code == kExitOk;
        });
    for (const std::string& failure : fleet.failures) err << failure;
    // Only when every adapter failed is the result nullopt. For example, with 3 adapters and 1
    // failure, one message is printed, exitCode is kExitOk and the fleet of the other two comes
    // back.
    if (fleet.failures.size() == adapters.size()) {
        exitCode = kExitFailed;
        return std::nullopt;
    }
    exitCode = kExitOk;
    return fleet;
}

std::vector<UpgradeCheck> AwaitOnAdapter(const DeviceOptions& o, const FleetOptions& f,
                                         const NetCardEntry& adapter,
                                         std::vector<UpgradeCheck> checks,
                                         const std::atomic<bool>* stop) {
    ComeBackOptions options;
    // Both times are whole seconds; 0 is allowed by the option checks.
    options.bound = std::chrono::seconds(f.comeBackS);
    options.settle = std::chrono::seconds(f.settleS);
    const AdapterSearch search = SearchOf(o, kSearchRequestMain);
    // Each round searches with the main request into a fresh list merged by MAC, and returns only
    // its records; the reply codes are dropped.
    auto round = [&] {
        CDeviceList list(MergeRule::ByMac);
        std::ostringstream ignored;  // a round that cannot search finds nobody
        SearchFromAdapter(adapter, search, list, ignored);
        return list.m_CamInfos;
    };
    return AwaitUpgradedDevices(std::move(checks), round, options, stop);
}

void WriteBatchReport(const frontend::BatchReport& report, const FleetOptions& f, std::ostream& err,
                      bool quiet) {
    std::string why;
    // An explicit --report writes one file chosen by its ending. Whatever the outcome, nothing is
    // then written to the state folder.
    if (!f.report.empty()) {
        if (frontend::WriteReportFile(report, f.report, &why)) {
            if (!quiet) err << "Report: " << f.report << "\n";
        } else {
            err << "The report could not be written: " << why << "\n";
        }
        return;
    }
    const std::string base = frontend::DefaultReportBase(report);
    // An empty base means no state folder could be found.
    if (base.empty()) {
        err << "No state folder for the report (set HOME or XDG_STATE_HOME, or give --report).\n";
        return;
    }
    std::vector<std::string> written;
    if (!frontend::WriteReportFiles(report, base, &written, &why)) {
        err << "The report could not be written: " << why << "\n";
        return;
    }
    // Errors are printed even when quiet; only the line saying where the report went is
    // suppressed.
    if (!quiet) err << "Report: " << base << ".csv (.json, .html)\n";
}

}  // namespace vexlor::cli

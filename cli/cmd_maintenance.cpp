// vexlor-cli package, upgrade, reboot, factory-default, modify-ip, set-ip, write-identity,
// write-uid, write-mac

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/fleet_options.h"
#include "cli/interrupts.h"
#include "cli/table_output.h"
#include "cli/terminal.h"
#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "frontend/adapter_list.h"
#include "frontend/all_adapters.h"
#include "frontend/batch_order.h"
#include "frontend/device_lookup.h"
#include "frontend/identity_write.h"
#include "frontend/sha256.h"
#include "maintenance/address_scout.h"
#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/datagram_sender.h"
#include "maintenance/job_wait.h"
#include "maintenance/language_names.h"
#include "maintenance/move_journal.h"
#include "maintenance/package_check.h"
#include "maintenance/restore_moved.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"
#include "uidwriter/typed_identity_log.h"

namespace vexlor::cli {

namespace {

// One search's result for a batch: the merged list, a tick for each listed row the batch should
// work on, and the named devices' rows.
struct Found {
    CDeviceList list;
    std::vector<bool> ticked;
    std::vector<size_t> rows;  // row of each DEVICE argument, in argument order
};

// Searches from the adapter and finds each DEVICE (MAC or IP) among the replies; when it
// cannot, says why on err and leaves the exit code in `exitCode`.
std::optional<Found> findDevices(const DeviceOptions& o, const NetCardEntry& adapter,
                                 const std::vector<std::string>& wanted, uint8_t request,
                                 std::ostream& err, int& exitCode) {
    // The merge rule follows the request: a UID search keeps one entry per MAC and IP pair.
    Found f{CDeviceList(request == kSearchRequestUid ? MergeRule::ByMacAndIp : MergeRule::ByMac),
            {},
            {}};
    AdapterSearch search;
    search.requestCode = request;
    search.collect = milliseconds(o.collectMs);
    search.broadcast = o.broadcast;
    search.port = o.ports[0];
    search.fallbackPort = o.ports[1];
    exitCode = SearchFromAdapter(adapter, search, f.list, err);
    if (exitCode != kExitOk) return std::nullopt;
    // From here on a failure is a lookup refusal, reported as kExitFailed.
    exitCode = kExitFailed;
    f.ticked.assign(f.list.m_CamInfos.size(), false);
    const frontend::Lookup lookup =
        frontend::LookUpDevices(f.list.m_CamInfos, wanted, adapter.strIp, kLangEnglish);
    // Every refusal is printed before giving up, so all unknown or doubtful names show at once.
    for (const frontend::Refusal& r : lookup.refusals) err << r.text << "\n";
    if (!lookup.refusals.empty()) {
        err << "Nothing was done to any device.\n";
        return std::nullopt;
    }
    f.rows = lookup.rows;
    // These ticks are what PlanBatch later reads to choose the devices.
    for (size_t row : f.rows) f.ticked[row] = true;
    return f;
}

// Draws the batch's rows: progress bars of an upgrade on a terminal, else a line whenever a
// row changes. A job that waits on a silent device says on what; a bar shows the seconds.
class ProgressView {
  public:
    // Bars redraw in place only when the view is not quiet, for an upgrade, and with out being
    // std::cout on a terminal; any other case prints a line per change.
    ProgressView(std::ostream& out, std::ostream& err, const CDeviceList& list,
                 const std::vector<UpdateInfo>& records, bool quiet, bool upgrade)
        : m_out(out),
          m_err(err),
          m_list(list),
          m_records(records),
          m_quiet(quiet),
          m_upgrade(upgrade),
          m_terminal(!quiet && upgrade && &out == &std::cout && StdoutIsTerminal()) {}

    void tick(const ProgressTick& t) {
        // Failures go to err even when quiet, so a --json run still reports them as they happen.
        for (const FailureNotice& f : t.newFailures)
            m_err << device(size_t(f.row)) << ": " << f.text << "\n";
        if (m_quiet) return;
        if (m_terminal) {
            // ESC[nA moves the cursor up over the bars drawn last time so they are overwritten;
            // ESC[K clears the rest of each line.
            if (m_drawn > 0) m_out << "\x1b[" << m_drawn << "A";
            for (const RowProgress& r : t.rows) m_out << "\r\x1b[K" << bar(r) << "\n";
            m_drawn = t.rows.size();
            m_out.flush();
            return;
        }
        for (const RowProgress& r : t.rows) {
            std::string text = waitText(r, false);
            // An upgrade row without wait text shows its own text, prefixed with "100% " once it
            // has finished with kResultOk.
            if (text.empty() && m_upgrade)
                text = r.finished && r.result == kResultOk ? "100% " + r.text : r.text;
            // The last line printed per row; an unchanged or empty text prints nothing.
            std::string& last = m_last[r.row];
            if (text.empty() || last == text) continue;
            last = text;
            m_out << device(size_t(r.row)) << "  " << text << "\n";
        }
        // Line by line also into a pipe: a technician watching a log sees every change.
        m_out.flush();
        m_err.flush();
    }

  private:
    std::string device(size_t row) const {
        const CamInfo& c = m_list.m_CamInfos.at(row);
        return std::string(TextOf(c.szMac)) + " " + std::string(TextOf(c.szIp));
    }
    std::string waitText(const RowProgress& r, bool elapsed) const {
        // A row whose job index lies past the records has no wait text.
        return r.job < m_records.size() ? WaitText(r.state, m_records[r.job], elapsed) : "";
    }
    std::string bar(const RowProgress& r) const {
        constexpr int kWidth = 30;
        // Percent is clamped to 0..100 first: 45% of 30 gives 1350 / 100 = 13 '#' and 17 '.'.
        const int filled = std::clamp(r.percent, 0, 100) * kWidth / 100;
        const std::string wait = waitText(r, true);
        return device(size_t(r.row)) + "  [" + std::string(size_t(filled), '#') +
               std::string(size_t(kWidth - filled), '.') + "] " + (wait.empty() ? r.text : wait);
    }

    std::ostream& m_out;
    std::ostream& m_err;
    const CDeviceList& m_list;
    const std::vector<UpdateInfo>& m_records;
    bool m_quiet;
    bool m_upgrade;
    bool m_terminal;
    size_t m_drawn = 0;
    std::map<int, std::string> m_last;
};

// Where a job left its device: the address and what kind of address it is.
struct Whereabouts {
    std::string ip;
    const char* kind;  // "own", "new" or "temporary"
};

// Not restored means still on the job's destination, a temporary address. A successful modify-ip
// leaves it on its destination, the new address. In every other case it is back on its source
// address.
Whereabouts whereabouts(const UpdateInfo& u, const JobSnapshot& s) {
    if (s.restore == kNotRestored) return {std::string(TextOf(u.szDestIp)), "temporary"};
    if (u.nUpdateType == SYSTEM_MODIFY_IP && s.result == kResultOk)
        return {std::string(TextOf(u.szDestIp)), "new"};
    return {std::string(TextOf(u.szSrcIp)), "own"};
}

// One device's line of the summary: a job's record and its final snapshot, or a device that
// no job worked on (then `left` says why nothing was done).
struct DeviceLine {
    const UpdateInfo* record = nullptr;
    const JobSnapshot* final = nullptr;
    std::string mac, ip;
    std::string left;
    // The fleet's columns: the adapter it was reached through, its type, its version before
    // the batch and, after an upgrade's check, what it answered with.
    std::string adapter, type, before;
    std::optional<UpgradeCheck> check;
    size_t job = 0;  // its job's slot, when `final` is set
};

// The line of a job on the listed device `c`.
DeviceLine jobLine(const UpdateInfo* record, const JobSnapshot* final, const CamInfo& c) {
    // The fleet columns stay empty; used for the single device of an identity write.
    DeviceLine d;
    d.record = record;
    d.final = final;
    d.mac = TextOf(c.szMac);
    d.ip = TextOf(c.szIp);
    return d;
}

// Which of the fleet's columns the summary table shows.
struct SummaryShape {
    bool adapter = false;   // every adapter at once
    bool versions = false;  // an upgrade with a package: the version before and after
};

// JSON lines always get the fleet fields, null when unknown. Table rows get ADAPTER after IP only
// with shape.adapter, and BEFORE and AFTER at the end only with shape.versions, matching the
// header printResults builds.
void addFleetColumns(const DeviceLine& d, int lang, const SummaryShape& shape, nlohmann::json& line,
                     Row& row) {
    line["adapter"] = d.adapter;
    line["type"] = d.type;
    line["version_before"] = d.before;
    line["version_after"] =
        d.check && !d.check->after.empty() ? nlohmann::json(d.check->after) : nlohmann::json();
    line["check"] = d.check ? nlohmann::json(ComeBackName(d.check->outcome)) : nlohmann::json();
    if (d.check) line["check_text"] = frontend::CheckText(*d.check, lang);
    if (shape.adapter) row.insert(row.begin() + 2, d.adapter);
    if (shape.versions) {
        row.push_back(d.before);
        // "-" without a check, "(not back)" when the device did not answer again, else the version
        // it answered with.
        row.push_back(!d.check                                ? "-"
                      : d.check->outcome == ComeBack::NotBack ? "(not back)"
                                                              : d.check->after);
    }
}

// Returns kExitOk only when every line has a job that ended with kResultOk and did not leave its
// device on a temporary address.
int printResults(const std::vector<DeviceLine>& lines, const DeviceOptions& o, int lang,
                 std::ostream& out, const SummaryShape& shape = {}) {
    bool allOk = true;
    nlohmann::json arr = nlohmann::json::array();
    std::vector<Row> rows;
    for (const DeviceLine& d : lines) {
        // A device no job worked on counts as a failure and is shown at its own address.
        if (d.final == nullptr) {
            allOk = false;
            nlohmann::json line = {{"mac", d.mac},       {"ip", d.ip},  {"result", nullptr},
                                   {"text", d.left},     {"now", d.ip}, {"where", "own"},
                                   {"restored", nullptr}};
            Row row{d.mac, d.ip, "-", d.left, d.ip + " (own)"};
            addFleetColumns(d, lang, shape, line, row);
            arr.push_back(line);
            rows.push_back(row);
            continue;
        }
        const int result = d.final->result;
        // A device left on a temporary address fails the command, whatever the job's result.
        allOk = allOk && result == kResultOk && d.final->restore != kNotRestored;
        const std::string text(GetLangText(result, lang));
        const Whereabouts now = whereabouts(*d.record, *d.final);
        nlohmann::json line = {{"mac", d.mac},       {"ip", d.ip},    {"result", result},
                               {"text", text},       {"now", now.ip}, {"where", now.kind},
                               {"restored", nullptr}};
        std::string where = now.ip + " (" + now.kind;
        // kNotMoved leaves "restored" null; only a moved device says whether it was moved back.
        if (d.final->restore != kNotMoved) {
            const bool restored = d.final->restore == kRestored;
            line["restored"] = restored;
            where += restored ? ", restored" : ", NOT restored";
        }
        Row row{d.mac, d.ip, std::to_string(result), text, where + ")"};
        addFleetColumns(d, lang, shape, line, row);
        arr.push_back(line);
        rows.push_back(row);
    }
    if (o.common.json) {
        out << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        Row header{"MAC", "IP", "RESULT", "TEXT", "NOW AT"};
        if (shape.adapter) header.insert(header.begin() + 2, "ADAPTER");
        if (shape.versions) {
            header.push_back("BEFORE");
            header.push_back("AFTER");
        }
        PrintTable(out, header, rows);
    }
    // Flushed here as well because a second interrupt calls std::_Exit right after printing, and
    // _Exit does not flush streams.
    out.flush();
    return allOk ? kExitOk : kExitFailed;
}

// The summary lines in the order the devices were named: started jobs with their snapshots,
// the rest with the reason nothing was done to them.
std::vector<DeviceLine> summaryLines(const Found& found, const std::vector<UpdateInfo>& records,
                                     const std::vector<JobSnapshot>& finals, bool stopped,
                                     const std::string& adapter = {}) {
    // Builds one line per named device in argument order, matching each device to its job through
    // the records.
    std::vector<DeviceLine> lines;
    for (size_t row : found.rows) {
        const CamInfo& c = found.list.m_CamInfos.at(row);
        DeviceLine d;
        d.mac = TextOf(c.szMac);
        d.ip = TextOf(c.szIp);
        d.adapter = adapter;
        d.type = TextOf(c.szDevType);
        d.before = TextOf(c.szVersion);
        // A record belongs to a row by its nIndex; its position in records is also the job's slot
        // in finals.
        auto k = std::find_if(records.begin(), records.end(),
                              [&](const UpdateInfo& u) { return size_t(u.nIndex) == row; });
        const size_t job = size_t(k - records.begin());
        // No record means the plan left the device out, or this side never ran, so `records` is
        // empty.
        if (k == records.end()) {
            d.left = "left out (at most " + std::to_string(kMaxBatchJobs) +
                     " devices per batch, or no free temporary address): nothing was done";
        } else if (job >= finals.size()) {
            d.left = stopped ? "not started (interrupted): nothing was done"
                             : "not started: nothing was done";
        } else {
            d.record = &*k;
            d.final = &finals[job];
            d.job = job;
        }
        lines.push_back(d);
    }
    return lines;
}

// One adapter's part of a batch: the devices found through it and what became of them.
struct Side {
    // The adapter's own CDeviceList in `found` has row numbers local to this side, not the merged
    // list's.
    NetCardEntry adapter;
    Found found;
    std::vector<UpdateInfo> done;  // the jobs' own records at their end
    std::vector<JobSnapshot> finals;
    std::vector<std::chrono::system_clock::time_point> starts, ends;  // per job, seen by ticks
    // Cleared by runSide when the plan handled fewer devices than were named.
    bool complete = true;  // every named device got a job
};

// `--adapter all`: one search per adapter at once, the named devices looked up in the merged
// list, and each adapter's devices as a side of their own (the batch rules apply per adapter).
bool findOnEveryAdapter(const DeviceOptions& o, const FleetOptions& f,
                        const frontend::BatchOrder& order, const std::vector<std::string>& wanted,
                        int lang, std::ostream& err, std::vector<Side>& sides, int& exitCode) {
    // Every adapter's order is checked before any search, so a refusal on one adapter sends
    // nothing anywhere.
    for (const NetCardEntry& a :
         frontend::AdaptersForAll(frontend::OfferedAdapters(), f.withLoopback)) {
        if (auto why = frontend::RefuseOrder(order, wanted.size(), &a, lang)) {
            err << "vexlor-cli: refused, nothing was sent: " << a.strIp << ": " << why.text << "\n";
            exitCode = kExitUsage;
            return false;
        }
    }
    // The fleet search uses the main request, as the single-adapter batch does.
    auto fleet = SearchEveryAdapter(o, f, kSearchRequestMain, err, exitCode);
    if (!fleet) return false;
    const frontend::Lookup lookup =
        frontend::LookUpDevices(fleet->devices, wanted, "every adapter", kLangEnglish);
    for (const frontend::Refusal& r : lookup.refusals) err << r.text << "\n";
    if (!lookup.refusals.empty()) {
        err << "Nothing was done to any device.\n";
        exitCode = kExitFailed;
        return false;
    }
    // listOf(k) gives adapter k's own list and, in `positions`, the merged row of each of its
    // entries; each named device's merged row is turned into its index in that list.
    for (size_t k = 0; k < fleet->adapters.size(); ++k) {
        std::vector<size_t> positions;
        Side side{fleet->adapters[k], {fleet->listOf(k, &positions), {}, {}}, {}, {}, {}, {}};
        side.found.ticked.assign(positions.size(), false);
        for (size_t row : lookup.rows) {
            const auto at = std::find(positions.begin(), positions.end(), row);
            if (at == positions.end()) continue;
            side.found.rows.push_back(size_t(at - positions.begin()));
            side.found.ticked[side.found.rows.back()] = true;
        }
        // Adapters through which no named device was found get no side.
        if (!side.found.rows.empty()) sides.push_back(std::move(side));
    }
    exitCode = kExitOk;
    return true;
}

// Runs one adapter's part of a batch as the main window's batch worker does. A second
// interrupt prints where every device of this part is and ends the process at once.
void runSide(const DeviceOptions& o, const frontend::BatchOrder& order, Side& side, int lang,
             std::ostream& out, std::ostream& err, std::atomic<bool>& stop,
             InterruptScope& interrupts) {
    // Plans the side's jobs, gives every job slot the same journalled options and notifier, then
    // runs them with RunBatch while onTick records times, draws progress and handles interrupts;
    // afterwards the jobs' final snapshots and records are stored in the side.
    const NetCardEntry* adapter = &side.adapter;
    const Found* found = &side.found;
    const BatchRequest request = frontend::MakeBatchRequest(order, *adapter, lang);
    const BatchPlan plan = PlanBatch(found->list.m_CamInfos, found->ticked, request);
    if (!plan.message.empty()) err << plan.message << "\n";
    // PlanBatch may take fewer devices than named; the rest appear later as left out.
    if (plan.records.size() < found->rows.size())
        err << "Only " << plan.records.size() << " of " << found->rows.size()
            << " devices are handled (at most " << kMaxBatchJobs << " per batch).\n";
    side.complete = plan.records.size() == found->rows.size();
    // One job object for each possible slot, whether or not the plan fills it.
    std::array<CSysUpdate, kMaxBatchJobs> jobs;
    PrintingNotifier notifier(err);
    // Every device is recorded before it is moved, so that `restore` finds it after a crash.
    const std::string journalPath = CMoveJournal::DefaultPath();
    MaintenanceOptions options = JournalledOptions(o, *adapter);
    for (CSysUpdate& j : jobs) {
        j.SetOptions(options);
        j.SetNotifier(&notifier);
    }
    // The quiet flag is the --json flag, so JSON output is not mixed with progress lines.
    ProgressView view(out, err, found->list, plan.records, o.common.json,
                      request.updateType == SYSTEM_UPDATE);
    side.starts.assign(plan.records.size(), {});
    side.ends.assign(plan.records.size(), {});
    // Runs on every progress tick from RunBatch.
    auto onTick = [&](const ProgressTick& t) {
        const auto seen = std::chrono::system_clock::now();
        for (const RowProgress& r : t.rows) {
            if (r.job >= side.starts.size()) continue;
            // A zero time point means not seen yet: the first tick listing a job sets its start,
            // the first showing it finished sets its end.
            if (side.starts[r.job].time_since_epoch().count() == 0) side.starts[r.job] = seen;
            if (r.finished && side.ends[r.job].time_since_epoch().count() == 0)
                side.ends[r.job] = seen;
        }
        view.tick(t);
        // The interrupt count comes from the InterruptScope that runBatch holds for the whole run.
        const int n = interrupts.count();
        // The first interrupt sets `stop` once; RunBatch is given `stop`, and runBatch starts no
        // further side once it is set.
        if (n >= 1 && !stop.load()) {
            stop.store(true);
            err << "Interrupted: no further device is started; running jobs stop at a safe "
                   "point and give their devices their own addresses back. Interrupt again "
                   "to end at once.\n";
            err.flush();
        }
        if (n >= 2) {
            // At once: say where each device is now, then end without waiting for the jobs.
            std::vector<JobSnapshot> now = SnapshotJobs(jobs, t.rows.size());
            // A copy of the planned records, so printing the cut-off state leaves plan.records
            // untouched.
            std::vector<UpdateInfo> where = plan.records;
            MarkCutOff(now, where, options.journal);
            printResults(summaryLines(*found, where, now, true), o, lang, out);
            err << "Ended at once. Devices shown on a temporary address are recorded in "
                << journalPath << "; 'vexlor-cli restore --adapter " << adapter->strIp
                << "' moves them back.\n";
            err.flush();
            // _Exit runs no destructors and flushes no streams, hence the explicit flushes before
            // it.
            std::_Exit(kExitInterrupted);
        }
    };
    // Jobs start o.intervalMs apart; 200 ms is passed as the second period.
    side.finals = RunBatch(jobs, plan.records, milliseconds(o.intervalMs), milliseconds(200), lang,
                           onTick, &stop);
    if (options.journal) options.journal->Compact();
    // The jobs' own records: a job may have moved its device to another temporary address
    // than the planned one (the planned one was taken).
    side.done = plan.records;
    // Only jobs with a final snapshot replace their planned record; the rest keep the plan's.
    for (size_t k = 0; k < side.finals.size() && k < side.done.size(); ++k)
        side.done[k] = jobs[k].m_updateInfo;
}

// The check after an upgrade: every device whose upgrade succeeded is searched for again
// through its own adapter (the adapters at the same time) until it answers or the bound.
void checkUpgrades(const DeviceOptions& o, const FleetOptions& f,
                   std::vector<std::vector<DeviceLine>>& lines, const std::vector<Side>& sides,
                   const std::atomic<bool>& stop, std::ostream& err) {
    // Checks every successful upgrade with one thread per side; the outcomes are matched back to
    // the summary lines by MAC.
    std::vector<std::vector<UpgradeCheck>> checks(sides.size());
    size_t count = 0;
    for (size_t k = 0; k < sides.size(); ++k)
        for (const DeviceLine& d : lines[k])
            if (d.final && d.final->result == kResultOk) {
                // Each device starts as Waiting with the version it had before the batch.
                checks[k].push_back({d.mac, d.before, {}, ComeBack::Waiting, {}});
                ++count;
            }
    if (count == 0) return;
    if (!o.common.json)
        err << "Waiting for " << count
            << " upgraded device(s) to answer after their restart (at most " << f.comeBackS
            << " s)...\n";
    // Flushed so the waiting notice shows before the threads start.
    err.flush();
    std::vector<std::thread> threads;
    // Each thread writes only checks[k]; they share o, f and stop by reference, and every thread
    // is joined before checks is read.
    for (size_t k = 0; k < sides.size(); ++k)
        threads.emplace_back([&, k] {
            checks[k] = AwaitOnAdapter(o, f, sides[k].adapter, std::move(checks[k]), &stop);
        });
    for (std::thread& t : threads) t.join();
    // Matched by MAC, so the check lands on the device's line whichever order AwaitOnAdapter
    // returns.
    for (size_t k = 0; k < sides.size(); ++k)
        for (DeviceLine& d : lines[k])
            for (const UpgradeCheck& c : checks[k])
                if (c.mac == d.mac) d.check = c;
}

// Gathers the report over all sides: the command, the package's name and SHA-256 when one was
// given, the whole batch's start and end, and one line per device with its adapter, result,
// temporary address, job times and check.
frontend::BatchReport reportOf(const frontend::BatchOrder& order,
                               const std::vector<std::vector<DeviceLine>>& lines,
                               const std::vector<Side>& sides, int lang,
                               std::chrono::system_clock::time_point start) {
    frontend::BatchReport r;
    r.command = frontend::CommandName(order.updateType);
    if (!order.packagePath.empty()) {
        r.packageName = std::filesystem::path(order.packagePath).filename().string();
        r.packageChecksum = frontend::Sha256OfFile(order.packagePath);
    }
    r.start = start;
    r.end = std::chrono::system_clock::now();
    r.language = lang;
    for (size_t k = 0; k < sides.size(); ++k) {
        for (const DeviceLine& d : lines[k]) {
            frontend::ReportLine l;
            l.device = d.ip;
            l.mac = d.mac;
            l.type = d.type;
            l.adapter = sides[k].adapter.strIp;
            l.before = d.before;
            if (d.final == nullptr) {
                l.text = d.left;
            } else {
                l.result = d.final->result;
                l.text = GetLangText(d.final->result, lang);
                // A temporary address is only reported for a job that moves its device to one.
                if (MovesToTemporary(*d.record)) l.temporary = TextOf(d.record->szDestIp);
                // Only a started job has a slot in the side's start and end times.
                if (d.job < sides[k].starts.size()) {
                    l.start = sides[k].starts[d.job];
                    l.end = sides[k].ends[d.job];
                }
            }
            if (d.check) frontend::ApplyCheck(l, *d.check, lang);
            r.lines.push_back(l);
        }
    }
    return r;
}

// Runs a batch (on one adapter, or on each adapter's devices through it) and prints each
// device's result; writes the batch's report.
int runBatch(const DeviceOptions& o, const FleetOptions& f, const frontend::BatchOrder& order,
             const std::vector<std::string>& wanted, std::ostream& out, std::ostream& err) {
    // Resolves the language, finds the named devices on one adapter or on every adapter, refuses
    // before anything is done, runs each side, checks upgraded devices, writes the report and
    // prints all results; the exit code is the strictest of interrupted, incomplete and the
    // printed results.
    if (o.common.trace) EnableTrace();
    const int lang = ResolveLanguage(o.common);
    // Duplicates are dropped before any counting, so a device named twice is neither refused as
    // too many nor worked on twice.
    const std::vector<std::string> devices = frontend::DistinctNames(wanted);
    const bool all = frontend::IsAllAdapters(o.common.adapter);
    std::vector<Side> sides;
    int searchCode = kExitOk;
    if (all) {
        if (!findOnEveryAdapter(o, f, order, devices, lang, err, sides, searchCode))
            return searchCode;
    } else {
        auto adapter = ResolveAdapter(o.common.adapter, err);
        if (!adapter) return kExitNoAdapter;
        // The order is refused before the search, so nothing is sent at all.
        if (auto why = frontend::RefuseOrder(order, devices.size(), &*adapter, lang)) {
            err << "vexlor-cli: refused, nothing was sent: " << why.text << "\n";
            return kExitUsage;
        }
        auto found = findDevices(o, *adapter, devices, kSearchRequestMain, err, searchCode);
        if (!found) return searchCode;
        sides.push_back({*adapter, std::move(*found), {}, {}, {}, {}, true});
    }
    // Every side is checked before any job starts; one refusal ends the whole batch.
    for (const Side& side : sides) {
        if (auto why = frontend::RefuseForDevices(order, side.found.list.m_CamInfos,
                                                  side.found.rows, lang)) {
            err << "vexlor-cli: refused, nothing was done to any device: " << why.text << "\n";
            return kExitFailed;
        }
    }
    const auto start = std::chrono::system_clock::now();
    std::atomic<bool> stop{false};
    InterruptScope interrupts;
    // Sides run one after another; once interrupted, later sides are skipped and their devices get
    // no job.
    for (Side& side : sides)
        if (!stop.load()) runSide(o, order, side, lang, out, err, stop, interrupts);
    std::vector<std::vector<DeviceLine>> lines;
    for (const Side& side : sides)
        lines.push_back(
            summaryLines(side.found, side.done, side.finals, stop.load(), side.adapter.strIp));
    // Version columns and the check only make sense for an upgrade that installs a package.
    const bool versions = order.updateType == SYSTEM_UPDATE && !order.packagePath.empty();
    // The come-back check is skipped when interrupted or when its time bound is not positive.
    if (versions && f.comeBackS > 0 && !stop.load()) checkUpgrades(o, f, lines, sides, stop, err);
    WriteBatchReport(reportOf(order, lines, sides, lang, start), f, err, o.common.json);
    std::vector<DeviceLine> everyLine;
    for (const auto& l : lines) everyLine.insert(everyLine.end(), l.begin(), l.end());
    const int code = printResults(everyLine, o, lang, out, {all, versions});
    // An interrupt decides the exit code even when every printed result was good.
    if (stop.load()) return kExitInterrupted;
    const bool complete =
        std::all_of(sides.begin(), sides.end(), [](const Side& s) { return s.complete; });
    // A side that left named devices out fails the command even if every job succeeded.
    return complete ? code : kExitFailed;
}

// Builds an upgrade order from the package, language, standard and gateway options, rejecting an
// unknown language or a gateway that is not IPv4, then hands it to runBatch.
int runUpgrade(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Upgrade devices found by a search, and/or set their menu language and video standard,\n"
        "as the main window's batch does: each device is moved to a temporary address (the\n"
        "gateway's first three numbers, .201 upward, skipping listed devices), upgraded,\n"
        "restored and restarted. At most 20 devices, started 500 ms apart.",
        "vexlor-cli upgrade"};
    DeviceOptions o;
    FleetOptions f;
    frontend::BatchOrder request;
    std::string language, standard;
    std::vector<std::string> devices;
    AddDeviceOptions(app, o, true);
    AddFleetOptions(app, f, true);
    app.add_option("--package", request.packagePath, "upgrade package (.tar)");
    app.add_option("--language", language, "menu language to set, by name (English, French, ...)");
    app.add_option("--standard", standard, "video standard to set")
        ->check(CLI::IsMember({"PAL", "NTSC"}));
    app.add_option("--gateway", request.gateway,
                   "temporary addresses are taken from its first three numbers (default: the "
                   "adapter's gateway, else its address)");
    app.add_option("DEVICE", devices, "MAC or IP address of a device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    // The language is given by name and turned into its code; an unknown name lists all known
    // names.
    if (!language.empty()) {
        auto code = LanguageCode(language);
        if (!code) {
            err << "Unknown language '" << language << "'. Languages:";
            for (auto name : LanguageNames()) err << " " << name;
            err << "\n";
            return kExitUsage;
        }
        request.language = *code;
        request.languageText = language;
    }
    // CLI11 already limits --standard to PAL or NTSC, so anything but PAL is NTSC.
    if (!standard.empty()) request.videoStandard = standard == "PAL" ? kStandardPal : kStandardNtsc;
    if (!request.gateway.empty() && !ParseIpv4(request.gateway)) {
        err << "vexlor-cli upgrade: --gateway " << request.gateway << " is not an IPv4 address\n";
        return kExitUsage;
    }
    request.updateType = SYSTEM_UPDATE;
    return runBatch(o, f, request, devices, out, err);
}

// The shared body of reboot, factory-default and modify-ip: only modify-ip offers --ip, and
// --gateway is worded for the type.
int runSimpleBatch(int32_t type, const char* name, const char* help, const Args& args,
                   std::ostream& out, std::ostream& err) {
    CLI::App app{help, std::string("vexlor-cli ") + name};
    DeviceOptions o;
    FleetOptions f;
    frontend::BatchOrder request;
    std::vector<std::string> devices;
    AddDeviceOptions(app, o, true);
    AddFleetOptions(app, f, false);
    if (type == SYSTEM_MODIFY_IP) {
        app.add_option("--ip", request.ip, "the new address of one device");
        app.add_option("--gateway", request.gateway,
                       "without --ip: new addresses from its first three numbers, .201 upward "
                       "(default: the adapter's gateway, else its address)");
    } else {
        app.add_option("--gateway", request.gateway,
                       "a device whose address another device shares is moved by its MAC to a "
                       "temporary address from its first three numbers, .201 upward (default: "
                       "the adapter's gateway, else its address)");
    }
    app.add_option("DEVICE", devices, "MAC or IP address of a device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    // request.ip stays empty for every type but modify-ip, so only given addresses are checked.
    for (const std::string* a : {&request.ip, &request.gateway}) {
        if (!a->empty() && !ParseIpv4(*a)) {
            err << app.get_name() << ": " << *a << " is not an IPv4 address\n";
            return kExitUsage;
        }
    }
    request.updateType = type;
    return runBatch(o, f, request, devices, out, err);
}

int runReboot(const Args& args, std::ostream& out, std::ostream& err) {
    return runSimpleBatch(SYSTEM_REBOOT, "reboot", "Restart devices found by a search.", args, out,
                          err);
}

int runFactoryDefault(const Args& args, std::ostream& out, std::ostream& err) {
    return runSimpleBatch(SYSTEM_DEFAULT, "factory-default",
                          "Restore the factory defaults of devices found by a search.", args, out,
                          err);
}

int runModifyIp(const Args& args, std::ostream& out, std::ostream& err) {
    return runSimpleBatch(SYSTEM_MODIFY_IP, "modify-ip",
                          "Give devices found by a search new addresses (keeping their mask and "
                          "gateway), over their command connection.",
                          args, out, err);
}

// Sends one datagram that moves the device with this MAC to the new address, after refusing an
// address the adapter does not allow or that answers already.
int runSetIp(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Move the device with this MAC to a new address by a broadcast datagram.",
                 "vexlor-cli set-ip"};
    DeviceOptions o;
    std::string mac, ip;
    AddAdapterOption(app, o.common);
    AddLangOption(app, o.common);
    AddJsonOption(app, o.common);
    app.add_option("--broadcast", o.broadcast, "destination of the datagram");
    app.add_option("--ports", o.ports, "the devices' ports (5050 15432)")->expected(2);
    app.add_option("--mac", mac, "MAC of the device")->required();
    app.add_option("--ip", ip, "its new address")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    if (!ParseIpv4(ip) || !IsMacText(mac)) {
        err << "vexlor-cli set-ip: give a MAC (six pairs of hexadecimal digits split by ':') and "
               "an IPv4 address\n";
        return kExitUsage;
    }
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    const int lang = ResolveLanguage(o.common);
    // Refused before anything is sent, with kExitUsage, as with a bad option.
    if (auto why = frontend::RefuseNewAddress(ip, *adapter, {}, 0, lang)) {
        err << "vexlor-cli set-ip: refused, nothing was sent: " << why.text << "\n";
        return kExitUsage;
    }
    // An address that answers (a listed device, a PC) is never given: that would be a conflict
    // made by the tool.
    const ProbeSettings probe = ScoutSettings(ToMaintenanceOptions(o, *adapter));
    // An answering address is refused with kExitFailed rather than kExitUsage.
    if (auto why = frontend::RefuseAnsweringAddress(ip, mac, probe, lang)) {
        err << "vexlor-cli set-ip: refused, nothing was sent: " << why.text << "\n";
        return kExitFailed;
    }
    PrintingNotifier notifier(err);
    // The datagram goes to the first of --ports, to the given broadcast or the adapter's default.
    const bool sent = SendWindowSetIp(adapter->strIp, mac, ip, BroadcastFor(*adapter, o.broadcast),
                                      &notifier, static_cast<uint16_t>(o.ports[0]));
    if (o.common.json) {
        out << nlohmann::json{{"mac", mac}, {"ip", ip}, {"sent", sent}}.dump(2) << "\n";
    } else if (sent) {
        out << "Sent: " << mac << " moves to " << ip << "\n";
    }
    // The exit code only says whether the datagram was sent; the device's move is not checked.
    return sent ? kExitOk : kExitFailed;
}

enum class IdentityKind { Both, Uid, Mac };

// Maps the command's kind to the frontend's kind of identity write.
frontend::IdentityKind identityKind(IdentityKind kind) {
    return kind == IdentityKind::Both  ? frontend::IdentityKind::UidAndMac
           : kind == IdentityKind::Uid ? frontend::IdentityKind::Uid
                                       : frontend::IdentityKind::Mac;
}

// Finds the one device with the UID request, prepares the write, logs its start in the
// typed-identity log, runs one job and logs its end; write-identity fails when the MAC part fails
// even though the UID was written.
int runIdentity(IdentityKind kind, const Args& args, std::ostream& out, std::ostream& err) {
    const char* name = kind == IdentityKind::Both  ? "write-identity"
                       : kind == IdentityKind::Uid ? "write-uid"
                                                   : "write-mac";
    CLI::App app{kind == IdentityKind::Both
                     ? "Write a UID and a MAC into a device, at its own address."
                     : "Write a UID or a MAC into a device, moved for it to the temporary "
                       "address of the UID writer (its subnet, .206 plus its row).",
                 std::string("vexlor-cli ") + name};
    DeviceOptions o;
    std::string device, uid, mac;
    AddDeviceOptions(app, o, false);
    if (kind != IdentityKind::Mac) app.add_option("--uid", uid, "UID to write")->required();
    if (kind != IdentityKind::Uid) app.add_option("--mac", mac, "MAC to write")->required();
    app.add_option("DEVICE", device, "MAC or IP address of the device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    if (o.common.trace) EnableTrace();
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    const int lang = ResolveLanguage(o.common);
    // The UID writer searches with 0xA4 and merges by MAC and IP: its rows are those.
    int searchCode = kExitOk;
    auto found = findDevices(o, *adapter, {device}, kSearchRequestUid, err, searchCode);
    if (!found) return searchCode;
    // One device was asked for, so a successful lookup has exactly one row.
    const size_t row = found->rows.at(0);
    const CamInfo& c = found->list.m_CamInfos[row];
    const frontend::IdentityWrite write = frontend::PrepareIdentityWrite(
        found->list.m_CamInfos, row, identityKind(kind), uid, mac, *adapter, lang);
    const UpdateInfo& u = write.request;
    // No temporary address is a plain failure on err; other refusals become a result line carrying
    // write.code.
    if (write.refusal.kind == frontend::RefusalKind::NoTemporaryAddress) {
        err << write.refusal.text << "\n";
        return kExitFailed;
    }
    if (write.refusal) {  // nothing was sent: reported as the job's own check would have
        JobSnapshot refused;
        refused.result = write.code;
        return printResults({jobLine(&u, &refused, c)}, o, lang, out);
    }
    // Every identity write is logged; a typed one in the user's log of typed identities.
    CTypedIdentityLog typed;
    // Nothing is sent when the log cannot record the start.
    if (!typed.Started(u)) {
        err << "Nothing was written: " << typed.Error() << "\n";
        return kExitFailed;
    }
    PrintingNotifier notifier(err);
    CSysUpdate job;
    job.SetOptions(JournalledOptions(o, *adapter));
    job.SetNotifier(&notifier);
    job.Prepare(u);
    job.UpdateSystem();
    JobSnapshot final = job.Snapshot();
    // The UID was written, the MAC was not: a failure of the command with its own text.
    if (kind == IdentityKind::Both && final.result == kResultOk && job.m_nMacResult != kResultOk)
        final.result = kResultMacWrite;
    // A failure to log the end is only reported; the exit code still follows the job's result.
    if (!typed.Ended(u, final.result, std::string(GetLangText(final.result, lang))))
        err << "The result is not in the log of typed identities: " << typed.Error() << "\n";
    // The job's own record is printed, so the line shows the address the job actually used.
    return printResults({jobLine(&job.m_updateInfo, &final, c)}, o, lang, out);
}

int runWriteIdentity(const Args& args, std::ostream& out, std::ostream& err) {
    return runIdentity(IdentityKind::Both, args, out, err);
}
int runWriteUid(const Args& args, std::ostream& out, std::ostream& err) {
    return runIdentity(IdentityKind::Uid, args, out, err);
}
int runWriteMac(const Args& args, std::ostream& out, std::ostream& err) {
    return runIdentity(IdentityKind::Mac, args, out, err);
}

// Reads the move journal, picks an adapter, and restores every device recorded as moved from that
// adapter, searching again after each to see where it answers.
int runRestore(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Move back the devices that an interrupted or crashed run left on temporary addresses:\n"
        "the journal in the per-user state folder lists them; each is found by its MAC, given\n"
        "its own settings back and searched for again.",
        "vexlor-cli restore"};
    DeviceOptions o;
    AddDeviceOptions(app, o, true);
    if (auto code = Parse(app, args, out, err)) return *code;
    if (o.common.trace) EnableTrace();
    const std::string path = CMoveJournal::DefaultPath();
    // An empty journal path means there is no per-user state folder to read.
    if (path.empty()) {
        err << "vexlor-cli restore: no per-user state folder (set HOME or XDG_STATE_HOME)\n";
        return kExitFailed;
    }
    CMoveJournal journal(path);
    std::vector<MovedDevice> pending = journal.Pending(o.common.adapter);
    // No pending device is success, printed as an empty JSON array or a sentence.
    if (pending.empty()) {
        if (o.common.json) {
            out << "[]\n";
        } else {
            out << "No device is recorded on a temporary address"
                << (o.common.adapter.empty() ? "" : " from " + o.common.adapter) << ".\n";
        }
        return kExitOk;
    }
    // Without --adapter: the adapter the first recorded device was moved from.
    auto adapter =
        ResolveAdapter(o.common.adapter.empty() ? pending[0].adapterIp : o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    // Asked again for the chosen adapter's address, so only devices moved from it are restored.
    pending = journal.Pending(adapter->strIp);
    // Each call runs a fresh main search by MAC from the adapter and returns what answered; the
    // search's exit code is not looked at.
    DeviceSearch search = [&] {
        Found f{CDeviceList(MergeRule::ByMac), {}, {}};
        AdapterSearch a;
        a.collect = milliseconds(o.collectMs);
        a.broadcast = o.broadcast;
        a.port = o.ports[0];
        a.fallbackPort = o.ports[1];
        SearchFromAdapter(*adapter, a, f.list, err);
        return f.list.m_CamInfos;
    };
    const auto outcomes = RestoreMovedDevices(journal, pending, ToMaintenanceOptions(o, *adapter),
                                              adapter->strIp, search);
    bool all = true;
    nlohmann::json arr = nlohmann::json::array();
    std::vector<Row> rows;
    for (const RestoreOutcome& r : outcomes) {
        // One device left unrestored fails the command.
        all = all && r.restored;
        const std::string now = r.nowIp.empty() ? "not seen" : r.nowIp;
        arr.push_back({{"mac", r.device.mac},
                       {"own", r.device.ownIp},
                       {"temporary", r.device.tempIp},
                       {"now", r.nowIp},
                       {"restored", r.restored}});
        rows.push_back({r.device.mac, r.device.ownIp, r.device.tempIp, now,
                        r.restored ? "restored" : "NOT restored"});
    }
    if (o.common.json) {
        out << arr.dump(2) << "\n";
    } else {
        PrintTable(out, {"MAC", "OWN", "TEMPORARY", "NOW AT", "STATE"}, rows);
    }
    return all ? kExitOk : kExitFailed;
}

// Only the check subcommand exists; it prints the check's lines and member table, or JSON, and
// exits by the verdict.
int runPackage(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Check an upgrade package: the verdict and the member table.",
                 "vexlor-cli package"};
    // Without a subcommand CLI11 raises a parse error, so a bare "package" ends with kExitUsage.
    app.require_subcommand(1);
    CLI::App* check = app.add_subcommand("check", "check a package");
    std::string file;
    CommonOptions opts;
    check->add_option("FILE", file, "the package (.tar)")->required();
    AddJsonOption(*check, opts);
    AddLangOption(*check, opts);
    if (auto code = Parse(app, args, out, err)) return *code;
    const PackageCheck c = CheckUpgradePackage(file);
    const int lang = ResolveLanguage(opts);
    if (opts.json) {
        nlohmann::json members = nlohmann::json::array();
        // c.count is the number of members, read from c.members.
        for (size_t i = 0; i < c.count; ++i) {
            const PackageMember& m = c.members[i];
            members.push_back(
                {{"name", m.name}, {"kind", m.kind}, {"offset", m.dataOffset}, {"size", m.size}});
        }
        out << nlohmann::json{{"file", file},
                              {"valid", c.valid},
                              {"members", members},
                              {"lines", c.lines}}
                   .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
        return c.valid ? kExitOk : kExitFailed;
    }
    for (const std::string& line : c.lines) out << line << "\n";
    std::vector<Row> rows;
    for (size_t i = 0; i < c.count; ++i) {
        const PackageMember& m = c.members[i];
        rows.push_back({std::to_string(i), m.name, std::to_string(m.kind),
                        std::to_string(m.dataOffset), std::to_string(m.size)});
    }
    PrintTable(out, {"NO.", "NAME", "KIND", "OFFSET", "SIZE"}, rows);
    if (c.valid) {
        out << "valid: " << c.count << " member(s)\n";
    } else {
        // The reason for an invalid package is the localized text of kResultBadPackage; the
        // details are in the lines printed above.
        out << "invalid: " << GetLangText(kResultBadPackage, lang) << "\n";
    }
    return c.valid ? kExitOk : kExitFailed;
}

// Name, one-line help and handler of each command in this file.
const Command kCommands[] = {
    {"package", "check an upgrade package (package check FILE)", runPackage},
    {"upgrade", "upgrade devices; set their language and video standard", runUpgrade},
    {"reboot", "restart devices", runReboot},
    {"factory-default", "restore devices' factory defaults", runFactoryDefault},
    {"modify-ip", "give devices new addresses over TCP", runModifyIp},
    {"set-ip", "move a device by its MAC (broadcast datagram)", runSetIp},
    {"write-identity", "write a UID and a MAC into a device", runWriteIdentity},
    {"write-uid", "write a UID into a device", runWriteUid},
    {"write-mac", "write a MAC into a device", runWriteMac},
    {"restore", "move back devices left on temporary addresses", runRestore},
};

}  // namespace

// Exposes this file's command table to the dispatcher as a span.
const std::span<const Command> kMaintenanceCommands{kCommands};

}  // namespace vexlor::cli

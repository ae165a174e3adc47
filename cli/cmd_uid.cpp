// vexlor-cli uid auto, uid set: the UID writer on a station without a display.
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/fleet_options.h"
#include "cli/interrupts.h"
#include "cli/table_output.h"
#include "frontend/device_lookup.h"
#include "frontend/identity_write.h"
#include "text/lang_text.h"
#include "trace/trace.h"
#include "uidwriter/auto_assign.h"
#include "uidwriter/pool_factory.h"
#include "uidwriter/set_params.h"
#include "uidwriter/uid_search.h"

namespace vexlor::cli {

namespace {

// Exactly one of workbook and database is set after parsing. An empty station is replaced by a
// default inside pool opening. The lock timeout is in milliseconds and limited to 0..600000 by its
// option check.
struct PoolOptions {
    std::string workbook;
    std::string database;
    std::string station;
    int lockTimeoutMs = 5000;
};

// excludes makes --workbook and --db mutually exclusive. The final callback runs after parsing and
// throws RequiredError when neither was given, so the missing pool surfaces as an ordinary parse
// error through Parse.
void addPoolOptions(CLI::App& app, PoolOptions& p) {
    auto* workbook = app.add_option("--workbook", p.workbook, "the identity pool (.xls)");
    auto* database =
        app.add_option("--db", p.database,
                       "instead of --workbook: a pool in PostgreSQL shared by several stations "
                       "(postgresql://user@host/db; see vexlor-cli pool)");
    workbook->excludes(database);
    app.final_callback([workbook, database] {
        if (workbook->count() == 0 && database->count() == 0)
            throw CLI::RequiredError("--workbook or --db");
    });
    app.add_option("--station", p.station,
                   "this station's name in the identity log (default: the host name)");
    app.add_option("--lock-timeout-ms", p.lockTimeoutMs,
                   "how long to wait for another station's lock on the pool (5000)")
        ->check(CLI::Range(0, 600000));
}

// Notices from opening are always written to err. On failure the language text of the code is
// followed by the raw error, and the null pool is returned; every caller then returns kExitFailed.
std::unique_ptr<IIdentityPool> openPool(const PoolOptions& p, int lang, std::ostream& err) {
    OpenedPool opened = OpenIdentityPool(
        {p.workbook, p.station, std::chrono::milliseconds(p.lockTimeoutMs), p.database});
    for (const std::string& n : opened.notices) err << n << "\n";
    if (!opened.pool) err << GetLangText(opened.code, lang) << " (" << opened.error << ")\n";
    return std::move(opened.pool);
}

AdapterSearch uidSearch(const DeviceOptions& o) {
    return SearchOf(o, kSearchRequestUid);
}

// The search of the automatic assignment: one UID search from the adapter.
CAutoAssign::SearchFn searchFrom(const NetCardEntry& adapter, const DeviceOptions& o) {
    // The lambda copies the adapter and the search so it stays valid as long as the engine holds
    // it. A failure's reason goes only to the trace; the exit code is returned to the engine
    // unchanged.
    return [adapter, s = uidSearch(o)](CDeviceList& list) {
        std::ostringstream why;
        const int code = SearchFromAdapter(adapter, s, list, why);
        if (code != kExitOk) Trace("uid auto: search failed: {}", why.str());
        return code;
    };
}

// Results that have not reached the pool yet, tried again for a few seconds: listed, and the
// run is not a success (they wait in the station's journal or the pool's log for its next run).
bool allDelivered(IIdentityPool& pool, std::ostream& err) {
    // The first check happens at once, then every 250 ms until the list is empty or 5 seconds have
    // passed, so there are about 20 retries at most. Each retry reads the whole list again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<int> rows = pool.Undelivered();
    while (!rows.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        rows = pool.Undelivered();
    }
    if (rows.empty()) return true;
    // On failure every row still undelivered is named, together with the pool's last error, and
    // false makes the run fail.
    err << rows.size() << " results have not reached the pool (" << pool.LastError()
        << "); they are kept by this station and delivered by its next run. Rows:";
    for (int row : rows) err << " " << row;
    err << "\n";
    return false;
}

// The map's key order fixes the order of both the JSON array and the table. JSON is indented by 2
// here, and invalid UTF-8 is replaced rather than thrown on.
void printOutcomes(const std::map<std::string, DeviceOutcome>& outcomes, bool json,
                   std::ostream& out) {
    nlohmann::json arr = nlohmann::json::array();
    std::vector<Row> rows;
    for (const auto& [key, o] : outcomes) {
        arr.push_back({{"mac", o.mac},
                       {"ip", o.ip},
                       {"row", o.row},
                       {"uid", o.uid},
                       {"result", o.result},
                       {"text", o.text}});
        rows.push_back(
            {o.mac, o.ip, std::to_string(o.row), o.uid, std::to_string(o.result), o.text});
    }
    if (json)
        out << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    else
        PrintTable(out, {"MAC", "IP", "ROW", "UID", "RESULT", "TEXT"}, rows);
}

// Order: parse, enable trace, resolve the adapter, open the pool, fill settings, then loop the
// engine until it finishes. A missing adapter returns kExitNoAdapter before any pool is opened.
int runAuto(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Give every device that carries the default UID an identity from the pool, in passes of\n"
        "search, up to 20 jobs, and accounting, until the pool runs out, --passes are done or\n"
        "Ctrl-C (which lets the running jobs end and settles them first).",
        "vexlor-cli uid auto"};
    DeviceOptions o;
    PoolOptions p;
    AutoSettings settings;
    double periodSeconds = 9;
    addPoolOptions(app, p);
    AddDeviceOptions(app, o, true);
    app.add_option("--default-uid", settings.defaultUid, "the factory default UID (qk00000000)");
    app.add_option("--period", periodSeconds, "seconds from a pass to the next search (9)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--passes", settings.maxPasses, "stop after this many passes")
        ->check(CLI::Range(1, 1000000));
    double outageSeconds = 300;
    app.add_option("--outage-limit", outageSeconds,
                   "seconds to wait for a pool that cannot be reached before stopping (300)")
        ->check(CLI::Range(0.0, 86400.0));
    if (auto code = Parse(app, args, out, err)) return *code;
    if (o.common.trace) EnableTrace();
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    const int lang = ResolveLanguage(o.common);
    auto pool = openPool(p, lang, err);
    if (!pool) return kExitFailed;

    // Seconds become whole milliseconds by truncation. Example: --period 2.5 gives 2500 ms, and
    // 0.0004 gives 0.
    settings.period = std::chrono::milliseconds(long(periodSeconds * 1000));
    settings.outageLimit = std::chrono::milliseconds(long(outageSeconds * 1000));
    settings.localIp = adapter->strIp;
    settings.localMask = adapter->strMask;
    settings.taken = {adapter->strIp, adapter->strGateway};
    // The journalled job options are built from the device options and this adapter, and every job
    // the engine starts uses them.
    settings.jobOptions = JournalledOptions(o, *adapter);
    settings.uiLanguage = lang;
    PrintingNotifier notifier(err);
    CAutoAssign engine(pool.get(), searchFrom(*adapter, o), settings, &notifier);

    // Ctrl-C, SIGTERM or a closed terminal: the first switches off (running jobs end and are
    // settled), the next asks the running jobs to stop at their next safe point.
    InterruptScope interrupts;
    int handled = 0;
    // The status line is drawn only for a real terminal on std::cout without --json. Tests that
    // pass other streams get only the final outcomes.
    const bool terminal = !o.common.json && &out == &std::cout && ::isatty(STDOUT_FILENO);
    engine.SwitchOn(Clock::now());
    while (!engine.Finished()) {
        // handled remembers how many interrupts were already acted on, so each stage runs once. If
        // two arrive between two ticks (0 to 2), SwitchOff and RequestStop both run in the same
        // pass.
        const int n = interrupts.count();
        if (n >= 1 && handled < 1) {
            engine.SwitchOff();
            err << "Stopping: the running jobs are settled first. Interrupt again to stop them "
                   "at their next safe point.\n";
        }
        if (n >= 2 && handled < 2) {
            engine.RequestStop();
            err << "Stopping the running jobs at their next safe point.\n";
        }
        handled = n;
        engine.Tick(Clock::now());
        for (const std::string& m : engine.TakeMessages()) err << m << "\n";
        if (terminal) {
            const AutoStatus s = engine.Status();
            // A carriage return followed by the ANSI erase-to-end-of-line sequence makes each
            // status line overwrite the previous one.
            out << "\r\x1b[K"
                << (s.searching ? "searching"
                    : s.on      ? "on"
                                : "stopping")
                << "  passes " << s.passes << "  running " << s.running << "  written " << s.written
                << "  failed " << s.failed << std::flush;
        }
        // A 20 ms sleep sets how often the engine ticks and how quickly interrupts are noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Messages produced by the last tick are drained here, and a newline ends the status line so
    // later output starts on a line of its own.
    for (const std::string& m : engine.TakeMessages()) err << m << "\n";
    if (terminal) out << "\n";
    printOutcomes(engine.Outcomes(), o.common.json, out);
    // Delivery is checked even when not every device was served, so undelivered rows are always
    // listed. Exit is kExitOk only when both hold.
    const bool delivered = allDelivered(*pool, err);
    return engine.AllServed() && delivered ? kExitOk : kExitFailed;
}

// Three integers separated by '-' must be read, the month must be 1..12 and the day 1..31. The
// year and the month's length are not checked, and text after the day is ignored. Example:
// "2024-1-5" passes, and so does "2024-02-31x".
bool parseDate(const std::string& text, SetParamsInput& in) {
    return std::sscanf(text.c_str(), "%d-%d-%d", &in.year, &in.month, &in.day) == 3 &&
           in.month >= 1 && in.month <= 12 && in.day >= 1 && in.day <= 31;
}

// The date is validated before any network use, and the device must be found and have a
// destination before the pool is opened. A refused device therefore never opens or locks the pool.
int runSet(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Write the identity of one workbook row (or the first free one after it) into one\n"
        "device at its own address, and mark the row used: the window's set parameters.",
        "vexlor-cli uid set"};
    DeviceOptions o;
    PoolOptions p;
    SetParamsInput in;
    std::string device, checkDefault, date;
    addPoolOptions(app, p);
    AddDeviceOptions(app, o, false);
    app.add_option("--row", in.row, "the workbook row (1 is the first under the header)")
        ->required()
        ->check(CLI::Range(1, 65535));
    app.add_option("--check-default", checkDefault,
                   "refuse unless the device carries exactly this UID");
    app.add_option("--date", date, "refuse unless the device's release date is YYYY-MM-DD");
    app.add_option("DEVICE", device, "MAC or IP address of the device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    if (!date.empty() && !parseDate(date, in)) {
        err << "vexlor-cli uid set: --date wants YYYY-MM-DD\n";
        return kExitUsage;
    }
    if (o.common.trace) EnableTrace();
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    const int lang = ResolveLanguage(o.common);

    CDeviceList list;
    if (int code = SearchFromAdapter(*adapter, uidSearch(o), list, err); code != kExitOk)
        return code;
    // A MAC in either case names its device; an address that several devices answer at names
    // none of them.
    const frontend::Lookup lookup =
        frontend::LookUpDevices(list.m_CamInfos, {device}, adapter->strIp, lang);
    // Only the first refusal is shown. When there is none, lookup.rows.front() is the device's
    // index in m_CamInfos.
    if (!lookup.refusals.empty()) {
        err << lookup.refusals.front().text << " Nothing was written.\n";
        return kExitFailed;
    }
    const CamInfo* rec = &list.m_CamInfos[lookup.rows.front()];
    // Another device on its address: it is reached by its MAC at a temporary address.
    const frontend::IdentityDestination dest =
        frontend::DestinationFor(list.m_CamInfos, lookup.rows.front(), false, *adapter, lang);
    if (dest.refusal) {
        err << dest.refusal.text << "\n";
        return kExitFailed;
    }
    in.destIp = dest.address;
    auto pool = openPool(p, lang, err);
    if (!pool) return kExitFailed;
    in.device = *rec;
    // An empty --check-default means no UID check. checkDate relies on year, month and day that
    // parseDate has already stored in in.
    in.checkDefault = !checkDefault.empty();
    in.defaultUid = checkDefault;
    in.checkDate = !date.empty();
    in.localIp = adapter->strIp;
    in.localMask = adapter->strMask;
    in.uiLanguage = lang;
    PrintingNotifier notifier(err);
    CSetParams flow(pool.get(), JournalledOptions(o, *adapter), &notifier);
    // Begin either ends at once, with kSetParamsSilent or a final result, or returns
    // kSetParamsStarted. In the started case Poll is called every 20 ms until it reports
    // completion, and Result gives the outcome.
    int result = flow.Begin(in);
    if (result == kSetParamsSilent) {
        err << "Nothing written: the device's UID " << FieldText(rec->szUID)
            << " is already handed out in the pool, or there is no current row.\n";
        return kExitFailed;
    }
    if (result == kSetParamsStarted) {
        while (!flow.Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        result = flow.Result();
    }
    DeviceOutcome outcome{FieldText(rec->szMac),
                          FieldText(rec->szIp),
                          flow.Identity().nRow,
                          flow.Identity().strUid,
                          result,
                          std::string(GetLangText(result, lang))};
    // The pool's error text is appended only when the write failed and the pool has an error to
    // add.
    if (!pool->LastError().empty() && result != 0) outcome.text += " (" + pool->LastError() + ")";
    printOutcomes({{outcome.mac, outcome}}, o.common.json, out);
    const bool delivered = allDelivered(*pool, err);
    return result == 0 && delivered ? kExitOk : kExitFailed;
}

// The subcommand is dispatched by hand, and the rest of the arguments go to the chosen runner.
// With no arguments the usage goes to err with kExitUsage. "--help" or "-h" prints it to out with
// kExitOk. Any other word prints it to out with kExitUsage; for example "uid foo" returns 2.
int runUid(const Args& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == "auto")
        return runAuto(Args(args.begin() + 1, args.end()), out, err);
    if (!args.empty() && args[0] == "set")
        return runSet(Args(args.begin() + 1, args.end()), out, err);
    (args.empty() ? err : out)
        << "Usage: vexlor-cli uid auto|set [OPTIONS]\n"
           "  auto  give every default-UID device an identity from the pool, in passes\n"
           "  set   write one row's identity into one device (set parameters)\n"
           "Run 'vexlor-cli uid auto --help' for the options.\n";
    return args.empty() || (args[0] != "--help" && args[0] != "-h") ? kExitUsage : kExitOk;
}

const Command kCommands[] = {
    {"uid", "UID writer: automatic assignment (uid auto) and set parameters (uid set)", runUid},
};

}  // namespace

const std::span<const Command> kUidCommands{kCommands};

}  // namespace vexlor::cli

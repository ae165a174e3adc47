// vexlor-cli pool import|export|status|release: the identity pool in a PostgreSQL database
// that several stations share. Built only where libpq is found.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "pgpool/pg_pool.h"
#include "pgpool/pool_transfer.h"

namespace vexlor::cli {

namespace {

// Dumps the JSON on one line (indent -1); the replace handler puts a substitute in place of
// invalid UTF-8 instead of throwing, so an odd byte in database text or an error message cannot
// abort the output.
void printJson(std::ostream& out, const nlohmann::json& j) {
    out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// In JSON mode the failure also goes to out as a result object with pg::kPoolStoreFailed, but the
// readable line always goes to err. Every error becomes kExitFailed, whatever its cause.
int failed(const CommonOptions& opts, const std::string& error, std::ostream& out,
           std::ostream& err) {
    if (opts.json) printJson(out, {{"result", pg::kPoolStoreFailed}, {"error", error}});
    err << "vexlor-cli pool: " << error << "\n";
    return kExitFailed;
}

// The whole transfer, reading the workbook and writing the rows under this station's name, happens
// inside pg::ImportWorkbook; this function only turns its report or its error text into output.
int import(const std::string& url, const std::string& file, const std::string& station,
           const CommonOptions& opts, std::ostream& out, std::ostream& err) {
    pg::ImportReport r;
    std::string error;
    if (!pg::ImportWorkbook(url, file, station, r, error)) return failed(opts, error, out, err);
    if (opts.json) {
        printJson(out, {{"result", 0},
                        {"read", r.nRead},
                        {"added", r.nAdded},
                        {"added_used", r.nAddedUsed},
                        {"marked_used", r.nMarkedUsed},
                        {"left_reserved", r.nLeftReserved}});
        return kExitOk;
    }
    out << "imported " << file << ": " << r.nRead << " identity rows, " << r.nAdded << " new ("
        << r.nAddedUsed << " of them used), " << r.nMarkedUsed << " more marked used\n";
    // Reserved rows that the workbook marks used keep their reservation, so the station holding
    // them settles them; the line appears only when there are some.
    if (r.nLeftReserved > 0)
        out << r.nLeftReserved
            << " rows marked used in the workbook are reserved by a station: left to it\n";
    return kExitOk;
}

// target is taken by value so it can be filled in. Example: "pools/a.xls" gives
// "pools/a-export.xls". A bare "a.xls" has an empty parent path, and joining it gives just
// "a-export.xls" in the current directory.
int exportTo(const std::string& url, const std::string& file, std::string target, bool force,
             const CommonOptions& opts, std::ostream& out, std::ostream& err) {
    if (target.empty()) {
        std::filesystem::path p(file);
        target =
            (p.parent_path() / (p.stem().string() + "-export" + p.extension().string())).string();
    }
    pg::ExportReport r;
    std::string error;
    // force goes straight to pg::ExportWorkbook, which decides whether an existing copy may be
    // replaced.
    if (!pg::ExportWorkbook(url, file, target, force, r, error))
        return failed(opts, error, out, err);
    if (opts.json) {
        printJson(out, {{"result", 0},
                        {"file", target},
                        {"used", r.nUsed},
                        {"marked", r.nMarked},
                        {"already_marked", r.nAlreadyMarked},
                        {"reserved", r.nReserved}});
        return kExitOk;
    }
    out << "wrote " << target << ": " << r.nUsed << " used rows (" << r.nMarked << " marked now, "
        << r.nAlreadyMarked << " marked already)\n";
    // Reserved rows stay unmarked in the copy, and their count is printed only when it is above
    // zero.
    if (r.nReserved > 0)
        out << r.nReserved << " reserved rows are not marked: their devices' outcome is open\n";
    return kExitOk;
}

// Needs a pool that runPool has already opened. Both queries must succeed; if either fails, the
// pool's LastError is reported and nothing is printed from the counts.
int status(pg::PgPool& pool, const CommonOptions& opts, std::ostream& out, std::ostream& err) {
    PoolCounts c;
    std::vector<PoolReservation> held;
    if (pool.Counts(c) != pg::kPoolOk || pool.ListReservations(held) != pg::kPoolOk)
        return failed(opts, pool.LastError(), out, err);
    if (opts.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& r : held)
            list.push_back({{"row", r.identity.nRow},
                            {"uid", r.identity.strUid},
                            {"mac", r.identity.strMac},
                            {"station", r.strStation},
                            {"device_mac", r.claimant.strDeviceMac},
                            {"device_ip", r.claimant.strDeviceIp},
                            {"since", r.strSince},
                            {"aside", r.bAside}});
        printJson(out, {{"result", 0},
                        {"free", c.nFree},
                        {"reserved", c.nReserved},
                        {"used", c.nUsed},
                        {"aside", c.nAside},
                        {"reserved_by_station", c.reservedByStation},
                        {"reservations", list}});
        return kExitOk;
    }
    // In the text form the set-aside count appears only when it is above zero, and an empty device
    // MAC or IP prints as "-".
    out << "free " << c.nFree << ", reserved " << c.nReserved << ", used " << c.nUsed;
    if (c.nAside > 0) out << ", set aside " << c.nAside;
    out << "\n";
    for (const auto& [station, n] : c.reservedByStation)
        out << "  reserved by " << station << ": " << n << "\n";
    for (const auto& r : held)
        out << "  row " << r.identity.nRow << "  UID " << r.identity.strUid << "  station "
            << r.strStation << "  device "
            << (r.claimant.strDeviceMac.empty() ? "-" : r.claimant.strDeviceMac) << " "
            << (r.claimant.strDeviceIp.empty() ? "-" : r.claimant.strDeviceIp) << "  since "
            << r.strSince << (r.bAside ? "  (set aside)" : "") << "\n";
    return kExitOk;
}

// Exactly one subcommand is required, and fallthrough lets --db, --station and --json follow the
// subcommand name. import and export hand the URL straight to their transfer functions. Only
// status and release open a PgPool. Because one subcommand is required, any case that is not
// import, export or status is release.
int runPool(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Identity pool in a PostgreSQL database shared by several stations. The database URL\n"
        "(postgresql://user@host/db) comes from --db or VEXLOR_DB; a password is best kept in\n"
        "~/.pgpass or PGPASSWORD rather than in the URL.",
        "vexlor-cli pool"};
    app.require_subcommand(1, 1);
    app.fallthrough();
    CommonOptions opts;
    AddJsonOption(app, opts);
    std::string url, station, file, target;
    int row = 0;
    bool force = false;
    // --db may come from the VEXLOR_DB environment variable, and the required check is met by
    // either source.
    app.add_option("--db", url, "database URL")->envname("VEXLOR_DB")->required();
    app.add_option("--station", station, "this station's name (default: the host name)");
    auto* cImport = app.add_subcommand(
        "import", "add a pool workbook's identities (used rows as used); again: no change");
    auto* cExport =
        app.add_subcommand("export", "mark the pool's used rows in a copy of its workbook");
    auto* cStatus = app.add_subcommand("status", "free, reserved (per station) and used rows");
    auto* cRelease = app.add_subcommand(
        "release", "free a reserved row after checking that its device has no identity");
    for (CLI::App* c : {cImport, cExport})
        c->add_option("WORKBOOK", file, "the pool workbook (.xls)")->required();
    cExport->add_option("-o,--out", target, "the copy to write (default: WORKBOOK-export.xls)");
    cExport->add_flag("--force", force, "replace the copy if it exists");
    cRelease->add_option("--row", row, "the row to free")
        ->required()
        ->check(CLI::Range(1, 65535));  // the rows a workbook has under its header
    cRelease->add_flag("--force", force,
                       "the station that holds the row still runs: set the row aside (handed out "
                       "to nobody until that station's result settles it)");
    if (auto code = Parse(app, args, out, err)) return *code;
    // The station name is needed by import and by the PgPool; export does not take it.
    if (station.empty()) station = pg::DefaultStationName();

    if (cImport->parsed()) return import(url, file, station, opts, out, err);
    if (cExport->parsed()) return exportTo(url, file, target, force, opts, out, err);
    pg::PgPool pool({url, station, {}});
    // The pool is opened without a journal, and an open failure is reported before any subcommand
    // runs.
    if (pool.OpenWithoutJournal() != pg::kPoolOk) return failed(opts, pool.LastError(), out, err);
    if (cStatus->parsed()) return status(pool, opts, out, err);
    pg::OperatorReleaseOutcome outcome{};
    // force decides between freeing the row and setting it aside. Any outcome other than SetAside
    // is reported as free.
    if (pool.OperatorRelease(row, force, outcome) != pg::kPoolOk)
        return failed(opts, pool.LastError(), out, err);
    const bool aside = outcome == pg::OperatorReleaseOutcome::SetAside;
    if (opts.json)
        printJson(out, {{"result", 0}, {"row", row}, {"state", aside ? "aside" : "free"}});
    else if (aside)
        out << "row " << row
            << " is set aside: handed out to nobody until its station's result settles it\n";
    else
        out << "row " << row << " is free again\n";
    return kExitOk;
}

// The single "pool" entry is exported through kPoolCommands below. commands.h declares that table
// only when VEXLOR_HAVE_PGPOOL is defined.
const Command kCommands[] = {
    {"pool", "identity pool in PostgreSQL: import, export, status, release", runPool},
};

}  // namespace

const std::span<const Command> kPoolCommands{kCommands};

}  // namespace vexlor::cli

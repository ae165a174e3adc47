// vexlor-cli adapters, search
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/fleet_options.h"
#include "cli/table_output.h"
#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "frontend/all_adapters.h"
#include "frontend/fleet_summary.h"
#include "text/lang_text.h"
#include "trace/trace.h"
#include "uidwriter/uid_search.h"

namespace vexlor::cli {

namespace {

// Lists the adapters straight from CNetCardInfo, not the offered list ResolveAdapter uses; a false
// result is reported as no adapter and ends with kExitNoAdapter.
int runAdapters(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"List the local network adapters (IPv4).", "vexlor-cli adapters"};
    CommonOptions opts;
    AddJsonOption(app, opts);
    if (auto code = Parse(app, args, out, err)) return *code;

    std::vector<NetCardEntry> adapters;
    if (!CNetCardInfo().GetNetCardInfo(adapters)) {
        err << "No network adapter with an IPv4 address was found.\n";
        return kExitNoAdapter;
    }
    if (opts.json) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& a : adapters)
            arr.push_back({{"description", a.strDescription},
                           {"ip", a.strIp},
                           {"mask", a.strMask},
                           {"gateway", a.strGateway},
                           {"dns1", a.strDns1},
                           {"dns2", a.strDns2}});
        out << arr.dump(2) << "\n";
        return kExitOk;
    }
    std::vector<Row> rows;
    for (const auto& a : adapters)
        rows.push_back({a.strDescription, a.strIp, a.strMask, a.strGateway, a.strDns1, a.strDns2});
    PrintTable(out, {"ADAPTER", "IP", "MASK", "GATEWAY", "DNS1", "DNS2"}, rows);
    return kExitOk;
}

// Two upper-case hex digits: 164 gives "0xA4"; the longest text, "0xFF" plus its terminator, fits
// in the 8 bytes.
std::string replyText(uint8_t code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", code);
    return buf;
}

// The firmware spread: devices of each type and version.
void printSummary(const std::vector<CamInfo>& devices, bool json, std::ostream& out) {
    // One entry per type and version pair, with its device count.
    const std::vector<frontend::SpreadEntry> spread = frontend::FirmwareSpread(devices);
    if (json) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& e : spread)
            arr.push_back({{"type", e.type}, {"version", e.version}, {"count", e.count}});
        // error_handler_t::replace puts a replacement character for invalid UTF-8 in device texts,
        // where the default handler would make dump throw.
        out << nlohmann::json{{"devices", devices.size()}, {"spread", arr}}.dump(
                   2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
        return;
    }
    std::vector<Row> rows;
    for (const auto& e : spread) rows.push_back({e.type, e.version, std::to_string(e.count)});
    PrintTable(out, {"TYPE", "VERSION", "DEVICES"}, rows);
    const frontend::ListCounts counts =
        frontend::CountList(devices, frontend::FilterRows(devices, {}));
    out << counts.listed << " device(s), " << counts.types << " type(s), " << counts.versions
        << " version(s)\n";
}

// Searches once, either from one adapter or from all of them through SearchEveryAdapter, into
// three parallel vectors (devices, their reply codes and, for all adapters, the adapter each
// answered on), then prints a summary, JSON, CSV or a table.
int runSearch(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Search devices by broadcast: one request, replies collected for 2 seconds and merged\n"
        "(by MAC; with --uid by MAC and IP, as the UID writer does). --adapter all searches\n"
        "from every adapter at once (loopback only with --with-loopback) and lists a device\n"
        "that answers on two adapters once, with the first adapter it answered on.",
        "vexlor-cli search"};
    DeviceOptions o;
    FleetOptions f;
    CommonOptions& opts = o.common;
    bool uid = false, csv = false, summary = false;
    AddAdapterOption(app, opts);
    AddAllAdaptersOption(app, f);
    app.add_flag("--uid", uid, "send request 0xA4 (UID and release date) instead of 0xA3");
    app.add_option("--broadcast", o.broadcast,
                   "destination of the request (default 255.255.255.255; 127.255.255.255 on "
                   "the loopback adapter)");
    app.add_option("--collect-ms", o.collectMs, "how long replies are collected (default 2000)")
        ->check(CLI::Range(1, 60000));
    app.add_option("--ports", o.ports, "the search port and its fallback (5050 15432)")
        ->expected(2);
    auto* json = app.add_flag("--json", opts.json, "print a JSON array");
    app.add_flag("--csv", csv, "print CSV")->excludes(json);
    app.add_flag("--summary", summary,
                 "print how many devices there are of each type and version instead of the list");
    AddTraceOption(app, opts);
    if (auto code = Parse(app, args, out, err)) return *code;
    if (opts.trace) EnableTrace();

    // --uid only changes the request code here; the merge rule and the printed columns follow it
    // further down.
    const uint8_t request = uid ? kSearchRequestUid : kSearchRequestMain;
    std::vector<CamInfo> devices;
    std::vector<uint8_t> replies;
    std::vector<std::string> adapterOf;
    std::string where;
    // With all adapters, SearchEveryAdapter sets `code` itself, so a failed fleet search returns
    // that code.
    if (frontend::IsAllAdapters(opts.adapter)) {
        int code = kExitOk;
        auto fleet = SearchEveryAdapter(o, f, request, err, code);
        if (!fleet) return code;
        devices = std::move(fleet->devices);
        replies = std::move(fleet->replyCodes);
        // The fleet gives each device an index into its adapters; it is turned into that adapter's
        // address here, keeping adapterOf parallel to devices.
        for (size_t k : fleet->adapterOf) adapterOf.push_back(fleet->adapters[k].strIp);
        where = std::to_string(fleet->adapters.size()) + " adapter(s)";
    } else {
        auto adapter = ResolveAdapter(opts.adapter, err);
        if (!adapter) return kExitNoAdapter;
        // The UID search merges by MAC and IP, as the UID writer does; the main search by MAC
        // alone.
        CDeviceList list(uid ? MergeRule::ByMacAndIp : MergeRule::ByMac);
        const AdapterSearch search = SearchOf(o, request);
        int port = 0;
        if (int code = SearchFromAdapter(*adapter, search, list, err, &port); code != kExitOk)
            return code;
        devices = std::move(list.m_CamInfos);
        replies = std::move(list.m_replyCodes);
        where = adapter->strDescription + " (" + adapter->strIp + ", port " + std::to_string(port) +
                ")";
    }
    // --summary replaces the device list, in JSON as well when --json is given.
    if (summary) {
        printSummary(devices, opts.json, out);
        return kExitOk;
    }

    if (opts.json) {
        nlohmann::json arr = nlohmann::json::array();
        // replies is read at the same index as devices, since both come from the same list or
        // fleet.
        for (size_t i = 0; i < devices.size(); ++i) {
            const CamInfo& c = devices[i];
            nlohmann::json d = {{"ip", c.szIp},
                                {"mask", c.szMask},
                                {"gateway", c.szGateway},
                                {"mac", c.szMac},
                                {"type", c.szDevType},
                                {"version", c.szVersion},
                                {"uid", c.szUID},
                                {"released", ReleaseDateText(c)},
                                {"reply", replyText(replies[i])}};
            // The adapter field is only present when every adapter was searched.
            if (!adapterOf.empty()) d["adapter"] = adapterOf[i];
            arr.push_back(d);
        }
        out << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    Row header = uid ? frontend::UidSearchHeader() : frontend::MainListHeader();
    std::vector<Row> rows =
        uid ? frontend::UidSearchRows(devices) : frontend::MainListRows(devices);
    // The ADAPTER column is added to the header and to every row together, so both keep the same
    // width.
    if (!adapterOf.empty()) {
        header.push_back("ADAPTER");
        for (size_t i = 0; i < rows.size(); ++i) rows[i].push_back(adapterOf[i]);
    }
    // CSV gets no trailing count line, so the output stays plain CSV.
    if (csv) {
        frontend::WriteCsv(out, header, rows);
    } else {
        PrintTable(out, header, rows);
        out << rows.size() << " device(s) found on " << where << "\n";
    }
    return kExitOk;
}

// Name, one-line help and handler of each command in this file.
const Command kCommands[] = {
    {"adapters", "list the local network adapters", runAdapters},
    {"search", "search devices by broadcast and list them", runSearch},
};

}  // namespace

// Exposes this file's command table to the dispatcher as a span.
const std::span<const Command> kDiscoveryCommands{kCommands};

}  // namespace vexlor::cli

// vexlor-cli adapters, search
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/table_output.h"
#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "text/lang_text.h"
#include "trace/trace.h"
#include "uidwriter/uid_search.h"

namespace vexlor::cli {

namespace {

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

std::string replyText(uint8_t code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", code);
    return buf;
}

int runSearch(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Search devices by broadcast: one request, replies collected for 2 seconds and merged\n"
        "(by MAC; with --uid by MAC and IP, as the UID writer does).",
        "vexlor-cli search"};
    CommonOptions opts;
    bool uid = false, csv = false;
    std::string broadcast;
    int collectMs = static_cast<int>(kSearchCollectTime.count());
    AddAdapterOption(app, opts);
    app.add_flag("--uid", uid, "send request 0xA4 (UID and release date) instead of 0xA3");
    app.add_option("--broadcast", broadcast,
                   "destination of the request (default 255.255.255.255; 127.255.255.255 on "
                   "the loopback adapter)");
    app.add_option("--collect-ms", collectMs, "how long replies are collected (default 2000)")
        ->check(CLI::Range(1, 60000));
    auto* json = app.add_flag("--json", opts.json, "print a JSON array");
    app.add_flag("--csv", csv, "print CSV")->excludes(json);
    AddTraceOption(app, opts);
    if (auto code = Parse(app, args, out, err)) return *code;
    if (opts.trace) EnableTrace();

    auto adapter = ResolveAdapter(opts.adapter, err);
    if (!adapter) return kExitNoAdapter;

    CDeviceList list(uid ? MergeRule::ByMacAndIp : MergeRule::ByMac);
    AdapterSearch search;
    search.requestCode = uid ? kSearchRequestUid : kSearchRequestMain;
    search.collect = std::chrono::milliseconds(collectMs);
    search.broadcast = broadcast;
    int port = 0;
    if (int code = SearchFromAdapter(*adapter, search, list, err, &port); code != kExitOk)
        return code;

    if (opts.json) {
        nlohmann::json arr = nlohmann::json::array();
        for (size_t i = 0; i < list.m_CamInfos.size(); ++i) {
            const CamInfo& c = list.m_CamInfos[i];
            arr.push_back({{"ip", c.szIp},
                           {"mask", c.szMask},
                           {"gateway", c.szGateway},
                           {"mac", c.szMac},
                           {"type", c.szDevType},
                           {"version", c.szVersion},
                           {"uid", c.szUID},
                           {"released", ReleaseDateText(c)},
                           {"reply", replyText(list.m_replyCodes[i])}});
        }
        out << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    const Row header = uid ? frontend::UidSearchHeader() : frontend::MainListHeader();
    const std::vector<Row> rows =
        uid ? frontend::UidSearchRows(list.m_CamInfos) : frontend::MainListRows(list.m_CamInfos);
    if (csv) {
        frontend::WriteCsv(out, header, rows);
    } else {
        PrintTable(out, header, rows);
        out << rows.size() << " device(s) found on " << adapter->strDescription << " ("
            << adapter->strIp << ", port " << port << ")\n";
    }
    return kExitOk;
}

const Command kCommands[] = {
    {"adapters", "list the local network adapters", runAdapters},
    {"search", "search devices by broadcast and list them", runSearch},
};

}  // namespace

const std::span<const Command> kDiscoveryCommands{kCommands};

}  // namespace vexlor::cli

// vexlor-cli package, upgrade, reboot, factory-default, modify-ip, set-ip, write-identity,
// write-uid, write-mac

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/device_options.h"
#include "cli/table_output.h"
#include "cli/terminal.h"
#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "maintenance/batch_plan.h"
#include "maintenance/batch_progress.h"
#include "maintenance/batch_runner.h"
#include "maintenance/datagram_sender.h"
#include "maintenance/language_names.h"
#include "maintenance/package_check.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"
#include "uidwriter/dest_address.h"

namespace vexlor::cli {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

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
    exitCode = kExitFailed;
    f.ticked.assign(f.list.m_CamInfos.size(), false);
    bool missing = false;
    for (const std::string& w : wanted) {
        const std::string key = lower(w);
        size_t row = 0;
        for (; row < f.list.m_CamInfos.size(); ++row) {
            const CamInfo& c = f.list.m_CamInfos[row];
            if (lower(c.szMac) == key || std::string(TextOf(c.szIp)) == w) break;
        }
        if (row == f.list.m_CamInfos.size()) {
            err << "No device " << w << " answered the search from " << adapter.strIp << ".\n";
            missing = true;
            continue;
        }
        f.ticked[row] = true;
        f.rows.push_back(row);
    }
    if (missing) return std::nullopt;
    return f;
}

// Draws the batch's rows: progress bars on a terminal, else a line whenever a row changes.
class ProgressView {
  public:
    ProgressView(std::ostream& out, std::ostream& err, const CDeviceList& list, bool quiet)
        : m_out(out),
          m_err(err),
          m_list(list),
          m_quiet(quiet),
          m_terminal(!quiet && &out == &std::cout && StdoutIsTerminal()) {}

    void tick(const ProgressTick& t) {
        for (const FailureNotice& f : t.newFailures)
            m_err << device(size_t(f.row)) << ": " << f.text << "\n";
        if (m_quiet) return;
        if (m_terminal) {
            if (m_drawn > 0) m_out << "\x1b[" << m_drawn << "A";
            for (const RowProgress& r : t.rows) m_out << "\r\x1b[K" << bar(r) << "\n";
            m_drawn = t.rows.size();
            m_out.flush();
            return;
        }
        for (const RowProgress& r : t.rows) {
            std::string& last = m_last[r.row];
            if (last == r.text) continue;
            last = r.text;
            m_out << device(size_t(r.row)) << "  " << r.text << "\n";
        }
    }

  private:
    std::string device(size_t row) const {
        const CamInfo& c = m_list.m_CamInfos.at(row);
        return std::string(TextOf(c.szMac)) + " " + std::string(TextOf(c.szIp));
    }
    std::string bar(const RowProgress& r) const {
        constexpr int kWidth = 30;
        const int filled = std::clamp(r.percent, 0, 100) * kWidth / 100;
        return device(size_t(r.row)) + "  [" + std::string(size_t(filled), '#') +
               std::string(size_t(kWidth - filled), '.') + "] " + r.text;
    }

    std::ostream& m_out;
    std::ostream& m_err;
    const CDeviceList& m_list;
    bool m_quiet;
    bool m_terminal;
    size_t m_drawn = 0;
    std::map<int, std::string> m_last;
};

int printResults(const std::vector<UpdateInfo>& records, const std::vector<JobSnapshot>& finals,
                 const DeviceOptions& o, int lang, std::ostream& out) {
    bool allOk = finals.size() == records.size();
    nlohmann::json arr = nlohmann::json::array();
    std::vector<Row> rows;
    for (size_t k = 0; k < finals.size(); ++k) {
        const int result = finals[k].result;
        allOk = allOk && result == kResultOk;
        const std::string mac(TextOf(records[k].szSrcMac)), ip(TextOf(records[k].szSrcIp));
        const std::string text(GetLangText(result, lang));
        arr.push_back({{"mac", mac}, {"ip", ip}, {"result", result}, {"text", text}});
        rows.push_back({mac, ip, std::to_string(result), text});
    }
    if (o.common.json) {
        out << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        PrintTable(out, {"MAC", "IP", "RESULT", "TEXT"}, rows);
    }
    return allOk ? kExitOk : kExitFailed;
}

struct BatchCommand {
    int32_t type;
    const char* title;
};

// Runs a batch as the main window's batch worker does and prints each device's result.
int runBatch(const DeviceOptions& o, BatchRequest request, const std::vector<std::string>& wanted,
             std::ostream& out, std::ostream& err) {
    if (o.common.trace) EnableTrace();
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    const int lang = ResolveLanguage(o.common);
    int searchCode = kExitOk;
    auto found = findDevices(o, *adapter, wanted, kSearchRequestMain, err, searchCode);
    if (!found) return searchCode;
    if (request.gateway.empty())
        request.gateway = ParseIpv4(adapter->strGateway) ? adapter->strGateway : adapter->strIp;
    request.localIp = adapter->strIp;
    request.reserved = {adapter->strIp, request.gateway};
    request.uiLanguage = lang;
    const BatchPlan plan = PlanBatch(found->list.m_CamInfos, found->ticked, request);
    if (!plan.message.empty()) err << plan.message << "\n";
    if (plan.records.size() < found->rows.size())
        err << "Only " << plan.records.size() << " of " << found->rows.size()
            << " devices are handled (at most " << kMaxBatchJobs << " per batch).\n";
    std::array<CSysUpdate, kMaxBatchJobs> jobs;
    PrintingNotifier notifier(err);
    for (CSysUpdate& j : jobs) {
        j.SetOptions(ToMaintenanceOptions(o, *adapter));
        j.SetNotifier(&notifier);
    }
    ProgressView view(out, err, found->list, o.common.json || request.updateType != SYSTEM_UPDATE);
    const auto finals = RunBatch(jobs, plan.records, milliseconds(o.intervalMs), milliseconds(200),
                                 lang, [&](const ProgressTick& t) { view.tick(t); });
    const int code = printResults(plan.records, finals, o, lang, out);
    return plan.records.size() == found->rows.size() ? code : kExitFailed;
}

int runUpgrade(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Upgrade devices found by a search, and/or set their menu language and video standard,\n"
        "as the main window's batch does: each device is moved to a temporary address (the\n"
        "gateway's first three numbers, .201 upward, skipping listed devices), upgraded,\n"
        "restored and restarted. At most 20 devices, started 500 ms apart.",
        "vexlor-cli upgrade"};
    DeviceOptions o;
    BatchRequest request;
    std::string language, standard;
    std::vector<std::string> devices;
    AddDeviceOptions(app, o, true);
    app.add_option("--package", request.packagePath, "upgrade package (.tar)");
    app.add_option("--language", language, "menu language to set, by name (English, French, ...)");
    app.add_option("--standard", standard, "video standard to set")
        ->check(CLI::IsMember({"PAL", "NTSC"}));
    app.add_option("--gateway", request.gateway,
                   "temporary addresses are taken from its first three numbers (default: the "
                   "adapter's gateway, else its address)");
    app.add_option("DEVICE", devices, "MAC or IP address of a device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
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
    if (!standard.empty()) request.videoStandard = standard == "PAL" ? kStandardPal : kStandardNtsc;
    if (!request.gateway.empty() && !ParseIpv4(request.gateway)) {
        err << "vexlor-cli upgrade: --gateway " << request.gateway << " is not an IPv4 address\n";
        return kExitUsage;
    }
    request.updateType = SYSTEM_UPDATE;
    return runBatch(o, request, devices, out, err);
}

int runSimpleBatch(int32_t type, const char* name, const char* help, const Args& args,
                   std::ostream& out, std::ostream& err) {
    CLI::App app{help, std::string("vexlor-cli ") + name};
    DeviceOptions o;
    BatchRequest request;
    std::vector<std::string> devices;
    AddDeviceOptions(app, o, true);
    if (type == SYSTEM_MODIFY_IP) {
        app.add_option("--ip", request.fixedDestIp, "the new address of every device");
        app.add_option("--gateway", request.gateway,
                       "without --ip: new addresses from its first three numbers, .201 upward "
                       "(default: the adapter's gateway, else its address)");
    }
    app.add_option("DEVICE", devices, "MAC or IP address of a device")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    for (const std::string* a : {&request.fixedDestIp, &request.gateway}) {
        if (!a->empty() && !ParseIpv4(*a)) {
            err << app.get_name() << ": " << *a << " is not an IPv4 address\n";
            return kExitUsage;
        }
    }
    request.updateType = type;
    return runBatch(o, request, devices, out, err);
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
    if (!ParseIpv4(ip) || mac.size() != 17) {
        err << "vexlor-cli set-ip: give a MAC of 17 characters and an IPv4 address\n";
        return kExitUsage;
    }
    auto adapter = ResolveAdapter(o.common.adapter, err);
    if (!adapter) return kExitNoAdapter;
    PrintingNotifier notifier(err);
    const bool sent = SendWindowSetIp(adapter->strIp, mac, ip, BroadcastFor(*adapter, o.broadcast),
                                      &notifier, static_cast<uint16_t>(o.ports[0]));
    if (o.common.json) {
        out << nlohmann::json{{"mac", mac}, {"ip", ip}, {"sent", sent}}.dump(2) << "\n";
    } else if (sent) {
        out << "Sent: " << mac << " moves to " << ip << "\n";
    }
    return sent ? kExitOk : kExitFailed;
}

enum class IdentityKind { Both, Uid, Mac };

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
    const size_t row = found->rows.at(0);
    const CamInfo& c = found->list.m_CamInfos[row];
    UpdateInfo u = MakeUpdateInfo();
    u.nUpdateType = kind == IdentityKind::Both  ? SYSTEM_UID_MAC
                    : kind == IdentityKind::Uid ? SYSTEM_UID
                                                : SYSTEM_MAC;
    SetText(u.szSrcMac, TextOf(c.szMac));
    SetText(u.szSrcIp, TextOf(c.szIp));
    SetText(u.szMask, TextOf(c.szMask));
    SetText(u.szGateway, TextOf(c.szGateway));
    SetText(u.szLocalIp, adapter->strIp);
    SetText(u.szUID, uid);
    SetText(u.szNewMac, mac);
    u.nIndex = static_cast<int32_t>(row);
    u.nUiLanguage = lang;
    if (kind != IdentityKind::Both) {
        const DestAddress dest = CheckedUidDestAddress(found->list.m_CamInfos, row,
                                                       {adapter->strIp, adapter->strGateway});
        if (dest.address.empty()) {
            err << "No temporary address for " << device << ": " << dest.refusal << ".\n";
            return kExitFailed;
        }
        SetText(u.szDestIp, dest.address);
    }
    PrintingNotifier notifier(err);
    CSysUpdate job;
    job.SetOptions(ToMaintenanceOptions(o, *adapter));
    job.SetNotifier(&notifier);
    job.Prepare(u);
    job.UpdateSystem();
    return printResults({u}, {job.Snapshot()}, o, lang, out);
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

int runPackage(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Check an upgrade package: the verdict and the member table.",
                 "vexlor-cli package"};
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
        out << "invalid: " << GetLangText(kResultBadPackage, lang) << "\n";
    }
    return c.valid ? kExitOk : kExitFailed;
}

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
};

}  // namespace

const std::span<const Command> kMaintenanceCommands{kCommands};

}  // namespace vexlor::cli

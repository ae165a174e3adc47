/*
 * Shared plumbing for the vexlor-cli commands: the common options, parsing into an optional exit
 * code, picking the local adapter and running one broadcast search from it. SearchFromAdapter
 * builds a SearchIPC engine bound to the adapter's address and broadcast target, runs either the
 * UID search or the main search into the caller's CDeviceList, and turns the engine's result into
 * an exit code. What the engine would have shown the user is kept by a recording notifier and used
 * to tell a port conflict from other failures. ResolveLanguage maps --lang, else the settings
 * file, to 0 or 1.
 */
#include "cli/cli_common.h"

#include <vector>

#include "discovery/adapter_order.h"
#include "frontend/adapter_list.h"
#include "settings/ini_manage.h"
#include "trace/trace.h"
#include "uidwriter/uid_search.h"

namespace vexlor::cli {

void AddAdapterOption(CLI::App& app, CommonOptions& opts) {
    app.add_option("--adapter", opts.adapter,
                   "IP address of the local adapter (default: the first real adapter)");
}
void AddLangOption(CLI::App& app, CommonOptions& opts) {
    app.add_option("--lang", opts.lang, "language of result texts (default: settings file)")
        ->check(CLI::IsMember({"zh", "en"}));
}
void AddJsonOption(CLI::App& app, CommonOptions& opts) {
    app.add_flag("--json", opts.json, "print JSON");
}
void AddTraceOption(CLI::App& app, CommonOptions& opts) {
    app.add_flag("--trace", opts.trace, "print diagnostic trace lines on standard error");
}

std::optional<int> Parse(CLI::App& app, const Args& args, std::ostream& out, std::ostream& err) {
    try {
        // CLI11's vector overload of parse takes arguments from the back, so the arguments are
        // handed over reversed.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        err << app.get_name() << ": " << e.what() << "\n";
        err << "Run '" << app.get_name() << " --help' for the options.\n";
        return kExitUsage;
    }
    // nullopt tells the caller to go on with the command.
    return std::nullopt;
}

std::optional<NetCardEntry> ResolveAdapter(const std::string& ip, std::ostream& err) {
    const std::vector<NetCardEntry> adapters = frontend::OfferedAdapters();
    if (adapters.empty()) {
        err << "No network adapter with an IPv4 address was found.\n";
        return std::nullopt;
    }
    if (ip.empty()) {
        // The window starts on the same adapter; say which, as this one leaves the machine.
        const NetCardEntry& a = adapters.front();
        err << "Using adapter " << a.strIp << " (" << a.strDescription
            << "); choose another with --adapter.\n";
        return a;
    }
    // AdapterAt gives a negative index when no offered adapter has the address; the offered ones
    // are then listed on err.
    if (const int at = frontend::AdapterAt(adapters, ip); at >= 0) return adapters[size_t(at)];
    err << "No local adapter has the address " << ip << ". Adapters:";
    for (const NetCardEntry& a : adapters) err << " " << a.strIp << " (" << a.strDescription << ")";
    err << "\n";
    return std::nullopt;
}

std::string BroadcastFor(const NetCardEntry& adapter, const std::string& override) {
    if (!override.empty()) return override;
    return BroadcastAddressFor(adapter);
}

namespace {
// Keeps what the engine would show the user, to print it once the search has ended.
class RecordingNotifier : public IUserNotifier {
  public:
    // Only the last message is kept; an empty text afterwards means the engine showed nothing.
    void showMessage(std::string_view text) override { m_text = text; }
    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
};
}  // namespace

int SearchFromAdapter(const NetCardEntry& adapter, const AdapterSearch& search, CDeviceList& list,
                      std::ostream& err, int* portUsed) {
    SearchIPC engine;
    RecordingNotifier notifier;
    engine.SetNotifier(&notifier);
    engine.SetBindIPAddr(adapter.strIp);
    engine.SetBroadcastAddress(BroadcastFor(adapter, search.broadcast));
    engine.SetPorts(search.port, search.fallbackPort);
    int result = 0;
    // The UID request has its own search routine; any other request code goes through RunSearch
    // with the same collect time.
    if (search.requestCode == kSearchRequestUid) {
        result = RunUidSearch(engine, list, search.collect);
    } else {
        SearchOptions so;
        so.requestCode = search.requestCode;
        so.collect = search.collect;
        result = RunSearch(engine, so, list);
    }
    // Written whatever the result, so the caller also learns the port on a failed search.
    if (portUsed != nullptr) *portUsed = engine.port();
    if (result == kSearchOk) return kExitOk;
    // A message from the engine is taken as the sign that both ports were busy; without one the
    // socket failed for another reason.
    if (!notifier.text().empty()) {
        err << notifier.text() << " (ports " << search.port << " and " << search.fallbackPort
            << " are both in use by other programs)\n";
        return kExitPortInUse;
    }
    err << "The search socket could not be opened on " << adapter.strIp << " (result " << result
        << ").\n";
    return kExitFailed;
}

int ResolveLanguage(const CommonOptions& opts) {
    if (opts.lang == "zh") return 0;
    if (opts.lang == "en") return 1;
    CIniManage ini;
    ini.InitPos();
    int lang = ini.ReadInt("OPTION", "LANGUAGE", 1);
    // Any other stored value falls back to 1, English, the same as when the key is absent.
    return (lang == 0 || lang == 1) ? lang : 1;
}

}  // namespace vexlor::cli

#pragma once
// Pieces every command shares: option parsing, the adapter, the language of result texts.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "discovery/adapter_order.h"
#include "discovery/net_card_info.h"
#include "discovery/search_codec.h"
#include "discovery/search_session.h"

namespace vexlor::cli {

struct CommonOptions {
    std::string adapter;  // IP address of a local adapter; empty: the first real one
    std::string lang;     // "zh" or "en"; empty: from the settings file
    bool json = false;
    bool trace = false;
};

void AddAdapterOption(CLI::App& app, CommonOptions& opts);
void AddLangOption(CLI::App& app, CommonOptions& opts);
void AddJsonOption(CLI::App& app, CommonOptions& opts);
void AddTraceOption(CLI::App& app, CommonOptions& opts);

// Parses args into app. Returns nullopt when the command should go on, else the exit code
// (0 after --help, kExitUsage after a bad option, with the message on err).
std::optional<int> Parse(CLI::App& app, const Args& args, std::ostream& out, std::ostream& err);

// The adapter whose IP address is `ip` (empty: the first real adapter, loopback only when
// there is none, named on err); prints why on err when none.
std::optional<NetCardEntry> ResolveAdapter(const std::string& ip, std::ostream& err);
// Where a broadcast from this adapter goes: `override` when given, else 127.255.255.255 on
// the loopback adapter and 255.255.255.255 elsewhere.
std::string BroadcastFor(const NetCardEntry& adapter, const std::string& override = {});

struct AdapterSearch {
    uint8_t requestCode = kSearchRequestMain;
    std::chrono::milliseconds collect = kSearchCollectTime;
    std::string broadcast;  // empty: BroadcastFor(adapter)
    int port = kSearchPort;
    int fallbackPort = kSearchFallbackPort;
};

// One search from the adapter, merged into `list`. Returns kExitOk, or kExitPortInUse /
// kExitFailed with the reason on err. `portUsed` receives the port the search ran on.
int SearchFromAdapter(const NetCardEntry& adapter, const AdapterSearch& search, CDeviceList& list,
                      std::ostream& err, int* portUsed = nullptr);
// 0 Chinese, 1 English: from --lang, else from the settings file (default English).
int ResolveLanguage(const CommonOptions& opts);

}  // namespace vexlor::cli

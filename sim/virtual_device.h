#pragma once
// A simulated device: what it is (config), how it misbehaves (faults) and what it received.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/maintenance_fault.h"

namespace vexlor::sim {

// How a device answers a search request.
enum class SearchFault {
    None,
    NoReply,      // stays silent
    WrongLength,  // B3 with a device block length of 100
    WrongMarker,  // B3 with marker 0x85
    Truncated,    // the reply cut after its first 32 bytes
    Duplicate,    // the reply sent twice
};

// What answers on the device's command port.
enum class CommandPeer {
    Device,  // the maintenance protocol
    Http,    // a web server: one HTTP error page per connection
    Zeros,   // 128 zero bytes for whatever comes
    Random,  // 128 random bytes for whatever comes
};

struct DeviceConfig {
    std::string mac = "02:00:7f:00:00:0a";
    std::string ip = "127.0.0.10";
    std::string mask = "255.0.0.0";
    std::string gateway = "127.0.0.1";
    std::string type = "IPC";
    std::string version = "V1.0.0 build 20150723";
    std::string uid = "DEFAULTUID0000000001";
    std::string released = "2015-07-23 14:05:09";
    uint32_t blockLength = 96;    // B3 device block: 96 or 104
    bool longReply = false;       // answer 0xA3 with C3 (else B3) and 0xA4 with C4 (else B4)
    bool broadcastReply = false;  // answer to the broadcast address instead of the sender
    SearchFault searchFault = SearchFault::None;
    int replyDelayMs = 0;  // extra delay before answering a search
    // Maintenance side.
    std::vector<std::string> languages = {"English", "SimpChinese", "TradChinese",
                                          "French",  "German",      "Russian"};
    std::string languageSeparator = "|";  // "|" or "&&", after every name
    bool refuseTcp = false;               // no command server at all
    // A broken command server: reads set-network commands and keeps its address.
    bool ignoreNetworkSettings = false;
    int ignoreMoves = 0;   // set-IP datagrams it misses (each one missed counts down)
    int followMoves = -1;  // set-IP datagrams it follows before it misses all later ones (-1: all)
    int thenMiss = -1;     // once followMoves ran out: datagrams it misses, then follows (-1: all)
    CommandPeer peer = CommandPeer::Device;
    int acceptLimit = -1;  // connections served before it stops listening (-1: no limit)
    // Answers a search sent to all devices, not one sent to its own address.
    bool ignoreUnicastSearch = false;
    std::vector<MaintenanceFault> faults;
    // The version it runs after a good upgrade and a restart, unless the install description
    // names one (<install version="...">); empty: the version it had.
    std::string upgradedVersion = "V1.0.1 build 20151201";
    // How long a restart keeps it from answering searches.
    int restartMs = 0;
    // Answers searches sent to all only: no command server, no socket on its own address (a
    // large fleet within the descriptor limit).
    bool searchOnly = false;
};

// One package member as the device received it.
struct ReceivedMember {
    int number = 0;    // in the package: 0 is the install description
    std::string name;  // from the install description, when it names the image
    uint64_t size = 0;
    uint32_t crc32 = 0;
};

struct NetworkSetting {
    std::string ip, mask, gateway;
};

// What the device received; read by tests and written out by vexlor-sim.
struct DeviceLog {
    int searchRequests = 0;
    std::vector<int> commands;       // TCP command codes, in the order they came
    std::vector<std::string> moves;  // addresses given by set-IP datagrams
    int datagramSourcePort = 0;      // of the latest set-IP or reboot datagram
    int datagramReboots = 0;
    int tcpReboots = 0;
    int factoryDefaults = 0;
    int handshakes = 0;                   // upgrade conversations begun
    std::vector<ReceivedMember> members;  // of the latest upgrade
    std::vector<NetworkSetting> networkSettings;
    std::string uidWritten, macWritten;
    int language = -1, standard = -1;
    int languageListRequests = 0;
    // A good upgrade's version, taken at the next restart.
    std::string pendingVersion;
    std::chrono::steady_clock::time_point silentUntil{};
};

// A restart: a good upgrade's firmware starts, and the device is silent for a while.
inline void RestartDevice(DeviceConfig& c, DeviceLog& log) {
    if (!log.pendingVersion.empty()) c.version = log.pendingVersion;
    log.pendingVersion.clear();
    log.silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.restartMs);
}

class VirtualDevice {
  public:
    explicit VirtualDevice(DeviceConfig config) : m_config(std::move(config)) {}

    DeviceConfig config() const {
        std::lock_guard lk(m_mutex);
        return m_config;
    }
    void setConfig(const DeviceConfig& c) {
        std::lock_guard lk(m_mutex);
        m_config = c;
    }
    // Its address where it listens on it itself (empty for a device that answers searches only).
    std::string ownSocketAddress() const {
        std::lock_guard lk(m_mutex);
        return m_config.searchOnly ? std::string() : m_config.ip;
    }
    DeviceLog log() const {
        std::lock_guard lk(m_mutex);
        return m_log;
    }
    template <typename F>
    void update(F&& f) {
        std::lock_guard lk(m_mutex);
        f(m_config, m_log);
    }

  private:
    mutable std::mutex m_mutex;
    DeviceConfig m_config;
    DeviceLog m_log;
};

}  // namespace vexlor::sim

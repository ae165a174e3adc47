#pragma once
// A fleet of simulated devices sharing the search ports of one host (loopback or a network
// namespace). The fleet answers search requests only, never another device's reply.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/command_server.h"
#include "sim/socket_compat.h"
#include "sim/virtual_device.h"

namespace vexlor::sim {

struct FleetOptions {
    // Where the search sockets listen. On loopback: 127.255.255.255 (where the tool's
    // broadcast arrives); in a network namespace: 0.0.0.0.
    std::string listenAddress = "127.255.255.255";
    // Destination of replies sent by broadcast.
    std::string broadcastAddress = "127.255.255.255";
    std::vector<uint16_t> ports = {5050, 15432};
    // Replies of the whole fleet are spread evenly over this time (0: all at once).
    std::chrono::milliseconds spread{0};
    // Each device answers only broadcast searches sent from an address of its own subnet: on
    // loopback, as a device on a network of its own hears only the adapter on that network's
    // broadcasts (a search sent to its address is routed to it from anywhere).
    bool ownSubnetOnly = false;
    // Each device's TCP command server (maintenance commands).
    bool commandServers = true;
    CommandServerOptions commands;
};

class Fleet {
  public:
    explicit Fleet(FleetOptions options = {});
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    VirtualDevice& add(const DeviceConfig& config);
    // Opens the sockets and starts answering; false (with a reason) if a socket fails.
    bool start(std::string* error = nullptr);
    void stop();

    std::vector<std::unique_ptr<VirtualDevice>>& devices() { return m_devices; }
    const FleetOptions& options() const { return m_options; }
    // The command server of device i (nullptr before start or without servers).
    CommandServer* commandServer(size_t i) {
        return i < m_commandServers.size() ? m_commandServers[i].get() : nullptr;
    }
    // Datagrams the fleet has sent since start.
    uint64_t repliesSent() const { return m_repliesSent.load(); }

    // Sends bytes with `sourceIp` as the source address (a socket of its own per datagram).
    void sendFrom(const std::string& sourceIp, const std::vector<uint8_t>& bytes, uint32_t destIp,
                  uint16_t destPort);

  private:
    struct ScheduledSend {
        std::chrono::steady_clock::time_point when;
        std::string sourceIp;
        std::vector<uint8_t> bytes;
        uint32_t destIp;  // host order
        uint16_t destPort;
    };
    void run();
    // Every device answers, or (onlyAt != 0) only those at that address: a search sent to
    // one address.
    void answerSearch(const uint8_t* data, size_t len, uint32_t srcIp, uint16_t srcPort,
                      std::vector<ScheduledSend>& queue, uint32_t onlyAt);
    // Keeps one socket per port on each address a device holds, following the moves.
    void syncUnicastSockets();
    FleetOptions m_options;
    std::vector<std::unique_ptr<VirtualDevice>> m_devices;
    std::vector<int> m_sockets;  // bound to the listen address; they see the broadcasts
    // Where the listen address is not the wildcard (loopback), a socket bound to the broadcast
    // address never sees a search sent to one device: sockets on the devices' own addresses.
    bool m_unicastSockets = false;
    std::vector<int> m_unicastFds;
    std::vector<uint32_t> m_unicastAddress;  // of each unicast socket, host order
    std::vector<std::unique_ptr<CommandServer>> m_commandServers;
    std::unique_ptr<sock::Waker> m_waker;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_repliesSent{0};
};

// The search reply this device sends to request `requestCode` (empty: none).
std::vector<std::vector<uint8_t>> BuildSearchReplies(const DeviceConfig& config,
                                                     uint8_t requestCode);

}  // namespace vexlor::sim

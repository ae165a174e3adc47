#pragma once
// The TCP side of a simulated device: a command server on the device's address (port 10002)
// that holds the whole maintenance conversation, misbehaves as the device's faults say and
// records what it received in the device's log. One connection is served at a time, as the
// tool never holds two to one device.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/install_description.h"
#include "sim/socket_compat.h"
#include "sim/virtual_device.h"

namespace vexlor::sim {

struct CommandServerOptions {
    uint16_t port = 10002;
    // In a network namespace: add an address the device is moved to when the host lacks it.
    bool manageAddresses = false;
    // Without an install description naming its size, an image ends when data pauses this long.
    std::chrono::milliseconds imageIdle{300};
    // A client that sends nothing for this long is dropped.
    std::chrono::milliseconds clientIdle{30000};
};

class CommandServer {
  public:
    CommandServer(VirtualDevice& device, CommandServerOptions options);
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Listens on the device's address; false when it refuses TCP or cannot bind (the device
    // then answers searches only).
    bool start();
    void stop();
    // From now on the device listens on this address (and no longer on the old one).
    bool moveTo(const std::string& ip);
    bool listening() const;
    std::string address() const;

  private:
    void run();
    void converse(int fd);
    // Answers whatever comes as a peer that does not speak the protocol.
    void babble(int fd, CommandPeer peer);
    // The device's accept limit has been used up: it listens no more.
    bool limitReached() const;
    bool readExact(int fd, uint8_t* out, size_t n);
    // Waits for data; false on time-out, close, or stop.
    bool waitReadable(int fd, std::chrono::milliseconds timeout);
    std::optional<MaintenanceFault> faultAt(MaintenanceStep step) const;
    bool reply(int fd, MaintenanceStep step, uint8_t code, const std::string& text = {});
    void receiveMember(int fd, uint64_t knownSize, bool sizeKnown, const std::string& name,
                       std::string* keep);
    void sleepUnlessStopped(std::chrono::milliseconds d);
    int listenOn(const std::string& ip);
    void wake();
    // Removes from the interface every address this server added, except `kept`.
    void dropAddressesBut(const std::string& kept);

    VirtualDevice& m_device;
    CommandServerOptions m_options;
    mutable std::mutex m_mutex;
    int m_listenFd = -1;
    std::string m_boundIp;
    std::vector<int> m_retired;  // closed by the server thread, never under a poll
    struct AddedAddress {
        std::string ip, prefix, ifname;
    };
    std::vector<AddedAddress> m_added;  // addresses moveTo put on the interface (under m_mutex)
    std::unique_ptr<sock::Waker> m_waker;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // The upgrade conversation, touched by the server thread only.
    int m_memberNumber = 0;
    size_t m_imageOrdinal = 0;
    ImageList m_images;
    std::string m_newVersion;  // the install description's
};

}  // namespace vexlor::sim

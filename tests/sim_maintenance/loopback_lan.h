#pragma once
// Simulated devices on loopback for the maintenance tests: every test gets a subnet of its
// own (127.a.b.0/24) and search/datagram ports of its own, so it never meets devices or
// datagrams of another test or of a simulator someone runs by hand.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "maintenance/sys_update.h"
#include "sim/fleet.h"
#include "sim/install_description.h"
#include "tests/maintenance/tar_builder.h"

namespace vexlor::testing {

inline constexpr uint16_t kTestPort = 27050;     // the devices' 5050
inline constexpr uint16_t kTestJobPort = 27051;  // the devices' 15432

class RecordingNotifier : public IUserNotifier {
  public:
    void showMessage(std::string_view text) override {
        std::lock_guard lk(m_mutex);
        m_messages.emplace_back(text);
    }
    std::vector<std::string> messages() const {
        std::lock_guard lk(m_mutex);
        return m_messages;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class LoopbackLan {
  public:
    // `configure` may change each device's config before the fleet starts.
    // `port`: the devices' search port (their datagram port is the next one); a test whose
    // tool serves every device that answers gives its LAN ports of its own (PortsOfThisProcess).
    // `ownSubnetOnly`: the devices hear only searches from this LAN's own subnet (a LAN behind
    // an adapter of its own, beside another such LAN).
    explicit LoopbackLan(size_t devices,
                         const std::function<void(size_t, sim::DeviceConfig&)>& configure = nullptr,
                         uint16_t port = kTestPort, bool ownSubnetOnly = false);
    ~LoopbackLan();

    std::string address(int last) const;  // 127.a.b.last
    std::string localIp() const { return address(1); }
    uint16_t port() const { return m_port; }
    uint16_t jobPort() const { return uint16_t(m_port + 1); }
    sim::VirtualDevice& device(size_t i) { return *m_fleet.devices().at(i); }
    // The device's log once it has stopped changing: the device acts on a datagram or a
    // command after the tool has already moved on.
    sim::DeviceLog log(size_t i);
    // The log once `ready` holds (or after `limit`).
    sim::DeviceLog logWhen(size_t i, const std::function<bool(const sim::DeviceLog&)>& ready,
                           std::chrono::milliseconds limit = std::chrono::seconds(3));
    // The device's UID once a UID write has reached it (or after 10 s): the tool's job ends
    // when the write is sent, the device stores it when it has read it.
    std::string uidOnceWritten(size_t i);
    sim::Fleet& fleet() { return m_fleet; }

    // Short pauses and time-outs, datagrams to this LAN's ports.
    MaintenanceOptions options() const;
    // A request of `type` for device i, with temporary address .201 + i.
    UpdateInfo request(int32_t type, size_t i) const;
    // A job set up for this LAN.
    std::unique_ptr<CSysUpdate> job(IUserNotifier* notifier = nullptr) const;

    // Writes a package of Install.xml (describing the images) and the images to a temporary
    // file; returns its path. Image k is Bytes(size, k + 1).
    std::string writePackage(const std::vector<std::pair<std::string, size_t>>& images);
    std::string tempPath(const std::string& name) const;

  private:
    uint16_t m_port;
    int m_a, m_b;
    std::string m_dir;
    mutable sim::Fleet m_fleet;
};

// Whether a device received nothing but search requests.
bool Untouched(const sim::DeviceLog& log);

// A per-user state folder of the running test's own (XDG_STATE_HOME), where the command line
// keeps its move journal too; removed at the end.
class StateFolder {
  public:
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    std::string journalPath() const;

  private:
    std::string m_dir;
};

// Search and datagram ports that no other test process on this host uses.
uint16_t PortsOfThisProcess();

uint32_t Crc32Of(const std::vector<uint8_t>& bytes);

}  // namespace vexlor::testing

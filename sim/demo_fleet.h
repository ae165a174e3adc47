#pragma once
// `vexlor --demo`: simulated devices in the process, on loopback, so that a newcomer without
// devices can search, re-address, upgrade, reboot and reset from a window, and write
// identities from the UID writer window (the devices carry the factory default UID). Both
// windows (Qt, Win32) start the same fleet.
#include <memory>
#include <string>

namespace vexlor::sim {

// The factory default UID that the demo's devices carry: the UID writer's automatic
// assignment gives each of them an identity of the sample pool.
inline constexpr const char* kDemoDefaultUid = "qk00000000";

struct DemoSetup {
    std::string adapterIp = "127.0.0.1";  // the adapter the window starts on
    std::string mask = "255.0.0.0";
    std::string gateway = "127.0.0.1";  // the loopback adapter has none; batches need one
};

class CDemoFleet {
  public:
    CDemoFleet();
    ~CDemoFleet();
    // Starts `devices` devices at 127.0.0.10, .11, ...; false with the reason when it cannot.
    bool start(int devices, std::string* error);
    DemoSetup setup() const { return {}; }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vexlor::sim

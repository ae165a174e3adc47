#pragma once
// `vexlor --demo`: simulated devices in the process, on loopback, so that a newcomer without
// devices can search, re-address, upgrade, reboot and reset from the window, and write
// identities from the UID writer window (the devices carry the factory default UID).
#include <memory>
#include <string>

namespace vexlor::app {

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

}  // namespace vexlor::app

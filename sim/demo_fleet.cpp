/*
 * Builds an in-process fleet of loopback devices for the demo. Each device gets a consecutive
 * address, a MAC derived from that address and one of four types in turn.
 */
#include "sim/demo_fleet.h"

#include "sim/fleet.h"
#include "sim/fleet_file.h"

namespace vexlor::sim {

struct CDemoFleet::Impl {
    Fleet fleet;
};

CDemoFleet::CDemoFleet() : m_impl(std::make_unique<Impl>()) {}
CDemoFleet::~CDemoFleet() {
    m_impl->fleet.stop();
}

bool CDemoFleet::start(int devices, std::string* error) {
    const DemoSetup s = setup();
    const char* types[] = {"IPC", "NVR", "IPC-PTZ", "DVR"};
    for (int i = 0; i < devices; ++i) {
        DeviceConfig c;
        c.ip = "127.0.0." + std::to_string(10 + i);
        c.mac = MacForAddress(c.ip);
        c.mask = s.mask;
        c.gateway = s.gateway;
        c.type = types[i % 4];
        c.uid = kDemoDefaultUid;  // the UID writer's automatic assignment serves them
        m_impl->fleet.add(c);
    }
    return m_impl->fleet.start(error);
}

}  // namespace vexlor::sim

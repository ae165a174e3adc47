/*
 * Starts in-process simulated devices when the build has the simulator; otherwise start just
 * reports that it cannot. Each device's config goes into the sim::Fleet held in Impl, then the
 * fleet starts as a whole, and the destructor stops it.
 */
#include "app/demo_fleet.h"

#include "app/demo_pool.h"

#ifdef VEXLOR_HAVE_SIM
#include "sim/fleet.h"
#include "sim/fleet_file.h"
#endif

namespace vexlor::app {

#ifdef VEXLOR_HAVE_SIM
struct CDemoFleet::Impl {
    sim::Fleet fleet;
};

CDemoFleet::CDemoFleet() : m_impl(std::make_unique<Impl>()) {}
CDemoFleet::~CDemoFleet() {
    m_impl->fleet.stop();
}

bool CDemoFleet::start(int devices, std::string* error) {
    const DemoSetup s = setup();
    const char* types[] = {"IPC", "NVR", "IPC-PTZ", "DVR"};
    for (int i = 0; i < devices; ++i) {
        sim::DeviceConfig c;
        c.ip = "127.0.0." + std::to_string(10 + i);
        c.mac = sim::MacForAddress(c.ip);
        c.mask = s.mask;
        c.gateway = s.gateway;
        c.type = types[i % 4];
        c.uid = kDemoDefaultUid;  // the UID writer's automatic assignment serves them
        m_impl->fleet.add(c);
    }
    return m_impl->fleet.start(error);
}
#else
struct CDemoFleet::Impl {};
CDemoFleet::CDemoFleet() = default;
CDemoFleet::~CDemoFleet() = default;
bool CDemoFleet::start(int, std::string* error) {
    if (error) *error = "this build has no simulator";
    return false;
}
#endif

}  // namespace vexlor::app

// The IP change asks its new address on the wire before giving it: a planned address that
// answers gives way to the next free one of the range; a typed one that answers is refused
// with nothing sent.
#include <gtest/gtest.h>

#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// Device 0 gets a new address; device 1, where a case has it, is a device the batch did not
// list (another station's, a late one) standing at .201.
TEST(NewAddress, AnsweringAddressIsNeverGiven) {
    struct Case {
        const char* name;
        bool planned;
        bool byMac;
        bool occupied;  // device 1 stands at .201
        int result;
        int endsAt;  // last number of device 0's address afterwards
    } cases[] = {
        {"planned, free", true, false, false, kResultOk, 201},
        {"planned, taken: the next free one", true, false, true, kResultOk, 202},
        {"planned by MAC, taken: the next free one", true, true, true, kResultOk, 202},
        {"typed, free", false, false, false, kResultOk, 201},
        {"typed, taken: refused", false, false, true, kResultNewAddressTaken, 10},
        {"typed by MAC, taken: refused", false, true, true, kResultNewAddressTaken, 10},
    };
    for (const Case& c : cases) {
        LoopbackLan lan(2, [&](size_t i, sim::DeviceConfig& d) {
            if (i == 1 && c.occupied) d.ip = d.ip.substr(0, d.ip.rfind('.')) + ".201";
        });
        auto job = lan.job();
        UpdateInfo u = lan.request(SYSTEM_MODIFY_IP, 0);
        u.bDestPlanned = c.planned ? 1 : 0;
        u.bByMac = c.byMac ? 1 : 0;
        job->Prepare(u);
        EXPECT_EQ(job->UpdateSystem(), c.result) << c.name;
        const std::string now = lan.address(c.endsAt);
        // The device takes a new address with the set-network command only.
        const sim::DeviceLog log =
            c.result == kResultOk
                ? lan.logWhen(0, [](const sim::DeviceLog& l) { return !l.networkSettings.empty(); })
                : lan.log(0);
        EXPECT_EQ(log.networkSettings.empty(), c.result != kResultOk) << c.name;
        EXPECT_EQ(lan.device(0).config().ip, now) << c.name;
        EXPECT_EQ(TextOf(job->m_updateInfo.szDestIp),
                  c.result == kResultOk ? now : lan.address(201))
            << c.name;
        EXPECT_TRUE(Untouched(lan.log(1))) << c.name;
    }
}

}  // namespace
}  // namespace vexlor::testing

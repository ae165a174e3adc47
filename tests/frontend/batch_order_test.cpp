// What every front end refuses before anything is sent, and once the devices are known.
#include "frontend/batch_order.h"

#include <gtest/gtest.h>

#include "maintenance/batch_check.h"
#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

const NetCardEntry kAdapter{"eth0", "192.168.1.100", "255.255.255.0", "192.168.1.1", "", ""};

// An upgrade gets language 1, so it has something to do until a case clears it.
BatchOrder order(int type, std::string ip, std::string mask, std::string gateway) {
    BatchOrder o;
    o.updateType = type;
    o.ip = std::move(ip);
    o.mask = std::move(mask);
    o.gateway = std::move(gateway);
    o.fieldsRequired = true;  // as the window asks
    if (type == SYSTEM_UPDATE) o.language = 1;
    return o;
}

TEST(BatchOrder, RefusalsBeforeAnythingIsSent) {
    struct Case {
        BatchOrder o;
        size_t devices;
        bool adapter;
        RefusalKind expected;
    };
    // With no language requested and no package chosen, an upgrade is refused as having nothing to
    // do.
    BatchOrder nothing = order(SYSTEM_UPDATE, "", "", "");
    nothing.language = kNotRequested;
    BatchOrder missingPackage = order(SYSTEM_UPDATE, "", "", "");
    // A path that does not exist makes the package fail its check.
    missingPackage.packagePath = "/nonexistent/firmware.tar";
    BatchOrder cliModifyIp = order(SYSTEM_MODIFY_IP, "", "", "");
    cliModifyIp.fieldsRequired = false;  // the command line has no mask, and a gateway default
    const Case cases[] = {
        // The fixed messages of the IP change come first, in their order.
        {order(SYSTEM_MODIFY_IP, "", "", ""), 0, true, RefusalKind::NoDeviceTicked},
        {order(SYSTEM_MODIFY_IP, "", "", "192.168.1.1"), 2, true, RefusalKind::FieldsBlank},
        {order(SYSTEM_REBOOT, "", "", ""), 0, true, RefusalKind::NoDeviceTicked},
        {order(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1.1"), 2, false,
         RefusalKind::NoAdapter},
        {order(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1.1"), 3, true, RefusalKind::None},
        {cliModifyIp, 3, true, RefusalKind::None},
        {order(SYSTEM_MODIFY_IP, "", "255.255.255", "192.168.1.1"), 1, true,
         RefusalKind::InvalidField},
        {order(SYSTEM_MODIFY_IP, "", "255.255.255.0", "192.168.1"), 1, true,
         RefusalKind::InvalidField},
        {order(SYSTEM_MODIFY_IP, "", "255.255.255.0", "10.0.0.1"), 1, true,
         RefusalKind::GatewayOutsideSubnet},
        {order(SYSTEM_MODIFY_IP, "10.0.0", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::InvalidField},
        {order(SYSTEM_MODIFY_IP, "192.168.1.50", "255.255.255.0", "192.168.1.1"), 2, true,
         RefusalKind::AddressForOneDevice},
        {order(SYSTEM_MODIFY_IP, "192.168.1.50", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::None},
        // A typed address is checked as the command line checks it.
        {order(SYSTEM_MODIFY_IP, "10.0.0.9", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::AddressNotAllowed},
        {order(SYSTEM_MODIFY_IP, "192.168.1.100", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::AddressNotAllowed},
        {order(SYSTEM_MODIFY_IP, "192.168.1.255", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::AddressNotAllowed},
        {order(SYSTEM_MODIFY_IP, "192.168.1.0", "255.255.255.0", "192.168.1.1"), 1, true,
         RefusalKind::AddressNotAllowed},
        // Restart and factory default send no address: a text left in the IP field and a blank
        // gateway (a bench LAN without one) refuse nothing.
        {order(SYSTEM_REBOOT, "192.168.1.50", "", ""), 3, true, RefusalKind::None},
        {order(SYSTEM_DEFAULT, "192.168.1.50", "", ""), 3, true, RefusalKind::None},
        {order(SYSTEM_DEFAULT, "", "", "172.16.0.1"), 1, true, RefusalKind::GatewayOutsideSubnet},
        // An upgrade ignores the address; it needs something to do and a package that passes.
        {order(SYSTEM_UPDATE, "10.0.0.9", "", "192.168.1.1"), 4, true, RefusalKind::None},
        {nothing, 4, true, RefusalKind::NothingToDo},
        {missingPackage, 1, true, RefusalKind::BadPackage},
    };
    // The adapter is passed only where the case asks for it, as a null pointer otherwise; language
    // 1 gives the English texts.
    for (const Case& c : cases) {
        const Refusal r = RefuseOrder(c.o, c.devices, c.adapter ? &kAdapter : nullptr, 1);
        // Comparing by name keeps a failure readable, and the streamed type, IP, gateway and text
        // show which case it was.
        EXPECT_EQ(RefusalName(r.kind), std::string(RefusalName(c.expected)))
            << c.o.updateType << " " << c.o.ip << "/" << c.o.gateway << ": " << r.text;
        // The rule: a refusal has text exactly when its kind is not None.
        EXPECT_EQ(r.text.empty(), c.expected == RefusalKind::None) << r.text;
    }
    // The same gateway-outside-subnet refusal in Chinese must mention the network segment (网段).
    const Refusal zh = RefuseOrder(order(SYSTEM_MODIFY_IP, "", "255.255.255.0", "10.0.0.1"), 1,
                                   &kAdapter, kLangChinese);
    EXPECT_NE(zh.text.find("网段"), std::string::npos) << zh.text;
}

// A path of 301 characters plus ".tar" is refused as too long, and a missing file is refused as a
// bad package whose text says it is not a valid package.
TEST(BatchOrder, PackageIsCheckedWhenChosen) {
    EXPECT_EQ(CheckPackageChoice("/" + std::string(300, 'p') + ".tar", 1).kind,
              RefusalKind::PackagePathTooLong);
    const Refusal missing = CheckPackageChoice("/nonexistent/firmware.tar", 1);
    EXPECT_EQ(missing.kind, RefusalKind::BadPackage);
    EXPECT_NE(missing.text.find("not a valid package"), std::string::npos) << missing.text;
}

TEST(BatchOrder, TypedAddressOfAnotherListedDeviceIsRefused) {
    const std::vector<CamInfo> devices = {ListedDevice("192.168.1.10", "00:00:00:00:00:0a"),
                                          ListedDevice("192.168.1.11", "00:00:00:00:00:0b")};
    const BatchOrder o = order(SYSTEM_MODIFY_IP, "192.168.1.11", "255.255.255.0", "192.168.1.1");
    const Refusal r = RefuseForDevices(o, devices, {0}, 1);
    EXPECT_EQ(r.kind, RefusalKind::AddressTaken);
    EXPECT_NE(r.text.find("00:00:00:00:00:0b"), std::string::npos) << r.text;
    // The device keeping its own address is no clash.
    EXPECT_FALSE(RefuseForDevices(o, devices, {1}, 1));
    // RefuseNewAddress checks one address for the device at the given index, with the same rule:
    // index 0 clashes with device 1, while index 1 does not.
    EXPECT_EQ(RefuseNewAddress("192.168.1.11", kAdapter, devices, 0, 1).kind,
              RefusalKind::AddressTaken);
    EXPECT_FALSE(RefuseNewAddress("192.168.1.11", kAdapter, devices, 1, 1));
}

// A blank gateway takes the adapter's gateway. If the adapter has none, it falls back to the
// adapter's own address. Only an IP change carries the typed address as fixedDestIp.
TEST(BatchOrder, RequestTakesTheAdaptersGatewayWhenNoneIsGiven) {
    const BatchRequest withGateway =
        MakeBatchRequest(order(SYSTEM_REBOOT, "192.168.1.50", "", ""), kAdapter, 1);
    EXPECT_EQ(withGateway.gateway, "192.168.1.1");
    EXPECT_EQ(withGateway.fixedDestIp, "");  // a restart sends no address
    EXPECT_EQ(withGateway.localIp, "192.168.1.100");
    NetCardEntry noGateway = kAdapter;
    noGateway.strGateway = "";
    EXPECT_EQ(MakeBatchRequest(order(SYSTEM_UPDATE, "", "", ""), noGateway, 1).gateway,
              "192.168.1.100");
    EXPECT_EQ(
        MakeBatchRequest(order(SYSTEM_MODIFY_IP, "192.168.1.50", "255.255.255.0", "192.168.1.1"),
                         kAdapter, 1)
            .fixedDestIp,
        "192.168.1.50");
}

}  // namespace
}  // namespace vexlor::frontend

// The main window with two devices on one address (new cameras on their factory address):
// reboot and factory default of the ticked one reach that device only.
#include <QLineEdit>
#include <QPushButton>

#include "app/batch_controller.h"
#include "guikit/message_box.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"

using namespace vexlor;
using namespace vexlor::testing;

TEST_F(WindowTest, TheTickedOneOfTwoDevicesOnOneAddressIsTheOneChanged) {
    // Devices 0 and 1 share .10.
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        if (i == 1) d.ip = d.ip.substr(0, d.ip.rfind('.')) + ".10";
    });
    const std::string mac1 = lan.device(1).config().mac;
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 2u);
    for (int r : rows)
        if (std::string(model().device(r).szMac) == mac1) model().setTicked(r, true);
    for (const char* button : {"rebootButton", "defaultButton"}) {
        click(button);
        ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    }
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    const sim::DeviceLog log1 =
        lan.logWhen(1, [](const sim::DeviceLog& l) { return l.factoryDefaults > 0; });
    EXPECT_EQ(log1.datagramReboots, 1);
    EXPECT_EQ(log1.factoryDefaults, 1);
    EXPECT_EQ(lan.device(1).config().ip, lan.address(10));  // given its own address back
    const sim::DeviceLog log0 = lan.log(0);
    EXPECT_EQ(log0.tcpReboots + log0.datagramReboots, 0);
    EXPECT_EQ(log0.factoryDefaults, 0);
    EXPECT_TRUE(log0.moves.empty());
    EXPECT_TRUE(log0.networkSettings.empty());
}

// One table of requests run against the shared layer, the command line and the main window:
// each front end meets the same refusal (or none) for the same request, and shows the very text
// the layer decided. Devices are simulated on loopback.
#include <QCheckBox>
#include <QLineEdit>
#include <functional>
#include <sstream>

#include "app/batch_controller.h"
#include "cli/cli_common.h"
#include "frontend/batch_order.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "maintenance/language_names.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"
#include "tests/sim_maintenance/loopback_cli.h"
#include "text/lang_text.h"

using namespace vexlor;
using namespace vexlor::testing;

namespace {

struct Case {
    const char* name;
    int32_t type;
    // The typed address, from the adapter each front end uses (empty: none).
    std::function<std::string(const NetCardEntry&, const LoopbackLan&)> ip;
    std::string gateway;  // empty: none given (the window's field left blank)
    size_t devices;       // the first one or two devices of the LAN
    bool badPackage = false;
    bool standard = false;
    frontend::RefusalKind expected;
};

std::string none(const NetCardEntry&, const LoopbackLan&) {
    return {};
}

frontend::BatchOrder orderOf(const Case& c, const NetCardEntry& adapter, const LoopbackLan& lan,
                             const std::string& package, bool window) {
    frontend::BatchOrder o;
    o.updateType = c.type;
    o.ip = c.ip(adapter, lan);
    o.gateway = c.gateway;
    // The window's batch IP change needs its gateway field, which start-up fills from the
    // adapter (the command line takes the adapter's gateway itself).
    if (window && c.type == SYSTEM_MODIFY_IP && o.gateway.empty()) o.gateway = adapter.strGateway;
    o.fieldsRequired = window;
    if (window) o.mask = "255.255.255.0";
    if (c.badPackage) o.packagePath = package;
    if (c.standard) o.videoStandard = kStandardPal;
    return o;
}

// The layer's verdict for a front end that uses `adapter` and lists `listed`.
frontend::Refusal verdict(const frontend::BatchOrder& o, size_t devices,
                          const NetCardEntry& adapter, const std::vector<CamInfo>& listed,
                          const std::vector<size_t>& rows) {
    if (auto r = frontend::RefuseOrder(o, devices, &adapter, kLangEnglish)) return r;
    return frontend::RefuseForDevices(o, listed, rows, kLangEnglish);
}

const char* commandOf(int32_t type) {
    switch (type) {
        case SYSTEM_UPDATE:
            return "upgrade";
        case SYSTEM_REBOOT:
            return "reboot";
        case SYSTEM_DEFAULT:
            return "factory-default";
        default:
            return "modify-ip";
    }
}

const char* buttonOf(int32_t type) {
    switch (type) {
        case SYSTEM_UPDATE:
            return "upgradeButton";
        case SYSTEM_REBOOT:
            return "rebootButton";
        case SYSTEM_DEFAULT:
            return "defaultButton";
        default:
            return "batchIpButton";
    }
}

}  // namespace

TEST_F(WindowTest, EveryFrontEndGivesTheSameRefusalForTheSameRequest) {
    using frontend::RefusalKind;
    StateFolder state;
    LoopbackLan lan(2);
    const std::string bad = lan.tempPath("bad.tar");
    WriteFile(bad, Bytes(2000));
    auto own = [](const NetCardEntry& a, const LoopbackLan&) { return a.strIp; };
    auto other = [](const NetCardEntry&, const LoopbackLan& l) { return l.address(11); };
    auto fresh = [](const NetCardEntry&, const LoopbackLan& l) { return l.address(50); };
    const Case cases[] = {
        {"nothing to do", SYSTEM_UPDATE, none, "", 1, false, false, RefusalKind::NothingToDo},
        {"bad package", SYSTEM_UPDATE, none, "", 1, true, false, RefusalKind::BadPackage},
        {"gateway elsewhere", SYSTEM_UPDATE, none, "10.1.2.1", 1, false, true,
         RefusalKind::GatewayOutsideSubnet},
        {"one address, two devices", SYSTEM_MODIFY_IP, fresh, "", 2, false, false,
         RefusalKind::AddressForOneDevice},
        {"the PC's own address", SYSTEM_MODIFY_IP, own, "", 1, false, false,
         RefusalKind::AddressNotAllowed},
        {"another device's address", SYSTEM_MODIFY_IP, other, "", 1, false, false,
         RefusalKind::AddressTaken},
        // Restart and factory default use neither the typed address nor a gateway.
        {"restart, address left typed", SYSTEM_REBOOT, fresh, "", 2, false, false,
         RefusalKind::None},
        {"factory default, no gateway", SYSTEM_DEFAULT, none, "", 1, false, false,
         RefusalKind::None},
    };

    // The command line searches from the loopback adapter; the window faces the LAN's subnet.
    const NetCardEntry cliAdapter = [] {
        std::ostringstream err;
        return cli::ResolveAdapter("127.0.0.1", err).value();
    }();
    open(optionsFor(&lan));
    const NetCardEntry windowAdapter = optionsFor(&lan).adapters->front();
    search();
    const std::vector<int> windowRows = rowsOf(lan);
    ASSERT_EQ(windowRows.size(), 2u);
    std::vector<CamInfo> listed;
    for (size_t i = 0; i < 2; ++i) {
        CamInfo c{};
        SetText(c.szIp, lan.address(int(10 + i)));
        SetText(c.szMac, lan.device(i).config().mac);
        listed.push_back(c);
    }
    std::vector<size_t> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        named.assign({0, 1});
        named.resize(c.devices);

        // The layer itself, for each front end's adapter.
        const frontend::Refusal forCli =
            verdict(orderOf(c, cliAdapter, lan, bad, false), c.devices, cliAdapter, listed, named);
        const frontend::Refusal forWindow = verdict(orderOf(c, windowAdapter, lan, bad, true),
                                                    c.devices, windowAdapter, listed, named);
        EXPECT_EQ(frontend::RefusalName(forCli.kind),
                  std::string(frontend::RefusalName(c.expected)));
        EXPECT_EQ(forWindow.kind, forCli.kind) << forWindow.text;

        // The command line.
        std::vector<std::string> args = {commandOf(c.type)};
        if (const std::string ip = c.ip(cliAdapter, lan); !ip.empty() && c.type == SYSTEM_MODIFY_IP)
            args.insert(args.end(), {"--ip", ip});
        if (!c.gateway.empty()) args.insert(args.end(), {"--gateway", c.gateway});
        if (c.badPackage) args.insert(args.end(), {"--package", bad});
        if (c.standard) args.insert(args.end(), {"--standard", "PAL"});
        for (size_t i : named) args.push_back(lan.address(int(10 + i)));
        const CliOutput o = RunLoopbackCli(args);
        if (forCli) {
            EXPECT_NE(o.code, 0) << o.err;
            EXPECT_NE(o.err.find(forCli.text), std::string::npos) << forCli.text << "\n" << o.err;
        } else {
            EXPECT_EQ(o.code, 0) << o.err;
        }

        // The window: fields as typed, the devices ticked, the command's button.
        gui::CMessageBox::clearHistory();
        model().setAllTicked(false);
        for (size_t i : named) model().setTicked(windowRows[i], true);
        child<QLineEdit>("ipField")->setText(QString::fromStdString(c.ip(windowAdapter, lan)));
        child<QLineEdit>("maskField")->setText("255.255.255.0");
        child<QLineEdit>("gatewayField")
            ->setText(QString::fromStdString(orderOf(c, windowAdapter, lan, bad, true).gateway));
        child<QCheckBox>("standardTick")->setChecked(c.standard);
        if (c.badPackage) {
            // Refused when chosen: the path is never taken.
            gui::CFileDialog::setNextFileName(QString::fromStdString(bad));
            click("browseButton");
            EXPECT_TRUE(child<QLineEdit>("pathField")->text().isEmpty());
        } else {
            click(buttonOf(c.type));
        }
        if (forWindow) {
            EXPECT_EQ(gui::CMessageBox::history(),
                      QStringList{QString::fromStdString(forWindow.text)});
            EXPECT_EQ(m_dlg->batch()->jobCount(), 0);
        } else {
            EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
                << gui::CMessageBox::history().join("|").toStdString();
            ASSERT_SOON(!m_dlg->batch()->busy(), 20000);
            EXPECT_EQ(m_dlg->batch()->jobCount(), int(c.devices));
        }
    }
}

// vexlor-screenshots: renders the windows for the documentation, in both languages: the main
// window with simulated devices listed and an upgrade batch in progress (each member's bytes,
// the whole batch's bar and figures), the main window's "All adapters" list over two networks,
// and the UID writer window on the demo's sample pool with
// its automatic assignment running (the pass's log and counts).
// Usage: vexlor-screenshots PACKAGE.tar OUT_DIR   (under a display, e.g. xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/batch_controller.h"
#include "app/vexlor_dlg.h"
#include "frontend/demo_pool.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "settings/ini_manage.h"
#include "sim/demo_fleet.h"
#include "sim/fleet.h"
#include "sim/fleet_file.h"
#include "uidwriter/modify_uid_dlg.h"
#include "uidwriter/uid_writer_work.h"

using namespace vexlor;
using namespace vexlor::app;
using vexlor::sim::CDemoFleet;
using vexlor::sim::DemoSetup;

namespace {
bool shoot(int language, const QString& package, const std::string& outDir) {
    const std::string settings = outDir + "/screenshots.ini";
    CIniManage ini;
    ini.SetFileName(settings);
    ini.WriteInt("OPTION", "LANGUAGE", language);
    DlgOptions options;
    options.settingsPath = settings;
    options.journalPath = "";  // simulated devices in this process: nothing to restore later
    const DemoSetup demo;
    options.startAdapterIp = demo.adapterIp;
    options.gatewayIfNone = demo.gateway;
    CVexlorDlg dlg(options);
    dlg.OnInitDialog();
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return false;
    dlg.findChild<QPushButton*>("searchButton")->click();
    QTest::qWait(100);
    if (!QTest::qWaitFor([&] { return !dlg.searching(); }, 5000)) return false;
    dlg.deviceModel()->setTickedRange(0, 2, true);
    gui::CFileDialog::setNextFileName(package);
    dlg.findChild<QPushButton*>("browseButton")->click();
    dlg.findChild<QCheckBox*>("languageTick")->setChecked(true);
    dlg.findChild<QPushButton*>("upgradeButton")->click();
    QTest::qWait(4200);  // the jobs are sending their members
    const std::string file =
        outDir + (language == 0 ? "/main-window-zh.png" : "/main-window-en.png");
    const bool saved = dlg.grab().save(QString::fromStdString(file));
    std::cout << (saved ? "wrote " : "could not write ") << file << "\n";
    (void)QTest::qWaitFor([&] { return !dlg.batch()->busy(); }, 60000);
    std::filesystem::remove(settings);
    return saved;
}
// "All adapters": two networks behind two adapters (on loopback, each fleet hearing only its
// own network's broadcasts), every device listed once with the adapter it answered on.
bool shootAllAdapters(int language, const std::string& outDir) {
    const std::string settings = outDir + "/screenshots.ini";
    CIniManage ini;
    ini.SetFileName(settings);
    ini.WriteInt("OPTION", "LANGUAGE", language);
    sim::FleetOptions fo;
    fo.ownSubnetOnly = true;
    sim::Fleet fleets[2] = {sim::Fleet(fo), sim::Fleet(fo)};
    DlgOptions options;
    options.adapters.emplace();
    for (int n = 0; n < 2; ++n) {
        const std::string net = "127.0." + std::to_string(21 + n) + ".";
        options.adapters->push_back(
            {n == 0 ? "eth0" : "eth1", net + "1", "255.255.255.0", net + "1", "", ""});
        for (int k = 0; k < 3 - n; ++k) {
            sim::DeviceConfig c;
            c.ip = net + std::to_string(10 + k);
            c.mac = sim::MacForAddress(c.ip);
            c.mask = "255.255.255.0";
            c.gateway = net + "1";
            c.type = n == 0 ? "IPC" : "NVR";
            fleets[n].add(c);
        }
        std::string why;
        if (!fleets[n].start(&why)) {
            std::cerr << "vexlor-screenshots: simulated devices: " << why << "\n";
            return false;
        }
    }
    options.settingsPath = settings;
    options.journalPath = "";
    options.allWithLoopback = true;
    CVexlorDlg dlg(options);
    dlg.OnInitDialog();
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return false;
    dlg.findChild<QComboBox*>("adapterBox")->setCurrentIndex(2);
    dlg.findChild<QPushButton*>("searchButton")->click();
    QTest::qWait(100);
    if (!QTest::qWaitFor([&] { return !dlg.searching(); }, 5000)) return false;
    const std::string file = outDir + (language == 0 ? "/main-window-all-adapters-zh.png"
                                                     : "/main-window-all-adapters-en.png");
    const bool saved = dlg.grab().save(QString::fromStdString(file));
    std::cout << (saved ? "wrote " : "could not write ") << file << "\n";
    std::filesystem::remove(settings);
    return saved;
}

// The UID writer window on the demo's sample pool, its automatic assignment running: the pass's
// log (device, identity, result) and its counts.
bool shootUidWriter(int language, const std::string& outDir) {
    CDemoFleet fleet;  // fresh devices, every one with the factory default UID
    std::string why;
    if (!fleet.start(5, &why)) {
        std::cerr << "vexlor-screenshots: simulated devices: " << why << "\n";
        return false;
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / "vexlor-demo-screenshots").string();
    uidgui::UidDlgOptions options;
    options.startAdapterIp = DemoSetup{}.adapterIp;
    options.station = "line-1";
    options.searchCollect = std::chrono::milliseconds(1500);
    options.workbook = frontend::WriteDemoPool(folder, frontend::kDemoPoolIdentities, &why);
    if (options.workbook.empty()) {
        std::cerr << "vexlor-screenshots: sample pool: " << why << "\n";
        return false;
    }
    bool saved = false;
    {
        uidgui::CModifyUIDDlg dlg(language, options);
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) return false;
        dlg.findChild<QLineEdit*>("periodField")->setText("2");
        dlg.findChild<QPushButton*>("autoButton")->click();
        auto* counts = dlg.findChild<QLabel*>("autoCounts");
        (void)QTest::qWaitFor([&] { return counts->isVisible() && counts->text().contains(" 5 "); },
                              20000);
        // The search after the pass lists the identities written.
        (void)QTest::qWaitFor(
            [&] {
                const auto& listed = dlg.deviceModel()->devices();
                return !listed.empty() && std::string(listed[0].szUID).rfind("VXDM", 0) == 0;
            },
            15000);
        QTest::qWait(200);
        const std::string file =
            outDir + (language == 0 ? "/uid-writer-zh.png" : "/uid-writer-en.png");
        saved = dlg.grab().save(QString::fromStdString(file));
        std::cout << (saved ? "wrote " : "could not write ") << file << "\n";
        dlg.findChild<QPushButton*>("autoButton")->click();
    }
    WaitForUidWriterWork(std::chrono::seconds(30));
    std::filesystem::remove_all(folder);
    return saved;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vexlor-screenshots PACKAGE.tar OUT_DIR\n";
        return 2;
    }
    QApplication app(argc, argv);
    app.setApplicationDisplayName("Vexlor");
    const QString package = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    {
        CDemoFleet fleet;
        std::string why;
        if (!fleet.start(5, &why)) {
            std::cerr << "vexlor-screenshots: simulated devices: " << why << "\n";
            return 1;
        }
        ok = shoot(1, package, argv[2]) && shoot(0, package, argv[2]);
    }
    ok = ok && shootAllAdapters(1, argv[2]) && shootAllAdapters(0, argv[2]);
    ok = ok && shootUidWriter(1, argv[2]) && shootUidWriter(0, argv[2]);
    return ok ? 0 : 1;
}

// vexlor-screenshots: renders the windows for the documentation, in both languages: the main
// window with simulated devices listed and an upgrade batch in progress, and the UID writer
// window with the devices' UIDs listed and a workbook pool chosen.
// Usage: vexlor-screenshots PACKAGE.tar POOL.xls OUT_DIR   (under a display, e.g. xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/batch_controller.h"
#include "app/demo_fleet.h"
#include "app/vexlor_dlg.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "settings/ini_manage.h"
#include "uidwriter/modify_uid_dlg.h"

using namespace vexlor;
using namespace vexlor::app;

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
    QTest::qWait(2600);  // the first jobs are sending their members
    const std::string file =
        outDir + (language == 0 ? "/main-window-zh.png" : "/main-window-en.png");
    const bool saved = dlg.grab().save(QString::fromStdString(file));
    std::cout << (saved ? "wrote " : "could not write ") << file << "\n";
    (void)QTest::qWaitFor([&] { return !dlg.batch()->busy(); }, 60000);
    std::filesystem::remove(settings);
    return saved;
}
bool shootUidWriter(int language, const QString& pool, const std::string& outDir) {
    uidgui::UidDlgOptions options;
    options.startAdapterIp = DemoSetup{}.adapterIp;
    options.station = "line-1";
    options.searchCollect = std::chrono::milliseconds(1500);
    uidgui::CModifyUIDDlg dlg(language, options);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) return false;
    gui::CFileDialog::setNextFileName(pool);
    dlg.findChild<QPushButton*>("browseButton")->click();
    dlg.findChild<QPushButton*>("searchButton")->click();
    (void)QTest::qWaitFor([&] { return dlg.deviceModel()->rowCount() > 0; }, 5000);
    QTest::qWait(200);
    const std::string file = outDir + (language == 0 ? "/uid-writer-zh.png" : "/uid-writer-en.png");
    const bool saved = dlg.grab().save(QString::fromStdString(file));
    std::cout << (saved ? "wrote " : "could not write ") << file << "\n";
    return saved;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: vexlor-screenshots PACKAGE.tar POOL.xls OUT_DIR\n";
        return 2;
    }
    QApplication app(argc, argv);
    app.setApplicationDisplayName("Vexlor");
    CDemoFleet fleet;
    std::string why;
    if (!fleet.start(5, &why)) {
        std::cerr << "vexlor-screenshots: simulated devices: " << why << "\n";
        return 1;
    }
    const QString package = QString::fromLocal8Bit(argv[1]);
    const QString pool = QString::fromLocal8Bit(argv[2]);
    const bool ok = shoot(1, package, argv[3]) && shoot(0, package, argv[3]) &&
                    shootUidWriter(1, pool, argv[3]) && shootUidWriter(0, pool, argv[3]);
    return ok ? 0 : 1;
}

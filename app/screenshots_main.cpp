// vexlor-screenshots: renders the main window for the documentation, in both languages, with
// simulated devices listed and an upgrade batch in progress.
// Usage: vexlor-screenshots PACKAGE.tar OUT_DIR   (run under a display, e.g. xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/batch_controller.h"
#include "app/demo_fleet.h"
#include "app/vexlor_dlg.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "settings/ini_manage.h"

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
    options.journalPath = outDir + "/screenshots.journal";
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
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vexlor-screenshots PACKAGE.tar OUT_DIR\n";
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
    const bool ok = shoot(1, package, argv[2]) && shoot(0, package, argv[2]);
    return ok ? 0 : 1;
}

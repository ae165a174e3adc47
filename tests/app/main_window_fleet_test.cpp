// The main window's fleet parts against simulated devices on loopback: the filter bar with its
// counts, and after an upgrade the check of each device (its version before and after on its
// row) and the batch's report, exported where the user says.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <nlohmann/json.hpp>

#include "frontend/batch_report.h"
#include "guikit/device_filter_bar.h"
#include "guikit/file_dialog.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"

using namespace vexlor;
using namespace vexlor::testing;

TEST_F(WindowTest, FilterBarHidesRowsByTheSharedRuleAndCountsThem) {
    // Four devices: only index 3 is an NVR and only index 0 carries "V9.9.9 filtered", so each
    // filter below should leave exactly one row.
    LoopbackLan lan(4, [](size_t i, sim::DeviceConfig& d) {
        d.type = i == 3 ? "NVR" : "IPC";
        d.version = i == 0 ? "V9.9.9 filtered" : "V1";
    });
    open(optionsFor(&lan));
    search();
    ASSERT_EQ(rowsOf(lan).size(), 4u);
    auto* list = child<gui::CDeviceListView>("deviceList");
    // The label is checked against the model's own row count, so the expected "N of N" takes N
    // from the model, not from the LAN.
    const int listed = model().rowCount();
    const QString all = QString::number(listed);
    EXPECT_TRUE(child<QLabel>("listCounts")->text().startsWith(all + " of " + all))
        << child<QLabel>("listCounts")->text().toStdString();  // follows the search by itself
    child<QLineEdit>("filterText")->setText("9.9 FILTERED");  // either case
    EXPECT_EQ(list->model()->rowCount(), 1);
    // shownSourceRows maps the filtered view back to model rows; the only one shown must be device
    // 0's row.
    EXPECT_EQ(list->shownSourceRows(), std::vector<size_t>{size_t(rowsOf(lan)[0])});
    EXPECT_TRUE(child<QLabel>("listCounts")->text().startsWith("1 of " + QString::number(listed)))
        << child<QLabel>("listCounts")->text().toStdString();
    // Clearing the text lets the type filter decide alone; device 3's version V1 would not match
    // the text.
    child<QLineEdit>("filterText")->clear();
    auto* type = child<QComboBox>("filterType");
    type->setCurrentIndex(type->findText("NVR"));
    EXPECT_EQ(list->model()->rowCount(), 1);
    // sourceRow(0) maps the view's first row to its model row, whose device record must be the
    // NVR.
    EXPECT_STREQ(model().device(list->sourceRow(0)).szDevType, "NVR");
    // A new search keeps the chosen type while it is listed.
    search();
    EXPECT_EQ(type->currentText(), "NVR");
    EXPECT_EQ(list->model()->rowCount(), 1);
}

TEST_F(WindowTest, UpgradeShowsEachVersionAfterItsRestartAndExportsTheReport) {
    // Device 0 takes a new version; device 1 keeps its own.
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        // Both start at V1, so device 0 should show V1 → V2 and device 1 should stay at V1.
        d.version = "V1";
        d.upgradedVersion = i == 0 ? "V2" : "V1";
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 2000}});
    app::DlgOptions options = optionsFor(&lan);
    // This twenty second bound stays inside the thirty second wait for the check below.
    options.comeBackBound = std::chrono::seconds(20);
    options.comeBackSettle = std::chrono::milliseconds(500);
    open(options);
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 2u);
    bool checked = false;
    // The flag is set by upgradeCheckFinished and polled by ASSERT_SOON, so the test waits for the
    // check after the upgrade, not only for the upgrade.
    QObject::connect(m_dlg.get(), &app::CVexlorDlg::upgradeCheckFinished, [&] { checked = true; });
    EXPECT_FALSE(child<QPushButton>("exportReportButton")->isEnabled());
    // setNextFileName answers the next file dialog, here the browse button's, so no real dialog
    // blocks the test.
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    tickRowsOf(lan);
    click("upgradeButton");
    ASSERT_SOON(checked, 30000);
    auto version = [&](int row) {
        return model()
            .data(model().index(row, model().columnOf(gui::DeviceColumn::Version)), Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(version(rows[0]), "Upgraded: V1 → V2");
    EXPECT_TRUE(version(rows[1]).startsWith("Version unchanged: V1"))
        << version(rows[1]).toStdString();
    EXPECT_EQ(model().status(rows[0]), "Updataed");  // the batch's state stays

    const std::string path = lan.tempPath("report.json");
    gui::CFileDialog::setNextFileName(QString::fromStdString(path));
    click("exportReportButton");
    std::ifstream in(path);
    // With no callback and exceptions off, bad input yields a discarded value that is not an
    // object, so the ASSERT fails instead of throwing.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["command"], "upgrade");
    // A SHA-256 digest written in hex is 64 characters.
    EXPECT_EQ(doc["sha256"].get<std::string>().size(), 64u);
    ASSERT_EQ(doc["devices"].size(), 2u);
    for (const auto& d : doc["devices"]) {
        EXPECT_EQ(d["result"], 0) << d.dump();
        EXPECT_EQ(d["version_before"], "V1") << d.dump();
        EXPECT_EQ(d["adapter"], lan.localIp()) << d.dump();
        EXPECT_FALSE(d["temporary"].is_null()) << d.dump();
    }
    std::map<std::string, std::string> after;
    // value() gives "" where a record lacks version_after, so a missing field fails the comparison
    // below instead of throwing.
    for (const auto& d : doc["devices"]) after[d["mac"]] = d.value("version_after", "");
    EXPECT_EQ(after[lan.device(0).config().mac], "V2");
    EXPECT_EQ(after[lan.device(1).config().mac], "V1");
}

// The main window against simulated devices on loopback: search, batch IP change, batch
// upgrade with its progress display, reboot, factory default, closing during a batch.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <fstream>
#include <map>

#include "app/batch_controller.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"
#include "text/lang_text.h"

using namespace vexlor;
using namespace vexlor::testing;

namespace {
QString ipOf(const gui::CDeviceTableModel& m, int row) {
    return QString::fromUtf8(m.device(row).szIp);
}
}  // namespace

TEST_F(WindowTest, SearchListsDevicesInOrderOfFirstReplyOneRowPerMac) {
    // Device 0 answers last, device 2 answers twice.
    LoopbackLan lan(3, [](size_t i, sim::DeviceConfig& d) {
        d.replyDelayMs = i == 0 ? 200 : i == 2 ? 60 : 0;
        if (i == 2) d.searchFault = sim::SearchFault::Duplicate;
    });
    open(optionsFor(&lan));
    model().setDevices({CamInfo{}}, "old");
    child<QCheckBox>("selectAllBox")->setChecked(true);
    click("searchButton");
    // At once: list and select-all cleared, the button cannot start a second search.
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(child<QCheckBox>("selectAllBox")->isChecked());
    EXPECT_FALSE(child<QPushButton>("searchButton")->isEnabled());
    ASSERT_SOON(!m_dlg->searching(), 5000);
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ipOf(model(), rows[0]), QString::fromStdString(lan.address(11)));
    EXPECT_EQ(ipOf(model(), rows[1]), QString::fromStdString(lan.address(12)));
    EXPECT_EQ(ipOf(model(), rows[2]), QString::fromStdString(lan.address(10)));
    for (int r = 0; r < model().rowCount(); ++r) {  // numbered from 1, in row order
        EXPECT_EQ(model().data(model().index(r, 0), Qt::DisplayRole).toString(),
                  QString::number(r + 1));
        EXPECT_EQ(model().status(r), "No Updata");
    }
    EXPECT_TRUE(child<QPushButton>("searchButton")->isEnabled());
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());
}

TEST_F(WindowTest, BatchIpNumbersFrom201SkippingListedAddresses) {
    // Four devices; the fourth already sits at .202 and is not ticked.
    LoopbackLan lan(4, [&](size_t i, sim::DeviceConfig& d) {
        if (i == 3) d.ip = d.ip.substr(0, d.ip.rfind('.') + 1) + "202";
    });
    const std::string taken = lan.address(202);
    open(optionsFor(&lan));
    search();
    ASSERT_EQ(rowsOf(lan).size(), 4u);
    for (int r : rowsOf(lan))
        if (ipOf(model(), r) != QString::fromStdString(taken)) model().setTicked(r, true);
    click("batchIpButton");
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    std::map<std::string, std::string> moved;  // old address -> new
    for (size_t i = 0; i < 3; ++i) {
        const sim::DeviceLog log =
            lan.logWhen(i, [](const sim::DeviceLog& l) { return !l.networkSettings.empty(); });
        ASSERT_EQ(log.networkSettings.size(), 1u) << i;
        EXPECT_EQ(log.networkSettings[0].mask, "255.255.255.0");  // the device's own
        EXPECT_EQ(log.networkSettings[0].gateway, lan.address(1));
        moved[lan.address(int(10 + i))] = log.networkSettings[0].ip;
    }
    EXPECT_EQ(moved[lan.address(10)], lan.address(201));
    EXPECT_EQ(moved[lan.address(11)], lan.address(203));
    EXPECT_EQ(moved[lan.address(12)], lan.address(204));
    for (const JobSnapshot& s : m_dlg->batch()->snapshots()) EXPECT_EQ(s.result, kResultOk);
}

TEST_F(WindowTest, UpgradeShowsProgressAndOneBoxPerFailedJob) {
    // Each image reply comes late, so that a tick sees the jobs busy; device 1 refuses.
    LoopbackLan lan(3, [](size_t i, sim::DeviceConfig& d) {
        if (i == 1)
            d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed, -1, 0}};
        else
            d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::Slow, -1, 700}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 2000}, {"web.cramfs.img", 500}});
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 3u);
    std::map<int, QStringList> seen;  // row -> the status texts it showed, in order
    QObject::connect(&model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         for (int r = a.row(); r <= b.row(); ++r) {
                             QStringList& l = seen[r];
                             if (l.isEmpty() || l.back() != model().status(r))
                                 l << model().status(r);
                         }
                     });
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    tickRowsOf(lan);
    click("upgradeButton");
    EXPECT_TRUE(m_dlg->batch()->progressTimerActive());
    ASSERT_SOON(!m_dlg->batch()->progressTimerActive(), 20000);
    EXPECT_FALSE(m_dlg->batch()->busy());  // stopped only after every job ended

    int updated = 0, failed = 0, failedRow = -1;
    for (int r : rows) {
        if (model().status(r) == "Updataed") ++updated;
        if (model().status(r) == "dUpdate Failed!") ++failed, failedRow = r;
    }
    EXPECT_EQ(updated, 2);
    EXPECT_EQ(failed, 1);
    ASSERT_GE(failedRow, 0);
    EXPECT_EQ(ipOf(model(), failedRow), QString::fromStdString(lan.address(11)));
    int waited = 0;
    for (int r : rows) {
        if (r == failedRow) continue;
        // Waiting, then the member being sent and the part of its bytes sent, then the result:
        // the package has three members (the install description and two images), and each
        // image's reply comes late, so every image shows sent whole while the device writes it.
        const QStringList& l = seen[r];
        ASSERT_GE(l.size(), 3) << r;
        // (The first job starts at once: its device never waits.)
        EXPECT_LT(l.indexOf("Waiting"), l.indexOf("2/3 100%")) << l.join(",").toStdString();
        waited += l.contains("Waiting") ? 1 : 0;
        EXPECT_TRUE(l[l.size() - 2].endsWith('%')) << l.join(",").toStdString();
        EXPECT_TRUE(l.contains("2/3 100%")) << l.join(",").toStdString();
        EXPECT_TRUE(l.contains("3/3 100%")) << l.join(",").toStdString();
        EXPECT_EQ(l.back(), "Updataed");
    }
    EXPECT_GE(waited, 1);
    // The whole batch: its devices, the package bytes of each, how long it took, a full bar
    // (once the watch has seen the batch end).
    ASSERT_SOON(child<QLabel>("batchFigures")->text().contains(" · took "), 2000);
    const QString figures = child<QLabel>("batchFigures")->text();
    EXPECT_TRUE(figures.startsWith("3 of 3 devices · ")) << figures.toStdString();
    EXPECT_TRUE(figures.contains(" MB of ")) << figures.toStdString();
    EXPECT_TRUE(figures.contains(" · took 0:")) << figures.toStdString();
    EXPECT_EQ(child<QProgressBar>("batchProgress")->value(), 100);
    // Each job's transfer as its snapshot publishes it: the bytes the device received.
    long long package = 0;
    for (const sim::ReceivedMember& m : lan.log(0).members) package += (long long)m.size;
    for (const JobSnapshot& j : m_dlg->batch()->snapshots()) {
        EXPECT_EQ(j.members, 3);
        EXPECT_EQ(j.bytesTotal, package);
        if (j.result == kResultOk) EXPECT_EQ(j.bytesSent, package);
    }
    int result = 0;
    for (const JobSnapshot& s : m_dlg->batch()->snapshots())
        if (s.result != kResultOk) result = s.result;
    EXPECT_EQ(gui::CMessageBox::history(),
              QStringList{QString::fromUtf8(GetLangText(result, kLangEnglish).data())});
    for (size_t i : {0u, 2u}) EXPECT_EQ(lan.log(i).members.size(), 3u) << i;
    EXPECT_TRUE(child<QLabel>("statusLine")->text().contains("batch: 3 of 3 ended, 1 failed"))
        << child<QLabel>("statusLine")->text().toStdString();

    // Why: the failed row's tool tip and accessible description (every cell) give its job's
    // result text; a row that succeeded says so.
    const QString why = QString::fromUtf8(GetLangText(result, kLangEnglish).data());
    for (int c = 0; c < model().columnCount(); ++c) {
        EXPECT_EQ(model().index(failedRow, c).data(Qt::ToolTipRole).toString(), why) << c;
        EXPECT_EQ(model().index(failedRow, c).data(Qt::AccessibleDescriptionRole).toString(), why);
    }
    for (int r : rows)
        if (r != failedRow) EXPECT_EQ(model().detail(r), "Success!");

    // The list's menu ticks exactly the device that failed, to repeat the batch on it.
    chooseFromListMenu("Tick the devices that failed in the last batch");
    for (int r = 0; r < model().rowCount(); ++r)
        EXPECT_EQ(model().isTicked(r), r == failedRow) << r;
    // So does the button above the list, a visible command.
    model().setAllTicked(true);
    auto* tickFailed = child<QPushButton>("tickFailedButton");
    EXPECT_EQ(tickFailed->text(), "Tick failed devices");
    click("tickFailedButton");
    for (int r = 0; r < model().rowCount(); ++r)
        EXPECT_EQ(model().isTicked(r), r == failedRow) << r;
}

TEST_F(WindowTest, TickFailedDevicesIsACommandOnlyWhenABatchHasEndedWithFailures) {
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        if (i == 0) d.refuseTcp = true;  // its factory default cannot be sent
    });
    open(optionsFor(&lan));
    auto* tickFailed = child<QPushButton>("tickFailedButton");
    EXPECT_FALSE(tickFailed->isEnabled());  // no batch yet
    search();
    tickRowsOf(lan);
    click("defaultButton");
    EXPECT_FALSE(tickFailed->isEnabled());  // the batch runs
    ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    ASSERT_SOON(tickFailed->isEnabled(), 2000);
    click("tickFailedButton");
    const std::string failedMac = lan.device(0).config().mac;
    for (int r = 0; r < model().rowCount(); ++r)
        EXPECT_EQ(model().isTicked(r), model().device(r).szMac == failedMac) << r;
}

// Every command shows each device's state and result; a new batch clears the last one's
// results, also on rows it does not touch; a search keeps them on their devices.
TEST_F(WindowTest, EveryCommandShowsItsResultPerDeviceAndANewBatchClearsTheLast) {
    LoopbackLan lan(3, [](size_t i, sim::DeviceConfig& d) {
        if (i == 2) d.refuseTcp = true;  // no command reaches it
    });
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 3u);
    auto rowOf = [&](size_t device) {
        for (int r : rowsOf(lan))
            if (lan.device(device).config().mac == model().device(r).szMac) return r;
        return -1;
    };
    tickRowsOf(lan);
    click("rebootButton");
    // At once: every device of the batch waits for its turn (the first job may have started).
    for (size_t i : {1u, 2u}) EXPECT_EQ(model().status(rowOf(i)), "Waiting") << i;
    ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    ASSERT_SOON(model().status(rowOf(2)) == "Failed", 2000);
    EXPECT_EQ(model().status(rowOf(0)), "Restart sent");
    EXPECT_EQ(model().status(rowOf(1)), "Restart sent");
    EXPECT_EQ(model().detail(rowOf(0)), "Success!");
    EXPECT_EQ(model().detail(rowOf(2)),
              QString::fromUtf8(GetLangText(kResultConnect, kLangEnglish).data()));

    // A search keeps each result on its device.
    search();
    EXPECT_EQ(model().status(rowOf(0)), "Restart sent");
    EXPECT_EQ(model().status(rowOf(2)), "Failed");

    // A factory default of device 1 alone: the other rows lose the restart's results.
    model().setAllTicked(false);
    model().setTicked(rowOf(1), true);
    click("defaultButton");
    EXPECT_EQ(model().status(rowOf(0)), "No Updata");
    EXPECT_EQ(model().detail(rowOf(0)), "");
    EXPECT_EQ(model().status(rowOf(2)), "No Updata");
    EXPECT_EQ(model().detail(rowOf(2)), "");
    ASSERT_SOON(model().status(rowOf(1)) == "Reset sent", 15000);
    EXPECT_EQ(lan.log(1).factoryDefaults, 1);
    EXPECT_FALSE(child<QPushButton>("tickFailedButton")->isEnabled());  // none failed

    // In Chinese, the same states in the interface language.
    auto* box = child<QComboBox>("uiLanguageBox");
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(model().status(rowOf(1)), QString::fromUtf8("已发送恢复出厂"));
    EXPECT_EQ(model().status(rowOf(0)), QString::fromUtf8("未升级"));
}

TEST_F(WindowTest, ListMenuExportsTheListAsCsv) {
    LoopbackLan lan(2);
    open(optionsFor(&lan));
    search();
    ASSERT_EQ(rowsOf(lan).size(), 2u);
    const std::string path = lan.tempPath("list.csv");
    gui::CFileDialog::setNextFileName(QString::fromStdString(path));
    chooseFromListMenu("Export list to CSV…");
    std::ifstream f(path);
    std::string header, line;
    std::getline(f, header);
    EXPECT_EQ(header, "NO.,IP,MAC,DeviceType,Version");
    int lines = 0, ours = 0;
    while (std::getline(f, line)) {
        ++lines;
        ours += line.find("," + lan.address(0).substr(0, lan.address(0).size() - 1)) !=
                std::string::npos;
    }
    EXPECT_EQ(lines, model().rowCount());
    EXPECT_EQ(ours, 2);
    EXPECT_TRUE(child<QLabel>("statusLine")
                    ->text()
                    .startsWith(QString::number(model().rowCount()) + " devices, 0 ticked"));

    // Copy: the selected row's cells, tab-separated.
    const int row = rowsOf(lan)[1];
    auto* list = child<gui::CDeviceListView>("deviceList");
    list->selectRow(list->viewRow(row));
    chooseFromListMenu("Copy selected rows");
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, QString::number(row + 1) + "\t" + ipOf(model(), row) + "\t" +
                          QString::fromUtf8(model().device(row).szMac) + "\tIPC\tNo Updata\t" +
                          QString::fromUtf8(model().device(row).szVersion) + "\n");
}

TEST_F(WindowTest, RebootAndFactoryDefaultReachTheTickedDevices) {
    LoopbackLan lan(3);
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 3u);
    model().setTicked(rows[0], true);
    model().setTicked(rows[2], true);
    click("rebootButton");
    ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    click("defaultButton");
    ASSERT_SOON(!m_dlg->batch()->busy(), 15000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    for (size_t i = 0; i < 3; ++i) {
        const int row = rows[i];
        const size_t dev = size_t(ipOf(model(), row).section('.', 3).toInt() - 10);
        const sim::DeviceLog log = lan.log(dev);
        const bool ticked = i != 1;
        EXPECT_EQ(log.tcpReboots + log.datagramReboots > 0, ticked) << row;
        EXPECT_EQ(log.factoryDefaults, ticked ? 1 : 0) << row;
    }
}

TEST_F(WindowTest, ClosingDuringABatchStopsItsJobsWithEveryDeviceBackHome) {
    LoopbackLan lan(2, [](size_t, sim::DeviceConfig& d) {
        d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::Slow, -1, 600}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 1000}, {"web.cramfs.img", 10}});
    app::DlgOptions o = optionsFor(&lan);
    o.startInterval = std::chrono::milliseconds(400);
    open(o);
    search();
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    tickRowsOf(lan);
    click("upgradeButton");
    ASSERT_EQ(m_dlg->batch()->runningJobs(), 1)
        << gui::CMessageBox::history().join("|").toStdString();
    // The first job runs, the second is not started yet. Closing asks first; answered No, the
    // window and the batch go on.
    gui::CMessageBox::setNextAnswer(QMessageBox::No);
    m_dlg->close();
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_FALSE(m_dlg->closing());
    EXPECT_EQ(m_dlg->batch()->runningJobs(), 1);
    ASSERT_EQ(gui::CMessageBox::history().size(), 1);
    EXPECT_TRUE(gui::CMessageBox::history()[0].startsWith(
        "The batch has not ended: 2 of its 2 devices are not done yet."))
        << gui::CMessageBox::history()[0].toStdString();
    // Answered Yes, the window stays until the job has stopped; a job that stops within the
    // close itself lets it go at once.
    gui::CMessageBox::setNextAnswer(QMessageBox::Yes);
    m_dlg->close();
    EXPECT_TRUE(m_dlg->closing() || !m_dlg->batch()->busy());
    ASSERT_SOON(!m_dlg->isVisible(), 20000);
    EXPECT_FALSE(m_dlg->batch()->busy());
    EXPECT_EQ(m_dlg->batch()->jobCount(), 1);  // no job is started once closing
    // The started job stopped at a safe point (no image cut short) and moved its device back.
    const auto snaps = m_dlg->batch()->snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].result, kResultStopped);
    const size_t first = size_t(ipOf(model(), rowsOf(lan)[0]).section('.', 3).toInt() - 10);
    EXPECT_EQ(lan.log(1 - first).members.size(), 0u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(lan.device(i).config().ip, lan.address(int(10 + i)));
    EXPECT_TRUE(CMoveJournal(journalPath()).Pending().empty());
}

// Stop: no further device starts; the running job stops at its next safe point (between
// package members) and gives its device its own address back; the window stays open.
TEST_F(WindowTest, StopEndsTheBatchAtItsSafePointWithEveryDeviceBackHome) {
    LoopbackLan lan(2, [](size_t, sim::DeviceConfig& d) {
        d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::Slow, -1, 600}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 1000}, {"web.cramfs.img", 10}});
    app::DlgOptions o = optionsFor(&lan);
    o.startInterval = std::chrono::milliseconds(400);
    open(o);
    search();
    auto* stop = child<QPushButton>("stopButton");
    EXPECT_FALSE(stop->isEnabled());  // no batch
    EXPECT_EQ(stop->text(), "Stop");
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    tickRowsOf(lan);
    click("upgradeButton");
    ASSERT_EQ(m_dlg->batch()->runningJobs(), 1);
    EXPECT_TRUE(stop->isEnabled());
    click("stopButton");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(child<QLabel>("statusLine")->text().startsWith("Stopping: ") ||
                !m_dlg->batch()->busy())
        << child<QLabel>("statusLine")->text().toStdString();
    ASSERT_SOON(!m_dlg->batch()->busy(), 20000);
    EXPECT_EQ(m_dlg->batch()->jobCount(), 1);  // the second device was never started
    const auto snaps = m_dlg->batch()->snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].result, kResultStopped);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(lan.device(i).config().ip, lan.address(int(10 + i)));
    EXPECT_TRUE(CMoveJournal(journalPath()).Pending().empty());
    // Both read "Stopped" (why: the result's text); both are ticked again to repeat the batch.
    ASSERT_SOON(model().status(rowsOf(lan)[1]) == "Stopped", 2000);
    for (int r : rowsOf(lan)) {
        EXPECT_EQ(model().status(r), "Stopped") << r;
        EXPECT_EQ(model().detail(r),
                  QString::fromUtf8(GetLangText(kResultStopped, kLangEnglish).data()));
    }
    EXPECT_FALSE(stop->isEnabled());
    model().setAllTicked(false);
    click("tickFailedButton");
    EXPECT_EQ(model().tickedCount(), 2);
    EXPECT_TRUE(m_dlg->isVisible());
    // A stopped job is not announced in a box: the user asked for it.
    EXPECT_FALSE(gui::CMessageBox::history().contains(
        QString::fromUtf8(GetLangText(kResultStopped, kLangEnglish).data())))
        << gui::CMessageBox::history().join("|").toStdString();
}

TEST_F(WindowTest, ASortedListKeepsTicksShiftClicksAndJobRowsOnTheirDevices) {
    // Replies come from .12, .11, .10 in that order; the upgrade of .11 fails.
    LoopbackLan lan(3, [](size_t i, sim::DeviceConfig& d) {
        d.replyDelayMs = int(2 - i) * 100;
        if (i == 1)
            d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed, -1, 0}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 500}});
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, int> rowOf;  // address -> model row
    for (int r : rows) rowOf[ipOf(model(), r).toStdString()] = r;
    const std::string ip10 = lan.address(10), ip11 = lan.address(11), ip12 = lan.address(12);
    ASSERT_LT(rowOf[ip12], rowOf[ip11]);
    ASSERT_LT(rowOf[ip11], rowOf[ip10]);

    // A click on the address header sorts by address.
    auto* list = child<gui::CDeviceListView>("deviceList");
    QHeaderView* header = list->horizontalHeader();
    const int ipColumn = model().columnOf(gui::DeviceColumn::Ip);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ipColumn) + 5, header->height() / 2));
    EXPECT_EQ(list->viewRow(rowOf[ip10]) + 1, list->viewRow(rowOf[ip11]));
    EXPECT_EQ(list->viewRow(rowOf[ip11]) + 1, list->viewRow(rowOf[ip12]));

    // A click and a shift-click tick what is shown between them, in the model's own rows.
    clickRow(rowOf[ip10], true);
    EXPECT_TRUE(model().isTicked(rowOf[ip10]));
    EXPECT_EQ(model().tickedCount(), 1);
    clickRow(rowOf[ip10], false);
    clickRow(rowOf[ip12], false, Qt::ShiftModifier);
    EXPECT_EQ(model().tickedCount(), 3);
    for (int r : rows) EXPECT_TRUE(model().isTicked(r)) << r;

    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    click("upgradeButton");
    ASSERT_SOON(!m_dlg->batch()->progressTimerActive(), 20000);
    // Each job's state is on its own device's row, in the model and as shown.
    const int statusColumn = model().columnOf(gui::DeviceColumn::Status);
    for (const auto& [ip, want] : std::map<std::string, QString>{
             {ip10, "Updataed"}, {ip11, "dUpdate Failed!"}, {ip12, "Updataed"}}) {
        EXPECT_EQ(model().status(rowOf[ip]), want) << ip;
        const int v = list->viewRow(rowOf[ip]);
        EXPECT_EQ(list->model()->index(v, ipColumn).data().toString().toStdString(), ip);
        EXPECT_EQ(list->model()->index(v, statusColumn).data().toString(), want) << ip;
    }
}

TEST_F(WindowTest, TwentyJobsAtMostPerBatch) {
    LoopbackLan lan(25);
    app::DlgOptions o = optionsFor(&lan);
    o.startInterval = std::chrono::milliseconds(10);
    open(o);
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 25u);
    tickRowsOf(lan);
    click("rebootButton");
    ASSERT_SOON(!m_dlg->batch()->busy(), 20000);
    EXPECT_EQ(m_dlg->batch()->jobCount(), 20);
    for (size_t k = 0; k < rows.size(); ++k) {
        const size_t dev = size_t(ipOf(model(), rows[k]).section('.', 3).toInt() - 10);
        const sim::DeviceLog log = lan.logWhen(dev, [&](const sim::DeviceLog& l) {
            return k >= 20 || l.tcpReboots + l.datagramReboots > 0;
        });
        EXPECT_EQ(log.tcpReboots + log.datagramReboots > 0, k < 20) << k;
    }
}

// The list is filled again in the new language: the device keeps its tick, and the batch's
// states and boxes follow in the new language.
TEST_F(WindowTest, LanguageSwitchDuringABatchRefillsTheListAndStatesFollow) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) {
        d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed, -1, 0}};
    });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 100}});
    open(optionsFor(&lan));
    search();
    tickRowsOf(lan);
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    click("upgradeButton");
    auto* box = child<QComboBox>("uiLanguageBox");
    box->setCurrentIndex(0);
    emit box->activated(0);
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(model().isTicked(rows[0]));
    ASSERT_SOON(!m_dlg->batch()->progressTimerActive(), 10000);
    EXPECT_EQ(model().status(rowsOf(lan)[0]),
              QString::fromUtf8(GetLangText(kResultUpgradeFailed, kLangChinese).data()));
    // A second switch keeps the tick and shows the state in English.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(model().isTicked(rowsOf(lan)[0]));
    EXPECT_EQ(model().status(rowsOf(lan)[0]),
              QString::fromUtf8(GetLangText(kResultUpgradeFailed, kLangEnglish).data()));
    EXPECT_EQ(
        gui::CMessageBox::history(),
        QStringList{QString::fromUtf8(GetLangText(kResultUpgradeFailed, kLangChinese).data())});
}

TEST_F(WindowTest, HiddenModifyIpMovesTheTickedDeviceByItsMac) {
    LoopbackLan lan(2);
    open(optionsFor(&lan));
    search();
    const int row = rowsOf(lan)[0];
    const size_t dev = size_t(ipOf(model(), row).section('.', 3).toInt() - 10);
    model().setTicked(row, true);
    // An address of the adapter's subnet that no listed device has.
    child<QLineEdit>("ipField")->setText(QString::fromStdString(lan.address(99)));
    // The typed address is asked first (off the window thread); then the datagram goes.
    QSignalSpy done(m_dlg.get(), &app::CVexlorDlg::modifyIpDone);
    m_dlg->OnModifyIp();
    ASSERT_SOON(done.count() == 1, 5000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    const sim::DeviceLog log =
        lan.logWhen(dev, [](const sim::DeviceLog& l) { return !l.moves.empty(); });
    EXPECT_EQ(log.moves, std::vector<std::string>{lan.address(99)});
    EXPECT_TRUE(lan.log(1 - dev).moves.empty());
}

TEST_F(WindowTest, EnterNeverClosesTheWindowEscDoes) {
    open(optionsFor(nullptr));
    for (const char* field : {"ipField", "maskField", "gatewayField"}) {
        QTest::keyClick(child<QLineEdit>(field), Qt::Key_Return);
        QTest::keyClick(child<QLineEdit>(field), Qt::Key_Enter);
        EXPECT_TRUE(m_dlg->isVisible()) << field;
    }
    for (const char* button : {"okButton", "cancelButton", "searchButton"}) {
        auto* b = child<QPushButton>(button);
        EXPECT_FALSE(b->isDefault()) << button;
        EXPECT_FALSE(b->autoDefault()) << button;
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_TRUE(m_dlg->isVisible()) << button;
    }
    QTest::keyClick(child<QLineEdit>("maskField"), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());  // nothing ran: nothing to ask
}

TEST_F(WindowTest, JobThatReportsWhileTheWindowWaitsToCloseDoesNotHangIt) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    open(optionsFor(&lan));
    search();
    tickRowsOf(lan);
    click("rebootButton");
    gui::CMessageBox::setNextAnswer(QMessageBox::Yes);  // "stop the running jobs and close?"
    m_dlg->close();
    EXPECT_TRUE(m_dlg->closing());
    ASSERT_SOON(!m_dlg->isVisible(), 15000);
    const auto snaps = m_dlg->batch()->snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].result, kResultConnect);
    // The job's own message reached the window while it waited.
    EXPECT_TRUE(gui::CMessageBox::history().contains(
        QString::fromUtf8(GetLangText(kResultConnect, kLangEnglish).data())))
        << gui::CMessageBox::history().join("|").toStdString();
}

// A search during a batch lists the devices in another order: each state stays on its own
// device, never on the row that had its number when the batch started.
TEST_F(WindowTest, ASearchDuringABatchKeepsEachStateOnItsDevice) {
    LoopbackLan lan(2, [](size_t i, sim::DeviceConfig& d) {
        d.replyDelayMs = i == 0 ? 0 : 150;  // device 0 first
        if (i == 0)
            d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed, -1, 0}};
        else
            d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::Slow, -1, 700}};
    });
    const std::string pkg = lan.writePackage(
        {{"u-boot.bin.img", 500}, {"web.cramfs.img", 500}, {"a.img", 500}, {"b.img", 500}});
    open(optionsFor(&lan));
    search();
    ASSERT_EQ(rowsOf(lan).size(), 2u);
    const std::string mac0 = lan.device(0).config().mac, mac1 = lan.device(1).config().mac;
    auto rowOf = [&](const std::string& mac) {
        for (int r : rowsOf(lan))
            if (mac == model().device(r).szMac) return r;
        return -1;
    };
    ASSERT_LT(rowOf(mac0), rowOf(mac1));
    gui::CFileDialog::setNextFileName(QString::fromStdString(pkg));
    click("browseButton");
    tickRowsOf(lan);
    click("upgradeButton");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model().status(rowOf(mac0)) == "dUpdate Failed!"; }, 10000));
    ASSERT_TRUE(m_dlg->batch()->busy());
    // Device 1 now answers first.
    for (size_t i : {0u, 1u}) {
        sim::DeviceConfig c = lan.device(i).config();
        c.replyDelayMs = i == 0 ? 150 : 0;
        lan.device(i).setConfig(c);
    }
    search();
    ASSERT_GT(rowOf(mac0), rowOf(mac1));
    EXPECT_EQ(model().status(rowOf(mac0)), "dUpdate Failed!");
    EXPECT_NE(model().status(rowOf(mac1)), "dUpdate Failed!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dlg->batch()->progressTimerActive(); }, 20000));
    EXPECT_EQ(model().status(rowOf(mac0)), "dUpdate Failed!");
    EXPECT_EQ(model().status(rowOf(mac1)), "Updataed");
}

/*
 * Exercises the widget kit with its real classes. The device table model runs under Qt's model
 * tester while its adapter column, ticks, status batches and row details change, and the
 * dataChanged ranges each change sends are checked. The message-box and file-dialog seams record
 * texts and return answers set in advance, with no window shown. The notifier is called from a
 * worker thread and must run its callback later, on the thread of its context object.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <cstring>
#include <thread>

#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"
#include "guikit/qt_user_notifier.h"
#include "tests/guikit/wait_for.h"

using namespace vexlor;
using namespace vexlor::gui;

namespace {
// The record starts zero-filled and each copy stops one byte short, so every field stays
// terminated even when the text is too long.
CamInfo cam(const char* ip, const char* mac) {
    CamInfo c{};
    std::strncpy(c.szIp, ip, sizeof c.szIp - 1);
    std::strncpy(c.szMac, mac, sizeof c.szMac - 1);
    std::strncpy(c.szDevType, "IPC", sizeof c.szDevType - 1);
    std::strncpy(c.szVersion, "V1.0", sizeof c.szVersion - 1);
    return c;
}

// Adapter is not listed, so it exists only while showAdapters is on; with this order Status is
// column 4 in the tests below.
const std::vector<DeviceColumn> kMainColumns = {DeviceColumn::Number, DeviceColumn::Ip,
                                                DeviceColumn::Mac,    DeviceColumn::DevType,
                                                DeviceColumn::Status, DeviceColumn::Version};
}  // namespace

TEST(DeviceTableModel, TheAdapterColumnComesAndGoesAfterTheMacWithItsOwnHeader) {
    CDeviceTableModel model(kMainColumns);
    // Fatal mode aborts on the first inconsistency the tester sees in the resets, inserts and
    // removals that follow.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setHeaderTexts({"NO.", "IP", "MAC", "DeviceType", "Updata State", "Version"});
    model.setHeaderText(DeviceColumn::Adapter, "Adapter");
    model.setDevices({cam("10.0.0.5", "aa:00:00:00:00:01"), cam("10.1.0.7", "aa:00:00:00:00:02")},
                     "No Updata");
    auto header = [&](int c) { return model.headerData(c, Qt::Horizontal, Qt::DisplayRole); };
    auto cell = [&](int r, int c) { return model.data(model.index(r, c), Qt::DisplayRole); };
    // Until showAdapters turns it on, the adapter column is not in the model at all.
    EXPECT_EQ(model.columnOf(DeviceColumn::Adapter), -1);
    model.showAdapters(true, {"10.0.0.1", "10.1.0.1"});
    ASSERT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.columnOf(DeviceColumn::Adapter), 3);
    EXPECT_EQ(header(3), "Adapter");
    EXPECT_EQ(header(4), "DeviceType");  // the columns after it keep their headers
    EXPECT_EQ(cell(1, 3), "10.1.0.1");
    EXPECT_EQ(cell(1, 4), "IPC");
    model.showAdapters(false);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(header(3), "DeviceType");
}

TEST(DeviceTableModel, PassesQtModelTesterAndShowsRecords) {
    CDeviceTableModel model(kMainColumns);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setHeaderTexts({"NO.", "IP", "MAC", "DeviceType", "Updata State", "Version"});
    // The flag pairs are per row; by the tool tips below, the first flag brings the "shared" mark
    // and the second the "outside" one.
    model.setDevices({cam("10.0.0.5", "aa:00:00:00:00:01"), cam("10.0.0.5", "aa:00:00:00:00:02"),
                      cam("10.9.0.7", "aa:00:00:00:00:03")},
                     "No Updata", {{true, false}, {true, false}, {false, true}});
    model.setMarkTexts("shared", "outside");
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toString(), "10.9.0.7");
    EXPECT_EQ(model.data(model.index(1, 4), Qt::DisplayRole).toString(), "No Updata");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Updata State");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), "shared");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::ToolTipRole).toString(), "outside");
    EXPECT_FALSE(model.data(model.index(2, 1), Qt::DecorationRole).isNull());

    QSignalSpy ticked(&model, &CDeviceTableModel::tickedChanged);
    // The range is inclusive: rows 0 and 1 are ticked, so the count is 2.
    model.setTickedRange(0, 1, true);
    EXPECT_EQ(ticked.count(), 1);  // one signal for the whole range
    EXPECT_EQ(model.tickedCount(), 2);
    EXPECT_EQ(model.tickedRows(), (std::vector<bool>{true, true, false}));
    // A check state set on column 0 ticks the row, so row 2 is ticked before everything is
    // cleared.
    EXPECT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    model.setAllTicked(false);
    EXPECT_EQ(model.tickedCount(), 0);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Row 7 is past the three rows and is dropped; rows 0 and 2 are not adjacent, so two signals
    // follow, not one covering row 1.
    model.setStatuses({{2, "Updataed"}, {0, "30%"}, {7, "gone"}});
    // One change per run of adjacent rows, over the status column only: a batch's rows far
    // apart in a long list never name every row between them.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 4));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(0, 4));
    EXPECT_EQ(changed[1][0].toModelIndex(), model.index(2, 4));
    EXPECT_EQ(changed[1][1].toModelIndex(), model.index(2, 4));
    EXPECT_EQ(model.status(2), "Updataed");
    changed.clear();
    // The batch's order does not matter: rows 1 and 0 change and form one run from 0 to 1, while
    // row 2 already holds its text and sends nothing.
    model.setStatuses({{1, "10%"}, {0, "40%"}, {2, "Updataed"}});  // row 2 unchanged
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 4));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, 4));

    // A row's detail (why its state is what it is) follows its marks in the tool tip and the
    // accessible description of every cell of the row; a status alone changes no detail.
    changed.clear();
    model.setRowStatuses({{0, "dUpdate Failed!", "Connection fails"}, {1, "No Updata", ""}});
    // Row 1's detail stays empty, so only row 0 gets the second, full-width signal.
    ASSERT_EQ(changed.count(), 2);  // the status column, then the rows whose detail changed
    EXPECT_EQ(changed[1][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changed[1][1].toModelIndex(), model.index(0, model.columnCount() - 1));
    for (int c = 0; c < model.columnCount(); ++c) {
        EXPECT_EQ(model.data(model.index(0, c), Qt::ToolTipRole).toString(),
                  "shared\nConnection fails");
        EXPECT_EQ(model.data(model.index(0, c), Qt::AccessibleDescriptionRole).toString(),
                  "shared\nConnection fails");
    }
    // A status set on its own leaves the stored detail as it was.
    model.setStatuses({{0, "30%"}});
    EXPECT_EQ(model.detail(0), "Connection fails");
}

TEST(MessageBoxSeam, RecordsTextsAndAnswersOnce) {
    CMessageBox::clearHistory();
    CMessageBox::information(nullptr, "one");
    // The answer is spent by the next question only.
    CMessageBox::setNextAnswer(QMessageBox::Yes);
    EXPECT_EQ(CMessageBox::question(nullptr, "two?"), QMessageBox::Yes);
    EXPECT_EQ(CMessageBox::question(nullptr, "three?", QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No),
              QMessageBox::No);  // silent: the default, the one-shot answer is spent
    EXPECT_EQ(CMessageBox::history(), (QStringList{"one", "two?", "three?"}));
    // The next open-file call returns this name without a dialog.
    CFileDialog::setNextFileName("/tmp/x.tar");
    EXPECT_EQ(CFileDialog::getOpenFileName(nullptr, {}, {}), "/tmp/x.tar");
}

TEST(QtUserNotifier, DeliversOnTheWindowThreadWithoutHoldingTheJob) {
    QObject context;
    QStringList got;
    Qt::HANDLE shownOn = nullptr;
    // The callback records each text and the thread it ran on.
    CQtUserNotifier notifier(&context, [&](const QString& text) {
        got << text;
        shownOn = QThread::currentThreadId();
    });
    // The call only queues the delivery; nothing runs until this thread processes events.
    std::thread job([&] { notifier.showMessage("连接失败"); });
    job.join();  // returns without the window thread having run anything
    EXPECT_TRUE(got.isEmpty());
    // The wait processes events for up to 5000 ms, and that is when the queued callback runs.
    ASSERT_EQ_SOON(got, QStringList{"连接失败"}, 5000);
    EXPECT_EQ(shownOn, QThread::currentThreadId());
}

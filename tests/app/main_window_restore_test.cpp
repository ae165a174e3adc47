// The main window and the move journal: at start-up it offers to move back the devices that
// an earlier run left on temporary addresses, moves them back off the window thread and says
// where each one is.
#include <QPushButton>

#include "guikit/message_box.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"

using namespace vexlor;
using namespace vexlor::testing;

namespace {

// Moves device i of the LAN to `temp` as a killed run would have left it, with its journal
// record.
void Strand(LoopbackLan& lan, CMoveJournal& journal, size_t i, const std::string& temp) {
    const sim::DeviceConfig c = lan.device(i).config();
    ASSERT_TRUE(journal.Moving({c.mac, c.ip, c.mask, c.gateway, temp, lan.localIp(), ""}));
    auto job = lan.job();
    job->Prepare(lan.request(SYSTEM_UPDATE, i));
    ASSERT_EQ(job->ModifyIPAddress_ByMac(temp, c.mac), kResultOk);
    lan.logWhen(i, [](const sim::DeviceLog& l) { return !l.moves.empty(); });
    ASSERT_EQ(lan.device(i).config().ip, temp);
}

}  // namespace

TEST_F(WindowTest, StartUpOffersToMoveBackWhatTheJournalHolds) {
    LoopbackLan lan(2);
    CMoveJournal journal(journalPath());
    Strand(lan, journal, 0, lan.address(201));
    // Device 1 was moved and restored; a third was moved from an adapter this PC lacks now.
    const sim::DeviceConfig d1 = lan.device(1).config();
    ASSERT_TRUE(
        journal.Moving({d1.mac, d1.ip, d1.mask, d1.gateway, lan.address(202), lan.localIp(), ""}));
    ASSERT_TRUE(journal.Restored(d1.mac, lan.address(202)));
    const MovedDevice absent{"02:00:00:00:99:01",
                             "192.168.9.20",
                             "255.255.255.0",
                             "192.168.9.1",
                             "192.168.9.201",
                             "192.168.9.5",
                             ""};
    ASSERT_TRUE(journal.Moving(absent));

    gui::CMessageBox::setNextAnswer(QMessageBox::Yes);
    open(optionsFor(&lan));
    ASSERT_SOON(m_dlg->restoring(), 5000);
    EXPECT_FALSE(child<QPushButton>("searchButton")->isEnabled());  // nothing beside it
    EXPECT_TRUE(child<QPushButton>("cancelButton")->isEnabled());
    ASSERT_SOON(!m_dlg->restoring(), 20000);
    EXPECT_TRUE(child<QPushButton>("searchButton")->isEnabled());

    const QStringList boxes = gui::CMessageBox::history();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const sim::DeviceConfig d0 = lan.device(0).config();
    EXPECT_TRUE(boxes[0].startsWith("2 devices were left on temporary addresses"));
    EXPECT_TRUE(boxes[0].contains(QString::fromStdString(d0.mac + ": at " + lan.address(201) +
                                                         ", own address " + lan.address(10))))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QString::fromStdString(d1.mac)));
    EXPECT_TRUE(boxes[1].contains(
        QString::fromStdString(d0.mac + ": back at its own address " + lan.address(10))))
        << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains(QString::fromStdString(
        absent.mac + ": NOT restored, no answer (temporary address 192.168.9.201")))
        << boxes[1].toStdString();

    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
    EXPECT_EQ(lan.device(1).config().ip, lan.address(11));
    const std::vector<MovedDevice> left = journal.Pending();
    ASSERT_EQ(left.size(), 1u);  // only the one nobody could reach
    EXPECT_EQ(left[0].mac, absent.mac);

    // Declined once at start-up, the unreachable one is not asked about again on close.
    m_dlg->close();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(gui::CMessageBox::history().size(), 2);
}

TEST_F(WindowTest, ARestoreDeclinedAtStartUpSendsNothing) {
    LoopbackLan lan(1);
    CMoveJournal journal(journalPath());
    Strand(lan, journal, 0, lan.address(201));
    gui::CMessageBox::setNextAnswer(QMessageBox::No);
    open(optionsFor(&lan));
    ASSERT_EQ_SOON(gui::CMessageBox::history().size(), 1, 5000);
    QTest::qWait(300);
    EXPECT_FALSE(m_dlg->restoring());
    EXPECT_EQ(lan.device(0).config().ip, lan.address(201));
    EXPECT_EQ(journal.Pending().size(), 1u);  // offered again at the next start
    m_dlg->close();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(gui::CMessageBox::history().size(), 1);
}

TEST_F(WindowTest, ClosingOffersToMoveBackWhatIsStillOnATemporaryAddress) {
    LoopbackLan lan(1);
    open(optionsFor(&lan));
    // A job of this window could not give the device its own address back.
    CMoveJournal journal(journalPath());
    Strand(lan, journal, 0, lan.address(201));
    gui::CMessageBox::setNextAnswer(QMessageBox::Yes);
    m_dlg->close();
    EXPECT_TRUE(m_dlg->isVisible());  // it stays open while the device is moved back
    EXPECT_TRUE(m_dlg->restoring());
    ASSERT_SOON(!m_dlg->isVisible(), 20000);
    const QStringList boxes = gui::CMessageBox::history();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("1 devices are still on temporary addresses"));
    EXPECT_TRUE(boxes[1].contains("back at its own address")) << boxes[1].toStdString();
    EXPECT_EQ(lan.device(0).config().ip, lan.address(10));
    EXPECT_TRUE(journal.Pending().empty());
}

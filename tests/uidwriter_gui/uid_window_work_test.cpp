// The UID writer window and its work: nothing waits on the window thread, closing leaves every
// job accounted, set parameters writes the row shown or nothing, typed writes and restarts are
// decided as on the command line, and events are one line each in the window's language.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command.h"
#include "maintenance/result_codes.h"
#include "pool/workbook_pool.h"
#include "tests/uidwriter_gui/gated_pool.h"
#include "tests/uidwriter_gui/uid_window_fixture.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "xls/pool_lock.h"
#include "xls/workbook.h"

namespace vexlor::testing {
namespace {

class UidWindowWorkTest : public UidWindowTest {
  protected:
    // Runs the window's events until `done` holds; whether it did within `ms`.
    template <typename Done>
    static bool soon(Done done, int ms = 10000) {
        return QTest::qWaitFor(done, ms);
    }
    // Searches and selects the LAN's device `i` by its MAC.
    void select(LoopbackLan& lan, size_t devices, size_t i) {
        ASSERT_EQ(search(lan, devices).size(), devices);
        choose(lan, i);
    }
    // Selects the LAN's device `i` in the list as it stands.
    void choose(LoopbackLan& lan, size_t i) {
        const auto& listed = m_dlg->deviceModel()->devices();
        for (size_t r = 0; r < listed.size(); ++r)
            if (FieldText(listed[r].szMac) == lan.device(i).config().mac)
                return child<QTableView>("deviceList")->selectRow(int(r));
        FAIL() << "device " << i << " is not listed";
    }
    QStringList logLines() {
        return child<QPlainTextEdit>("statusLog")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    PoolCounts counts() {
        WorkbookPool check(m_pool, "check");
        std::vector<int> marked;
        EXPECT_EQ(check.Open(marked), 0) << check.LastError();
        PoolCounts c;
        EXPECT_EQ(check.Counts(c), 0);
        return c;
    }
};

void SharedAddress(size_t, sim::DeviceConfig& c) {
    c.uid = kDefaultUid;
    c.ip = c.gateway.substr(0, c.gateway.rfind('.') + 1) + "10";  // both at .10
}

// Closing while a job waits on a device that never takes its temporary address: the window
// goes at once, the job stops at its safe point on its own thread, and its row is settled
// after the window is gone.
TEST_F(UidWindowWorkTest, ClosingWhileAJobRunsReturnsAtOnceAndTheRowIsStillSettled) {
    LoopbackLan lan(2, SharedAddress, PortsOfThisProcess());
    lan.device(1).update([](sim::DeviceConfig& c, sim::DeviceLog&) { c.ignoreMoves = 1000; });
    auto gate = std::make_shared<Gate>(std::set<std::string>{"Settle"});
    open(lan, 3, 1, [&](uidgui::UidDlgOptions& o) {
        o.openPool = GatedOpener(gate);
        o.maintenance.addressCheck.confirm = std::chrono::minutes(2);  // waits until stopped
    });
    chooseWorkbook();
    EXPECT_TRUE(soon(
        [&] { return child<QLineEdit>("uidField")->text() == QString("QKFL-000001-POOL"); }, 10000))
        << "child<QLineEdit>('uidField')->text()";
    select(lan, 2, 1);
    click("setParamsButton");
    // The row is claimed and the job runs: it waits for the device at its temporary address.
    ASSERT_TRUE(soon([&] { return counts().nReserved == 1; }, 10000));
    m_dlg.reset();
    // The window is gone; the job's row is not settled yet (the gate holds it).
    EXPECT_FALSE(WaitForUidWriterWork(std::chrono::milliseconds(0)));
    gate->open();
    ASSERT_TRUE(WaitForUidWriterWork(std::chrono::seconds(60)));
    EXPECT_EQ(gate->arrived(), 1);
    EXPECT_FALSE(gate->timedOut());
    const PoolCounts c = counts();
    EXPECT_EQ(c.nReserved, 0);
    EXPECT_EQ(c.nFree + c.nUsed, 3);
    EXPECT_EQ(lan.device(1).config().uid, kDefaultUid) << "stopped before writing";
}

// A claim that waits (a database round trip, a lock) waits on the work's thread: the window
// keeps running events meanwhile, and the write goes on when the claim is answered.
TEST_F(UidWindowWorkTest, APoolThatWaitsDoesNotHoldTheWindowThread) {
    LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
    auto gate = std::make_shared<Gate>(std::set<std::string>{"Claim"});
    open(lan, 3, 1, [&](uidgui::UidDlgOptions& o) { o.openPool = GatedOpener(gate); });
    chooseWorkbook();
    EXPECT_TRUE(soon(
        [&] { return child<QLineEdit>("uidField")->text() == QString("QKFL-000001-POOL"); }, 10000))
        << "child<QLineEdit>('uidField')->text()";
    select(lan, 1, 0);
    click("setParamsButton");
    EXPECT_TRUE(soon([&] { return gate->waiting() == 1; }, 10000))
        << "gate->waiting()";  // events ran while the claim waits
    gate->open();
    EXPECT_TRUE(soon(
        [&] {
            return QString::fromStdString(lan.device(0).config().uid) ==
                   QString("QKFL-000001-POOL");
        },
        10000))
        << "QString::fromStdString(lan.device(0).config().uid)";
    EXPECT_FALSE(gate->timedOut());
}

// The shown row is read on the work's thread: while another program holds the workbook, the
// index field answers at once, and the row shows when the workbook is free again.
TEST_F(UidWindowWorkTest, TheShownRowIsReadOffTheWindowThread) {
    LoopbackLan lan(0, nullptr, PortsOfThisProcess());
    open(lan, 3);
    chooseWorkbook();
    EXPECT_TRUE(soon(
        [&] { return child<QLineEdit>("uidField")->text() == QString("QKFL-000001-POOL"); }, 10000))
        << "child<QLineEdit>('uidField')->text()";
    xls::PoolLock other;
    ASSERT_TRUE(other.Lock(m_pool, xls::LockMode::Exclusive));
    child<QLineEdit>("indexField")->setText("2");
    child<QLineEdit>("indexField")->setText("3");  // supersedes the read of row 2
    EXPECT_TRUE(child<QLineEdit>("uidField")->text().isEmpty());
    other.Unlock();
    EXPECT_TRUE(soon(
        [&] { return child<QLineEdit>("uidField")->text() == QString("QKFL-000003-POOL"); }, 10000))
        << "child<QLineEdit>('uidField')->text()";
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
}

// Set parameters writes exactly the row shown, or nothing, and says which row and why.
TEST_F(UidWindowWorkTest, SetParametersWritesTheShownRowOrRefuses) {
    struct Case {
        const char* name;
        int language;
        // Runs with row 1 shown and device 0 chosen; leaves the window as the click finds it.
        std::function<void(LoopbackLan&)> before;
        const char* expected;  // in the refusal
    };
    auto otherStation = [this](bool written) {
        WorkbookPool other(m_pool, "other");
        std::vector<int> marked;
        ASSERT_EQ(other.Open(marked), 0);
        PoolIdentity id;
        ASSERT_EQ(other.Claim({"02:99:99:99:99:99", ""}, id, 1), 0);
        ASSERT_EQ(id.nRow, 1);
        if (!written) return;
        ASSERT_EQ(other.Confirm(1, kResultMacWrite), 0);  // its UID written, its MAC not
        ASSERT_EQ(other.Persist(), 0);
    };
    const std::vector<Case> cases = {
        {"reserved by another station", 1, [&](LoopbackLan&) { otherStation(false); },
         "Row 1 (QKFL-000001-POOL) is reserved by station other"},
        {"used: UID written, MAC not", 0, [&](LoopbackLan&) { otherStation(true); },
         "第 1 行（QKFL-000001-POOL）已使用"},
        {"clicked again right after a success", 1,
         [this](LoopbackLan& lan) {
             choose(lan, 1);
             click("setParamsButton");
             EXPECT_TRUE(soon(
                 [&] {
                     return QString::fromStdString(lan.device(1).config().uid) ==
                            QString("QKFL-000001-POOL");
                 },
                 10000))
                 << "QString::fromStdString(lan.device(1).config().uid)";
             EXPECT_TRUE(
                 soon([&] { return child<QPushButton>("setParamsButton")->isEnabled(); }, 10000));
             choose(lan, 0);  // within the 500 ms before the next row shows
         },
         "Row 1 (QKFL-000001-POOL) is used already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::CMessageBox::clearHistory();
        LoopbackLan lan(2, DefaultUids, PortsOfThisProcess());
        open(lan, 3, c.language);
        chooseWorkbook();
        EXPECT_TRUE(soon(
            [&] { return child<QLineEdit>("uidField")->text() == QString("QKFL-000001-POOL"); },
            10000))
            << "child<QLineEdit>('uidField')->text()";
        select(lan, 2, 0);
        c.before(lan);
        m_dlg->OnBnClickedBtnSetInfo();
        EXPECT_TRUE(soon([&] { return gui::CMessageBox::history().size() == 1; }, 10000))
            << "gui::CMessageBox::history().size()";
        EXPECT_TRUE(gui::CMessageBox::history().front().contains(QString::fromUtf8(c.expected)))
            << gui::CMessageBox::history().front().toStdString();
        EXPECT_EQ(lan.device(0).config().uid, kDefaultUid);
        EXPECT_TRUE(
            soon([&] { return child<QPushButton>("setParamsButton")->isEnabled(); }, 10000));
        EXPECT_GE(counts().nFree, 1) << "row 2 was not taken instead";
        m_dlg.reset();
    }
}

std::string TypedLogText(const std::filesystem::path& state) {
    std::ifstream in(state / "vexlor" / "typed-identities.log.csv");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A typed UID or MAC that cannot be written is refused before anything is logged or sent.
// The window and the command line refuse the same typed identities with the same result, from
// the same call of the shared layer, before anything is logged or sent.
TEST_F(UidWindowWorkTest, TypedIdentitiesThatCannotBeWrittenAreRefusedBeforeTheyAreLogged) {
    const StateFolder state;
    LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
    open(lan, 2);
    select(lan, 1, 0);
    struct Case {
        const char* field;
        const char* button;
        const char* command;  // of vexlor-cli
        const char* option;
        const char* text;
        int textId;
    } cases[] = {{"typedUidField", "updateUidButton", "write-uid", "--uid", "", kResultBadUid},
                 {"typedMacField", "updateMacButton", "write-mac", "--mac", "00:1A:2B:3C:4D",
                  kResultMacLength},
                 {"typedMacField", "updateMacButton", "write-mac", "--mac", "00:1A:2B:3C:4D:ZZ",
                  kResultMacCharacter}};
    for (const Case& c : cases) {
        gui::CMessageBox::clearHistory();
        child<QLineEdit>(c.field)->setText(c.text);
        click(c.button);
        ASSERT_EQ(gui::CMessageBox::history().size(), 1) << c.text;
        EXPECT_EQ(gui::CMessageBox::history().front(),
                  QString::fromUtf8(GetLangText(c.textId, kLangEnglish).data()));

        std::ostringstream out, err;
        const int code =
            cli::Run({c.command, c.option, c.text, lan.address(10), "--adapter", "127.0.0.1",
                      "--ports", std::to_string(lan.port()), std::to_string(lan.jobPort()),
                      "--collect-ms", "300", "--lang", "en", "--json"},
                     out, err);
        EXPECT_NE(code, 0) << err.str();
        const auto j = nlohmann::json::parse(out.str(), nullptr, false);
        ASSERT_TRUE(j.is_array() && j.size() == 1) << out.str() << err.str();
        EXPECT_EQ(j[0]["result"], c.textId);
        EXPECT_EQ(j[0]["text"], std::string(GetLangText(c.textId, kLangEnglish)));
    }
    EXPECT_EQ(TypedLogText(std::getenv("XDG_STATE_HOME")), "");
    EXPECT_TRUE(Untouched(lan.log(0)));
}

// Restart on one of two devices at one address reaches the chosen one, by its MAC, and says
// how it went.
TEST_F(UidWindowWorkTest, RestartReachesTheChosenDeviceByItsMacWhereAddressesAreShared) {
    LoopbackLan lan(2, SharedAddress, PortsOfThisProcess());
    open(lan, 2);
    select(lan, 2, 1);
    click("rebootButton");
    const QString said = QString::fromStdString(
        UidText(UidTextId::RestartSent, kLangEnglish, {lan.device(1).config().mac}));
    EXPECT_TRUE(soon([&] { return logLines() == QStringList{said}; }, 10000)) << "logLines()";
    EXPECT_EQ(lan.logWhen(1, [](auto& l) { return l.datagramReboots > 0; }).datagramReboots, 1);
    EXPECT_EQ(lan.log(1).tcpReboots, 0);
    EXPECT_EQ(lan.log(0).datagramReboots + lan.log(0).tcpReboots, 0);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty());
}

// Holds a UDP port on the adapter's address, as another program would.
class HeldPort {
  public:
    explicit HeldPort(uint16_t port) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~HeldPort() { ::close(m_fd); }
    bool bound() const { return m_bound; }

  private:
    int m_fd;
    bool m_bound = false;
};

// Events the operator need not act on are one line each in the status pane, in the window's
// language: a search whose ports are taken, an automatic assignment that finds no identity.
TEST_F(UidWindowWorkTest, EventsAreOneLineEachInTheWindowsLanguage) {
    for (int language : {kLangChinese, kLangEnglish}) {
        SCOPED_TRACE(language);
        gui::CMessageBox::clearHistory();
        LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
        open(lan, 1, language);
        {  // its one identity is used already
            xls::Workbook book;
            ASSERT_TRUE(book.Load(m_pool) && book.SetCellText(0, 1, kColumnUsedMark, kUsedMark) &&
                        book.Save(m_pool));
        }
        {
            HeldPort a(lan.port()), b(lan.jobPort());
            ASSERT_TRUE(a.bound() && b.bound());
            click("searchButton");
            EXPECT_TRUE(
                soon([&] { return child<QPushButton>("searchButton")->isEnabled(); }, 10000));
        }
        const QString portInUse = QString::fromStdString(UidText(UidTextId::PortInUse, language));
        EXPECT_EQ(logLines(), QStringList{portInUse});
        // No identity in the pool: the assignment switches itself off, saying so once.
        chooseWorkbook();
        child<QLineEdit>("periodField")->setText("1");
        child<QLineEdit>("defaultUidField")->setText(QString::fromStdString(kDefaultUid));
        click("autoButton");
        EXPECT_TRUE(soon([&] { return !m_dlg->autoUpdate(); }, 20000));
        const QString none = QString::fromUtf8(GetLangText(kPoolNoFree, language).data());
        EXPECT_TRUE(soon(
            [&] {
                return logLines() == (QStringList{portInUse, none});
            },
            10000))
            << "logLines()";
        EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
            << gui::CMessageBox::history().join("|").toStdString();
        m_dlg.reset();
    }
}

}  // namespace
}  // namespace vexlor::testing

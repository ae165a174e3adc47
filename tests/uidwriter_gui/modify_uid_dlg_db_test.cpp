// The UID writer window on a database pool: connected off the window thread, the station and
// the pool's counts shown and kept up to date, and a database that fails shown as an error in
// the window while it keeps answering.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "pgpool/pg_pool.h"
#include "pgpool/pool_transfer.h"
#include "tests/guikit/wait_for.h"
#include "tests/pgpool/pg_test_server.h"
#include "tests/uidwriter_gui/uid_window_fixture.h"

namespace vexlor::testing {
namespace {

// A TCP port on 127.0.0.1 whose connections the kernel completes and nobody ever answers
// (listening: true), or that nobody listens on (false).
class LoopbackPort {
  public:
    explicit LoopbackPort(bool listening) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        if (listening) {
            ::listen(m_fd, 8);
        } else {
            ::close(std::exchange(m_fd, -1));
        }
    }
    ~LoopbackPort() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

class UidWindowDbTest : public UidWindowTest {
  protected:
    void SetUp() override {
        UidWindowTest::SetUp();
        ::setenv("XDG_STATE_HOME", m_journals.path().c_str(), 1);  // station journals
    }
    // Chooses the database, types the URL and connects; m_stall: the longest stall of the
    // window's event loop until the status line left "connecting".
    void connectTo(const std::string& url) {
        child<QComboBox>("poolSourceBox")->setCurrentIndex(1);
        QTest::keyClicks(child<QLineEdit>("dbUrlField"), QString::fromStdString(url));
        qint64 longest = 0;
        QElapsedTimer since;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout,
                         [&] { longest = std::max(longest, since.restart()); });
        ticks.start(10);
        since.start();
        click("connectButton");
        EXPECT_EQ(poolStatus(), "Connecting to the database…");
        m_stall = -1;
        ASSERT_SOON(poolStatus() != "Connecting to the database…", 15000);
        m_stall = std::max(longest, since.elapsed());
    }
    pg::testing::TempDir m_journals;
    qint64 m_stall = -1;
};

TEST_F(UidWindowDbTest, ShowsTheDatabasePoolsCountsAndWritesItsRows) {
    VEXLOR_REQUIRE_PG();
    LoopbackLan lan(1, DefaultUids, PortsOfThisProcess());
    open(lan, 5);
    const std::string url = pg::testing::FreshDatabase();
    pg::ImportReport report;
    std::string error;
    ASSERT_TRUE(pg::ImportWorkbook(url, m_pool, "import", report, error)) << error;
    // Another station holds row 1.
    pg::PgPool other({url, "bench-2", m_journals.path()});
    ASSERT_EQ(other.Open(), pg::kPoolOk) << other.LastError();
    PoolIdentity held;
    ASSERT_EQ(other.Claim({"00:AA:00:00:00:01", "192.168.1.10"}, held), pg::kPoolOk);

    connectTo(url);
    EXPECT_FALSE(child<QLineEdit>("pathField")->isEnabled());
    EXPECT_EQ(poolStatus(), "Station: window    free: 4    reserved: 1    used: 0");
    EXPECT_EQ(child<QLabel>("poolStatus")->toolTip(), "bench-2: 1 reserved");

    const std::vector<int> rows = search(lan, 1);
    ASSERT_EQ(rows.size(), 1u);
    child<QTableView>("deviceList")->selectRow(rows[0]);
    click("setParamsButton");
    ASSERT_EQ_SOON(QString::fromStdString(lan.device(0).config().uid), QString("QKFL-000002-POOL"),
                   5000);
    ASSERT_EQ_SOON(poolStatus(), QString("Station: window    free: 3    reserved: 1    used: 1"),
                   5000);
    ASSERT_EQ_SOON(child<QLineEdit>("indexField")->text(), QString("3"), 3000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("\n").toStdString();
}

TEST_F(UidWindowDbTest, ADatabaseThatFailsIsShownWithoutStallingTheWindow) {
    // A server that accepts and never answers: the connection waits for its time-out.
    const LoopbackPort silent(true), closed(false);
    ASSERT_NE(silent.port(), 0);
    ASSERT_NE(closed.port(), 0);
    struct Case {
        const char* what;
        std::string url;
        const char* error;  // in the status line
        bool needsServer;
    };
    const std::string noSchema =
        pg::testing::SkipReason().empty() ? pg::testing::FreshDatabase() : std::string();
    const Case cases[] = {
        {"nobody listens",
         "postgresql://vexlor@127.0.0.1:" + std::to_string(closed.port()) + "/pool",
         "cannot connect to the database", false},
        {"the server never answers",
         "postgresql://vexlor@127.0.0.1:" + std::to_string(silent.port()) +
             "/pool?connect_timeout=2",
         "cannot connect to the database", false},
        {"not a URL", "postgresql://[::1", "cannot connect to the database", false},
        {"a database without a pool", noSchema, "holds no identity pool", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsServer && c.url.empty()) continue;  // no PostgreSQL here
        gui::CMessageBox::clearHistory();
        LoopbackLan lan(0, nullptr, PortsOfThisProcess());
        open(lan, 2);
        connectTo(c.url);
        EXPECT_GE(m_stall, 0);
        EXPECT_LT(m_stall, 500);
        const QString prefix = "The pool cannot be used: ";
        EXPECT_TRUE(poolStatus().startsWith(prefix)) << poolStatus().toStdString();
        EXPECT_TRUE(poolStatus().contains(c.error)) << poolStatus().toStdString();
        ASSERT_EQ(gui::CMessageBox::history().size(), 1);
        EXPECT_TRUE(gui::CMessageBox::history().front().startsWith(prefix));
        EXPECT_TRUE(child<QPushButton>("connectButton")->isEnabled());
        // The commands that need the pool try again and claim nothing meanwhile.
        click("autoButton");
        EXPECT_FALSE(m_dlg->autoUpdate());
        m_dlg.reset();  // closes while nothing waits
    }
}

}  // namespace
}  // namespace vexlor::testing

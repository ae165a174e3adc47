#pragma once
// The private PostgreSQL server of the database tests (pg_server.sh, started by a CTest
// fixture): each test gets a database of its own on it, so tests run side by side.
#include <filesystem>
#include <string>
#include <vector>

namespace vexlor::pg::testing {

// The first column of what `sql` returns on the database at `url` (empty when it fails).
std::vector<std::string> QueryColumn(const std::string& url, const std::string& sql);

// The state folder of the shared server (VEXLOR_PG_STATE), empty when not set.
std::filesystem::path ServerState();
// Why the database tests cannot run here; empty when the server is up.
std::string SkipReason(const std::filesystem::path& state = ServerState());
// The superuser URL of the server, with `database` in place of the default one.
std::string Url(const std::string& database, const std::filesystem::path& state = ServerState());
// A new, empty database with a name no other test uses; its URL.
std::string FreshDatabase(const std::filesystem::path& state = ServerState());
// Runs `sql` as the superuser on the database at `url`; false (with the message on stderr)
// when it fails.
bool RunSql(const std::string& url, const std::string& sql);

// A server of the test's own (to stop and start without disturbing other tests), stopped and
// removed by the destructor.
class OwnServer {
  public:
    OwnServer();
    ~OwnServer();
    bool Started() const { return m_started; }
    const std::filesystem::path& State() const { return m_state; }
    bool Pause();
    bool Resume();

  private:
    std::filesystem::path m_state;
    bool m_started = false;
};

// A temporary folder removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace vexlor::pg::testing

// Skips the test when no server is up (no PostgreSQL programs on this machine).
#define VEXLOR_REQUIRE_PG()                                                \
    do {                                                                   \
        std::string why = ::vexlor::pg::testing::SkipReason();             \
        if (!why.empty()) GTEST_SKIP() << "no PostgreSQL server: " << why; \
    } while (0)

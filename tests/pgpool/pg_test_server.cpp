/*
 * Helpers for tests that need PostgreSQL: find the shared server through the folder named by
 * VEXLOR_PG_STATE, decide whether a test must skip, build connection URLs from that folder's url
 * file, create a fresh database per test and run SQL on it. OwnServer and TempDir each hold a
 * uniquely named folder under the system temp directory for their lifetime. OwnServer drives
 * pg_server.sh with the start, pause, resume and stop verbs on its folder. Every helper that reads
 * a url file needs that file to exist first.
 */
#include "tests/pgpool/pg_test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

#include "pgpool/pg_connection.h"

namespace vexlor::pg::testing {

// Opens a new connection on each call; the list is empty when opening fails or Exec gives no
// result, otherwise it holds the text of column 0 of each row.
std::vector<std::string> QueryColumn(const std::string& url, const std::string& sql) {
    Connection db;
    std::vector<std::string> out;
    if (!db.Open(url)) return out;
    auto r = db.Exec(sql);
    for (int i = 0; r && i < r->Rows(); ++i) out.push_back(r->Text(i, 0));
    return out;
}

namespace {

std::string readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string script() {
    return std::string(VEXLOR_SOURCE_DIR) + "/tests/pgpool/pg_server.sh";
}

bool runScript(const std::string& verb, const std::filesystem::path& state) {
    // Both paths go inside single quotes so that spaces in them survive the shell.
    std::string cmd = "'" + script() + "' " + verb + " '" + state.string() + "'";
    // True only when the shell command exits with status 0.
    return std::system(cmd.c_str()) == 0;
}

// The pid, a random number below 100000 and a per-process counter keep names apart across
// processes and calls; for example, prefix t_ with pid 4242 first gives t_4242_51873_0.
std::string uniqueName(const char* prefix) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(rd() % 100000) +
           "_" + std::to_string(counter++);
}

}  // namespace

std::filesystem::path ServerState() {
    const char* s = std::getenv("VEXLOR_PG_STATE");
    return s ? std::filesystem::path(s) : std::filesystem::path();
}

std::string SkipReason(const std::filesystem::path& state) {
    if (state.empty()) return "VEXLOR_PG_STATE is not set (run the test through ctest)";
    // A skip file's first line becomes the reason, and it is checked before url, so a skip file
    // wins even when a url file exists.
    if (std::filesystem::exists(state / "skip")) return readFirstLine(state / "skip");
    if (!std::filesystem::exists(state / "url")) return "the test server did not start";
    return {};
}

std::string Url(const std::string& database, const std::filesystem::path& state) {
    std::string url = readFirstLine(state / "url");
    auto at = url.find("/postgres?");
    // Keeps everything after "/postgres" (9 characters), so .../postgres?host=x with database t_1
    // becomes .../t_1?host=x.
    return url.substr(0, at) + "/" + database + url.substr(at + 9);
}

bool RunSql(const std::string& url, const std::string& sql) {
    Connection db;
    if (!db.Open(url) || !db.Run(sql)) {
        std::cerr << "SQL failed: " << db.Error() << "\n";
        return false;
    }
    return true;
}

std::string FreshDatabase(const std::filesystem::path& state) {
    std::string name = uniqueName("t_");
    if (!RunSql(Url("postgres", state), "CREATE DATABASE " + name)) return {};
    return Url(name, state);
}

OwnServer::OwnServer()
    : m_state(std::filesystem::temp_directory_path() / uniqueName("vexlor-pgs-")) {
    // Counts as started only when the script succeeds and the folder then has a url file and no
    // skip file.
    m_started = runScript("start", m_state) && SkipReason(m_state).empty();
}

OwnServer::~OwnServer() {
    runScript("stop", m_state);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_state, ec);
}

bool OwnServer::Pause() {
    return runScript("pause", m_state);
}
bool OwnServer::Resume() {
    return runScript("resume", m_state);
}

TempDir::TempDir() : m_path(std::filesystem::temp_directory_path() / uniqueName("vexlor-pgt-")) {
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace vexlor::pg::testing

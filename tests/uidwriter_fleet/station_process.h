/*
 * Runs vexlor-cli uid auto as a separate process against the simulated devices of a LoopbackLan,
 * with its stdout and stderr sent to files named after the station. StartStation builds the
 * command line and spawns the binary. Wait polls for the exit code and kills the process once the
 * limit passes. ReadAll and CountEvents read back those files and the pool's identity log.
 */
#pragma once
// vexlor-cli uid auto as a separate process (a production station): started against the
// simulated devices of a LoopbackLan, waited for, killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pool/identity_log.h"
#include "tests/uidwriter_fleet/loopback_args.h"
#include "tests/uidwriter_fleet/pool_fixture.h"

// Passed to posix_spawn so the station inherits this process's environment.
extern char** environ;

namespace vexlor::testing {

struct Station {
    pid_t pid = -1;
    std::string out, err;
};

// `extra` goes after the usual options (short pauses for the simulated devices).
inline Station StartStation(const std::filesystem::path& pool, const std::string& name, int passes,
                            const std::string& outDir, const std::vector<std::string>& extra = {}) {
    // out and err become "<outDir>/<name>.out" and ".err", so two stations in one folder need
    // different names.
    Station s;
    s.out = outDir + "/" + name + ".out";
    s.err = outDir + "/" + name + ".err";
    std::vector<std::string> args = {VEXLOR_BINARY_DIR "/cli/vexlor-cli", "uid", "auto"};
    for (const std::string& a : LoopbackArgs()) args.push_back(a);
    for (const std::string& a : {std::string("--station"), name, std::string("--default-uid"),
                                 kDefaultUid, std::string("--workbook"), pool.string(),
                                 std::string("--passes"), std::to_string(passes)})
        args.push_back(a);
    for (const char* a :
         {"--connect-timeout-ms", "1500", "--move-wait-ms", "300", "--period", "0.3"})
        args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, descriptors 1 and 2 are opened onto the station's files, truncating what an
    // earlier run with the same name left.
    posix_spawn_file_actions_addopen(&fa, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // data() gives writable pointers into args, which lives until posix_spawn has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn takes argv[0] as a path without a PATH search, so it must be the full binary
    // path.
    EXPECT_EQ(posix_spawn(&s.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return s;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit code, or -1 when it did not end in time (it is killed then).
inline int Wait(const Station& s, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // With WNOHANG, waitpid returns 0 while the station still runs; an exit by signal yields
        // -2.
        if (::waitpid(s.pid, &status, WNOHANG) == s.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(s.pid, SIGKILL);
    ::waitpid(s.pid, &status, 0);
    return -1;
}

inline int CountEvents(const std::filesystem::path& pool, const std::string& event) {
    std::ifstream in(IdentityLogPath(pool));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("," + event + ",") != std::string::npos) ++n;
    return n;
}

}  // namespace vexlor::testing

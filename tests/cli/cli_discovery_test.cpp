// vexlor-cli adapters and search, in-process and through the real program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command.h"
#include "sim/fleet.h"

namespace vexlor::cli {
namespace {

// Exit code and both output streams of one in-process Run call.
struct Result {
    int code;
    std::string out, err;
};

Result run(std::vector<std::string> args) {
    std::ostringstream out, err;
    // Run writes to the streams it is given, so each call's output is captured on its own without
    // starting a process.
    int code = Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Before each search test, starts a simulated fleet of two devices; a fleet that cannot start
// fails the test in SetUp.
class CliSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // Devices on the real search ports, as a user runs vexlor-sim beside vexlor-cli.
        for (int host : {10, 11}) {
            sim::DeviceConfig c;
            c.ip = "127.0.50." + std::to_string(host);
            // The last MAC group is the host number written in decimal, e.g. 02:00:7f:00:32:10.
            c.mac = "02:00:7f:00:32:" + std::to_string(host);
            c.uid = "UID-" + std::to_string(host);
            c.longReply = host == 11;
            fleet.add(c);
        }
        std::string why;
        // start fills why on failure, and the assertion prints it.
        ASSERT_TRUE(fleet.start(&why)) << why;
    }
    sim::Fleet fleet;
};

TEST_F(CliSearch, JsonListsEveryDeviceWithItsReply) {
    Result r = run({"search", "--adapter", "127.0.0.1", "--json", "--collect-ms", "500"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 2u);
    std::map<std::string, nlohmann::json> byIp;
    // Keyed by address so that the checks do not depend on the order in which devices are listed.
    for (auto& d : j) byIp[d["ip"]] = d;
    ASSERT_TRUE(byIp.count("127.0.50.10") && byIp.count("127.0.50.11"));
    EXPECT_EQ(byIp["127.0.50.10"]["reply"], "0xB3");
    EXPECT_EQ(byIp["127.0.50.11"]["reply"], "0xC3");
    EXPECT_EQ(byIp["127.0.50.10"]["released"], "0000-00-00 00:00:00");
    for (const char* key :
         {"ip", "mask", "gateway", "mac", "type", "version", "uid", "released", "reply"})
        EXPECT_TRUE(byIp["127.0.50.10"].contains(key)) << key;
}

TEST_F(CliSearch, UidSearchTableAndCsv) {
    Result table = run({"search", "--adapter", "127.0.0.1", "--uid", "--collect-ms", "500"});
    ASSERT_EQ(table.code, kExitOk) << table.err;
    EXPECT_NE(table.out.find("UID-10"), std::string::npos);
    EXPECT_NE(table.out.find("2015-07-23 14:05:09"), std::string::npos);
    EXPECT_NE(table.out.find("2 device(s) found"), std::string::npos);

    Result csv = run({"search", "--adapter", "127.0.0.1", "--csv", "--collect-ms", "500"});
    ASSERT_EQ(csv.code, kExitOk);
    // Only the header, everything before the first newline, is compared.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "NO.,IP,MAC,DeviceType,Version");
}

TEST_F(CliSearch, BothPortsTakenIsReported) {
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Port 5050 for the first socket and 15432 for the second, both on loopback, so the search
        // can bind neither.
        a.sin_port = htons(i == 0 ? 5050 : 15432);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Held already by another program on this host is just as good.
        int rc = ::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
        ASSERT_TRUE(rc == 0 || errno == EADDRINUSE) << std::strerror(errno);
    }
    // The sockets are held through the run and closed before the checks, so a failed expectation
    // still releases them.
    Result r = run({"search", "--adapter", "127.0.0.1", "--collect-ms", "100"});
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(r.code, kExitPortInUse);
    EXPECT_NE(r.err.find("端口被占用"), std::string::npos);
}

struct UsageCase {
    std::vector<std::string> args;
    int code;
    const char* errorText;
};

TEST(CliUsage, ErrorsHaveClearMessagesAndCodes) {
    const UsageCase cases[] = {
        {{}, kExitUsage, "Usage: vexlor-cli"},
        {{"frobnicate"}, kExitUsage, "unknown command 'frobnicate'"},
        {{"search", "--bogus"}, kExitUsage, "--bogus"},
        {{"search", "--json", "--csv"}, kExitUsage, "excludes"},
        {{"search", "--collect-ms", "0"}, kExitUsage, "collect-ms"},
        {{"search", "--adapter", "203.0.113.9"},
         kExitNoAdapter,
         "No local adapter has the address"},
    };
    // Each case needs both the exit code and the error text; the error stream is printed when
    // either check fails.
    for (const auto& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
    }
}

TEST(CliUsage, HelpAndAdapters) {
    Result help = run({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_NE(help.out.find("search"), std::string::npos);
    Result searchHelp = run({"search", "--help"});
    EXPECT_EQ(searchHelp.code, kExitOk);
    EXPECT_NE(searchHelp.out.find("--adapter"), std::string::npos);

    Result adapters = run({"adapters", "--json"});
    ASSERT_EQ(adapters.code, kExitOk);
    auto j = nlohmann::json::parse(adapters.out);
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j[0]["ip"], "127.0.0.1");  // loopback first: a search without --adapter stays home
    for (const char* key : {"description", "ip", "mask", "gateway", "dns1", "dns2"})
        EXPECT_TRUE(j[0].contains(key)) << key;
}

TEST_F(CliSearch, RealProgramExitCodes) {
    // Runs a shell command and returns its standard output only; status receives the exit code
    // taken from pclose's result.
    auto shell = [](const std::string& cmd, int& status) {
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = WEXITSTATUS(::pclose(p));
        return out;
    };
    // VEXLOR_BINARY_DIR must expand to the build directory's path, so the built program itself
    // runs here, not the in-process Run.
    const std::string cli = std::string(VEXLOR_BINARY_DIR) + "/cli/vexlor-cli";
    int status = -1;
    std::string out = shell(cli + " search --adapter 127.0.0.1 --collect-ms 500", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("127.0.50.11"), std::string::npos);
    shell(cli + " search --adapter 198.51.100.1 2>/dev/null", status);
    EXPECT_EQ(status, kExitNoAdapter);
}

}  // namespace
}  // namespace vexlor::cli

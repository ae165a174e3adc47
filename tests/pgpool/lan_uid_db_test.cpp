// Two production stations on two LANs (network namespaces) share one database pool: each runs
// vexlor-cli uid auto --db on its own adapter against devices with the factory default UID.
// Every device gets its own identity, and the pool exported back to the workbook has exactly
// those rows marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "pgpool/pg_connection.h"
#include "tests/lan/lan_harness.h"
#include "tests/pgpool/pg_test_server.h"
#include "tests/uidwriter_fleet/pool_fixture.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
// Three simulated devices on each of the two networks, so the test expects six state files and six
// distinct identities from the pool.
constexpr int kPerLan = 3;
// Each simulator runs a single device with the prefix qk, so every device on both networks starts
// with this same UID; the stations get it as --default-uid and treat each device that still
// carries it as not yet served.
constexpr const char* kDefaultUid = "qk00000001";

std::string Host(int lan, int k) {
    return (lan == 1 ? "10.123.50." : "10.123.51.") + std::to_string(100 + k);
}

// Reads a simulator state file whole and returns its first device object, or an empty json value
// when the file is missing, does not parse (parse is called without exceptions), has no "devices"
// key or lists none.
nlohmann::json DeviceState(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    return j.is_object() && j.contains("devices") && !j["devices"].empty() ? j["devices"][0]
                                                                           : nlohmann::json();
}

// Both stations run as one shell command in the "pc" namespace, each bound to its own adapter
// address, and the checks read back the simulators' state files, the database and the exported
// workbook.
TEST(LanUidDb, TwoStationsOnTwoLansShareOneDatabasePool) {
    // Network namespaces are needed for the two LANs; WhyNoNamespaces gives an empty string when
    // they can be made, otherwise the reason shown on the skip.
    if (std::string why = WhyNoNamespaces(); !why.empty()) GTEST_SKIP() << why;
    VEXLOR_REQUIRE_PG();
    // One folder holds the station journals (through XDG_STATE_HOME), the device state files, the
    // workbook and the stations' output.
    pg::testing::TempDir dir;
    ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    Lan lan(kPerLan, kPerLan);
    ASSERT_TRUE(lan.up()) << lan.error();

    // Each device is its own simulator process, spawned on a host named dev1..dev3 on LAN 1 or
    // xdev1..xdev3 on LAN 2, listening on every address and writing its state to a file of its
    // own.
    const std::string sim = BuiltProgram("sim/vexlor-sim");
    std::vector<fs::path> states;
    for (int net = 1; net <= 2; ++net)
        for (int k = 1; k <= kPerLan; ++k) {
            // Names run state11..state13 then state21..state23; the vector keeps that order, one
            // entry per spawned device, for the checks further down.
            states.push_back(dir.path() / ("state" + std::to_string(net) + std::to_string(k)));
            // One device per host; device 1 of "qk" carries the UID qk00000001.
            lan.spawn((net == 1 ? "dev" : "xdev") + std::to_string(k),
                      sim + " --listen 0.0.0.0 --broadcast 255.255.255.255 --manage-addresses" +
                          " --duration 120 --devices 1 --uid-prefix qk --base-ip " + Host(net, k) +
                          " --state-file " + states.back().string());
        }
    // Lets the simulators start and take their addresses before the stations begin searching.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // Ten identities for six devices, so neither station runs out of rows.
    const fs::path workbook = testing::MakePool(dir.path() / "pool", 10);
    const std::string url = pg::testing::FreshDatabase();
    std::ostringstream out, err;
    ASSERT_EQ(cli::Run({"pool", "import", workbook.string(), "--db", url}, out, err), 0)
        << err.str();

    // Builds the shell command of one station: the URL goes in double quotes, and stdout and
    // stderr both go to <name>.out in the test folder, which is printed only if the test fails.
    auto station = [&](const std::string& name, const std::string& adapter) {
        return BuiltProgram("cli/vexlor-cli") + " uid auto --db \"" + url + "\" --station " + name +
               " --adapter " + adapter + " --default-uid " + kDefaultUid +
               " --passes 3 --period 0.5 --lang en --json > " +
               (dir.path() / (name + ".out")).string() + " 2>&1";
    };
    // Starts at -1 so that a run whose status is never set fails the check below.
    int status = -1;
    // The command runs inside single quotes: double quotes only.
    lan.exec("pc",
             "XDG_STATE_HOME=\"" + dir.path().string() + "\"; export XDG_STATE_HOME; (" +
                 station("lan1", "10.123.50.1") + ") & (" + station("lan2", "10.123.51.1") +
                 ") & wait",
             &status);
    EXPECT_EQ(status, 0);

    // Every device must end up with a QKFL- identity, and the set catches any identity handed to
    // two devices.
    std::set<std::string> uids;
    for (const fs::path& s : states) {
        nlohmann::json d;
        // Polls up to 20 times at 150 ms, about 3 s in all, because the simulator writes its state
        // file periodically and may not yet show the last UID written.
        for (int attempt = 0; attempt < 20; ++attempt) {  // state files follow every 250 ms
            d = DeviceState(s);
            if (d.value("uid", "").rfind("QKFL-", 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        EXPECT_EQ(d.value("uid", "").rfind("QKFL-", 0), 0u) << s << ": " << d.dump();
        EXPECT_TRUE(uids.insert(d.value("uid", "")).second) << d.value("uid", "") << " twice";
    }
    // The used rows in the pool must be exactly the UIDs found on the devices, and their station
    // column must name both stations, so each station served at least one device.
    pg::Connection db;
    ASSERT_TRUE(db.Open(url)) << db.Error();
    auto used = db.Exec("SELECT uid, station FROM vexlor.identities WHERE state = 'used'");
    ASSERT_TRUE(used);
    std::set<std::string> usedUids, stations;
    for (int i = 0; i < used->Rows(); ++i) {
        usedUids.insert(used->Text(i, 0));
        stations.insert(used->Text(i, 1));
    }
    EXPECT_EQ(usedUids, uids);
    EXPECT_EQ(stations, (std::set<std::string>{"lan1", "lan2"}));

    const fs::path archive = dir.path() / "pool" / "archive.xls";
    ASSERT_EQ(cli::Run({"pool", "export", workbook.string(), "--db", url, "-o", archive.string()},
                       out, err),
              0)
        << err.str();
    // Reads the exported archive: row 0 is skipped as the header, and a row counts as marked when
    // its used-mark column is not empty; the marked UIDs must match the devices' UIDs.
    xls::Workbook book;
    ASSERT_TRUE(book.Load(archive)) << book.Error();
    std::set<std::string> marked;
    for (int row = 1; row <= book.LastRow(0); ++row)
        if (!book.IsCellEmpty(0, row, kColumnUsedMark))
            marked.insert(book.CellText(0, row, kColumnUid));
    EXPECT_EQ(marked, uids);
    // On failure the stations' captured output goes to stderr, so a failed run shows what each
    // station said.
    for (const char* name : {"lan1.out", "lan2.out"}) {
        std::ifstream in(dir.path() / name);
        std::stringstream text;
        text << in.rdbuf();
        if (HasFailure()) std::cerr << name << ":\n" << text.str() << "\n";
    }
}

}  // namespace
}  // namespace vexlor::lan

// The check after an upgrade, as `vexlor-cli upgrade` runs it against simulated devices on
// loopback: each device's version before and after in the summary and in the report, an
// unchanged version reported as such, a device that does not come back reported so, and a
// failed job never turned into a success by the check.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/command.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

struct Output {
    int code;
    std::string out, err;
};

Output upgrade(LoopbackLan& lan, const std::string& pkg, std::vector<std::string> extra) {
    std::vector<std::string> args = {"upgrade",
                                     "--package",
                                     pkg,
                                     "--gateway",
                                     lan.address(1),
                                     "--adapter",
                                     "127.0.0.1",
                                     "--ports",
                                     "27050",
                                     "27051",
                                     "--collect-ms",
                                     "300",
                                     "--reply-timeout-ms",
                                     "1000",
                                     "--flash-timeout-ms",
                                     "2000",
                                     "--move-wait-ms",
                                     "20",
                                     "--member-pause-ms",
                                     "10",
                                     "--interval-ms",
                                     "50",
                                     "--lang",
                                     "en",
                                     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(CliUpgradeCheck, EachOutcomeAsSeenInTheSummaryAndTheReport) {
    // Device 0 takes a new version; 1 keeps its version; 2 stays silent longer than the
    // bound after its restart; 3 fails its upgrade (no check, its result stands).
    LoopbackLan lan(4, [](size_t i, sim::DeviceConfig& d) {
        d.version = "V1";
        d.upgradedVersion = i == 1 ? "V1" : "V2";
        if (i == 2) d.restartMs = 60000;
        if (i == 3) d.faults = {{sim::MaintenanceStep::ImageReply, sim::FaultKind::UpgradeFailed}};
    });
    StateFolder state;
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 2000}});
    const std::string report = lan.tempPath("report.json");
    const Output o = upgrade(lan, pkg,
                             {"--come-back-s", "3", "--settle-s", "1", "--report", report,
                              lan.address(10), lan.address(11), lan.address(12), lan.address(13)});
    EXPECT_EQ(o.code, 1) << o.err;  // device 3 failed
    const auto j = nlohmann::json::parse(o.out, nullptr, false);
    ASSERT_TRUE(j.is_array() && j.size() == 4) << o.out << o.err;
    struct Expected {
        int result;
        const char* after;  // nullptr: none seen
        const char* check;  // nullptr: no check
    };
    const Expected expected[] = {{0, "V2", "changed"},
                                 {0, "V1", "unchanged"},
                                 {0, nullptr, "not-back"},
                                 {34, nullptr, nullptr}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(j[i].dump());
        EXPECT_EQ(j[i]["result"], expected[i].result);
        EXPECT_EQ(j[i]["version_before"], "V1");
        if (expected[i].after) {
            EXPECT_EQ(j[i]["version_after"], expected[i].after);
        } else {
            EXPECT_TRUE(j[i]["version_after"].is_null());
        }
        if (expected[i].check) {
            EXPECT_EQ(j[i]["check"], expected[i].check);
        } else {
            EXPECT_TRUE(j[i]["check"].is_null());
        }
    }
    std::ifstream in(report);
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << o.err;
    ASSERT_EQ(doc["devices"].size(), 4u);
    EXPECT_EQ(doc["devices"][0]["version_after"], "V2");
    EXPECT_EQ(doc["devices"][0]["adapter"], "127.0.0.1");
    EXPECT_EQ(doc["devices"][0]["temporary"], lan.address(201));
    EXPECT_TRUE(doc["devices"][2]["version_after"].is_null());
    EXPECT_EQ(doc["devices"][3]["result"], 34);
    EXPECT_EQ(doc["package"], std::filesystem::path(pkg).filename().string());
}

TEST(CliUpgradeCheck, ReportGoesToTheStateFolderWithoutReport) {
    LoopbackLan lan(1);
    StateFolder state;
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 1000}});
    const Output o = upgrade(lan, pkg, {"--come-back-s", "0", lan.address(10)});
    ASSERT_EQ(o.code, 0) << o.err;
    const auto j = nlohmann::json::parse(o.out);
    EXPECT_TRUE(j[0]["check"].is_null());  // no check asked for: nothing claimed
    const auto dir = std::filesystem::path(state.journalPath()).parent_path() / "reports";
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        found += e.path().extension() == ".csv" || e.path().extension() == ".json" ||
                 e.path().extension() == ".html";
    EXPECT_EQ(found, 3) << o.err;
}

}  // namespace
}  // namespace vexlor::testing

namespace vexlor::testing {
namespace {

TEST(CliSearchSummary, CountsEachTypeAndVersionOfTheSite) {
    LoopbackLan lan(5, [](size_t i, sim::DeviceConfig& d) {
        d.type = i == 4 ? "NVR" : "IPC";
        d.version = i < 3 ? "V1" : "V2";
    });
    std::ostringstream out, err;
    const int code = cli::Run({"search", "--adapter", "127.0.0.1", "--ports", "27050", "27051",
                               "--collect-ms", "400", "--summary", "--json"},
                              out, err);
    ASSERT_EQ(code, 0) << err.str();
    const auto j = nlohmann::json::parse(out.str());
    // Simulators of other tests may answer too: only this LAN's entries are checked.
    std::map<std::pair<std::string, std::string>, int> spread;
    for (const auto& e : j["spread"])
        spread[{e["type"].get<std::string>(), e["version"].get<std::string>()}] =
            e["count"].get<int>();
    EXPECT_GE((spread[{"IPC", "V1"}]), 3);
    EXPECT_GE((spread[{"IPC", "V2"}]), 1);
    EXPECT_GE((spread[{"NVR", "V2"}]), 1);
    EXPECT_GE(j["devices"].get<int>(), 5);
    // The most common entry comes first.
    EXPECT_GE(j["spread"][0]["count"].get<int>(), j["spread"][1]["count"].get<int>());
}

}  // namespace
}  // namespace vexlor::testing

// The automatic UID assignment as a production station runs it on a real LAN: vexlor-cli uid
// auto in one network namespace, simulated devices in others, a pool made by LibreOffice
// (from CSV).
// Every device with the default UID gets its own identity, the others are left alone, and
// LibreOffice then reads the workbook with exactly the rows given out marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {
namespace {

namespace fs = std::filesystem;
constexpr int kDevices = 6;                 // dev6 carries an identity already
const std::string kDefault = "qk00000001";  // the simulator's --uid-prefix qk, device 1

std::string Address(int host) {
    return "10.123.50." + std::to_string(host);
}

// Converts `file` with LibreOffice into `dir`/out (the filter as soffice --convert-to takes it).
void ConvertWithLibreOffice(const fs::path& file, const fs::path& dir, const std::string& to) {
    int status = -1;
    Shell("cd " + dir.string() + " && soffice --headless -env:UserInstallation=file://" +
              (dir / "lo-profile").string() + " --convert-to '" + to + "' --outdir " +
              (dir / "out").string() + " " + file.string() + " >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0) << "LibreOffice could not convert " << file;
}

// A pool of `rows` identities made by LibreOffice from CSV; row 2 is marked used already.
fs::path MakePoolWithLibreOffice(const fs::path& dir, int rows) {
    const fs::path csv = dir / "pool.csv";
    {
        std::ofstream out(csv);
        out << "No,Used,UID,MAC\n";
        for (int r = 1; r <= rows; ++r) {
            char line[96];
            std::snprintf(line, sizeof line, "%d,%s,QKLN-%06d-POOL,00:1A:2B:3C:00:%02X\n", r,
                          r == 2 ? "x" : "", r, r);
            out << line;
        }
    }
    ConvertWithLibreOffice(csv, dir, "xls:MS Excel 97");
    fs::rename(dir / "out" / "pool.xls", dir / "pool.xls");
    return dir / "pool.xls";
}

struct Row {
    std::string mark, uid, mac;
};

// Rows of the first sheet as LibreOffice reads them (converted to CSV).
std::map<int, Row> ReadWithLibreOffice(const fs::path& pool, const fs::path& dir) {
    ConvertWithLibreOffice(pool, dir, "csv:Text - txt - csv (StarCalc):44,34,76");
    std::ifstream in(dir / "out" / (pool.stem().string() + ".csv"));
    std::map<int, Row> rows;
    int row = 0;
    for (std::string line; std::getline(in, line); ++row) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) {
            if (cell.size() >= 2 && cell.front() == '"') cell = cell.substr(1, cell.size() - 2);
            cells.push_back(cell);
        }
        cells.resize(4);
        rows[row] = {cells[1], cells[2], cells[3]};  // B: the used mark, C: UID, D: MAC
    }
    return rows;
}

std::set<std::string> MarkedUids(const std::map<int, Row>& rows) {
    std::set<std::string> out;
    for (const auto& [row, v] : rows)
        if (row > 0 && !v.mark.empty()) out.insert(v.uid);
    return out;
}

class LanUidAuto : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = WhyNoNamespaces();
        if (!why.empty()) GTEST_SKIP() << why;
        int status = -1;
        Shell("command -v soffice >/dev/null 2>&1", &status);
        if (status != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
        m_dir = fs::temp_directory_path() / ("vexlor-lan-uid-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_lan = std::make_unique<Lan>(kDevices, 0);
        ASSERT_TRUE(m_lan->up()) << "the LAN could not be built: " << m_lan->error();
        SpawnSimulators(*m_lan, kDevices, 120, [&](int k) {
            return std::string("--uid-prefix ") + (k == kDevices ? "VEXL-OWN-" : "qk") +
                   " --state-file " + stateFile(k) + (k == 2 ? " --broadcast-replies" : "");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    void TearDown() override {
        m_lan.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string stateFile(int k) const {
        return (m_dir / ("dev" + std::to_string(k) + ".json")).string();
    }
    // Device k once its identity was (or was not) written and it is back on its address.
    nlohmann::json deviceAfterWrite(int k, bool expectWrite) const {
        return SimulatedDevice(stateFile(k), [&](const nlohmann::json& d) {
            const bool written = !d["received"].value("mac_written", "").empty();
            return written == expectWrite && d.value("ip", "") == Address(100 + k);
        });
    }

    std::unique_ptr<Lan> m_lan;
    fs::path m_dir;
};

TEST_F(LanUidAuto, EveryDefaultUidDeviceGetsItsOwnIdentityAndLibreOfficeSeesTheMarks) {
    const fs::path pool = MakePoolWithLibreOffice(m_dir, 10);
    const auto before = ReadWithLibreOffice(pool, m_dir);
    ASSERT_EQ(before.size(), 11u);
    const std::set<std::string> markedBefore = MarkedUids(before);

    int status = -1;
    const std::string out =
        m_lan->exec("pc",
                    BuiltProgram("cli/vexlor-cli") + " uid auto --workbook " + pool.string() +
                        " --default-uid " + kDefault +
                        " --adapter 10.123.50.1 --passes 2 --period 1 --connect-timeout-ms 2000" +
                        " --station lan1 --lang en --json 2>" + (m_dir / "station.err").string(),
                    &status);
    std::ifstream errIn(m_dir / "station.err");
    std::stringstream err;
    err << errIn.rdbuf();
    ASSERT_EQ(status, 0) << out << err.str();
    const auto results = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << out;
    EXPECT_EQ(results.size(), size_t(kDevices - 1)) << out;

    // Each default-UID device carries the UID and the MAC of a row of its own.
    std::map<std::string, std::string> macOfUid;
    for (const auto& [row, v] : before) macOfUid[v.uid] = v.mac;
    std::set<std::string> given;
    for (int k = 1; k < kDevices; ++k) {
        const auto d = deviceAfterWrite(k, true);
        const std::string uid = d.value("uid", "");
        SCOPED_TRACE("dev" + std::to_string(k) + ": " + d.dump());
        EXPECT_NE(uid, kDefault);
        EXPECT_TRUE(macOfUid.count(uid)) << uid << " is not in the pool";
        EXPECT_FALSE(markedBefore.count(uid)) << uid << " was used before";
        EXPECT_TRUE(given.insert(uid).second) << uid << " is on two devices";
        EXPECT_EQ(d["received"].value("uid_written", ""), uid);
        EXPECT_EQ(d.value("mac", ""), macOfUid[uid]);
        EXPECT_EQ(d.value("ip", ""), Address(100 + k));  // back on its own address
    }
    const auto own = deviceAfterWrite(kDevices, false);
    EXPECT_EQ(own.value("uid", ""), "VEXL-OWN-00000001");
    EXPECT_EQ(own["received"].value("uid_written", ""), "");

    // LibreOffice: the rows marked before, and exactly the identities given out now.
    std::set<std::string> want = markedBefore;
    want.insert(given.begin(), given.end());
    EXPECT_EQ(MarkedUids(ReadWithLibreOffice(pool, m_dir)), want);
}

}  // namespace
}  // namespace vexlor::lan

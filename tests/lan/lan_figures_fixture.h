#pragma once
// A LAN of namespaces for the field figures: simulated devices with state files, vexlor-cli
// runs in the foreground or in the background (killed or interrupted by the test), and the
// checks that every figure shares (where a device really is, what restore says).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/lan/lan_harness.h"

namespace vexlor::lan {

class FiguresLan : public ::testing::Test {
  protected:
    // Builds a LAN of `hosts` hosts dev1..devN (no simulator yet); skips without namespaces.
    void build(int hosts);
    void TearDown() override;

    static std::string address(int host) { return "10.123.50." + std::to_string(host); }
    static std::string own(int k) { return address(100 + k); }
    // Starts a simulator for device k on its own address with `more` options, and waits until
    // it has written its state once.
    void startDevice(int k, const std::string& more);
    // Device k's state once `ready` holds (rewritten every 250 ms), else the last one read.
    nlohmann::json device(int k, const std::function<bool(const nlohmann::json&)>& ready,
                          std::chrono::milliseconds limit) const;
    nlohmann::json device(int k) const;
    std::string ipOf(int k) const { return device(k).value("ip", ""); }
    // Waits up to `limit` for device k to answer on its own address (its state says so).
    bool home(int k, std::chrono::milliseconds limit) const;

    std::string file(const std::string& name) const { return (m_dir / name).string(); }
    std::string read(const std::string& name) const;
    // A vexlor-cli command line for a station whose per-user state is in folder `state`.
    std::string cli(const std::string& args, const std::string& state = "state",
                    const std::string& adapter = "10.123.50.1") const;
    // Runs `command` in host `host` in the background; its pid, exit status, output and errors
    // land in <tag>.pid, <tag>.rc, <tag>.out and <tag>.err.
    void start(const std::string& host, const std::string& tag, const std::string& command);
    void signal(const std::string& tag, int sig) const;
    // The exit status once the command has ended, -1 after `limit`.
    int finished(const std::string& tag, std::chrono::milliseconds limit) const;
    nlohmann::json output(const std::string& tag) const;
    // A package of three 300 kB images, and a pool workbook of `rows` unused identities.
    std::string package();
    std::string pool(int rows);
    // `restore` for the station of folder `state`, its lines (empty on failure).
    nlohmann::json restore(const std::string& state = "state");
    // The first device of 1..n found away from its own address within `limit`, else 0.
    int firstAway(int n, std::chrono::milliseconds limit) const;
    // Lines of the restore output that claim a device restored which is not at home.
    int falseRestores(const nlohmann::json& lines) const;
    // Devices 1..n not on their own address after up to `limit` (each).
    int notHome(int n, std::chrono::milliseconds limit) const;
    // Host number of a device address 10.123.50.(100+k) -> k, 0 for others.
    static int deviceOf(const std::string& ip);
    // One line of figures: "FIGURE <case> devices=N failures=F key=value...", read by
    // bench/lan/field_figures.sh, also recorded as test properties.
    void figure(const std::string& name, int devices, int failures,
                const std::map<std::string, int>& more = {});
    // The number of this run of test `name`, to vary a moment over repeated runs
    // (--gtest_repeat, or VEXLOR_FIGURES_ROUND for runs in separate processes).
    static int round(const std::string& name);

    std::unique_ptr<Lan> m_lan;
    std::filesystem::path m_dir;
};

}  // namespace vexlor::lan

/*
 * Sets up and tears down a LAN of network namespaces for tests by running the lan.sh script
 * through a shell, and polls simulator state files. Shell runs a command line and collects its
 * output. Lan brings the LAN up in its constructor and down in its destructor. Each Lan gets a
 * prefix and state directory built from the process id, and every script call passes them as
 * LAN_PREFIX and LAN_STATE_DIR. exec and spawn wrap a command in the script's exec verb for one
 * host.
 */
#include "tests/lan/lan_harness.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vexlor::lan {

std::string Shell(const std::string& command, int* status) {
    std::string out;
    // Reading until EOF means Shell returns only once every process holding the pipe's write end
    // has closed it.
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    // A command ended by a signal, or a failed popen, reports -1 rather than an exit code.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string BuiltProgram(const std::string& relative) {
    return std::string(VEXLOR_BINARY_DIR) + "/" + relative;
}

std::string WhyNoNamespaces() {
    if (::geteuid() != 0) return "network namespaces need root";
    int status = 0;
    Shell("command -v ip >/dev/null 2>&1", &status);
    if (status != 0) return "iproute2 (ip) is not installed";
    // The probe namespace is named after the pid, so test processes running at once do not
    // collide.
    std::string name = "vxprobe" + std::to_string(::getpid());
    Shell("ip netns add " + name + " 2>/dev/null && ip netns del " + name, &status);
    if (status != 0) return "this machine does not allow creating network namespaces";
    return {};
}

Lan::Lan(int devices, int devices2) {
    // For example, pid 4242 gives "vx4242-" and the state directory vexlor-lan-vx4242- under the
    // temp directory.
    m_prefix = "vx" + std::to_string(::getpid()) + "-";
    m_stateDir = (std::filesystem::temp_directory_path() / ("vexlor-lan-" + m_prefix)).string();
    int status = 0;
    std::string out =
        Shell(lanCommand("up " + std::to_string(devices) + " --lan2 " + std::to_string(devices2)) +
                  " 2>&1",
              &status);
    // stderr is merged into the output so that m_error carries the script's own message when it
    // fails.
    m_up = status == 0;
    if (!m_up) m_error = out;
}

Lan::~Lan() {
    // down runs even when up failed, to remove whatever was partly built.
    Shell(lanCommand("down") + " >/dev/null 2>&1");
    std::error_code ec;
    std::filesystem::remove_all(m_stateDir, ec);
}

std::string Lan::lanCommand(const std::string& args) const {
    std::string script = std::string(VEXLOR_SOURCE_DIR) + "/tests/lan/lan.sh";
    return "LAN_PREFIX=" + m_prefix + " LAN_STATE_DIR=" + m_stateDir + " " + script + " " + args;
}

std::string Lan::exec(const std::string& name, const std::string& command, int* status) {
    // The command is placed inside single quotes, so it must not contain a single quote itself.
    return Shell(lanCommand("exec " + name + " -- sh -c '" + command + "'"), status);
}

void Lan::spawn(const std::string& name, const std::string& command) {
    // Because output goes to /dev/null and the command runs in the background, the pipe closes at
    // once and Shell does not wait for the command to end.
    Shell(lanCommand("exec " + name + " -- sh -c '" + command + " >/dev/null 2>&1 &'"));
}

nlohmann::json SimulatedDevice(const std::string& stateFile,
                               const std::function<bool(const nlohmann::json&)>& ready) {
    nlohmann::json device;
    // 20 tries 150 ms apart give about 3 s. A missing or half-written file fails to parse without
    // throwing and is simply retried. If no device was ever read, the result is null JSON.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::ifstream in(stateFile);
        std::stringstream ss;
        ss << in.rdbuf();
        auto j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (j.is_object() && j.contains("devices") && !j["devices"].empty()) {
            device = j["devices"][0];
            if (ready(device)) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return device;
}

void SpawnSimulators(Lan& lan, int devices, int seconds,
                     const std::function<std::string(int)>& extra) {
    const std::string sim = BuiltProgram("sim/vexlor-sim");
    // k counts from 1, so dev1 gets base address 10.123.50.101.
    for (int k = 1; k <= devices; ++k)
        lan.spawn("dev" + std::to_string(k),
                  sim + " --listen 0.0.0.0 --broadcast 255.255.255.255 --devices 1" +
                      " --manage-addresses --duration " + std::to_string(seconds) +
                      " --base-ip 10.123.50." + std::to_string(100 + k) + " " + extra(k));
}

}  // namespace vexlor::lan

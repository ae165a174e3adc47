#include "tests/lan/lan_harness.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace vexlor::lan {

std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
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
    std::string name = "vxprobe" + std::to_string(::getpid());
    Shell("ip netns add " + name + " 2>/dev/null && ip netns del " + name, &status);
    if (status != 0) return "this machine does not allow creating network namespaces";
    return {};
}

Lan::Lan(int devices, int devices2) {
    m_prefix = "vx" + std::to_string(::getpid()) + "-";
    m_stateDir = (std::filesystem::temp_directory_path() / ("vexlor-lan-" + m_prefix)).string();
    int status = 0;
    std::string out =
        Shell(lanCommand("up " + std::to_string(devices) + " --lan2 " + std::to_string(devices2)) +
                  " 2>&1",
              &status);
    m_up = status == 0;
    if (!m_up) m_error = out;
}

Lan::~Lan() {
    Shell(lanCommand("down") + " >/dev/null 2>&1");
    std::error_code ec;
    std::filesystem::remove_all(m_stateDir, ec);
}

std::string Lan::lanCommand(const std::string& args) const {
    std::string script = std::string(VEXLOR_SOURCE_DIR) + "/tests/lan/lan.sh";
    return "LAN_PREFIX=" + m_prefix + " LAN_STATE_DIR=" + m_stateDir + " " + script + " " + args;
}

std::string Lan::exec(const std::string& name, const std::string& command, int* status) {
    return Shell(lanCommand("exec " + name + " -- sh -c '" + command + "'"), status);
}

void Lan::spawn(const std::string& name, const std::string& command) {
    Shell(lanCommand("exec " + name + " -- sh -c '" + command + " >/dev/null 2>&1 &'"));
}

}  // namespace vexlor::lan

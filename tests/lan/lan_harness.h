#pragma once
// A LAN of network namespaces for tests (lan.sh beside this file): a "pc" namespace and device
// namespaces on one bridge, optionally a second LAN on another adapter of the pc.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vexlor::lan {

// Empty when namespaces can be made here, else why not (the test then skips).
std::string WhyNoNamespaces();

class Lan {
  public:
    // Builds a LAN of `devices` hosts (10.123.50.101...) and `devices2` on the second LAN
    // (10.123.51.101...), with a name prefix of its own.
    Lan(int devices, int devices2);
    ~Lan();
    bool up() const { return m_up; }
    const std::string& error() const { return m_error; }
    // Runs a shell command line inside host `name` ("pc", "dev3", "xdev1"); returns its
    // standard output, and its exit status in `status`.
    std::string exec(const std::string& name, const std::string& command, int* status = nullptr);
    // Starts a command inside host `name` in the background (ended when the LAN goes down).
    void spawn(const std::string& name, const std::string& command);

  private:
    std::string lanCommand(const std::string& args) const;
    std::string m_prefix;
    std::string m_stateDir;
    bool m_up = false;
    std::string m_error;
};

// The first device of a simulator's --state-file once `ready` holds (the simulator rewrites
// the file every 250 ms), else the last one read after 3 s.
nlohmann::json SimulatedDevice(const std::string& stateFile,
                               const std::function<bool(const nlohmann::json&)>& ready);

// Starts one vexlor-sim in each device host dev1..devN of the LAN (address 10.123.50.(100+k),
// broadcast search, moves taken on its interface, `seconds` to run), each with `extra(k)`
// appended to its options.
void SpawnSimulators(Lan& lan, int devices, int seconds,
                     const std::function<std::string(int)>& extra);

// Path of a program built beside the tests ("sim/vexlor-sim").
std::string BuiltProgram(const std::string& relative);
// Output of a shell command; exit status in `status`.
std::string Shell(const std::string& command, int* status = nullptr);

}  // namespace vexlor::lan

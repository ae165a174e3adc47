#pragma once
// A program run as a child process with its standard output read line by line (tests only).
#include <sys/types.h>

#include <string>
#include <vector>

namespace vexlor::pg::testing {

class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its line break; false at the end of the output.
    bool ReadLine(std::string& line);
    // Reads the rest of the output and waits for the exit; the exit code, or -signal.
    int Wait(std::vector<std::string>* rest = nullptr);
    void Kill();  // SIGKILL
    void Signal(int signal);

  private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

}  // namespace vexlor::pg::testing

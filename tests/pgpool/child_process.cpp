/*
 * Runs a program in a forked child and sends its standard output into a pipe. The parent keeps the
 * read end and splits the output into lines, holding a partial line in m_buffer between reads.
 * Wait drains the rest of the output before reaping the child. The destructor kills and reaps a
 * child still running, then closes the pipe.
 */
#include "tests/pgpool/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vexlor::pg::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int fds[2];
    // If pipe fails, m_pid and m_fd stay -1, so ReadLine returns false and Wait returns -1.
    if (::pipe(fds) != 0) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = ::fork();
    // In the child, execv takes args[0] as a path without a PATH search; if exec fails, the child
    // exits with 127.
    if (m_pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closes its write end so that read returns 0 once the child and its output are
    // gone. Without it, ReadLine would block forever.
    m_fd = fds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        Kill();
        Wait();
    }
    if (m_fd >= 0) ::close(m_fd);
}

bool ChildProcess::ReadLine(std::string& line) {
    for (;;) {
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        char chunk[4096];
        ssize_t n = m_fd < 0 ? 0 : ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // At end of output or on a read error, a last line without a newline is returned once, and
        // the next call returns false.
        if (n <= 0) {
            if (m_buffer.empty()) return false;
            line.swap(m_buffer);
            m_buffer.clear();
            return true;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

int ChildProcess::Wait(std::vector<std::string>* rest) {
    std::string line;
    // Output is drained before waitpid, so a child blocked writing to a full pipe can still
    // finish.
    while (ReadLine(line))
        if (rest) rest->push_back(line);
    if (m_pid <= 0) return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // A child killed by SIGKILL gives -9; otherwise the exit code is returned.
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

void ChildProcess::Kill() {
    Signal(SIGKILL);
}

void ChildProcess::Signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

}  // namespace vexlor::pg::testing

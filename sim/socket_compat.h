#pragma once
// The few socket calls the simulator makes, on POSIX and on Winsock. Sockets are plain ints
// (Winsock handles fit), -1 when there is none.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vexlor::sim::sock {

int OpenUdp();  // with broadcast allowed
int OpenTcp();
void Close(int fd);
void ShutdownBoth(int fd);
// Several listeners may share a port (SO_REUSEADDR); the receive buffer is a request only.
void ShareAddress(int fd);
void SetReceiveBuffer(int fd, int bytes);
bool Bind(int fd, uint32_t hostOrderIp, uint16_t port);
bool Listen(int fd, int backlog);
int Accept(int fd);
// Received bytes, 0 at the end of the stream, < 0 on an error.
long Recv(int fd, void* buf, size_t n);
// Without waiting; < 0 when nothing is there.
long RecvFrom(int fd, void* buf, size_t n, uint32_t& hostOrderIp, uint16_t& port);
long Send(int fd, const void* buf, size_t n);  // never raises SIGPIPE
long SendTo(int fd, const void* buf, size_t n, uint32_t hostOrderIp, uint16_t port);
std::string LastError();

struct PollItem {
    int fd = -1;
    bool ready = false;  // out: data, the end of the stream or an error
};
// Waits up to timeoutMs for any item; the number of ready items, < 0 on an error.
int Poll(std::span<PollItem> items, int timeoutMs);

// Wakes a thread that polls: an eventfd on Linux, a socket that sends to itself on Windows.
class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void Signal();
    void Drain();

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace vexlor::sim::sock

/*
 * Wraps the socket calls behind plain int handles on both Winsock and POSIX, where -1 means no
 * socket. Each call converts the int to the platform handle, forwards to the OS, and adds
 * close-on-exec and no-SIGPIPE flags where POSIX has them. Poll builds a fresh pollfd array on
 * each call and writes a ready flag back into each item. Waker gives a polling thread something to
 * wake on: an eventfd on POSIX, or on Windows a UDP socket bound to loopback that sends a byte to
 * itself. Signal makes its fd readable and Drain empties it, so a poller calls Drain once it sees
 * the fd ready.
 */
#include "sim/socket_compat.h"

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vexlor::sim::sock {

namespace {
#ifdef _WIN32
using Native = SOCKET;
Native native(int fd) {
    return static_cast<Native>(fd);
}
int wrap(Native s) {
    // INVALID_SOCKET becomes -1, so callers test one value on both platforms.
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
// This static object starts Winsock 2.2 before any socket call in this file runs, and its result
// is not checked.
struct WinsockInit {
    WinsockInit() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
} winsockInit;
// Winsock has no such flags, and zero lets the same OR and send arguments compile on both
// platforms.
constexpr int kCloexec = 0;
constexpr int kNoSignal = 0;
#else
int native(int fd) {
    return fd;
}
int wrap(int fd) {
    return fd;
}
constexpr int kCloexec = SOCK_CLOEXEC;
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

sockaddr_in address(uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrderIp);
    a.sin_port = htons(port);
    return a;
}

void setInt(int fd, int level, int name, int value) {
    setsockopt(native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}
}  // namespace

int OpenUdp() {
    int fd = wrap(::socket(AF_INET, SOCK_DGRAM | kCloexec, 0));
    // Broadcast lets SendTo reach a broadcast address, and a failed option still leaves the socket
    // open.
    if (fd >= 0) setInt(fd, SOL_SOCKET, SO_BROADCAST, 1);
    return fd;
}

int OpenTcp() {
    return wrap(::socket(AF_INET, SOCK_STREAM | kCloexec, 0));
}

void Close(int fd) {
    if (fd < 0) return;
#ifdef _WIN32
    ::closesocket(native(fd));
#else
    ::close(fd);
#endif
}

void ShutdownBoth(int fd) {
#ifdef _WIN32
    ::shutdown(native(fd), SD_BOTH);
#else
    ::shutdown(fd, SHUT_RDWR);
#endif
}

void ShareAddress(int fd) {
    setInt(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

void SetReceiveBuffer(int fd, int bytes) {
    setInt(fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool Bind(int fd, uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a = address(hostOrderIp, port);
    return ::bind(native(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(int fd, int backlog) {
    return ::listen(native(fd), backlog) == 0;
}

int Accept(int fd) {
#ifdef _WIN32
    return wrap(::accept(native(fd), nullptr, nullptr));
#else
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

long Recv(int fd, void* buf, size_t n) {
    return static_cast<long>(::recv(native(fd), static_cast<char*>(buf), static_cast<int>(n), 0));
}

long RecvFrom(int fd, void* buf, size_t n, uint32_t& hostOrderIp, uint16_t& port) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
#ifdef _WIN32
    u_long avail = 0;  // the sockets block; take only what is there
    // Winsock sockets block here, so FIONREAD checks for queued bytes first, and none returns -1
    // just as POSIX would with MSG_DONTWAIT.
    if (ioctlsocket(native(fd), FIONREAD, &avail) != 0 || avail == 0) return -1;
    long got = ::recvfrom(native(fd), static_cast<char*>(buf), static_cast<int>(n), 0,
                          reinterpret_cast<sockaddr*>(&from), &fromLen);
#else
    long got = ::recvfrom(fd, buf, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
#endif
    // These are set even when got < 0, and then from is still zeroed, so both come out as 0.
    hostOrderIp = ntohl(from.sin_addr.s_addr);
    port = ntohs(from.sin_port);
    return got;
}

long Send(int fd, const void* buf, size_t n) {
    return static_cast<long>(
        ::send(native(fd), static_cast<const char*>(buf), static_cast<int>(n), kNoSignal));
}

long SendTo(int fd, const void* buf, size_t n, uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in d = address(hostOrderIp, port);
    return static_cast<long>(::sendto(native(fd), static_cast<const char*>(buf),
                                      static_cast<int>(n), 0, reinterpret_cast<sockaddr*>(&d),
                                      sizeof d));
}

std::string LastError() {
#ifdef _WIN32
    return "Winsock error " + std::to_string(WSAGetLastError());
#else
    return std::strerror(errno);
#endif
}

int Poll(std::span<PollItem> items, int timeoutMs) {
#ifdef _WIN32
    std::vector<WSAPOLLFD> fds;
    for (const PollItem& i : items) fds.push_back({native(i.fd), POLLRDNORM, 0});
    int n = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    // When n <= 0 (a timeout or an error), every ready flag is cleared. Hangup and error count as
    // ready, so the caller's read sees the end or the failure.
    for (size_t k = 0; k < items.size(); ++k)
        items[k].ready = n > 0 && (fds[k].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
#else
    std::vector<pollfd> fds;
    for (const PollItem& i : items) fds.push_back({i.fd, POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    for (size_t k = 0; k < items.size(); ++k)
        items[k].ready = n > 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
#endif
    return n;
}

Waker::Waker() {
#ifdef _WIN32
    m_fd = OpenUdp();
    if (m_fd < 0) return;
    // Port 0 lets the OS pick a free port, and getsockname reads the chosen one back into a.
    sockaddr_in a = address(0x7F000001, 0);
    int len = sizeof a;
    if (!Bind(m_fd, 0x7F000001, 0) ||
        getsockname(native(m_fd), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        Close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(a.sin_port);
#else
    // The eventfd is non-blocking, so Drain's read returns at once when nothing was signalled.
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
}

Waker::~Waker() {
    Close(m_fd);
}

void Waker::Signal() {
    if (m_fd < 0) return;
#ifdef _WIN32
    char one = 1;
    // The byte goes to the socket's own loopback port, which makes m_fd readable for Poll.
    SendTo(m_fd, &one, 1, 0x7F000001, m_port);
#else
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
#endif
}

void Waker::Drain() {
    if (m_fd < 0) return;
#ifdef _WIN32
    char buf[64];
    uint32_t ip = 0;
    uint16_t port = 0;
    // The loop ends when RecvFrom finds nothing queued, so several Signal calls leave no datagrams
    // behind.
    while (RecvFrom(m_fd, buf, sizeof buf, ip, port) > 0) {
    }
#else
    uint64_t v;
    // One read resets the eventfd counter to zero, however many Signal calls added to it.
    [[maybe_unused]] ssize_t n = ::read(m_fd, &v, sizeof v);
#endif
}

}  // namespace vexlor::sim::sock

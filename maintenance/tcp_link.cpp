/*
 * Turns asio's asynchronous socket calls into blocking calls with time-outs. Each operation starts
 * one async call on the link's own io_context, and runFor drives it until the handler sets a done
 * flag or the time-out passes. On a time-out the socket is closed and the aborted handler is run
 * to completion before the method returns, because it writes to locals captured by reference.
 * Connect reopens the socket and retries refused attempts until one shared deadline.
 */
#include "maintenance/tcp_link.h"

#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <thread>

namespace vexlor {

namespace {
// Pause between refused connect attempts.
constexpr auto kRefusedRetry = std::chrono::milliseconds(20);
}

TcpLink::TcpLink() : m_socket(m_io) {}

TcpLink::~TcpLink() {
    close();
}

bool TcpLink::open() {
    asio::error_code ec;
    m_socket.open(asio::ip::tcp::v4(), ec);
    return !ec;
}

void TcpLink::close() {
    asio::error_code ec;
    if (m_socket.is_open()) m_socket.close(ec);
}

bool TcpLink::runFor(std::chrono::milliseconds timeout, const bool& done) {
    // restart is needed because an io_context stays stopped after an earlier run ran out of work.
    m_io.restart();
    m_io.run_for(timeout);
    // The done flag decides, not run_for's return value, since run_for also returns when work runs
    // out.
    if (done) return true;
    close();
    m_io.restart();
    // Runs the cancelled handler to its end so no captured local outlives this call. The result is
    // false even if that handler reports completion.
    m_io.run();
    return false;
}

bool TcpLink::connect(const Ipv4Bytes& ip, uint16_t port, std::chrono::milliseconds timeout) {
    const asio::ip::tcp::endpoint to(asio::ip::address_v4(ip), port);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A refused attempt closed the socket, so it is reopened here.
        if (!m_socket.is_open() && !open()) return false;
        // The time left is recomputed on each attempt, so all retries share one deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        bool done = false;
        asio::error_code result;
        m_socket.async_connect(to, [&](const asio::error_code& ec) {
            result = ec;
            done = true;
        });
        if (!runFor(left, done)) return false;
        if (!result) return true;
        // Only refusal is retried; a time-out or any other error ends at once.
        if (result != asio::error::connection_refused) return false;
        close();
        // No retry when the pause would reach the deadline. For example, with a 1000 ms time-out
        // and a refusal at 990 ms, 990 + 20 ≥ 1000, so the result is false.
        if (std::chrono::steady_clock::now() + kRefusedRetry >= deadline) return false;
        std::this_thread::sleep_for(kRefusedRetry);
    }
}

bool TcpLink::sendAll(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) {
    if (!m_socket.is_open()) return false;
    bool done = false;
    asio::error_code result;
    asio::async_write(m_socket, asio::buffer(bytes.data(), bytes.size()),
                      [&](const asio::error_code& ec, size_t) {
                          result = ec;
                          done = true;
                      });
    // async_write completes only after all bytes are written or an error occurs, so true means the
    // whole span was sent.
    return runFor(timeout, done) && !result;
}

size_t TcpLink::receiveOnce(std::span<uint8_t> into, std::chrono::milliseconds timeout) {
    if (!m_socket.is_open()) return 0;
    bool done = false;
    asio::error_code result;
    size_t received = 0;
    m_socket.async_read_some(asio::buffer(into.data(), into.size()),
                             [&](const asio::error_code& ec, size_t n) {
                                 result = ec;
                                 received = n;
                                 done = true;
                             });
    // A single read_some may fill less than the span. An error, including the peer closing, yields
    // 0 just as a time-out does.
    if (!runFor(timeout, done) || result) return 0;
    return received;
}

}  // namespace vexlor

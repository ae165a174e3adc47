#pragma once
// One TCP command connection to a device: opened per command, closed on every path by the
// destructor. Every connect, send and receive ends within its time-out.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <span>

#include "net/ipv4.h"

namespace vexlor {

class TcpLink {
  public:
    TcpLink();
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    bool open();
    // A refused connection is tried again until the time-out: a device that has just been
    // told to take this address may not listen on it yet (on a LAN the SYN waits for ARP).
    bool connect(const Ipv4Bytes& ip, uint16_t port, std::chrono::milliseconds timeout);
    bool sendAll(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);
    // One receive; the number of bytes received, 0 for nothing (closed, error, time-out).
    size_t receiveOnce(std::span<uint8_t> into, std::chrono::milliseconds timeout);
    void close();

  private:
    // Runs the started operation until its handler ran or the time-out passed; on time-out the
    // socket is closed and the aborted handler is drained. False on time-out.
    bool runFor(std::chrono::milliseconds timeout, const bool& done);

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
};

}  // namespace vexlor

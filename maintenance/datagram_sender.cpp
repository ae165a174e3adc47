/*
 * Sends one datagram by UDP broadcast from a bound local address and maps each setup or send
 * failure to a result. SendWindowSetIp builds the set-IP datagram, sends it this way and turns a
 * failure into a message for the user.
 */
#include "maintenance/datagram_sender.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "maintenance/mac_datagram.h"
#include "net/ipv4.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
constexpr int kDatagramReceiveBuffer = 102400;
}

DatagramSendResult SendBroadcastDatagram(const DatagramRoute& route,
                                         std::span<const uint8_t> datagram, uint16_t* boundPort) {
    asio::io_context io;
    asio::ip::udp::socket sock(io);
    asio::error_code ec;
    sock.open(asio::ip::udp::v4(), ec);
    if (ec) return DatagramSendResult::NoSocket;
    // Failures of these two options are not checked; the send goes ahead regardless.
    sock.set_option(asio::socket_base::broadcast(true), ec);
    sock.set_option(asio::socket_base::receive_buffer_size(kDatagramReceiveBuffer), ec);
    auto local = ParseIpv4(route.localIp);
    auto bindTo = [&](uint16_t port) {
        // A local address that does not parse fails both binds and ends in NoBind.
        if (!local) return false;
        asio::error_code bindError;
        sock.bind(asio::ip::udp::endpoint(asio::ip::address_v4(*local), port), bindError);
        return !bindError;
    };
    // The route's port is tried first; a fallbackPort of 0 lets the second bind take any free
    // port.
    uint16_t port = route.localPort;
    if (!bindTo(port)) {
        port = route.fallbackPort;
        if (!bindTo(port)) return DatagramSendResult::NoBind;
    }
    // This is written before the destination is parsed, so it holds the port even when the result
    // is NotSent.
    if (boundPort) *boundPort = port;
    auto dest = ParseIpv4(route.broadcastAddress);
    if (!dest) return DatagramSendResult::NotSent;
    sock.send_to(asio::buffer(datagram.data(), datagram.size()),
                 asio::ip::udp::endpoint(asio::ip::address_v4(*dest), route.destPort), 0, ec);
    return ec ? DatagramSendResult::NotSent : DatagramSendResult::Sent;
}

bool SendWindowSetIp(std::string_view localIp, std::string_view mac, std::string_view newIp,
                     std::string_view broadcastAddress, IUserNotifier* notifier,
                     uint16_t destPort) {
    Trace("ModifyIPAddress_ByMac");
    auto show = [&](std::string_view text) {
        if (notifier) notifier->showMessage(text);
        return false;
    };
    auto ip = ParseIpv4(newIp);
    // A bad new address, or a MAC longer than the datagram's field, is reported as a send failure
    // before any socket opens.
    if (!ip || mac.size() > kMacFieldSize) return show(fixed_text::kSendtoFail);
    const MacDatagram d = BuildSetIpDatagram(mac, *ip);
    // Port 0 is the fallback, so a locally taken 5050 still sends from some free port.
    switch (SendBroadcastDatagram({localIp, 5050, 0, broadcastAddress, destPort}, d)) {
        case DatagramSendResult::Sent:
            return true;
        case DatagramSendResult::NoSocket:
            return show(fixed_text::kCreateSockFail);
        case DatagramSendResult::NoBind:
            return show(fixed_text::kBindSockFail);
        case DatagramSendResult::NotSent:
            return show(fixed_text::kSendtoFail);
    }
    return false;
}

}  // namespace vexlor

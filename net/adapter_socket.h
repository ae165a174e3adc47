#pragma once
// A UDP socket of one adapter: it receives the unicast and the broadcast datagrams that arrive
// on that adapter, and what it sends leaves by that adapter with the adapter's address as the
// source, whatever the routing table says.
//
// On Linux (other than loopback) the socket is tied to the adapter's interface and bound to the
// wildcard address (a socket bound to the adapter's address gets no broadcasts there), and each
// datagram carries the adapter as its source (IP_PKTINFO). Elsewhere, and on loopback, it is
// bound to the adapter's address (Windows hands broadcasts to such a socket too).
#include <asio/ip/udp.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexlor {

// Ties an open socket to the adapter that holds `adapterIp` (Linux only, not loopback); the
// interface's name, or empty when the socket was not tied (it is then bound to the address).
std::string TieToAdapter(asio::ip::udp::socket& socket, std::string_view adapterIp);

// The address a socket of the adapter binds to: the wildcard when it is tied, else the
// adapter's address (the wildcard when that is not an address).
asio::ip::address_v4 AdapterBindAddress(bool tied, std::string_view adapterIp);

// Sends `data` to `to` by the raw handle (another thread may wait on the socket object);
// a tied socket sends with the adapter's address as the source. False when it was not sent.
bool SendFromAdapter(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& to,
                     std::span<const uint8_t> data, bool tied, std::string_view adapterIp);

}  // namespace vexlor

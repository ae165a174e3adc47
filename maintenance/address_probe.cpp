/*
 * Finds which of a set of IPv4 addresses are taken, and which device answers at one address.
 * ProbeAddresses() runs all probes at once on one asio context for a fixed time. It sends a
 * discovery search to each address, and with host probing it also sends an empty UDP datagram to
 * the discard port, whose ICMP error reveals a host, and an ICMP echo where the system permits it.
 * It then adds ARP-confirmed neighbours. A device's reply outranks any sign of a host.
 * CheckDeviceAt() repeats a search to one address until the device itself, another device, a stop
 * request or the deadline settles the result.
 */
#include "maintenance/address_probe.h"

#include <algorithm>
#include <array>
#include <asio/generic/datagram_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "discovery/mac_text.h"
#include "discovery/search_codec.h"
#include "maintenance/update_info.h"
#include "net/adapter_socket.h"
#include "net/neighbour_table.h"
#include "trace/trace.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#endif

namespace vexlor {

namespace {
using asio::ip::udp;
constexpr uint16_t kDiscardPort = 9;
constexpr int kIcmpEchoRequest = 8;
constexpr int kIcmpEchoReply = 0;

// Only the first byte is compared, so any 127.x.y.z address is left out of the host probes and the
// neighbour check.
bool isLoopback(const Ipv4Bytes& a) {
    return a[0] == 127;
}

// Index of `from` among the addresses, or -1.
int indexOf(std::span<const Ipv4Bytes> addresses, const Ipv4Bytes& from) {
    auto it = std::find(addresses.begin(), addresses.end(), from);
    return it == addresses.end() ? -1 : int(it - addresses.begin());
}

// A Device result is final, and a sign of a host only replaces another use; an address that
// answered the search and also refused port 9 stays Device.
void mark(ProbeResult& r, AddressUse use) {
    if (r.use != AddressUse::Device) r.use = use;
}

// Receives search replies until the socket is closed.
struct SearchReceiver {
    udp::socket& socket;
    std::span<const Ipv4Bytes> addresses;
    std::vector<ProbeResult>& results;
    std::array<uint8_t, kReceiveBufferSize> buffer{};
    udp::endpoint from;

    // Rearms after every completion except an abort, so an error or a bad datagram does not end
    // the listening; closing the socket ends the chain.
    void arm() {
        socket.async_receive_from(asio::buffer(buffer), from,
                                  [this](const asio::error_code& ec, size_t n) {
                                      if (ec == asio::error::operation_aborted) return;
                                      if (!ec) take(n);
                                      // Windows reports an unreachable port as an error here.
                                      if (socket.is_open()) arm();
                                  });
    }
    void take(size_t n) {
        auto reply = DecodeSearchReply(std::span(buffer.data(), n));
        if (!reply || !from.address().is_v4()) return;
        int k = indexOf(addresses, from.address().to_v4().to_bytes());
        // A reply sent by broadcast may come from elsewhere; its own address still tells.
        if (k < 0)
            if (auto own = ParseIpv4(TextOf(reply->info.szIp))) k = indexOf(addresses, *own);
        if (k < 0) return;
        results[size_t(k)].use = AddressUse::Device;
        // Each matching reply adds its MAC, so two devices on one address leave two MACs, which
        // FreeFor() then weighs.
        results[size_t(k)].macs.emplace_back(TextOf(reply->info.szMac));
    }
};

// Eight bytes: type 8, code 0, then zero checksum and identifier, then the sequence in network
// order; index 300 gives 0x01 0x2C.
std::array<uint8_t, 8> echoRequest(uint16_t sequence) {
    // The kernel fills in the identifier and the checksum of a ping socket's echo.
    return {kIcmpEchoRequest, 0, 0, 0, 0, 0, uint8_t(sequence >> 8), uint8_t(sequence)};
}
}  // namespace

std::vector<ProbeResult> ProbeAddresses(std::span<const Ipv4Bytes> addresses,
                                        const ProbeSettings& settings) {
    std::vector<ProbeResult> results(addresses.size());
    // With no addresses the result is empty and no socket is opened.
    if (addresses.empty()) return results;
    asio::io_context io;
    asio::error_code ec;

    // The search: from a socket on every address, so that broadcast replies reach it too.
    udp::socket search(io);
    search.open(udp::v4(), ec);
    // Port 0 lets the system pick the source port that the devices reply to.
    if (!ec) search.bind(udp::endpoint(udp::v4(), 0), ec);
    SearchReceiver receiver{search, addresses, results, {}, {}};
    if (!ec) {
        const SearchRequest request = BuildSearchRequest(kSearchRequestMain);
        // A failed send sets ec, but the remaining addresses are still tried and the receive still
        // starts.
        for (const Ipv4Bytes& a : addresses)
            search.send_to(asio::buffer(request),
                           udp::endpoint(asio::ip::address_v4(a), settings.searchPort), 0, ec);
        receiver.arm();
    } else {
        Trace("address probe: no search socket ({})", ec.message());
    }

    // Port unreachable from the discard port: a host holds the address.
    std::vector<std::unique_ptr<udp::socket>> held;
    std::array<uint8_t, 1> sink{};
    // ICMP echo, where this system lets an ordinary user send it.
    const asio::generic::datagram_protocol icmp(AF_INET, IPPROTO_ICMP);
    asio::generic::datagram_protocol::socket ping(io);
    std::array<uint8_t, 64> echoBuffer{};
    asio::generic::datagram_protocol::endpoint echoFrom;
    std::function<void()> armPing;
    if (settings.hostProbe) {
        for (size_t k = 0; k < addresses.size(); ++k) {
            if (isLoopback(addresses[k])) continue;
            auto s = std::make_unique<udp::socket>(io);
            // On a connected UDP socket, an ICMP port-unreachable from that peer is reported as an
            // error on the next receive.
            s->connect(udp::endpoint(asio::ip::address_v4(addresses[k]), kDiscardPort), ec);
            if (ec) continue;
            // A zero-length datagram is enough to draw that ICMP reply.
            s->send(asio::buffer(sink, 0), 0, ec);
            s->async_receive(asio::buffer(sink), [&results, k](const asio::error_code& e, size_t) {
                // Only refused or reset counts as a host; silence or any other error leaves the
                // result as it was.
                if (e == asio::error::connection_refused || e == asio::error::connection_reset)
                    mark(results[k], AddressUse::Host);
            });
            held.push_back(std::move(s));
        }
        // The open fails where the system forbids ICMP to an ordinary user; the echo is then
        // skipped and the other probes still count.
        ping.open(icmp, ec);
        if (!ec) {
            for (size_t k = 0; k < addresses.size(); ++k) {
                if (isLoopback(addresses[k])) continue;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                std::memcpy(&to.sin_addr, addresses[k].data(), 4);
                // The address's index goes in as the sequence, but replies are matched by their
                // sender address.
                const auto request = echoRequest(uint16_t(k));
                ping.send_to(asio::buffer(request),
                             asio::generic::datagram_protocol::endpoint(&to, sizeof to), 0, ec);
            }
            // Kept in a std::function so that the handler can rearm itself through it. It captures
            // by reference, so it must outlive the last handler, which runs in the final io.run().
            armPing = [&] {
                ping.async_receive_from(asio::buffer(echoBuffer), echoFrom,
                                        [&](const asio::error_code& e, size_t n) {
                                            if (e == asio::error::operation_aborted) return;
                                            // The reply needs at least the 8-byte ICMP header, the
                                            // echo-reply type, and a sender large enough to be
                                            // read as a sockaddr_in.
                                            if (!e && n >= 8 && echoBuffer[0] == kIcmpEchoReply &&
                                                echoFrom.size() >= sizeof(sockaddr_in)) {
                                                sockaddr_in from{};
                                                std::memcpy(&from, echoFrom.data(), sizeof from);
                                                Ipv4Bytes a{};
                                                std::memcpy(a.data(), &from.sin_addr, 4);
                                                if (int k = indexOf(addresses, a); k >= 0)
                                                    mark(results[size_t(k)], AddressUse::Host);
                                            }
                                            if (ping.is_open()) armPing();
                                        });
            };
            armPing();
        }
    }

    // Replies that arrive after settings.timeout are not counted.
    io.run_for(settings.timeout);
    // Close everything, then let the aborted handlers run before the buffers go.
    search.close(ec);
    ping.close(ec);
    for (auto& s : held) s->close(ec);
    // run_for leaves the context stopped; restart() is needed before run() will process the
    // aborted handlers.
    io.restart();
    io.run();
    // Runs only with host probing on, since only those probes make the system ask ARP for each
    // address.
    if (settings.hostProbe) MarkNeighbours(addresses, results);
    return results;
}

void MarkNeighbours(std::span<const Ipv4Bytes> addresses, std::vector<ProbeResult>& results) {
    // The probes above made the PC ask ARP for each address; an answer is in the table now.
    const std::vector<bool> confirmed = ConfirmedNeighbours(addresses);
    // Bounded by both sizes; only addresses still Free become Host, so Device and Host keep their
    // use.
    for (size_t k = 0; k < addresses.size() && k < results.size(); ++k) {
        if (!confirmed[k] || isLoopback(addresses[k]) || results[k].use != AddressUse::Free)
            continue;
        Trace("address probe: {} answers ARP only", FormatIpv4(addresses[k]));
        results[k].use = AddressUse::Host;
    }
}

bool FreeFor(const ProbeResult& probed, std::string_view mac) {
    // Free, or answered only by the device with this MAC: a camera already at the address asked
    // for may keep it, while a second MAC there makes the address taken.
    if (probed.use == AddressUse::Free) return true;
    return probed.use == AddressUse::Device &&
           std::all_of(probed.macs.begin(), probed.macs.end(),
                       [&](const std::string& m) { return SameMac(m, mac); });
}

DeviceCheckResult CheckDeviceAt(const Ipv4Bytes& address, std::string_view ownMac,
                                const DeviceCheck& check, std::string* other) {
    using Clock = std::chrono::steady_clock;
    asio::io_context io;
    asio::error_code ec;
    udp::socket socket(io);
    // A non-empty fromAdapter switches to broadcasting from that adapter; replies are then matched
    // by the address inside them.
    const bool byBroadcast = !check.fromAdapter.empty();
    bool tied = false;
    socket.open(udp::v4(), ec);
    if (!ec && byBroadcast) {
        socket.set_option(asio::socket_base::broadcast(true), ec);
        tied = !TieToAdapter(socket, check.fromAdapter).empty();
    }
    if (!ec)
        socket.bind(udp::endpoint(byBroadcast ? AdapterBindAddress(tied, check.fromAdapter)
                                              : asio::ip::address_v4::any(),
                                  0),
                    ec);
    if (ec) Trace("device check: no search socket ({})", ec.message());
    const SearchRequest request = BuildSearchRequest(kSearchRequestMain);
    asio::error_code bad;
    const auto broadcast = asio::ip::make_address_v4(check.broadcastAddress, bad);
    // If the broadcast address does not parse, the search goes straight to the address.
    const udp::endpoint to(byBroadcast && !bad ? broadcast : asio::ip::address_v4(address),
                           check.searchPort);
    std::array<uint8_t, kReceiveBufferSize> buffer{};
    udp::endpoint from;
    bool pending = false;
    bool ownAnswered = false;
    std::optional<std::string> foreign;
    Clock::time_point lastSent{};
    Clock::time_point ownRequest{};  // the newest search sent before this device's first answer
    auto take = [&](size_t n) {
        auto reply = DecodeSearchReply(std::span(buffer.data(), n));
        if (!reply || !from.address().is_v4()) return;
        // A reply sent by broadcast may come from elsewhere; its own address still tells.
        if (from.address().to_v4().to_bytes() != address &&
            ParseIpv4(TextOf(reply->info.szIp)) != address)
            return;
        const std::string_view mac = TextOf(reply->info.szMac);
        // alsoOwn, when set, names a second MAC that counts as the device's own.
        const bool own =
            SameMac(mac, ownMac) || (!check.alsoOwn.empty() && SameMac(mac, check.alsoOwn));
        if (!own) {
            // With check.shared another device is expected there, so foreign replies are ignored;
            // otherwise the first foreign MAC is kept.
            if (!foreign && !check.shared) foreign = std::string(mac);
        } else if (!ownAnswered) {
            ownAnswered = true;
            ownRequest = lastSent;
        }
    };
    auto arm = [&] {
        // The loop calls arm() on every turn. pending keeps a single receive outstanding, because
        // a second one would share the one buffer and endpoint.
        if (!socket.is_open() || pending) return;
        pending = true;
        socket.async_receive_from(asio::buffer(buffer), from,
                                  [&](const asio::error_code& e, size_t n) {
                                      pending = false;
                                      // Windows reports an unreachable port as an error here.
                                      if (!e) take(n);
                                  });
    };
    // Silent is what remains when the deadline passes with no own answer.
    DeviceCheckResult result = DeviceCheckResult::Silent;
    for (;;) {
        const auto now = Clock::now();
        // The foreign answer is checked first, so it wins even when the device itself has answered
        // too.
        if (foreign) {
            if (other) *other = *foreign;
            result = DeviceCheckResult::Other;
            break;
        }
        // When the address is not shared, the check waits a full repeat past the request the
        // device first answered, so another device's reply to it can still arrive. With repeat 500
        // ms, that request sent at t=0 and notBefore at 0.2 s, the result is Own at 0.5 s unless a
        // foreign reply comes first.
        const auto ownAfter =
            check.shared ? check.notBefore : std::max(check.notBefore, ownRequest + check.repeat);
        // Once the device has answered, reaching the deadline also ends with Own.
        if (ownAnswered && (now >= ownAfter || now >= check.deadline)) {
            result = DeviceCheckResult::Own;
            break;
        }
        if (now >= check.deadline) break;
        // stop is consulted only from notBefore on, so a stop asked for earlier takes effect at
        // notBefore.
        if (now >= check.notBefore && check.stop && check.stop()) {
            result = DeviceCheckResult::Stopped;
            break;
        }
        // The first search goes out at once, then one every repeat.
        if (socket.is_open() &&
            (lastSent == Clock::time_point{} || now - lastSent >= check.repeat)) {
            if (byBroadcast)
                SendFromAdapter(socket, to, request, tied, check.fromAdapter);
            else
                socket.send_to(asio::buffer(request), to, 0, ec);
            lastSent = now;
        }
        arm();
        // Waits until the next send or the deadline, or sooner for the Own decision or a stop
        // check.
        auto wake = std::min(lastSent + check.repeat, check.deadline);
        if (ownAnswered) wake = std::min(wake, ownAfter);
        // A stop is looked at now and then while nothing else happens.
        if (check.stop && now >= check.notBefore)
            wake = std::min(wake, now + std::chrono::milliseconds(50));
        else if (check.stop)
            wake = std::min(wake, std::max(check.notBefore, now + std::chrono::milliseconds(1)));
        // With no socket nothing can arrive, so the loop only sleeps until the deadline or a stop
        // ends it.
        if (!socket.is_open()) {
            std::this_thread::sleep_until(wake);
            continue;
        }
        io.run_one_until(wake);
        // When run_one_until finds no work it stops the context, and every later run call would
        // then return at once.
        if (io.stopped()) io.restart();
    }
    // Closing aborts the outstanding receive; its handler still refers to the buffer and locals of
    // this function.
    socket.close(ec);
    io.restart();
    io.run();  // the aborted receive runs before its buffer goes
    return result;
}

}  // namespace vexlor

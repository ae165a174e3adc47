/*
 * Simulates a fleet of devices on UDP. start binds the shared search-port sockets and, for a
 * specific listen address, one socket per device address and port. It then makes the waker,
 * optionally starts a command server per device and launches run. run polls everything, answers
 * searches through a time-ordered queue of delayed replies and passes other non-reply datagrams
 * from the shared sockets to HandleMacDatagram. stop joins the thread before closing anything, and
 * it may run again because each step clears its own state.
 */
#include "sim/fleet.h"

#include <algorithm>
#include <unordered_set>

#include "discovery/search_codec.h"
#include "net/ipv4.h"
#include "sim/mac_datagram.h"

namespace vexlor::sim {

namespace {

std::array<uint8_t, 4> addressBytes(const std::string& text) {
    auto b = ParseIpv4(text);
    return b ? *b : Ipv4Bytes{};
}

bool isSearchRequest(uint8_t code) {
    return code == kSearchRequestMain || code == kSearchRequestUid;
}
// A reply heard on the search ports is neither answered nor passed to HandleMacDatagram.
bool isSearchReply(uint8_t code) {
    return code == kReplyB3 || code == kReplyC3 || code == kReplyB4 || code == kReplyC4;
}

}  // namespace

// Returns no datagram for NoReply or an unknown request code, two identical ones for Duplicate,
// else one. The main request gets B3, or C3 for long replies; the UID request gets B4 or C4
// carrying marker, UID and release date.
std::vector<std::vector<uint8_t>> BuildSearchReplies(const DeviceConfig& c, uint8_t requestCode) {
    if (c.searchFault == SearchFault::NoReply) return {};
    ReplyContent r;
    if (requestCode == kSearchRequestMain) {
        r.code = c.longReply ? kReplyC3 : kReplyB3;
    } else if (requestCode == kSearchRequestUid) {
        r.code = c.longReply ? kReplyC4 : kReplyB4;
        r.marker = 0x85;
        r.uid = c.uid;
        r.date = c.released;
    } else {
        return {};
    }
    r.blockLength = c.blockLength;
    r.version = c.version;
    r.blockText = c.type;
    r.ip = addressBytes(c.ip);
    r.mask = addressBytes(c.mask);
    r.gateway = addressBytes(c.gateway);
    r.mac = c.mac;
    r.devType = c.type;
    // Faults are applied after the normal fields, so WrongLength forces 100 whatever blockLength
    // says, and WrongMarker sets 0x85 even on a main-request reply.
    if (c.searchFault == SearchFault::WrongLength) r.blockLength = 100;
    if (c.searchFault == SearchFault::WrongMarker) r.marker = 0x85;
    std::vector<uint8_t> bytes = EncodeSearchReply(r);
    // Truncated keeps only the first 32 bytes of the encoded reply.
    if (c.searchFault == SearchFault::Truncated) bytes.resize(32);
    std::vector<std::vector<uint8_t>> out{bytes};
    if (c.searchFault == SearchFault::Duplicate) out.push_back(bytes);
    return out;
}

Fleet::Fleet(FleetOptions options) : m_options(std::move(options)) {}

Fleet::~Fleet() {
    stop();
}

// Each device sits behind a unique_ptr, so the returned reference stays valid as the vector grows.
VirtualDevice& Fleet::add(const DeviceConfig& config) {
    m_devices.push_back(std::make_unique<VirtualDevice>(config));
    return *m_devices.back();
}

bool Fleet::start(std::string* error) {
    // Appends the socket error text and stops, so a failed start leaves no socket or thread
    // behind.
    auto fail = [&](const std::string& why) {
        if (error) *error = why + ": " + sock::LastError();
        stop();
        return false;
    };
    auto listen = ParseIpv4(m_options.listenAddress);
    if (!listen) {
        if (error) *error = "bad listen address " + m_options.listenAddress;
        stop();
        return false;
    }
    for (uint16_t port : m_options.ports) {
        int fd = sock::OpenUdp();
        if (fd < 0) return fail("socket");
        m_sockets.push_back(fd);
        // Several fleets (and other listeners) may share the search ports on one host.
        sock::ShareAddress(fd);
        // The 4 MiB receive buffer holds bursts of searches while run is busy sending.
        sock::SetReceiveBuffer(fd, 4 * 1024 * 1024);
        if (!sock::Bind(fd, Ipv4ToHostOrder(*listen), port))
            return fail("bind " + m_options.listenAddress + ":" + std::to_string(port));
    }
    m_unicastSockets = Ipv4ToHostOrder(*listen) != 0;
    // Bound before start returns: a search sent to a device right away must find it.
    if (m_unicastSockets) syncUnicastSockets();
    m_waker = std::make_unique<sock::Waker>();
    if (!m_waker->ok()) return fail("wake-up descriptor");
    if (m_options.commandServers) {
        // A device whose address cannot be listened on still answers searches.
        for (auto& d : m_devices) {
            if (d->config().searchOnly) {
                // A null entry keeps one entry per device, in the same order.
                m_commandServers.push_back(nullptr);
                continue;
            }
            m_commandServers.push_back(std::make_unique<CommandServer>(*d, m_options.commands));
            // The result of start is ignored, and a server that fails leaves its device answering
            // searches only.
            m_commandServers.back()->start();
        }
    }
    // Reset here so that a fleet stopped earlier can start again.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void Fleet::stop() {
    // The thread is joined before any socket closes, so run never polls a closed descriptor, and
    // the waker signal cuts its current poll short.
    if (m_thread.joinable()) {
        m_stop = true;
        m_waker->Signal();
        m_thread.join();
    }
    for (auto& server : m_commandServers)
        if (server) server->stop();
    m_commandServers.clear();
    for (int fd : m_sockets) sock::Close(fd);
    m_sockets.clear();
    for (int fd : m_unicastFds) sock::Close(fd);
    m_unicastFds.clear();
    m_unicastAddress.clear();
    m_waker.reset();
}

// A fresh socket per reply lets each one carry its own device's source address, and the count
// rises only on a successful send.
void Fleet::sendFrom(const std::string& sourceIp, const std::vector<uint8_t>& bytes,
                     uint32_t destIp, uint16_t destPort) {
    int fd = sock::OpenUdp();
    if (fd < 0) return;
    // Reply from the device's own address where it is local; else (the bind fails) from
    // whatever source the system picks.
    if (auto src = ParseIpv4(sourceIp)) sock::Bind(fd, Ipv4ToHostOrder(*src), 0);
    if (sock::SendTo(fd, bytes.data(), bytes.size(), destIp, destPort) > 0) ++m_repliesSent;
    sock::Close(fd);
}

void Fleet::answerSearch(const uint8_t* data, size_t len, uint32_t srcIp, uint16_t srcPort,
                         std::vector<ScheduledSend>& queue, uint32_t onlyAt) {
    (void)len;
    // now is read once, so every device's silence check and reply delay use the same instant.
    const auto now = std::chrono::steady_clock::now();
    const uint32_t broadcast = Ipv4ToHostOrder(addressBytes(m_options.broadcastAddress));
    const size_t count = m_devices.size();
    for (size_t i = 0; i < count; ++i) {
        DeviceConfig c;
        bool addressed = true;
        m_devices[i]->update([&](DeviceConfig& cfg, DeviceLog& log) {
            // onlyAt is nonzero for a datagram on a device's own socket, and then only the device
            // at that address is considered. A device before silentUntil neither answers nor
            // counts the request.
            addressed = (onlyAt == 0 || Ipv4ToHostOrder(addressBytes(cfg.ip)) == onlyAt) &&
                        now >= log.silentUntil;  // a restarting device answers nothing
            if (addressed) ++log.searchRequests;
            c = cfg;
        });
        // A device that ignores unicast searches still counts one sent to its own socket.
        if (!addressed || (onlyAt != 0 && c.ignoreUnicastSearch)) continue;
        if (m_options.ownSubnetOnly && onlyAt == 0) {  // an address asked directly is routed
            const uint32_t mask = Ipv4ToHostOrder(addressBytes(c.mask));
            if ((srcIp & mask) != (Ipv4ToHostOrder(addressBytes(c.ip)) & mask)) continue;
        }
        auto when = now + std::chrono::milliseconds(c.replyDelayMs);
        // Replies spread over the interval by index: with 4 devices and a 100 ms spread, device 2
        // waits 50 ms on top of its own delay.
        if (count > 1) when += m_options.spread * static_cast<long>(i) / static_cast<long>(count);
        // data[0] is the request code, and run calls this only after receiving at least one byte.
        for (auto& bytes : BuildSearchReplies(c, data[0])) {
            queue.push_back(
                {when, c.ip, std::move(bytes), c.broadcastReply ? broadcast : srcIp, srcPort});
        }
    }
}

void Fleet::syncUnicastSockets() {
    // Sets, not lists: with 10,000 devices this runs every 50 ms.
    std::unordered_set<uint32_t> held;
    held.reserve(m_devices.size());
    for (auto& d : m_devices)
        if (auto ip = ParseIpv4(d->ownSocketAddress())) held.insert(Ipv4ToHostOrder(*ip));
    // The fd and address of each socket are erased together, so the two vectors stay parallel
    // index by index.
    for (size_t k = 0; k < m_unicastFds.size();) {
        if (held.count(m_unicastAddress[k]) != 0) {
            ++k;
            continue;
        }
        sock::Close(m_unicastFds[k]);
        m_unicastFds.erase(m_unicastFds.begin() + std::ptrdiff_t(k));
        m_unicastAddress.erase(m_unicastAddress.begin() + std::ptrdiff_t(k));
    }
    // An address counts as bound when any of its ports bound. An address is tried again on later
    // passes only while none of its ports is bound, for example while it is not local to the host.
    const std::unordered_set<uint32_t> bound(m_unicastAddress.begin(), m_unicastAddress.end());
    for (uint32_t ip : held) {
        if (bound.count(ip) != 0) continue;
        for (uint16_t port : m_options.ports) {
            int fd = sock::OpenUdp();
            if (fd < 0) continue;
            sock::ShareAddress(fd);
            if (!sock::Bind(fd, ip, port)) {
                sock::Close(fd);
                continue;
            }
            m_unicastFds.push_back(fd);
            m_unicastAddress.push_back(ip);
        }
    }
}

void Fleet::run() {
    // The poll list, send queue and buffer live across passes, so they are not reallocated on
    // every 50 ms pass.
    std::vector<sock::PollItem> fds;
    std::vector<ScheduledSend> queue;
    std::vector<uint8_t> buf(65536);
    bool queueAdded = false;
    while (!m_stop) {
        // Devices move on this thread (datagrams) and on their servers' (TCP commands).
        if (m_unicastSockets) syncUnicastSockets();
        fds.clear();
        for (int fd : m_sockets) fds.push_back({fd});
        for (int fd : m_unicastFds) fds.push_back({fd});
        // The waker goes last, and the receive loop below stops one short of it.
        fds.push_back({m_waker->fd()});
        // Send what is due, in time order.
        auto now = std::chrono::steady_clock::now();
        // The queue is sorted only after new entries arrive, and the stable sort keeps a Duplicate
        // pair in the order it was queued.
        if (queueAdded) {
            std::stable_sort(queue.begin(), queue.end(),
                             [](const auto& a, const auto& b) { return a.when < b.when; });
            queueAdded = false;
        }
        size_t due = 0;
        // Every due entry is sent from the front of the queue, and all of them are then erased in
        // one step.
        while (due < queue.size() && queue[due].when <= now) {
            sendFrom(queue[due].sourceIp, queue[due].bytes, queue[due].destIp, queue[due].destPort);
            ++due;
        }
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(due));
        // Poll wakes at least every 50 ms when per-device sockets must follow address changes,
        // else every 200 ms. A pending reply shortens the wait to its due time, which is clamped
        // to 0 when the reply is already late.
        int timeout = m_unicastSockets ? 50 : 200;
        if (!queue.empty()) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().when - now);
            timeout = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, timeout));
        }
        // A time-out or an error simply loops, and the next pass sends whatever fell due.
        if (sock::Poll(fds, timeout) <= 0) continue;
        if (fds.back().ready) m_waker->Drain();
        for (size_t k = 0; k + 1 < fds.size(); ++k) {
            if (!fds[k].ready) continue;
            // Reads every waiting datagram before polling again, and a read of zero bytes ends the
            // loop, so buf[0] is never taken from an empty datagram.
            for (;;) {
                uint32_t srcIp = 0;
                uint16_t srcPort = 0;
                long n = sock::RecvFrom(fds[k].fd, buf.data(), buf.size(), srcIp, srcPort);
                if (n <= 0) break;
                uint8_t code = buf[0];
                // Index k past the shared sockets is a per-device socket. Its address sits at the
                // same offset in m_unicastAddress and limits the answer to that device.
                const bool unicast = k >= m_sockets.size();
                const uint32_t onlyAt = unicast ? m_unicastAddress[k - m_sockets.size()] : 0;
                if (isSearchRequest(code)) {
                    answerSearch(buf.data(), size_t(n), srcIp, srcPort, queue, onlyAt);
                    queueAdded = true;
                } else if (!isSearchReply(code) && !unicast) {
                    // MAC datagrams are handled only when they arrive on the shared sockets.
                    HandleMacDatagram(*this, buf.data(), size_t(n), srcIp, srcPort);
                }
            }
        }
    }
}

}  // namespace vexlor::sim

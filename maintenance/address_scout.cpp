#include "maintenance/address_scout.h"

#include <algorithm>
#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/generic/datagram_protocol.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstring>
#include <vector>

#include "discovery/mac_text.h"
#include "discovery/search_codec.h"
#include "maintenance/update_info.h"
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
using IcmpProtocol = asio::generic::datagram_protocol;
constexpr uint16_t kDiscardPort = 9;
constexpr uint8_t kIcmpEchoRequest = 8;
constexpr uint8_t kIcmpEchoReply = 0;
// Time for a first request to leave after the address was named, beyond the time-out, before
// a waiting job probes on its own instead.
constexpr std::chrono::seconds kAwaitSlack{1};
// How long an address that a job waited for stays asked afterwards, for the next jobs.
constexpr std::chrono::seconds kKeepAfterAwait{2};

bool isLoopback(const Ipv4Bytes& a) {
    return a[0] == 127;
}
}  // namespace

// A datagram to the discard port of one address, on a socket connected to it: a host that
// holds the address answers "port unreachable". Shared with the pending receive, which may
// complete after the entry is gone.
ProbeSettings ScoutSettings(const MaintenanceOptions& options) {
    ProbeSettings p;
    p.searchPort = options.windowDestPort;
    p.timeout = options.addressCheck.probe;
    p.hostProbe = options.addressCheck.hostProbe;
    return p;
}

struct CAddressScout::HostProbe {
    explicit HostProbe(asio::io_context& io) : socket(io) {}
    udp::socket socket;
    std::array<uint8_t, 1> sink{};
};

struct CAddressScout::Entry {
    Clock::time_point firstSent{};  // unset until the first request left
    Clock::time_point lastSent{};
    Clock::time_point keepUntil{};
    ProbeResult result;
    int waiters = 0;
    uint16_t sequence = 0;
    std::shared_ptr<HostProbe> host;  // touched on the io thread only
};

struct CAddressScout::Io {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::steady_timer timer{io};
    udp::socket search{io};
    std::array<uint8_t, kReceiveBufferSize> searchBuffer{};
    udp::endpoint searchFrom;
    IcmpProtocol::socket ping{io};
    std::array<uint8_t, 64> pingBuffer{};
    IcmpProtocol::endpoint pingFrom;
    SearchRequest request = BuildSearchRequest(kSearchRequestMain);
    uint16_t nextSequence = 1;
    bool closing = false;
};

CAddressScout::CAddressScout(const ProbeSettings& settings, std::chrono::milliseconds repeat)
    : m_settings(settings),
      m_repeat(std::max(repeat, std::chrono::milliseconds(10))),
      m_io(std::make_unique<Io>()) {
    Io& s = *m_io;
    asio::error_code ec;
    // The search from a socket on every address, so that broadcast replies reach it too.
    s.search.open(udp::v4(), ec);
    if (!ec) s.search.bind(udp::endpoint(udp::v4(), 0), ec);
    if (ec) {
        Trace("address scout: no search socket ({})", ec.message());
        s.search.close(ec);
    }
    // ICMP echo, where this system lets an ordinary user send it.
    if (m_settings.hostProbe) {
        s.ping.open(IcmpProtocol(AF_INET, IPPROTO_ICMP), ec);
        if (ec) s.ping.close(ec);
    }
    if (s.search.is_open()) armSearch();
    if (s.ping.is_open()) armPing();
    m_thread = std::thread([this] { m_io->io.run(); });
}

CAddressScout::~CAddressScout() {
    asio::post(m_io->io, [this] {
        Io& s = *m_io;
        asio::error_code ec;
        s.closing = true;
        s.timer.cancel();
        s.search.close(ec);
        s.ping.close(ec);
        std::lock_guard lock(m_mutex);
        for (auto& [address, e] : m_entries)
            if (e->host) e->host->socket.close(ec);
        m_entries.clear();
    });
    m_io->work.reset();
    // run() returns once the aborted receives have run: nothing is asked after this.
    m_thread.join();
}

void CAddressScout::armSearch() {
    m_io->search.async_receive_from(
        asio::buffer(m_io->searchBuffer), m_io->searchFrom,
        [this](const asio::error_code& ec, size_t n) {
            Io& s = *m_io;
            if (ec == asio::error::operation_aborted || !s.search.is_open()) return;
            if (!ec && s.searchFrom.address().is_v4()) {
                if (auto reply = DecodeSearchReply(std::span(s.searchBuffer.data(), n))) {
                    const std::string mac(TextOf(reply->info.szMac));
                    Ipv4Bytes at = s.searchFrom.address().to_v4().to_bytes();
                    // A reply sent by broadcast may come from elsewhere; its own address
                    // still tells.
                    bool known = false;
                    {
                        std::lock_guard lock(m_mutex);
                        known = m_entries.count(at) != 0;
                    }
                    if (!known)
                        if (auto own = ParseIpv4(TextOf(reply->info.szIp))) at = *own;
                    answered(at, AddressUse::Device, mac);
                }
            }
            // Windows reports an unreachable port as an error here.
            armSearch();
        });
}

void CAddressScout::armPing() {
    m_io->ping.async_receive_from(asio::buffer(m_io->pingBuffer), m_io->pingFrom,
                                  [this](const asio::error_code& ec, size_t n) {
                                      Io& s = *m_io;
                                      if (ec == asio::error::operation_aborted || !s.ping.is_open())
                                          return;
                                      if (!ec && n >= 8 && s.pingBuffer[0] == kIcmpEchoReply &&
                                          s.pingFrom.size() >= sizeof(sockaddr_in)) {
                                          sockaddr_in from{};
                                          std::memcpy(&from, s.pingFrom.data(), sizeof from);
                                          Ipv4Bytes a{};
                                          std::memcpy(a.data(), &from.sin_addr, 4);
                                          answered(a, AddressUse::Host, {});
                                      }
                                      armPing();
                                  });
}

void CAddressScout::armHost(const Ipv4Bytes& address, std::shared_ptr<HostProbe> probe) {
    HostProbe& p = *probe;
    p.socket.async_receive(
        asio::buffer(p.sink), [this, address, probe](const asio::error_code& ec, size_t) {
            if (ec == asio::error::operation_aborted || !probe->socket.is_open()) return;
            if (ec == asio::error::connection_refused || ec == asio::error::connection_reset) {
                answered(address, AddressUse::Host, {});
                return;
            }
            armHost(address, probe);  // nothing, or another error (no route yet): keep listening
        });
}

void CAddressScout::answered(const Ipv4Bytes& address, AddressUse use, std::string_view mac) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(address);
    if (it == m_entries.end()) return;
    ProbeResult& r = it->second->result;
    if (use == AddressUse::Device) {
        r.use = AddressUse::Device;
        const bool known = std::any_of(r.macs.begin(), r.macs.end(),
                                       [&](const std::string& m) { return SameMac(m, mac); });
        if (!known) r.macs.emplace_back(mac);
    } else if (r.use != AddressUse::Device) {
        r.use = use;
    }
    m_changed.notify_all();
}

void CAddressScout::Watch(std::span<const Ipv4Bytes> addresses, std::chrono::milliseconds keepFor) {
    bool fresh = false;
    {
        std::lock_guard lock(m_mutex);
        const auto until = Clock::now() + keepFor;
        for (const Ipv4Bytes& a : addresses) {
            if (m_taken.count(a)) continue;
            auto& e = m_entries[a];
            if (!e) {
                e = std::make_unique<Entry>();
                fresh = true;
            }
            e->keepUntil = std::max(e->keepUntil, until);
        }
    }
    // New addresses are asked at once, not at the next tick.
    if (fresh) asio::post(m_io->io, [this] { tick(); });
}

void CAddressScout::tick() {
    Io& s = *m_io;
    if (s.closing) return;
    const auto now = Clock::now();
    bool any = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            Entry& e = *it->second;
            if (e.waiters == 0 && now > e.keepUntil) {
                asio::error_code ec;
                if (e.host) e.host->socket.close(ec);
                it = m_entries.erase(it);
                continue;
            }
            any = true;
            // Still worth asking: nothing answered, or one device that may be the job's own.
            const bool open = e.result.use == AddressUse::Free ||
                              (e.result.use == AddressUse::Device && e.result.macs.size() == 1);
            const bool due = e.firstSent == Clock::time_point{} ||
                             now - e.lastSent >= m_repeat - std::chrono::milliseconds(5);
            if (open && due) ask(it->first, e);
            ++it;
        }
    }
    // One timer: a tick posted by Watch arms it anew. With nothing to ask it rests until then.
    s.timer.cancel();
    if (!any) return;
    s.timer.expires_after(m_repeat);
    s.timer.async_wait([this](const asio::error_code& ec) {
        if (!ec) tick();
    });
}

void CAddressScout::ask(const Ipv4Bytes& a, Entry& e) {
    Io& s = *m_io;
    asio::error_code ec;
    if (s.search.is_open()) {
        s.search.send_to(asio::buffer(s.request),
                         udp::endpoint(asio::ip::address_v4(a), m_settings.searchPort), 0, ec);
        ++m_sent;
    }
    // On 127.0.0.0/8 every address is this PC's own: only the search counts there.
    if (m_settings.hostProbe && !isLoopback(a)) {
        if (!e.host) {
            auto h = std::make_shared<HostProbe>(s.io);
            h->socket.connect(udp::endpoint(asio::ip::address_v4(a), kDiscardPort), ec);
            if (!ec) {
                e.host = h;
                armHost(a, h);
            }
        }
        if (e.host) {
            e.host->socket.send(asio::buffer(e.host->sink, 0), 0, ec);
            ++m_sent;
        }
        if (s.ping.is_open()) {
            if (e.sequence == 0) e.sequence = s.nextSequence++;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_addr, a.data(), 4);
            // The kernel fills in the identifier and the checksum of a ping socket's echo.
            const std::array<uint8_t, 8> echo{
                kIcmpEchoRequest, 0, 0, 0, 0, 0, uint8_t(e.sequence >> 8), uint8_t(e.sequence)};
            s.ping.send_to(asio::buffer(echo), IcmpProtocol::endpoint(&to, sizeof to), 0, ec);
            ++m_sent;
        }
    }
    const auto now = Clock::now();
    if (e.firstSent == Clock::time_point{}) {
        e.firstSent = now;
        m_changed.notify_all();
    }
    e.lastSent = now;
}

ProbeResult CAddressScout::Await(const Ipv4Bytes& address, std::string_view ownMac) {
    const auto start = Clock::now();
    const auto giveUp = start + m_settings.timeout + kAwaitSlack;
    std::unique_lock lock(m_mutex);
    m_taken.erase(address);
    auto& slot = m_entries[address];
    const bool fresh = !slot;
    if (fresh) slot = std::make_unique<Entry>();
    Entry* e = slot.get();
    e->keepUntil = std::max(e->keepUntil, start + m_settings.timeout + kKeepAfterAwait);
    ++e->waiters;
    if (fresh) asio::post(m_io->io, [this] { tick(); });
    auto decided = [&] {
        const ProbeResult& r = e->result;
        if (r.use == AddressUse::Host) return true;
        if (r.use == AddressUse::Device &&
            std::any_of(r.macs.begin(), r.macs.end(),
                        [&](const std::string& m) { return !SameMac(m, ownMac); }))
            return true;
        return e->firstSent != Clock::time_point{} &&
               Clock::now() >= e->firstSent + m_settings.timeout;
    };
    while (!decided()) {
        const auto now = Clock::now();
        if (now >= giveUp) break;
        auto until = giveUp;
        if (e->firstSent != Clock::time_point{})
            until = std::min(until, e->firstSent + m_settings.timeout);
        m_changed.wait_until(lock, until);
    }
    --e->waiters;
    const bool asked = e->firstSent != Clock::time_point{};
    std::vector<ProbeResult> result{e->result};
    lock.unlock();
    if (asked) {
        if (m_settings.hostProbe) MarkNeighbours(std::span(&address, 1), result);
        return result.front();
    }
    // The scout could not ask in time (it should not happen): a probe of the job's own.
    Trace("address scout: {} was not asked in time; probing it directly", FormatIpv4(address));
    const Ipv4Bytes one[] = {address};
    return ProbeAddresses(one, m_settings).front();
}

void CAddressScout::Taken(const Ipv4Bytes& address) {
    std::shared_ptr<HostProbe> host;
    {
        std::lock_guard lock(m_mutex);
        m_taken.insert(address);
        auto it = m_entries.find(address);
        if (it == m_entries.end()) return;
        // Another job waits for it (possible only where no lock can be taken): it keeps being
        // asked, so that job sees this job's device there; it goes when that job is done.
        if (it->second->waiters > 0) {
            it->second->keepUntil = Clock::now();
            return;
        }
        host = std::move(it->second->host);
        m_entries.erase(it);
    }
    // The socket belongs to the io thread.
    if (host)
        asio::post(m_io->io, [host] {
            asio::error_code ec;
            host->socket.close(ec);
        });
}

uint64_t CAddressScout::RequestsSent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

}  // namespace vexlor

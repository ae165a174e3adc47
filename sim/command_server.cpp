/*
 * Serves a simulated device's TCP command port. start() opens a waker and a listener on the
 * configured IP and starts run() on its own thread. run() accepts one connection at a time and
 * hands it either to converse(), which reads a 32-byte header and acts on its first byte, or to
 * babble() for other peer kinds. Every effect is recorded through m_device.update. m_mutex guards
 * m_listenFd, m_boundIp and m_retired, which moveTo() can change while the thread polls. stop()
 * signals the waker, joins the thread and closes all descriptors.
 */
#include "sim/command_server.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "net/interfaces.h"
#include "net/ipv4.h"
#include "sim/crc32.h"
#include "trace/trace.h"

namespace vexlor::sim {

namespace {
// Requests and replies both start with this 32-byte header. In a reply, byte 0 holds the code and
// byte 8 the status.
constexpr size_t kHeader = 32;
// The size check comes before each append of up to 64 KiB, so the kept text can go past this limit
// by at most one chunk less one byte.
constexpr size_t kMaxKeptDescription = 1 << 20;

// Reads four bytes, most significant first: 00 00 01 00 gives 256.
uint32_t bigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string addressText(const uint8_t* p) {
    return FormatIpv4({p[0], p[1], p[2], p[3]});
}

#ifndef _WIN32
int prefixLength(const std::string& mask) {
    auto m = ParseIpv4(mask);
    return m ? std::popcount(Ipv4ToHostOrder(*m)) : 24;
}
#endif
}  // namespace

CommandServer::CommandServer(VirtualDevice& device, CommandServerOptions options)
    : m_device(device), m_options(options) {}

CommandServer::~CommandServer() {
    stop();
}

// A negative acceptLimit means no limit. m_accepted counts every connection accepted so far.
bool CommandServer::limitReached() const {
    const int limit = m_device.config().acceptLimit;
    return limit >= 0 && m_accepted.load() >= limit;
}

bool CommandServer::listening() const {
    std::lock_guard lk(m_mutex);
    return m_listenFd >= 0;
}

std::string CommandServer::address() const {
    std::lock_guard lk(m_mutex);
    return m_boundIp;
}

// Returns -1 if the IP does not parse, the socket cannot be opened, or bind or listen fails;
// otherwise the listening descriptor, with a backlog of 8.
int CommandServer::listenOn(const std::string& ip) {
    auto a = ParseIpv4(ip);
    if (!a) return -1;
    int fd = sock::OpenTcp();
    if (fd < 0) return -1;
    // The tool reconnects at once after closing; old connections in TIME_WAIT must not block.
    sock::ShareAddress(fd);
    if (!sock::Bind(fd, Ipv4ToHostOrder(*a), m_options.port) || !sock::Listen(fd, 8)) {
        sock::Close(fd);
        return -1;
    }
    return fd;
}

// Makes a Poll in run() or waitReadable() return at once, so it picks up new state. Does nothing
// when there is no waker.
void CommandServer::wake() {
    if (m_waker) m_waker->Signal();
}

// If refuseTcp is set or the limit is already reached, the thread still runs but there is no
// listener and the result is false. Only a waker failure returns before the thread starts.
bool CommandServer::start() {
    m_waker = std::make_unique<sock::Waker>();
    if (!m_waker->ok()) return false;
    const DeviceConfig c = m_device.config();
    bool ok = false;
    if (!c.refuseTcp && !limitReached()) {
        std::lock_guard lk(m_mutex);
        m_listenFd = listenOn(c.ip);
        m_boundIp = c.ip;
        ok = m_listenFd >= 0;
        if (!ok) Trace("sim: {} cannot listen on {}:{}", c.mac, c.ip, m_options.port);
    }
    // m_stop is cleared before the thread starts, so a server can be started again after stop().
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return ok;
}

// The waker is reset only after the join, because the thread polls its descriptor until it exits.
void CommandServer::stop() {
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    std::lock_guard lk(m_mutex);
    sock::Close(m_listenFd);
    m_listenFd = -1;
    for (int fd : m_retired) sock::Close(fd);
    m_retired.clear();
    m_waker.reset();
}

bool CommandServer::moveTo(const std::string& ip) {
    // A device that refuses TCP keeps no listener, so nothing changes and the result is false.
    if (m_device.config().refuseTcp) return false;
    std::lock_guard lk(m_mutex);
    // Already listening on this address: nothing to do.
    if (ip == m_boundIp && m_listenFd >= 0) return true;
    // Once the limit is reached, no new listener opens. The device still moves to the new address,
    // but it does not answer there.
    int fd = limitReached() ? -1 : listenOn(ip);
#ifndef _WIN32  // adding addresses to an adapter: Linux only
    // Only when binding fails: add the address to the interface that holds the current address,
    // then try to listen again. The added address is recorded whether or not that second listen
    // succeeds.
    if (fd < 0 && !limitReached() && m_options.manageAddresses && ParseIpv4(ip) &&
        ParseIpv4(m_boundIp)) {
        const std::string ifname = InterfaceNameForAddress(m_boundIp);
        const DeviceConfig c = m_device.config();
        if (!ifname.empty()) {
            const std::string cmd = "ip addr add " + ip + "/" +
                                    std::to_string(prefixLength(c.mask)) + " dev " + ifname +
                                    " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) {
                fd = listenOn(ip);
                m_added.push_back({ip, std::to_string(prefixLength(c.mask)), ifname});
            }
        }
    }
    // A device holds one address: one it was given before and has now left goes from its
    // interface, so that the next device moved there is the only one to answer (ARP too).
    if (fd >= 0) dropAddressesBut(ip);
#endif
    // A device that took a new address no longer answers at the old one: stop listening
    // now; the descriptor is closed by the server thread, which may be polling it.
    if (m_listenFd >= 0) {
        // The old listener is shut down rather than closed, because run() may be polling it. It is
        // closed at run()'s next pass, or by stop().
        sock::ShutdownBoth(m_listenFd);
        m_retired.push_back(m_listenFd);
    }
    // When fd is -1 the device now has the new address but no listener, and false is returned.
    m_listenFd = fd;
    m_boundIp = ip;
    wake();
    return fd >= 0;
}

#ifndef _WIN32
// Entries are erased even when the delete command fails; such a failure is only traced.
void CommandServer::dropAddressesBut(const std::string& kept) {
    for (auto it = m_added.begin(); it != m_added.end();) {
        if (it->ip == kept) {
            ++it;
            continue;
        }
        const std::string cmd =
            "ip addr del " + it->ip + "/" + it->prefix + " dev " + it->ifname + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) Trace("sim: could not remove {}", it->ip);
        it = m_added.erase(it);
    }
}
#endif

// Each pass closes retired listeners and copies m_listenFd under the lock, then polls for up to
// 200 ms so that m_stop is checked regularly. Connections are served one by one on this thread, so
// a second client waits in the backlog until the current one is done.
void CommandServer::run() {
    while (!m_stop) {
        int fd;
        {
            std::lock_guard lk(m_mutex);
            for (int r : m_retired) sock::Close(r);
            m_retired.clear();
            fd = m_listenFd;
        }
        sock::PollItem fds[2] = {{fd}, {m_waker->fd()}};
        if (sock::Poll(fds, 200) <= 0) continue;
        if (fds[1].ready) m_waker->Drain();
        if (fd >= 0 && fds[0].ready) {
            int c = sock::Accept(fd);
            if (c >= 0) {
                // The last connection it serves: listen no more before serving it, so the
                // next connect is refused rather than queued.
                ++m_accepted;
                // With a limit of 1, the first accept makes m_accepted 1, and the listener closes
                // before that client is served.
                if (limitReached()) {
                    std::lock_guard lk(m_mutex);
                    if (m_listenFd >= 0) sock::Close(m_listenFd);
                    m_listenFd = -1;
                }
                // The config is copied for each connection, so a change of peer takes effect at
                // the next connection.
                const DeviceConfig config = m_device.config();
                if (config.peer == CommandPeer::Device) {
                    converse(c);
                } else {
                    babble(c, config.peer);
                }
                sock::Close(c);
            }
        }
    }
}

// Waits in slices of at most 200 ms so a stop is noticed. A waker signal is drained and the wait
// goes on. Returns false on timeout, poll error or stop.
bool CommandServer::waitReadable(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        sock::PollItem fds[2] = {{fd}, {m_waker->fd()}};
        if (sock::Poll(fds, int(std::min<int64_t>(left.count(), 200))) < 0) return false;
        if (fds[0].ready) return true;
        if (fds[1].ready) m_waker->Drain();
    }
    return false;
}

// Each chunk gets its own clientIdle wait, so the whole read can take longer than clientIdle. A
// Recv of 0 (peer closed) or an error gives false.
bool CommandServer::readExact(int fd, uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (!waitReadable(fd, m_options.clientIdle)) return false;
        long k = sock::Recv(fd, out + got, n - got);
        if (k <= 0) return false;
        got += size_t(k);
    }
    return true;
}

// Sleeps in 10 ms steps so a stop cuts the wait short.
void CommandServer::sleepUnlessStopped(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (!m_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Returns the first configured fault for this step whose member is negative (any member) or equals
// the current member number.
std::optional<MaintenanceFault> CommandServer::faultAt(MaintenanceStep step) const {
    for (const MaintenanceFault& f : m_device.config().faults)
        if (f.step == step && (f.member < 0 || f.member == m_memberNumber)) return f;
    return std::nullopt;
}

// NoReply reads and discards input until the peer goes quiet or closes, and sends nothing. Close
// returns at once, so the caller ends and run() closes the connection. Slow delays before a normal
// reply. The other kinds change the status or code. Text follows the header and ends with a zero
// byte. The result is true only when every byte was sent.
bool CommandServer::reply(int fd, MaintenanceStep step, uint8_t code, const std::string& text) {
    uint8_t status = code == 0xB4 ? 0x14 : 1;
    if (const auto f = faultAt(step)) {
        switch (f->kind) {
            case FaultKind::NoReply: {
                // Silent until the tool gives up.
                uint8_t sink[4096];
                while (waitReadable(fd, m_options.clientIdle) &&
                       sock::Recv(fd, sink, sizeof sink) > 0) {
                }
                return false;
            }
            case FaultKind::Close:
                return false;
            case FaultKind::Status0:
                status = 0;
                break;
            case FaultKind::UpgradeFailed:
                code = 0xF0;
                break;
            case FaultKind::Slow:
                sleepUnlessStopped(std::chrono::milliseconds(f->delayMs));
                break;
            case FaultKind::BadCode:
                code = 0x05;
                break;
        }
    }
    std::vector<uint8_t> out(kHeader, 0);
    out[0] = code;
    out[8] = status;
    if (!text.empty()) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return sock::Send(fd, out.data(), out.size()) == long(out.size());
}

void CommandServer::receiveMember(int fd, uint64_t knownSize, bool sizeKnown,
                                  const std::string& name, std::string* keep) {
    ReceivedMember m;
    m.number = m_memberNumber;
    m.name = name;
    std::vector<uint8_t> buf(64 * 1024);
    for (;;) {
        // With a known size, reading stops exactly at that size so no bytes of a later request are
        // taken. With an unknown size, reading goes on until the peer is idle for imageIdle or
        // closes.
        if (sizeKnown && m.size >= knownSize) break;
        if (!waitReadable(fd, sizeKnown ? m_options.clientIdle : m_options.imageIdle)) break;
        size_t want = buf.size();
        if (sizeKnown) want = size_t(std::min<uint64_t>(want, knownSize - m.size));
        long k = sock::Recv(fd, buf.data(), want);
        if (k <= 0) break;
        m.crc32 = Crc32Update(m.crc32, buf.data(), size_t(k));
        if (keep && keep->size() < kMaxKeptDescription) keep->append(buf.begin(), buf.begin() + k);
        m.size += uint64_t(k);
    }
    // The member is logged even when it came in short. Its size and CRC let callers check it.
    m_device.update([&](DeviceConfig&, DeviceLog& log) { log.members.push_back(m); });
}

// Reads one chunk and logs its first byte as a command. The answer is 128 zero bytes, an HTTP 400
// page for Http, or xorshift bytes for Random. Those bytes are seeded from the accept count, so
// they differ between connections but repeat from run to run.
void CommandServer::babble(int fd, CommandPeer peer) {
    uint8_t in[4096];
    if (!waitReadable(fd, m_options.clientIdle) || sock::Recv(fd, in, sizeof in) <= 0) return;
    std::vector<uint8_t> out(128, 0);
    if (peer == CommandPeer::Http) {
        const std::string page =
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        out.assign(page.begin(), page.end());
    } else if (peer == CommandPeer::Random) {
        // Fixed seed: a test sees the same bytes every run.
        uint32_t x = 0x9E3779B9u + uint32_t(m_accepted.load());
        for (uint8_t& b : out) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
    }
    m_device.update([&](DeviceConfig&, DeviceLog& log) { log.commands.push_back(in[0]); });
    sock::Send(fd, out.data(), out.size());
}

// Handles exactly one request per connection; run() closes the connection afterwards. The header's
// first byte is logged before any payload is read.
void CommandServer::converse(int fd) {
    uint8_t h[kHeader];
    if (!readExact(fd, h, kHeader)) return;
    const uint8_t code = h[0];
    m_device.update([&](DeviceConfig&, DeviceLog& log) { log.commands.push_back(code); });
    uint8_t p[32];
    switch (code) {
        // Resets the member number, image ordinal, image list, logged members and pending version,
        // then replies.
        case 0xD7:
            if (!readExact(fd, p, 32)) return;
            m_memberNumber = 0;
            m_imageOrdinal = 0;
            m_images.clear();
            m_device.update([](DeviceConfig&, DeviceLog& log) {
                ++log.handshakes;
                log.members.clear();
                log.pendingVersion.clear();
            });
            reply(fd, MaintenanceStep::Handshake, 0xD7);
            return;
        case 0xD8: {
            if (!readExact(fd, p, 8)) return;
            std::string description;
            // The member size is read from bytes 4 to 7 of the 8-byte payload. The text received
            // is kept so the image list and version can be parsed from it.
            receiveMember(fd, bigEndian(p + 4), true, "Install.xml", &description);
            m_images = ParseImageList(description);
            m_newVersion = ParseInstallVersion(description);
            m_imageOrdinal = 0;
            reply(fd, MaintenanceStep::InstallReply, 0xD8);
            ++m_memberNumber;
            return;
        }
        case 0xC7: {
            // The 0xDA reply goes out first. A Status0 or UpgradeFailed fault on it means the tool
            // sends no image data.
            if (!reply(fd, MaintenanceStep::ReadyReply, 0xDA)) return;
            // A device that refused the image expects no data.
            const auto refused = faultAt(MaintenanceStep::ReadyReply);
            if (refused &&
                (refused->kind == FaultKind::Status0 || refused->kind == FaultKind::UpgradeFailed))
                return;
            if (const auto f = faultAt(MaintenanceStep::ImageData);
                f && f->kind == FaultKind::Close)
                return;
            // An image is known when the list has an entry at this ordinal. An unknown image has
            // no size and is read until the peer is idle.
            const bool known = m_imageOrdinal < m_images.size();
            const std::string name = known ? m_images[m_imageOrdinal].first : std::string();
            receiveMember(fd, known ? m_images[m_imageOrdinal].second : 0, known, name, nullptr);
            ++m_imageOrdinal;
            // Whole means the logged size equals the listed size; an unknown image always counts
            // as whole.
            const bool whole =
                !known || m_device.log().members.back().size == m_images[m_imageOrdinal - 1].second;
            const auto fault = faultAt(MaintenanceStep::ImageReply);
            const bool written = !fault || fault->kind == FaultKind::Slow;
            // pendingVersion is set only after the last listed image, and only if that image came
            // in whole, was not failed by a fault, and its reply was sent. The version comes from
            // the parsed description, else from upgradedVersion, else from the current version.
            if (reply(fd, MaintenanceStep::ImageReply, 0xBA) && whole && written &&
                m_imageOrdinal >= m_images.size())
                m_device.update([&](DeviceConfig& c, DeviceLog& log) {
                    // The last image written well: the new firmware starts at the next restart.
                    log.pendingVersion = !m_newVersion.empty()        ? m_newVersion
                                         : !c.upgradedVersion.empty() ? c.upgradedVersion
                                                                      : c.version;
                });
            ++m_memberNumber;
            return;
        }
        case 0xC1: {
            if (!readExact(fd, p, 16)) return;
            // The first 12 payload bytes are the IP, mask and gateway, four bytes each; the last
            // four bytes are unused.
            NetworkSetting s{addressText(p), addressText(p + 4), addressText(p + 8)};
            bool ignored = false;
            m_device.update([&](DeviceConfig& c, DeviceLog& log) {
                log.networkSettings.push_back(s);
                ignored = c.ignoreNetworkSettings;
                if (ignored) return;
                c.ip = s.ip;
                c.mask = s.mask;
                c.gateway = s.gateway;
            });
            // moveTo runs on this same server thread, so the old listener is retired and then
            // closed at run()'s next pass.
            if (!ignored) moveTo(s.ip);
            return;
        }
        // Logs a reboot and restarts the device; no reply is sent.
        case 0xD6:
            m_device.update([](DeviceConfig& c, DeviceLog& log) {
                ++log.tcpReboots;
                RestartDevice(c, log);
            });
            return;
        case 0x60:
            m_device.update([](DeviceConfig&, DeviceLog& log) { ++log.factoryDefaults; });
            return;
        case 0xD0: {
            if (!readExact(fd, p, 18)) return;
            // The MAC text ends at the first zero byte, or at 18 bytes if there is none.
            std::string mac(reinterpret_cast<char*>(p), strnlen(reinterpret_cast<char*>(p), 18));
            m_device.update([&](DeviceConfig& c, DeviceLog& log) {
                log.macWritten = mac;
                c.mac = mac;
            });
            return;
        }
        case 0xDB: {
            if (!readExact(fd, p, 32)) return;
            // The UID text ends at the first zero byte, or at 32 bytes if there is none.
            std::string uid(reinterpret_cast<char*>(p), strnlen(reinterpret_cast<char*>(p), 32));
            m_device.update([&](DeviceConfig& c, DeviceLog& log) {
                log.uidWritten = uid;
                c.uid = uid;
            });
            return;
        }
        case 0xD5:
        case 0xD4: {
            if (!readExact(fd, p, 32)) return;
            // The value is the first four payload bytes read big-endian. Code 0xD5 sets language
            // and 0xD4 sets standard.
            const int value = int(bigEndian(p));
            m_device.update([&](DeviceConfig&, DeviceLog& log) {
                (code == 0xD5 ? log.language : log.standard) = value;
            });
            return;
        }
        case 0xA4: {
            const DeviceConfig c = m_device.config();
            std::string list;
            // Every name is followed by the separator, the last one too: {"a","b"} with ";" gives
            // "a;b;".
            for (const auto& name : c.languages) list += name + c.languageSeparator;
            m_device.update([](DeviceConfig&, DeviceLog& log) { ++log.languageListRequests; });
            reply(fd, MaintenanceStep::LanguageList, 0xB4, list);
            return;
        }
        // Unknown codes are logged by the update above and get no reply.
        default:
            return;
    }
}

}  // namespace vexlor::sim

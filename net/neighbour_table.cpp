#include "net/neighbour_table.h"

#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace vexlor {

namespace {
constexpr uint16_t kNudReachable = 0x02;  // NUD_REACHABLE
constexpr uint16_t kNudPermanent = 0x80;  // NUD_PERMANENT
constexpr uint16_t kNewNeigh = 28;        // RTM_NEWNEIGH
constexpr uint16_t kNdaDst = 1;           // NDA_DST
constexpr uint16_t kDone = 3;             // NLMSG_DONE

uint16_t u16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
size_t align4(size_t n) {
    return (n + 3) & ~size_t(3);
}
}  // namespace

std::vector<Ipv4Bytes> ParseNeighbourDump(std::span<const uint8_t> bytes) {
    // nlmsghdr (16 bytes) | ndmsg (12 bytes: family, pad, ifindex, state u16, flags, type) |
    // attributes (rtattr: u16 length, u16 type, data), each aligned to 4 bytes.
    constexpr size_t kHeader = 16, kNdmsg = 12;
    std::vector<Ipv4Bytes> out;
    size_t at = 0;
    while (at + kHeader <= bytes.size()) {
        const uint32_t length = u32(&bytes[at]);
        const uint16_t type = u16(&bytes[at + 4]);
        if (length < kHeader || at + length > bytes.size()) break;
        if (type == kDone) break;
        const size_t body = at + kHeader;
        if (type == kNewNeigh && length >= kHeader + kNdmsg) {
            const uint8_t family = bytes[body];
            const uint16_t state = u16(&bytes[body + 8]);
            if (family == 2 /* AF_INET */ && (state & (kNudReachable | kNudPermanent))) {
                size_t a = body + kNdmsg;
                const size_t end = at + length;
                while (a + 4 <= end) {
                    const uint16_t alen = u16(&bytes[a]);
                    const uint16_t atype = u16(&bytes[a + 2]);
                    if (alen < 4 || a + alen > end) break;
                    if (atype == kNdaDst && alen == 8) {
                        Ipv4Bytes ip{};
                        std::memcpy(ip.data(), &bytes[a + 4], 4);
                        out.push_back(ip);
                    }
                    a += align4(alen);
                }
            }
        }
        at += align4(length);
    }
    return out;
}

#ifdef __linux__
namespace {
// Every confirmed IPv4 entry, from one netlink dump (bounded by a receive time-out).
std::vector<Ipv4Bytes> readConfirmed() {
    std::vector<Ipv4Bytes> out;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return out;
    timeval limit{0, 200 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    if (::send(fd, &request, sizeof request, 0) == ssize_t(sizeof request)) {
        std::vector<uint8_t> buffer(64 * 1024);
        for (int reads = 0; reads < 256; ++reads) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            const std::span<const uint8_t> got(buffer.data(), size_t(n));
            const auto found = ParseNeighbourDump(got);
            out.insert(out.end(), found.begin(), found.end());
            // The dump ends with NLMSG_DONE (or an error message).
            bool done = false;
            for (size_t at = 0; at + 16 <= got.size();) {
                const uint32_t length = u32(&got[at]);
                const uint16_t type = u16(&got[at + 4]);
                if (type == NLMSG_DONE || type == NLMSG_ERROR) done = true;
                if (length < 16) break;
                at += align4(length);
            }
            if (done) break;
        }
    }
    ::close(fd);
    return out;
}
}  // namespace
#elif !defined(_WIN32)
namespace {
std::vector<Ipv4Bytes> readConfirmed() {
    return {};
}
}  // namespace
#else
std::vector<Ipv4Bytes> ReadConfirmedNeighboursWin();  // neighbour_table_win.cpp
namespace {
std::vector<Ipv4Bytes> readConfirmed() {
    return ReadConfirmedNeighboursWin();
}
}  // namespace
#endif

std::vector<bool> ConfirmedNeighbours(std::span<const Ipv4Bytes> addresses) {
    std::vector<bool> out(addresses.size(), false);
    if (addresses.empty()) return out;
    const std::vector<Ipv4Bytes> confirmed = readConfirmed();
    for (size_t k = 0; k < addresses.size(); ++k)
        out[k] = std::find(confirmed.begin(), confirmed.end(), addresses[k]) != confirmed.end();
    return out;
}

}  // namespace vexlor

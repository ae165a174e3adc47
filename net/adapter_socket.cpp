#include "net/adapter_socket.h"

#include <cstring>

#include "net/interfaces.h"

#ifdef __linux__
#include <netinet/in.h>
#include <sys/socket.h>
#elif defined(_WIN32)
#include <winsock2.h>
#endif

namespace vexlor {

std::string TieToAdapter(asio::ip::udp::socket& socket, std::string_view adapterIp) {
#ifdef __linux__
    // Loopback devices answer by unicast, and their own sockets share the loopback ports.
    if (adapterIp.rfind("127.", 0) == 0) return {};
    const std::string ifname = InterfaceNameForAddress(adapterIp);
    if (!ifname.empty() && setsockopt(socket.native_handle(), SOL_SOCKET, SO_BINDTODEVICE,
                                      ifname.c_str(), socklen_t(ifname.size())) == 0)
        return ifname;
#else
    (void)socket;
    (void)adapterIp;
#endif
    return {};
}

asio::ip::address_v4 AdapterBindAddress(bool tied, std::string_view adapterIp) {
    if (tied) return asio::ip::address_v4::any();
    asio::error_code ec;
    const auto a = asio::ip::make_address_v4(std::string(adapterIp), ec);
    return ec ? asio::ip::address_v4::any() : a;
}

bool SendFromAdapter(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& to,
                     std::span<const uint8_t> data, bool tied, std::string_view adapterIp) {
    const auto* dest = to.data();
#ifdef __linux__
    iovec iov{const_cast<uint8_t*>(data.data()), data.size()};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(dest);
    msg.msg_namelen = static_cast<socklen_t>(to.size());
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (tied) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(InterfaceIndexForAddress(adapterIp));
        const auto source = AdapterBindAddress(false, adapterIp).to_bytes();
        std::memcpy(&info.ipi_spec_dst, source.data(), 4);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    return ::sendmsg(socket.native_handle(), &msg, 0) >= 0;
#else
    (void)tied;
    (void)adapterIp;
    return ::sendto(socket.native_handle(), reinterpret_cast<const char*>(data.data()),
                    static_cast<int>(data.size()), 0, dest, static_cast<int>(to.size())) >= 0;
#endif
}

}  // namespace vexlor

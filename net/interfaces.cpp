#include "net/interfaces.h"

#include <string>

#ifdef __linux__
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace vexlor {

std::string InterfaceNameForAddress(std::string_view ip) {
#ifdef __linux__
    in_addr want{};
    if (inet_pton(AF_INET, std::string(ip).c_str(), &want) != 1) return {};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string name;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        auto* sin = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        if (sin->sin_addr.s_addr == want.s_addr) {
            name = a->ifa_name;
            break;
        }
    }
    freeifaddrs(list);
    return name;
#else
    (void)ip;
    return {};
#endif
}

unsigned InterfaceIndexForAddress(std::string_view ip) {
#ifdef __linux__
    std::string name = InterfaceNameForAddress(ip);
    return name.empty() ? 0 : if_nametoindex(name.c_str());
#else
    (void)ip;
    return 0;
#endif
}

}  // namespace vexlor

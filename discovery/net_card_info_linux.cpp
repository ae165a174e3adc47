/*
 * Lists the Linux adapters with getifaddrs, keeping the first IPv4 address and mask of each
 * interface, then fills in gateways from /proc/net/route and DNS servers from /etc/resolv.conf.
 * Entries are appended to out in ascending interface index; on failure a message goes to stdout
 * and false is returned.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "discovery/adapter_sources.h"
#include "discovery/net_card_info.h"
#include "text/lang_text.h"

namespace vexlor {

namespace {
// A missing or unreadable file yields an empty text, which the parsers then turn into empty lists.
std::string readText(const char* path) {
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string addressText(const sockaddr* a) {
    // The buffer is zeroed, so a failed conversion leaves an empty text.
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, buf, sizeof buf);
    return buf;
}
}  // namespace

bool CNetCardInfo::GetNetCardInfo(std::vector<NetCardEntry>& out) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::cout << fixed_text::kNoAdaptersFound;
        return false;
    }
    // First IPv4 address of each interface, ordered by interface index (stable across calls).
    std::map<unsigned, NetCardEntry> byIndex;
    std::map<unsigned, std::string> names;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        // Entries of the same interface share an index, so only its first IPv4 address is kept.
        unsigned index = if_nametoindex(a->ifa_name);
        if (byIndex.count(index)) continue;
        NetCardEntry e;
        e.strDescription = a->ifa_name;
        e.strIp = addressText(a->ifa_addr);
        // An entry without a netmask gets 0.0.0.0.
        e.strMask = a->ifa_netmask ? addressText(a->ifa_netmask) : "0.0.0.0";
        byIndex.emplace(index, e);
        names.emplace(index, a->ifa_name);
    }
    // The names and addresses were already copied into strings, so the list can be freed here.
    freeifaddrs(list);
    if (byIndex.empty()) {
        std::cout << fixed_text::kNoAdaptersFound;
        return false;
    }
    // Both files are read once and shared by every adapter.
    const std::string routes = readText("/proc/net/route");
    const std::vector<std::string> dns = ParseResolvConf(readText("/etc/resolv.conf"));
    for (auto& [index, e] : byIndex) {
        auto gateways = ParseDefaultGateways(routes, names[index]);
        if (!gateways.empty()) e.strGateway = gateways.front();
        // Loopback adapters get no DNS servers; every other adapter gets the first two servers
        // from resolv.conf.
        bool loopback = e.strIp.rfind("127.", 0) == 0;
        if (!loopback && !dns.empty()) e.strDns1 = dns[0];
        if (!loopback && dns.size() > 1) e.strDns2 = dns[1];
        out.push_back(e);
    }
    return true;
}

}  // namespace vexlor

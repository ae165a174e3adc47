// Adapters on Windows, from the IP Helper API: the adapter chain, then per adapter its DNS
// servers. Order: as the system enumerates them.
#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <vector>

#include "discovery/net_card_info.h"
#include "text/lang_text.h"

#pragma comment(lib, "iphlpapi.lib")

namespace vexlor {

namespace {
std::vector<std::string> dnsServers(DWORD index) {
    std::vector<std::string> out;
    ULONG size = 0;
    if (GetPerAdapterInfo(index, nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return out;
    std::vector<unsigned char> buf(size, 0);
    auto* info = reinterpret_cast<IP_PER_ADAPTER_INFO*>(buf.data());
    if (GetPerAdapterInfo(index, info, &size) != ERROR_SUCCESS) return out;
    for (IP_ADDR_STRING* s = &info->DnsServerList; s != nullptr; s = s->Next)
        if (s->IpAddress.String[0] != '\0') out.emplace_back(s->IpAddress.String);
    return out;
}
}  // namespace

bool CNetCardInfo::GetNetCardInfo(std::vector<NetCardEntry>& out) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) {
        std::fputs(std::string(fixed_text::kNoAdaptersFound).c_str(), stdout);
        return false;
    }
    std::vector<unsigned char> buf(size, 0);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buf.data());
    if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS) {
        std::fputs(std::string(fixed_text::kNoAdaptersFound).c_str(), stdout);
        return false;
    }
    for (IP_ADAPTER_INFO* a = first; a != nullptr; a = a->Next) {
        NetCardEntry e;
        e.strDescription = a->Description;
        e.strIp = a->IpAddressList.IpAddress.String;
        e.strMask = a->IpAddressList.IpMask.String;
        e.strGateway = a->GatewayList.IpAddress.String;
        auto dns = dnsServers(a->Index);
        if (!dns.empty()) e.strDns1 = dns[0];
        if (dns.size() > 1) e.strDns2 = dns[1];
        out.push_back(e);
    }
    return true;
}

}  // namespace vexlor

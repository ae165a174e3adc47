// Adapters on Windows, from the IP Helper API: the adapter chain, then per adapter its DNS
// servers. Order: as the system enumerates them, then loopback, which the API does not list but
// which the simulator and the demonstration use.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "discovery/net_card_info.h"
#include "text/lang_text.h"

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

// Adapter descriptions come in the ANSI code page; the rest of the program works in UTF-8.
std::string ansiToUtf8(const char* text) {
    int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return text;
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));  // without the terminating zero
    return out;
}
}  // namespace

bool CNetCardInfo::GetNetCardInfo(std::vector<NetCardEntry>& out) {
    const size_t start = out.size();
    ULONG size = 0;
    std::vector<unsigned char> buf;
    if (GetAdaptersInfo(nullptr, &size) == ERROR_BUFFER_OVERFLOW && size != 0) {
        buf.assign(size, 0);
        if (GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buf.data()), &size) != ERROR_SUCCESS)
            buf.clear();
    }
    auto* first = buf.empty() ? nullptr : reinterpret_cast<IP_ADAPTER_INFO*>(buf.data());
    for (IP_ADAPTER_INFO* a = first; a != nullptr; a = a->Next) {
        NetCardEntry e;
        e.strDescription = ansiToUtf8(a->Description);
        e.strIp = a->IpAddressList.IpAddress.String;
        e.strMask = a->IpAddressList.IpMask.String;
        e.strGateway = a->GatewayList.IpAddress.String;
        if (e.strIp.empty() || e.strIp == "0.0.0.0") continue;  // no address (yet)
        auto dns = dnsServers(a->Index);
        if (!dns.empty()) e.strDns1 = dns[0];
        if (dns.size() > 1) e.strDns2 = dns[1];
        out.push_back(e);
    }
    bool haveLoopback = false;
    for (size_t i = start; i < out.size(); ++i) haveLoopback |= out[i].strIp.rfind("127.", 0) == 0;
    if (!haveLoopback) out.push_back({"Loopback", "127.0.0.1", "255.0.0.0", "", "", ""});
    return true;
}

}  // namespace vexlor

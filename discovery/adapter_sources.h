#pragma once
// Parsers for the system files that give an adapter's gateway and the resolver's DNS servers.
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

// Default gateways of interface `ifname` from the text of /proc/net/route, in file order.
std::vector<std::string> ParseDefaultGateways(std::string_view procNetRoute,
                                              std::string_view ifname);
// IPv4 name servers from the text of /etc/resolv.conf, in file order.
std::vector<std::string> ParseResolvConf(std::string_view resolvConf);

}  // namespace vexlor

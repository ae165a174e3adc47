// The neighbour table on Windows (IP Helper).
// The order matters: the IP Helper types need ws2ipdef.h first.
// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "net/ipv4.h"

namespace vexlor {

std::vector<Ipv4Bytes> ReadConfirmedNeighboursWin() {
    std::vector<Ipv4Bytes> out;
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || table == nullptr) return out;
    for (ULONG k = 0; k < table->NumEntries; ++k) {
        const MIB_IPNET_ROW2& row = table->Table[k];
        if (row.State != NlnsReachable && row.State != NlnsPermanent) continue;
        Ipv4Bytes ip{};
        std::memcpy(ip.data(), &row.Address.Ipv4.sin_addr, 4);
        out.push_back(ip);
    }
    FreeMibTable(table);
    return out;
}

}  // namespace vexlor

#pragma once
// The PC's network adapters, as the windows and the command line keep them.
#include <string>
#include <vector>

namespace vexlor {

struct NetCardEntry {
    std::string strDescription;
    std::string strIp;       // first IPv4 address
    std::string strMask;     // its mask
    std::string strGateway;  // first default gateway of the adapter
    std::string strDns1;
    std::string strDns2;
};

class CNetCardInfo {
  public:
    virtual ~CNetCardInfo() = default;
    // Appends one entry per adapter with an IPv4 address, in a stable order (loopback first,
    // then by interface index); false with nothing appended when there is none.
    bool GetNetCardInfo(std::vector<NetCardEntry>& out);
};

}  // namespace vexlor

#pragma once
// Sending a maintenance datagram by broadcast from a chosen local address. No reply is read:
// the sender learns only whether the datagram left.
#include <cstdint>
#include <span>
#include <string_view>

#include "text/user_notifier.h"

namespace vexlor {

enum class DatagramSendResult { Sent, NoSocket, NoBind, NotSent };

struct DatagramRoute {
    std::string_view localIp;
    uint16_t localPort;
    uint16_t fallbackPort;  // tried once when localPort cannot be bound (0: any free port)
    std::string_view broadcastAddress;
    uint16_t destPort;
};

// The port that was bound is written to boundPort (when not null).
DatagramSendResult SendBroadcastDatagram(const DatagramRoute& route,
                                         std::span<const uint8_t> datagram,
                                         uint16_t* boundPort = nullptr);

// The main window's set-IP sender: from localIp:5050 (any port when taken) to the broadcast
// address at port 5050; failures are shown in English. True when the datagram left.
bool SendWindowSetIp(std::string_view localIp, std::string_view mac, std::string_view newIp,
                     std::string_view broadcastAddress, IUserNotifier* notifier,
                     uint16_t destPort = 5050);

}  // namespace vexlor

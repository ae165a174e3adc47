/*
 * Handles maintenance datagrams addressed by MAC. Only set-IP and reboot codes in datagrams of at
 * least 32 bytes count, and each one acts on every device whose MAC equals the text at offset 4. A
 * reboot restarts the device and logs it. A set-IP first checks the device's move counters to
 * decide whether to miss it. A followed set-IP changes the device's address, logs the move and
 * moves its command server.
 */
#include "sim/mac_datagram.h"

#include <cstring>
#include <string>

#include "net/ipv4.h"
#include "sim/command_server.h"
#include "sim/fleet.h"
#include "trace/trace.h"

namespace vexlor::sim {

namespace {
constexpr size_t kDatagramSize = 32;
constexpr uint8_t kSetIp = 0x25;
constexpr uint8_t kReboot = 0x26;
}  // namespace

void HandleMacDatagram(Fleet& fleet, const uint8_t* data, size_t len, uint32_t, uint16_t srcPort) {
    // Shorter datagrams and other codes are dropped silently.
    if (len < kDatagramSize || (data[0] != kSetIp && data[0] != kReboot)) return;
    const char* field = reinterpret_cast<const char*>(data + 4);
    // strnlen caps the MAC text at 20 bytes, so an unterminated field stops before offset 24,
    // where the new address starts.
    const std::string mac(field, strnlen(field, 20));
    auto& devices = fleet.devices();
    // The loop goes on after a match, so every device sharing the MAC acts on the datagram.
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i]->config().mac != mac) continue;
        if (data[0] == kReboot) {
            devices[i]->update([&](DeviceConfig& c, DeviceLog& log) {
                ++log.datagramReboots;
                RestartDevice(c, log);
                log.datagramSourcePort = srcPort;
            });
            continue;
        }
        bool missed = false;
        // Example with ignoreMoves 0, followMoves 1, thenMiss 2: the first datagram is followed
        // (followMoves 1→0). The next two are missed (thenMiss 2→1→0). The fourth finds both at 0,
        // so followMoves becomes -1 and this and every later datagram are followed. With thenMiss
        // -1, every datagram after the followed share is missed.
        devices[i]->update([&](DeviceConfig& c, DeviceLog&) {
            if (c.ignoreMoves > 0)
                missed = (--c.ignoreMoves, true);
            else if (c.followMoves == 0 && c.thenMiss != 0) {
                if (c.thenMiss > 0) --c.thenMiss;
                missed = true;
            } else if (c.followMoves == 0)
                c.followMoves = -1;  // missed its share: follows every later one
            else if (c.followMoves > 0)
                --c.followMoves;
        });
        if (missed) continue;
        // Bytes 24 to 27 carry the new address in dotted order.
        const std::string ip = FormatIpv4({data[24], data[25], data[26], data[27]});
        Trace("sim: {} moves to {}", mac, ip);
        devices[i]->update([&](DeviceConfig& c, DeviceLog& log) {
            log.moves.push_back(ip);
            log.datagramSourcePort = srcPort;
            c.ip = ip;
        });
        // commandServer gives nullptr before start or without servers; then only the configuration
        // changes.
        if (CommandServer* server = fleet.commandServer(i)) server->moveTo(ip);
    }
}

}  // namespace vexlor::sim

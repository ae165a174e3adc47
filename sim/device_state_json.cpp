/*
 * Renders a simulated device's configuration and log as JSON. Each fleet device's object is
 * gathered under "devices", and the result goes to a file by writing a sibling .tmp file first and
 * then renaming it over the target path.
 */
#include "sim/device_state_json.h"

#include <cstdio>
#include <fstream>

namespace vexlor::sim {

namespace {
std::string hex(uint32_t v, int width) {
    char buf[16];
    // The star takes the width as an argument: hex(0x1A, 8) gives 0000001a, and a value wider than
    // the width is not cut.
    std::snprintf(buf, sizeof buf, "%0*x", width, v);
    return buf;
}
}  // namespace

nlohmann::json DeviceStateJson(const VirtualDevice& device) {
    // The config and the log are each copied once, so every field below comes from the same copy
    // of each.
    const DeviceConfig c = device.config();
    const DeviceLog l = device.log();
    nlohmann::json members = nlohmann::json::array();
    for (const ReceivedMember& m : l.members)
        members.push_back(
            {{"number", m.number}, {"name", m.name}, {"size", m.size}, {"crc32", hex(m.crc32, 8)}});
    nlohmann::json settings = nlohmann::json::array();
    for (const NetworkSetting& s : l.networkSettings)
        settings.push_back({{"ip", s.ip}, {"mask", s.mask}, {"gateway", s.gateway}});
    nlohmann::json commands = nlohmann::json::array();
    // Codes print as 0x plus at least two hex digits: 5 becomes 0x05.
    for (int code : l.commands) commands.push_back("0x" + hex(uint32_t(code), 2));
    return {{"mac", c.mac},
            {"ip", c.ip},
            {"mask", c.mask},
            {"gateway", c.gateway},
            {"uid", c.uid},
            {"version", c.version},
            {"received",
             {{"search_requests", l.searchRequests},
              {"commands", commands},
              {"moves", l.moves},
              {"datagram_reboots", l.datagramReboots},
              {"tcp_reboots", l.tcpReboots},
              {"factory_defaults", l.factoryDefaults},
              {"upgrades_begun", l.handshakes},
              {"members", members},
              {"network_settings", settings},
              {"uid_written", l.uidWritten},
              {"mac_written", l.macWritten},
              {"language", l.language},
              {"video_standard", l.standard},
              {"language_list_requests", l.languageListRequests}}}};
}

nlohmann::json FleetStateJson(Fleet& fleet) {
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& d : fleet.devices()) devices.push_back(DeviceStateJson(*d));
    return {{"devices", devices}};
}

bool WriteFleetState(Fleet& fleet, const std::string& path) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        // This uses an indent of 2 and no ASCII escaping, and the replace handler substitutes
        // invalid UTF-8 in strings instead of throwing.
        out << FleetStateJson(fleet).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
        // The stream is checked after the write, and the closing brace closes the file before the
        // rename.
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace vexlor::sim

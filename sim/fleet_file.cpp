/*
 * Turns fleet-file JSON text into fleet options plus one DeviceConfig per device, with helpers
 * that map fault names and derive MAC text. ParseFleetFile parses without exceptions, then reads
 * each key with its current value as the default, so absent keys keep the FleetOptions or
 * DeviceConfig defaults. It stops at the first bad device address, block length, search fault or
 * maintenance fault. A value of the wrong JSON type makes the library throw, and that is reported
 * through the same failure path with the library's message. Ports, ownSubnetOnly, the
 * command-server settings and the move counters are not read from the file and keep their
 * defaults.
 */
#include "sim/fleet_file.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "net/ipv4.h"

namespace vexlor::sim {

std::optional<SearchFault> ParseSearchFault(const std::string& name) {
    if (name == "none") return SearchFault::None;
    if (name == "no-reply") return SearchFault::NoReply;
    if (name == "wrong-length") return SearchFault::WrongLength;
    if (name == "wrong-marker") return SearchFault::WrongMarker;
    if (name == "truncated") return SearchFault::Truncated;
    if (name == "duplicate") return SearchFault::Duplicate;
    return std::nullopt;
}

std::string MacForAddress(const std::string& ip) {
    auto b = ParseIpv4(ip).value_or(Ipv4Bytes{});
    char buf[18];
    std::snprintf(buf, sizeof buf, "02:00:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3]);
    return buf;
}

std::optional<FleetDescription> ParseFleetFile(const std::string& text, std::string* error) {
    // The error text is written only when the caller passed a pointer; either way the result is an
    // empty optional.
    auto fail = [&](const std::string& why) -> std::optional<FleetDescription> {
        if (error) *error = why;
        return std::nullopt;
    };
    // With exceptions disabled, a syntax error yields a discarded value instead of throwing, which
    // the next line checks.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    FleetDescription d;
    try {
        d.options.listenAddress = j.value("listen", d.options.listenAddress);
        d.options.broadcastAddress = j.value("broadcast", d.options.broadcastAddress);
        d.options.spread = std::chrono::milliseconds(j.value("spread_ms", 0));
        // A missing "devices" key reads as an empty array, so a file without devices parses to an
        // empty device list.
        for (const auto& e : j.value("devices", nlohmann::json::array())) {
            DeviceConfig c;
            c.ip = e.value("ip", c.ip);
            // The address is checked before the MAC is derived from it; without an "ip" key the
            // DeviceConfig default must itself parse.
            if (!ParseIpv4(c.ip)) return fail("bad device address '" + c.ip + "'");
            c.mac = e.value("mac", MacForAddress(c.ip));
            c.mask = e.value("mask", c.mask);
            c.gateway = e.value("gateway", c.gateway);
            c.type = e.value("type", c.type);
            c.version = e.value("version", c.version);
            c.uid = e.value("uid", c.uid);
            c.released = e.value("released", c.released);
            c.longReply = e.value("long", false);
            // The 96u default makes the value read as unsigned; a negative number or a non-number
            // throws and ends in the catch below.
            c.blockLength = e.value("block", 96u);
            if (c.blockLength != 96 && c.blockLength != 104)
                return fail("device block length must be 96 or 104");
            c.broadcastReply = e.value("broadcast_reply", false);
            c.replyDelayMs = e.value("delay_ms", 0);
            auto fault = ParseSearchFault(e.value("fault", std::string("none")));
            // A missing "fault" key defaults to "none", which always parses, so this message only
            // appears for a key that is present but unknown.
            if (!fault) return fail("unknown fault '" + e.value("fault", std::string()) + "'");
            c.searchFault = *fault;
            c.languages = e.value("languages", c.languages);
            c.languageSeparator = e.value("language_separator", c.languageSeparator);
            c.refuseTcp = e.value("refuse_tcp", false);
            c.ignoreNetworkSettings = e.value("ignore_network_settings", false);
            c.upgradedVersion = e.value("upgraded_version", c.upgradedVersion);
            c.restartMs = e.value("restart_ms", 0);
            for (const auto& f : e.value("maintenance_faults", nlohmann::json::array())) {
                // get<std::string> throws for a non-string entry, which the catch below reports.
                auto parsed = ParseMaintenanceFault(f.get<std::string>());
                // dump() prints the entry as JSON text, quotes included.
                if (!parsed) return fail("unknown maintenance fault '" + f.dump() + "'");
                c.faults.push_back(*parsed);
            }
            d.devices.push_back(c);
        }
    } catch (const nlohmann::json::exception& ex) {
        return fail(ex.what());
    }
    return d;
}

}  // namespace vexlor::sim

/*
 * Maps maintenance steps and fault kinds to their command-line names through two tables, and
 * parses "step:kind[:member[:delay_ms]]" text into a MaintenanceFault. The name functions and the
 * parser all scan these same tables. A new enumerator needs a table entry to be printed or parsed;
 * without one it prints as "?".
 */
#include "sim/maintenance_fault.h"

#include <sstream>

namespace vexlor::sim {

namespace {
const std::pair<MaintenanceStep, const char*> kSteps[] = {
    {MaintenanceStep::Handshake, "handshake"}, {MaintenanceStep::InstallReply, "install"},
    {MaintenanceStep::ReadyReply, "ready"},    {MaintenanceStep::ImageData, "image-data"},
    {MaintenanceStep::ImageReply, "image"},    {MaintenanceStep::LanguageList, "language-list"}};
const std::pair<FaultKind, const char*> kKinds[] = {
    {FaultKind::NoReply, "no-reply"}, {FaultKind::Close, "close"},
    {FaultKind::Status0, "status0"},  {FaultKind::UpgradeFailed, "f0"},
    {FaultKind::Slow, "slow"},        {FaultKind::BadCode, "bad-code"}};
}  // namespace

std::string MaintenanceStepName(MaintenanceStep step) {
    for (const auto& [s, name] : kSteps)
        if (s == step) return name;
    return "?";
}

std::string FaultKindName(FaultKind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind) return name;
    return "?";
}

std::optional<MaintenanceFault> ParseMaintenanceFault(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    // getline adds no empty part after a trailing colon, so "image:status0:" splits into two parts
    // and is accepted.
    for (std::string p; std::getline(ss, p, ':');) parts.push_back(p);
    // Two to four parts are required; an empty step or kind matches no table name and is rejected
    // below.
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    MaintenanceFault f;
    bool stepFound = false, kindFound = false;
    for (const auto& [s, name] : kSteps)
        if (parts[0] == name) f.step = s, stepFound = true;
    for (const auto& [k, name] : kKinds)
        if (parts[1] == name) f.kind = k, kindFound = true;
    if (!stepFound || !kindFound) return std::nullopt;
    try {
        // stoi reads leading digits, so "2x" gives 2. Non-numeric or out-of-range text throws and
        // is rejected. Omitted fields keep member -1 (every one) and delay 0.
        if (parts.size() > 2) f.member = std::stoi(parts[2]);
        if (parts.size() > 3) f.delayMs = std::stoi(parts[3]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return f;
}

}  // namespace vexlor::sim

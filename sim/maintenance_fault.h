#pragma once
// How a simulated device misbehaves in the maintenance conversation, step by step.
#include <optional>
#include <string>
#include <vector>

namespace vexlor::sim {

enum class MaintenanceStep {
    Handshake,     // the reply to 0xD7
    InstallReply,  // the reply after the install description's data
    ReadyReply,    // the reply to 0xC7 (ready for an image)
    ImageData,     // the image's data (Close: closes without reading it)
    ImageReply,    // the reply after an image's data
    LanguageList,  // the reply to 0xA4
};

enum class FaultKind {
    NoReply,        // stays silent until the tool gives up and closes
    Close,          // closes the connection without a reply
    Status0,        // replies with status byte 0
    UpgradeFailed,  // replies 0xF0
    Slow,           // replies normally after delayMs
    BadCode,        // replies with code 0x05
};

struct MaintenanceFault {
    MaintenanceStep step = MaintenanceStep::ImageReply;
    FaultKind kind = FaultKind::NoReply;
    int member = -1;  // package member number (0: install description); -1: every one
    int delayMs = 0;  // for Slow
};

// "step:kind[:member[:delay_ms]]", e.g. "image:status0:2", "handshake:slow:-1:1500".
std::optional<MaintenanceFault> ParseMaintenanceFault(const std::string& text);
std::string MaintenanceStepName(MaintenanceStep step);
std::string FaultKindName(FaultKind kind);

}  // namespace vexlor::sim

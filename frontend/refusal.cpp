/*
 * Gives each refusal kind the spelling of its enumerator, so tests and logs can compare refusals
 * across front ends by name.
 */
#include "frontend/refusal.h"

namespace vexlor::frontend {

const char* RefusalName(RefusalKind kind) {
    // Every enumerator has its own case and no default, so a compiler warning about unhandled
    // enumeration values can point out a new kind that has no name yet.
    switch (kind) {
        case RefusalKind::None:
            return "None";
        case RefusalKind::NoAdapter:
            return "NoAdapter";
        case RefusalKind::NoDeviceTicked:
            return "NoDeviceTicked";
        case RefusalKind::NothingToDo:
            return "NothingToDo";
        case RefusalKind::PackagePathTooLong:
            return "PackagePathTooLong";
        case RefusalKind::BadPackage:
            return "BadPackage";
        case RefusalKind::FieldsBlank:
            return "FieldsBlank";
        case RefusalKind::InvalidField:
            return "InvalidField";
        case RefusalKind::GatewayOutsideSubnet:
            return "GatewayOutsideSubnet";
        case RefusalKind::AddressForOneDevice:
            return "AddressForOneDevice";
        case RefusalKind::AddressNotAllowed:
            return "AddressNotAllowed";
        case RefusalKind::AddressTaken:
            return "AddressTaken";
        case RefusalKind::DeviceNotFound:
            return "DeviceNotFound";
        case RefusalKind::SharedAddress:
            return "SharedAddress";
        case RefusalKind::BatchRunning:
            return "BatchRunning";
        case RefusalKind::NoTemporaryAddress:
            return "NoTemporaryAddress";
        case RefusalKind::InvalidUid:
            return "InvalidUid";
        case RefusalKind::InvalidMac:
            return "InvalidMac";
    }
    // Reached only for a value outside the enumeration, such as an integer cast to RefusalKind;
    // the caller gets a fixed placeholder instead of a null pointer.
    return "?";
}

}  // namespace vexlor::frontend

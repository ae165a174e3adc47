#pragma once
// Why a front end may not do what it was asked, decided once for every front end: the kind,
// which tests and tables compare across front ends, and the text in the interface language,
// which a window shows in a message box and the command line prints.
#include <string>

namespace vexlor::frontend {

enum class RefusalKind {
    None,
    NoAdapter,
    NoDeviceTicked,
    NothingToDo,           // an upgrade with no package, language or video standard
    PackagePathTooLong,    // the path does not fit the request record
    BadPackage,            // the package fails its check
    FieldsBlank,           // the IP group's mask or gateway is blank (batch IP change)
    InvalidField,          // a filled field that is not an address
    GatewayOutsideSubnet,  // temporary addresses would be out of reach
    AddressForOneDevice,   // a typed address for several devices
    AddressNotAllowed,     // a typed address no device may have on this adapter
    AddressTaken,          // a typed address that another listed device has
    DeviceNotFound,        // a named device did not answer the search
    SharedAddress,         // an address that several devices answer at: name one by its MAC
    BatchRunning,          // a job of the last batch still runs
    NoTemporaryAddress,    // no free temporary address for the device
    InvalidUid,            // a typed UID that cannot be written (empty)
    InvalidMac,            // a typed MAC that cannot be written (characters, length)
};

struct Refusal {
    RefusalKind kind = RefusalKind::None;
    std::string text;

    explicit operator bool() const { return kind != RefusalKind::None; }
};

// The kind's name as tests and logs print it ("NothingToDo").
const char* RefusalName(RefusalKind kind);

}  // namespace vexlor::frontend

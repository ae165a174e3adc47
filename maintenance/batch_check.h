#pragma once
// What a batch command refuses before anything is sent, as the main window and the command
// line check it: the fields of the "Modify IP" group, the adapter, the package path.
//
// Blank fields are empty texts. The IP change keeps the order of its fixed messages (no
// device ticked, then mask or gateway blank); then, for every type: an adapter is needed;
// a field that is filled must be a valid address; the gateway (the source of temporary
// addresses) must lie in the adapter's subnet; a typed address may go to one device only;
// the package path must fit the request.
#include <cstddef>
#include <string>
#include <string_view>

#include "discovery/net_card_info.h"

namespace vexlor {

struct BatchFields {
    int updateType = 0;
    std::string ip;       // field 1008: the address of every device (not for an upgrade)
    std::string mask;     // field 1009
    std::string gateway;  // field 1023
    std::string packagePath;
    size_t tickedCount = 0;
};

// The message to show (empty: the batch may run). `adapter` is null when there is none.
std::string CheckBatchFields(const BatchFields& fields, const NetCardEntry* adapter,
                             int uiLanguage);

// Why a device may not be given `ip` from this adapter (empty: it may): not an address, a
// number that is 0, the network or broadcast address of the adapter's subnet, outside that
// subnet, or the adapter's own address. English texts (the command line's).
std::string CheckNewAddress(std::string_view ip, const NetCardEntry& adapter);

// "Setting fails, the [Gateway] ... is not a valid address!" in the interface language.
std::string InvalidGatewayText(std::string_view gateway, int uiLanguage);

// Whether a package path fits the request record (szFilePath holds 259 bytes and a NUL).
bool PackagePathFits(std::string_view path);
// The message for a path that does not fit, in the interface language.
std::string PackagePathTooLongText(int uiLanguage);

}  // namespace vexlor

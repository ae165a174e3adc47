#pragma once
// The address and path checks that a batch's refusals are made of (frontend/batch_order.h
// puts them together for every front end).
#include <cstddef>
#include <string>
#include <string_view>

#include "discovery/net_card_info.h"

namespace vexlor {

// Why a device may not be given `ip` from this adapter (empty: it may): not an address, a
// number that is 0, the network or broadcast address of the adapter's subnet, outside that
// subnet, or the adapter's own address. English texts (the command line's).
std::string CheckNewAddress(std::string_view ip, const NetCardEntry& adapter);

// "Setting fails, the [<field>] ... is not a valid address!" in the interface language.
std::string InvalidFieldText(int uiLanguage, std::string_view zhName, std::string_view enName,
                             std::string_view value);
// "Setting fails, the [Gateway] ... is not a valid address!" in the interface language.
std::string InvalidGatewayText(std::string_view gateway, int uiLanguage);

// Whether a package path fits the request record (szFilePath holds 259 bytes and a NUL).
bool PackagePathFits(std::string_view path);
// The message for a path that does not fit, in the interface language.
std::string PackagePathTooLongText(int uiLanguage);

}  // namespace vexlor

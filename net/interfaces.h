#pragma once
// The operating system's view of local interfaces, for tying a socket to an adapter.
#include <string>
#include <string_view>

namespace vexlor {

// Name of the interface that holds this local IPv4 address ("eth0"), empty if none.
std::string InterfaceNameForAddress(std::string_view ip);
// Index of that interface (0 if none).
unsigned InterfaceIndexForAddress(std::string_view ip);

}  // namespace vexlor

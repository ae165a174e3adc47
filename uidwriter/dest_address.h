#pragma once
// The temporary address a UID writer job moves a device to before writing its identity: the
// device's address up to and including its last '.', then 206 + the device's list row.
//
// The checked form never hands out an address above .254, nor one that another listed device,
// the adapter, the gateway or a running job uses: it then takes the next free address of .206
// to .254. Only when none is free is the device refused: it gets no identity in that pass and
// is reported; its workbook row stays in the pool.
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor {

inline constexpr int kUidDestBase = 206;
inline constexpr int kUidDestLast = 254;

// The address as formed from the rule alone (the number may exceed 255), at most 31 characters.
std::string UidDestAddress(std::string_view deviceIp, size_t row);

struct DestAddress {
    std::string address;  // empty when refused
    std::string refusal;  // why, when refused
};

// The address for list row `row` of `devices`, or a refusal. `taken` lists further addresses
// that are in use (the adapter's, the gateway, the temporary addresses of running jobs and of
// the devices planned before this one in the same pass). A device whose own address lies
// outside the adapter's subnet (`adapterIp`, `adapterMask`; both empty: not known) is given
// one formed from the adapter's address instead: its own subnet cannot be reached from there.
DestAddress CheckedUidDestAddress(const std::vector<CamInfo>& devices, size_t row,
                                  const std::vector<std::string>& taken,
                                  std::string_view adapterIp = {},
                                  std::string_view adapterMask = {});

// Whether `ip` lies outside the adapter's subnet; false when the adapter is not known.
bool OutsideSubnet(std::string_view ip, std::string_view adapterIp, std::string_view adapterMask);

}  // namespace vexlor

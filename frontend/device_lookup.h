#pragma once
// Finding the devices a user names (by MAC or by address) among the devices a search listed.
// A MAC names one device; an address names every device that holds it, so an address that
// several devices answer at is refused with their MACs: a command must never reach whichever
// of them a connection happens to find.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/cam_info.h"
#include "frontend/refusal.h"

namespace vexlor::frontend {

struct Lookup {
    std::vector<size_t> rows;       // each named device once, in the order named
    std::vector<Refusal> refusals;  // one per name that names no device or several
};

// Each name once (a MAC in either case, an address as typed), in the order given.
std::vector<std::string> DistinctNames(const std::vector<std::string>& names);

// `searchedFrom` is the adapter's address, for the texts. Texts in `uiLanguage`.
Lookup LookUpDevices(const std::vector<CamInfo>& devices, const std::vector<std::string>& names,
                     std::string_view searchedFrom, int uiLanguage);

// The rows whose device has this MAC (either case): at most one in a list merged by MAC.
std::vector<size_t> RowsWithMac(const std::vector<CamInfo>& devices, std::string_view mac);

// The same, from an index built once per list: a window's timer finds the rows of a batch's
// 20 devices without a walk of 10,000 rows on every tick.
class RowsByMac {
  public:
    RowsByMac() = default;
    explicit RowsByMac(const std::vector<CamInfo>& devices);
    std::vector<size_t> rowsWith(std::string_view mac) const;

  private:
    std::unordered_multimap<std::string, size_t> m_rows;  // by MacKey
};

}  // namespace vexlor::frontend

#pragma once
// The upgrade package check: a tar archive whose first member is "Install.xml", followed by
// at most 10 flash images. The walk fills the member table that the transfer sends from.
//
// Read of each 512-byte header: name (0, NUL-terminated), size (124, octal text), type flag
// (156) and magic (257, "ustar"). Members follow in archive order; their data starts right
// after the header and is padded to a multiple of 512. Entries that only describe the next
// member (pax 'x'/'g', GNU long names 'L'/'K') are not members: their name, if any, is taken
// over, so archives of GNU tar (ustar, gnu, pax), bsdtar and Python's tarfile read alike.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

inline constexpr size_t kMaxPackageMembers = 11;
inline constexpr int kKindInstall = 0;
inline constexpr int kKindUnknown = 11;

struct PackageMember {
    int32_t present = 0;
    int32_t kind = 0;
    int64_t dataOffset = 0;
    int64_t size = 0;
    std::string name;
};

struct PackageCheck {
    bool valid = false;
    std::array<PackageMember, kMaxPackageMembers> members{};
    size_t count = 0;                // members in the table
    std::vector<std::string> lines;  // what the check reports, one line each
};

// Position of the name in the image name list, kKindUnknown when it is not there.
int MemberKind(std::string_view name);

// Reads up to n bytes at offset into out; returns how many came.
using PackageReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;

PackageCheck CheckPackageBytes(const PackageReader& read, uint64_t fileSize,
                               std::string_view pathForLines);
PackageCheck CheckUpgradePackage(const std::string& path);

}  // namespace vexlor

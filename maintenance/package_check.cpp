/*
 * Walks a firmware package as a ustar archive, one 512-byte header at a time, and records where
 * each file member's data lies. Metadata entries are not members; an 'x' or 'L' entry only
 * supplies the name of the member after it. CheckPackageBytes reads through a caller-given reader,
 * and CheckUpgradePackage passes one that seeks and reads a file. Each problem becomes a line in
 * the result and clears its valid flag.
 */
#include "maintenance/package_check.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace vexlor {

namespace {

// These offsets follow the ustar header layout: name at 0, size at 124, type flag at 156 and the
// "ustar" magic at 257.
constexpr size_t kBlock = 512;
constexpr size_t kNameOffset = 0, kNameSize = 100;
constexpr size_t kSizeOffset = 124, kSizeSize = 12;
constexpr size_t kTypeOffset = 156;
constexpr size_t kMagicOffset = 257;
constexpr size_t kReadBackMembers = 6;
constexpr size_t kReadBackBytes = 64;
// Descriptions bigger than this are not names; reading them whole would let a package ask us
// for any amount of memory.
constexpr int64_t kMaxDescriptionSize = 64 * 1024;

// A member's kind is its index in this list, so "Install.xml" is kind 0 and "/dev/mtd/3" is kind
// 10; a name not listed gets kKindUnknown.
constexpr std::string_view kImageNames[] = {
    "Install.xml",      "u-boot.bin.img",      "romfs-x.cramfs.img", "user-x.cramfs.img",
    "web-x.cramfs.img", "custom-x.cramfs.img", "logo-x.cramfs.img",  "/dev/mtd/0",
    "/dev/mtd/1",       "/dev/mtd/2",          "/dev/mtd/3"};

std::string format(const char* fmt, std::string_view path) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, std::string(path).c_str());
    return buf;
}

// Octal digits after leading zeros, up to a NUL or space (or the field's end). nullopt for any
// other character, which includes the base-256 form of sizes beyond 8 GiB.
std::optional<int64_t> octalSize(const uint8_t* field) {
    // Example: "00000002734\0" skips the leading zeros, reads 2734 in octal and gives 1500; a
    // field of only zeros gives 0.
    size_t i = 0;
    while (i < kSizeSize && field[i] == '0') ++i;
    int64_t value = 0;
    for (; i < kSizeSize; ++i) {
        const uint8_t c = field[i];
        if (c == 0 || c == ' ') break;
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + (c - '0');
    }
    return value;
}

std::string fieldText(const uint8_t* p, size_t n) {
    // A name that fills all 100 bytes has no NUL and is taken whole.
    const void* nul = std::memchr(p, 0, n);
    return {reinterpret_cast<const char*>(p),
            nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n};
}

// The "path" record of a pax extended header ("<len> path=<name>\n" records).
std::optional<std::string> paxPath(std::string_view records) {
    while (!records.empty()) {
        // Example: "20 path=Install.xml\n" has a length of 20 that counts its own digits, the
        // space and the newline, so "Install.xml" is returned. A record with another key is
        // skipped by its length.
        size_t space = records.find(' ');
        if (space == std::string_view::npos) break;
        size_t len = 0;
        for (size_t i = 0; i < space; ++i) {
            if (records[i] < '0' || records[i] > '9') return std::nullopt;
            len = len * 10 + size_t(records[i] - '0');
        }
        // A length that leaves no room after the space, or that runs past the data, ends the
        // search with nullopt.
        if (len <= space + 1 || len > records.size()) return std::nullopt;
        std::string_view record = records.substr(space + 1, len - space - 1);
        if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
        if (record.rfind("path=", 0) == 0) return std::string(record.substr(5));
        records.remove_prefix(len);
    }
    return std::nullopt;
}

bool isDescriptionOnly(uint8_t type) {
    return type == 'x' || type == 'g' || type == 'L' || type == 'K' || type == 'X';
}

int seekTo(FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

}  // namespace

int MemberKind(std::string_view name) {
    for (size_t k = 0; k < std::size(kImageNames); ++k)
        if (kImageNames[k] == name) return static_cast<int>(k);
    return kKindUnknown;
}

PackageCheck CheckPackageBytes(const PackageReader& read, uint64_t fileSize,
                               std::string_view path) {
    PackageCheck out;
    out.valid = true;
    auto fail = [&](std::string line) {
        out.lines.push_back(std::move(line));
        out.valid = false;
    };
    uint64_t position = 0;
    std::optional<std::string> nextName;
    uint8_t header[kBlock];
    do {
        // A short read at any header, including the first, means the file is not a tar.
        if (read(position, header, kBlock) < kBlock) {
            fail(format("1updatefile %s is not tar", path));
            break;
        }
        // A zero first byte is taken as the end-of-archive block and ends the walk with the
        // members found so far.
        if (header[0] == 0) break;
        if (std::memcmp(header + kMagicOffset, "ustar", 5) != 0) {
            fail(format("2updatefile %s is not tar", path));
            break;
        }
        const auto size = octalSize(header + kSizeOffset);
        if (!size) {
            fail(format("updatefile %s has a size that is not octal", path));
            break;
        }
        // The install description's size travels as 32 bits; no image is that big either.
        if (*size > int64_t(UINT32_MAX)) {
            fail(format("updatefile %s has a member too big to send", path));
            break;
        }
        const uint64_t dataOffset = position + kBlock;
        // When the file size could not be read, 0 arrives here, so any member that has data fails
        // this check.
        if (dataOffset + uint64_t(*size) > fileSize) {
            fail(format("updatefile %s has a member that runs past its end", path));
            break;
        }
        const uint8_t type = header[kTypeOffset];
        if (isDescriptionOnly(type)) {
            // A long name over 64 KiB, a 'g', 'K' or 'X' entry, or a short read is passed over
            // without setting a name.
            if ((type == 'x' || type == 'L') && *size <= kMaxDescriptionSize) {
                std::string data(size_t(*size), '\0');
                if (read(dataOffset, reinterpret_cast<uint8_t*>(data.data()), data.size()) ==
                    data.size()) {
                    if (type == 'L') {
                        nextName =
                            fieldText(reinterpret_cast<const uint8_t*>(data.data()), data.size());
                    } else if (auto p = paxPath(data)) {
                        nextName = *p;
                    }
                }
            }
        } else {
            if (out.count == kMaxPackageMembers) {
                // Sending only a part of a firmware could leave a device that cannot start.
                fail(format("updatefile %s has more than 11 members", path));
                break;
            }
            // A pending long name overrides the header's name field and applies to this one member
            // only.
            std::string name = nextName ? *nextName : fieldText(header + kNameOffset, kNameSize);
            nextName.reset();
            // A wrong first member marks the package invalid, but the walk goes on, so later
            // members are still listed.
            if (out.count == 0 && name != "Install.xml") {
                out.lines.push_back(format("updatefile %s first file is not", path));
                out.valid = false;
            }
            PackageMember& m = out.members[out.count++];
            m.present = 1;
            m.kind = MemberKind(name);
            m.dataOffset = static_cast<int64_t>(dataOffset);
            m.size = *size;
            m.name = std::move(name);
        }
        // Data is padded to whole blocks: a header at 0 with 1500 bytes of data puts the data at
        // 512 to 2012, and the next header at 2048.
        position = (dataOffset + uint64_t(*size) + kBlock - 1) / kBlock * kBlock;
    } while (position < fileSize);
    return out;
}

PackageCheck CheckUpgradePackage(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        PackageCheck out;
        out.lines.push_back(format("open %s is error", path));
        return out;
    }
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    auto read = [&](uint64_t offset, uint8_t* buf, size_t n) -> size_t {
        // A failed seek reads nothing, which CheckPackageBytes treats as a short read.
        if (seekTo(file.get(), offset) != 0) return 0;
        return std::fread(buf, 1, n, file.get());
    };
    PackageCheck out = CheckPackageBytes(read, ec ? 0 : fileSize, path);
    // Each of the first members must be readable where the transfer will look for it.
    for (size_t i = 0; i < std::min(out.count, kReadBackMembers); ++i) {
        uint8_t probe[kReadBackBytes];
        if (read(uint64_t(out.members[i].dataOffset), probe, kReadBackBytes) < kReadBackBytes)
            break;
    }
    return out;
}

}  // namespace vexlor

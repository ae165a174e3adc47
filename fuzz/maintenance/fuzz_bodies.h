/*
 * Holds two fuzz bodies. WalkTar feeds the input to the package checker through a bounded reader
 * and traps if the member count or any member's data range falls outside the input.
 * HandleDeviceReply splits the input into a wanted language name and a reply, interprets the
 * reply, and traps if a language found in a language list has a negative position.
 */
#pragma once
// What the fuzz targets run, shared with the test that replays the kept inputs.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "maintenance/command_codec.h"
#include "maintenance/package_check.h"

namespace vexlor::fuzz {

inline void WalkTar(const uint8_t* data, size_t size) {
    // Copies at most what remains after `offset`; an offset at or past the end reads 0 bytes.
    auto read = [&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        if (offset >= size) return 0;
        const size_t k = n < size - offset ? n : size_t(size - offset);
        std::memcpy(out, data + offset, k);
        return k;
    };
    const PackageCheck c = CheckPackageBytes(read, size, "fuzz.tar");
    if (c.count > kMaxPackageMembers) __builtin_trap();
    for (size_t i = 0; i < c.count; ++i) {
        const PackageMember& m = c.members[i];
        if (m.dataOffset < 0 || m.size < 0 || uint64_t(m.dataOffset + m.size) > size)
            __builtin_trap();
    }
}

// The first byte splits the input: a wanted language name, then the device's reply.
inline void HandleDeviceReply(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // For example, size 5 with data[0] = 40 gives a length of 7, capped to 4, which leaves an
    // empty reply.
    const size_t nameLength = data[0] % 33;
    const size_t take = nameLength < size - 1 ? nameLength : size - 1;
    const std::string_view wanted(reinterpret_cast<const char*>(data + 1), take);
    const std::span<const uint8_t> reply(data + 1 + take, size - 1 - take);
    const ReplyVerdict v = InterpretReply(reply);
    if (v.kind == ReplyKind::LanguageList) {
        const std::string_view list = LanguageListText(reply);
        if (auto at = FindLanguageInList(list, wanted); at && *at < 0) __builtin_trap();
    }
    (void)IsInterpretedReplyCode(reply.empty() ? 0 : reply[0]);
}

}  // namespace vexlor::fuzz

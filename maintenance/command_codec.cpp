/*
 * Builds the 32-byte command header and each command's payload as zero-filled byte arrays, and
 * reads replies. Byte 0 and byte 8 of a reply pick its verdict, and a language list reply yields
 * its text and the position of a name in it. Multi-byte numbers go out most significant byte
 * first.
 */
#include "maintenance/command_codec.h"

#include <algorithm>
#include <cstring>

#include "maintenance/result_codes.h"

namespace vexlor {

namespace {
// Most significant byte first, so 0x00000104 gives 00 04 01 04 only if misread; it gives 00 00 01
// 04.
void putBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Indexes past the end read as 0, so a short reply never reads out of bounds and has status 0.
uint8_t byteAt(std::span<const uint8_t> bytes, size_t i) {
    return i < bytes.size() ? bytes[i] : 0;
}
}  // namespace

CommandHeader BuildCommandHeader(uint8_t code) {
    CommandHeader h{};
    h[0] = code;
    // Only these codes set a length or marker byte; every other code leaves bytes 1..31 zero.
    switch (code) {
        case kCmdSetNetwork:
            h[4] = 0x10;
            break;
        case kCmdWriteMac:
            h[4] = 0x12;
            break;
        case kCmdSetStandard:
        case kCmdSetLanguage:
            h[4] = 0x04;
            break;
        case kCmdWriteUid:
            h[4] = 0x20;
            break;
        case kCmdProtocolVersion:
            h[7] = 0x08;
            break;
        case kCmdLanguageList:
            h[8] = kLanguageListMarker;
            break;
        default:
            break;
    }
    return h;
}

std::array<uint8_t, 16> BuildNetworkPayload(const Ipv4Bytes& ip, const Ipv4Bytes& mask,
                                            const Ipv4Bytes& gateway) {
    // Bytes 12..15 stay zero.
    std::array<uint8_t, 16> p{};
    std::copy(ip.begin(), ip.end(), p.begin());
    std::copy(mask.begin(), mask.end(), p.begin() + 4);
    std::copy(gateway.begin(), gateway.end(), p.begin() + 8);
    return p;
}

std::array<uint8_t, 32> BuildProtocolVersionPayload() {
    std::array<uint8_t, 32> p{};
    constexpr std::string_view kVersion = "1.0.0.0";
    std::copy(kVersion.begin(), kVersion.end(), p.begin());
    return p;
}

std::array<uint8_t, 8> BuildFileAttrPayload(uint32_t kind, uint32_t size) {
    std::array<uint8_t, 8> p{};
    putBigEndian(p.data(), kind);
    putBigEndian(p.data() + 4, size);
    return p;
}

std::array<uint8_t, 32> BuildCodePayload(int32_t code) {
    std::array<uint8_t, 32> p{};
    // The code fills bytes 0..3, and byte 4 carries 0x04.
    putBigEndian(p.data(), static_cast<uint32_t>(code));
    p[4] = 0x04;
    return p;
}

std::array<uint8_t, 32> BuildUidPayload(std::string_view uid) {
    std::array<uint8_t, 32> p{};
    std::copy_n(uid.begin(), std::min(uid.size(), p.size()), p.begin());
    return p;
}

std::array<uint8_t, 18> BuildMacPayload(std::string_view mac) {
    std::array<uint8_t, 18> p{};
    // At most 17 characters are copied, so byte 17 is always NUL.
    std::copy_n(mac.begin(), std::min(mac.size(), p.size() - 1), p.begin());
    return p;
}

bool IsInterpretedReplyCode(uint8_t code) {
    return code >= 0x10 && code <= 0xF0;
}

ReplyVerdict InterpretReply(std::span<const uint8_t> reply) {
    const uint8_t code = byteAt(reply, 0);
    // Any nonzero status byte counts as success.
    const bool status = byteAt(reply, 8) != 0;
    auto statusReply = [&](int refusal) {
        return status ? ReplyVerdict{ReplyKind::Accepted, kResultOk}
                      : ReplyVerdict{ReplyKind::Refused, refusal};
    };
    switch (code) {
        case 0x10:
        case 0xB1:
        case 0xD1:
            return {ReplyKind::Accepted, kResultOk};
        case 0xB4:
            return {ReplyKind::LanguageList, kResultOk};
        case 0xBA:
            return statusReply(kResultReplyBA);
        case 0xD7:
            return statusReply(kResultProtocolVersion);
        case 0xD8:
            return statusReply(kResultPackageVersion);
        case 0xDA:
            return statusReply(kResultReplyDA);
        // The device says the image was not written: a failure, never a success.
        case 0xF0:
            return {ReplyKind::UpgradeFailed, kResultUpgradeFailed};
        default:
            // These carry kResultOk, so only the kind tells them apart from an accepted reply.
            return {ReplyKind::BadCommand, kResultOk};
    }
}

// Each '|' or '&&' closes a name. For "en|fr|" and "fr", the '|' at 2 closes "en" (count 0) and
// the '|' at 5 closes "fr", which returns 1. Text after the last separator is never compared.
std::optional<int> FindLanguageInList(std::string_view list, std::string_view wanted) {
    int count = 0;
    size_t start = 0;
    for (size_t i = 0; i < list.size();) {
        size_t sepLength = 0;
        if (list[i] == '|') {
            sepLength = 1;
        } else if (list.compare(i, 2, "&&") == 0) {
            sepLength = 2;
        }
        if (sepLength == 0) {
            ++i;
            continue;
        }
        if (list.substr(start, i - start) == wanted) return count;
        ++count;
        i += sepLength;
        start = i;
    }
    return std::nullopt;
}

std::string_view LanguageListText(std::span<const uint8_t> reply) {
    // A reply of 32 bytes or fewer has no text.
    if (reply.size() <= kLanguageTextOffset) return {};
    const char* text = reinterpret_cast<const char*>(reply.data()) + kLanguageTextOffset;
    const size_t room = reply.size() - kLanguageTextOffset;
    // Without a NUL, the text runs to the end of the reply.
    const void* nul = std::memchr(text, 0, room);
    return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room};
}

}  // namespace vexlor

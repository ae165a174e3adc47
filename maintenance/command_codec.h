#pragma once
// The TCP maintenance commands: the 32-byte header, the payloads and the reading of a device's
// reply. Pure functions over bytes.
//
// Header (32 bytes): 0 command code | 1..3 zero | 4..7 length | 8 zero (0x14 for 0xA4) | rest 0
//
// code  meaning                 bytes 4..7     payload after the header        reply
// 0x60  factory default         00 00 00 00    -                               -
// 0xA4  language list           00 00 00 00    -                               <= 1024 bytes
// 0xC1  set network             10 00 00 00    ip, mask, gateway (4 each), 0   -
// 0xC7  ready for next image    00 00 00 00    -                               <= 128 bytes
// 0xD0  write MAC               12 00 00 00    18 bytes MAC text + NUL         -
// 0xD4  video standard          04 00 00 00    32: code BE, 04 00 00 00, 0     -
// 0xD5  menu language           04 00 00 00    32: code BE, 04 00 00 00, 0     -
// 0xD6  reboot                  00 00 00 00    -                               -
// 0xD7  protocol version        00 00 00 08    32: "1.0.0.0" NUL, zeros        <= 128 bytes
// 0xD8  install description     00 00 00 00    8: kind BE, size BE             after the data
// 0xDB  write UID               20 00 00 00    32 bytes UID text, NUL-padded   -
//
// The length bytes are the device's expectation, not always the payload's size (0xD4, 0xD5,
// 0xD7 send 32 bytes).
//
// Reply: byte 0 code, byte 8 status (nonzero: success); a language list carries text from 32.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "net/ipv4.h"

namespace vexlor {

enum CommandCode : uint8_t {
    kCmdFactoryDefault = 0x60,
    kCmdLanguageList = 0xA4,
    kCmdSetNetwork = 0xC1,
    kCmdReadyUpgrade = 0xC7,
    kCmdWriteMac = 0xD0,
    kCmdSetStandard = 0xD4,
    kCmdSetLanguage = 0xD5,
    kCmdReboot = 0xD6,
    kCmdProtocolVersion = 0xD7,
    kCmdInstallAttr = 0xD8,
    kCmdWriteUid = 0xDB,
};

inline constexpr size_t kCommandHeaderSize = 32;
inline constexpr size_t kReplySize = 128;
inline constexpr size_t kLanguageReplySize = 1024;
inline constexpr size_t kLanguageTextOffset = 32;
inline constexpr uint8_t kLanguageListMarker = 0x14;
inline constexpr uint16_t kCommandPort = 10002;
inline constexpr size_t kMaxPiece = 1500;  // the most bytes of image data in one send

using CommandHeader = std::array<uint8_t, kCommandHeaderSize>;

CommandHeader BuildCommandHeader(uint8_t code);
std::array<uint8_t, 16> BuildNetworkPayload(const Ipv4Bytes& ip, const Ipv4Bytes& mask,
                                            const Ipv4Bytes& gateway);
std::array<uint8_t, 32> BuildProtocolVersionPayload();
std::array<uint8_t, 8> BuildFileAttrPayload(uint32_t kind, uint32_t size);
// Payload of 0xD4 and 0xD5.
std::array<uint8_t, 32> BuildCodePayload(int32_t code);
// The first 32 bytes of the UID; no NUL when it has 32 characters or more.
std::array<uint8_t, 32> BuildUidPayload(std::string_view uid);
std::array<uint8_t, 18> BuildMacPayload(std::string_view mac);

// Only replies with a code from 0x10 to 0xF0 are interpreted; others are bad commands.
bool IsInterpretedReplyCode(uint8_t code);

enum class ReplyKind {
    Accepted,       // 0x10, 0xB1, 0xD1, or a status reply with a nonzero status
    Refused,        // a status reply (0xBA, 0xD7, 0xD8, 0xDA) with status 0
    LanguageList,   // 0xB4
    UpgradeFailed,  // 0xF0
    BadCommand,     // any other code
};

struct ReplyVerdict {
    ReplyKind kind;
    int result;  // the result code this reply alone gives
};

// A reply shorter than 9 bytes reads as zeros past its end.
ReplyVerdict InterpretReply(std::span<const uint8_t> reply);

// Position of `wanted` among the names of a language list ("a|b|" or "a&&b&&"): each name
// ends at a separator; text after the last separator is not a name.
std::optional<int> FindLanguageInList(std::string_view list, std::string_view wanted);
// The text of a language list reply: from byte 32 up to the first NUL.
std::string_view LanguageListText(std::span<const uint8_t> reply);

}  // namespace vexlor

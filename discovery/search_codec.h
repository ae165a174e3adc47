#pragma once
// Search datagrams: the 32-byte requests 0xA3/0xA4 and the replies 0xB3, 0xC3, 0xB4, 0xC4.
// Pure functions over bytes; multi-byte numbers are little-endian.
//
// Request (32 bytes)          | Reply header (first 32 bytes of every reply)
//  0   code 0xA3 / 0xA4       |  0   reply code
//  1   0x01                   |  2   T: bytes from the MAC text to the date text (B4, C4)
//  16  marker 0x02 / 0x85     |  4   L: device block length, u32 (checked for B3: 96 or 104)
//  rest 0                     |  16  marker (B3 must carry 0x02)
//
// Device block, short form (B3: L bytes, B4: 96): version[24] ip[4]@24 mask[4]@28 gw[4]@32
// Device block, long form (C3, C4: 152 bytes): version[64] text[16]@64 ip@80 mask@84 gw@88
//
// Reply | UID      | block           | MAC[17]  | type[3]      | date text
// B3    | -        | short @32, L    | @32+L    | @32+L+17     | -
// C3    | -        | long @32        | @184     | @201         | -
// B4    | 32 @32   | short(96) @64   | @160     | @177         | @160+T, N-160-T bytes (max 32)
// C4    | 32 @32   | long @64        | @216     | @233         | @216+T, N-216-T bytes (max 32)
//
// A datagram shorter than its layout reads as zeros past its end; bytes past 1024 are not read.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor {

inline constexpr uint8_t kSearchRequestMain = 0xA3;
inline constexpr uint8_t kSearchRequestUid = 0xA4;
inline constexpr uint8_t kReplyB3 = 0xB3;
inline constexpr uint8_t kReplyC3 = 0xC3;
inline constexpr uint8_t kReplyB4 = 0xB4;
inline constexpr uint8_t kReplyC4 = 0xC4;
inline constexpr size_t kSearchRequestSize = 32;
inline constexpr size_t kReceiveBufferSize = 1024;
inline constexpr size_t kShortBlockSize = 96;
inline constexpr size_t kShortBlockSizeLong = 104;
inline constexpr size_t kLongBlockSize = 152;

using SearchRequest = std::array<uint8_t, kSearchRequestSize>;

// 0xA3 carries marker 0x02, 0xA4 marker 0x85.
SearchRequest BuildSearchRequest(uint8_t requestCode);

struct DecodedReply {
    uint8_t code;
    CamInfo info;
};

// The record a reply describes, or nothing for a code other than B3/C3/B4/C4, for a B3
// reply with a bad length field or marker, and for a reply whose MAC text is not a MAC (a
// cut reply would otherwise become a row that every MAC-addressed command reaches wrongly).
std::optional<DecodedReply> DecodeSearchReply(std::span<const uint8_t> datagram);

// A MAC as devices report it: six two-digit hexadecimal groups (either case) split by ':'.
bool IsMacText(std::string_view text);

// Release date from a date text "YYYY-MM-DD hh:mm:ss" (fixed positions, separators ignored).
void ParseReleaseDate(std::span<const uint8_t> dateText, CamInfo& info);

// What a device puts into a reply; used by the simulator and by tests.
struct ReplyContent {
    uint8_t code = kReplyB3;
    uint32_t blockLength = kShortBlockSize;  // B3 only: 96 or 104 (other values make it invalid)
    uint8_t marker = 0x02;
    std::string version;
    std::string blockText;  // the long block's 16-byte text
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 4> mask{};
    std::array<uint8_t, 4> gateway{};
    std::string mac;
    std::string devType;
    std::string uid;
    std::string date;  // "YYYY-MM-DD hh:mm:ss" or empty
};

std::vector<uint8_t> EncodeSearchReply(const ReplyContent& content);

}  // namespace vexlor

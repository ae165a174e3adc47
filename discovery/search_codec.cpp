/*
 * Turns search requests and replies to and from bytes. DecodeSearchReply copies a datagram into a
 * zero-padded ReplyView and picks a layout by the code in byte 0. It reads text and addresses at
 * that layout's offsets into a CamInfo, and keeps the result only if the MAC text passes
 * IsMacText. EncodeSearchReply writes the same layouts from a ReplyContent, putting each field
 * where the decoder looks for it, so the two can be checked against each other.
 */
#include "discovery/search_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace vexlor {

namespace {

// A zero-padded copy of the received bytes, so every fixed offset can be read safely.
struct ReplyView {
    // Zeroed at construction, so bytes past the datagram read as 0 and a cut reply gives empty
    // text instead of stale data.
    std::array<uint8_t, kReceiveBufferSize> bytes{};
    // Bytes actually received, capped at the buffer size; readDate uses it to tell whether any
    // date text arrived.
    size_t size = 0;

    explicit ReplyView(std::span<const uint8_t> datagram)
        : size(std::min(datagram.size(), kReceiveBufferSize)) {
        std::copy_n(datagram.begin(), size, bytes.begin());
    }
    // Little-endian: bytes 60 00 00 00 read as 96. Callers keep off + 3 inside the buffer.
    uint32_t u32(size_t off) const {
        return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 |
               uint32_t(bytes[off + 2]) << 16 | uint32_t(bytes[off + 3]) << 24;
    }
    // Text of at most `maxLen` characters at `off`, ending early at a NUL.
    void text(size_t off, size_t maxLen, char* dest) const {
        // dest needs room for maxLen + 1 chars, since the terminator goes after up to maxLen
        // copied bytes.
        size_t n = 0;
        while (n < maxLen && off + n < bytes.size() && bytes[off + n] != 0) {
            dest[n] = static_cast<char>(bytes[off + n]);
            ++n;
        }
        dest[n] = '\0';
    }
    void address(size_t off, char (&dest)[16]) const {
        std::snprintf(dest, sizeof dest, "%u.%u.%u.%u", bytes[off], bytes[off + 1], bytes[off + 2],
                      bytes[off + 3]);
    }
};

void readAddresses(const ReplyView& v, size_t off, CamInfo& info) {
    v.address(off, info.szIp);
    v.address(off + 4, info.szMask);
    v.address(off + 8, info.szGateway);
}

void readMacAndType(const ReplyView& v, size_t off, CamInfo& info) {
    v.text(off, 17, info.szMac);
    v.text(off + 17, 3, info.szDevType);
}

void readDate(const ReplyView& v, size_t macOffset, CamInfo& info) {
    // bytes[2] is T, the distance from the MAC text to the date text; with the MAC at 216 and T =
    // 20 the date starts at 236.
    size_t start = macOffset + v.bytes[2];
    // A reply that ends before the date carries none, and the date fields keep CamInfo's defaults.
    if (v.size <= start) return;
    // At most 32 bytes: a 250-byte reply with start 236 gives 14 bytes, enough for positions 0..13
    // only, so minute and second parse as 0.
    size_t len = std::min<size_t>(v.size - start, 32);
    ParseReleaseDate(std::span(v.bytes).subspan(start, len), info);
}

// Reads up to `width` decimal digits from `from`, stopping at the first non-digit or the text's
// end; "07" gives 7, and a non-digit first gives 0.
int32_t numberAt(std::span<const uint8_t> text, size_t from, size_t width) {
    int32_t value = 0;
    for (size_t i = from; i < from + width && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

SearchRequest BuildSearchRequest(uint8_t requestCode) {
    SearchRequest req{};
    req[0] = requestCode;
    req[1] = 0x01;
    // Any code other than kSearchRequestUid gets marker 0x02; bytes 2..15 and 17..31 stay zero.
    req[16] = requestCode == kSearchRequestUid ? 0x85 : 0x02;
    return req;
}

// Each field has a fixed start, so separators of any kind are skipped, and a field cut off by the
// text's end reads as 0.
void ParseReleaseDate(std::span<const uint8_t> dateText, CamInfo& info) {
    info.nYear = numberAt(dateText, 0, 4);
    info.nMonth = numberAt(dateText, 5, 2);
    info.nDay = numberAt(dateText, 8, 2);
    info.nHour = numberAt(dateText, 11, 2);
    info.nMinute = numberAt(dateText, 14, 2);
    info.nSecond = numberAt(dateText, 17, 2);
}

std::optional<DecodedReply> DecodeSearchReply(std::span<const uint8_t> datagram) {
    if (datagram.empty()) return std::nullopt;
    ReplyView v(datagram);
    DecodedReply r{v.bytes[0], CamInfo{}};
    CamInfo& info = r.info;
    switch (r.code) {
        case kReplyB3: {
            uint32_t len = v.u32(4);
            // Only B3 is checked this way: its MAC position depends on L, so a wrong L would move
            // the MAC read elsewhere.
            if ((len != kShortBlockSize && len != kShortBlockSizeLong) || v.bytes[16] != 0x02)
                return std::nullopt;
            v.text(32, 24, info.szVersion);
            readAddresses(v, 32 + 24, info);
            // The MAC sits at 32 + L, that is 128 for L = 96 or 136 for L = 104.
            readMacAndType(v, 32 + len, info);
            break;
        }
        case kReplyC3:
            v.text(32, 63, info.szVersion);
            // The long block's version takes 64 bytes and its undecoded text another 16, so the
            // addresses start at 32 + 80 = 112.
            readAddresses(v, 32 + 80, info);
            readMacAndType(v, 184, info);
            break;
        case kReplyB4:
            v.text(32, 31, info.szUID);
            // The short block at 64 holds a version that B4 does not read; its addresses begin 24
            // bytes in.
            readAddresses(v, 64 + 24, info);
            readMacAndType(v, 160, info);
            readDate(v, 160, info);
            break;
        case kReplyC4:
            v.text(32, 31, info.szUID);
            v.text(64, 63, info.szVersion);
            readAddresses(v, 64 + 80, info);
            readMacAndType(v, 216, info);
            readDate(v, 216, info);
            break;
        default:
            return std::nullopt;
    }
    // Zero padding leaves the MAC empty in a reply cut before it, and this check rejects that.
    if (!IsMacText(info.szMac)) return std::nullopt;
    return r;
}

bool IsMacText(std::string_view text) {
    // Positions 2, 5, 8, 11 and 14 must be ':' and all others hex digits, so "0a:1B:2c:3D:4e:5F"
    // passes and a '-' separator fails.
    if (text.size() != 17) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool separator = i % 3 == 2;
        if (separator != (text[i] == ':')) return false;
        if (!separator && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::vector<uint8_t> EncodeSearchReply(const ReplyContent& c) {
    // Grows the buffer when the field reaches past its end, then copies at most `width` bytes;
    // shorter text leaves the rest zero, which ends it for ReplyView::text.
    auto put = [](std::vector<uint8_t>& out, size_t off, const std::string& s, size_t width) {
        if (out.size() < off + width) out.resize(off + width, 0);
        std::memcpy(out.data() + off, s.data(), std::min(s.size(), width));
    };
    // Does not grow the buffer, so it relies on the addresses lying below macAt + 20.
    auto putAddr = [](std::vector<uint8_t>& out, size_t off, const std::array<uint8_t, 4>& a) {
        std::copy(a.begin(), a.end(), out.begin() + static_cast<std::ptrdiff_t>(off));
    };
    const bool uidReply = c.code == kReplyB4 || c.code == kReplyC4;
    const bool longBlock = c.code == kReplyC3 || c.code == kReplyC4;
    const size_t blockAt = uidReply ? 64 : 32;
    // C3 and C4 use 152, B3 the caller's length, B4 96; C4 thus puts the MAC at 64 + 152 = 216.
    const size_t blockLen = longBlock            ? kLongBlockSize
                            : c.code == kReplyB3 ? c.blockLength
                                                 : kShortBlockSize;
    const size_t macAt = blockAt + blockLen;

    std::vector<uint8_t> out(macAt + 20, 0);
    out[0] = c.code;
    out[1] = 0x01;
    out[2] = 20;  // the date text follows the device type at once
    // L as a little-endian u32 in bytes 4..7, as ReplyView::u32 reads it.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(blockLen >> (8 * i));
    out[16] = c.marker;
    if (uidReply) put(out, 32, c.uid, 31);
    if (longBlock) {
        put(out, blockAt, c.version, 63);
        put(out, blockAt + 64, c.blockText, 16);
        putAddr(out, blockAt + 80, c.ip);
        putAddr(out, blockAt + 84, c.mask);
        putAddr(out, blockAt + 88, c.gateway);
    } else {
        // B4's decoder never reads a version, so none is written.
        if (c.code != kReplyB4) put(out, blockAt, c.version, 24);
        putAddr(out, blockAt + 24, c.ip);
        putAddr(out, blockAt + 28, c.mask);
        putAddr(out, blockAt + 32, c.gateway);
    }
    put(out, macAt, c.mac, 17);
    put(out, macAt + 17, c.devType, 3);
    // The date lands at macAt + 20, matching T in byte 2, and put grows the reply to hold it.
    if (uidReply && !c.date.empty())
        put(out, macAt + 20, c.date, std::min<size_t>(c.date.size(), 32));
    return out;
}

}  // namespace vexlor

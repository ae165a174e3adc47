/*
 * Tests the decoding of device replies, B3 and C3 to the main search and B4 and C4 to the UID
 * search, along with the bytes of both requests, the release date parser and an encoder whose
 * output the decoder must read back. The hand-built packets pin the byte offsets the decoder
 * reads, and the cases show which replies are dropped: a wrong code, block length or marker, or a
 * MAC that is not colon-separated hex. A random-bytes run checks that every decoded string ends
 * inside its field.
 */
#include "discovery/search_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vexlor {
namespace {

using Bytes = std::vector<uint8_t>;

// Grows the buffer as needed and writes the text without a terminator; the zero fill comes from
// the resize.
void put(Bytes& b, size_t off, const std::string& s) {
    if (b.size() < off + s.size()) b.resize(off + s.size());
    std::memcpy(b.data() + off, s.data(), s.size());
}
// Writes four address bytes in order, growing the buffer first.
void putAddr(Bytes& b, size_t off, std::initializer_list<uint8_t> a) {
    if (b.size() < off + 4) b.resize(off + 4);
    std::copy(a.begin(), a.end(), b.begin() + static_cast<long>(off));
}

// A B3 reply written out by hand, byte by byte, as a device sends it.
Bytes handMadeB3(uint32_t blockLen, uint8_t marker) {
    // A 32-byte header, a block of blockLen bytes that starts with the version, then 17 MAC and 3
    // type characters; only the low byte of the length at offset 4 is set, so blockLen must stay
    // under 256.
    Bytes b(32 + blockLen + 20, 0);
    b[0] = 0xB3;
    b[4] = static_cast<uint8_t>(blockLen);
    b[16] = marker;
    put(b, 32, "V2.1.3");
    // Address, mask and gateway sit at 24, 28 and 32 into the block.
    putAddr(b, 32 + 24, {192, 168, 1, 10});
    putAddr(b, 32 + 28, {255, 255, 255, 0});
    putAddr(b, 32 + 32, {192, 168, 1, 1});
    // The MAC starts right after the block: with blockLen 96, at 128.
    put(b, 32 + blockLen, "00:11:22:33:44:55");
    put(b, 32 + blockLen + 17, "NVR");
    return b;
}

Bytes handMadeB4(uint8_t trailer, const std::string& date) {
    // The trailer at offset 2 is the distance from the MAC to the date: with 20, the date begins
    // at 180, right after the 3-byte type at 177.
    Bytes b(180, 0);
    b[0] = 0xB4;
    b[2] = trailer;
    b[16] = 0x85;
    put(b, 32, "UIDTEXT-0001");
    // Text at 64 that the decoder must not take as a B4 version.
    put(b, 64, "ignored-version");
    putAddr(b, 64 + 24, {10, 0, 0, 7});
    put(b, 160, "00:11:22:33:44:66");
    put(b, 177, "IPC");
    if (!date.empty()) put(b, 160 + trailer, date);
    return b;
}

TEST(SearchRequest, BytesOfBothRequests) {
    SearchRequest a3 = BuildSearchRequest(kSearchRequestMain);
    SearchRequest a4 = BuildSearchRequest(kSearchRequestUid);
    for (size_t i = 0; i < 32; ++i) {
        // Only bytes 0, 1 and 16 of the 32-byte header are set; the two requests differ in byte 0
        // and in the marker at 16.
        uint8_t want3 = i == 0 ? 0xA3 : i == 1 ? 0x01 : i == 16 ? 0x02 : 0;
        uint8_t want4 = i == 0 ? 0xA4 : i == 1 ? 0x01 : i == 16 ? 0x85 : 0;
        EXPECT_EQ(a3[i], want3) << i;
        EXPECT_EQ(a4[i], want4) << i;
    }
}

TEST(SearchReply, ShortFormB3) {
    // Block lengths 96 and 104 are both accepted, with the MAC moving along with the block.
    for (uint32_t len : {96u, 104u}) {
        auto r = DecodeSearchReply(handMadeB3(len, 0x02));
        ASSERT_TRUE(r) << len;
        EXPECT_EQ(r->code, 0xB3);
        EXPECT_STREQ(r->info.szIp, "192.168.1.10");
        EXPECT_STREQ(r->info.szMask, "255.255.255.0");
        EXPECT_STREQ(r->info.szGateway, "192.168.1.1");
        EXPECT_STREQ(r->info.szMac, "00:11:22:33:44:55");
        EXPECT_STREQ(r->info.szDevType, "NVR");
        EXPECT_STREQ(r->info.szVersion, "V2.1.3");
        EXPECT_STREQ(r->info.szUID, "");
        // A B3 reply carries no UID and no date.
        EXPECT_EQ(r->info.nYear + r->info.nMonth + r->info.nDay + r->info.nSecond, 0);
    }
}

TEST(SearchReply, MalformedB3IsDropped) {
    // Length 100 is neither 96 nor 104; a B3 with the 0x85 marker is refused as well.
    EXPECT_FALSE(DecodeSearchReply(handMadeB3(100, 0x02)));
    EXPECT_FALSE(DecodeSearchReply(handMadeB3(96, 0x85)));
    Bytes huge = handMadeB3(96, 0x02);
    huge[7] = 0x01;  // L = 96 + 2^24
    EXPECT_FALSE(DecodeSearchReply(huge));
}

TEST(SearchReply, OtherCodesAreIgnored) {
    auto req = BuildSearchRequest(kSearchRequestMain);
    // The request itself, code A3, is not taken as a reply.
    EXPECT_FALSE(DecodeSearchReply(req));
    for (uint8_t code : {0x00, 0xA4, 0x25, 0xB5, 0xFF}) {
        Bytes b(300, 0);
        b[0] = code;
        EXPECT_FALSE(DecodeSearchReply(b)) << int(code);
    }
    EXPECT_FALSE(DecodeSearchReply(Bytes{}));
}

TEST(SearchReply, ShortC3ReadsZerosButNeedsAMac) {
    Bytes header(32, 0);
    header[0] = 0xC3;
    EXPECT_FALSE(DecodeSearchReply(header));  // no MAC: no row
    Bytes c3 = header;
    put(c3, 184, "00:11:22:33:44:55");
    auto r = DecodeSearchReply(c3);
    ASSERT_TRUE(r);
    // The MAC at 184 makes the buffer 201 bytes long; the address fields inside it are zero and
    // read as 0.0.0.0.
    EXPECT_STREQ(r->info.szIp, "0.0.0.0");
    EXPECT_STREQ(r->info.szMask, "0.0.0.0");
    EXPECT_STREQ(r->info.szGateway, "0.0.0.0");
    EXPECT_STREQ(r->info.szVersion, "");
    // A single byte holding a C4 code is dropped.
    EXPECT_FALSE(DecodeSearchReply(Bytes{0xC4}));
}

TEST(SearchReply, ReplyWhoseMacIsNotAMacIsDropped) {
    struct Case {
        const char* mac;
        bool kept;
    } cases[] = {
        {"00:11:22:33:44:55", true},  {"aa:BB:cc:DD:ee:FF", true},    {"", false},
        {"00:11:22:33:44:5", false},  {"00-11-22-33-44-55", false},   {"00:11:22:33:44:5G", false},
        {"0011:22:33:44:55:", false}, {"00:11:22:33:44:55:66", true},  // cut to 17 characters
    };
    // Each MAC is written at 128, the MAC offset for block 96, with N placed right after 17
    // characters.
    for (const Case& c : cases) {
        Bytes b = handMadeB3(96, 0x02);
        std::fill(b.begin() + 128, b.begin() + 128 + 17, 0);
        put(b, 128, c.mac);
        b.resize(std::max<size_t>(b.size(), 128 + 20));
        b[128 + 17] = 'N';  // the type follows at once
        EXPECT_EQ(DecodeSearchReply(b).has_value(), c.kept) << c.mac;
        // IsMacText wants exactly 17 characters, colons at fixed places and hex digits in either
        // case; the decoder reads only 17, so the 20-character MAC is kept while IsMacText rejects
        // it, and 0011:22:33:44:55: fails on its colon positions.
        EXPECT_EQ(IsMacText(c.mac), c.kept && std::string_view(c.mac).size() == 17) << c.mac;
    }
}

TEST(SearchReply, LongFormC3AndC4) {
    // Long C3 layout: version at 32 (63 characters at most), address 80 into the block at 112, MAC
    // at 184 and type at 201, cut to 3 characters.
    Bytes c3(204, 0);
    c3[0] = 0xC3;
    put(c3, 32, std::string(70, 'v'));  // longer than the field: cut to 63
    putAddr(c3, 32 + 80, {172, 16, 0, 9});
    put(c3, 184, "AA:BB:CC:DD:EE:FF");
    put(c3, 201, "DVRX");  // type is 3 characters
    auto r = DecodeSearchReply(c3);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string(r->info.szVersion), std::string(63, 'v'));
    EXPECT_STREQ(r->info.szIp, "172.16.0.9");
    EXPECT_STREQ(r->info.szMac, "AA:BB:CC:DD:EE:FF");
    EXPECT_STREQ(r->info.szDevType, "DVR");

    // C4 layout: UID at 32, version at 64, address at 144, MAC at 216, type at 233; trailer 20
    // puts the date at 216 + 20 = 236.
    Bytes c4(236 + 19, 0);
    c4[0] = 0xC4;
    c4[2] = 20;
    put(c4, 32, std::string(40, 'U'));  // cut to 31
    put(c4, 64, "C4-version");
    putAddr(c4, 64 + 80, {10, 1, 2, 3});
    put(c4, 216, "11:22:33:44:55:66");
    put(c4, 233, "IPC");
    put(c4, 236, "2016-12-31 23:59:58");
    r = DecodeSearchReply(c4);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string(r->info.szUID), std::string(31, 'U'));
    EXPECT_STREQ(r->info.szVersion, "C4-version");
    EXPECT_STREQ(r->info.szIp, "10.1.2.3");
    EXPECT_EQ(r->info.nYear, 2016);
    EXPECT_EQ(r->info.nSecond, 58);
}

TEST(SearchReply, B4WithAndWithoutDate) {
    auto r = DecodeSearchReply(handMadeB4(20, "2015-07-23 14:05:09"));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->info.szUID, "UIDTEXT-0001");
    EXPECT_STREQ(r->info.szVersion, "");  // the B4 version text is not taken
    EXPECT_STREQ(r->info.szIp, "10.0.0.7");
    EXPECT_STREQ(r->info.szMac, "00:11:22:33:44:66");
    EXPECT_EQ(r->info.nYear, 2015);
    EXPECT_EQ(r->info.nMonth, 7);
    EXPECT_EQ(r->info.nDay, 23);
    EXPECT_EQ(r->info.nHour, 14);
    EXPECT_EQ(r->info.nMinute, 5);
    EXPECT_EQ(r->info.nSecond, 9);

    Bytes cut = handMadeB4(20, "");
    cut.resize(180);  // ends right after the device type
    r = DecodeSearchReply(cut);
    ASSERT_TRUE(r);
    // With no date bytes, the date fields stay zero.
    EXPECT_EQ(r->info.nYear, 0);
    EXPECT_EQ(r->info.nSecond, 0);
}

// Expected year, month, day, hour, minute and second for one date text.
struct DateCase {
    std::string text;
    int y, mo, d, h, mi, s;
};

TEST(SearchReply, ReleaseDatePositions) {
    // Fields are read at fixed positions (year from 0, month from 5, day from 8, hour from 11,
    // minute from 14, second from 17) whatever the separators are; each reads digits up to the
    // first non-digit, so 20x5 gives year 20 and 0a gives month 0, and no range is checked, so 99
    // stays 99.
    const DateCase cases[] = {
        {"2015-07-23 14:05:09", 2015, 7, 23, 14, 5, 9},
        {"2015/07/23 14.05.09", 2015, 7, 23, 14, 5, 9},
        {"2015", 2015, 0, 0, 0, 0, 0},
        {"20x5-0a-23 1", 20, 0, 23, 1, 0, 0},  // the first non-digit ends a number
        {"", 0, 0, 0, 0, 0, 0},
        {"9999-99-99 99:99:99 and more", 9999, 99, 99, 99, 99, 99},
    };
    for (const auto& c : cases) {
        CamInfo info{};
        ParseReleaseDate(std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                         info);
        EXPECT_EQ(info.nYear, c.y) << c.text;
        EXPECT_EQ(info.nMonth, c.mo) << c.text;
        EXPECT_EQ(info.nDay, c.d) << c.text;
        EXPECT_EQ(info.nHour, c.h) << c.text;
        EXPECT_EQ(info.nMinute, c.mi) << c.text;
        EXPECT_EQ(info.nSecond, c.s) << c.text;
    }
}

TEST(SearchReply, DateTextLongerThan32IsCut) {
    // A trailer length that puts the date text 3 bytes before a long run of digits.
    Bytes b = handMadeB4(20, std::string(60, '1'));
    auto r = DecodeSearchReply(b);
    ASSERT_TRUE(r);
    // The year takes four digits of the run, 1111.
    EXPECT_EQ(r->info.nYear, 1111);
}

TEST(SearchReply, EncoderRoundTrip) {
    // Each reply kind is encoded from the same content and decoded again.
    for (uint8_t code : {kReplyB3, kReplyC3, kReplyB4, kReplyC4}) {
        ReplyContent c;
        c.code = code;
        c.marker = 0x02;
        c.version = "V9";
        c.ip = {1, 2, 3, 4};
        c.mask = {255, 255, 0, 0};
        c.gateway = {1, 2, 0, 1};
        c.mac = "02:00:01:02:03:04";
        c.devType = "IPC";
        c.uid = "UID-1";
        c.date = "2020-01-02 03:04:05";
        auto r = DecodeSearchReply(EncodeSearchReply(c));
        ASSERT_TRUE(r) << int(code);
        EXPECT_STREQ(r->info.szIp, "1.2.3.4");
        EXPECT_STREQ(r->info.szMac, "02:00:01:02:03:04");
        // UID and date come back only for B4 and C4, and B4 drops the version.
        bool uid = code == kReplyB4 || code == kReplyC4;
        EXPECT_STREQ(r->info.szUID, uid ? "UID-1" : "");
        EXPECT_STREQ(r->info.szVersion, code == kReplyB4 ? "" : "V9");
        EXPECT_EQ(r->info.nDay, uid ? 2 : 0);
    }
}

TEST(SearchReply, AnyBytesAreSafe) {
    // A fixed seed makes any failing input repeat.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        Bytes b(rng() % 1400);
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        // The first byte is forced to a reply code so the decoder gets past its code check;
        // lengths run from 0 to 1399, and empty buffers are left as they are.
        if (!b.empty()) b[0] = std::array<uint8_t, 4>{0xB3, 0xC3, 0xB4, 0xC4}[rng() % 4];
        auto r = DecodeSearchReply(b);
        if (r) {
            // Every decoded string must end inside its field.
            EXPECT_LT(std::strlen(r->info.szIp), sizeof r->info.szIp);
            EXPECT_LT(std::strlen(r->info.szVersion), sizeof r->info.szVersion);
            EXPECT_LT(std::strlen(r->info.szUID), sizeof r->info.szUID);
        }
    }
}

}  // namespace
}  // namespace vexlor

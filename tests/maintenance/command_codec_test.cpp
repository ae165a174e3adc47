/*
 * Tests the byte layouts of the device command protocol: 32-byte command headers, the payloads for
 * network settings, codes, protocol version, file attributes, UID and MAC, and the reading of
 * device replies and their language lists. The helpers turn fixed-size arrays into vectors and pad
 * a header's leading bytes with zeros to 32, so every case compares whole buffers.
 */
#include "maintenance/command_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexlor {
namespace {

template <size_t N>
std::vector<uint8_t> v(const std::array<uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

std::vector<uint8_t> header(std::initializer_list<uint8_t> first9) {
    std::vector<uint8_t> h(first9);
    h.resize(32, 0);
    return h;
}

// Byte 0 is the command code; some codes also carry a fixed value further in, at byte 4, 7 or 8,
// and every other byte stays zero.
TEST(CommandHeader, EveryCommandCarriesItsOwnLengthBytes) {
    const struct {
        uint8_t code;
        std::vector<uint8_t> want;
    } cases[] = {
        {0x60, header({0x60})},
        {0xA4, header({0xA4, 0, 0, 0, 0, 0, 0, 0, 0x14})},
        {0xC1, header({0xC1, 0, 0, 0, 0x10})},
        {0xC7, header({0xC7})},
        {0xD0, header({0xD0, 0, 0, 0, 0x12})},
        {0xD4, header({0xD4, 0, 0, 0, 0x04})},
        {0xD5, header({0xD5, 0, 0, 0, 0x04})},
        {0xD6, header({0xD6})},
        {0xD7, header({0xD7, 0, 0, 0, 0, 0, 0, 0x08})},  // big-endian 8
        {0xD8, header({0xD8})},
        {0xDB, header({0xDB, 0, 0, 0, 0x20})},
    };
    for (const auto& c : cases) EXPECT_EQ(v(BuildCommandHeader(c.code)), c.want) << int(c.code);
}

TEST(CommandPayload, SetNetwork) {
    // Address, mask and gateway follow each other as four bytes each in written order, then four
    // zero bytes make 16.
    EXPECT_EQ(v(BuildNetworkPayload({192, 168, 1, 10}, {255, 255, 255, 0}, {192, 168, 1, 1})),
              (std::vector<uint8_t>{0xC0, 0xA8, 1, 0x0A, 0xFF, 0xFF, 0xFF, 0, 0xC0, 0xA8, 1, 1, 0,
                                    0, 0, 0}));
}

// The code sits big-endian in bytes 0 to 3 and byte 4 is 4 in both cases: 0x0102 gives 00 00 01 02
// 04 and then zeros to 32 bytes.
TEST(CommandPayload, LanguageAndStandardCodesAreBigEndianThenFour) {
    std::vector<uint8_t> want(32, 0);
    want[3] = 1;
    want[4] = 4;
    EXPECT_EQ(v(BuildCodePayload(1)), want);
    want[2] = 0x01;
    want[3] = 0x02;
    EXPECT_EQ(v(BuildCodePayload(0x0102)), want);
}

TEST(CommandPayload, ProtocolVersionAndFileAttr) {
    std::vector<uint8_t> version(32, 0);
    const std::string text = "1.0.0.0";
    std::copy(text.begin(), text.end(), version.begin());
    EXPECT_EQ(v(BuildProtocolVersionPayload()), version);
    EXPECT_EQ(v(BuildFileAttrPayload(0, 3001)),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x0B, 0xB9}));
}

// A 35-character UID keeps its first 32 characters and no NUL; a shorter one is followed by zeros
// up to byte 31.
TEST(CommandPayload, UidIsCutTo32BytesWithoutNul) {
    const std::string uid35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
    const auto p = BuildUidPayload(uid35);
    EXPECT_EQ(std::string(p.begin(), p.end()), uid35.substr(0, 32));
    const auto shortUid = BuildUidPayload("VEXL-1");
    EXPECT_EQ(shortUid[5], '1');
    EXPECT_EQ(shortUid[6], 0);
    EXPECT_EQ(shortUid[31], 0);
}

TEST(CommandPayload, MacIsItsTextAndNul) {
    // The 17-character MAC text fills bytes 0 to 16 and byte 17 is zero.
    const auto p = BuildMacPayload("00:11:22:33:44:55");
    EXPECT_EQ(std::string(p.begin(), p.begin() + 17), "00:11:22:33:44:55");
    EXPECT_EQ(p[17], 0);
}

// The code is read from byte 0 and the status from byte 8. Some codes are accepted whatever their
// status, others are refused with a fixed result when the status is 0, 0xF0 reports a failed
// upgrade even with status 1, and 0x42, inside the range but not listed, is a bad command.
TEST(Reply, InterpretationTable) {
    const struct {
        uint8_t code;
        uint8_t status;
        ReplyKind kind;
        int result;
    } cases[] = {
        {0x10, 0, ReplyKind::Accepted, 0},        {0xB1, 0, ReplyKind::Accepted, 0},
        {0xD1, 0, ReplyKind::Accepted, 0},        {0xBA, 1, ReplyKind::Accepted, 0},
        {0xBA, 0, ReplyKind::Refused, 32},        {0xD7, 7, ReplyKind::Accepted, 0},
        {0xD7, 0, ReplyKind::Refused, 35},        {0xD8, 1, ReplyKind::Accepted, 0},
        {0xD8, 0, ReplyKind::Refused, 36},        {0xDA, 1, ReplyKind::Accepted, 0},
        {0xDA, 0, ReplyKind::Refused, 37},        {0xF0, 1, ReplyKind::UpgradeFailed, 34},
        {0xB4, 0x14, ReplyKind::LanguageList, 0}, {0x42, 0, ReplyKind::BadCommand, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> reply(128, 0);
        reply[0] = c.code;
        reply[8] = c.status;
        const ReplyVerdict r = InterpretReply(reply);
        EXPECT_EQ(r.kind, c.kind) << int(c.code);
        EXPECT_EQ(r.result, c.result) << int(c.code);
    }
}

TEST(Reply, ShortReplyReadsAsZeroStatus) {
    const uint8_t shortReply[] = {0xBA};
    // A reply of one byte has no byte 8, so its status counts as 0 and 0xBA is refused; an empty
    // reply is a bad command.
    EXPECT_EQ(InterpretReply(shortReply).result, 32);
    EXPECT_EQ(InterpretReply({}).kind, ReplyKind::BadCommand);
}

TEST(Reply, InterpretedCodesRunFrom0x10To0xF0) {
    // Both bounds, 0x10 and 0xF0, count as interpreted.
    EXPECT_FALSE(IsInterpretedReplyCode(0x05));
    EXPECT_FALSE(IsInterpretedReplyCode(0x0F));
    EXPECT_TRUE(IsInterpretedReplyCode(0x10));
    EXPECT_TRUE(IsInterpretedReplyCode(0xF0));
    EXPECT_FALSE(IsInterpretedReplyCode(0xF1));
}

// An entry counts only when it ends in '|' or '&&' and matches exactly, case included. Positions
// count entries, so a leading '|' makes an empty entry 0 and puts English at 1; a single '&'
// separates nothing.
TEST(LanguageList, Lookup) {
    const struct {
        const char* list;
        const char* wanted;
        std::optional<int> position;
    } cases[] = {
        {"English|SimpChinese|French|", "SimpChinese", 1},
        {"English|SimpChinese|French|", "English", 0},
        {"English|SimpChinese|French", "French", std::nullopt},  // no separator after it
        {"English&&SimpChinese&&French&&", "English", 0},
        {"English&&SimpChinese&&French&&", "SimpChinese", 1},
        {"English&&SimpChinese|French&&", "French", 2},
        {"English|simpchinese|", "SimpChinese", std::nullopt},  // case matters
        {"English|SimpChineseX|", "SimpChinese", std::nullopt},
        {"", "English", std::nullopt},
        {"|English|", "English", 1},
        {"English&", "English", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindLanguageInList(c.list, c.wanted), c.position) << c.list << " " << c.wanted;
}

TEST(LanguageList, TextStartsAt32AndEndsAtNul) {
    std::vector<uint8_t> reply(64, 0);
    reply[0] = 0xB4;
    const std::string text = "English|";
    std::copy(text.begin(), text.end(), reply.begin() + 32);
    // The text begins at byte 32 and stops at the first NUL; 40 bytes without one give the 8 bytes
    // from 32 to 39, and a reply shorter than 32 bytes gives nothing.
    EXPECT_EQ(LanguageListText(reply), "English|");
    std::vector<uint8_t> full(40, 'x');  // no NUL at all: stops at the end
    EXPECT_EQ(LanguageListText(full), "xxxxxxxx");
    EXPECT_EQ(LanguageListText(std::vector<uint8_t>(20, 0)), "");
}

}  // namespace
}  // namespace vexlor

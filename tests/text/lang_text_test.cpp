/*
 * These tests check the language text table and the text helpers around it. g_LangText is indexed
 * by id, with Chinese text in every entry. GetLangText picks a column by language and falls back
 * to a built-in English text where the table has none. FillArgs fills numbered places, WindowText
 * has both languages for every id, and WideToAnsi and AnsiToWide convert UTF-16 to and from UTF-8,
 * replacing invalid input with '?'.
 */
#include "text/lang_text.h"

#include <gtest/gtest.h>

#include "text/batch_text.h"
#include "text/text_convert.h"
#include "text/window_text.h"

namespace vexlor {
namespace {

// Both nId and nId2 must equal the entry's index, so the table can be read by id directly.
TEST(LangText, TableIsIndexedById) {
    for (int id = 0; id < kLangTextCount; ++id) {
        EXPECT_EQ(g_LangText[id].nId, id);
        EXPECT_EQ(g_LangText[id].nId2, id);
        EXPECT_FALSE(std::string_view(g_LangText[id].szChinese).empty()) << id;
    }
}

struct LookupCase {
    int id;
    int lang;
    std::string_view expected;
};

// Language 0 gives the Chinese column and 1 the English one. Language -1 or 2, id -1 and id 67
// give an empty text. Ids 56 to 65 with language 1 show fallback texts.
TEST(LangText, LookupByLanguage) {
    const LookupCase cases[] = {
        {29, 0, "连接失败,请检查网络是否正常!"},
        {29, 1, "Connection fails, check whether the network is normal!"},
        {29, -1, ""},
        {29, 2, ""},
        {0, 1, "Success!"},
        {27, 1, "Please select the upgrade file！"},
        {45, 0, "未升级"},
        {47, 1, "Updataed"},
        {56, 0, "烧录失败。原因：参数错误，请检查【UID】是否正确"},
        // No English text in the table: a short English text of the same style, never empty.
        {56, 1, "Write fails: wrong parameter, check whether the [UID] is right!"},
        {52, 1, "Please select the device!"},
        {59, 1, "Other error!"},
        {59, 0, "其他错误"},
        {60, 1, "Write fails: the MAC was not written, check whether the network is normal!"},
        {61, 1, "Stopped: what was not finished was not continued"},
        {63, 1,
         "Another device answers at the temporary IP address: nothing was sent, the device was "
         "moved back"},
        {65, 1,
         "Cut off by an end at once: not finished, the device may still be on its temporary IP "
         "address"},
        {66, 1, "The new IP address is held by another device or host: nothing was sent"},
        {67, 0, ""},  // outside the table
        {-1, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLangText(c.id, c.lang), c.expected) << c.id << "/" << c.lang;
}

// English is missing only for id 52 and ids 55 to 59. EnglishFallback is non-empty only for those
// ids, so GetLangText in English is never empty.
TEST(LangText, EnglishTextsMissingExactlyWhereExpected) {
    for (int id = 0; id < kLangTextCount; ++id) {
        bool missing = std::string_view(g_LangText[id].szEnglish).empty();
        bool expectMissing = id == 52 || (id >= 55 && id <= 59);
        EXPECT_EQ(missing, expectMissing) << id;
        EXPECT_EQ(EnglishFallback(id).empty(), !expectMissing) << id;
        EXPECT_FALSE(GetLangText(id, kLangEnglish).empty()) << id;
    }
}

// %n takes the nth argument, counted from 1. A % without a number, or a place without its
// argument, is kept as written.
TEST(FillArgs, ReplacesNumberedPlacesOnly) {
    struct Case {
        std::string_view pattern;
        std::initializer_list<std::string_view> args;
        std::string expected;
    };
    const Case cases[] = {
        {"%1 devices, %2 ticked", {"3", "1"}, "3 devices, 1 ticked"},
        {"%2 of %1", {"a", "b"}, "b of a"},
        {"%1 and %3", {"x"}, "x and %3"},  // a place without its argument stays
        {"100% done", {"x"}, "100% done"},
        {"ends with %", {"x"}, "ends with %"},
        {"设备 %1 台", {"5"}, "设备 5 台"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillArgs(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(WindowText, EveryTextInBothLanguages) {
    // The loop bound makes NotSeenLine the last WindowText checked.
    for (int id = 0; id <= int(WindowText::NotSeenLine); ++id) {
        const auto text = WindowText(id);
        EXPECT_FALSE(WindowTextOf(text, kLangChinese).empty()) << id;
        EXPECT_FALSE(WindowTextOf(text, kLangEnglish).empty()) << id;
    }
    EXPECT_EQ(WindowTextOf(WindowText::StatusDevices, kLangEnglish), "%1 devices, %2 ticked");
}

TEST(TextConvert, WideToAnsi) {
    EXPECT_EQ(WideToAnsi(u"192.168.1.20"), "192.168.1.20");
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(WideToAnsi(u"升级"), "升级");
    EXPECT_EQ(WideToAnsi(u"a\xD800"
                         u"b"),
              "a?b");  // lone surrogate: the default character
    // A character outside the basic plane becomes its four-byte UTF-8 form.
    EXPECT_EQ(WideToAnsi(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextConvert, RoundTrip) {
    // Includes a surrogate pair, which must survive the round trip.
    for (std::u16string s : {u"", u"10.0.0.1", u"设备类型 DeviceType", u"\U0001F600x"})
        EXPECT_EQ(AnsiToWide(WideToAnsi(s)), s);
    // A byte that is not valid UTF-8 becomes u'?', and the bytes after it still convert.
    EXPECT_EQ(AnsiToWide("\xFF"
                         "a"),
              u"?a");  // invalid UTF-8 byte
}

}  // namespace
}  // namespace vexlor

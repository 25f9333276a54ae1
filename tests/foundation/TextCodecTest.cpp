/*
 * Checks conversion between UTF-8 and GBK byte strings. Both directions stop at the first NUL and
 * replace bad input instead of failing: '?' going to GBK, a three-byte replacement mark going to
 * UTF-8. Utf8ToAnsiXml writes characters GBK lacks as hexadecimal character references.
 * AnsiToUtf8Each converts a batch exactly as each text would convert alone.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string_view>
#include <vector>

#include "foundation/TextCodec.h"

TEST(TextCodec, ChineseRoundTripsThroughGbkBytes) {
    const std::string utf8 = "浦发银行 600000 重庆";
    std::string gbk = Utf8ToAnsi(utf8);
    EXPECT_EQ(gbk, "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0 600000 \xD6\xD8\xC7\xEC");
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");
}

TEST(TextCodec, XmlVariantKeepsCharactersGbkLacksAsReferences) {
    // The emoji has no GBK form, so it becomes a character reference instead of '?'.
    EXPECT_EQ(Utf8ToAnsiXml("重\xF0\x9F\x98\x80x"), "\xD6\xD8&#x1F600;x");
    // Broken UTF-8 still becomes '?' in the XML variant; only valid characters get references.
    EXPECT_EQ(Utf8ToAnsiXml("a\x80"), "a?") << "broken input is still replaced";
}

TEST(TextCodec, StopsAtFirstNul) {
    EXPECT_EQ(Utf8ToAnsi(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(AnsiToUtf8(std::string("\xD6\xD8\0\xC7\xEC", 5)), "重");
}

TEST(TextCodec, InvalidInputIsReplacedNotFatal) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        bool toAnsi;
    } cases[] = {
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b", true},
        {"truncated sequence at end", "a\xE6\xB5", "a?", true},
        {"no GBK form (emoji)", "x\xF0\x9F\x98\x80y", "x?y", true},
        {"overlong form", "\xC0\xAF", "??", true},
        {"lone GBK lead byte at end", "ab\xD6", "ab\xEF\xBF\xBD", false},
        {"lead byte with bad trail", "\xD6\x20z", "\xEF\xBF\xBD z", false},
        {"0xFF is no GBK byte",
         "\xFF"
         "a",
         "\xEF\xBF\xBD"
         "a",
         false},
    };
    for (const Case& c : cases) {
        // toAnsi picks the direction: UTF-8 to GBK when true, GBK to UTF-8 when false.
        std::string got = c.toAnsi ? Utf8ToAnsi(c.in) : AnsiToUtf8(c.in);
        EXPECT_EQ(got, c.out) << c.name;
    }
}

// Many texts in one conversion give what each alone gives, broken ones included.
TEST(TextCodec, ManyTextsAtOnceAsEachAlone) {
    const std::vector<std::string> texts = {
        "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0",  // 浦发银行
        "",
        "ab\xD6",                                 // a lead byte at the end
        "\xD6\x20z",                              // a lead byte with a bad trail
        std::string("\xD6\xD8\0\xC7\xEC", 5),     // up to the NUL
        "\xFF",
        "\x81\x40",                               // a pair GBK maps
        "ST\xB2\xE2 A",
        "\xB0",                                   // the last text ends in a lead byte too
    };
    // The views point into texts, which must outlive the call.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<std::string> each = AnsiToUtf8Each(views);
    ASSERT_EQ(each.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(each[i], AnsiToUtf8(texts[i])) << i;
    // An empty list gives an empty result.
    EXPECT_TRUE(AnsiToUtf8Each({}).empty());
}

TEST(TextCodec, LongTextConvertsWhole) {
    std::string utf8;
    // That is 10000 characters of two GBK bytes each, so 20000 bytes; the UTF-8 input is 30000
    // bytes.
    for (int i = 0; i < 5000; ++i) utf8 += "行情";
    std::string gbk = Utf8ToAnsi(utf8);
    EXPECT_EQ(gbk.size(), 20000u);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
}

TEST(TextCodec, XmlAttributeAsGbk) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<r name=\"重庆\"/>");
    EXPECT_EQ(GetXmlAttrAnsi(doc.RootElement(), "name"), "\xD6\xD8\xC7\xEC");
    // A missing attribute gives an empty string, and so does a null element on the next line.
    EXPECT_EQ(GetXmlAttrAnsi(doc.RootElement(), "missing"), "");
    EXPECT_EQ(GetXmlAttrAnsi(nullptr, "name"), "");
}

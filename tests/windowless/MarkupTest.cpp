// The skin markup reader.
#include <gtest/gtest.h>

#include <cstring>

#include "windowless/Markup.h"

using namespace WinlessUI;

// A UTF-8 byte order mark, an XML declaration and a comment all come before the root, and they
// must not stop the root from being found. The non-ASCII attribute values must come back as the
// same UTF-8 bytes.
TEST(Markup, Utf8WithMarkAndChineseValues) {
    std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- skin --><Window size=\"630,540\">"
                      "<Font name=\"微软雅黑\" size=\"16\"/><Label text=\"分享\" /></Window>";
    CMarkup m;
    // The third argument is 0 here. The UTF-16 test passes 1, and under 1 input without a UTF-16
    // mark is refused.
    ASSERT_TRUE(m.LoadFromMem((const unsigned char*)xml.data(), xml.size(), 0)) << m.GetLastErrorMessage();
    CMarkupNode root = m.GetRoot();
    EXPECT_STREQ(root.GetName(), "Window");
    EXPECT_STREQ(root.GetAttributeValue("size"), "630,540");
    CMarkupNode font = root.GetChild();
    EXPECT_STREQ(font.GetName(), "Font");
    EXPECT_STREQ(font.GetAttributeValue("name"), "微软雅黑");
    // Only name and size are attributes of Font, so the count is exactly two.
    EXPECT_EQ(font.GetAttributeCount(), 2);
    EXPECT_FALSE(font.HasChildren());
    CMarkupNode label = font.GetSibling();
    EXPECT_STREQ(label.GetAttributeValue("text"), "分享");
    EXPECT_FALSE(label.GetSibling().IsValid());
    char buf[4];
    // A 4-byte buffer is shorter than the UTF-8 value, yet the call still returns true. The buffer
    // overload's result tells whether the attribute exists, not whether the value fit.
    EXPECT_TRUE(label.GetAttributeValue("text", buf, sizeof(buf)));
    EXPECT_FALSE(label.GetAttributeValue("none", buf, sizeof(buf)));
    // Index 5 is past Label's single attribute, and the result is an empty string rather than a
    // null pointer.
    EXPECT_STREQ(label.GetAttributeName(5), "");
}

TEST(Markup, Utf16WithByteOrderMarks) {
    // Writes the matching byte order mark, then each 16-bit code unit in order. For example '<'
    // (0x003C) becomes 00 3C big-endian and 3C 00 little-endian.
    auto encode = [](const std::u16string& s, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : s) {
            char hi = char(c >> 8), lo = char(c & 0xFF);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return out;
    };
    for (bool big : {false, true}) {
        // Both Chinese characters are single code units, so no surrogate pairs are produced.
        std::string bytes = encode(u"<a t=\"分享\"/>", big);
        CMarkup m;
        ASSERT_TRUE(m.LoadFromMem((const unsigned char*)bytes.data(), bytes.size(), 1));
        // Whichever byte order is read, the value comes back as UTF-8 and matches the narrow
        // literal.
        EXPECT_STREQ(m.GetRoot().GetAttributeValue("t"), "分享");
    }
    CMarkup m;
    // Plain bytes with no UTF-16 mark are refused when the third argument is 1.
    EXPECT_FALSE(m.LoadFromMem((const unsigned char*)"<a/>", 4, 1));
}

TEST(Markup, Errors) {
    // Each malformed input is paired with the exact message GetLastErrorMessage must report.
    struct Case {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<a></b>", "Unmatched closing tag"},
        {"<a x=1/>", "Expected attribute value"},
        {"<a x \"1\"/>", "Error while parsing attributes"},
        {"<a x=\"1/>", "Error while parsing attribute string"},
        {"<a><b></a>", "Unmatched closing tag"},
        {"<a><b><c/></a>", "Unmatched closing tag"},
        {"<a><b>text", "Expected end-tag start"},
        {"<a><b><c/>", "Expected start tag"},
        {"x<a/>", "Expected start tag"},
        {"<a x=\"1\" $>", "Error while parsing attributes"},
        {"<a", "Error parsing element name"},
        {"<a x=\"1\"", "Expected start-tag closing"},
    };
    // A fresh CMarkup per case, so no earlier error or root leaks into the next check.
    for (const Case& c : cases) {
        CMarkup m;
        EXPECT_FALSE(m.Load(c.xml)) << c.xml;
        EXPECT_STREQ(m.GetLastErrorMessage(), c.error) << c.xml;
        // A failed load must leave no root behind, even when part of the tree was already built.
        EXPECT_FALSE(m.GetRoot().IsValid()) << c.xml;
    }
    // 5 MiB of spaces would parse as text with no element, which succeeds (see the next test). The
    // failure can only come from the size check done before parsing.
    std::string big(5 * 1024 * 1024, ' ');
    CMarkup m;
    EXPECT_FALSE(m.LoadFromMem((const unsigned char*)big.data(), big.size(), 0));
    EXPECT_STREQ(m.GetLastErrorMessage(), "File too large");
}

// Text that looks like name="value" pairs inside content stays content. Only the start tag's own
// pairs count as attributes.
TEST(Markup, ContentIsNeverTakenForAttributes) {
    CMarkup m;
    ASSERT_TRUE(m.Load("<a>x=\"1\" y=\"2\"<b k=\"v\">k2=\"v2\"</b></a>"));
    CMarkupNode a = m.GetRoot();
    EXPECT_EQ(a.GetAttributeCount(), 0);
    // GetValue returns the raw text, quotes included, up to the child's start tag.
    EXPECT_STREQ(a.GetValue(), "x=\"1\" y=\"2\"");
    EXPECT_EQ(a.GetChild().GetAttributeCount(), 1);
    EXPECT_STREQ(a.GetChild().GetAttributeValue("k"), "v");
}

// Input with no element at all loads successfully but yields an invalid root, not an error.
TEST(Markup, TextWithoutElementsHasNoRoot) {
    for (const char* text : {"", "   ", "<!-- only a comment -->", "<?xml version=\"1.0\"?>"}) {
        CMarkup m;
        EXPECT_TRUE(m.LoadFromMem((const unsigned char*)text, strlen(text), 0)) << text;
        EXPECT_FALSE(m.GetRoot().IsValid()) << text;
    }
}

// Only the root may be left open. An unclosed inner element still fails, as in the Errors cases
// "<a><b>text" and "<a><b><c/>".
TEST(Markup, ToleratesOnlyTheRootsMissingEndTag) {
    CMarkup m;
    ASSERT_TRUE(m.Load("<!-- c --><Window a=\"1\"><Label/><Button b=\"2\"></Button>"));
    CMarkupNode root = m.GetRoot();
    EXPECT_STREQ(root.GetName(), "Window");
    // Label closes itself, so Button is the root's second child.
    EXPECT_STREQ(root.GetChild().GetSibling().GetName(), "Button");
    EXPECT_STREQ(root.GetChild().GetSibling().GetAttributeValue("b"), "2");
}

// The five predefined entities are decoded inside attribute values. &nbsp; is not one of them and
// stays literal.
TEST(Markup, EntitiesAndText) {
    CMarkup m;
    ASSERT_TRUE(m.Load("<a v=\"&lt;b&gt; &amp; &quot;q&quot; &apos; &nbsp;\" w=\"2\">x &amp; y<c/></a>"));
    CMarkupNode a = m.GetRoot();
    EXPECT_STREQ(a.GetAttributeValue("v"), "<b> & \"q\" ' &nbsp;");
    EXPECT_STREQ(a.GetAttributeValue("w"), "2");
    // Entities in element text are decoded too.
    EXPECT_STREQ(a.GetValue(), "x & y");
    EXPECT_STREQ(a.GetChild().GetName(), "c");
}

// 70 attributes are written, but only the first 64 are kept, and the load still succeeds.
TEST(Markup, FirstSixtyFourAttributes) {
    std::string xml = "<a";
    for (int i = 0; i < 70; ++i) xml += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    xml += "/>";
    CMarkup m;
    ASSERT_TRUE(m.Load(xml.c_str()));
    CMarkupNode a = m.GetRoot();
    EXPECT_EQ(a.GetAttributeCount(), 64);
    EXPECT_STREQ(a.GetAttributeName(63), "k63");
    EXPECT_STREQ(a.GetAttributeValue(63), "63");
    // k64 onwards are dropped silently, so a lookup gives an empty string, not null.
    EXPECT_STREQ(a.GetAttributeValue("k64"), "");
}

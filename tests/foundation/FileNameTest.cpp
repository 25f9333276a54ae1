/*
 * Checks the guard on outside text used as a file name, the pattern filler built on it, and the
 * quoting used to report refusals. IsFileNameText accepts a text only as one name of 1 to 255
 * bytes of well-formed UTF-8 with no separators, no ".." and no control bytes. It writes a reason
 * exactly when it refuses. MakeFileName returns an empty string whenever a value or the finished
 * name fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/FileName.h"

TEST(FileName, OutsideTextIsTakenOnlyWhenItStaysOneHarmlessName) {
    struct Case {
        std::string text;
        bool taken;
    };
    // The 255 and 256 byte cases bracket the length limit. The string built with an explicit
    // length of 3 keeps its embedded NUL, which a plain literal would cut off.
    const Case cases[] = {
        {"600000", true},
        {"IF2406", true},
        {"浦发银行", true},  // UTF-8 names are file names as well
        {"a.b", true},
        {".hidden", true},
        {std::string(255, 'x'), true},
        {"", false},
        {std::string(256, 'x'), false},
        {".", false},
        {"..", false},
        {"../../../../OUTSIDE", false},
        {"a..b", false},
        {"a/b", false},
        {"/etc", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\tb", false},
        {"a\x7F", false},
        {"a\xC2\x85", false},     // NEL, a C1 control
        {"\xFF\xFE", false},      // not UTF-8
        {"\xC0\xAF", false},      // an overlong '/'
        {"\xE4\xBD", false},      // cut in the middle of a character
        {"\xED\xA0\x80", false},  // a surrogate
    };
    for (const Case& c : cases) {
        std::string why;
        // Failure messages go through QuoteForLog so that control and non-UTF-8 bytes show as
        // escapes instead of spoiling the test output.
        EXPECT_EQ(IsFileNameText(c.text, &why), c.taken) << QuoteForLog(c.text);
        // why is declared inside the loop, so it starts empty on each pass; a leftover reason
        // would make every later case look refused.
        EXPECT_EQ(why.empty(), c.taken) << QuoteForLog(c.text) << ": " << why;
    }
}

TEST(FileName, MakeFileNameFillsThePatternOrRefusesTheWholeName) {
    // %d takes an integer value and %s a text value; a negative number and %% come out as printf
    // would write them.
    EXPECT_EQ(MakeFileName("%d_%s_%d.xml", {1, "600000", 4001}), "1_600000_4001.xml");
    EXPECT_EQ(MakeFileName("trainRecord_%d_%s.xml", {-5, "000001"}), "trainRecord_-5_000001.xml");
    EXPECT_EQ(MakeFileName("100%%_%s", {"a"}), "100%_a");

    struct Case {
        const char* what;
        std::string name;
    };
    std::string why;
    // Only the returned name is checked for these; each must be empty. The last case shows the
    // limit applies to the whole result: 200 + 60 = 260 bytes, while each piece alone is short.
    const Case refused[] = {
        {"a code that climbs out", MakeFileName("%d_%s_%d.xml", {1, "../../x", 4001}, &why)},
        {"a separator", MakeFileName("%s.par", {"sh/600000"}, &why)},
        {"a number where a text belongs", MakeFileName("%s.par", {int64_t(7)}, &why)},
        {"a text where a number belongs", MakeFileName("%d.par", {"7"}, &why)},
        {"too few values", MakeFileName("%s_%s", {"a"}, &why)},
        {"too many values", MakeFileName("%s", {"a", "b"}, &why)},
        {"too long in all",
         MakeFileName("%s%s", {std::string(200, 'a'), std::string(60, 'b')}, &why)},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(c.name, "") << c.what;
    }
    std::string reason;
    EXPECT_EQ(MakeFileName("%d_%s.xml", {1, "a\nb"}, &reason), "");
    EXPECT_NE(reason.find("\\x0A"), std::string::npos) << reason;  // shown, never written raw
    EXPECT_EQ(reason.find('\n'), std::string::npos);
}

TEST(FileName, QuoteForLogShowsEveryByteReadably) {
    EXPECT_EQ(QuoteForLog("600000"), "\"600000\"");
    // The quote, backslash, NUL and non-ASCII bytes all become \xHH with uppercase hex, so the
    // surrounding quote marks stay unambiguous.
    EXPECT_EQ(QuoteForLog(std::string("a\0\"\\\xFF", 5)), "\"a\\x00\\x22\\x5C\\xFF\"");
    // Only the first 64 bytes of the 70 are quoted, and the trailing ... marks the cut.
    EXPECT_EQ(QuoteForLog(std::string(70, 'x')), "\"" + std::string(64, 'x') + "\"...");
}

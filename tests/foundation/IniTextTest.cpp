// The home's INI text: a key read whatever its case and blanks, and one key written with
// every other line kept (the first-run marker must not take the registration source with it).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/IniText.h"

TEST(IniText, AKeyIsReadFromItsOwnSectionOnly) {
    const std::string text =
        "; made by hand\r\n[Other]\r\nREG_SRC=elsewhere\r\n[ soft ]\r\n  reg_src =  partner@7 \r\nnoequals\r\n"
        "REG_SRC=second\r\nFIRSTOPEN=1";
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"SOFT", "REG_SRC", "partner@7"},  // the first of a repeated key
        {"SOFT", "FIRSTOPEN", "1"},        // on a last line without an end
        {"Other", "REG_SRC", "elsewhere"},
        {"SOFT", "MISSING", std::nullopt},
        {"NONE", "REG_SRC", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniValue(text, c.section, c.key), c.value);
    }
    EXPECT_EQ(IniValue("", "SOFT", "REG_SRC"), std::nullopt);
}

TEST(IniText, WritingOneKeyKeepsEveryOtherLine) {
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"no file", "", "[SOFT]\r\nFIRSTOPEN=1\r\n"},
        {"the key replaced where it stands", "[SOFT]\r\nFIRSTOPEN=0\r\nREG_SRC=partner@7\r\n",
         "[SOFT]\r\nFIRSTOPEN=1\r\nREG_SRC=partner@7\r\n"},
        {"added to its section, before the next", "[SOFT]\r\nREG_SRC=partner@7\r\n\r\n[Other]\r\nA=1\r\n",
         "[SOFT]\r\nREG_SRC=partner@7\r\nFIRSTOPEN=1\r\n\r\n[Other]\r\nA=1\r\n"},
        {"the section added", "[Other]\nA=1\n", "[Other]\nA=1\n[SOFT]\nFIRSTOPEN=1\n"},
        {"a last line without its end", "[soft]\r\nREG_SRC=partner@7", "[soft]\r\nREG_SRC=partner@7\r\nFIRSTOPEN=1\r\n"},
        {"a key of another case", "[SOFT]\r\nfirstopen = 0\r\n", "[SOFT]\r\nFIRSTOPEN=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = WithIniValue(c.before, "SOFT", "FIRSTOPEN", "1");
        EXPECT_EQ(written, c.after);
        EXPECT_EQ(IniValue(written, "SOFT", "FIRSTOPEN"), "1");
        if (c.before.find("REG_SRC") != std::string::npos) {
            EXPECT_EQ(IniValue(written, "SOFT", "REG_SRC"), "partner@7");
        }
    }
}

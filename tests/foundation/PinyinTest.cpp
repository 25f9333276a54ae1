#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Pinyin.h"
#include "foundation/TextCodec.h"

namespace {

std::vector<std::string> Initials(const std::string& utf8) {
    std::vector<std::string> out;
    BuildPinyinInitials(Utf8ToAnsi(utf8), out);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(Pinyin, LettersDigitsAndLevelOneCharacters) {
    EXPECT_EQ(Initials("AB"), Names{"AB"});
    EXPECT_EQ(Initials("ab"), Names{"AB"});
    EXPECT_EQ(Initials("浦发银行"), (Names{"PFYX", "PFYH"})) << "行 also reads hang";
    EXPECT_EQ(Initials("平安银行"), (Names{"PAYX", "PAYH"}));
    EXPECT_EQ(Initials("ST 康美-2"), Names{"STKM2"}) << "blanks and punctuation skipped";
    EXPECT_EQ(Initials("万科Ａ"), Names{"WKA"}) << "full-width capital";
    EXPECT_EQ(Initials(""), Names{""});
}

TEST(Pinyin, LevelTwoCharactersComeFromTheGeneratedGroups) {
    // 鑫 (xin), 璐 (lu), 冀 (ji), 芮 (rui), 岷 (min): GB2312 level 2, ordered by radical.
    EXPECT_EQ(Initials("鑫璐冀芮岷"), Names{"XLJRM"});
}

TEST(Pinyin, PolyphonicCharactersMultiplyCandidates) {
    EXPECT_EQ(Initials("行长"), (Names{"XC", "HC", "XZ", "HZ"}));
    EXPECT_EQ(Initials("重庆啤酒"), (Names{"ZQPJ", "CQPJ"}));
    EXPECT_EQ(Initials("重庆板块"), Names{"CQBK"}) << "the board name reads chong only";
}

TEST(Pinyin, CandidateListIsBounded) {
    std::string many;
    for (int i = 0; i < 30; ++i) many += "行";
    std::vector<std::string> out = Initials(many);
    EXPECT_EQ(out.size(), kMaxPinyinCandidates);
    EXPECT_EQ(out.front(), std::string(30, 'X'));
}

TEST(Pinyin, MatchesOnlyWholeCharactersAndStopsAtNul) {
    // Groups given as data: "Q" + 0xB1C6 0xB2C7 must not match the straddling 0xC6B2.
    std::vector<std::string> groups = {"Q\xB1\xC6\xB2\xC7"};
    std::vector<std::string> none;
    std::vector<std::string> out;
    BuildPinyinInitials("\xC6\xB2", out, groups, none);  // level-1 code: row P
    EXPECT_EQ(out, Names{"P"});
    BuildPinyinInitials("\xF0\xB2", out, groups, none);  // level 2, in no group
    EXPECT_EQ(out, Names{""});
    BuildPinyinInitials(std::string("A\0B", 3), out, groups, none);
    EXPECT_EQ(out, Names{"A"});
    BuildPinyinInitials("A\xD6", out, groups, none);  // lone lead byte at the end
    EXPECT_EQ(out, Names{"A"});
}

// The looked-up initials are the searched ones for every two-byte character, alone and
// among others, under the built-in tables and under tables whose entries overlap.
TEST(Pinyin, TheTableGivesWhatTheSearchGives) {
    const std::vector<std::string> groups = DefaultPinyinLevel2Groups();
    const std::vector<std::string> polyphonic = DefaultPinyinPolyphonic();
    // Overlaps: a level-1 character in a group (its row wins), one character in two
    // groups and in two polyphonic entries (the first wins), a lone lead byte, an entry
    // of a letter alone.
    const std::vector<std::string> overlapping = {"Q\xC6\xB2\xF0\xB2", "R\xF0\xB2\xF0\xB3", "S",
                                                  "T\xF0"};
    const std::vector<std::string> overlappingPoly = {"H\xF0\xB3", "K\xF0\xB3\xD0\xD0"};
    struct Tables {
        const std::vector<std::string>& groups;
        const std::vector<std::string>& polyphonic;
    };
    for (const Tables& t : {Tables{groups, polyphonic}, Tables{overlapping, overlappingPoly}}) {
        const PinyinInitialTable table(t.groups, t.polyphonic);
        std::vector<std::string> searched, looked;
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            std::string line;  // every character of the lead byte, as one name
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const std::string one = {char(lead), char(trail)};
                BuildPinyinInitials(one, searched, t.groups, t.polyphonic);
                table.Build(one, looked);
                ASSERT_EQ(looked, searched) << std::hex << lead << " " << trail;
                if (trail >= 0x40) line += one;
            }
            BuildPinyinInitials(line, searched, t.groups, t.polyphonic);
            table.Build(line, looked);
            ASSERT_EQ(looked, searched) << std::hex << lead;
        }
        for (const char* name : {"重庆板块", "重庆啤酒", "ST 行长 a1", "万科Ａ", ""}) {
            BuildPinyinInitials(Utf8ToAnsi(name), searched, t.groups, t.polyphonic);
            table.Build(Utf8ToAnsi(name), looked);
            EXPECT_EQ(looked, searched) << name;
        }
    }
    std::vector<std::string> out;
    PinyinInitialTable(groups, polyphonic).Build(Utf8ToAnsi("浦发银行"), out);
    EXPECT_EQ(out, (Names{"PFYX", "PFYH"}));
}

TEST(Pinyin, GeneratedTablesAreComplete) {
    size_t total = 0;
    for (int i = 0; i < kPinyinLetterCount; ++i) {
        EXPECT_EQ(kPinyinLevel2Groups[i][0], kPinyinRows[i].letter);
        EXPECT_EQ(kPinyinLevel2Groups[i].size() % 2, 1u);
        total += kPinyinLevel2Groups[i].size() / 2;
    }
    EXPECT_GE(total, 2968u);
    EXPECT_LE(total, 3008u);
    EXPECT_EQ(AnsiToUtf8(std::string(kPinyinPolyphonic[2])), "C重");
    EXPECT_EQ(DefaultPinyinLevel2Groups().size(), 23u);
}

TEST(Pinyin, GeneratedFileIsUpToDate) {
    std::string cmd = std::string("python3 ") + TARROW_SOURCE_DIR + "/scripts/gen-pinyin --check";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The version block of a program file, read back from the file: this test program carries
// the block 1.2.3.4, and damaged or foreign files give no version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/ScratchDir.h"
#include "foundation/FileVersion.h"

TARROW_DEFINE_FILE_VERSION(1, 2, 3, 4);

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileVersion, TheRunningProgramsBlockGivesMajorMinorBuild) {
    FileVersionBlock block{};
    ASSERT_TRUE(ReadFileVersion(RunningProgramPath(), &block));
    EXPECT_EQ(block.major, 1);
    EXPECT_EQ(block.minor, 2);
    EXPECT_EQ(block.build, 3);
    EXPECT_EQ(block.revision, 4);
    std::string text = "unchanged";
    GetFileVersionText(RunningProgramPath(), text);
    EXPECT_EQ(text, "1.2.3");
}

TEST(FileVersion, FilesWithoutAWellFormedBlockLeaveTheTextAlone) {
    ScratchDir dir;
    const std::string program = Bytes(RunningProgramPath());
    ASSERT_GT(program.size(), 64u);
    // The same program with its block's tag spoiled, cut short, or with its section
    // headers pointing past the end; a text file; nothing at all.
    std::string spoiled = program;
    const size_t tag = spoiled.find(std::string("TARROWV1", 8) + char(1) + char(0) + char(2));
    ASSERT_NE(tag, std::string::npos);
    spoiled[tag] = 'X';
    std::string headersPastEnd = program;
    headersPastEnd[0x28 + 7] = char(0x7F);  // e_shoff far beyond the file
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"spoiled-tag", spoiled},
        {"cut-short", program.substr(0, program.size() / 3)},
        {"headers-past-end", headersPastEnd},
        {"text", "<config/>\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.Path() / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        FileVersionBlock block{};
        EXPECT_FALSE(ReadFileVersion(path.string(), &block)) << c.name;
        std::string text = "unchanged";
        GetFileVersionText(path.string(), text);
        EXPECT_EQ(text, "unchanged") << c.name;
    }
    std::string text = "unchanged";
    GetFileVersionText((dir.Path() / "missing").string(), text);
    EXPECT_EQ(text, "unchanged");
}

}  // namespace

// The start-up clean-up of temporary files that interrupted atomic writes leave behind:
// only our own temporary names, only files no writer holds.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Files(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) names.insert(e.path().lexically_relative(dir).string());
    return names;
}

std::string Text(const fs::path& p) {
    std::string s;
    ReadWholeFile(p.string(), s);
    return s;
}

// A child process that stops inside WriteFileAtomic once its temporary file is held,
// tells the parent through a pipe, and then either waits for the word to go on or dies
// there as a kill would leave it.
int g_toParent = -1, g_fromParent = -1;
bool g_dieInside = false;
void StopInsideTheWrite(const std::string&, bool locked) {
    if (!locked) return;
    char c = 'w';
    (void)!::write(g_toParent, &c, 1);
    if (g_dieInside) ::raise(SIGKILL);
    (void)!::read(g_fromParent, &c, 1);
}

struct WriterChild {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    bool dies = false;

    WriterChild(const std::string& path, const std::string& text, bool dieInside)
        : dies(dieInside) {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        pid = ::fork();
        if (pid == 0) {
            g_toParent = up[1];
            g_fromParent = down[0];
            g_dieInside = dieInside;
            atomic_file_testing::SetTempFileHook(StopInsideTheWrite);
            ::_exit(WriteFileAtomic(path, text) ? 0 : 1);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild = up[0];
        toChild = down[1];
        char c;
        EXPECT_EQ(::read(fromChild, &c, 1), 1) << "the writer never held its file";
    }
    // The exit status, after letting the child go on.
    int Finish() {
        char c = 'g';
        if (!dies) (void)!::write(toChild, &c, 1);  // a dead reader would raise SIGPIPE here
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(toChild);
        ::close(fromChild);
        return status;
    }
};

// In this process: between the making of the temporary file and its lock, a clean-up runs.
std::string g_cleanDir;
int g_cleanedInside = 0;
void CleanBeforeTheLock(const std::string&, bool locked) {
    if (!locked && g_cleanedInside == 0) g_cleanedInside = 1 + RemoveStaleAtomicTemps(g_cleanDir);
}

}  // namespace

TEST(AtomicTempCleanup, RemovesOnlyOurUnheldTemporaryNames) {
    ScratchDir dir;
    const fs::path d = dir.Path();
    fs::create_directories(d / "Data" / "Tools");
    fs::create_directories(d / ".dir.tmp-ABCDEF");  // a folder of that name is not ours
    auto put = [&](const fs::path& p) { std::ofstream(d / p) << "x"; };
    const std::set<std::string> stale = {".appconfig.xml.tmp-a1B2c3",
                                         "Data/Tools/.1_600000_4001.xml.tmp-ZZZZZZ",
                                         "Data/.code.dat.tmp-000000"};
    const std::set<std::string> others = {
        "appconfig.xml",
        "Data/Tools/1_600000_4001.xml",
        "appconfig.xml.tmp-a1B2c3",    // no leading dot
        ".appconfig.xml.tmp-a1B2c",    // five characters
        ".appconfig.xml.tmp-a1B2c3d",  // seven
        ".appconfig.xml.tmp-a1B_c3",   // not one of mkstemp's
        ".tmp-a1B2c3",                 // no target name
        "Data/notes.tmp",
    };
    for (const auto& f : stale) put(f);
    for (const auto& f : others) put(f);
    fs::create_symlink(d / "appconfig.xml", d / ".link.tmp-QQQQQQ");  // links are not followed

    EXPECT_EQ(RemoveStaleAtomicTemps(d.string()), int(stale.size()));
    std::set<std::string> expected = others;
    expected.insert(".link.tmp-QQQQQQ");
    EXPECT_EQ(Files(d), expected);
    EXPECT_EQ(Text(d / "appconfig.xml"), "x");
    EXPECT_EQ(RemoveStaleAtomicTemps(d.string()), 0);
}

TEST(AtomicTempCleanup, AWriteInProgressElsewhereKeepsItsFileAndEnds) {
    ScratchDir dir;
    const std::string target = dir.File("Data/training/totalRecord.xml");
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    WriterChild writer(target, "new contents", false);
    ASSERT_GT(writer.pid, 0);
    const auto during = Files(dir.Path());
    ASSERT_EQ(during.size(), 2u) << "the target and the writer's temporary file";

    EXPECT_EQ(RemoveStaleAtomicTemps(dir.Path().string()), 0);
    EXPECT_EQ(Files(dir.Path()), during);

    const int status = writer.Finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Text(target), "new contents");
    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"Data/training/totalRecord.xml"});
}

TEST(AtomicTempCleanup, AWriterKilledInsideLeavesAFileTheNextStartRemoves) {
    ScratchDir dir;
    const std::string target = dir.File("appconfig.xml");
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    WriterChild writer(target, "new", true);
    ASSERT_GT(writer.pid, 0);
    const int status = writer.Finish();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(Files(dir.Path()).size(), 2u) << "the kill left the temporary file";

    EXPECT_EQ(RemoveStaleAtomicTemps(dir.Path().string()), 1);
    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"appconfig.xml"});
    EXPECT_EQ(Text(target), "old");
}

TEST(AtomicTempCleanup, ACleanUpBetweenCreationAndLockDoesNotLoseTheWrite) {
    ScratchDir dir;
    g_cleanDir = dir.Path().string();
    g_cleanedInside = 0;
    atomic_file_testing::SetTempFileHook(CleanBeforeTheLock);
    const bool written = WriteFileAtomic(dir.File("HostInfo.xml"), "hosts");
    atomic_file_testing::SetTempFileHook(nullptr);
    EXPECT_EQ(g_cleanedInside, 2) << "the clean-up took the unheld file away";
    EXPECT_TRUE(written);
    EXPECT_EQ(Text(dir.File("HostInfo.xml")), "hosts");
    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"HostInfo.xml"});
}

// A save through a link (a home file kept on another disk) makes its temporary file beside
// the file at the link's end; a kill there leaves it in that folder, which the start's
// clean-up of the home looks in for that file's temporary files alone. A save under way
// there keeps its own, and the other files of that folder are not the home's to judge.
TEST(AtomicTempCleanup, AWriterKilledInsideASaveThroughALinkLeavesAFileTheNextStartRemoves) {
    ScratchDir dir;
    const fs::path home = dir.Path() / "home", conf = dir.Path() / "disk" / "conf";
    fs::create_directories(home);
    fs::create_directories(conf);
    ASSERT_TRUE(WriteFileAtomic((conf / "appconfig.xml").string(), "old"));
    ASSERT_TRUE(WriteFileAtomic((conf / "Sys.xml").string(), "formulas"));
    fs::create_symlink("../disk/conf/appconfig.xml", home / "appconfig.xml");
    fs::create_symlink("../disk/conf/Sys.xml", home / "Sys.xml");
    std::ofstream(conf / ".notes.txt.tmp-ABCDEF") << "someone else's";
    const std::string link = (home / "appconfig.xml").string();
    for (int kill = 0; kill < 2; ++kill) {
        WriterChild writer(link, "new", true);
        ASSERT_GT(writer.pid, 0);
        const int status = writer.Finish();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    ASSERT_EQ(Files(conf).size(), 5u) << "the kills left their temporary files at the link's end";
    WriterChild busy((home / "Sys.xml").string(), "new formulas", false);
    ASSERT_GT(busy.pid, 0);

    EXPECT_EQ(RemoveStaleAtomicTemps(home.string()), 2);
    const std::set<std::string> left = Files(conf);
    EXPECT_EQ(left.size(), 4u);
    EXPECT_TRUE(left.count(".notes.txt.tmp-ABCDEF"));
    EXPECT_TRUE(left.count("appconfig.xml"));
    EXPECT_EQ(Text(conf / "appconfig.xml"), "old");
    const int status = busy.Finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Text(conf / "Sys.xml"), "new formulas");
    EXPECT_EQ(Files(conf), (std::set<std::string>{".notes.txt.tmp-ABCDEF", "Sys.xml", "appconfig.xml"}));
    EXPECT_TRUE(fs::is_symlink(home / "appconfig.xml"));
}

/*
 * Checks that CMyLog writes only while a marker file named log.dat sits in the log directory, and
 * that the marker is looked for again on every WriteLog call. WriteLog returns 1 whenever the
 * marker is present and 0 otherwise, even when no file is open. Only Open creates log.txt, and
 * Open appends to what is already there. Each test points the log directory at its own scratch
 * folder, so both the marker and the log file are found there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "common/PipeUnblocker.h"
#include "common/ScratchDir.h"
#include "foundation/MyLog.h"

namespace {

class MyLogTest : public ::testing::Test {
protected:
    // LogFilePath and the marker check both resolve against this directory, so it is set before
    // any CMyLog is made; TearDown clears it so this setting does not carry over into other tests.
    void SetUp() override { SetLogDirectory(dir.Path().string()); }
    void TearDown() override { SetLogDirectory(""); }
    std::string LogText() { return ReadFile(dir.File("log.txt")); }
    ScratchDir dir;
};

}  // namespace

TEST_F(MyLogTest, WithoutMarkerNothingIsWritten) {
    EXPECT_FALSE(IsLogEnabled());
    CMyLog log;
    EXPECT_EQ(log.WriteLog("%s %d", "CDataCenter::Init", 27), 0);
    // With no marker, Open has not been called and no file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt"))) << "only Open creates the file";
    log.Open(LogFilePath("log.txt"));
    EXPECT_EQ(log.WriteLog("%s %d", "CDataCenter::Init", 27), 0);
    EXPECT_EQ(LogText(), "");
}

TEST_F(MyLogTest, MarkerSwitchesLoggingAtOnceOneCrLfLinePerCall) {
    CMyLog log;
    log.Open(LogFilePath("log.txt"));
    // The marker is made after Open, which shows Open does not need it and the check happens at
    // write time.
    WriteFile(dir.File("log.dat"), "");
    EXPECT_TRUE(IsLogEnabled());
    EXPECT_EQ(log.WriteLog("%s %d", "CommonVar::Init", 12), 1);
    EXPECT_EQ(log.WriteLog("%s %d", "CMainFrame::OnLogin", 40), 1);
    std::filesystem::remove(dir.File("log.dat"));
    // Once the marker is removed, logging stops at the next call without reopening the log.
    EXPECT_EQ(log.WriteLog("%s %d", "gone", 1), 0);
    EXPECT_EQ(LogText(), "CommonVar::Init 12\r\nCMainFrame::OnLogin 40\r\n");
}

TEST_F(MyLogTest, LongMessageIsCutTo259Characters) {
    WriteFile(dir.File("log.dat"), "");
    CMyLog log;
    log.Open(LogFilePath("log.txt"));
    std::string longText(300, 'x');
    EXPECT_EQ(log.WriteLog("%s", longText.c_str()), 1);
    // The 300 characters come back as 259 characters followed by the CRLF line end.
    EXPECT_EQ(LogText(), std::string(259, 'x') + "\r\n");

    // A character the limit would split is left out whole: 257 + 3 bytes of "中".
    std::filesystem::remove(dir.File("log.txt"));
    CMyLog cut;
    cut.Open(LogFilePath("log.txt"));
    // The message is 257 + 3 + 3 = 263 bytes. The first "中" would take bytes 258 to 260, past the
    // 259 limit, so it is dropped whole instead of leaving 2 stray bytes.
    EXPECT_EQ(cut.WriteLog("%s中中", std::string(257, 'y').c_str()), 1);
    EXPECT_EQ(LogText(), std::string(257, 'y') + "\r\n");
}

TEST_F(MyLogTest, BacklogReachesFileOnlyWhenFlushedOrDestroyed) {
    {
        CMyLog log;
        log.Open(LogFilePath("log.txt"));
        // With false the line is held in memory; with true, as at the later call, it goes to the
        // file at once.
        log.AppendLine("one", false);
        EXPECT_EQ(LogText(), "");
        log.FlushBacklog();
        EXPECT_EQ(LogText(), "one\r\n");
        log.AppendLine("two", false);
    }
    // Leaving the scope destroyed the log, and that wrote the held "two".
    EXPECT_EQ(LogText(), "one\r\ntwo\r\n");

    CMyLog again;  // appends, never truncates
    again.Open(LogFilePath("log.txt"));
    again.AppendLine("three", true);
    EXPECT_EQ(LogText(), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(MyLogTest, BeforeOpenAndAfterCloseNothingHappens) {
    WriteFile(dir.File("log.dat"), "");
    CMyLog log;
    // The return value follows the marker, not the open state, so it is 1 here although nothing is
    // written.
    EXPECT_EQ(log.WriteLog("early %d", 1), 1);
    log.Open(LogFilePath("log.txt"));
    log.Close();
    EXPECT_EQ(log.WriteLog("late %d", 2), 1);
    log.AppendLine("late", true);
    EXPECT_EQ(LogText(), "");
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(MyLogTest, ASwallowedExceptionLeavesALineSayingWhatItWas) {
    WriteFile(dir.File("log.dat"), "");
    // GetAppLog is the shared log that LogCaughtException writes to. It is closed before LogText
    // so both lines are in the file.
    GetAppLog().Open(LogFilePath("log.txt"));
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        EXPECT_EQ(CaughtExceptionText(), "disk full");
        // The line is the given text, then ": ", then CaughtExceptionText, which is what() for a
        // std::exception and "unknown exception" for anything else.
        LogCaughtException("layout not saved: trend.xlay");
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(CaughtExceptionText(), "unknown exception");
        LogCaughtException("thread 7 ended by an exception");
    }
    GetAppLog().Close();
    EXPECT_EQ(LogText(),
              "layout not saved: trend.xlay: disk full\r\n"
              "thread 7 ended by an exception: unknown exception\r\n");
}

// A pipe named like the log, with nothing reading it, is not waited for: the log stays
// closed and the program goes on.
TEST_F(MyLogTest, APipeNamedLikeTheLogIsNotWaitedFor) {
    const std::string path = LogFilePath("log.txt");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    PipeUnblocker unblock(path);
    CMyLog log;
    log.Open(path);
    // Open gives up on the pipe instead of blocking, and the log stays closed.
    EXPECT_FALSE(log.IsOpen());
}

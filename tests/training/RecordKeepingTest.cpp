// What the record file keeps whatever happens to the process or the disk: every bar a session
// revealed survives a kill (a real kill -9 of a child among the cases), and a save that fails
// is told at once, kept in memory and written by the next save once the disk takes it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/ReadFault.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "training/TotalTrainingRecord.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The k-th trading day of the session: 28 a month, from 2023-01-03.
int32_t Day(int k) {
    return 20230000 + (1 + k / 28) * 100 + 3 + k % 28;
}

// A running daily session of 600000 as the chart leaves it once its bars are built.
CTotalTrainingRecord::RecordPtr StartSession(CTotalTrainingRecord& list) {
    auto r = list.CreateRecord(0, 1, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 1,
                               100000, 0.0003).record;
    r->StartDate = r->BeginTrainDate = r->EndTrainDate = Day(0);
    r->EndDate = Day(300);
    r->dataType = 4;
    r->period = 1;
    r->quoteTime = Day(0);
    r->price = 10;
    r->TrainStatus = kTrainStatusRunning;
    r->AddStartAssetPoint();
    return r;
}

// One revealed day bar: what the chart and the panel change in the session.
void Step(CTrainingRecord& r, int k) {
    r.EndTrainDate = Day(k);
    r.quoteTime = Day(k);
    r.preclose = r.price;
    r.open = r.price;
    r.price = 10 + (k % 9) * 0.17;
    r.high = r.price + 0.2;
    r.low = r.open - 0.1;
    r.volume = 100000 + k;
    r.UpdateAsset(uint32_t(Day(k)), r.price);
}

void ExpectSameBar(const CTrainingRecord& loaded, const CTrainingRecord& live) {
    EXPECT_EQ(loaded.EndTrainDate, live.EndTrainDate);
    EXPECT_EQ(loaded.quoteTime, live.quoteTime);
    EXPECT_NEAR(loaded.price, live.price, 0.0005);
    EXPECT_EQ(loaded.TrainStatus, live.TrainStatus);
    EXPECT_EQ(loaded.leftCapital, live.leftCapital);
    EXPECT_EQ(loaded.trades.size(), live.trades.size());
    EXPECT_EQ(loaded.CallPos->holdings, live.CallPos->holdings);
    ASSERT_EQ(loaded.assets.size(), live.assets.size());
    for (size_t i = 0; i < live.assets.size(); ++i) {
        EXPECT_EQ(loaded.assets[i].date, live.assets[i].date) << i;
        EXPECT_NEAR(loaded.assets[i].asset, live.assets[i].asset, 0.005) << i;
    }
}

class RecordKeepingTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("Data/training/totalRecord.xml");
        TrainedNumCounter().clear();
        CTotalTrainingRecord::SetFailureHandler([this](const std::string& message) { told.push_back(message); });
    }
    void TearDown() override {
        atomic_file_testing::SetWriteFailureHook(nullptr);
        atomic_file_testing::SetReadFailureHook(nullptr);
        CTotalTrainingRecord::SetFailureHandler(nullptr);
    }

    // What a process killed now leaves: the file and its journal as they stand.
    std::string Killed(const std::string& name) const {
        const std::string copy = m_dir.File(name + "/totalRecord.xml");
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy_file(m_path, copy, fs::copy_options::overwrite_existing);
        if (fs::exists(m_path + ".journal"))
            fs::copy_file(m_path + ".journal", copy + ".journal", fs::copy_options::overwrite_existing);
        return copy;
    }

    ScratchDir m_dir;
    std::string m_path;
    std::vector<std::string> told;
};

// A journal that cannot be read may hold the newest trades: the start keeps the file and the
// journal as they are, refuses every save while it cannot read it (telling the trader which
// file and why), and takes the trades in once the journal reads again.
TEST_F(RecordKeepingTest, AJournalThatCannotBeReadKeepsItsTradesAndTheFile) {
    std::string copy;
    {
        CTotalTrainingRecord list(m_path);
        auto r = StartSession(list);
        ASSERT_TRUE(list.Save(20240105));
        list.Flush();
        list.Journal()->Hold(true);  // killed before the writer folds the order into the file
        std::string msg;
        ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "一", 10));
        ASSERT_TRUE(list.SaveSession(*r, 20240105));
        copy = Killed("killed");
        list.Journal()->Hold(false);
    }
    const std::string file = FileBytes(copy);
    const std::string journal = FileBytes(copy + ".journal");
    ASSERT_FALSE(journal.empty());
    for (const int error : {EACCES, EIO, ENODEV, ENXIO}) {
        SCOPED_TRACE(error);
        told.clear();
        {
            const ReadFault fault(copy + ".journal", error, /*lasting*/ true, /*whileReading*/ false);
            CTotalTrainingRecord loaded(copy);
            loaded.Load();
            ASSERT_EQ(loaded.records.size(), 1u);
            EXPECT_TRUE(loaded.records[0]->trades.empty()) << "the order is in the journal only";
            EXPECT_FALSE(loaded.Save(20240105));
            EXPECT_FALSE(loaded.SaveSession(*loaded.records[0], 20240105));
            Step(*loaded.records[0], 1);
            EXPECT_FALSE(loaded.KeepRevealed(*loaded.records[0], 20240105));
            EXPECT_TRUE(loaded.HasUnsavedChanges());
            loaded.Flush();
        }
        EXPECT_EQ(FileBytes(copy), file);
        EXPECT_EQ(FileBytes(copy + ".journal"), journal);
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told[0].find("totalRecord.xml.journal"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(FileErrorReason(error, FileAccess::Read)), std::string::npos) << told[0];
    }
    CTotalTrainingRecord again(copy);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.records.size(), 1u);
    ASSERT_EQ(again.records[0]->trades.size(), 1u);
    EXPECT_EQ(again.records[0]->trades[0].comment, "一");
}

// Bars revealed after an order, before any, across a dividend that pays into the account,
// and for longer than a fold takes: a kill at any point leaves the session on its last bar,
// with every asset point, and the journal stays small however long the trader steps.
TEST_F(RecordKeepingTest, ASessionKilledAfterStepsResumesAtTheSameBar) {
    const struct {
        const char* name;
        bool order;     // a purchase before the steps
        int dividend;   // the step at which a dividend is paid (0: none)
        int steps;
        bool writerHeld;  // killed before the writer folded anything
    } cases[] = {
        {"after an order", true, 0, 10, true},
        {"before any order", false, 0, 10, true},
        {"across a dividend", true, 5, 8, true},
        {"longer than a fold takes", true, 0, 450, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.File("Data"));
        CTotalTrainingRecord list(m_path);
        auto other = list.CreateRecord(0, 0, nullptr, CIndSecuCode(2, "000001"), "平安银行", 0, 0, 1, 50000, 0.0003).record;
        list.EndSession(*other);  // one session runs at a time
        auto r = StartSession(list);
        ASSERT_TRUE(list.Save(20240105));
        std::string msg;
        if (c.order) {
            ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "", 10));
            r->UpdateAsset(uint32_t(Day(0)), 10);
            ASSERT_TRUE(list.SaveSession(*r, 20240105));
        }
        list.Flush();
        if (c.writerHeld) list.Journal()->Hold(true);
        for (int k = 1; k <= c.steps; ++k) {
            if (k == c.dividend) r->ApplyCashDividend(Day(k), 0.5);
            Step(*r, k);
            ASSERT_TRUE(list.KeepRevealed(*r, 20240105)) << k;
            // The same bar handed over again writes nothing more.
            const uint64_t entries = list.Journal()->AppendedCount();
            ASSERT_TRUE(list.KeepRevealed(*r, 20240105));
            if (c.writerHeld) {
                ASSERT_EQ(list.Journal()->AppendedCount(), entries);
            }
        }
        list.Flush();
        if (!c.writerHeld) {
            EXPECT_LT(fs::file_size(m_path + ".journal"), 400u * 1024) << "folded as the steps went";
        }
        const std::string copy = Killed(c.name);
        if (c.writerHeld) list.Journal()->Hold(false);

        CTotalTrainingRecord loaded(copy);
        ASSERT_TRUE(loaded.Load());
        ASSERT_EQ(loaded.records.size(), 2u);
        ExpectSameBar(*loaded.records[1], *r);
        EXPECT_EQ(loaded.records[0]->EndTrainDate, other->EndTrainDate);
        EXPECT_TRUE(told.empty());
    }
}

// A step entry printed from a journal of another length than the session's (its trade never
// reached the disk) is left out rather than laid over the wrong trades.
TEST_F(RecordKeepingTest, AStepEntryOfAnotherJournalIsLeftOut) {
    CTotalTrainingRecord list(m_path);
    auto r = StartSession(list);
    ASSERT_TRUE(list.Save(20240105));
    list.Journal()->Hold(true);
    std::string msg;
    ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "", 10));  // never saved
    Step(*r, 1);
    ASSERT_TRUE(list.KeepRevealed(*r, 20240105));
    const std::string copy = Killed("other");
    list.Journal()->Hold(false);
    CTotalTrainingRecord loaded(copy);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 1u);
    EXPECT_EQ(loaded.records[0]->EndTrainDate, Day(0));
    EXPECT_TRUE(loaded.records[0]->trades.empty());
    EXPECT_EQ(loaded.records[0]->GetPositionVolume(true), 0);
}

// The child of the next test: steps the session of the file named by TARROW_KEEP_FILE, says
// so on descriptor 3 and waits on descriptor 4 for the kill.
TEST(RecordKeepingChild, DISABLED_StepsThenWaitsForTheKill) {
    const char* path = std::getenv("TARROW_KEEP_FILE");
    if (!path) GTEST_SKIP() << "runs only as the child";
    CTotalTrainingRecord list(path);
    ASSERT_TRUE(list.Load());
    CTrainingRecord& r = *list.records.back();
    const int steps = std::atoi(std::getenv("TARROW_KEEP_STEPS"));
    for (int k = 1; k <= steps; ++k) {
        Step(r, k);
        ASSERT_TRUE(list.KeepRevealed(r, 20240105));
    }
    const std::string line = std::to_string(r.EndTrainDate) + "\n";
    if (write(3, line.data(), line.size()) != ssize_t(line.size())) _exit(3);
    char c;
    while (read(4, &c, 1) > 0) {
    }
    _exit(0);  // the parent kills first
}

// A real kill -9 of a process that stepped a session: the next start resumes at its bar.
TEST_F(RecordKeepingTest, AChildKilledAfterStepsLeavesItsLastBar) {
    {
        CTotalTrainingRecord list(m_path);
        StartSession(list);
        ASSERT_TRUE(list.Save(20240105));
    }
    int out[2], in[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    posix_spawn_file_actions_adddup2(&actions, in[0], 4);
    std::vector<std::string> env = {"TARROW_KEEP_FILE=" + m_path, "TARROW_KEEP_STEPS=12"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RecordKeepingChild.DISABLED_StepsThenWaitsForTheKill";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    // The child's report of its last bar, once every step is kept: the moment of the kill.
    std::string said;
    char buf[64];
    ssize_t n;
    while (said.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    close(in[1]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << said;
    ASSERT_EQ(said, std::to_string(Day(12)) + "\n");

    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 1u);
    EXPECT_EQ(loaded.records[0]->EndTrainDate, Day(12));
    EXPECT_EQ(loaded.records[0]->assets.size(), 13u) << "the start and one point a bar";
}

// A full disk: an order is refused by the disk, not by the program. The trader is told at
// once (the file and the reason); the trade stays in memory, every later save writes the
// whole file, and the first that the disk takes holds both trades and the bars between.
// Failed steps are told once per run of failures, orders each time.
TEST_F(RecordKeepingTest, AnOrderSavedToAFullDiskIsToldAndSavedWhenRoomReturns) {
    CTotalTrainingRecord list(m_path);
    auto r = StartSession(list);
    ASSERT_TRUE(list.Save(20240105));
    std::string msg;
    ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "买", 10));
    ASSERT_TRUE(list.SaveSession(*r, 20240105));
    list.Flush();
    const std::string before = FileBytes(m_path);

    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return ENOSPC; });
    Step(*r, 1);
    ASSERT_TRUE(r->Sell(1000, int64_t(Day(1)) * 10000, msg, "卖", 10.5));
    EXPECT_FALSE(list.SaveSession(*r, 20240105));
    ASSERT_EQ(told.size(), 1u);
    const std::string shown = fs::absolute(m_path).lexically_normal().string();
    EXPECT_NE(told[0].find("交易记录未能保存"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(shown), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("磁盘空间已满"), std::string::npos) << told[0];
    EXPECT_TRUE(list.HasUnsavedChanges());
    for (int k = 2; k <= 4; ++k) {
        Step(*r, k);
        EXPECT_FALSE(list.KeepRevealed(*r, 20240105));
    }
    EXPECT_EQ(told.size(), 1u) << "the failed steps after the told order say nothing more";
    ASSERT_TRUE(r->Buy(500, int64_t(Day(4)) * 10000, msg, true, "再买", 10.2));
    EXPECT_FALSE(list.SaveSession(*r, 20240105));
    EXPECT_EQ(told.size(), 2u) << "each order is told";
    list.Flush();
    EXPECT_EQ(FileBytes(m_path), before) << "the old file stands, whole";
    EXPECT_EQ(FileBytes(m_path + ".journal"), "") << "no torn entry";

    // Room again: the next step writes everything the failed saves held.
    atomic_file_testing::SetWriteFailureHook(nullptr);
    Step(*r, 5);
    EXPECT_TRUE(list.KeepRevealed(*r, 20240105));
    EXPECT_FALSE(list.HasUnsavedChanges());
    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 1u);
    ASSERT_EQ(loaded.records[0]->trades.size(), 3u);
    EXPECT_EQ(loaded.records[0]->trades[1].comment, "卖");
    EXPECT_EQ(loaded.records[0]->trades[2].comment, "再买");
    ExpectSameBar(*loaded.records[0], *r);

    // A new run of failures is told again, a step's in its own words.
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    Step(*r, 6);
    EXPECT_FALSE(list.KeepRevealed(*r, 20240105));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[2].find("训练进度未能保存"), std::string::npos) << told[2];
    EXPECT_NE(told[2].find("所在磁盘只能读取"), std::string::npos) << told[2];
    // The exit takes the message itself, to ask whether to try again.
    std::string failure;
    EXPECT_FALSE(list.Save(20240105, &failure));
    EXPECT_EQ(told.size(), 3u);
    EXPECT_NE(failure.find("程序退出后丢失"), std::string::npos) << failure;
    atomic_file_testing::SetWriteFailureHook(nullptr);
    EXPECT_TRUE(list.Save(20240105, &failure));
}

// A run on a read-only home that changed nothing loses nothing: its exit says nothing. One
// that changed something is told.
// A whole save among the exit's saves, which flush their folders only when all are done,
// still puts the file's new name on the disk before it empties the journal that held the
// sessions' last bars; with nothing in the journal it leaves the flush to the batch.
TEST_F(RecordKeepingTest, AWholeSaveInABatchFlushesTheFolderBeforeItEmptiesTheJournal) {
    CTotalTrainingRecord list(m_path);
    auto r = StartSession(list);
    ASSERT_TRUE(list.Save(20240105));
    Step(*r, 1);
    ASSERT_TRUE(list.KeepRevealed(*r, 20240105));
    list.Flush();
    ASSERT_NE(FileBytes(m_path + ".journal"), "");
    {
        CAtomicWriteBatch exit;
        const int before = atomic_file_testing::DirectorySyncCount();
        ASSERT_TRUE(list.Save(20240105));
        EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), before + 1) << "flushed at once";
        EXPECT_EQ(FileBytes(m_path + ".journal"), "");
        Step(*r, 2);
        ASSERT_TRUE(list.Save(20240105));
        EXPECT_EQ(atomic_file_testing::DirectorySyncCount(), before + 1) << "left to the batch";
    }
    CTotalTrainingRecord loaded(m_path);
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.records.size(), 1u);
    ExpectSameBar(*loaded.records[0], *r);
}

TEST_F(RecordKeepingTest, AnUnchangedListOnAReadOnlyHomeLosesNothingAndSaysNothing) {
    CTotalTrainingRecord list(m_path);
    auto r = StartSession(list);
    ASSERT_TRUE(list.Save(20240105));
    CTotalTrainingRecord again(m_path);
    ASSERT_TRUE(again.Load());
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    std::string failure;
    EXPECT_TRUE(again.Save(20240105, &failure)) << failure;
    EXPECT_FALSE(again.HasUnsavedChanges());
    Step(*again.records[0], 1);
    EXPECT_FALSE(again.Save(20240105, &failure));
    EXPECT_NE(failure.find("所在磁盘只能读取"), std::string::npos) << failure;
    EXPECT_TRUE(told.empty());
}

// A record file that cannot be read at start (a permission refused, a device gone, a disk
// that does not answer) is told at once and never written over; the run's session and its
// trades are kept beside it, and go into it after the trader's own sessions once it reads:
// at the exit's 重试, or at the next start after a kill. A run's session created at the same
// second as one of the trader's is renumbered, its drawing file with it; a file damaged by
// then goes aside whole.
TEST_F(RecordKeepingTest, ARecordFileUnreadableAtStartTakesTheRunsSessionsOnceItReads) {
    enum class Then { Retry, Kill, SameSecond, Damaged };
    const struct Case {
        const char* what;
        Then then;
    } cases[] = {
        {"重试 once it reads", Then::Retry},
        {"killed, the next start reads it", Then::Kill},
        {"created at the second of one of the trader's", Then::SameSecond},
        {"damaged by the time it reads", Then::Damaged},
    };
    int n = 0;
    for (const ReadErrorCase& e : kReadErrorCases) {
        if (e.outcome != ReadOutcome::Held) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.kind) + ", " + c.what);
            told.clear();
            const std::string path = m_dir.File("case" + std::to_string(++n) + "/Data/training/totalRecord.xml");
            const fs::path tools = fs::path(path).parent_path().parent_path() / "Tools";
            {
                // The trader's own: two ended sessions, the first with a trade.
                CTotalTrainingRecord own(path);
                auto a = StartSession(own);
                a->TrainingDate = 20240101;
                a->TrainingTime = 93000;
                std::string msg;
                ASSERT_TRUE(a->Buy(100, int64_t(Day(0)) * 10000, msg, true, "mine", 10));
                own.EndSession(*a);
                auto b = StartSession(own);
                b->TrainingDate = 20240102;
                b->TrainingTime = 100000;
                own.EndSession(*b);
                own.Flush();
            }
            const std::string ownBytes = BytesOnDisk(path);
            std::optional<ReadFault> fault;
            fault.emplace(path, e.error, /*lasting*/ true, e.whileReading);
            auto list = std::make_unique<CTotalTrainingRecord>(path);
            EXPECT_FALSE(list->Load());
            EXPECT_TRUE(list->records.empty());
            const std::string notice = list->TakeStartNotice();
            EXPECT_NE(notice.find("交易记录文件无法读取：\n" + path + "\n原因：" +
                                  FileErrorReason(e.error, FileAccess::Read)),
                      std::string::npos)
                << notice;
            EXPECT_NE(notice.find(list->HeldPath()), std::string::npos) << notice;

            auto r = StartSession(*list);
            r->TrainingDate = c.then == Then::SameSecond ? 20240101 : 20240105;
            r->TrainingTime = c.then == Then::SameSecond ? 93000 : 140000;
            const std::string drawing = "trainRecord_" + std::to_string(r->TrainingDate) + "_" +
                                        std::to_string(r->TrainingTime) + "_1_600000_4001.xml";
            fs::create_directories(tools);
            std::ofstream(tools / drawing) << "<lines/>";
            std::string msg;
            ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "run", 10));
            EXPECT_FALSE(list->SaveSession(*r, 20240105));
            Step(*r, 1);
            EXPECT_FALSE(list->KeepRevealed(*r, 20240105));
            EXPECT_EQ(BytesOnDisk(path), ownBytes) << "never written over";
            EXPECT_TRUE(fs::exists(list->HeldPath()));
            EXPECT_TRUE(told.empty()) << told[0];

            switch (c.then) {
                case Then::Retry:
                case Then::SameSecond: {
                    fault.reset();
                    std::string failure;
                    EXPECT_TRUE(list->Save(20240105, &failure)) << failure;
                    EXPECT_EQ(list->records.size(), 3u);
                    EXPECT_EQ(list->GetSelectedRecord(), r) << "the run's choice stays";
                    break;
                }
                case Then::Kill:
                    list.reset();  // no exit save
                    fault.reset();
                    break;
                case Then::Damaged: {
                    fault.reset();
                    std::ofstream(path, std::ios::trunc) << "<?xml version=\"1.0\"?>\n<totalTrainingRecord";
                    std::string failure;
                    EXPECT_TRUE(list->Save(20240105, &failure)) << failure;
                    const std::vector<std::string> aside = SetAsideCopies(path);
                    ASSERT_EQ(aside.size(), 1u);
                    EXPECT_EQ(BytesOnDisk(aside[0]), "<?xml version=\"1.0\"?>\n<totalTrainingRecord");
                    break;
                }
            }
            list.reset();
            CTotalTrainingRecord again(path);
            ASSERT_TRUE(again.Load());
            EXPECT_FALSE(fs::exists(again.HeldPath())) << "the file holds them now";
            const size_t mine = c.then == Then::Damaged ? 0 : 2;
            ASSERT_EQ(again.records.size(), mine + 1);
            if (mine) {
                ASSERT_EQ(again.records[0]->trades.size(), 1u);
                EXPECT_EQ(again.records[0]->trades[0].comment, "mine");
                EXPECT_EQ(again.records[0]->TrainingTime, 93000);
                EXPECT_EQ(again.records[1]->TrainingTime, 100000);
                EXPECT_EQ(again.records[1]->TrainStatus, kTrainStatusEnded);
            }
            const CTrainingRecord& run = *again.records[mine];
            ASSERT_EQ(run.trades.size(), 1u);
            EXPECT_EQ(run.trades[0].comment, "run");
            EXPECT_EQ(run.EndTrainDate, Day(1)) << "the bar revealed";
            EXPECT_EQ(run.TrainStatus, kTrainStatusRunning);
            EXPECT_EQ(again.GetSelectedRecord().get(), &run);
            if (c.then == Then::SameSecond) {
                EXPECT_EQ(run.TrainingDate, 20240101);
                EXPECT_EQ(run.TrainingTime, 93001) << "renumbered";
                EXPECT_FALSE(fs::exists(tools / drawing));
                EXPECT_EQ(BytesOnDisk((tools / "trainRecord_20240101_93001_1_600000_4001.xml").string()), "<lines/>");
            } else {
                EXPECT_EQ(run.TrainingTime, 140000);
                EXPECT_TRUE(fs::exists(tools / drawing));
            }
        }
    }
}

// A journal that cannot be read at start: the run's new session is kept beside the file and,
// once the journal reads, goes into the file after the trader's session, which keeps the
// trade the journal held.
TEST_F(RecordKeepingTest, AJournalUnreadableAtStartTakesTheRunsSessionOnceItReads) {
    {
        CTotalTrainingRecord own(m_path);
        auto r = StartSession(own);
        ASSERT_TRUE(own.Save(20240105));
        own.Flush();
        own.Journal()->Hold(true);  // killed before the writer folds the order into the file
        std::string msg;
        ASSERT_TRUE(r->Buy(1000, int64_t(Day(0)) * 10000, msg, true, "journal", 10));
        ASSERT_TRUE(own.SaveSession(*r, 20240105));
        m_path = Killed("killed");
        own.Journal()->Hold(false);
    }
    std::optional<ReadFault> fault(std::in_place, m_path + ".journal", EACCES, /*lasting*/ true,
                                   /*whileReading*/ false);
    CTotalTrainingRecord list(m_path);
    list.Load();
    ASSERT_EQ(list.records.size(), 1u);
    const std::string notice = list.TakeStartNotice();
    EXPECT_NE(notice.find("totalRecord.xml.journal"), std::string::npos) << notice;
    list.EndSession(*list.records[0]);
    auto run = list.CreateRecord(0, 1, nullptr, CIndSecuCode(2, "000002"), "万科A", 0, 0, 1, 100000, 0.0003).record;
    ASSERT_TRUE(run);
    run->TrainingTime = list.records[0]->TrainingTime;  // the same second
    std::string msg;
    run->quoteTime = Day(0);
    run->TrainStatus = kTrainStatusRunning;
    ASSERT_TRUE(run->Buy(100, int64_t(Day(0)) * 10000, msg, true, "run", 10));
    EXPECT_FALSE(list.SaveSession(*run, 20240105));
    EXPECT_TRUE(fs::exists(list.HeldPath()));
    fault.reset();
    std::string failure;
    EXPECT_TRUE(list.Save(20240105, &failure)) << failure;
    CTotalTrainingRecord again(m_path);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.records.size(), 2u);
    ASSERT_EQ(again.records[0]->trades.size(), 1u);
    EXPECT_EQ(again.records[0]->trades[0].comment, "journal");
    ASSERT_EQ(again.records[1]->trades.size(), 1u);
    EXPECT_EQ(again.records[1]->trades[0].comment, "run");
    EXPECT_NE(again.records[1]->TrainingTime, again.records[0]->TrainingTime) << "renumbered";
    EXPECT_FALSE(fs::exists(again.HeldPath()));
    EXPECT_TRUE(BytesOnDisk(m_path + ".journal").empty());
}

}  // namespace

// The record list lets one trend-training session run at a time, whoever asks: a new session
// or a resumed one while another runs is refused with the list's own words, and the refusal
// changes nothing, in memory, on disk or for the windows that follow the list. A file that
// already holds two running sessions loads as it is and starts nothing until one is ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"

namespace {

constexpr uint32_t kToday = 20240105;

std::string FileBytes(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// The names of the sessions that run, oldest first.
std::vector<std::string> Running(const CTotalTrainingRecord& list) {
    std::vector<std::string> names;
    for (const auto& r : list.records)
        if (r->TrainStatus == kTrainStatusRunning) names.push_back(r->name);
    return names;
}

// The names of the sessions that run in the file as a start reads it.
std::vector<std::string> RunningOnDisk(const std::string& path) {
    CTotalTrainingRecord disk(path);
    EXPECT_TRUE(disk.Load());
    return Running(disk);
}

struct RunningSessionRule : ::testing::Test {
    ScratchDir dir;
    std::string path = (dir.Path() / "totalRecord.xml").string();

    // A session of the list as its workspace leaves it: bars built (running), or ended before
    // its period is over (resumable).
    static std::shared_ptr<CTrainingRecord> Session(CTotalTrainingRecord& list, const char* code, const char* name) {
        auto made = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, code), name, 0, 0, 1, 1000000, 0.0003);
        EXPECT_EQ(made.refusal, SessionRefusal::kNone) << name;
        if (!made.record) return nullptr;
        made.record->StartDate = made.record->BeginTrainDate = 20230103;
        made.record->EndTrainDate = 20230301;
        made.record->EndDate = 20231229;
        made.record->TrainStatus = kTrainStatusRunning;  // the chart built its bars
        made.record->AddStartAssetPoint();
        return made.record;
    }
};

TEST(RunningSessionRuleText, TheRefusalIsToldInTheListsWords) {
    EXPECT_STREQ(SessionRefusalText(SessionRefusal::kAnotherRunning), "请先结束正在进行的趋势训练!!!");
    EXPECT_STREQ(SessionRefusalText(SessionRefusal::kNone), "");
}

// With A ended early and B running: starting a session and resuming A are refused and leave
// the list, its choice, the file and the listeners as they were; once B ends, both go.
TEST_F(RunningSessionRule, WhileASessionRunsNoOtherStartsOrResumes) {
    const struct Case {
        const char* what;
        std::function<SessionRefusal(CTotalTrainingRecord&, CTrainingRecord& ended)> ask;
    } cases[] = {
        {"a new session",
         [](CTotalTrainingRecord& list, CTrainingRecord&) {
             auto made = list.CreateRecord(1, 1, nullptr, CIndSecuCode(1, "600036"), "招商银行", 0, 0, 0, 1000000,
                                           0.0003);
             EXPECT_EQ(made.record == nullptr, made.refusal != SessionRefusal::kNone);
             return made.refusal;
         }},
        {"an ended session resumed",
         [](CTotalTrainingRecord& list, CTrainingRecord& ended) { return list.ResumeSession(ended); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        CTotalTrainingRecord list(path);
        auto a = Session(list, "000002", "万科A");
        list.EndSession(*a);
        auto b = Session(list, "600000", "浦发银行");
        ASSERT_TRUE(a && b);
        list.Select(0);
        ASSERT_TRUE(list.Save(kToday));
        const std::string before = FileBytes(path);
        ASSERT_EQ(RunningOnDisk(path), std::vector<std::string>{"浦发银行"});
        int told = 0;
        const CTotalTrainingRecord::Subscription listening = list.Subscribe([&] { ++told; });

        EXPECT_EQ(c.ask(list, *a), SessionRefusal::kAnotherRunning);
        EXPECT_EQ(list.records.size(), 2u);
        EXPECT_EQ(list.GetSelected(), 0);
        EXPECT_EQ(a->TrainStatus, kTrainStatusEnded);
        EXPECT_EQ(Running(list), std::vector<std::string>{"浦发银行"});
        EXPECT_EQ(FileBytes(path), before) << "nothing saved";
        EXPECT_EQ(told, 0) << "nothing to tell";

        list.EndSession(*b);
        EXPECT_EQ(c.ask(list, *a), SessionRefusal::kNone) << "once nothing runs";
        EXPECT_LE(Running(list).size(), 1u);
        EXPECT_EQ(RunningOnDisk(path), Running(list));
    }
}

// A session just started whose bars have not come yet (the list shows it "开始") holds the
// place: its chart sets it running on its own when the bars come, so another session
// started or resumed meanwhile would make two running.
TEST_F(RunningSessionRule, ASessionWaitingForItsBarsHoldsThePlace) {
    CTotalTrainingRecord list(path);
    auto c = Session(list, "600036", "招商银行");
    ASSERT_TRUE(c);
    list.EndSession(*c);
    auto made = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "000002"), "万科A", 0, 0, 1, 1000000, 0.0003);
    ASSERT_EQ(made.refusal, SessionRefusal::kNone);
    ASSERT_EQ(made.record->TrainStatus, kTrainStatusStart);
    EXPECT_TRUE(list.HasRunningRecord());

    EXPECT_EQ(list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600519"), "贵州茅台", 0, 0, 0, 1000000, 0).refusal,
              SessionRefusal::kAnotherRunning);
    EXPECT_EQ(list.ResumeSession(*c), SessionRefusal::kAnotherRunning);
    EXPECT_EQ(list.records.size(), 2u);
    EXPECT_EQ(c->TrainStatus, kTrainStatusEnded);

    made.record->TrainStatus = kTrainStatusRunning;  // its chart built the bars
    EXPECT_EQ(Running(list), std::vector<std::string>{"万科A"});
    list.EndSession(*made.record);
    EXPECT_EQ(list.ResumeSession(*c), SessionRefusal::kNone);
    EXPECT_EQ(Running(list), std::vector<std::string>{"招商银行"});
}

// The session that runs may be resumed again (it already runs); nothing else changes.
TEST_F(RunningSessionRule, TheRunningSessionItselfIsNotRefused) {
    CTotalTrainingRecord list(path);
    auto a = Session(list, "000002", "万科A");
    ASSERT_TRUE(a);
    EXPECT_EQ(list.ResumeSession(*a), SessionRefusal::kNone);
    EXPECT_EQ(Running(list), std::vector<std::string>{"万科A"});
}

// A session created but closed before its bars came is saved as "开始". Read back at the next
// start it holds no running place: the list shows nothing running and nothing is refused.
// Resumed, it waits for its bars as a new session does and holds the place until it ends;
// or a new session starts beside it. Either way the session the refusal names is the one the
// list shows running.
TEST_F(RunningSessionRule, ASessionSavedBeforeItsBarsCameHoldsNoPlaceAtTheNextStart) {
    // Whether the rows the list shows running are the sessions that hold the place.
    auto agree = [](const CTotalTrainingRecord& list) {
        bool shown = false;
        for (const auto& r : list.records) shown = shown || std::string(r->GetStatusText()) == "进行中";
        return shown == list.HasRunningRecord();
    };
    const struct Case {
        const char* what;
        bool resume;  // the stale session resumed; else a new one started
    } cases[] = {{"resumed", true}, {"another started", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        {
            CTotalTrainingRecord written(path);
            auto ended = Session(written, "600036", "招商银行");
            ASSERT_TRUE(ended);
            written.EndSession(*ended);
            auto made = written.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "000002"), "万科A", 0, 0, 1, 1000000,
                                             0.0003);
            ASSERT_TRUE(made.record);
            made.record->StartDate = 20230103;
            made.record->EndDate = 20231229;
            ASSERT_TRUE(written.Save(kToday));  // closed before the bars came
            ASSERT_NE(FileBytes(path).find("TrainStatus=\"0\""), std::string::npos)
                << FileBytes(path);
        }
        CTotalTrainingRecord list(path);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.records.size(), 2u);
        CTrainingRecord& stale = *list.records[1];
        EXPECT_FALSE(list.HasRunningRecord()) << "no row reads 进行中";
        EXPECT_TRUE(agree(list));
        if (c.resume) {
            ASSERT_EQ(list.ResumeSession(stale), SessionRefusal::kNone);
            EXPECT_EQ(stale.TrainStatus, kTrainStatusStart) << "it waits for its bars, from its first day";
            EXPECT_TRUE(list.HasRunningRecord());
            EXPECT_EQ(list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600519"), "贵州茅台", 0, 0, 0, 1000000, 0)
                          .refusal,
                      SessionRefusal::kAnotherRunning);
            stale.TrainStatus = kTrainStatusRunning;  // its chart built the bars
            stale.AddStartAssetPoint();
            EXPECT_EQ(Running(list), std::vector<std::string>{"万科A"});
        } else {
            auto made = list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600519"), "贵州茅台", 0, 0, 0, 1000000, 0);
            ASSERT_EQ(made.refusal, SessionRefusal::kNone);
            made.record->TrainStatus = kTrainStatusRunning;  // its chart built the bars
            made.record->AddStartAssetPoint();
            EXPECT_EQ(list.ResumeSession(stale), SessionRefusal::kAnotherRunning);
            EXPECT_EQ(Running(list), std::vector<std::string>{"贵州茅台"});
        }
        EXPECT_TRUE(agree(list));
        ASSERT_TRUE(list.Save(kToday));
        EXPECT_EQ(RunningOnDisk(path), Running(list)) << "the next start reads the same";
    }
}

// A file written with two running sessions (before the rule, or by hand) loads as it is: no
// session is ended behind the trader's back, and both can still be ended. Until only one
// runs, no session starts or resumes, not even one of the two.
TEST_F(RunningSessionRule, AFileWithTwoRunningSessionsLoadsAsItIsAndStartsNothingUntilOneEnds) {
    {
        CTotalTrainingRecord written(path);
        auto c = Session(written, "600036", "招商银行");
        ASSERT_TRUE(c);
        written.EndSession(*c);
        auto a = Session(written, "000002", "万科A");
        ASSERT_TRUE(a);
        // The second running one, as an older program let the panel's 继续交易 leave it.
        auto b = std::make_shared<CTrainingRecord>(*a);
        b->name = "浦发银行";
        b->code = CIndSecuCode(1, "600000");
        written.records.push_back(b);
        ASSERT_TRUE(written.Save(kToday));
    }
    CTotalTrainingRecord list(path);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 3u);
    CTrainingRecord& c = *list.records[0];
    CTrainingRecord& a = *list.records[1];
    CTrainingRecord& b = *list.records[2];
    EXPECT_EQ(Running(list), (std::vector<std::string>{"万科A", "浦发银行"}));
    EXPECT_TRUE(list.HasRunningRecord());
    const std::string before = FileBytes(path);

    EXPECT_EQ(list.CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600519"), "贵州茅台", 0, 0, 0, 1000000, 0).refusal,
              SessionRefusal::kAnotherRunning);
    EXPECT_EQ(list.ResumeSession(c), SessionRefusal::kAnotherRunning);
    EXPECT_EQ(list.ResumeSession(a), SessionRefusal::kAnotherRunning) << "the other one runs";
    EXPECT_EQ(a.TrainStatus, kTrainStatusRunning) << "a refusal ends nothing either";
    EXPECT_EQ(list.records.size(), 3u);
    EXPECT_EQ(FileBytes(path), before);

    list.EndSession(a);
    EXPECT_EQ(list.ResumeSession(c), SessionRefusal::kAnotherRunning) << "浦发银行 still runs";
    EXPECT_EQ(list.ResumeSession(b), SessionRefusal::kNone) << "the one left running";
    list.EndSession(b);
    EXPECT_EQ(list.ResumeSession(c), SessionRefusal::kNone);
    EXPECT_EQ(Running(list), std::vector<std::string>{"招商银行"});
    EXPECT_EQ(RunningOnDisk(path), std::vector<std::string>{"招商银行"});
}

}  // namespace

// What the training chart window decides from its session: the drawing file, tips and
// time labels with hidden dates, and the auto-play tick.
#include <gtest/gtest.h>

#include "TrainingChartHarness.h"
#include "training/TrainingChartRules.h"

namespace {

TEST(TrainingChartRules, EachRunningSessionAndPeriodHasItsDrawingFile) {
    CTrainingRecord record;
    record.TrainingDate = 20240315;
    record.TrainingTime = 93012;
    record.TrainStatus = kTrainStatusRunning;
    // The file name joins TrainingDate, TrainingTime, the second argument, the code, and type *
    // 1000 + period: type 4 period 1 gives 4001, type 3 period 5 gives 3005.
    EXPECT_EQ(TrainingToolFilePath(&record, 1, "600000", 4, 1),
              "Data/Tools/trainRecord_20240315_93012_1_600000_4001.xml");
    EXPECT_EQ(TrainingToolFilePath(&record, 2, "000001", 3, 5),
              "Data/Tools/trainRecord_20240315_93012_2_000001_3005.xml");
    // A code that would lead the file out of its folder gives no file at all.
    for (const char* code : {"../../../../OUTSIDE", "a/b", "..", "a\\b", "60\n0000", ""})
        EXPECT_EQ(TrainingToolFilePath(&record, 1, code, 4, 1), "") << code;
    record.TrainStatus = kTrainStatusEnded;
    // An ended session and a null record both fall back to "toolerr.xml".
    EXPECT_EQ(TrainingToolFilePath(&record, 1, "600000", 4, 1), "toolerr.xml");
    EXPECT_EQ(TrainingToolFilePath(nullptr, 1, "600000", 4, 1), "toolerr.xml");
}

TEST(TrainingChartRules, HiddenDatesKeepTipsAndTimeLabelsOffUntilTheEnd) {
    struct Case {
        bool hasRecord;
        int32_t hideDate;
        int32_t status;
        bool tips;
        bool labelsHidden;
    } cases[] = {{false, 0, 0, false, false},
                 {true, 0, kTrainStatusRunning, true, false},
                 {true, 1, kTrainStatusRunning, false, true},
                 {true, 1, kTrainStatusStart, false, true},
                 {true, 1, kTrainStatusEnded, true, false}};
    for (const Case& c : cases) {
        CTrainingRecord record;
        record.hideDate = c.hideDate;
        record.TrainStatus = c.status;
        const CTrainingRecord* r = c.hasRecord ? &record : nullptr;
        EXPECT_EQ(IsTrainingTipEnabled(r), c.tips) << c.hideDate << " " << c.status;
        EXPECT_EQ(AreTrainingTimeLabelsHidden(r), c.labelsHidden) << c.hideDate << " " << c.status;
    }
}

class TrainingAutoPlayTick : public TrainingChartTest {};

TEST_F(TrainingAutoPlayTick, ATickAfterTheEndStopsAutoPlayWithoutASecondMessage) {
    const std::vector<uint32_t> days = Weekdays(20230102, 80);
    WriteDays(days);
    // The session runs from day 60 to day 61, so one tick steps and the next reaches the end.
    CTrainingRecord record = MakeRecord(int32_t(days[60]), int32_t(days[61]));
    TrainingPicData& layer = Open(record);
    EXPECT_TRUE(OnAutoPlayTick(layer));
    EXPECT_EQ(m_panel.stops, 0);
    EXPECT_FALSE(OnAutoPlayTick(layer));  // the end of the period
    EXPECT_EQ(m_panel.stops, 1);
    // A tick after the end stops play again but adds no second prompt.
    EXPECT_FALSE(OnAutoPlayTick(layer));
    EXPECT_EQ(m_panel.stops, 2);
    EXPECT_EQ(m_chart.prompts, std::vector<std::string>{"训练周期结束"});
}

TEST_F(TrainingAutoPlayTick, ATickWithTheViewScrolledBackStopsAutoPlay) {
    const std::vector<uint32_t> days = Weekdays(20230102, 80);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[60]), int32_t(days[70]));
    TrainingPicData& layer = Open(record);
    // Ending the view three bars short of the reveal stands for a chart scrolled back.
    m_chart.overlay->end = m_chart.reveal.revealedCount - 3;
    EXPECT_FALSE(OnAutoPlayTick(layer));
    EXPECT_EQ(m_panel.stops, 1);
    // The clock stays on the start day, so nothing was revealed.
    EXPECT_EQ(record.EndTrainDate, int32_t(days[60]));
}

}  // namespace

// The asset report's figures worked out by hand: final assets, period statistics (wins
// above 0, losses at or below it, the profit rate over the capitals), the chart's range,
// and sessions whose capital is not the usual million or is missing altogether.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "training/AssetStatistics.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"

namespace {

// Builds a session whose asset curve has two points, the capital first and `final` second, so the
// last point is `final`. Only `TrainingDate` varies with `date`; the curve's own dates stay fixed.
std::shared_ptr<CTrainingRecord> Session(double capital, double final, int32_t date = 20150105) {
    auto r = std::make_shared<CTrainingRecord>();
    r->InitCapital = capital;
    r->TrainingDate = date;
    r->assets = {{20150105, capital}, {20150106, final}};
    return r;
}

// `FinalAsset` reads the last asset point and falls back to `InitCapital` when there is none.
// `RecordReturn` is (final − capital) / capital: 1030000 on 1000000 gives 0.03. A zero or negative
// capital yields 0 rather than a division.
TEST(AssetReport, FinalAssetIsTheLastPointOrTheCapital) {
    auto stepped = Session(1000000, 1030000);
    EXPECT_DOUBLE_EQ(FinalAsset(*stepped), 1030000);
    CTrainingRecord fresh;
    fresh.InitCapital = 1000000;
    EXPECT_DOUBLE_EQ(FinalAsset(fresh), 1000000) << "a session never stepped";
    EXPECT_DOUBLE_EQ(RecordReturn(*stepped), 0.03);
    EXPECT_DOUBLE_EQ(RecordReturn(*Session(0, 500000)), 0) << "no capital: no return, no division";
    EXPECT_DOUBLE_EQ(RecordReturn(*Session(-5, 500000)), 0);
}

TEST(AssetReport, PeriodStatisticsCountWinsAboveZeroLossesBelowAndFlatSessionsAsNeither) {
    const std::vector<std::shared_ptr<CTrainingRecord>> records = {
        Session(1000000, 1020000),  // win, 2%
        Session(1000000, 1000000),  // flat at 0.00 %: neither
        Session(1000000, 990000),   // loss, -1%
        Session(500000, 900000),    // win, 80% of its own capital
        Session(0, 500000),         // damaged: no return, no profit, no capital
        nullptr,
    };
    const PeriodStatistics s = CalcPeriodStatistics(records);
    // The null entry is skipped. The zero-capital session still counts, so the total is five, not
    // six.
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.wins, 2);
    EXPECT_EQ(s.losses, 1);
    // The best rate is the largest return relative to each session's own capital. The half-million
    // session's +400000 is 0.8, not the million session's 2%.
    EXPECT_DOUBLE_EQ(s.bestRate, 0.8);
    EXPECT_DOUBLE_EQ(s.worstRate, -0.01);
    // The zero-capital session adds nothing to profit or to the capital sum, so the rate is 410000
    // over 3 × 1000000 + 500000. Its final 500000 is still part of `totalAssets`.
    EXPECT_DOUBLE_EQ(s.profit, 20000 + 0 - 10000 + 400000);
    EXPECT_DOUBLE_EQ(s.profitRate, 410000.0 / 3500000.0);
    EXPECT_DOUBLE_EQ(s.totalAssets, 1020000 + 1000000 + 990000 + 900000 + 500000);
}

TEST(AssetReport, AResultShownAsZeroPercentIsNeitherGainNorLoss) {
    const struct {
        double end;
        int sign;
    } cases[] = {
        {1000000, 0},     {1000049, 0},  // +0.0049 %: shown as 0.00 %
        {999951, 0},      {1000051, 1},  // +0.0051 %: shown as 0.01 %
        {999949, -1},     {1020000, 1},
        {990000, -1},
    };
    // The sign follows the return rounded to two decimals of a percent. With a capital of 1000000,
    // 1000049 is +0.0049 %, which rounds to 0.00 and gives 0. 1000051 is +0.0051 %, which rounds
    // to 0.01 and gives 1. The same holds mirrored below the capital.
    for (const auto& c : cases) EXPECT_EQ(RecordResultSign(*Session(1000000, c.end)), c.sign) << c.end;
    EXPECT_EQ(RecordResultSign(*Session(0, 500000)), 0) << "no capital: no return";
    const PeriodStatistics s =
        CalcPeriodStatistics({Session(1000000, 1000049), Session(1000000, 999951), Session(1000000, 999000)});
    // The two sessions that round to 0.00 % are neither wins nor losses. Only 999000, at −0.1 %,
    // is a loss, so it alone sets `worstRate`.
    EXPECT_EQ(s.wins, 0);
    EXPECT_EQ(s.losses, 1);
    EXPECT_DOUBLE_EQ(s.worstRate, -0.001);
}

TEST(AssetReport, PeriodStatisticsEdgeCases) {
    const PeriodStatistics even = CalcPeriodStatistics({Session(1000000, 1000000)});
    EXPECT_EQ(even.wins, 0);
    EXPECT_EQ(even.losses, 0) << "ending at the capital is neither gain nor loss";
    // With no win or loss, best and worst default to 0 instead of staying at an extreme.
    EXPECT_DOUBLE_EQ(even.worstRate, 0);
    EXPECT_DOUBLE_EQ(even.bestRate, 0) << "no win: 0";

    const PeriodStatistics two = CalcPeriodStatistics({Session(1000000, 1030000), Session(1000000, 995000)});
    EXPECT_DOUBLE_EQ(two.profit, 25000);
    // 25000 of profit over 2000000 of capital is 1.25 %. It is compared with a tolerance because
    // scaling by 100 is not exact in binary.
    EXPECT_NEAR(two.profitRate * 100, 1.25, 1e-12) << "25,000 over two millions";
    EXPECT_DOUBLE_EQ(two.worstRate, -0.005);

    const PeriodStatistics allWins = CalcPeriodStatistics({Session(1000000, 1100000), Session(1000000, 1050000)});
    EXPECT_DOUBLE_EQ(allWins.bestRate, 0.1);
    // With no loss, the worst rate is 0 and not the smaller win's 0.05.
    EXPECT_DOUBLE_EQ(allWins.worstRate, 0) << "no loss: 0";

    const PeriodStatistics none = CalcPeriodStatistics({});
    EXPECT_EQ(none.count, 0);
    EXPECT_DOUBLE_EQ(none.profitRate, 0);
    const PeriodStatistics broken = CalcPeriodStatistics({Session(0, 0)});
    EXPECT_DOUBLE_EQ(broken.profitRate, 0) << "no capital at all: no rate, no NaN";
}

TEST(AssetReport, StatisticsOverTheNewestSessionsWeek) {
    CTotalTrainingRecord list("unused.xml");
    // Monday 5 January 2015 to Sunday 11 January, then Monday 12 January.
    list.records = {Session(1000000, 1200000, 20141231), Session(1000000, 1010000, 20150105),
                    Session(1000000, 980000, 20150109), Session(1000000, 1005000, 20150112)};
    CTotalTrainingRecord::RecordList week;
    list.SelectThisWeek(week);
    // The week is taken from the newest session. A later session in a new week leaves only itself
    // selected.
    EXPECT_EQ(CalcPeriodStatistics(week).count, 1) << "a new week began on the 12th";
    list.records.pop_back();
    week.clear();
    list.SelectThisWeek(week);
    const PeriodStatistics s = CalcPeriodStatistics(week);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.wins, 1);
    EXPECT_EQ(s.losses, 1);
    // Once the last session is removed, two sessions are left in the newest week: +10000 and
    // −20000, which net to −10000.
    EXPECT_DOUBLE_EQ(s.profit, -10000);
    CTotalTrainingRecord::RecordList year;
    list.SelectThisYear(year);
    // The year is also the newest session's year, so the earlier-year session is excluded.
    EXPECT_EQ(CalcPeriodStatistics(year).count, 2) << "the 2014 session belongs to another year";
}

TEST(AssetReport, ChartRangeHasHeadroomAndSurvivesFlatAndNegativeAssets) {
    double max = 7, min = 3;
    // An empty list returns false and leaves `max` and `min` as they were.
    EXPECT_FALSE(CalcAssetRange({}, max, min));
    EXPECT_EQ(max, 7);
    EXPECT_EQ(min, 3) << "nothing to range over: the range stays";

    ASSERT_TRUE(CalcAssetRange({1000000}, max, min));
    // The top is 5 % above the highest value: 1000000 × 1.05. It is compared with a tolerance
    // because 1.05 is not exact in binary. The bottom is 20 % below the lowest value, so a single
    // value still yields a range wider than zero.
    EXPECT_NEAR(max, 1050000, 0.001);
    EXPECT_DOUBLE_EQ(min, 800000);
    EXPECT_GT(max - min, 0);

    ASSERT_TRUE(CalcAssetRange({1100000, 950000, 1000000}, max, min));
    // 1100000 × 1.05 gives 1155000, and 950000 × 0.8 gives 760000.
    EXPECT_DOUBLE_EQ(max, 1155000);
    EXPECT_DOUBLE_EQ(min, 760000);

    ASSERT_TRUE(CalcAssetRange({500000, -100000}, max, min));
    // A negative lowest value is pushed further down: −100000 × 1.2 gives −120000. A factor of 0.8
    // would have lifted it above the account.
    EXPECT_DOUBLE_EQ(min, -120000) << "an account below zero stays above the bottom";
    EXPECT_DOUBLE_EQ(max, 525000);
}

}  // namespace

// The trade analysis worked out by hand: the index a session is compared with, the bars of
// its period, candle colours, the preview's range and slots, the marks of a day's trades,
// and the same-period ratios with their base rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/PriceRenderers.h"
#include "training/TradeAnalysis.h"

namespace {

// Builds a journal item from only the date, time and the two direction fields; the directions are
// narrowed to int8_t and every other field keeps its default.
TradeDetailItem Trade(int32_t date, int32_t time, int opdir, int bsdir) {
    TradeDetailItem t;
    t.TradeDate = date;
    t.TradeTime = time;
    t.opdir = int8_t(opdir);
    t.bsdir = int8_t(bsdir);
    return t;
}

// Aggregate-initialises the bar in the order date, open, high, low, close, which every price list
// below follows.
AnalysisBar Bar(uint32_t date, double open, double high, double low, double close) {
    return {date, open, high, low, close};
}

// Five trading days around a weekend, 20150105..20150112 without the 10th and 11th.
std::vector<AnalysisBar> Week() {
    // Indexes 0 to 5 run from the 5th to the 12th, so the 12th is index 5; the span and slot cases
    // below count in these indexes.
    return {Bar(20150105, 10.0, 10.6, 9.8, 10.5), Bar(20150106, 10.5, 10.7, 10.1, 10.2),
            Bar(20150107, 10.2, 10.2, 9.5, 10.0), Bar(20150108, 10.0, 10.4, 9.9, 10.0),
            Bar(20150109, 10.0, 11.0, 10.0, 10.8), Bar(20150112, 10.8, 10.9, 10.3, 10.4)};
}

// The comparator must be a strict weak ordering by date first and then time, so two trades with
// equal keys but different directions are neither less than the other.
TEST(TradeTimeLess, OrdersByDateThenTimeAndIsStrict) {
    const TradeTimeLess less;
    const TradeDetailItem morning = Trade(20150105, 935, 1, 1);
    const TradeDetailItem afternoon = Trade(20150105, 1402, 1, -1);
    const TradeDetailItem nextDay = Trade(20150106, 0, 1, 1);
    EXPECT_TRUE(less(morning, afternoon));
    EXPECT_FALSE(less(afternoon, morning));
    EXPECT_TRUE(less(afternoon, nextDay)) << "a later date wins over any time of day";
    EXPECT_FALSE(less(morning, morning));
    const TradeDetailItem twin = Trade(20150105, 935, -1, -1);
    EXPECT_FALSE(less(morning, twin));
    EXPECT_FALSE(less(twin, morning)) << "equal date and time are equivalent";
    // Unsigned arithmetic: the largest date does not overflow into a small key.
    EXPECT_TRUE(less(morning, Trade(2147483647, 2359, 1, 1)));
}

// In these cases every market-1 code, the index itself included, maps to (1, "000001"), and each
// other code maps to (2, "399001"), even market 0 with an empty code.
TEST(SamePeriodIndex, ShanghaiAgainst000001AndEverythingElseAgainst399001) {
    struct Case {
        CIndSecuCode security;
        CIndSecuCode index;
    } cases[] = {
        {CIndSecuCode(1, "600036"), CIndSecuCode(1, "000001")},
        {CIndSecuCode(1, "000001"), CIndSecuCode(1, "000001")},
        {CIndSecuCode(2, "000002"), CIndSecuCode(2, "399001")},
        {CIndSecuCode(2, "300750"), CIndSecuCode(2, "399001")},
        {CIndSecuCode(0, ""), CIndSecuCode(2, "399001")},
    };
    // Streams the security's code so that a failing case names its security.
    for (const Case& c : cases)
        EXPECT_EQ(SamePeriodIndexCode(c.security), c.index) << c.security.m_strCode;
}

// Spans are half-open [begin, end) into Week(). For 20150106..20150110 the start is index 1, and
// the Saturday end keeps Friday (index 4) but not Monday, giving 1..5. Reversed dates give an
// empty span at the snapped start, 3..3.
TEST(BarsInDates, TakesTheBarsOfThePeriodAndNeverOneAfterIt) {
    const std::vector<AnalysisBar> bars = Week();
    struct Case {
        uint32_t from, to;
        size_t begin, end;
    } cases[] = {
        {20150105, 20150112, 0, 6},  // the whole week
        {20150106, 20150108, 1, 4},  // trading days at both ends
        {20150104, 20150107, 0, 3},  // a Sunday start snaps forward
        {20150106, 20150110, 1, 5},  // a Saturday end keeps Friday, not Monday
        {20150106, 20150301, 1, 6},  // past the newest bar: the newest bar ends it
        {20150201, 20150301, 6, 6},  // nothing held from the start on
        {20150108, 20150106, 3, 3},  // reversed dates: nothing
    };
    for (const Case& c : cases) {
        const BarSpan span = BarsInDates(bars, c.from, c.to);
        EXPECT_EQ(span.begin, c.begin) << c.from << "-" << c.to;
        EXPECT_EQ(span.end, c.end) << c.from << "-" << c.to;
    }
    // With no bars there is nothing to take, so the span is empty.
    EXPECT_TRUE(BarsInDates({}, 20150101, 20151231).empty());
}

// The cases show the rule: a bar falls when its close is below its open. A bar whose close equals
// its open falls only when it is below the previous close, so bar 3 (10.0 against the previous
// 10.0) does not fall.
TEST(PreviewBars, FallingWhenBelowTheOpenOrFlatBelowThePreviousClose) {
    const std::vector<AnalysisBar> bars = Week();
    EXPECT_FALSE(IsFallingBar(bars, 0));  // 10.0 -> 10.5
    EXPECT_TRUE(IsFallingBar(bars, 1));   // 10.5 -> 10.2
    EXPECT_TRUE(IsFallingBar(bars, 2));   // 10.2 -> 10.0
    EXPECT_FALSE(IsFallingBar(bars, 3)) << "flat at the previous close (10.0) rises";
    std::vector<AnalysisBar> flat = {Bar(1, 10, 10, 10, 10.5), Bar(2, 10.2, 10.3, 10.1, 10.2),
                                     Bar(3, 10.4, 10.4, 10.4, 10.4)};
    EXPECT_TRUE(IsFallingBar(flat, 1)) << "flat below the previous close (10.5) falls";
    EXPECT_FALSE(IsFallingBar(flat, 2)) << "flat above the previous close rises";
    // A lone bar has no previous close, so a flat bar is compared with its own open and does not
    // fall.
    EXPECT_FALSE(IsFallingBar({Bar(1, 5, 5, 5, 5)}, 0)) << "the first bar compares with its own open";
    // Index 7 lies past the three bars, so the answer is false rather than a read out of range.
    EXPECT_FALSE(IsFallingBar(flat, 7)) << "outside the array: nothing";
}

// Span {1, 4} covers bars 1 to 3. The high is 10.7 from bar 1 and the low is 9.5 from bar 2. The
// base is bar 1's open (10.5) and the reference is bar 0's close (10.5).
TEST(PreviewRange, HighAndLowOfThePeriodWithBaseAndReference) {
    const std::vector<AnalysisBar> bars = Week();
    ValueRange range;
    ASSERT_TRUE(CalcPreviewRange(bars, BarSpan{1, 4}, range));
    EXPECT_DOUBLE_EQ(range.max, 10.7);
    EXPECT_DOUBLE_EQ(range.min, 9.5);
    EXPECT_DOUBLE_EQ(range.base, 10.5) << "the first bar's open";
    EXPECT_DOUBLE_EQ(range.reference, 10.5) << "the close before the first bar";
    // Span {0, 2} starts at the first bar, so the reference falls back to that bar's open, 10.0.
    ASSERT_TRUE(CalcPreviewRange(bars, BarSpan{0, 2}, range));
    EXPECT_DOUBLE_EQ(range.reference, 10.0) << "no bar before: its own open";

    // With every price at 3, max would equal min, so max is raised by 0.0001 and min stays at 3.
    std::vector<AnalysisBar> still = {Bar(1, 3, 3, 3, 3), Bar(2, 3, 3, 3, 3)};
    ASSERT_TRUE(CalcPreviewRange(still, BarSpan{0, 2}, range));
    EXPECT_DOUBLE_EQ(range.min, 3);
    EXPECT_DOUBLE_EQ(range.max, 3.0001) << "a flat period is widened";

    // A default ValueRange holds max 1.5 and min 0.5. A failed call must leave it as it was, as
    // the checks after both calls show.
    ValueRange untouched;
    EXPECT_FALSE(CalcPreviewRange(bars, BarSpan{6, 6}, untouched));
    EXPECT_FALSE(CalcPreviewRange(bars, BarSpan{9, 12}, untouched))
        << "a span past the bars is empty";
    EXPECT_DOUBLE_EQ(untouched.max, 1.5);
    EXPECT_DOUBLE_EQ(untouched.min, 0.5);
}

// The preview's range widened for its arrows, checked against the axis's own row mapping: a
// sale's arrow reaches up from its bar's high, a purchase's down from its low, and both
// keep to the plot's rows with the range no wider than they need.
TEST(PreviewRange, WidenedJustEnoughForTheArrowsOverTheHighAndUnderTheLow) {
    // Each case gives a range, the sale marks (value and arrow length in rows) that reach upward,
    // the purchase marks that reach downward, the plot's row count, and whether the range must
    // grow.
    const struct {
        const char* name;
        double max, min;
        std::vector<MarkReach> up, down;
        int rows;
        bool widened;
    } cases[] = {
        {"arrows with room to spare", 10.0, 9.0, {{9.8, 25}}, {{9.3, 25}}, 236, false},
        {"a sale at the high, a purchase at the low", 4.22, 3.90, {{4.22, 25}}, {{3.90, 25}}, 236, true},
        {"a sale only", 4.22, 3.90, {{4.22, 25}, {4.10, 25}}, {}, 236, true},
        {"a sale just under the high", 10.0, 9.0, {{9.99, 25}}, {}, 236, true},
        {"stacked on the extremes", 10.0, 9.0, {{10.0, 25}, {10.0, 47}}, {{9.0, 25}, {9.0, 47}, {9.0, 69}}, 236, true},
        {"a flat period", 3.0001, 3.0, {{3.0001, 25}}, {{3.0, 25}}, 236, true},
        {"a low sale and a high purchase on a short plot", 10.0, 9.0, {{9.2, 30}}, {{9.8, 30}}, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies are needed because FitRangeToMarks rewrites the bounds in place.
        double max = c.max, min = c.min;
        // The range may only grow: max is never lowered and min never raised, and widened is true
        // exactly when either bound moved.
        ASSERT_TRUE(FitRangeToMarks(max, min, c.up, c.down, c.rows));
        EXPECT_GE(max, c.max);
        EXPECT_LE(min, c.min);
        EXPECT_EQ(max > c.max || min < c.min, c.widened);
        // Maps a value to its row through the same chart::LinearValueRow the axis uses, with max
        // at row 0, so the checks match what is drawn.
        auto row = [&](double v) { return chart::LinearValueRow(v, max, min, 0, c.rows, false, true); };
        // A sale arrow's tip is at row(value) - rows and must stay at or below 0's edge; a
        // purchase arrow's tip is at row(value) + rows and must stay at or above rows - 1. Slack
        // keeps the smallest gap left at either edge.
        int slack = c.rows;  // rows left beyond the closest arrow
        for (const MarkReach& m : c.up) {
            EXPECT_GE(row(m.value) - m.rows, 0) << "a sale at " << m.value << " reaches over the top";
            slack = std::min(slack, row(m.value) - m.rows);
        }
        for (const MarkReach& m : c.down) {
            EXPECT_LE(row(m.value) + m.rows, c.rows - 1) << "a purchase at " << m.value << " reaches under the bottom";
            slack = std::min(slack, c.rows - 1 - (row(m.value) + m.rows));
        }
        // A widened range must leave at most one spare row at its closest arrow, so the range is
        // no wider than the arrows need.
        if (c.widened) {
            EXPECT_LE(slack, 1) << "wider than the arrows need";
        }
    }

    // A plot too short for an arrow over the high and one under the low leaves the range.
    double max = 10.0, min = 9.0;
    // Two 25-row arrows, one above the high and one below the low, cannot share 50 rows, and a
    // 0-row plot fits nothing. Both calls fail and leave max and min as they were.
    EXPECT_FALSE(FitRangeToMarks(max, min, {{10.0, 25}}, {{9.0, 25}}, 50));
    EXPECT_FALSE(FitRangeToMarks(max, min, {{10.0, 25}}, {}, 0));
    EXPECT_EQ(max, 10.0);
    EXPECT_EQ(min, 9.0);
}

// The counts below 20 all give 20. From 40 on, 5% is added: 40 gives 42 and 100 gives 105.
TEST(PreviewSlots, TwentyAtLeastWithFivePercentSpare) {
    EXPECT_EQ(SlotCount(0), 20);
    EXPECT_EQ(SlotCount(10), 20);
    EXPECT_EQ(SlotCount(19), 20);
    EXPECT_EQ(SlotCount(40), 42);
    EXPECT_EQ(SlotCount(100), 105);
    // A plot from 41 to 441: 398 usable pixels, 19.9 per slot of 20.
    EXPECT_EQ(SlotCentreX(41, 441, 20, 0), 51);
    // The centre of slot 9 is 231, left of the midpoint 241, so the first ten bars sit in the left
    // half.
    EXPECT_EQ(SlotCentreX(41, 441, 20, 9), 231) << "ten bars fill the left half";
    EXPECT_LT(SlotCentreX(41, 441, 20, 9), (41 + 441) / 2);
    EXPECT_EQ(SlotCentreX(41, 441, 20, 19), 430);
    // 398 / 42 / 2.75 = 3.45: candles 7 pixels wide; 98 / 42 / 2.75 < 1: lines only.
    EXPECT_EQ(CandleHalfWidth(41, 441, 42), 3);
    // A 100-pixel plot with 42 slots gives less than a pixel by the ratio above, so the half width
    // is 0 and bars are drawn as lines.
    EXPECT_EQ(CandleHalfWidth(0, 100, 42), 0);
    EXPECT_EQ(CandleHalfWidth(0, 1, 20), 0) << "an empty plot has no candles";
}

// The mark kind follows bsdir: 1 gives an up arrow (an opening) and -1 a down arrow (a closing),
// whatever opdir is. The trade field is the index into the journal, and stack counts the earlier
// marks of the same kind on that day.
TEST(TradeMarks, EveryTradeOfTheDayWhateverItsTimeWithOpeningsUpAndClosingsDown) {
    const std::vector<TradeDetailItem> journal = {
        Trade(20150105, 0, 1, 1),      // buy on a daily session
        Trade(20150106, 935, 1, -1),   // minute session: sell the long book
        Trade(20150106, 1030, -1, 1),  // short sale
        Trade(20150106, 1402, -1, -1), // cover
        Trade(20150106, 1455, 1, 1),   // buy again
        Trade(20150108, 1000, 0, 0),   // damaged directions
    };
    // The 5th's only trade has time 0 and is still marked, so daily sessions get arrows.
    const std::vector<TradeMark> first = TradeMarksOfDay(journal, 20150105);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].trade, 0u);
    EXPECT_EQ(first[0].kind, 1);

    // On the 6th the closings are trades 1 and 3 (stack 0 and 1) and the openings are trades 2 and
    // 4 (stack 0 and 1).
    const std::vector<TradeMark> busy = TradeMarksOfDay(journal, 20150106);
    ASSERT_EQ(busy.size(), 4u) << "every trade of the day, none at time 0";
    const struct {
        size_t trade;
        int kind, stack;
    } expected[] = {{1, -1, 0}, {2, 1, 0}, {3, -1, 1}, {4, 1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(busy[i].trade, expected[i].trade) << i;
        EXPECT_EQ(busy[i].kind, expected[i].kind) << "a short sale opens, a cover closes: " << i;
        EXPECT_EQ(busy[i].stack, expected[i].stack) << i;
    }
    EXPECT_TRUE(TradeMarksOfDay(journal, 20150107).empty());
    // Trade 5 has both directions 0, so it matches neither kind and gives no mark.
    EXPECT_TRUE(TradeMarksOfDay(journal, 20150108).empty()) << "no arrow for a damaged item";
    EXPECT_TRUE(TradeMarksOfDay({}, 20150105).empty());
}

// A date is kept only when it has both an index bar in range and an asset point. Each asset ratio
// is the asset over the starting capital, and each index ratio is the close over the previous
// bar's close, with the first day using its own open.
TEST(SamePeriodRatios, AssetOverCapitalAndTheIndexDayOverItsBase) {
    const std::vector<AnalysisBar> index = Week();
    // No point on the 7th: that day is left out of both arrays.
    const std::vector<AssetPoint> assets = {{20150105, 1000000}, {20150106, 1010000},
                                            {20150108, 990000},  {20150109, 1050000},
                                            {20150112, 1040000}};
    const SamePeriodRatios r = BuildSamePeriodRatios(index, 20150105, 20150112, assets, 1000000);
    ASSERT_EQ(r.index.size(), 5u);
    ASSERT_EQ(r.asset.size(), 5u);
    EXPECT_EQ(r.dates, (std::vector<uint32_t>{20150105, 20150106, 20150108, 20150109, 20150112}));
    EXPECT_DOUBLE_EQ(r.index[0], 10.5 / 10.0) << "the first day against its open";
    EXPECT_DOUBLE_EQ(r.index[1], 10.2 / 10.5) << "later days against the previous close";
    // The base is the previous bar in the index, not the previous kept date: 10.0 / 10.0 uses the
    // 7th's close.
    EXPECT_DOUBLE_EQ(r.index[2], 10.0 / 10.0) << "the 8th against the 7th's close, though the 7th is left out";
    EXPECT_DOUBLE_EQ(r.index[3], 10.8 / 10.0);
    EXPECT_DOUBLE_EQ(r.index[4], 10.4 / 10.8);
    EXPECT_DOUBLE_EQ(r.asset[0], 1.0);
    EXPECT_DOUBLE_EQ(r.asset[1], 1.01);
    EXPECT_DOUBLE_EQ(r.asset[2], 0.99);
    // 1040000 / 1000000 = 1.04: each day is measured against the starting capital, not the day
    // before.
    EXPECT_DOUBLE_EQ(r.asset[4], 1.04) << "the account's ratio is cumulative";

    const SamePeriodRatios later = BuildSamePeriodRatios(index, 20150106, 20150112, assets, 1000000);
    ASSERT_EQ(later.index.size(), 4u);
    // Starting on the 6th, the first ratio is 10.2 over the 6th's open of 10.5. This equals the
    // 5th's close only by chance.
    EXPECT_DOUBLE_EQ(later.index[0], 10.2 / 10.5) << "the first day of the range uses its own open";

    // Only the 9th and 12th lie from the start on, so there are two ratios.
    const SamePeriodRatios beyond = BuildSamePeriodRatios(index, 20150109, 20991231, assets, 1000000);
    EXPECT_EQ(beyond.index.size(), 2u) << "a range past the newest bar stops at it";
    EXPECT_TRUE(BuildSamePeriodRatios(index, 20150201, 20150301, assets, 1000000).index.empty())
        << "no index bar from the start on: no ratios";
    // With a capital of 0 the build gives up and both arrays come back empty.
    const SamePeriodRatios damaged = BuildSamePeriodRatios(index, 20150105, 20150112, assets, 0);
    EXPECT_TRUE(damaged.index.empty());
    EXPECT_TRUE(damaged.asset.empty()) << "a zero capital divides nothing";
}

// The range spans both arrays together. When all values are equal, max is raised by 0.0001. Base
// is set to 1.0, overwriting the 7 stored before the call.
TEST(SamePeriodRatios, RangeOverBothArraysWidenedWhenFlat) {
    SamePeriodRatios flat;
    flat.asset = {1.0, 1.0};
    flat.index = {1.0, 1.0};
    ValueRange range;
    range.base = 7;
    ASSERT_TRUE(CalcRatioRange(flat, range));
    EXPECT_DOUBLE_EQ(range.min, 1.0);
    EXPECT_DOUBLE_EQ(range.max, 1.0001);
    EXPECT_DOUBLE_EQ(range.base, 1.0);
    SamePeriodRatios mixed;
    mixed.asset = {1.0, 1.2, 0.9};
    mixed.index = {1.01, 0.97, 1.03};
    // Both the max 1.2 and the min 0.9 come from the asset array, and the index values fall inside
    // them.
    ASSERT_TRUE(CalcRatioRange(mixed, range));
    EXPECT_DOUBLE_EQ(range.max, 1.2);
    EXPECT_DOUBLE_EQ(range.min, 0.9);
    ValueRange untouched;
    // With both arrays empty there is no range, and the default 1.5/0.5 stays untouched.
    EXPECT_FALSE(CalcRatioRange(SamePeriodRatios{}, untouched));
    EXPECT_DOUBLE_EQ(untouched.max, 1.5);
    EXPECT_DOUBLE_EQ(untouched.min, 0.5);
}

// The value is rounded to the given number of decimals first, and a result that rounds to zero
// loses its minus sign: -0.04 at one decimal is "0.0", while -0.06 is "-0.1".
TEST(AnalysisTexts, NoMinusSignOnAZeroAmount) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{-0.0, 2, "0.00"},   {-0.001, 2, "0.00"}, {-0.004, 2, "0.00"}, {0, 2, "0.00"},
                 {-1.5, 2, "-1.50"},  {-0.01, 2, "-0.01"}, {12.345, 1, "12.3"}, {-0.04, 1, "0.0"},
                 {-0.06, 1, "-0.1"}, {1234.4, 0, "1234"}};
    for (const auto& c : cases) EXPECT_EQ(FormatUnsignedZero(c.value, c.decimals), c.text) << c.value;
}

}  // namespace

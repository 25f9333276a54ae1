// Value axis: mapping for every scale type, steps against hand-worked numbers, label
// formats and the multiplier, and the number formats the axis writes with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chart/AxeY.h"
#include "ChartCanvas.h"
#include "chart/ChartFormats.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"

using chart::CAxeY;

namespace {

using chart::AxisValues;

CAxeY Axis(double max, double min, int top = 0, int bottom = 100, int16_t type = 0) {
    CAxeY a(AxisValues::Figures(2));
    a.m_rcValue = CRect(0, top, 60, bottom);
    a.m_fMax = max;
    a.m_fMin = min;
    a.m_nType = type;
    return a;
}

struct MapCase {
    const char* name;
    int16_t type;
    double max, min, value;
    bool flipped, clamp;
    int row;
};

TEST(AxeYMapping, ValueToPixelTable) {
    const MapCase cases[] = {
        {"middle", 0, 110, 10, 60, false, false, 50},
        {"top", 0, 110, 10, 110, false, false, 0},
        {"bottom unclamped", 0, 110, 10, 10, false, false, 100},
        {"bottom clamped", 0, 110, 10, 10, false, true, 99},
        {"above clamped", 0, 110, 10, 500, false, true, 0},
        {"flipped min on top", 0, 110, 10, 10, true, false, 0},
        {"flipped max at bottom", 0, 110, 10, 110, true, false, 100},
        {"flat range middle row", 0, 5, 5, 7, false, false, 50},
        {"range within 0.0001", 0, 5.00005, 5, 1, false, false, 50},
        // ln 100 - ln 10 over ln 100 - ln 1: half way.
        {"log half", 2, 100, 1, 10, false, false, 50},
        {"equal-ratio log half", 4, 100, 1, 10, false, false, 50},
        // A non-positive value is raised to 0.0001: (ln 100 - ln 1e-4) / ln 100 = 3.
        {"log of negative", 2, 100, 1, -5, false, false, 299},  // 3 - ulp, truncated
        {"log of zero clamped", 2, 100, 1, 0, false, true, 99},
        {"log flipped", 2, 100, 1, 10, true, false, 50},
        // Uncomputed log range with a minimum of 0: floor keeps it finite.
        {"log with zero minimum", 2, 100, 0, 0.0001, false, false, 100},
    };
    for (const MapCase& c : cases) {
        CAxeY a = Axis(c.max, c.min, 0, 100, c.type);
        a.m_bFlipped = c.flipped;
        EXPECT_EQ(a.ValueToPixel(c.value, c.clamp), c.row) << c.name;
    }
}

TEST(AxeYMapping, DegenerateRectanglesAndValues) {
    CAxeY a = Axis(110, 10, 40, 40);
    EXPECT_EQ(a.ValueToPixel(60, true), 40);
    EXPECT_DOUBLE_EQ(a.PixelToValue(7), 60);
    a.m_rcValue = CRect(0, 50, 10, 20);  // inverted
    EXPECT_EQ(a.ValueToPixel(60, false), 35);
    CAxeY b = Axis(110, 10);
    EXPECT_EQ(b.ValueToPixel(std::nan(""), false), 50);
    EXPECT_EQ(b.ValueToPixel(1e300, true), 0);
    CAxeY logFlat = Axis(0, 0, 0, 100, 2);  // both floors equal
    EXPECT_EQ(logFlat.ValueToPixel(5, false), 50);
}

TEST(AxeYMapping, PixelToValueInvertsEveryType) {
    for (int16_t type : {0, 1, 2, 3, 4}) {
        for (int flipped : {0, 1}) {
            CAxeY a = Axis(200, 20, 10, 210, type);
            a.m_bFlipped = flipped;
            for (int row : {10, 60, 135, 209}) {
                const double v = a.PixelToValue(row);
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_NEAR(a.ValueToPixel(v + 1e-9 * (flipped ? 1 : -1), false), row, 1)
                    << "type " << type << " row " << row;
            }
        }
    }
    EXPECT_DOUBLE_EQ(Axis(110, 10).PixelToValue(50), 60);
    CAxeY log = Axis(100, 1, 0, 100, 2);
    EXPECT_NEAR(log.PixelToValue(50), 10, 1e-9);
}

class AxeYScale : public ::testing::Test {
protected:
    void SetUp() override { GetCommonVar()->m_nChartTextHeight = 12; }  // labels 24 px
};

TEST_F(AxeYScale, StepsFromHandWorkedNumbers) {
    // 200 px, 10..20, decimals 2: rough step 10 / 50 = 0.2, first candidate above it 0.5;
    // 20 steps of 10 px; labels need 24 px -> 2 steps -> label step 1, every 2nd tick.
    CAxeY a = Axis(20, 10, 0, 200);
    a.CalcScale();
    ASSERT_TRUE(a.m_bScaleValid);
    EXPECT_DOUBLE_EQ(a.m_fStep, 0.5);
    EXPECT_DOUBLE_EQ(a.m_fLabelStep, 1);
    EXPECT_EQ(a.m_nLabelEvery, 2);
    EXPECT_EQ(a.m_nMultiplier, 1u);

    // 400 px, 0..1,000,000, decimals 0: rough 10,000 -> step 20,000; 8 px per step, 3
    // steps per label -> 60,000 -> label step 100,000 (every 5th), multiplier 100.
    CAxeY big = Axis(1000000, 0, 0, 400);
    big.SetValues(AxisValues::Figures(0));
    big.CalcScale();
    ASSERT_TRUE(big.m_bScaleValid);
    EXPECT_DOUBLE_EQ(big.m_fStep, 20000);
    EXPECT_DOUBLE_EQ(big.m_fLabelStep, 100000);
    EXPECT_EQ(big.m_nLabelEvery, 5);
    EXPECT_EQ(big.m_nMultiplier, 100u);
}

TEST_F(AxeYScale, FlatRangesAreWidened) {
    CAxeY a = Axis(10, 10);
    a.SetValues(AxisValues::Figures(3));
    a.CalcScale();
    EXPECT_TRUE(a.m_bScaleValid);
    EXPECT_DOUBLE_EQ(a.m_fMax, 10.001);
    EXPECT_DOUBLE_EQ(a.m_fMin, 9.999);

    CAxeY z = Axis(5, 4.5);
    z.SetValues(AxisValues::Figures(0));  // widened upward only
    z.CalcScale();
    EXPECT_TRUE(z.m_bScaleValid);
    EXPECT_DOUBLE_EQ(z.m_fMax, 6);
    EXPECT_DOUBLE_EQ(z.m_fMin, 4.5);

    CAxeY automatic = Axis(3, 3);
    automatic.SetValues(AxisValues::Figures(-1));
    automatic.CalcScale();
    EXPECT_TRUE(automatic.m_bScaleValid);
    EXPECT_DOUBLE_EQ(automatic.m_fMax, 3.0001);
}

TEST_F(AxeYScale, InvalidInputsLeaveTheScaleInvalid) {
    CAxeY empty = Axis(20, 10, 5, 5);
    empty.CalcScale();
    EXPECT_FALSE(empty.m_bScaleValid);
    CAxeY percent = Axis(20, 10, 0, 200, 1);
    percent.m_fBaseValue = 0;
    percent.CalcScale();
    EXPECT_FALSE(percent.m_bScaleValid);
    CAxeY change = Axis(20, 10, 0, 200, 3);
    change.m_fBasePrice = 0.00005;
    change.CalcScale();
    EXPECT_FALSE(change.m_bScaleValid);
    CAxeY nan = Axis(std::nan(""), 1, 0, 200);
    nan.CalcScale();
    EXPECT_FALSE(nan.m_bScaleValid);
    EXPECT_TRUE(nan.BuildTicks().empty());
}

TEST_F(AxeYScale, PercentTypesWorkInPercent) {
    // Type 1: 9.5..11 over base 10 is 95..110 %.
    CAxeY a = Axis(11, 9.5, 0, 200, 1);
    a.m_fBaseValue = 10;
    a.CalcScale();
    ASSERT_TRUE(a.m_bScaleValid);
    EXPECT_DOUBLE_EQ(a.m_fPercentMax, 110);
    EXPECT_DOUBLE_EQ(a.m_fPercentMin, 95);
    // Labels read the change from the base: the tick at 9.5 says -5.
    const auto ticks = a.BuildTicks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(ticks.front().label, -5, 1e-9);
    EXPECT_NEAR(ticks.front().value, 9.5, 1e-9);
    EXPECT_EQ(ticks.front().row, 200);

    // Type 3 about a previous close of 10: 9..11 is -10..+10 %.
    CAxeY c = Axis(11, 9, 0, 200, 3);
    c.m_fBasePrice = 10;
    c.CalcScale();
    EXPECT_NEAR(c.m_fPercentMax, 10, 1e-9);
    EXPECT_NEAR(c.m_fPercentMin, -10, 1e-9);
    bool zeroAtMiddle = false;
    for (const auto& t : c.BuildTicks())
        if (std::fabs(t.label) < 1e-9) zeroAtMiddle = t.row == 100;
    EXPECT_TRUE(zeroAtMiddle);

    // A flat type-3 range is widened in percent and mapped back into prices.
    CAxeY flat = Axis(10, 10, 0, 200, 3);
    flat.m_fBasePrice = 10;
    flat.CalcScale();
    EXPECT_TRUE(flat.m_bScaleValid);
    EXPECT_NEAR(flat.m_fPercentMax, 0.01, 1e-12);
    EXPECT_NEAR(flat.m_fMax, 10.001, 1e-12);
}

TEST_F(AxeYScale, TicksOfEqualRatioAndFlippedAxes) {
    CAxeY r = Axis(20, 10, 0, 200, 4);
    r.CalcScale();
    const auto ticks = r.BuildTicks();
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_DOUBLE_EQ(ticks[0].value, 10);
    EXPECT_DOUBLE_EQ(ticks[1].value, 11);
    EXPECT_NEAR(ticks[2].value, 12.1, 1e-12);
    for (const auto& t : ticks) EXPECT_TRUE(t.major);

    CAxeY f = Axis(20, 10, 0, 200);
    f.m_bFlipped = 1;
    f.CalcScale();
    const auto down = f.BuildTicks();
    ASSERT_GE(down.size(), 2u);
    EXPECT_EQ(down.front().row, 0);  // the minimum at the top
    EXPECT_GT(down[1].row, down[0].row);
    EXPECT_LE(down.back().row, 200);

    // The tick count stays bounded on absurd ranges.
    CAxeY huge = Axis(1e15, -1e15, 0, 100000);
    huge.CalcScale();
    EXPECT_LE(huge.BuildTicks().size(), 1001u);
}

TEST(AxeYFormat, LabelFormatsAndMultiplier) {
    CAxeY a(AxisValues::Figures(2));
    a.SetValues(AxisValues::Figures(3));
    EXPECT_EQ(a.FormatLabel(), "%.3f");
    a.SetValues(AxisValues::Figures(-1));
    const std::pair<double, const char*> automatic[] = {
        {0.0005, "%.4f"}, {0.005, "%.3f"}, {0.05, "%.2f"}, {0.5, "%.1f"}, {5, "%.0f"}};
    for (auto [step, fmt] : automatic) {
        a.m_fLabelStep = step;
        EXPECT_EQ(a.FormatLabel(), fmt) << step;
    }
    a.SetValues(AxisValues::Figures(2));
    a.m_nType = chart::kAxisPercent;
    a.m_fLabelStep = 5;
    EXPECT_EQ(a.FormatLabel(), "%.0f%%");

    EXPECT_EQ(CAxeY::MultiplierFor(9999), 1u);
    EXPECT_EQ(CAxeY::MultiplierFor(25000), 10u);
    EXPECT_EQ(CAxeY::MultiplierFor(2000000000.0), 1000000u);
    EXPECT_EQ(CAxeY::MultiplierText(1), "");
    EXPECT_EQ(CAxeY::MultiplierText(10), "x10");
    EXPECT_EQ(CAxeY::MultiplierText(1000000), "x100万");
    EXPECT_EQ(CAxeY::MultiplierText(100000000), "x1亿");
}

// A value beside an axis reads as the axis counts: whole quantities in 万 and 亿 where the
// labels are scaled (a volume of 13,253,500 is no "13253500.00"), two decimals elsewhere.
TEST(AxeYFormat, ValuesReadAsTheAxisCountsThem) {
    const struct {
        uint32_t multiplier;
        int scaleValid;
        double value;
        const char* text;
    } cases[] = {
        {10000, 1, 13253500.4, "1325万"},
        {1000, 1, 13253500.4, "1325.4万"},   // "x1000": labels to a tenth of 万
        {10, 1, 123456, "12.35万"},          // at most two decimals
        {10, 1, 99999.4, "99999"},           // below 十万 as a plain number
        {1000000, 1, 5.5e8, "5.50亿"},
        {100000000, 1, 1.23e9, "12亿"},
        {10000, 1, -200000, "-20万"},
        {10000, 1, -0.2, "0"},
        {1, 1, 12.345, "12.35"},             // no multiplier: prices and indicators keep two decimals
        {1, 1, -0.5, "-0.50"},
        {10000, 0, 1234567, "1234567.00"},   // no scale worked out: no multiplier to go by
    };
    for (const auto& c : cases) {
        CAxeY a(AxisValues::Figures(2));
        a.m_nMultiplier = c.multiplier;
        a.m_bScaleValid = c.scaleValid;
        EXPECT_EQ(a.FormatValue(c.value), c.text) << c.multiplier << " " << c.value;
    }
}

// The value beside an axis of prices reads to the decimals its security's prices show: three
// for a fund quoted to the tenth of a fen, two for a stock, also for a security the data
// centre does not hold (by its code's kind); an axis of other figures keeps two.
TEST(AxeYFormat, PricesReadToTheirSecuritysDecimals) {
    CSecurity fund, stock;
    fund.SetCode(CIndSecuCode(1, "510050"));
    stock.SetCode(CIndSecuCode(1, "600000"));
    const struct {
        const char* name;
        AxisValues values;
        const char* text;
    } cases[] = {
        {"fund", AxisValues::PricesOf(fund.GetCode(), &fund), "2.523"},
        {"stock", AxisValues::PricesOf(stock.GetCode(), &stock), "2.52"},
        {"fund not in the table", AxisValues::PricesOf(fund.GetCode(), nullptr), "2.523"},
        {"stock not in the table", AxisValues::PricesOf(stock.GetCode(), nullptr), "2.52"},
        {"a session's kept three", AxisValues::Prices(PriceDigits{3, 3}), "2.523"},
        {"figures", AxisValues::Figures(2), "2.52"},
    };
    for (const auto& c : cases) {
        CAxeY a(c.values);
        a.m_nMultiplier = 1;
        a.m_bScaleValid = 1;
        a.m_bPriceMode = 1;
        EXPECT_EQ(a.FormatValue(2.5234), c.text) << c.name;
    }
}

// A value of a pane of other figures (an indicator's) reads to two decimals, or to as many as
// the axis' labels show where they show more: a fund's MACD labelled 0.002 apart is no
// "0.01". Percent axes label per cent, not the values; a price axis keeps its prices' own.
TEST(AxeYFormat, OtherFiguresReadToTheirLabelsDecimals) {
    CSecurity fund;
    fund.SetCode(CIndSecuCode(1, "510050"));
    const struct {
        int decimals;  // of figures; 3 with priceMode: the fund's prices
        int16_t type;
        double labelStep;
        int priceMode;
        int scaleValid;
        const char* text;
    } cases[] = {
        {-1, chart::kAxisNormal, 0.002, 0, 1, "0.012"},    // labels "%.3f": three
        {-1, chart::kAxisNormal, 0.0005, 0, 1, "0.0123"},  // labels "%.4f": four
        {-1, chart::kAxisLog, 0.005, 0, 1, "0.012"},
        {-1, chart::kAxisNormal, 0.05, 0, 1, "0.01"},      // labels "%.2f"
        {-1, chart::kAxisNormal, 20, 0, 1, "0.01"},        // labels "%.0f": still two
        {0, chart::kAxisNormal, 1, 0, 1, "0.01"},          // a volume pane's whole numbers
        {-1, chart::kAxisPercent, 0.002, 0, 1, "0.01"},    // the labels are per cent
        {-1, chart::kAxisChange, 0.002, 0, 1, "0.01"},
        {-1, chart::kAxisNormal, 0.002, 0, 0, "0.01"},     // no scale worked out
        {3, chart::kAxisNormal, 0.0005, 1, 1, "0.012"},    // a fund's prices: its own three
    };
    for (const auto& c : cases) {
        CAxeY a(c.priceMode ? AxisValues::PricesOf(fund.GetCode(), &fund) : AxisValues::Figures(c.decimals));
        a.m_nType = c.type;
        a.m_fLabelStep = c.labelStep;
        a.m_bPriceMode = c.priceMode;
        a.m_bScaleValid = c.scaleValid;
        a.m_nMultiplier = 1;
        EXPECT_EQ(a.FormatValue(0.012345), c.text)
            << c.decimals << " " << c.type << " " << c.labelStep << " " << c.priceMode << " " << c.scaleValid;
    }
}

TEST(ChartFormats, BigNumbersRoundHalfUp) {
    const struct {
        int64_t v;
        const char* number;
        const char* unit;
    } cases[] = {
        {99999, "99999", ""},          {100000, "10.00", "万"},     {-150000, "-15.00", "万"},
        {999949, "99.99", "万"},        {999950, "100.00", "万"},    {1234567, "123.5", "万"},
        {12345678, "1235", "万"},       {123456789, "1.235", "亿"},  {1234567890, "12.35", "亿"},
        {12345678901LL, "123.5", "亿"}, {123456789012LL, "1235", "亿"}, {-5, "-5", ""},
    };
    for (const auto& c : cases) {
        std::string number, unit;
        chart::FormatBigNumber(c.v, number, unit);
        EXPECT_EQ(number, c.number) << c.v;
        EXPECT_EQ(unit, c.unit) << c.v;
    }
}

TEST(ChartFormats, SplitPriceRoundsToShownDigits) {
    std::string i, f;
    chart::SplitPrice(12345, {3, 2}, i, f);
    EXPECT_EQ(i + "|" + f, "12|35");
    chart::SplitPrice(12345, {3, 3}, i, f);
    EXPECT_EQ(i + "|" + f, "12|345");
    chart::SplitPrice(12345, {3, 0}, i, f);
    EXPECT_EQ(i + "|" + f, "12|");
    chart::SplitPrice(12345, {0, 0}, i, f);
    EXPECT_EQ(i + "|" + f, "12345|");
    chart::SplitPrice(5, {3, 2}, i, f);
    EXPECT_EQ(i + "|" + f, "0|01");
    EXPECT_EQ(chart::FormatPriceText(-12345, {3, 2}), "12.35");
    EXPECT_EQ(chart::FormatPriceText(7000, {3, 2}), "7.00");
}

TEST(ChartFormats, PercentNumbers) {
    const struct {
        int64_t hundredths;
        const char* text;
    } cases[] = {{0, "0.00"},       {12345, "+123.5"}, {-250, "-2.50"}, {9999, "+99.99"},
                 {-9999, "-99.99"}, {10000, "+100.0"}, {1, "+0.01"},    {-100000, "-1000.0"}};
    for (const auto& c : cases) EXPECT_EQ(chart::FormatPercentNumber(c.hundredths), c.text) << c.hundredths;
}

// Both routines write right-aligned: the unit or "%" at the right edge in its own font, the
// number just left of it; nothing left of what they report as their width.
TEST(ChartFormats, BigNumberAndPercentAreRightAligned) {
    struct Case {
        const char* name;
        std::function<int(CDC&, const CRect&)> draw;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"big", [](CDC& dc, const CRect& rc) { return chart::DrawBigNumber(dc, 150000, nullptr, nullptr, RGB(255, 255, 255), rc); },
         {"15.00", "万"}},
        {"small", [](CDC& dc, const CRect& rc) { return chart::DrawBigNumber(dc, 4321, nullptr, nullptr, RGB(255, 255, 255), rc); },
         {"4321"}},
        {"none", [](CDC& dc, const CRect& rc) { return chart::DrawBigNumber(dc, 0, nullptr, nullptr, RGB(255, 255, 255), rc); },
         {" — "}},
        {"percent", [](CDC& dc, const CRect& rc) { return chart::DrawPercentValue(dc, 12345, RGB(255, 255, 255), rc, nullptr, nullptr); },
         {"+123.5", "%"}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        const CRect rc(0, 10, 190, 40);
        const int width = c.draw(canvas.dc, rc);
        int expected = 0;
        for (const std::string& part : c.parts) expected += canvas.dc.GetTextExtent(part).cx;
        EXPECT_EQ(width, expected) << c.name;
        EXPECT_GT(canvas.Count(CRect(rc.right - width, rc.top, rc.right, rc.bottom)), 0) << c.name;
        EXPECT_EQ(canvas.Count(CRect(0, 0, rc.right - width - 1, 100)), 0) << c.name;
        EXPECT_EQ(canvas.Count(CRect(rc.right + 1, 0, 200, 100)), 0) << c.name;
    }
}

// In one font the number and its unit are written as one text; it shows what writing them
// apart shows (two fonts made alike take that way), in a CJK and a Latin face and sizes.
TEST(ChartFormats, NumberAndUnitInOneFontLookAsWrittenApart) {
    struct Face {
        const char* face;
        int height;
    };
    const Face faces[] = {{"WenQuanYi Micro Hei", -12}, {"WenQuanYi Micro Hei", -15}, {"DejaVu Sans", -11}};
    const int64_t quantities[] = {150000, 123456789, 98765432100LL, 4321};
    const int64_t percents[] = {12345, -250, 0, 1};
    for (const Face& f : faces) {
        SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height));
        CFont number, unit;
        number.CreateFont(f.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, f.face);
        unit.CreateFont(f.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, f.face);
        for (int k = 0; k < 8; ++k) {
            const bool quantity = k < 4;
            Canvas one, apart;
            one.dc.SelectObject(&number);
            const CRect rc(0, 10, 190, 40);
            int w1 = 0, w2 = 0;
            if (quantity) {
                w1 = chart::DrawBigNumber(one.dc, quantities[k], nullptr, nullptr, RGB(255, 255, 255), rc);
                w2 = chart::DrawBigNumber(apart.dc, quantities[k], &number, &unit, RGB(255, 255, 255), rc);
            } else {
                w1 = chart::DrawPercentValue(one.dc, percents[k - 4], RGB(255, 255, 255), rc, nullptr, nullptr);
                w2 = chart::DrawPercentValue(apart.dc, percents[k - 4], RGB(255, 255, 255), rc, &number, &unit);
            }
            EXPECT_EQ(w1, w2) << k;
            int differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) differ += one.At(x, y) != apart.At(x, y);
            EXPECT_EQ(differ, 0) << k;
        }
    }
}

}  // namespace

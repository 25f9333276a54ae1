// Value axis labels as drawn: each stands on its tick's row and writes the value the axis
// has there, to the decimals of what the axis shows (a fund's prices to the tenth of a fen),
// whole, and only for ticks inside the column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ChartTestSupport.h"
#include "chart/AxeY.h"
#include "marketdata/Security.h"

using chart::AxisValues;
using chart::CAxeY;
using namespace chart_test;

namespace {

// The number a label writes (without its per cent sign) and its digits after the point.
bool ParseLabel(const std::string& text, double& value, int& decimals) {
    std::string number = text;
    if (!number.empty() && number.back() == '%') number.pop_back();
    if (number.empty()) return false;
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    if (!end || *end != '\0') return false;
    const size_t point = number.find('.');
    decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
    return true;
}

// What the labels are multiplied by to give their values (the box "x100"); prices never are.
double Multiplier(const CAxeY& a) {
    return a.m_bPriceMode && a.m_nType == chart::kAxisNormal ? 1.0 : double(a.m_nMultiplier);
}

// The value an axis plots for what a label writes (multiplied back).
double Plotted(const CAxeY& a, double label) {
    if (a.m_nType == chart::kAxisPercent) return a.m_fBaseValue * (1 + label / 100);
    if (a.m_nType == chart::kAxisChange) return a.m_fBasePrice * (1 + label / 100);
    return label;
}

// Every label the axis drew stands where its value is: the value it writes, put through the
// axis, lands on the row the label stands on (a pixel off at most: rows are truncated),
// which its box holds; the box lies in the column and holds the whole text; and the text is
// the label's value to the decimals it shows.
void ExpectLabelsWhereTheirValuesAre(const CAxeY& a, CDC& dc, int wantDecimals, const std::string& name) {
    ASSERT_GE(a.m_aLabels.size(), 2u) << name;
    const CRect column = a.m_rcLabels.IsRectEmpty() ? a.m_rcValue : a.m_rcLabels;
    CFont* old = dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    for (const CAxeY::Label& l : a.m_aLabels) {
        SCOPED_TRACE(name + " label \"" + l.text + "\"");
        double printed = 0;
        int decimals = 0;
        ASSERT_TRUE(ParseLabel(l.text, printed, decimals));
        if (wantDecimals >= 0) { EXPECT_EQ(decimals, wantDecimals); }
        printed *= Multiplier(a);
        EXPECT_NEAR(printed, l.value, (0.5 * std::pow(10.0, -decimals) + 1e-9) * Multiplier(a)) << "the text is its value";
        const int row = a.ValueToPixel(Plotted(a, printed), false);
        EXPECT_NEAR(row, l.row, 1) << "its value's row";
        EXPECT_GE(l.row, l.box.top);
        EXPECT_LT(l.row, l.box.bottom) << "the label holds its row";
        EXPECT_GE(l.box.top, column.top);
        EXPECT_LE(l.box.bottom, column.bottom);
        EXPECT_GE(l.box.left, column.left);
        EXPECT_LE(l.box.right, column.right);
        EXPECT_LE(dc.GetTextExtent(l.text).cx, l.box.Width()) << "whole";
    }
    if (old) dc.SelectObject(old);
}

class AxeYLabels : public ::testing::Test {
protected:
    void SetUp() override { EnsureChartEnvironment(); }
};

TEST_F(AxeYLabels, StandWhereTheirValuesAre) {
    CSecurity fund, stock;
    fund.SetCode(CIndSecuCode(1, "510050"));
    stock.SetCode(CIndSecuCode(1, "600036"));
    const struct {
        const char* name;
        AxisValues values;
        int16_t type;
        double max, min, base;
        int height;
        int priceMode, flipped, leftAligned;
        int decimals;  // of every label; -1 any
    } cases[] = {
        // The range starts just above a tick (1.29): that tick lies below the column.
        {"fund's preview", AxisValues::PricesOf(fund.GetCode(), &fund), chart::kAxisNormal, 1.335, 1.298, 1, 100, 0, 0, 0, 3},
        {"fund's preview, taller", AxisValues::PricesOf(fund.GetCode(), &fund), chart::kAxisNormal, 1.335, 1.298, 1, 240, 0, 0, 0, 3},
        {"fund's price pane", AxisValues::PricesOf(fund.GetCode(), &fund), chart::kAxisNormal, 2.471, 2.398, 2.41, 180, 1, 0, 1, 3},
        {"fund not in the table", AxisValues::PricesOf(fund.GetCode(), nullptr), chart::kAxisNormal, 1.335, 1.298, 1, 100, 0, 0, 0, 3},
        {"stock's preview", AxisValues::PricesOf(stock.GetCode(), &stock), chart::kAxisNormal, 4.22, 3.90, 1, 100, 0, 0, 0, 2},
        {"stock's price pane", AxisValues::PricesOf(stock.GetCode(), &stock), chart::kAxisNormal, 4.22, 3.897, 4.0, 150, 1, 0, 0, 2},
        {"flipped", AxisValues::PricesOf(stock.GetCode(), &stock), chart::kAxisNormal, 4.22, 3.897, 4.0, 150, 0, 1, 0, 2},
        {"an oscillator below zero", AxisValues::Figures(-1), chart::kAxisNormal, 0.0021, -0.0037, 1, 120, 0, 0, 0, -1},
        {"a stock's MACD, in prices", AxisValues::FiguresOfPricesOf(stock.GetCode(), &stock), chart::kAxisNormal, 0.0021, -0.0037, 1, 120, 0, 0, 0, 3},
        {"a fund's BOLL, in prices", AxisValues::FiguresOfPricesOf(fund.GetCode(), &fund), chart::kAxisNormal, 2.62, 2.18, 1, 120, 0, 0, 0, 3},
        {"volumes", AxisValues::Figures(0), chart::kAxisNormal, 3250000, 0, 1, 120, 0, 0, 0, -1},
        {"per cent of the first", AxisValues::PricesOf(stock.GetCode(), &stock), chart::kAxisPercent, 4.22, 3.897, 4.0, 150, 0, 0, 0, -1},
        {"a loss in per cent", AxisValues::Figures(2), chart::kAxisPercent, 1.0, 0.99965, 1.0, 177, 0, 0, 0, 2},
        {"change from the close", AxisValues::PricesOf(fund.GetCode(), &fund), chart::kAxisChange, 2.47, 2.39, 2.43, 160, 1, 0, 1, -1},
        {"equal ratio", AxisValues::Figures(2), chart::kAxisEqualRatio, 20, 10, 1, 200, 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        Snapshot canvas(200, 300);
        canvas.dc.FillSolidRect(0, 0, 200, 300, 0);
        CAxeY a(c.values);
        a.m_nType = c.type;
        a.m_fMax = c.max;
        a.m_fMin = c.min;
        a.m_fBaseValue = c.base;
        a.m_fBasePrice = c.base;
        a.m_bPriceMode = c.priceMode;
        a.m_bFlipped = c.flipped;
        a.m_bLeftAligned = static_cast<uint8_t>(c.leftAligned);
        a.m_rcValue = CRect(20, 10, 180, 10 + c.height);
        a.CalcScale();
        ASSERT_TRUE(a.m_bScaleValid) << c.name;
        a.Draw(&canvas.dc);
        ExpectLabelsWhereTheirValuesAre(a, canvas.dc, c.decimals, c.name);
    }
}

// Figures in the units of prices (MACD's differences, BOLL on its own pane) are labelled as
// finely as they need, finer than a price's step (a cheap stock's MACD of a few thousandths
// is not squeezed into a range of a cent), and labelled and read to at least the prices'
// decimals (a fund's BOLL 2.600, as its price pane writes it).
TEST_F(AxeYLabels, FiguresInPricesKeepTheirOwnStepAndReadAsPrices) {
    CSecurity fund, stock;
    fund.SetCode(CIndSecuCode(1, "510050"));
    stock.SetCode(CIndSecuCode(1, "600036"));
    const struct {
        const char* name;
        AxisValues values;
        double max, min;
        double step;      // at most
        int readDecimals;  // of a value read off the axis
        const char* labels;
    } cases[] = {
        {"a stock's MACD", AxisValues::FiguresOfPricesOf(stock.GetCode(), &stock), 0.0021, -0.0037, 0.002, 3, "%.3f"},
        {"a fund's MACD", AxisValues::FiguresOfPricesOf(fund.GetCode(), &fund), 0.021, -0.037, 0.02, 3, "%.3f"},
        {"a fund's BOLL", AxisValues::FiguresOfPricesOf(fund.GetCode(), &fund), 2.62, 2.18, 0.1, 3, "%.3f"},
        {"a stock's BOLL", AxisValues::FiguresOfPricesOf(stock.GetCode(), &stock), 12.6, 10.2, 1, 2, "%.2f"},
        {"a stock's oscillator", AxisValues::Figures(-1), 12.6, 10.2, 1, 2, "%.1f"},
    };
    for (const auto& c : cases) {
        CAxeY a(c.values);
        a.m_fMax = c.max;
        a.m_fMin = c.min;
        a.m_rcValue = CRect(0, 0, 60, 120);
        a.CalcScale();
        ASSERT_TRUE(a.m_bScaleValid) << c.name;
        EXPECT_DOUBLE_EQ(a.m_fMax, c.max) << c.name << ": the range is its own";
        EXPECT_DOUBLE_EQ(a.m_fMin, c.min) << c.name;
        EXPECT_LE(a.m_fLabelStep, c.step) << c.name;
        EXPECT_EQ(a.GetValueFormat().decimals, c.readDecimals) << c.name;
        EXPECT_EQ(a.FormatLabel(), c.labels) << c.name;
    }
}

// A tick beyond the column's end is neither drawn nor labelled: the 1.29 under a fund's
// range from 1.298 up is no label at the column's foot.
TEST_F(AxeYLabels, NoTickOfTheColumnLiesOutsideIt) {
    CAxeY a(AxisValues::Figures(2));
    a.m_fMax = 1.335;
    a.m_fMin = 1.298;
    a.m_rcValue = CRect(0, 0, 40, 100);
    a.CalcScale();
    ASSERT_TRUE(a.m_bScaleValid);
    ASSERT_GT(a.ValueToPixel(1.29, false), 100) << "the fixture's case: a step's multiple below the range"
                                                   " lies off the column";
    for (const CAxeY::Tick& t : a.BuildTicks()) {
        EXPECT_GE(t.row, 0) << t.value;
        EXPECT_LE(t.row, 100) << t.value;
        EXPECT_GT(t.value, 1.295) << "1.29 lies below the column";
    }
}

// A label too wide for its column is left out rather than cut: "-0.01%" without its minus
// sign reads as a gain. Given the width it asks for, every label is drawn.
TEST_F(AxeYLabels, ALabelIsWholeOrNotThere) {
    CAxeY a(AxisValues::Figures(2));
    a.m_nType = chart::kAxisPercent;
    a.m_fBaseValue = 1.0;
    a.m_fMax = 1.0;
    a.m_fMin = 0.99965;
    a.m_rcValue = CRect(0, 10, 30, 187);
    a.CalcScale();
    ASSERT_TRUE(a.m_bScaleValid);
    Snapshot canvas(200, 200);
    a.Draw(&canvas.dc);
    CFont* old = canvas.dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    for (const CAxeY::Label& l : a.m_aLabels)
        EXPECT_LE(canvas.dc.GetTextExtent(l.text).cx, l.box.Width()) << l.text;
    canvas.dc.SelectObject(old);
    const size_t narrow = a.m_aLabels.size();
    a.m_rcValue.right = a.m_rcValue.left + a.GetLabelWidth(&canvas.dc);
    a.Draw(&canvas.dc);
    ExpectLabelsWhereTheirValuesAre(a, canvas.dc, 2, "room given");
    EXPECT_GT(a.m_aLabels.size(), narrow) << "the labels left out before are drawn now";
    for (const CAxeY::Label& l : a.m_aLabels)
        if (l.value < -0.001) { EXPECT_EQ(l.text[0], '-') << l.text; }
}

}  // namespace

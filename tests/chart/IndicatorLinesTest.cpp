// Indicator output lines in their styles, checked in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "chart/IndicatorLines.h"
#include "chart/LayerBars.h"
#include "ChartTestSupport.h"
#include "ChartCanvas.h"

namespace {

class FlatBars : public chart::IBarSource {
public:
    int16_t type = chart::kTypeDay;
    int32_t count = 10;
    std::vector<double> times;
    double GetOpen(int32_t) const override { return 10; }
    double GetHigh(int32_t) const override { return 12; }
    double GetLow(int32_t) const override { return 8; }
    double GetClose(int32_t) const override { return 11; }
    double GetVolume(int32_t) const override { return 1; }
    double GetTime(int32_t i) const override { return times.empty() ? 20240102 + i : times[i]; }
    double GetAvgPrice(int32_t) const override { return 10; }
    int32_t GetFirst() const override { return 0; }
    int32_t GetLast() const override { return count; }
    int16_t GetDataType() const override { return type; }
};

CIndicatorExp Line(int16_t style, std::vector<double> values, int32_t first = 0) {
    CIndicatorExp e;
    e.m_nStyle = style;
    e.m_bComputed = 1;
    e.m_nKind = CValueRecord::kSeries;
    e.m_aValues = std::move(values);
    e.m_nFirst = first;
    e.m_nLast = static_cast<int32_t>(e.m_aValues.size()) - 1;
    return e;
}

// 20 pixels per bar from x 10; value v at y 100 - v; zero at y 99 (clamped) on both axes.
chart::IndicatorPane Pane(int32_t bars = 10) {
    chart::IndicatorPane p;
    p.map.rect = CRect(0, 0, 200, 100);
    p.map.end = bars;
    p.map.barWidth = 20;
    p.map.indexToX = [](int32_t i) { return 10 + 20 * i; };
    p.map.valueToY = [](double v) { return std::clamp(static_cast<int>(100 - v), 0, 99); };
    p.priceZeroY = 99;
    p.indicatorZeroY = 50;
    return p;
}

struct Palette {
    std::array<COLORREF, CIndicatorExp::kPaletteSize> table{};
    COLORREF* saved;
    Palette() : saved(CIndicatorExp::m_pColor) {
        for (int k = 0; k < CIndicatorExp::kPaletteSize; ++k) table[k] = RGB(k * 4, 255 - k * 4, 128);
        CIndicatorExp::m_pColor = table.data();
    }
    ~Palette() { CIndicatorExp::m_pColor = saved; }
};

TEST(IndicatorLines, ColourIndexesStartAt41OnTheIntradayMainPane) {
    Palette pal;
    FlatBars bars;
    bars.type = chart::kTypeHistoryIntraday;
    for (int k = 0; k < 10; ++k) bars.times.push_back(202401020931.0 + k);
    CommonColorTable colors{};
    chart::PriceStyle st{&colors, 1};
    auto pane = Pane();
    pane.mainPane = true;
    std::vector<CIndicatorExp> lines{Line(1, std::vector<double>(10, 80)),
                                     Line(1, std::vector<double>(10, 60)),
                                     Line(1, std::vector<double>(10, 40))};
    Canvas c;
    EXPECT_EQ(chart::DrawIndicatorLines(c.dc, bars, pane, st, lines), 44);
    EXPECT_EQ(c.At(100, 20), pal.table[41]);
    EXPECT_EQ(c.At(100, 40), pal.table[42]);
    EXPECT_EQ(c.At(100, 60), pal.table[43]);

    pane.mainPane = false;  // any other pane starts at 39
    Canvas other;
    EXPECT_EQ(chart::DrawIndicatorLines(other.dc, bars, pane, st, lines), 42);
    EXPECT_EQ(other.At(100, 20), pal.table[39]);
}

TEST(IndicatorLines, SkippedLinesStillTakeTheirColour) {
    Palette pal;
    FlatBars bars;
    CommonColorTable colors{};
    chart::PriceStyle st{&colors, 1};
    auto pane = Pane();
    pane.mainPane = true;
    pane.drawMA = false;
    std::vector<CIndicatorExp> lines{Line(1, std::vector<double>(10, 80)),
                                     Line(0, std::vector<double>(10, 70)),  // no colour
                                     Line(1, std::vector<double>(10, 60))};
    lines[0].m_bMainChart = 1;  // hidden while moving averages are off
    Canvas c;
    EXPECT_EQ(chart::DrawIndicatorLines(c.dc, bars, pane, st, lines), 41);
    EXPECT_EQ(c.At(100, 20), 0u);
    EXPECT_EQ(c.At(100, 30), 0u);
    EXPECT_EQ(c.At(100, 40), pal.table[40]);
}

TEST(IndicatorLines, ShiftFirstValidAndMissingValues) {
    Palette pal;
    FlatBars bars;
    CommonColorTable colors{};
    chart::PriceStyle st{&colors, 1};
    auto line = Line(7, std::vector<double>(10, 50), 3);  // crosses from bar 3
    line.m_nShift = 2;
    Canvas c;
    chart::DrawIndicatorLines(c.dc, bars, Pane(), st, {line});
    const COLORREF ink = pal.table[39];
    EXPECT_EQ(c.At(90, 50), 0u);   // bar 4: value 2 is before the first valid one
    EXPECT_EQ(c.At(110, 50), ink); // bar 5 shows value 3
    EXPECT_EQ(c.At(190, 50), ink); // bar 9 shows value 7; values 8 and 9 land out of view
}

TEST(IndicatorLines, ColourSticksAndColourBars) {
    Palette pal;
    FlatBars bars;
    CommonColorTable colors{};
    colors[CommonColor::uniRise] = RGB(255, 0, 0);
    colors[CommonColor::uniFall] = RGB(0, 255, 0);
    colors[CommonColor::uniPic_Rise] = RGB(250, 0, 0);
    colors[CommonColor::uniPic_Fall] = RGB(0, 250, 0);
    colors[CommonColor::uniBackGround] = RGB(255, 255, 255);
    chart::PriceStyle st{&colors, 1};
    // 70 and 30 around the indicator zero at y 50 (value 50 is y 50 on this mapping).
    std::vector<double> v{70, 30, 70, 30, 70, 30, 70, 30, 70, 30};
    {
        Canvas c;
        chart::DrawIndicatorLines(c.dc, bars, Pane(), st, {Line(3, v)});
        EXPECT_EQ(c.At(10, 40), RGB(255, 0, 0));  // above 0: rise colour, from y 30 to 50
        EXPECT_EQ(c.At(30, 60), RGB(255, 0, 0));  // 30 is above 0 too
        EXPECT_EQ(c.At(10, 25), 0u);
    }
    {
        std::vector<double> signed_v{20, -20, 20, -20, 20, -20, 20, -20, 20, -20};
        auto pane = Pane();
        pane.map.valueToY = [](double x) { return std::clamp(static_cast<int>(50 - x), 0, 99); };
        Canvas c;
        chart::DrawIndicatorLines(c.dc, bars, pane, st, {Line(9, signed_v)});
        // Bars of half-width 7: rise above the zero line, fall below, gradient across.
        COLORREF up = c.At(10, 40), down = c.At(30, 60);
        EXPECT_GT(GetRValue(up), GetGValue(up));
        EXPECT_GT(GetGValue(down), GetRValue(down));
        EXPECT_NE(c.At(4, 40), 0u);
        EXPECT_EQ(c.At(2, 40), 0u);
        EXPECT_EQ(c.At(10, 25), 0u);
    }
}

TEST(IndicatorLines, SticksReachThePriceAxisZero) {
    Palette pal;
    FlatBars bars;
    CommonColorTable colors{};
    chart::PriceStyle st{&colors, 1};
    Canvas c;
    chart::DrawIndicatorLines(c.dc, bars, Pane(), st, {Line(4, std::vector<double>(10, 60))});
    const COLORREF ink = pal.table[39];
    EXPECT_EQ(c.At(10, 40), ink);
    EXPECT_EQ(c.At(10, 98), ink);
    EXPECT_EQ(c.At(10, 39), 0u);
    EXPECT_EQ(c.At(20, 60), 0u);
}

}  // namespace

namespace {

// The lines of a style drawn by hand, one MoveTo and LineTo each, as the pane draws them.
void HandDrawn(CDC& dc, const std::vector<POINT>& pts, const std::vector<bool>& starts, int width, int style,
               COLORREF ink) {
    CPen pen(style, width, ink);
    CPen* old = dc.SelectObject(&pen);
    for (size_t k = 0; k < pts.size(); ++k) {
        if (starts[k])
            dc.MoveTo(pts[k].x, pts[k].y);
        else
            dc.LineTo(pts[k].x, pts[k].y);
    }
    dc.SelectObject(old);
}

}  // namespace

// Polylines go to the context as one batch of segments: the pixels are those of drawing
// each segment with MoveTo and LineTo, for thin, thick and dotted lines and for intraday
// data whose days are separate runs.
TEST(IndicatorLines, BatchedPolylinesEqualSegmentBySegment) {
    Palette pal;
    CommonColorTable colors{};
    chart::PriceStyle st{&colors, 1};
    const std::vector<double> values = {10, 80, 35, 60, 5, 95, 50, 50, 20, 70};
    struct Case {
        int16_t style;
        int thick;
        bool intraday;
        int penStyle;
    };
    const Case cases[] = {{1, 1, false, PS_SOLID},
                          {1, 3, false, PS_SOLID},
                          {1, 1, true, PS_SOLID},
                          {CIndicatorExp::kDotLine, 1, false, PS_DOT},
                          {CIndicatorExp::kDashLine, 1, true, PS_DASH}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style * 100 + k.thick * 10 + k.intraday);
        FlatBars bars;
        if (k.intraday) {
            bars.type = chart::kTypeHistoryIntraday;
            for (int i = 0; i < 10; ++i) bars.times.push_back((i < 6 ? 2401020931.0 : 2401030931.0) + i);
        }
        auto line = Line(k.style, values);
        line.m_nThick = static_cast<int16_t>(k.thick);
        Canvas batched;
        chart::DrawIndicatorLines(batched.dc, bars, Pane(), st, {line});
        std::vector<POINT> pts;
        std::vector<bool> starts;
        for (int i = 0; i < 10; ++i) {
            int y = std::clamp(static_cast<int>(100 - values[size_t(i)]), 0, 99);
            if (y <= 0) y += k.style == 1 ? k.thick / 2 + 1 : 1;
            pts.push_back(POINT{10 + 20 * i, y});
            starts.push_back(i == 0 || (k.intraday && i == 6));
        }
        Canvas hand;
        HandDrawn(hand.dc, pts, starts, k.style == 1 ? k.thick : 1, k.penStyle, pal.table[39]);
        int differ = 0, inked = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                differ += batched.At(x, y) != hand.At(x, y);
                inked += hand.At(x, y) != 0;
            }
        EXPECT_GT(inked, 100);  // the lines are there
        EXPECT_EQ(differ, 0);
    }
}

namespace {

// Many bars to a column: 2,000 bars over 180 pixels (a factor that may change).
chart::IndicatorPane ColumnPane(int32_t bars, double width = 0.09) {
    chart::IndicatorPane p;
    p.map.rect = CRect(0, 0, 200, 100);
    p.map.end = bars;
    p.map.barWidth = width;
    p.map.indexToX = [width](int32_t i) { return 10 + static_cast<int>(width * (i + 0.5)); };
    p.map.valueToY = [](double v) { return std::clamp(static_cast<int>(100 - v), 0, 99); };
    p.priceZeroY = 99;
    p.indicatorZeroY = 50;
    return p;
}

std::string FirstDifference(const Canvas& a, const Canvas& b) {
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (a.At(x, y) != b.At(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

}  // namespace

// Lines drawn a column at a time keep each column's summary under the line's values revision
// and stamp: after every change a line goes through on a live chart, what they draw is what
// drawing every bar draws, and a change of the newest value summarizes only its column again.
TEST(IndicatorLines, KeptColumnsFollowEveryChangeOfTheValues) {
    Palette pal;
    CommonColorTable colors{};
    colors[CommonColor::uniRise] = RGB(255, 0, 0);
    colors[CommonColor::uniFall] = RGB(0, 255, 0);
    chart::PriceStyle st{&colors, 1};
    constexpr int kBars = 2000;
    FlatBars bars;
    bars.count = kBars + 10;
    std::vector<double> walk(kBars), signs(kBars);
    for (int i = 0; i < kBars; ++i) {
        walk[size_t(i)] = 50 + 30 * std::sin(i * 0.013) + (i * 7919 % 13) - 6;
        signs[size_t(i)] = 25 * std::sin(i * 0.021) + (i * 104729 % 7) - 3;
    }
    auto made = [&](int16_t style, const std::vector<double>& v, int32_t first) {
        CIndicatorExp e = Line(style, v, first);
        e.m_aValues.reserve(kBars + 10);
        e.ValuesWritten(0);  // as an evaluation notes its lines
        return e;
    };
    std::vector<CIndicatorExp> lines;  // (moved in: a copy of a line vouches for nothing)
    lines.push_back(made(CIndicatorExp::kLine, walk, 5));
    lines.push_back(made(CIndicatorExp::kColorStick, signs, 30));
    lines.push_back(made(CIndicatorExp::kStick, walk, 0));
    chart::IndicatorPane pane = ColumnPane(kBars);
    auto setValue = [&](size_t k, int32_t i, double v) {
        CIndicatorExp& e = lines[k];
        if (i > e.m_nLast) {
            e.m_aValues.resize(size_t(i) + 1);
            e.m_nLast = i;
        }
        e.m_aValues[size_t(i)] = v;
        e.ValuesWritten(i);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        int mostSummarized;  // columns summarized again, at most (-1: any)
    } rows[] = {
        {"first drawn", [] {}, -1},
        {"drawn again", [] {}, 0},
        {"the newest values revised", [&] {
             for (size_t k = 0; k < lines.size(); ++k) setValue(k, lines[k].m_nLast, k == 1 ? -40 : 97);
         }, 3},
        {"and back", [&] {
             for (size_t k = 0; k < lines.size(); ++k) setValue(k, lines[k].m_nLast, k == 1 ? 4 : 20);
         }, 3},
        {"a value appended", [&] {
             for (size_t k = 0; k < lines.size(); ++k) setValue(k, lines[k].m_nLast + 1, k == 1 ? 33 : 2);
             ++pane.map.end;
         }, 6},
        {"values drawn back over the last hundred", [&] {
             for (size_t k = 0; k < lines.size(); ++k) {
                 CIndicatorExp& e = lines[k];
                 for (int32_t i = e.m_nLast - 100; i <= e.m_nLast; ++i) e.m_aValues[size_t(i)] = k == 1 ? -10 : 60;
                 e.ValuesWritten(e.m_nLast - 100);
             }
         }, 3 * 12},
        {"every value another (a parameter changed)", [&] {
             for (CIndicatorExp& e : lines) {
                 for (double& v : e.m_aValues) v = 100 - v;
                 e.ValuesWritten(0);
             }
         }, -1},
        {"new lines where the old ones were (another security or period bound)", [&] {
             for (size_t k = 0; k < lines.size(); ++k) {
                 std::vector<double> v = lines[k].m_aValues;
                 for (double& x : v) x = k == 1 ? -x : x * 0.5 + 10;
                 lines[k] = made(lines[k].m_nStyle, v, lines[k].m_nFirst);
             }
         }, -1},
        {"the valid values start later", [&] {
             lines[0].m_nFirst = 400;
             lines[0].ValuesWritten(0);
         }, -1},
        {"a narrower pane", [&] { pane = ColumnPane(pane.map.end, 0.08); }, -1},
        {"a later first bar shown", [&] { pane.map.start = 300; }, -1},
    };
    for (const auto& row : rows) {
        row.change();
        Canvas kept, every;
        const int before = chart::LineColumnsSummarized();
        chart::DrawIndicatorLines(kept.dc, bars, pane, st, lines);
        const int summarized = chart::LineColumnsSummarized() - before;
        chart::IndicatorPane reference = pane;
        reference.map.everyBar = true;
        chart::DrawIndicatorLines(every.dc, bars, reference, st, lines);
        EXPECT_EQ(FirstDifference(kept, every), "") << row.what;
        EXPECT_GT(kept.Count(CRect(0, 0, 200, 100)), 400) << row.what;
        if (row.mostSummarized >= 0) {
            EXPECT_LE(summarized, row.mostSummarized) << row.what;
        }
    }
}

// Volume sticks take their colours from their bars: what they keep of a column is kept under
// the bars' revision and stamp too, so a bar that turns from rising to falling with the same
// volume (its line unchanged) shows in its new colour.
TEST(IndicatorLines, KeptVolumeSticksFollowTheirBarsColours) {
    CommonColorTable colors{};
    colors[CommonColor::uniPic_Rise] = RGB(255, 0, 0);
    colors[CommonColor::uniPic_Fall] = RGB(0, 255, 0);
    chart::PriceStyle st{&colors, 1};
    constexpr int kBars = 2000;
    std::vector<CFloatDayItem> items(kBars);
    std::vector<double> volumes(kBars);
    for (int i = 0; i < kBars; ++i) {
        CFloatDayItem& b = items[size_t(i)];
        b.m_nTime = 20000101 + i;
        b.m_fOpen = 10;
        b.m_fClose = i % 3 ? 11 : 9;
        b.m_fHigh = 12;
        b.m_fLow = 8;
        // the newest bars the highest of their column
        b.m_fVolume = i >= kBars - 30 ? 90 - (kBars - 1 - i) : 20 + (i * 7919 % 50);
        volumes[size_t(i)] = b.m_fVolume;
    }
    chart_test::TestLayer layer(nullptr);
    layer.FillBars(items);
    layer.OverwriteBars(items);  // noted as a write, as every load is
    chart::LayerBars bars(&layer);
    std::vector<CIndicatorExp> lines;
    lines.push_back(Line(CIndicatorExp::kVolStick, volumes));
    lines[0].ValuesWritten(0);
    const chart::IndicatorPane pane = ColumnPane(kBars);
    auto rewrite = [&](int32_t i, float close) {
        items[size_t(i)].m_fClose = close;
        layer.OverwriteBarsFrom(items, size_t(i));
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"first drawn", [] {}},
        {"drawn again", [] {}},
        {"the newest bar falls, its volume as it was", [&] { rewrite(kBars - 1, 9); }},
        {"and rises again", [&] { rewrite(kBars - 1, 11); }},
        {"an older bar falls", [&] { rewrite(kBars - 20, 9); }},
        {"the newest volume revised", [&] {
             lines[0].m_aValues[kBars - 1] = 95;
             lines[0].ValuesWritten(kBars - 1);
             items[kBars - 1].m_fVolume = 95;
             layer.OverwriteBarsFrom(items, kBars - 1);
         }},
    };
    for (const auto& row : rows) {
        row.change();
        Canvas kept, every;
        chart::DrawIndicatorLines(kept.dc, bars, pane, st, lines);
        chart::IndicatorPane reference = pane;
        reference.map.everyBar = true;
        chart::DrawIndicatorLines(every.dc, bars, reference, st, lines);
        EXPECT_EQ(FirstDifference(kept, every), "") << row.what;
        EXPECT_GT(kept.Count(CRect(0, 0, 200, 100)), 400) << row.what;
    }
}

// Bars narrower than a pixel drawn a column at a time: the same pixels as every bar drawn on
// its own, for the pieces (against brute force), for each figure over awkward data and
// mappings, and for whole charts zoomed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ChartTestSupport.h"
#include "chart/ColumnFigures.h"
#include "chart/IndicatorLines.h"
#include "chart/TimeScale.h"

namespace {

using namespace chart_test;

// ---- the pieces ----

TEST(ColumnRuns, LeaveWhatPaintingEveryRunInOrderLeaves) {
    // A fixed seed makes every round reproducible, so a failing round number in the message can be
    // replayed exactly.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        // Columns of 1 to 60 rows and 1 to 40 bars give both sparse columns and columns where bars
        // overlap many times.
        const int height = 1 + static_cast<int>(rng() % 60), n = 1 + static_cast<int>(rng() % 40);
        std::vector<std::array<int, 3>> bars;  // top, bottom, colour
        for (int k = 0; k < n; ++k) {
            // The top is taken from [0, height) and the bottom from [0, height]; after min and max
            // every bar has top <= bottom, so each bar is a half-open row range.
            int a = static_cast<int>(rng() % height), b = static_cast<int>(rng() % (height + 1));
            // A third of the bars are forced to 0, 1 or 2 rows, so empty bars reach Under; such a
            // bar can end at height + 1, which is why the row vectors are height + 3 long.
            if (rng() % 3 == 0) b = a + static_cast<int>(rng() % 3);  // short ones, and empty
            bars.push_back({std::min(a, b), std::max(a, b), static_cast<int>(rng() % 2)});
        }
        // The brute force: painting the bars in order, a later bar overwrites an earlier one, and
        // -1 marks a row no bar touched.
        std::vector<int> forward(height + 3, -1), reverse(height + 3, -1);
        for (const auto& [top, bottom, c] : bars)
            for (int y = top; y < bottom; ++y) forward[y] = c;
        chart::ColumnRuns runs;
        int painted = 0;
        // The bars are fed newest first, so each bar must hand the callback only the rows no later
        // bar has already claimed; the check inside catches any row handed out twice.
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            runs.Under((*it)[0], (*it)[1], (*it)[2], [&](int top, int bottom, int c) {
                for (int y = top; y < bottom; ++y) {
                    EXPECT_EQ(reverse[y], -1) << "row " << y << " painted twice";
                    reverse[y] = c;
                    ++painted;
                }
            });
        // The rows collected from the runs, in reverse order, must equal the rows painting every
        // bar forward leaves, colour for colour.
        ASSERT_EQ(reverse, forward) << "round " << round;
        // Covers must say, for each single row up to and including height, whether any bar painted
        // it.
        for (int y = 0; y <= height; ++y)
            EXPECT_EQ(runs.Covers(y, y + 1), forward[y] >= 0) << "round " << round << " row " << y;
        EXPECT_GE(painted, 0);
    }
}

// A scale of up to 120,000 bars over up to 2,000 pixels, and its mapping of bars [start,
// start + count) (indexToX reads the scale).
chart::PaneMapping RandomScale(std::mt19937& rng, chart::TimeScale& scale) {
    // Plots 20 to 2019 pixels wide with 1 to 120,000 bars range from bars many pixels wide down to
    // dozens of bars per pixel.
    const int width = 20 + static_cast<int>(rng() % 2000);
    const int32_t count = 1 + static_cast<int32_t>(rng() % 120000);
    scale.SetVisibleCount(count);
    scale.SetStart(static_cast<int32_t>(rng() % 50));
    chart::PaneMapping map;
    map.start = scale.GetStart();
    map.end = map.start + count;
    map.barWidth = scale.GetBarWidth(width);
    // The lambda holds the caller's scale by reference, so the returned mapping is usable only
    // while that TimeScale lives; both callers keep it in the round's scope.
    map.indexToX = [&scale, width](int32_t i) { return scale.IndexToX(i, 3, width); };
    return map;
}

// ForEachColumn must split [from, to) into consecutive, non-empty runs whose first and last bars
// map to the run's x, with the next bar mapping elsewhere, so no run is cut short.
TEST(ForEachColumn, GroupsTheBarsOfEachXAsTheScaleMapsThem) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        chart::TimeScale scale;
        const chart::PaneMapping map = RandomScale(rng, scale);
        const int32_t from = map.start, to = map.end;
        // next is where the following run has to begin; starting it at from also checks that the
        // first run begins at the range's start.
        int32_t next = from;
        ForEachColumn(map, from, to, [&](int x, int32_t first, int32_t end) {
            ASSERT_EQ(first, next);
            ASSERT_LT(first, end);
            EXPECT_EQ(map.indexToX(first), x);
            EXPECT_EQ(map.indexToX(end - 1), x);
            // The bar after a run is only checked when it lies inside the range; the last run may
            // end at to.
            if (end < to) {
                EXPECT_NE(map.indexToX(end), x) << "round " << round;
            }
            next = end;
        });
        // After the last run, next must reach to, so no tail of bars is dropped.
        EXPECT_EQ(next, to);
    }
}

// A ColumnTable built once from the mapping must yield, through ForEachColumn, the same runs that
// SearchColumns finds directly, for the whole range and for sub-ranges.
TEST(ForEachColumn, AColumnTableGivesTheRunsTheSearchFinds) {
    std::mt19937 rng(13);
    for (int round = 0; round < 100; ++round) {
        chart::TimeScale scale;
        const chart::PaneMapping map = RandomScale(rng, scale);
        const int32_t count = map.end - map.start;
        chart::ColumnTable table;
        table.Build(map);
        // The copy differs only in pointing at the table; map itself has no table, so
        // SearchColumns and ForEachColumn take different paths over the same scale.
        chart::PaneMapping withTable = map;
        withTable.columns = &table;
        // the whole range, and stretches of it as lines with fewer values or shifted ask
        for (int k = 0; k < 4; ++k) {
            int32_t from = map.start, to = map.end;
            if (k > 0) {
                // from lies in [start, end) and to in [from, end], so to may equal from, an empty
                // range for which both must give no runs.
                from = map.start + static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
                to = from + static_cast<int32_t>(rng() % static_cast<uint32_t>(map.end - from + 1));
            }
            using Run = std::array<int32_t, 3>;
            std::vector<Run> searched, tabled;
            chart::SearchColumns(map, from, to, [&](int x, int32_t a, int32_t b) { searched.push_back({x, a, b}); });
            ForEachColumn(withTable, from, to, [&](int x, int32_t a, int32_t b) { tabled.push_back({x, a, b}); });
            // Runs are compared as (x, first, end) triples in order, so any shift of a boundary or
            // an extra or missing run fails.
            ASSERT_EQ(tabled, searched) << "round " << round << " [" << from << ", " << to << ")";
        }
    }
}

// ValueRange must return exactly the minimum and maximum of [from, to) and report false when any
// value inside is NaN or infinite.
TEST(ValueRange, FindsTheExtremesAndTellsAValueThatIsNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (int n = 1; n <= 40; ++n) {
        // Three extra values leave room for from up to 2 and for the write at index to just past
        // the range: with from 2, to is n + 2, the last index.
        std::vector<double> v(static_cast<size_t>(n) + 3);
        for (double& x : v) x = u(rng);
        for (int32_t from = 0; from < 3; ++from) {
            const int32_t to = from + n;
            const auto lo = *std::min_element(v.begin() + from, v.begin() + to);
            const auto hi = *std::max_element(v.begin() + from, v.begin() + to);
            double l = 0, h = 0;
            // The low and high must equal std::min_element and std::max_element bit for bit, not
            // just closely.
            ASSERT_TRUE(chart::ValueRange(v.data(), from, to, l, h)) << n;
            EXPECT_EQ(l, lo) << n;
            EXPECT_EQ(h, hi) << n;
            // one value that is not finite, anywhere, is told; one outside the range is not
            for (double bad : {nan, inf, -inf}) {
                // Each position in the range gets each bad value in turn, so a check that skips
                // the first or last value fails.
                for (int32_t at = from; at < to; ++at) {
                    std::vector<double> w = v;
                    w[static_cast<size_t>(at)] = bad;
                    EXPECT_FALSE(chart::ValueRange(w.data(), from, to, l, h)) << n << " at " << at;
                }
                std::vector<double> w = v;
                // Bad values just before from and at to sit outside the range and must not be
                // read: the range is half-open.
                if (from > 0) w[static_cast<size_t>(from - 1)] = bad;
                w[static_cast<size_t>(to)] = bad;
                EXPECT_TRUE(chart::ValueRange(w.data(), from, to, l, h)) << n;
            }
        }
    }
}

// ---- each figure, drawn both ways ----

struct Bar {
    double open, high, low, close, volume;
};

// An in-memory IBarSource over the vector v, so the figures can be drawn from exact, chosen bars.
class Bars : public chart::IBarSource {
public:
    std::vector<Bar> v;
    int16_t type = chart::kTypeDay;
    uint64_t stamp = 0;
    // Mutable because the getters are const; GetHigh and GetVolume each add one per call.
    mutable int64_t reads = 0;  // of highs and volumes
    double GetOpen(int32_t i) const override { return v[i].open; }
    // The comma operator counts the read and then returns the bar's high.
    double GetHigh(int32_t i) const override { return ++reads, v[i].high; }
    double GetLow(int32_t i) const override { return v[i].low; }
    double GetClose(int32_t i) const override { return v[i].close; }
    double GetVolume(int32_t i) const override { return ++reads, v[i].volume; }
    // Each bar's time is one more than the previous bar's.
    double GetTime(int32_t i) const override { return 202401020931.0 + i; }
    double GetAvgPrice(int32_t i) const override { return v[i].close; }
    // Integer division puts 240 consecutive bars in each day: bars 0 to 239 get key 0, 240 to 479
    // key 1.
    int64_t GetDayKey(int32_t i) const override { return i / 240; }
    int32_t GetFirst() const override { return 0; }
    // GetLast returns the size, so the bars are the half-open range [0, size).
    int32_t GetLast() const override { return static_cast<int32_t>(v.size()); }
    int16_t GetDataType() const override { return type; }
    uint64_t GetStamp() const override { return stamp; }
};

enum class Data { Walk, Jumps, Flat, Spikes };

// Prices around 50 on a 0..100 scale; the cases push at what a column may assume.
Bars MakeBars(Data kind, int n) {
    Bars b;
    // The seed depends on the kind, so each call with the same kind and count gives the same bars.
    std::mt19937 rng(static_cast<unsigned>(kind) + 3);
    std::uniform_real_distribution<double> u(0, 1);
    double close = 50;
    for (int i = 0; i < n; ++i) {
        double open = close;
        switch (kind) {
            // A walk of steps within plus or minus 0.75, held between 5 and 95.
            case Data::Walk: close = std::clamp(open + (u(rng) - 0.5) * 1.5, 5.0, 95.0); break;
            case Data::Jumps:  // bars far apart in one column: runs that do not touch
                // Every seventh close jumps anywhere in 10 to 90 while the others move by at most
                // 0.5, so neighbours in one column can be far apart.
                close = i % 7 == 0 ? 10 + 80 * u(rng) : std::clamp(open + (u(rng) - 0.5), 5.0, 95.0);
                // Every fifth bar opens at its close, giving bodies of no height.
                open = i % 5 == 0 ? close : open;
                break;
            // Closes sit at 40 for the first 30 of every 50 bars and at 40, 41 or 42 for the rest,
            // so many bars in a column share rows.
            case Data::Flat: close = i % 50 < 30 ? 40 : 40 + (i % 3); break;
            // Every 13th close goes to 130 and every 17th (unless also a 13th) to -20, both off
            // the 0..100 scale, so their rows are clamped to the plot's edges.
            case Data::Spikes: close = i % 13 == 0 ? 130 : i % 17 == 0 ? -20 : 50 + (u(rng) - 0.5) * 8; break;
        }
        // Wicks add up to 1 above and below the body, except on Flat data, where high and low
        // equal the body's ends.
        const double hi = std::max(open, close) + (kind == Data::Flat ? 0 : u(rng)),
                     lo = std::min(open, close) - (kind == Data::Flat ? 0 : u(rng));
        // Flat data has zero volume on three bars of every four, and Spikes a 1e-9 volume on every
        // ninth bar, a bar of almost no height.
        const double volume = kind == Data::Flat && i % 4 ? 0 : kind == Data::Spikes && i % 9 == 0 ? 1e-9 : 1000 * u(rng);
        b.v.push_back({open, hi, lo, close, volume});
    }
    return b;
}

struct Scale {
    bool flipped;
    bool log;
};

// n bars over a 300-pixel plot at (10, 20); values 0..100 over the plot's 200 rows, clamped.
chart::PaneMapping Mapping(int32_t n, Scale s, int32_t start = 0) {
    // The mapping's lambda owns the scale through the shared pointer, so the mapping stays usable
    // after this function returns.
    auto scale = std::make_shared<chart::TimeScale>();
    scale->SetVisibleCount(n);
    scale->SetStart(start);
    chart::PaneMapping m;
    // The plot spans x 10 to 309 and rows 20 to 219: 300 pixels by 200 rows.
    m.rect = CRect(10, 20, 310, 220);
    m.start = start;
    m.end = start + n;
    m.barWidth = scale->GetBarWidth(300);
    m.indexToX = [scale](int32_t i) { return scale->IndexToX(i, 10, 300); };
    m.valueToY = [s](double v) {
        // A value that is not finite maps to row 120, the middle of the plot.
        if (!std::isfinite(v)) return 120;
        // Linear: f = (100 - v) / 100, so 100 maps to the top and 0 to the bottom, and 50 gives f
        // 0.5 and row 120. Log: f = 1 - log(v) / log(100), with v held at 1 or more, so 100 is the
        // top and 1 the bottom.
        double f = s.log ? (std::log(std::max(v, 1.0)) - std::log(100.0)) / (0 - std::log(100.0))
                         : (100 - v) / 100;
        if (s.flipped) f = 1 - f;
        // The inner clamp keeps the cast to int in range for huge f; the outer one holds the row
        // to 20..219. For example, 130 on the linear scale gives f -0.3, then -60, then row -40,
        // clamped to 20.
        return std::clamp(20 + static_cast<int>(std::clamp(f * 200, -1e9, 1e9)), 20, 219);
    };
    return m;
}

// Default colours, with rise and fall set to distinct reds and greens so a bar drawn in the wrong
// direction changes pixels.
CommonColorTable Colours() {
    CommonColorTable t{};
    SetDefaultCommonColours(t);
    t[CommonColor::uniPic_Rise] = RGB(255, 0, 0);
    t[CommonColor::uniPic_Fall] = RGB(0, 160, 0);
    t[CommonColor::uniRise] = RGB(255, 80, 80);
    t[CommonColor::uniFall] = RGB(80, 255, 80);
    return t;
}

// A 320 by 240 memory bitmap, black at the start, large enough to hold the whole plot rectangle.
struct Picture {
    CBitmap bmp;
    CDC dc;
    Picture() {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, 320, 240);
        // The bitmap has to be selected into the DC before the fill, or the fill would not reach
        // it.
        dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, 320, 240, RGB(0, 0, 0));
    }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> v;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) v.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
        return v;
    }
};

// Where two pictures first differ ("" when they do not), and that both show something.
std::string Compare(const Picture& every, const Picture& columns) {
    // Every pixel of the every-bar picture that is not black counts as lit.
    const auto a = every.Pixels(), b = columns.Pixels();
    size_t lit = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        lit += a[k] != 0;
        if (a[k] != b[k])
            return "differs at (" + std::to_string(k % 320) + ", " + std::to_string(k / 320) + ")";
    }
    // Identical pictures still fail with fewer than 200 lit pixels, so two blank drawings cannot
    // pass as equal.
    return lit < 200 ? "hardly anything drawn" : "";
}

// How many pixels of two whole-chart pictures differ and where the first is ("" when none
// does).
std::string Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, int width) {
    // first starts at a.size(), past any index, so the minimum is the first differing pixel.
    size_t differ = 0, first = a.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            ++differ;
            first = std::min(first, i);
        }
    if (differ == 0) return "";
    return std::to_string(differ) + " pixels differ, the first at (" +
           std::to_string(first % size_t(width)) + ", " + std::to_string(first / size_t(width)) + ")";
}

// Draws the same figure on two fresh black pictures, once bar by bar and once by column, and
// compares them.
template <class Draw>
std::string BothWays(chart::PaneMapping map, Draw draw) {
    Picture every, columns;
    map.everyBar = true;
    draw(every.dc, map);
    map.everyBar = false;
    draw(columns.dc, map);
    // The second mapping must really take the column path; otherwise the comparison would only set
    // the bar-by-bar path against itself.
    EXPECT_TRUE(chart::DrawsByColumn(map));
    return Compare(every, columns);
}

// Each figure drawn both ways: candles; volume bars on their own scale (0..1000 over the
// rows); a pane's indicator lines.
std::string CandlesBothWays(const chart::PaneMapping& map, const Bars& bars, const chart::PriceStyle& st) {
    return BothWays(map, [&](CDC& dc, const chart::PaneMapping& m) { chart::DrawCandles(dc, bars, m, st); });
}
std::string VolumeBothWays(chart::PaneMapping map, const Bars& bars, const chart::PriceStyle& st) {
    // Volumes up to 1000 are divided by 10 to fit the 0..100 mapping: a volume of 500 becomes 50,
    // row 120 on the linear scale.
    map.valueToY = [f = map.valueToY](double v) { return f(v / 10); };
    return BothWays(map, [&](CDC& dc, const chart::PaneMapping& m) { chart::DrawVolumeBars(dc, bars, m, st); });
}
std::string LinesBothWays(const chart::IndicatorPane& pane, const Bars& bars, const chart::PriceStyle& st,
                          const std::vector<CIndicatorExp>& lines) {
    return BothWays(pane.map, [&](CDC& dc, const chart::PaneMapping& m) {
        // A copy of the pane takes the mapping BothWays chose, with its everyBar set, while
        // keeping the pane's other fields.
        chart::IndicatorPane p = pane;
        p.map = m;
        chart::DrawIndicatorLines(dc, bars, p, st, lines);
    });
}

const Data kData[] = {Data::Walk, Data::Jumps, Data::Flat, Data::Spikes};
// A plain axis, an upside-down one and a logarithmic one.
const Scale kScales[] = {{false, false}, {true, false}, {false, true}};
const int kCounts[] = {700, 5000};  // two bars to a column and seventeen

// Each kind of data, scale, count and bar type is tried; candles only for day bars, volume bars
// for both types.
TEST(ColumnFigures, CandlesAndVolumeBarsAsEveryBarDrawn) {
    const CommonColorTable colours = Colours();
    // The style reads the colour table above, which has to outlive it.
    const chart::PriceStyle st{&colours, 1};
    for (Data data : kData)
        for (Scale scale : kScales)
            for (int n : kCounts)
                for (int16_t type : {chart::kTypeDay, chart::kTypeIntraday}) {
                    Bars bars = MakeBars(data, n);
                    bars.type = type;
                    const std::string at = " data " + std::to_string(int(data)) + " flipped " +
                                           std::to_string(scale.flipped) + " log " + std::to_string(scale.log) +
                                           " bars " + std::to_string(n) + " type " + std::to_string(type);
                    if (type == chart::kTypeDay) {
                        EXPECT_EQ(CandlesBothWays(Mapping(n, scale, 0), bars, st), "") << "candles" << at;
                    }
                    EXPECT_EQ(VolumeBothWays(Mapping(n, scale, 0), bars, st), "") << "volume" << at;
                }
}

// A computed series line; m_nLast is the last index that holds a value, one less than the count.
CIndicatorExp Line(int16_t style, std::vector<double> values, int32_t first, int16_t shift) {
    CIndicatorExp e;
    e.m_nStyle = style;
    e.m_bComputed = 1;
    e.m_nKind = CValueRecord::kSeries;
    e.m_aValues = std::move(values);
    e.m_nFirst = first;
    e.m_nLast = static_cast<int32_t>(e.m_aValues.size()) - 1;
    e.m_nShift = shift;
    return e;
}

// Each line style over each kind of data, scale and count, with the mapping starting at bar 20.
TEST(ColumnFigures, IndicatorLinesAsEveryBarDrawn) {
    const CommonColorTable colours = Colours();
    const chart::PriceStyle st{&colours, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int16_t style : {CIndicatorExp::kLine, CIndicatorExp::kVolStick, CIndicatorExp::kColorStick,
                          CIndicatorExp::kStick})
        for (Data data : kData)
            for (Scale scale : kScales)
                for (int n : kCounts) {
                    // Forty more bars than shown: the mapping covers [20, 20 + n), leaving 20 bars
                    // before it and 20 after it, so the shift and the reads near the ends have
                    // bars to use.
                    const Bars bars = MakeBars(data, n + 40);
                    std::vector<double> values;
                    for (size_t i = 0; i < bars.v.size(); ++i) {
                        double v = bars.v[i].close;
                        // Closes around 50 become values of both signs: 40 gives -15 and 50 gives
                        // 15.
                        if (style == CIndicatorExp::kColorStick) v = (v - 45) * 3;  // both signs about 0
                        // NaN values every 29th bar on Spikes data, and exact zeros every 11th bar
                        // on Flat data.
                        if (data == Data::Spikes && i % 29 == 0) v = nan;
                        if (data == Data::Flat && i % 11 == 0) v = 0;
                        values.push_back(v);
                    }
                    chart::IndicatorPane pane;
                    pane.map = Mapping(n, scale, 20);
                    // The price pane's zero sits at the bottom row, or mid-plot at row 130 for
                    // Jumps data.
                    pane.priceZeroY = data == Data::Jumps ? 130 : 219;  // another axis's zero
                    // (off its own zero: sticks of both colours on either side)
                    pane.indicatorZeroY = pane.map.valueToY(data == Data::Walk ? 0 : 30);
                    const int16_t shift = data == Data::Walk ? 3 : 0;
                    // The line's first value is at 25, five bars after the mapping's start of 20;
                    // Walk data is also shifted by 3 bars.
                    const std::vector<CIndicatorExp> lines{Line(style, values, 25, shift)};
                    const std::string at = "style " + std::to_string(style) + " data " +
                                           std::to_string(int(data)) + " flipped " + std::to_string(scale.flipped) +
                                           " log " + std::to_string(scale.log) + " bars " + std::to_string(n);
                    EXPECT_EQ(LinesBothWays(pane, bars, st, lines), "") << at;
                }
}

// ---- kept from paint to paint ----

// A data layer as the kept columns see it: each write names the first item it changed, and
// the layer vouches for the items before the first written since a revision it had (with
// the stamp it had then).
struct WrittenItems {
    // Revision 1 is current before any write.
    uint64_t revision = 1;
    std::vector<std::pair<uint64_t, int32_t>> writes;  // revision, first item written
    // Each revision's stamp is derived from it, so a stamp kept from one revision never matches
    // another.
    static uint64_t StampAt(uint64_t r) { return 7000 + r; }
    // Each write raises the revision and records it with the first item written.
    void Write(int32_t first) { writes.push_back({++revision, first}); }
    chart::ColumnKeepSource Source() const {
        // The returned function gives the first item written after revision r, or INT32_MAX when
        // nothing was written since. It gives 0, vouching for nothing, when r is 0, a revision the
        // layer has not reached, or the stamp does not match. For example, starting at 1, Write(5)
        // then Write(3) make revisions 2 and 3: asking at 1 or 2 gives 3, at 3 INT32_MAX.
        return {revision, StampAt(revision), [this](uint64_t r, uint64_t stamp) {
                    if (r == 0 || r > revision || stamp != StampAt(r)) return 0;
                    int32_t unchanged = INT32_MAX;
                    for (const auto& w : writes)
                        if (w.first > r) unchanged = std::min(unchanged, w.second);
                    return unchanged;
                }};
    }
};

// A zoomed-out pane's candles and volume bars kept by column, after each change a live chart
// meets: the pixels of every bar drawn, and only the columns holding a written bar found
// again (all of them when the columns move; none when only the axis, its type or the
// colours change, what is kept being in values). The candles' rows are kept too: mapped
// again for the columns found again, and for every column when the mapping of values to
// rows changes.
TEST(ColumnFigures, KeptColumnsFollowEveryChangeAndFindOnlyTheWrittenColumnsAgain) {
    // Not const: one change swaps the rise and fall colours.
    CommonColorTable colours = Colours();
    // Jumps data, so columns hold runs that do not touch, over 3000 minute bars.
    Bars bars = MakeBars(Data::Jumps, 3000);
    bars.type = chart::kTypeMinute;
    WrittenItems layer;
    chart::ColumnKeep keep;
    int32_t slots = 3300;  // a tenth more than the bars, as zooming all the way out leaves
    int width = 300;
    int left = 10;
    Scale scale{false, false};
    double top = 100;  // the value at the plot's top row
    // The mapping is built afresh from the variables each change edits, so a change takes effect
    // on the next call.
    auto mapping = [&] {
        auto ts = std::make_shared<chart::TimeScale>();
        ts->SetVisibleCount(slots);
        ts->SetStart(0);
        chart::PaneMapping m;
        m.rect = CRect(left, 20, left + width, 220);
        m.start = 0;
        // end is the bar count while slots is larger, leaving empty room on the right.
        m.end = static_cast<int32_t>(bars.v.size());
        m.barWidth = ts->GetBarWidth(width);
        // The width and left captured here are the values at the time the mapping is built.
        m.indexToX = [ts, w = width, l = left](int32_t i) { return ts->IndexToX(i, l, w); };
        m.valueToY = [s = scale, top](double v) {
            if (!std::isfinite(v)) return 120;
            double f = s.log ? (std::log(std::max(v, 1.0)) - std::log(top)) / (0 - std::log(top)) : (top - v) / top;
            if (s.flipped) f = 1 - f;
            return std::clamp(20 + static_cast<int>(std::clamp(f * 200, -1e9, 1e9)), 20, 219);
        };
        // The key is built from the same top, rows, log flag and flip that valueToY uses, so
        // changing any of them changes the key.
        m.rowsKey = chart::ValueRowsKey{true, top, 0, 20, 220, scale.log ? 1 : 0, scale.flipped};
        return m;
    };
    // the columns of the bars, as [first, end) pairs
    auto columns = [&] {
        std::vector<std::pair<int32_t, int32_t>> c;
        // SearchColumns over every bar gives the expected columns, independent of any kept state.
        chart::SearchColumns(mapping(), 0, static_cast<int32_t>(bars.v.size()),
                             [&](int, int32_t first, int32_t end) { c.push_back({first, end}); });
        return c;
    };
    // (each change returns the first bar it wrote; INT32_MAX: none)
    auto write = [&](int32_t first) {
        layer.Write(first);
        return first;
    };
    // The body is set at the midpoint of high and low, so it has no height, and the volume is 10
    // times the high; the bar's index is then recorded as written.
    auto revise = [&](size_t i, double high, double low) {
        bars.v[i].high = high, bars.v[i].low = low;
        bars.v[i].open = bars.v[i].close = (high + low) / 2;
        bars.v[i].volume = high * 10;
        return write(static_cast<int32_t>(i));
    };
    const int32_t none = INT32_MAX;
    // The changes run in order and build on each other: "a new low" revises the bar that the
    // previous change raised to 150.
    const std::pair<const char*, std::function<int32_t()>> changes[] = {
        {"the first paint", [&] { return 0; }},
        {"nothing written (a repaint)", [&] { return none; }},
        {"the newest bar revised", [&] { return revise(bars.v.size() - 1, 60, 40); }},
        {"a bar appended", [&] {
             bars.v.push_back({50, 70, 30, 45, 900});
             return write(static_cast<int32_t>(bars.v.size()) - 1);
         }},
        {"another bar appended", [&] {
             bars.v.push_back({45, 46, 44, 46, 20});
             return write(static_cast<int32_t>(bars.v.size()) - 1);
         }},
        {"a new high: the axis goes up", [&] {
             // A new top changes the value-to-row mapping and its key, so every column's rows are
             // mapped again, although only one bar was written.
             top = 160;
             return revise(bars.v.size() - 1, 150, 44);
         }},
        {"a new low", [&] { return revise(bars.v.size() - 1, 150, 1); }},
        {"the newest bar gone", [&] {
             bars.v.pop_back();
             // After the pop, the first changed index is the new size, the removed bar's index.
             return write(static_cast<int32_t>(bars.v.size()));
         }},
        {"an old bar rewritten", [&] { return revise(1000, 99, 2); }},
        {"every bar again (a reload, another security, period or ex-rights mode)", [&] {
             // Walk bars of the same count, written from item 0, so every column is found again.
             Bars other = MakeBars(Data::Walk, static_cast<int>(bars.v.size()));
             bars.v = other.v;
             return write(0);
         }},
        {"the axis upside down", [&] { scale.flipped = true; return none; }},
        {"a logarithmic axis", [&] { scale = {false, true}; return none; }},
        {"other colours", [&] {
             std::swap(colours[CommonColor::uniPic_Rise], colours[CommonColor::uniPic_Fall]);
             return none;
         }},
        {"a narrower plot (every column moves)", [&] { width = 260; return none; }},
        {"more slots", [&] { slots = 3600; return none; }},
        {"the plot further right (the same columns at other x)", [&] { left = 14; return none; }},
        {"the newest bar revised again", [&] { return revise(bars.v.size() - 1, 61, 41); }},
    };
    // Empty at the first paint, so no column counts as the same and all are found.
    std::vector<std::pair<int32_t, int32_t>> before;
    chart::ValueRowsKey keyBefore;
    for (const auto& change : changes) {
        const int32_t written = change.second();
        // found again: the columns from the first holding a written bar or other bars than
        // before
        const auto now = columns();
        size_t same = 0;
        // Leading columns count as the same while their bounds match the previous paint's and they
        // end at or before the first written bar. With the newest bar written, the column holding
        // it ends past it and stops the count; with none written, every matching column counts.
        while (same < now.size() && same < before.size() && now[same] == before[same] && now[same].second <= written)
            ++same;
        const size_t expected = now.size() - same;
        // mapped again: those, and every column under another mapping
        const chart::ValueRowsKey key = mapping().rowsKey;
        // Rows are kept only for those same columns and only when the key is unchanged; at the
        // first paint same is 0 anyway.
        const size_t rowsKept = key == keyBefore ? same : 0;
        before = now;
        keyBefore = key;
        // A fresh source each paint, carrying the layer's current revision and stamp.
        keep.source = layer.Source();
        // The counters are reset so they count this paint alone.
        keep.found = keep.mapped = 0;
        const chart::PriceStyle st{&colours, 1};
        auto draw = [&](Picture& candles, Picture& volume, bool every) {
            chart::PaneMapping m = mapping();
            m.everyBar = every;
            // Only the column path gets the keep; the every-bar path must not use it.
            m.keep = every ? nullptr : &keep;
            ASSERT_EQ(chart::DrawsByColumn(m), !every);
            chart::DrawCandles(candles.dc, bars, m, st);
            // Volumes are divided by 10, as in VolumeBothWays, after the candles have been drawn
            // with the unscaled mapping.
            m.valueToY = [f = m.valueToY](double v) { return f(v / 10); };
            chart::DrawVolumeBars(volume.dc, bars, m, st);
        };
        Picture everyCandles, everyVolume, keptCandles, keptVolume;
        draw(everyCandles, everyVolume, true);
        draw(keptCandles, keptVolume, false);
        EXPECT_EQ(Compare(everyCandles, keptCandles), "") << "candles: " << change.first;
        EXPECT_EQ(Compare(everyVolume, keptVolume), "") << "volume bars: " << change.first;
        // Candles and volume bars share the keep, so each column found again counts twice.
        EXPECT_EQ(keep.found, 2 * expected) << change.first;
        // Rows are mapped once per column, not twice: only the candles keep rows.
        EXPECT_EQ(keep.mapped, now.size() - rowsKept) << change.first;
    }
}

// ---- whole charts ----

// A chart of a price pane (candles with MA), VOL, MACD and KDJ zoomed all the way out.
struct ZoomedOutChart {
    // The chart window lives in a host window; both are destroyed, chart first, when the test's
    // chart goes out of scope.
    HostWnd host;
    TestChartWnd wnd;
    ZoomedOutChart(const std::vector<CFloatDayItem>& bars, int16_t type, int width, int height) {
        EnsureChartEnvironment();
        // The host is 50 pixels larger each way than the chart window placed in it.
        host.Create(width + 50, height + 50);
        EXPECT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        wnd.Layer().FillBars(bars, type, 1);
        wnd.OnDataChanged();
        chart::ChartOverlay& c = wnd.Chart();
        // A pane bound to KDJ is added after the chart's own panes.
        c.AddPane()->Prop().BindIndicatorByName("KDJ");
        for (const auto& pane : c.m_aPanes) {
            pane->Prop().ResetSecurity();
            // Each pane takes the bars' type with period 1.
            pane->Prop().SetIndicatorPeriod(type, 1);
        }
        c.m_flags.drawMA = true;
        wnd.MoveWindow(0, 0, width, height);
        // Pending events are processed so the window's new size is in effect before the visible
        // count is set and the panes are laid out.
        platform::ProcessPendingEvents();
        // A tenth more slots than bars, as when fully zoomed out: 2400 bars give 2640 slots.
        c.SetVisibleCount(static_cast<int32_t>(bars.size() * 11 / 10));
        c.SetEndIndex(static_cast<int32_t>(bars.size()));
        c.Layout();
        c.ResizePaneResults();
        // Indicators are computed over the layer's whole range only after layout and result
        // sizing.
        c.CalcIndicators(wnd.Layer().GetBegin(), wnd.Layer().GetEnd());
    }
    ~ZoomedOutChart() {
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
};

TEST(ColumnFigures, ZoomedOutChartsLookAsEveryBarDrawn) {
    const struct {
        const char* name;
        int bars;
        int16_t type;
        int width, height;
    } cases[] = {
        {"day bars, about three to a column", 2400, PicDataLayer::kDay, 900, 500},
        {"five-minute bars, about twenty to a column", 16800, PicDataLayer::kMinute, 900, 500},
        {"a narrow window", 9600, PicDataLayer::kMinute, 300, 400},
    };
    for (const auto& k : cases) {
        std::vector<CFloatDayItem> bars =
            k.type == PicDataLayer::kDay ? DayBars(k.bars) : FiveMinuteBars(k.bars / 48);
        // a few gaps and spikes, and bars of no height
        for (size_t i = 0; i < bars.size(); i += 997) bars[i].m_fHigh *= 1.3;
        for (size_t i = 500; i < bars.size(); i += 1499) bars[i].m_fLow = bars[i].m_fHigh = bars[i].m_fOpen = bars[i].m_fClose;
        ZoomedOutChart chart(bars, k.type, k.width, k.height);
        chart::ChartOverlay& c = chart.wnd.Chart();
        // The bars must be narrower than a pixel, so the column path applies, and the first bar
        // must be shown.
        ASSERT_LT(c.GetBarWidth(), 1.0) << k.name;
        ASSERT_EQ(c.GetStartIndex(), 0) << k.name;
        Snapshot every(k.width, k.height), columns(k.width, k.height);
        // The two paints differ only in the everyBar flag, which is reset afterwards.
        c.m_flags.everyBar = true;
        chart.wnd.DrawClient(&every.dc);
        c.m_flags.everyBar = false;
        chart.wnd.DrawClient(&columns.dc);
        EXPECT_EQ(Differing(every.Pixels(), columns.Pixels(), k.width), "") << k.name;
        // and the candles are there
        const CommonColorTable& colours = GetCommonVar()->Colors();
        const CRect plot = c.m_aPanes[0]->Prop().m_rcPlot;
        // More rise and fall pixels than the plot is wide, so the candles really are drawn and not
        // just left out both ways.
        EXPECT_GT(columns.Count(plot, colours[CommonColor::uniPic_Rise]) +
                      columns.Count(plot, colours[CommonColor::uniPic_Fall]),
                  plot.Width()) << k.name;
    }
}

}  // namespace

namespace {

// After each change of what it shows, a zoomed-out chart looks as drawing every bar does,
// never as before the change; and the indicators that went on from their previous
// evaluation (a live chart's newest bars) hold what computing every bar gives.
TEST(ColumnFigures, ZoomedOutChartsFollowEveryChangeOfBarsResultsAndColumns) {
    const int width = 700, height = 450;
    // 200 is passed to FiveMinuteBars; the resulting bars are zoomed out like the others.
    std::vector<CFloatDayItem> bars = FiveMinuteBars(200);
    ZoomedOutChart chart(bars, PicDataLayer::kMinute, width, height);
    chart::ChartOverlay& c = chart.wnd.Chart();
    // Panes are taken by index: 0 is the price pane and 3 the added KDJ pane.
    ASSERT_GE(c.m_aPanes.size(), 4u);
    chart::ChartPicProp& price = c.m_aPanes[0]->Prop();
    chart::ChartPicProp& kdj = c.m_aPanes[3]->Prop();
    // n stays the first count; the bar appended later does not change it.
    const int32_t n = static_cast<int32_t>(bars.size());
    // Layout first, then the indicators over the layer's range, as after each change in a live
    // chart.
    auto recalc = [&] {
        c.Layout();
        c.CalcIndicators(chart.wnd.Layer().GetBegin(), chart.wnd.Layer().GetEnd());
    };
    // Holds the newest bar's low so "it comes back" can restore it.
    double newestLow = 0;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"other bars of the same count",
         [&] {
             for (CFloatDayItem& b : bars) {
                 b.m_fHigh *= 1.05, b.m_fClose *= 1.02, b.m_fVolume *= 0.5;
                 // the bars are packed: their fields are compared as values, not bound
                 // to references
                 const double high = b.m_fHigh, open = b.m_fOpen, close = b.m_fClose;
                 b.m_fOpen = std::min(open, high), b.m_fClose = std::min(close, high);
             }
             chart.wnd.Layer().OverwriteBars(bars);
             recalc();
         }},
        {"the newest bars (the indicators go on from the bars before them)",
         [&] {
             // The last 30 bars are raised by 40% and written from their first index, so the
             // indicators go on from bar size - 30.
             for (size_t i = bars.size() - 30; i < bars.size(); ++i) {
                 CFloatDayItem& b = bars[i];
                 b.m_fOpen *= 1.4, b.m_fHigh *= 1.4, b.m_fLow *= 1.4, b.m_fClose *= 1.4;
             }
             chart.wnd.Layer().OverwriteBarsFrom(bars, bars.size() - 30);
             recalc();
         }},
        {"the newest bar revised (a quote)",
         [&] {
             CFloatDayItem& b = bars.back();
             // The close goes 20% above the high, and the high then follows it, so high stays the
             // bar's largest value.
             b.m_fClose = b.m_fHigh * 1.2;
             b.m_fHigh = b.m_fClose;
             b.m_fVolume *= 3;
             chart.wnd.Layer().OverwriteBarsFrom(bars, bars.size() - 1);
             recalc();
         }},
        {"the newest bar falls below every bar (every gap up filled)",
         [&] {
             double lowest = bars.front().m_fLow;
             for (const CFloatDayItem& b : bars) lowest = std::min(lowest, double(b.m_fLow));
             newestLow = bars.back().m_fLow;
             // Half the lowest low of all the bars, so the newest bar sets a new minimum.
             bars.back().m_fLow = lowest * 0.5;
             chart.wnd.Layer().OverwriteBarsFrom(bars, bars.size() - 1);
             recalc();
         }},
        {"it comes back",
         [&] {
             bars.back().m_fLow = newestLow;
             chart.wnd.Layer().OverwriteBarsFrom(bars, bars.size() - 1);
             recalc();
         }},
        {"an old bar rewritten (the columns after it found again, those before kept)",
         [&] {
             CFloatDayItem& b = bars[bars.size() / 3];
             b.m_fHigh *= 1.25;
             b.m_fLow *= 0.8;
             chart.wnd.Layer().OverwriteBarsFrom(bars, bars.size() / 3);
             recalc();
         }},
        {"a bar appended, the range moved along with it",
         [&] {
             CFloatDayItem b = bars.back();
             // the first bar of a new year: the time axis marks its date, whatever the room
             b.m_nTime = (b.m_nTime / 100000000 + 1) * 100000000 + 1020935;
             b.m_fOpen = b.m_fClose;
             b.m_fLow = b.m_fClose * 0.7;
             b.m_fHigh = b.m_fClose;
             b.m_fVolume *= 4;
             // AppendBar must succeed, and the local copy follows it so later changes index the
             // same bars.
             ASSERT_TRUE(chart.wnd.Layer().AppendBar(b));
             bars.push_back(b);
             // The end index follows the new bar, moving the range along with it.
             c.SetEndIndex(static_cast<int32_t>(bars.size()));
             recalc();
         }},
        {"the average's periods",
         [&] {
             // Every parameter default of the price pane's indicator goes up by 7; the results are
             // dropped and computed again over [0, n).
             for (CIndicatorParam& q : price.m_pIndicator->m_aParams) q.m_dDefault += 7;
             price.InvalidateResults();
             price.CalcIndicator(0, n);
         }},
        {"another indicator in a pane",
         [&] {
             // The KDJ pane is rebound to MACD; the pane results are resized before the
             // recalculation because the indicator changed.
             kdj.BindIndicatorByName("MACD");
             kdj.ResetSecurity();
             kdj.SetIndicatorPeriod(PicDataLayer::kMinute, 1);
             c.ResizePaneResults();
             recalc();
         }},
        {"a logarithmic price axis", [&] { price.SetAxisType(chart::kAxisLog); recalc(); }},
        {"zoomed in a little", [&] { c.SetVisibleCount(n * 9 / 10); c.SetEndIndex(n); recalc(); }},
        {"scrolled", [&] { c.SetEndIndex(n - 1500); recalc(); }},
        {"a narrower window",
         [&] {
             // The window shrinks by 130 pixels, and events are processed so the new size takes
             // effect before layout.
             chart.wnd.MoveWindow(0, 0, width - 130, height);
             platform::ProcessPendingEvents();
             recalc();
         }},
        {"all the bars again", [&] { c.SetVisibleCount(n * 11 / 10); c.SetEndIndex(n); recalc(); }},
    };
    for (const auto& change : changes) {
        change.second();
        ASSERT_LT(c.GetBarWidth(), 1.0) << change.first;
        Snapshot every(width, height), columns(width, height);
        // The live paint comes first, with whatever it kept; its axis grid is saved before the
        // reference paint replaces it.
        chart.wnd.DrawClient(&columns.dc);
        const std::vector<chart::CAxeGrid> grid = c.m_aGrid;
        // the reference is drawn without shortcuts: every bar, and the time axis's marks
        // found over all the bars (a layer set again keeps none of them), the gaps found
        // over every shown bar
        for (const auto& pane : c.m_aPanes) pane->ForgetKeptGaps();
        c.SetDataLayer(c.GetDataLayer());
        c.m_flags.everyBar = true;
        chart.wnd.DrawClient(&every.dc);
        c.m_flags.everyBar = false;
        // The time axis's marks from the live paint must equal those found over all the bars.
        EXPECT_EQ(grid, c.m_aGrid) << change.first;
        EXPECT_EQ(Differing(every.Pixels(), columns.Pixels(), width), "") << change.first;
        // the lines as a calculation over every bar gives them, bit for bit
        for (const auto& pane : c.m_aPanes) {
            chart::ChartPicProp& p = pane->Prop();
            if (!p.m_pIndicator) continue;
            // The live line values are saved before the results are dropped and computed again.
            std::vector<std::vector<double>> went;
            for (const CIndicatorExp& e : p.m_pIndicator->m_aExps) went.push_back(e.m_aValues);
            p.InvalidateResults();
            p.CalcIndicator(chart.wnd.Layer().GetBegin(), chart.wnd.Layer().GetEnd());
            const std::vector<CIndicatorExp>& fresh = p.m_pIndicator->m_aExps;
            ASSERT_EQ(went.size(), fresh.size()) << change.first;
            const size_t count = static_cast<size_t>(chart.wnd.Layer().GetEnd());
            for (size_t k = 0; k < fresh.size(); ++k) {
                ASSERT_GE(went[k].size(), count) << change.first;
                ASSERT_GE(fresh[k].m_aValues.size(), count) << change.first;
                // Bars before a line's first value are skipped; memcmp compares bits, so NaN
                // matches NaN only with the same bits, and -0 does not match 0.
                for (size_t i = static_cast<size_t>(std::max(fresh[k].m_nFirst, 0)); i < count; ++i)
                    ASSERT_EQ(std::memcmp(&went[k][i], &fresh[k].m_aValues[i], sizeof(double)), 0)
                        << change.first << ": " << p.m_strIndicatorName << " line " << k << " bar " << i;
            }
        }
    }
}

}  // namespace

#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"

namespace {

using namespace chart_test;

// A live chart fed by its layer's notifications over a series (a quote revising the newest
// bar, a new bar, a notification that brings nothing new as a zoom step or the chart shown
// again does): the layer writes only from the first bar that differs, the indicators and
// the panes' price scans go on from there, and the chart looks as a paint of every bar after
// a whole load, its lines and ranges bit for bit a calculation over every bar.
TEST(ColumnFigures, ALiveChartsNotificationsDrawAsAWholeLoad) {
    EnsureChartEnvironment();
    // Static: the security is made and added to the data center once, on the first run of this
    // test; its price divisor of 1000 matches the scaling in toRaw.
    static CSecurity* security = [] {
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, "600051"));
        s->GetValues().SetValue(kQuotePriceDivisor, 1000);
        CSecurity* raw = s.get();
        GetDataCenter()->AddSecurity(s);
        return raw;
    }();
    const int width = 700, height = 450;
    // Prices become integer thousandths, rounded: 12.3456 becomes 12346; volumes are truncated.
    auto toRaw = [](const CFloatDayItem& b) {
        CDayItem r;
        r.m_nTime = b.m_nTime;
        r.m_nOpen = static_cast<int32_t>(std::lround(b.m_fOpen * 1000));
        r.m_nHigh = static_cast<int32_t>(std::lround(b.m_fHigh * 1000));
        r.m_nLow = static_cast<int32_t>(std::lround(b.m_fLow * 1000));
        r.m_nClose = static_cast<int32_t>(std::lround(b.m_fClose * 1000));
        r.m_nVolume = static_cast<int64_t>(b.m_fVolume);
        return r;
    };
    const std::vector<CFloatDayItem> start = DayBars(2400);
    auto series = std::make_shared<CDayData>("live chart test", security, PicDataLayer::kDay, 1);
    {
        // The block ends the edit before the chart is built on the same bars.
        auto edit = series->Write();
        for (const CFloatDayItem& b : start) edit.RawBars().Insert(toRaw(b));
        edit.SetAdjustMode(0);
        edit.SetTotalCount(edit.RawBars().GetSize());
    }
    ZoomedOutChart chart(start, PicDataLayer::kDay, width, height);
    TestLayer& layer = chart.wnd.Layer();
    chart::ChartOverlay& c = chart.wnd.Chart();
    layer.SetCode(security->GetCode());
    layer.SetAdjustMode(0);
    layer.AttachSeries(series);
    // The first notification loads all 2400 bars.
    layer.OnDataNotify(0, 0);  // the first: loaded whole
    ASSERT_EQ(layer.GetEnd() - layer.GetBegin(), 2400);

    // The newest raw bar, read through a write handle on the series.
    auto newest = [&] { return series->Write().RawBars().back(); };
    struct Change {
        const char* name;
        std::function<void()> write;
        int32_t unchanged;  // the bars the layer vouches for after the notification
        bool panning = false;  // comes while the chart is being dragged
    };
    // Each expected count is the index of the first bar that changes: revising the last of 2400
    // gives 2399, appending gives 2400, and revising the newest of 2402 bars gives 2401.
    const Change changes[] = {
        {"nothing new", [] {}, INT32_MAX},
        {"the newest bar revised (a quote)",
         [&] {
             CDayItem b = newest();
             // Integer arithmetic: the close becomes six fifths of the high, and the high follows.
             b.m_nClose = b.m_nHigh * 6 / 5;
             b.m_nHigh = b.m_nClose;
             b.m_nVolume *= 3;
             series->Write().RawBars().back() = b;
         },
         2399},
        {"a new bar, lower than any",
         [&] {
             CDayItem b = newest();
             b.m_nTime += 1;
             b.m_nOpen = b.m_nHigh = b.m_nClose;
             b.m_nLow = b.m_nClose / 4;
             b.m_nVolume *= 4;
             auto edit = series->Write();
             edit.RawBars().Insert(b);
             edit.SetTotalCount(edit.RawBars().GetSize());
         },
         2400},
        {"the new bar revised again",
         [&] {
             CDayItem b = newest();
             b.m_nClose = b.m_nLow;
             b.m_nVolume += 7;
             series->Write().RawBars().back() = b;
         },
         2400},
        {"the newest bar the highest of all",
         [&] {
             CDayItem b = newest();
             b.m_nHigh *= 9;
             // With the high multiplied by 9, open, close and low all become half of it, in
             // integer arithmetic.
             b.m_nOpen = b.m_nClose = b.m_nLow = b.m_nHigh / 2;  // and the lowest elsewhere
             series->Write().RawBars().back() = b;
         },
         2400},
        {"the highest bar revised down",
         [&] {
             CDayItem b = newest();
             b.m_nHigh = b.m_nOpen;
             b.m_nLow = b.m_nClose;
             series->Write().RawBars().back() = b;
         },
         2400},
        {"a bar appended and the newest revised",
         [&] {
             CDayItem b = newest();
             b.m_nVolume += 11;
             auto edit = series->Write();
             edit.RawBars().back() = b;
             b.m_nTime += 1;
             b.m_nVolume = 1;
             edit.RawBars().Insert(b);
             edit.SetTotalCount(edit.RawBars().GetSize());
         },
         2400},
        {"a new highest while the chart is dragged",
         [&] {
             CDayItem b = newest();
             b.m_nHigh *= 20;
             series->Write().RawBars().back() = b;
         },
         2401, true},
    };
    for (const Change& change : changes) {
        // The revision is read before the write, so UnchangedItemsSince measures this notification
        // alone.
        const uint64_t revision = layer.GetItemsRevision();
        change.write();
        // Pan mode is on only for the notification, as while the chart is dragged.
        c.m_bPanMode = change.panning;
        layer.OnDataNotify(0, 0);
        c.m_bPanMode = false;
        EXPECT_EQ(layer.UnchangedItemsSince(revision), change.unchanged) << change.name;
        ASSERT_LT(c.GetBarWidth(), 1.0) << change.name;
        Snapshot every(width, height), live(width, height);
        chart.wnd.DrawClient(&live.dc);
        const std::vector<chart::CAxeGrid> grid = c.m_aGrid;
        // One entry per pane, empty for a pane without an indicator, so the indices line up with
        // the panes.
        std::vector<std::vector<std::vector<double>>> went;
        for (const auto& pane : c.m_aPanes) {
            went.emplace_back();
            if (pane->Prop().m_pIndicator)
                for (const CIndicatorExp& e : pane->Prop().m_pIndicator->m_aExps) went.back().push_back(e.m_aValues);
        }
        // the ranges as measured over every bar, bit for bit
        struct Range {
            double max, min, first, volume;
            int32_t maxIndex, minIndex;
        };
        std::vector<Range> ranges;
        for (const auto& pane : c.m_aPanes) {
            const chart::ChartPicProp& p = pane->Prop();
            // The ranges are taken from the live state before the reference computes them again.
            ranges.push_back({p.m_fMax, p.m_fMin, p.m_fFirstPrice, p.m_fAvgVolume, p.m_nMaxIndex, p.m_nMinIndex});
        }
        // the reference: every bar computed, measured and drawn again, nothing kept
        for (const auto& pane : c.m_aPanes)
            pane->Prop().ForgetBarScan(), pane->Prop().ForgetLineRanges(), pane->ForgetKeptGaps();
        c.SetDataLayer(c.GetDataLayer());
        c.ResizePaneResults();
        c.CalcIndicators(layer.GetBegin(), layer.GetEnd());
        c.m_flags.everyBar = true;
        chart.wnd.DrawClient(&every.dc);
        c.m_flags.everyBar = false;
        EXPECT_EQ(grid, c.m_aGrid) << change.name;
        EXPECT_EQ(Differing(every.Pixels(), live.Pixels(), width), "") << change.name;
        for (size_t p = 0; p < c.m_aPanes.size(); ++p) {
            const chart::ChartPicProp& q = c.m_aPanes[p]->Prop();
            const Range& r = ranges[p];
            // Eight-byte memcmp is bit equality of the doubles, as for the lines.
            EXPECT_TRUE(std::memcmp(&r.max, &q.m_fMax, 8) == 0 && std::memcmp(&r.min, &q.m_fMin, 8) == 0 &&
                        std::memcmp(&r.first, &q.m_fFirstPrice, 8) == 0 &&
                        std::memcmp(&r.volume, &q.m_fAvgVolume, 8) == 0 && r.maxIndex == q.m_nMaxIndex &&
                        r.minIndex == q.m_nMinIndex)
                << change.name << ": pane " << p << " max " << r.max << "/" << q.m_fMax << " min " << r.min << "/"
                << q.m_fMin << " volume " << r.volume << "/" << q.m_fAvgVolume;
        }
        const size_t count = static_cast<size_t>(layer.GetEnd());
        for (size_t p = 0; p < c.m_aPanes.size(); ++p) {
            if (!c.m_aPanes[p]->Prop().m_pIndicator) continue;
            const std::vector<CIndicatorExp>& fresh = c.m_aPanes[p]->Prop().m_pIndicator->m_aExps;
            ASSERT_EQ(went[p].size(), fresh.size()) << change.name;
            for (size_t k = 0; k < fresh.size(); ++k) {
                ASSERT_GE(went[p][k].size(), count) << change.name;
                for (size_t i = static_cast<size_t>(std::max(fresh[k].m_nFirst, 0)); i < count; ++i)
                    ASSERT_EQ(std::memcmp(&went[p][k][i], &fresh[k].m_aValues[i], sizeof(double)), 0)
                        << change.name << ": pane " << p << " line " << k << " bar " << i;
            }
        }
    }
    // The series is detached at the end, while the static security stays registered in the data
    // center.
    layer.AttachSeries(nullptr);
}

}  // namespace

// The chart's time scale on its own: the range rules against hand-worked numbers, the
// invariants Clamp restores over a grid of ranges, and the index <-> x mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "chart/TimeScale.h"

using chart::TimeScale;

namespace {

// Sets start, end, visible count and cursor in that order; the tests use a cursor of -1 for no
// cursor.
TimeScale Scale(int32_t start, int32_t end, int32_t visible, int32_t cursor = -1) {
    TimeScale s;
    s.SetStart(start);
    s.SetEnd(end);
    s.SetVisibleCount(visible);
    s.SetCursor(cursor);
    return s;
}

// Each case starts from start 0 and the given end, visible count and cursor, then lays out over
// bars first..count. In the first case, 300 bars with 100 visible give start 205: 95 bars and 5
// empty slots after the newest one. In the cursor case, cursor 100 with 40 visible gives 80..120,
// so the cursor sits 20 bars, half a screen, before the end.
TEST(TimeScale, LayoutPlacesTheRangeByTheCursorOrAtTheNewestBar) {
    struct Case {
        const char* what;
        int32_t end, visible, cursor, first, count;
        bool intraday;
        int32_t wantStart, wantEnd, wantCursor;
    } cases[] = {
        {"newest bars, 100 visible: 5 empty slots", 300, 100, -1, 0, 300, false, 205, 300, -1},
        {"30 visible: 30 / 20 = 1, so 2 empty slots", 300, 30, -1, 0, 300, false, 272, 300, -1},
        {"cursor in the bars: half a screen after it", 300, 40, 100, 0, 300, false, 80, 120, 100},
        {"more visible than bars: from the left edge", 300, 500, -1, 0, 300, false, 0, 300, -1},
        {"an older end stays without a cursor", 150, 100, -1, 0, 300, false, 50, 150, -1},
        {"an end past the bars is cut to them", 400, 100, -1, 0, 300, false, 205, 300, -1},
        {"cursor near the newest bar: clamped into the range", 300, 100, 299, 0, 300, false, 205, 300, 299},
        {"cursor before the loaded bars is not followed", 300, 100, 3, 50, 300, false, 205, 300, 205},
        {"no bars", 0, 100, -1, 0, 0, false, 0, 0, -1},
        {"intraday: the newest visible count", 0, 240, -1, 0, 300, true, 60, 300, -1},
        {"intraday: fewer bars than visible", 0, 240, 10, 0, 100, true, 0, 100, 10},
    };
    for (const Case& c : cases) {
        TimeScale s = Scale(0, c.end, c.visible, c.cursor);
        s.Layout(c.first, c.count, c.intraday);
        EXPECT_EQ(s.GetStart(), c.wantStart) << c.what;
        EXPECT_EQ(s.GetEnd(), c.wantEnd) << c.what;
        EXPECT_EQ(s.GetCursor(), c.wantCursor) << c.what;
        // Layout never changes the visible count, even where fewer bars than that are shown, as
        // with 500 visible over 300 bars.
        EXPECT_EQ(s.GetVisibleCount(), c.visible) << c.what;
    }
}

// 6 × 5 × 8 × 5 × 5 = 6000 placements, including negative, zero and past-the-end values for every
// field.
TEST(TimeScale, ClampRestoresTheInvariantsFromAnyPlacement) {
    for (int32_t count : {0, 1, 2, 3, 50, 300})
        for (int32_t visible : {0, 1, 17, 100, 500})
            for (int32_t start : {-40, -1, 0, 1, 48, 299, 300, 1000})
                for (int32_t end : {-5, 0, 10, 300, 2000})
                    for (int32_t cursor : {-1, 0, 5, 299, 4000}) {
                        TimeScale s = Scale(start, end, visible, cursor);
                        s.Clamp(count);
                        const int32_t st = s.GetStart(), en = s.GetEnd();
                        SCOPED_TRACE(::testing::Message() << "count " << count << " visible " << visible
                                                          << " start " << start << " end " << end
                                                          << " cursor " << cursor);
                        EXPECT_GE(st, 0);
                        // With 300 bars the start can be at most 298; with fewer than two bars it
                        // is 0.
                        EXPECT_LE(st, std::max(0, count - 2));
                        // The end comes from the clamped start and the visible count, not from the
                        // end passed in. For example, 500 visible over 300 bars gives end 300
                        // whatever the input end was.
                        EXPECT_EQ(en, std::min(st + visible, count));
                        EXPECT_EQ(s.GetVisibleCount(), visible);  // zoom's, never the clamp's
                        // Three outcomes: no cursor stays -1, a cursor with bars in view is moved
                        // into them, and with nothing in view the cursor keeps its input.
                        if (cursor < 0)
                            EXPECT_EQ(s.GetCursor(), -1);
                        else if (en > st)
                            EXPECT_TRUE(s.Shows(s.GetCursor()));
                        else
                            EXPECT_EQ(s.GetCursor(), cursor);  // nothing in view: left alone
                    }
}

TEST(TimeScale, PlaceOrdersTheEndsAndTakesTheirWidth) {
    TimeScale s = Scale(0, 0, 100);
    // The ends come in reversed; Place orders them and takes the width 60 as the visible count.
    s.Place(80, 20);
    EXPECT_EQ(s.GetStart(), 20);
    EXPECT_EQ(s.GetEnd(), 80);
    EXPECT_EQ(s.GetVisibleCount(), 60);
    // A negative end is cut to 0, so the width and the visible count become 10.
    s.Place(-30, 10);
    EXPECT_EQ(s.GetStart(), 0);
    EXPECT_EQ(s.GetEnd(), 10);
    EXPECT_EQ(s.GetVisibleCount(), 10);
    s.Place(-30, -10);  // empty: the visible count stays
    EXPECT_EQ(s.GetStart(), 0);
    EXPECT_EQ(s.GetEnd(), 0);
    EXPECT_EQ(s.GetVisibleCount(), 10);
    // Shift moves both ends, so the empty range stays empty at 5.
    s.Shift(5);
    EXPECT_EQ(s.GetStart(), 5);
    EXPECT_EQ(s.GetEnd(), 5);
    s.Clear();
    EXPECT_EQ(s.GetStart(), 0);
    EXPECT_EQ(s.GetEnd(), 0);
}

TEST(TimeScale, MapsIndexAndXBothWays) {
    // Plot at x 10, 202 px wide, 100 bars in view from bar 50: 2 px a bar, bar 50 at 12.
    TimeScale s = Scale(50, 150, 100);
    EXPECT_DOUBLE_EQ(s.GetBarWidth(202), 2.0);
    // The mapped x is the left edge plus (index − start + 1) bar widths: 10 + 1×2 = 12, then 10 +
    // 100×2 = 210, and 10 − 9×2 = −8 for bar 40.
    EXPECT_EQ(s.IndexToX(50, 10, 202), 12);
    EXPECT_EQ(s.IndexToX(149, 10, 202), 210);
    EXPECT_EQ(s.IndexToX(40, 10, 202), -8);  // left of the plot
    // Every bar in view maps to an x and back to itself, through both the truncating and the
    // flooring reverse mapping.
    for (int32_t i = 50; i < 150; ++i) {
        EXPECT_EQ(s.XToIndex(s.IndexToX(i, 10, 202), 10, 202), i);
        EXPECT_EQ(s.XToIndexFloor(s.IndexToX(i, 10, 202), 10, 202), i);
    }
    // Between bar centres both take the bar the x lies in; they part only left of bar 0.
    EXPECT_EQ(s.XToIndex(8, 10, 202), 48);
    EXPECT_EQ(s.XToIndexFloor(8, 10, 202), 48);
    EXPECT_EQ(s.XToIndex(10, 10, 202), 49);
    EXPECT_EQ(s.XToIndexFloor(10, 10, 202), 49);
    TimeScale atZero = Scale(0, 100, 100);
    EXPECT_EQ(atZero.XToIndex(10, 10, 202), 0);       // -0.5 truncates to 0
    EXPECT_EQ(atZero.XToIndexFloor(10, 10, 202), -1);  // and floors to -1
}

TEST(TimeScale, BarWidthNeverDividesByNothing) {
    // A visible count of zero or less falls back to 1 px a bar rather than dividing by it.
    EXPECT_DOUBLE_EQ(Scale(0, 0, 0).GetBarWidth(500), 1.0);
    EXPECT_DOUBLE_EQ(Scale(0, 0, -3).GetBarWidth(500), 1.0);
    EXPECT_DOUBLE_EQ(Scale(0, 0, 4).GetBarWidth(2), 0.25);  // a plot no wider than its frame
    EXPECT_DOUBLE_EQ(Scale(0, 0, 4).GetBarWidth(0), 0.25);
    TimeScale s = Scale(0, 0, 0);
    // At 1 px a bar from start 0, bar 3 lies at 0 + 4×1 = 4, and x 4 maps back to bar 3.
    EXPECT_EQ(s.IndexToX(3, 0, 500), 4);  // 1 px a bar
    EXPECT_EQ(s.XToIndex(4, 0, 500), 3);
}

}  // namespace

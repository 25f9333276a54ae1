/*
 * Checks the segments made by four parallel-line tools and where those tools are hit. Each test
 * places the handles with Place, which fills both line items, marks them begun and builds the
 * figure. It then compares the flat list from Segments, two points per segment, with points worked
 * out on the pane. A last test checks that Clone keeps each tool's class.
 */
#include <gtest/gtest.h>

#include "FakeChart.h"
#include "drawtools/ParallelLines.h"

namespace {

// Two placed segments, the second starting where the first ends.
template <class T>
void Place(T& t, FakeChart& chart, CPoint a, CPoint b, CPoint c) {
    t.m_pOwner = &chart;
    t.m_nPaneIndex = 0;
    t.m_items[0] = CLineItem{0, a.x, a.y, b.x, b.y, 1};
    t.m_items[1] = CLineItem{1, b.x, b.y, c.x, c.y, 1};
    // Both items are marked begun before the figure is made from them on the next line.
    t.m_items[0].begun = t.m_items[1].begun = 1;
    t.MakeFigure(DrawMode::Kept);
}

// Takes the first end of each segment; a trailing unpaired point is skipped by the i + 1 bound.
// For example, {10,55},{610,355},{10,95},{610,395} gives {55,95}.
std::vector<int> LeftYs(const std::vector<CPoint>& s) {
    std::vector<int> ys;
    for (size_t i = 0; i + 1 < s.size(); i += 2) ys.push_back(s[i].y);
    return ys;
}

}  // namespace

TEST(ParallelTools, ParallelThroughTheSecondEnd) {
    FakeChart chart;
    CNewPXXLines t;
    Place(t, chart, {100, 100}, {200, 150}, {200, 190});
    // The base has slope 0.5, so at x = 10 it is at 100 - 45 = 55, and at x = 610 it is at 100 +
    // 255 = 355; the parallel through (200,190) runs from 95 to 395.
    EXPECT_EQ(t.Segments(), (std::vector<CPoint>{{10, 55}, {610, 355}, {10, 95}, {610, 395}}));
    // Code 3 is the parallel: at x = 500 it is at 190 + 150 = 340.
    EXPECT_EQ(t.HitTest(500, 340), 3);
}

TEST(ParallelTools, HorizontalBaseIsDrawnAndHit) {
    FakeChart chart;
    CNewPXXLines t;
    Place(t, chart, {100, 100}, {200, 100}, {200, 140});
    EXPECT_EQ(t.Segments(), (std::vector<CPoint>{{10, 100}, {610, 100}, {10, 140}, {610, 140}}));
    EXPECT_EQ(t.HitTest(400, 102), 3);
    EXPECT_EQ(t.HitTest(400, 138), 3);
    // y = 120 lies midway between the two lines, so it hits neither.
    EXPECT_EQ(t.HitTest(400, 120), 0);
}

TEST(ParallelTools, VerticalBaseGivesVerticalParallels) {
    FakeChart chart;
    CNewPXXLines t;
    Place(t, chart, {100, 100}, {100, 200}, {160, 220});
    // The base at x = 100 spans the pane from y 20 to 320, and the parallel through x = 160 spans
    // the same.
    EXPECT_EQ(t.Segments(), (std::vector<CPoint>{{100, 20}, {100, 320}, {160, 20}, {160, 320}}));
}

TEST(ParallelTools, ParallelogramClosesOnceTheSecondSideMoves) {
    FakeChart chart;
    CPxsbxTool t;
    Place(t, chart, {100, 100}, {200, 100}, {250, 160});
    // The fourth corner (150,160) is the first handle moved by the second side's offset,
    // (+50,+60).
    EXPECT_EQ(t.Segments(), (std::vector<CPoint>{{100, 100}, {200, 100}, {200, 100}, {250, 160},
                                                 {100, 100}, {150, 160}, {250, 160}, {150, 160}}));
    CPxsbxTool open;
    Place(open, chart, {100, 100}, {200, 100}, {200, 100});
    // With the third handle on the second, only the base segment's two points remain.
    EXPECT_EQ(open.Segments().size(), 2u);
}

TEST(ParallelTools, FenceFillsThePaneAtEqualSpacing) {
    FakeChart chart;
    struct Case {
        CPoint a, b;
        std::vector<int> fence;  // left-edge y of each fence line in drawing order
    };
    std::vector<Case> cases;
    // Falling to the right: p = 130, d = 30; down to 340 (below), up to 10 (above, kept).
    Case falling{{10, 100}, {110, 150}, {}};
    for (int n = 0; n <= 7; ++n) falling.fence.push_back(130 + 30 * n);
    for (int n = 1; n <= 14; ++n) falling.fence.push_back(130 - 30 * n);
    cases.push_back(falling);
    // Rising to the right: p = 180, right end -120; the last line above is left out.
    Case rising{{10, 150}, {110, 100}, {}};
    for (int n = 0; n <= 15; ++n) rising.fence.push_back(180 + 30 * n);
    for (int n = 1; n <= 5; ++n) rising.fence.push_back(180 - 30 * n);
    cases.push_back(rising);
    for (const Case& c : cases) {
        CZLXTool t;
        Place(t, chart, c.a, c.b, {60, 155});
        std::vector<int> ys = LeftYs(t.Segments());
        ASSERT_FALSE(ys.empty());
        EXPECT_EQ(ys.front(), c.a.y);  // the base line at the pane's left edge
        ys.erase(ys.begin());
        EXPECT_EQ(ys, c.fence);
    }
}

TEST(ParallelTools, FenceOnAVerticalBaseDrawsOnlyTheBase) {
    FakeChart chart;
    CZLXTool t;
    Place(t, chart, {100, 100}, {100, 200}, {160, 220});
    EXPECT_EQ(t.Segments().size(), 2u);
}

TEST(ParallelTools, PitchforkRaysRunParallelToTheMedian) {
    FakeChart chart;
    CADLYCXTool t;
    Place(t, chart, {100, 200}, {200, 100}, {200, 300});
    const auto& s = t.Segments();
    // Twenty points make ten segments: the base, the median and eight rays.
    ASSERT_EQ(s.size(), 20u);
    EXPECT_EQ(s[0], CPoint(100, 200));
    EXPECT_EQ(s[1], CPoint(200, 100));
    // The midpoint of (200,100) and (200,300) is (200,200), so the median is flat at y = 200 out
    // to the pane's right edge.
    EXPECT_EQ(s[2], CPoint(100, 200));  // the median through the handles' midpoint
    EXPECT_EQ(s[3], CPoint(610, 200));
    // The rays start at x = 200, fifty apart; 200 is left out because the median lies there.
    const int ys[] = {0, 50, 100, 150, 250, 300, 350, 400};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(s[4 + 2 * k], CPoint(200, ys[k])) << k;
        EXPECT_EQ(s[5 + 2 * k], CPoint(610, ys[k])) << k;
    }
    // y = 152 lies near the ray at 150, while 175 is midway between rays.
    EXPECT_EQ(t.HitTest(400, 152), 3);
    EXPECT_EQ(t.HitTest(400, 175), 0);
}

TEST(ParallelTools, ClonesKeepTheirClass) {
    for (auto tool : std::vector<std::shared_ptr<CRecRgnLines>>{
             std::make_shared<CNewPXXLines>(), std::make_shared<CPxsbxTool>(),
             std::make_shared<CZLXTool>(), std::make_shared<CADLYCXTool>()})
        EXPECT_STREQ(tool->Clone()->GetTypeName(), tool->GetTypeName());
}

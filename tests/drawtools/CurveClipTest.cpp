// Sampled curves leave out of their figures the steps that lie wholly beyond a side of the
// pane (they keep them for hit testing). The figure is painted clipped to the pane, so the
// picture must be the very one every step gives, drawn line by line by the toolkit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FakeChart.h"
#include "ToolCanvas.h"
#include "drawtools/CurveTools.h"
#include "platform/Gdi.h"
#include "ui/CommonVar.h"

namespace {

using tool_canvas::Canvas;

// Every step the tool recorded, each its own line, with the tool's pen, clipped to the pane,
// with no drawing shortcut.
void PaintEveryStep(Canvas& canvas, const CRecRgnLines& t, const CRect& pane) {
    platform::SetDrawingShortcuts(false);
    CPen pen(t.m_nLineStyle, t.m_nLineWidth, t.m_color);
    const int saved = canvas.dc.SaveDC();
    canvas.dc.IntersectClipRect(&pane);
    canvas.dc.SelectObject(&pen);
    const std::vector<CPoint>& s = t.Segments();
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        canvas.dc.MoveTo(s[i].x, s[i].y);
        canvas.dc.LineTo(s[i + 1].x, s[i + 1].y);
    }
    canvas.dc.RestoreDC(saved);
    platform::SetDrawingShortcuts(true);
}

struct Pen {
    int style, width;
};
const Pen kPens[] = {{PS_SOLID, 1}, {PS_DOT, 1}, {PS_DASH, 1}, {PS_SOLID, 3}};

// Anchors from a fixed pseudo-random walk, many of them putting the curve far out of the
// pane above, below and to either side, and some close to its edges.
struct Walk {
    uint32_t seed = 777;
    int operator()(int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
    }
};

// Paints tool t (its figure made) both ways and counts the shapes whose pictures differ;
// `leftOut` counts the steps left out of the figure, so the sweep is known to reach them.
template <class Tool>
void Compare(Tool& t, const CRect& pane, int& differ, size_t& leftOut, size_t& inked) {
    Canvas painted, direct;
    painted.Clear();
    direct.Clear();
    const int saved = painted.dc.SaveDC();
    painted.dc.IntersectClipRect(&pane);
    t.PaintInPane(&painted.dc, 0);  // (Paint would place the tool from its data anchors)
    painted.dc.RestoreDC(saved);
    PaintEveryStep(direct, t, pane);
    const auto a = painted.Pixels(), b = direct.Pixels();
    differ += a != b;
    for (COLORREF c : b) inked += c != RGB(0, 0, 0);
    leftOut += t.Segments().size() / 2 - size_t(t.Figure().Count(FigureItem::Line));
}

// 48 curves of one kind, in every pen, placed by place(tool, chart, pane, next, n): the steps
// their figures leave out show nothing, the sweep leaves a good many of them out, and the
// curves show.
template <class Tool, class Place>
void SweepCurves(COLORREF colour, Place place, size_t leastLeftOut, size_t leastInked) {
    FakeChart chart;
    GetCommonVar()->Init();
    const CRect pane = chart.panes[0].rect;
    Walk next;
    int differ = 0;
    size_t leftOut = 0, inked = 0;
    for (int n = 0; n < 48; ++n) {
        const Pen& pen = kPens[n % std::size(kPens)];
        Tool t;
        t.m_nLineStyle = pen.style, t.m_nLineWidth = pen.width, t.m_color = colour;
        place(t, chart, pane, next, n);
        Compare(t, pane, differ, leftOut, inked);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(leftOut, leastLeftOut);
    EXPECT_GT(inked, leastInked);
}

}  // namespace

TEST(CurveClip, SineStepsLeftOutShowNothing) {
    SweepCurves<CSinLineTool>(RGB(255, 200, 0), [](CSinLineTool& t, FakeChart& chart, const CRect& pane, Walk& next, int) {
        // amplitudes from a few pixels to several panes high, centres in and beyond the pane
        const int y2 = next(pane.top - 300, pane.bottom + 300);
        const int x2 = next(pane.left, pane.right);
        PlaceTwoPoints(t, chart, x2 + next(3, 120), y2 + next(-900, 900), x2, y2);
    }, 2000, 20000);
}

TEST(CurveClip, ThreePointCurveStepsLeftOutShowNothing) {
    SweepCurves<CSDQXTool>(RGB(0, 220, 255), [](CSDQXTool& t, FakeChart& chart, const CRect& pane, Walk& next, int n) {
        t.m_pOwner = &chart;
        t.m_nPaneIndex = 0;
        // three points left to right (or right to left), in and around the pane: flat curves
        // that stay in it, steep ones that leave it above or below, starts beyond its right
        const int xa = next(pane.left - 100, pane.right + 60), span = next(4, 160) * (n % 5 == 0 ? -1 : 1);
        const int ya = next(pane.top - 40, pane.bottom + 40);
        const int yb = ya + next(-200, 200), yc = ya + next(-200, 200);
        t.m_items[0] = CLineItem{0, xa, ya, xa + span, yb, 1};
        t.m_items[1] = CLineItem{1, xa + span, yb, xa + 2 * span, yc, 1};
        t.m_items[0].begun = t.m_items[1].begun = 1;
        t.MakeFigure(DrawMode::Kept);
    }, 2000, 5000);
}

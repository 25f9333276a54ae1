// Painting a figure: lines go to the DC in runs of one pen, yet every item keeps its pen
// and its place in the order (a label drawn over a line, a line over a label).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "FakeChart.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/ToolFigure.h"
#include "platform/Gdi.h"
#include "ui/CommonVar.h"

namespace {

constexpr int kW = 200, kH = 120;

struct Dib {
    CBitmap bmp;
    CDC dc;
    void* bits = nullptr;
    explicit Dib(int w = kW, int h = kH) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateDIBSection(w, h, &bits);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(CRect(0, 0, w, h), RGB(0, 0, 0));
    }
};

// Two pictures of n pixels are the same, and the second shows a good deal drawn.
void ExpectSamePictures(const Dib& one, const Dib& other, int n) {
    int differ = 0, inked = 0;
    const auto* a = static_cast<const uint32_t*>(one.bits);
    const auto* b = static_cast<const uint32_t*>(other.bits);
    for (int i = 0; i < n; ++i) {
        differ += a[i] != b[i];
        inked += (b[i] & 0xffffff) != 0;
    }
    EXPECT_GT(inked, 3000);
    EXPECT_EQ(differ, 0);
}

TEST(FigurePaint, LinesInRunsKeepTheirPensAndTheirOrder) {
    FakeChart chart;  // brings up the platform
    GetCommonVar()->Init();
    CToolFigure figure;
    figure.AddLine(10, 10, 190, 10);
    figure.AddLine(190, 10, 190, 100);
    figure.AddLine(10, 100, 150, 30, FigureItem::DottedPen);
    figure.AddLine(10, 20, 190, 20, FigureItem::DottedPen);
    figure.AddText("0.618(42.22)", CRect(20, 14, 120, 34), DT_SINGLELINE | DT_LEFT);
    figure.AddLine(15, 24, 110, 24);  // over the label
    figure.AddLine(30, 50, 30, 110, FigureItem::SolidPen, RGB(0, 255, 0));
    figure.AddLine(20, 60, 180, 60);
    figure.AddLine(20, 60, 180, 62, FigureItem::DottedPen);
    figure.AddLine(-500, 80, -400, 80);  // far outside: skipped

    CPen pen(PS_SOLID, 1, RGB(255, 0, 0)), dot(PS_DOT, 1, RGB(0, 128, 255));
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.textColor = RGB(255, 255, 0);
    Dib painted;
    painted.dc.MoveTo(3, 3);
    PaintFigure(&painted.dc, figure, paint);

    // the same, item by item with the DC's own calls
    Dib expected;
    CDC& dc = expected.dc;
    CPen solid(PS_SOLID, 1, RGB(0, 255, 0));
    for (const FigureItem& it : figure.items) {
        if (it.kind == FigureItem::Text) {
            dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
            dc.SetTextColor(paint.textColor);
            dc.SetBkMode(TRANSPARENT);
            CRect rc = it.rect;
            dc.DrawText(it.text, &rc, it.format);
            continue;
        }
        dc.SelectObject(it.pen == FigureItem::SolidPen ? &solid
                        : it.pen == FigureItem::DottedPen ? &dot
                                                          : &pen);
        dc.MoveTo(it.a.x, it.a.y);
        dc.LineTo(it.b.x, it.b.y);
    }
    EXPECT_EQ(std::memcmp(painted.bits, expected.bits, size_t(kW) * kH * 4), 0);
    // the label is there, and so is the line drawn over it
    EXPECT_EQ(painted.dc.GetPixel(60, 24), RGB(255, 0, 0));
    int label = 0;
    for (int y = 14; y < 34; ++y)
        for (int x = 20; x < 120; ++x) {
            const COLORREF c = painted.dc.GetPixel(x, y);  // yellow, or yellow on black
            label += GetRValue(c) > 60 && GetRValue(c) == GetGValue(c) && GetBValue(c) == 0;
        }
    EXPECT_GT(label, 20);
    // the pen and the current position are the DC's own again
    EXPECT_NE(painted.dc.GetCurrentPen(), &pen);
    EXPECT_NE(painted.dc.GetCurrentPen(), &dot);
}

// Lines of one pen join a run past the labels and fills painted after it began only where the
// order cannot show: each figure, on a DC with opaque gaps in a colour of its own and a clip,
// looks as its items drawn one by one in their order (the background mode transparent from the
// first label that shows on); the runs show which lines joined.
TEST(FigurePaint, LinesJoinRunsPastLabelsOnlyWhereTheOrderCannotShow) {
    FakeChart chart;
    GetCommonVar()->Init();
    const UINT one = DT_SINGLELINE | DT_LEFT;
    struct Case {
        const char* what;
        std::function<void(CToolFigure&)> make;
        int width;
        size_t runs;  // run steps in the plan painting takes
    };
    const Case cases[] = {
        {"levels with their labels above them",
         [&](CToolFigure& f) {
             for (int k = 0; k < 4; ++k) {
                 f.AddLine(10, 20 + 25 * k, 190, 20 + 25 * k);
                 f.AddText("0.382", CRect(12, 4 + 25 * k, 60, 18 + 25 * k), one);
             }
         },
         1, 2},  // the first line, then the three after the first label
        {"a line across the label before it",
         [&](CToolFigure& f) {
             f.AddLine(10, 10, 190, 10);
             f.AddText("0.618(42.22)", CRect(20, 14, 120, 34), one);
             f.AddLine(10, 40, 190, 40);
             f.AddText("1.000(43.10)", CRect(20, 50, 120, 70), one);
             f.AddLine(15, 60, 110, 60);  // over the second label
         },
         1, 3},
        {"the first label outside the clip",
         [&](CToolFigure& f) {
             f.AddLine(10, 20, 190, 20, FigureItem::DottedPen);
             f.AddText("0.500", CRect(-300, 30, -250, 44), one);
             f.AddLine(10, 50, 190, 50, FigureItem::DottedPen);
             f.AddText("0.618", CRect(20, 60, 70, 74), one);
             f.AddLine(10, 80, 190, 80, FigureItem::DottedPen);
         },
         // (the plan that joins: painting takes the one that does not, as the first label
         // shows nothing and leaves the gaps of the line after it opaque)
         1, 2},
        {"a label that is not clipped between",
         [&](CToolFigure& f) {
             f.AddText("0.500", CRect(20, 60, 70, 74), one);
             f.AddLine(10, 20, 190, 20);
             f.AddText("0.618", CRect(20, 30, 20, 30), one | DT_NOCLIP);
             f.AddLine(10, 50, 190, 50);
         },
         1, 2},
        {"fills before and after the first label",
         [&](CToolFigure& f) {
             f.AddLine(10, 20, 190, 20, FigureItem::DottedPen);
             f.AddFill(CRect(150, 30, 180, 40), RGB(0, 120, 0));
             f.AddLine(10, 50, 190, 50, FigureItem::DottedPen);
             f.AddText("0.618", CRect(20, 60, 70, 74), one);
             f.AddLine(10, 80, 190, 80, FigureItem::DottedPen);
             f.AddFill(CRect(150, 90, 180, 100), RGB(0, 120, 0));
             f.AddLine(10, 104, 190, 104, FigureItem::DottedPen);
         },
         1, 3},
        {"a wide pen beside a label",
         [&](CToolFigure& f) {
             f.AddText("0.500", CRect(20, 4, 70, 18), one);
             f.AddLine(10, 30, 190, 30);
             f.AddText("0.618", CRect(20, 34, 70, 48), one);
             f.AddLine(10, 52, 190, 52);  // the label within the pen's reach
             f.AddText("0.786", CRect(20, 80, 70, 94), one);  // apart
             f.AddLine(10, 110, 190, 110);
         },
         5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CToolFigure figure;
        c.make(figure);
        CPen pen(PS_DASH, c.width, RGB(255, 0, 0)), dot(PS_DOT, 1, RGB(0, 128, 255));
        FigurePaint paint;
        paint.pen = &pen;
        paint.dotPen = &dot;
        paint.textColor = RGB(255, 255, 0);
        Dib painted, expected;
        for (Dib* canvas : {&painted, &expected}) {
            canvas->dc.SetBkMode(OPAQUE);
            canvas->dc.SetBkColor(RGB(0, 70, 140));
            canvas->dc.IntersectClipRect(0, 0, kW, kH - 6);
        }
        PaintFigure(&painted.dc, figure, paint);
        size_t runs = 0;
        for (const auto& step : figure.PaintSteps(c.width + 2)) runs += step.item < 0;
        EXPECT_EQ(runs, c.runs);
        CDC& dc = expected.dc;
        bool labelled = false;
        for (const FigureItem& it : figure.items) {
            if (it.kind == FigureItem::Text) {
                const bool shows = (it.format & DT_NOCLIP) || (it.rect.right > it.rect.left && it.rect.left >= 0);
                if (!shows) continue;
                if (!labelled) dc.SetBkMode(TRANSPARENT);
                labelled = true;
                dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
                dc.SetTextColor(paint.textColor);
                CRect rc = it.rect;
                dc.DrawText(it.text, &rc, it.format);
            } else if (it.kind == FigureItem::Fill) {
                dc.FillSolidRect(&it.rect, it.color);
            } else {
                dc.SelectObject(it.pen == FigureItem::DottedPen ? &dot : &pen);
                dc.MoveTo(it.a.x, it.a.y);
                dc.LineTo(it.b.x, it.b.y);
            }
        }
        int differ = 0;
        const auto* a = static_cast<const uint32_t*>(painted.bits);
        const auto* b = static_cast<const uint32_t*>(expected.bits);
        for (int i = 0; i < kW * kH; ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0);
    }
}

// Every kind of tool's figure, as painting draws it (runs of lines of one pen handed over
// together, runs outside the clip passed over) and item by item, each line with MoveTo and
// LineTo and every other item painted alone, under the pane's clip with part of the tools
// reaching past it: the same pixels.
TEST(FigurePaint, EveryToolsFigureLooksAsItsItemsDrawnOneByOne) {
    FakeChart chart;
    GetCommonVar()->Init();
    chart.visible = 90;
    chart.panes[0].rect = CRect(10, 20, 470, 320);  // tools run past the pane's right edge
    auto tools = EveryToolOn(chart);
    ASSERT_GT(tools.size(), 40u);
    constexpr int w = 620, h = 460;
    CPen pen(PS_SOLID, 1, RGB(255, 80, 0)), dot(PS_DOT, 1, RGB(0, 160, 255));
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.textColor = RGB(255, 255, 0);
    Dib painted(w, h), alone(w, h);
    for (Dib* canvas : {&painted, &alone}) canvas->dc.IntersectClipRect(10, 20, 470, 320);
    int lines = 0;
    for (const auto& t : tools) {
        t->BuildFigure();
        const CToolFigure& figure = t->Figure();
        PaintFigure(&painted.dc, figure, paint);
        // (a figure's first label leaves the background mode transparent up to its end)
        bool labelled = false;
        for (const FigureItem& it : figure.items) {
            if (it.kind == FigureItem::Line && it.pen != FigureItem::SolidPen) {
                CPen* old = alone.dc.SelectObject(it.pen == FigureItem::DottedPen ? &dot : &pen);
                const int mode = alone.dc.SetBkMode(labelled ? TRANSPARENT : OPAQUE);
                alone.dc.MoveTo(it.a.x, it.a.y);
                alone.dc.LineTo(it.b.x, it.b.y);
                alone.dc.SetBkMode(mode);
                alone.dc.SelectObject(old);
                ++lines;
                continue;
            }
            labelled = labelled || it.kind == FigureItem::Text;
            CToolFigure one;
            one.items.push_back(it);
            PaintFigure(&alone.dc, one, paint);
        }
    }
    EXPECT_GT(lines, 1000);
    ExpectSamePictures(painted, alone, w * h);
}

// The overlay paints the tools of a pane that paint in their pane one after another under one
// clip: the pixels are those of each tool painted alone, between a save and a restore of its
// own, in the same order. Every kind of tool in the price pane, some of them in the volume
// pane's rectangle (a clip of its own between the others), one painting across all panes in
// the middle, tools of another pane left out; over a DC that draws dashed lines with opaque
// gaps in a background colour of its own, which labels' fills must not leave changed.
TEST(FigurePaint, ToolsPaintedTogetherLookAsEachPaintedAlone) {
    FakeChart chart;
    GetCommonVar()->Init();
    chart.visible = 90;
    auto tools = EveryToolOn(chart);
    ASSERT_GT(tools.size(), 40u);
    for (size_t i = 0; i < tools.size(); ++i) {
        CRecRgnLines& t = *tools[i];
        t.m_nLineStyle = i % 3 == 0 ? PS_DOT : i % 3 == 1 ? PS_DASHDOT : PS_SOLID;
        if (i % 7 == 3) t.m_nPaneIndex = 1;  // (its rectangle, by index, in this pane's paint)
        if (i % 11 == 5) t.m_strChart = "VOL";
    }
    auto across = MakeDrawTool("GuanChuanChuiZhiTool");
    ASSERT_TRUE(across);
    ASSERT_FALSE(across->PaintsInItsPane());
    across->m_pOwner = &chart;
    across->m_nPaneIndex = 0;
    across->m_lLeft = chart.bars[40].key, across->m_lRight = chart.bars[48].key;
    across->m_fTop = 14, across->m_fBottom = 16;
    tools.insert(tools.begin() + long(tools.size() / 2), across);
    constexpr int w = 620, h = 460;
    Dib together(w, h), alone(w, h);
    for (Dib* canvas : {&together, &alone}) {
        canvas->dc.SetBkMode(OPAQUE);
        canvas->dc.SetBkColor(RGB(0, 70, 140));
    }
    DrawToolOverlay overlay(&chart);
    for (const auto& t : tools) overlay.AddTool(t);
    overlay.DrawPaneTools(&together.dc, chart.GetPaneName(0));
    for (const auto& t : tools)
        if (t->m_strChart == chart.GetPaneName(0)) t->Paint(&alone.dc, 0);
    EXPECT_EQ(together.dc.GetBkColor(), RGB(0, 70, 140));
    EXPECT_EQ(together.dc.GetBkMode(), OPAQUE);
    ExpectSamePictures(together, alone, w * h);
}

}  // namespace

// The plan painting walks, made from the rows of lines a figure notes while it is built, is
// the very plan made from its items (the same steps, boxes and line ends): for every kind of
// tool over views panned and zoomed, with and without joining past labels and for wide pens,
// for hand-made figures of labels, fills and lines of mixed pens between them, and for a
// copy of each figure and one with an item put into it directly.
TEST(FigurePaint, PlanFromTheRowsNotedWhileBuildingIsThePlanFromTheItems) {
    FakeChart chart;
    GetCommonVar()->Init();
    auto same = [](const CToolFigure& figure, int reach) {
        std::vector<POINT> ends;
        const std::vector<CToolFigure::PaintStep> want = figure.PaintStepsFromItems(reach, &ends);
        const std::vector<CToolFigure::PaintStep>& got = figure.PaintSteps(reach);
        size_t differ = got.size() == want.size() ? 0 : 1 + std::max(got.size(), want.size());
        for (size_t k = 0; !differ && k < got.size(); ++k)
            differ += got[k].item != want[k].item || got[k].pen != want[k].pen || got[k].first != want[k].first ||
                      got[k].count != want[k].count || got[k].box != want[k].box;
        EXPECT_EQ(differ, 0u) << "reach " << reach << ", " << figure.items.size() << " items";
        ASSERT_EQ(figure.LineEnds().size(), ends.size());
        for (size_t k = 0; k < ends.size(); ++k)
            ASSERT_TRUE(figure.LineEnds()[k].x == ends[k].x && figure.LineEnds()[k].y == ends[k].y) << k;
        int text = -1;
        for (size_t i = 0; text < 0 && i < figure.items.size(); ++i)
            if (figure.items[i].kind == FigureItem::Text) text = int(i);
        EXPECT_EQ(figure.FirstText(), text);
    };
    auto check = [&](const CToolFigure& figure) {
        for (int reach : {-1, 0, 3, 7}) same(figure, reach);
        CToolFigure copy(figure);
        same(copy, 3);
        if (figure.Empty()) return;
        copy.items.push_back(figure.items.front());  // (not noted: planned from the items)
        same(copy, 3);
        copy.AddLine(0, 0, 5, 5);
        same(copy, 3);
    };
    size_t lines = 0;
    for (const CRect& rect : {CRect(10, 20, 610, 320), CRect(10, 20, 230, 140)})
        for (const auto& [first, barWidth] : {std::pair{0, 6.0}, {30, 3.0}, {55, 12.0}, {90, 1.0}}) {
            chart.panes[0].rect = rect;
            chart.first = first;
            chart.barWidth = barWidth;
            for (const auto& t : EveryToolOn(chart)) {
                SCOPED_TRACE(t->GetTypeName());
                t->BuildFigure();
                check(t->Figure());
                lines += size_t(t->Figure().Count(FigureItem::Line));
            }
        }
    EXPECT_GT(lines, 10000u);

    const UINT one = DT_SINGLELINE | DT_LEFT;
    const std::function<void(CToolFigure&)> figures[] = {
        [&](CToolFigure& f) {  // levels with labels above them, and a line over a label
            for (int k = 0; k < 4; ++k) {
                f.AddLine(10, 20 + 25 * k, 190, 20 + 25 * k);
                f.AddLine(190, 20 + 25 * k, 195, 25 + 25 * k);
                f.AddText("0.382", CRect(12, 4 + 25 * k, 60, 18 + 25 * k), one);
            }
            f.AddLine(15, 10, 110, 10);
            f.AddLine(110, 10, 120, 30);
        },
        [&](CToolFigure& f) {  // fills, a label not clipped, pens changing
            f.AddLine(10, 20, 190, 20, FigureItem::DottedPen);
            f.AddFill(CRect(150, 30, 180, 40), RGB(0, 120, 0));
            f.AddText("0.618", CRect(20, 60, 70, 74), one);
            f.AddLine(10, 50, 190, 50, FigureItem::DottedPen);
            f.AddLine(10, 52, 190, 52, FigureItem::DottedPen);
            f.AddLine(10, 54, 190, 54);
            f.AddLine(10, 56, 190, 56, FigureItem::SolidPen, RGB(0, 255, 0));
            f.AddLine(10, 58, 190, 58);
            f.AddText("1.0", CRect(20, 30, 20, 30), one | DT_NOCLIP);
            f.AddLine(10, 80, 190, 80, FigureItem::DottedPen);
            f.AddFill(CRect(150, 90, 180, 100), RGB(0, 120, 0));
            f.AddLine(10, 104, 190, 104, FigureItem::DottedPen);
            f.AddLine(10, 95, 190, 95, FigureItem::DottedPen);  // over the fill
            f.AddLine(10, 106, 190, 106, FigureItem::DottedPen);
        },
        [&](CToolFigure& f) {  // rows across labels, the first one of each apart, the next not
            f.AddText("0.500", CRect(20, 4, 70, 18), one);
            for (int k = 0; k < 6; ++k) {
                f.AddLine(10, 30 + 14 * k, 190, 30 + 14 * k);
                f.AddLine(190, 30 + 14 * k, 40, 8 + 14 * k);
                f.AddText("0.618", CRect(100, 34 + 14 * k, 150, 40 + 14 * k), one);
                f.AddArc(CRect(40, 40, 20, 20), 40, 30, 40, 30);
            }
        },
    };
    for (const auto& make : figures) {
        CToolFigure figure;
        make(figure);
        check(figure);
        figure.Clear();  // built again over what the first build left
        make(figure);
        make(figure);
        check(figure);
    }
}

// A pane's tools, painted again as they stand, keep their figures while nothing they are
// drawn from changes. Whatever changes (a tool, the mapping, the chart under the labels, the
// DC), every paint must show exactly what painting the tools afresh shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "ToolCanvas.h"
#include "drawtools/DrawToolOverlay.h"
#include "foundation/OrderedWork.h"
#include "ui/CommonVar.h"

namespace {

using tool_canvas::Canvas;
using tool_canvas::kHeight;
using tool_canvas::kWidth;

// What the chart paints under its tools: a plain fill, or bands of other colours through
// the labels and lines.
void PaintChart(CDC& dc, int look) {
    const CRect all(0, 0, kWidth, kHeight);
    dc.FillSolidRect(&all, look == 2 ? RGB(20, 20, 60) : RGB(0, 0, 0));
    if (look == 1)
        for (int y = 0; y < kHeight; y += 24) dc.FillSolidRect(0, y, kWidth, 9, RGB(90, 30, 30));
}

// Paints the chart and the tools of the overlay over it, and the same tools afresh (by an
// overlay that never painted them, their figures made anew) over the same chart: the pixels that differ, with how many the
// tools inked.
struct Compared {
    int differ = 0, inked = 0;
};
Compared PaintBoth(DrawToolOverlay& overlay, FakeChart& chart, Canvas& kept, Canvas& fresh, int look,
                   CPoint origin) {
    for (Canvas* c : {&kept, &fresh}) {
        c->dc.SetViewportOrg(0, 0);
        PaintChart(c->dc, look);
        c->dc.SetViewportOrg(origin.x, origin.y);
    }
    overlay.DrawPaneTools(&kept.dc, chart.GetPaneName(0));
    DrawToolOverlay afresh(&chart);
    for (const auto& t : overlay.Tools()) {
        auto copy = t->Clone();
        copy->m_pOwner = t->m_pOwner;
        afresh.AddTool(copy);
    }
    afresh.DrawPaneTools(&fresh.dc, chart.GetPaneName(0));
    const std::vector<COLORREF> got = kept.Pixels(), want = fresh.Pixels();
    Compared out;
    for (size_t i = 0; i < want.size(); ++i) {
        out.differ += got[i] != want[i];
        out.inked += want[i] != RGB(0, 0, 0) && want[i] != RGB(90, 30, 30) && want[i] != RGB(20, 20, 60);
    }
    return out;
}

}  // namespace

TEST(ToolLayer, RepaintsFromTheLayerShowWhatPaintingTheToolsShows) {
    GetCommonVar()->Init();
    FakeChart chart;
    chart.visible = 90;
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    for (auto& t : EveryToolOn(chart))
        if (t->PaintsInItsPane()) tools.push_back(t);
    ASSERT_GT(tools.size(), 40u);
    DrawToolOverlay overlay(&chart);
    for (const auto& t : tools) overlay.AddTool(t);
    auto extra = tools[7]->Clone();
    int look = 0;
    CPoint origin(0, 0);
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"as they stand", [] {}},
        {"the chart under them changed", [&] { look = 1; }},
        {"another fill under them", [&] { look = 2; }},
        {"a tool moved", [&] { tools[3]->m_fBottom += 0.7; }},
        {"a tool's colour", [&] { tools[11]->m_color = RGB(0, 200, 255); }},
        {"scrolled", [&] { chart.first += 3; }},
        {"a narrower pane", [&] { chart.panes[0].rect.right = 560; }},
        {"a tool removed", [&] { overlay.RemoveTool(tools[20].get()); }},
        {"a tool added", [&] { overlay.AddTool(extra); }},
        {"the DC's origin", [&] { origin = CPoint(5, -3); }},
        {"back as they stood", [&] { origin = CPoint(0, 0), look = 0; }},
    };
    Canvas kept, fresh;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        // painted a few times as they stand
        for (int paint = 0; paint < 4; ++paint) {
            SCOPED_TRACE(paint);
            const Compared c = PaintBoth(overlay, chart, kept, fresh, look, origin);
            EXPECT_GT(c.inked, 1500);
            ASSERT_EQ(c.differ, 0);
        }
    }
}

// A pane with tools that paint outside it (through every pane of the chart) or draw through
// the toolkit's painter, among the others.
TEST(ToolLayer, APaneWithEveryKindOfToolShowsWhatPaintingThemShows) {
    GetCommonVar()->Init();
    FakeChart chart;
    chart.visible = 90;
    auto tools = EveryToolOn(chart);
    DrawToolOverlay overlay(&chart);
    for (const auto& t : tools) overlay.AddTool(t);
    Canvas kept, fresh;
    for (int paint = 0; paint < 4; ++paint) {
        const Compared c = PaintBoth(overlay, chart, kept, fresh, 1, CPoint(0, 0));
        EXPECT_GT(c.inked, 1500);
        EXPECT_EQ(c.differ, 0);
    }
}

// The bars change under the same mapping (a new quote inside the value range, revised bars, a
// bar added past the view): the figures that read the bars are made again, the others kept
// while the same bars are held, and every tool shows what painting it afresh shows.
TEST(ToolLayer, BarsChangingUnderTheSameMappingShowWhatPaintingTheToolsShows) {
    GetCommonVar()->Init();
    FakeChart chart;
    chart.visible = 90;
    auto tools = EveryToolOn(chart);
    DrawToolOverlay overlay(&chart);
    for (const auto& t : tools) overlay.AddTool(t);
    int readers = 0;
    for (const auto& t : tools) readers += t->FigureReadsBars();
    ASSERT_GT(readers, 2);
    ASSERT_LT(readers, int(tools.size()) / 2);
    auto builds = [&](bool reading) {
        int n = 0;
        for (const auto& t : tools)
            if (t->FigureReadsBars() == reading) n += t->FigureBuilds();
        return n;
    };
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"a new quote on the last bar in view", [&] { chart.bars[89].close += 0.4, chart.bars[89].high += 0.5; }},
        {"a bar in the middle revised", [&] { chart.bars[40].close -= 0.6, chart.bars[40].low -= 0.7; }},
        {"a bar added", [&] {
             FakeBar bar = chart.bars.back();
             bar.key += 1;
             chart.bars.push_back(bar);
         }},
        {"every close moved", [&] { for (FakeBar& b : chart.bars) b.close += 0.25; }},
    };
    Canvas kept, fresh;
    PaintBoth(overlay, chart, kept, fresh, 1, CPoint(0, 0));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int others = builds(false), reading = builds(true);
        step.apply();
        const Compared c = PaintBoth(overlay, chart, kept, fresh, 1, CPoint(0, 0));
        EXPECT_GT(c.inked, 1500);
        EXPECT_EQ(c.differ, 0);
        EXPECT_GT(builds(true), reading) << "the figures that read the bars were kept";
        // (a bar added moves what the x mapping keeps to: every figure is made again)
        if (std::string(step.what) == "a bar added")
            EXPECT_GT(builds(false), others);
        else
            EXPECT_EQ(builds(false), others) << "figures that read no bar were made again";
    }
}

// Where the mapping changes, the figures are made on spare cores while the painting goes on:
// every paint shows what the same tools show painted one by one, each made on the painting
// thread. Three of every kind of tool, through pans, zooms, a narrower pane and new quotes.
TEST(ToolLayer, FiguresMadeBesideThePaintingShowWhatToolsMadeAndPaintedOneByOneShow) {
    GetCommonVar()->Init();
    FakeChart chart;
    chart.visible = 90;
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    for (int copy = 0; copy < 3; ++copy) {
        for (auto& t : EveryToolOn(chart)) {
            if (!t->PaintsInItsPane()) continue;
            t->m_fTop += 0.8 * copy, t->m_fBottom -= 0.5 * copy;
            tools.push_back(t);
        }
    }
    ASSERT_GT(tools.size(), 120u);
    DrawToolOverlay overlay(&chart);
    for (const auto& t : tools) overlay.AddTool(t);
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"first paint", [] {}},
        {"panned", [&] { chart.first += 2; }},
        {"panned again", [&] { chart.first += 1; }},
        {"zoomed out", [&] { chart.visible = 120; }},
        {"zoomed in", [&] { chart.visible = 70; }},
        {"a narrower pane", [&] { chart.panes[0].rect.right = 500; }},
        {"a new quote", [&] { chart.bars[60].close += 0.4, chart.bars[60].high += 0.5; }},
        {"panned back", [&] { chart.first -= 3; }},
    };
    const std::size_t helped = ordered_work::MadeByHelpers();
    Canvas together, alone;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        together.Clear();
        alone.Clear();
        overlay.DrawPaneTools(&together.dc, chart.GetPaneName(0));
        for (const auto& t : tools) {
            auto copy = t->Clone();
            copy->m_pOwner = t->m_pOwner;
            copy->Paint(&alone.dc, 0);
        }
        const std::vector<COLORREF> got = together.Pixels(), want = alone.Pixels();
        int differ = 0, inked = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            differ += got[i] != want[i];
            inked += want[i] != RGB(0, 0, 0);
        }
        EXPECT_GT(inked, 3000);
        ASSERT_EQ(differ, 0);
    }
    if (ordered_work::SpareCores() > 0) {
        EXPECT_GT(ordered_work::MadeByHelpers(), helped) << "no figure was made beside the painting";
    }
}

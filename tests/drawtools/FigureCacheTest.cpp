// Tools keep their stored figure between repaints while the pane's mapping (rectangle,
// value range, time scale, bars) and the tool itself stay put. Whatever moves underneath
// (scrolling, the value range, the log axis, the pane's size, the bars, the tool's own data,
// a drag), the figure a repaint shows must be the one a fresh build gives, in pixels too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "drawtools/ArcLines.h"
#include "drawtools/CurveTools.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/ParallelLines.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/WaveTools.h"
#include "ui/CommonVar.h"

namespace {

std::shared_ptr<CRecRgnLines> Placed(std::shared_ptr<CRecRgnLines> tool, FakeChart& chart, int ax,
                                     int ay, int bx, int by) {
    tool->m_pOwner = &chart;
    tool->m_nPaneIndex = 0;
    tool->m_strChart = chart.GetPaneName(0);
    tool->OnMouseDown(nullptr, ax, ay, 0);
    tool->OnMouseMove(bx, by, 0);
    tool->OnMouseUp(nullptr);
    tool->BuildFigure();
    return tool;
}

bool SameItem(const FigureItem& x, const FigureItem& y) {
    return x.kind == y.kind && x.a == y.a && x.b == y.b && x.rect == y.rect && x.pen == y.pen &&
           x.color == y.color && x.text == y.text;
}

// The figure and segments as a build from scratch would make them now.
void ExpectFresh(CRecRgnLines& tool, const char* change) {
    auto fresh = tool.Clone();
    fresh->DataToPixels(0);
    fresh->MakeFigure(DrawMode::Kept);
    const auto& got = tool.Figure().items;
    const auto& want = fresh->Figure().items;
    ASSERT_EQ(got.size(), want.size()) << tool.GetTypeName() << " after " << change;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(SameItem(got[i], want[i])) << tool.GetTypeName() << " item " << i << " after " << change;
    EXPECT_EQ(tool.Segments(), fresh->Segments()) << tool.GetTypeName() << " after " << change;
}

}  // namespace

// A key finds its inputs the same only when every one of them is, and no more or fewer came;
// it holds nothing once cleared, and the new inputs of a change only once a figure was kept
// for them.
TEST(FigureCache, KeysFindTheSameInputsOnlyWhenEveryOneIsTheSame) {
    struct Inputs {
        int a = 7;
        double b = 2.5;
        std::string text = "0.618";
        std::vector<int> values = {1, 2, 3};
        bool extra = false;  // one more input at the end
        void AddTo(FigureKey& key) const {
            key.Add(a), key.Add(b), key.Add(text), key.Add(values);
            if (extra) key.Add(a);
        }
    };
    struct Case {
        const char* what;
        std::function<void(Inputs&)> change;
        bool same;
    };
    const Case cases[] = {
        {"nothing", [](Inputs&) {}, true},
        {"the first", [](Inputs& in) { in.a = 8; }, false},
        {"a double", [](Inputs& in) { in.b = -2.5; }, false},
        {"a text", [](Inputs& in) { in.text = "0.619"; }, false},
        {"a shorter text", [](Inputs& in) { in.text = "0.61"; }, false},
        {"the last value", [](Inputs& in) { in.values.back() = 4; }, false},
        {"fewer values", [](Inputs& in) { in.values.pop_back(); }, false},
        {"one input more", [](Inputs& in) { in.extra = true; }, false},
    };
    auto pass = [](FigureKey& key, const Inputs& in) {
        key.Begin();
        in.AddTo(key);
        return key.End();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FigureKey key;
        const Inputs before;
        EXPECT_FALSE(pass(key, before));  // holds nothing yet
        key.Keep();
        EXPECT_TRUE(pass(key, before));
        Inputs after = before;
        c.change(after);
        EXPECT_EQ(pass(key, after), c.same);
        if (!c.same) {
            EXPECT_FALSE(pass(key, after)) << "no figure was kept for the new inputs";
            key.Keep();
            EXPECT_TRUE(pass(key, after));
            EXPECT_FALSE(pass(key, before)) << "the old inputs again";
            key.Keep();
        }
        EXPECT_TRUE(pass(key, before));
        key.Clear();
        EXPECT_FALSE(pass(key, before)) << "after Clear";
    }
    // more inputs after fewer: what went past the shorter inputs is not taken for theirs
    FigureKey key;
    Inputs longer;
    longer.extra = true;
    pass(key, longer);
    key.Keep();
    Inputs shorter;
    EXPECT_FALSE(pass(key, shorter));
    key.Keep();
    EXPECT_TRUE(pass(key, shorter));
    EXPECT_FALSE(pass(key, longer));
}

TEST(FigureCache, RepaintsMatchAFreshBuildWhateverChanges) {
    const std::function<std::shared_ptr<CRecRgnLines>()> kinds[] = {
        [] { return std::make_shared<CCircleTool>(); },  [] { return std::make_shared<CEllipseTool>(); },
        [] { return std::make_shared<CSinLineTool>(); }, [] { return std::make_shared<CParaBolaLines>(); },
        [] { return std::make_shared<CDSLXTool>(); },    [] { return std::make_shared<CArcLines>(); },
    };
    struct Change {
        const char* what;
        std::function<void(FakeChart&, CRecRgnLines&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](FakeChart&, CRecRgnLines&) {}},
        {"scrolling", [](FakeChart& c, CRecRgnLines&) { c.first += 3; }},
        {"a wider value range", [](FakeChart& c, CRecRgnLines&) { c.panes[0].maxValue = 24; }},
        {"the log axis", [](FakeChart& c, CRecRgnLines&) { c.logAxis = true; }},
        // Anchors stay where they were; only how far the curves run changes.
        {"a narrower pane", [](FakeChart& c, CRecRgnLines&) { c.panes[0].rect.right = 330; }},
        {"a taller pane", [](FakeChart& c, CRecRgnLines&) { c.panes[0].rect.bottom = 420; }},
        {"its own data", [](FakeChart&, CRecRgnLines& t) { t.m_fBottom += 0.7; }},
        {"a drag", [](FakeChart&, CRecRgnLines& t) {
             t.x2 += 9;
             t.MakeFigure(DrawMode::Placing);
         }},
    };
    for (const auto& make : kinds) {
        FakeChart chart;
        auto tool = Placed(make(), chart, 220, 150, 260, 190);
        for (const Change& c : changes) {
            c.apply(chart, *tool);
            tool->BuildFigure();
            ExpectFresh(*tool, c.what);
            tool->BuildFigure();  // and again, from what was kept
            ExpectFresh(*tool, c.what);
        }
    }
}

// Multi-point tools whose figure follows their points: any point, the placing state or the
// pane changing builds the figure again.
TEST(FigureCache, MultiPointFiguresFollowEveryPoint) {
    const std::function<std::shared_ptr<CTriangleLines>()> kinds[] = {
        [] { return std::make_shared<CSDQXTool>(); },
        [] { return std::make_shared<CADLYCXTool>(); },
    };
    struct Change {
        const char* what;
        std::function<void(FakeChart&, CTriangleLines&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](FakeChart&, CTriangleLines&) {}},
        {"scrolling", [](FakeChart& c, CTriangleLines&) { c.first += 3; }},
        {"a wider value range", [](FakeChart& c, CTriangleLines&) { c.panes[0].maxValue = 24; }},
        {"a narrower pane", [](FakeChart& c, CTriangleLines&) { c.panes[0].rect.right = 330; }},
        {"the third point's value", [](FakeChart&, CTriangleLines& t) { t.m_items[1].value2 += 0.8; }},
        {"the first point's bar", [](FakeChart&, CTriangleLines& t) { t.m_items[0].key1 += 2; }},
        {"the second item unplaced",
         [](FakeChart&, CTriangleLines& t) { t.m_items[1].begun = 0; }},
    };
    for (const auto& make : kinds) {
        FakeChart chart;
        auto tool = make();
        tool->m_pOwner = &chart;
        tool->m_nPaneIndex = 0;
        tool->m_strChart = chart.GetPaneName(0);
        tool->m_items[0] = CLineItem{0, 150, 220, 210, 120, 1};
        tool->m_items[1] = CLineItem{1, 210, 120, 280, 200, 1};
        tool->m_items[0].begun = tool->m_items[1].begun = 1;
        tool->PixelsToData(0);
        tool->BuildFigure();
        ASSERT_GT(tool->Figure().items.size(), 3u) << tool->GetTypeName();
        for (const Change& c : changes) {
            c.apply(chart, *tool);
            tool->BuildFigure();
            ExpectFresh(*tool, c.what);
            tool->BuildFigure();
            ExpectFresh(*tool, c.what);
        }
    }
}

namespace {

// The tools painted on a black chart of the fake chart's size.
struct Painted {
    CDC dc;
    CBitmap bmp;
    explicit Painted(FakeChart& chart, const std::vector<std::shared_ptr<CRecRgnLines>>& tools) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, 620, 460);
        dc.SelectObject(&bmp);
        const CRect all(0, 0, 620, 460);
        dc.FillSolidRect(&all, RGB(0, 0, 0));
        DrawToolOverlay overlay(&chart);
        for (const auto& t : tools) overlay.AddTool(t);
        overlay.DrawPaneTools(&dc, chart.GetPaneName(0));
    }
};

}  // namespace

// Every kind of tool: a repaint under the same mapping keeps the figure (builds nothing), a
// changed mapping or a changed tool builds it again, and either way the pixels are those of
// the same tools built from scratch.
TEST(FigureCache, EveryToolRebuildsOnlyWhenItsMappingOrItselfChanges) {
    GetCommonVar()->Init();
    FakeChart chart;
    chart.visible = 90;
    auto tools = EveryToolOn(chart);
    ASSERT_GT(tools.size(), 40u);
    struct Change {
        const char* what;
        std::function<void(FakeChart&, CRecRgnLines&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](FakeChart&, CRecRgnLines&) {}},
        {"scrolling", [](FakeChart& c, CRecRgnLines&) { c.first += 3; }},
        {"fewer bars shown", [](FakeChart& c, CRecRgnLines&) { c.visible -= 10; }},
        {"wider bars", [](FakeChart& c, CRecRgnLines&) { c.barWidth = 7; }},
        {"a wider value range", [](FakeChart& c, CRecRgnLines&) { c.panes[0].maxValue = 24; }},
        {"the log axis", [](FakeChart& c, CRecRgnLines&) { c.logAxis = true; }},
        {"a narrower pane", [](FakeChart& c, CRecRgnLines&) { c.panes[0].rect.right = 560; }},
        {"the pane moved down", [](FakeChart& c, CRecRgnLines&) { c.panes[0].rect.OffsetRect(0, 6); }},
        {"revised bars", [](FakeChart& c, CRecRgnLines&) {
             for (FakeBar& b : c.bars) b.close += 0.3, b.high += 0.4;
         }},
        {"its own data", [](FakeChart&, CRecRgnLines& t) { t.m_fBottom += 0.7; }},
        {"its colour", [](FakeChart&, CRecRgnLines& t) { t.m_color = RGB(0, 200, 255); }},
    };
    bool first = true;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<int> before;
        for (auto& t : tools) {
            if (!first) before.push_back(t->FigureBuilds());
            c.apply(chart, *t);
        }
        Painted kept(chart, tools);
        for (size_t i = 0; i < tools.size(); ++i) {
            CRecRgnLines& t = *tools[i];
            if (first) continue;
            // (bars changed under the same mapping: only a figure that reads them is made again)
            const bool bars = std::string(c.what) == "revised bars";
            if (std::string(c.what) == "nothing" || (bars && !t.FigureReadsBars()))
                EXPECT_EQ(t.FigureBuilds(), before[i]) << t.GetTypeName() << " was built again";
            else
                EXPECT_GT(t.FigureBuilds(), before[i]) << t.GetTypeName() << " kept a stale figure";
            ExpectFresh(t, c.what);
        }
        // and painted again at once, nothing changed: nothing is built
        std::vector<int> built;
        for (auto& t : tools) built.push_back(t->FigureBuilds());
        Painted again(chart, tools);
        for (size_t i = 0; i < tools.size(); ++i)
            EXPECT_EQ(tools[i]->FigureBuilds(), built[i]) << tools[i]->GetTypeName() << " after " << c.what;
        // the same pixels as the same tools built from scratch
        std::vector<std::shared_ptr<CRecRgnLines>> fresh;
        for (auto& t : tools) fresh.push_back(t->Clone());
        Painted scratch(chart, fresh);
        int differ = 0, inked = 0;
        for (int y = 0; y < 460; ++y)
            for (int x = 0; x < 620; ++x) {
                const COLORREF want = scratch.bmp.GetPixel(x, y);
                differ += again.bmp.GetPixel(x, y) != want;
                inked += want != RGB(0, 0, 0);
            }
        EXPECT_GT(inked, 1500);
        EXPECT_EQ(differ, 0);
        first = false;
    }
}

// The stamp the overlay hands the tools of a pane for what their figures share (the pane's
// mapping and how its values read, the common fonts) stays while none of it changes, and is new after any change,
// even one undone: a tool keeps its figure under the stamp only while its inputs are those it
// was built from, so a label measured in the old font or a level placed on the old scale
// never shows.
TEST(FigureCache, PaneStampsChangeWithEverythingFiguresShare) {
    GetCommonVar()->Init();
    FakeChart chart, other;
    CFont* font = GetCommonVar()->GetFont(CommonVar::Font::Chart);
    ASSERT_NE(font, nullptr);
    const LOGFONT saved = font->m_lf;
    auto gold = MakeDrawTool("GoldLineTool");
    ASSERT_NE(gold, nullptr);
    Placed(gold, chart, 220, 150, 300, 230);
    struct Change {
        const char* what;
        std::function<void(FakeChart&)> apply;
        bool rebuilds;  // false: nothing changed, the figure is kept
    };
    const Change changes[] = {
        {"nothing", [](FakeChart&) {}, false},
        {"scrolling", [](FakeChart& c) { c.first += 3; }, true},
        {"scrolled back", [](FakeChart& c) { c.first -= 3; }, true},
        {"wider bars", [](FakeChart& c) { c.barWidth = 8; }, true},
        {"a wider value range", [](FakeChart& c) { c.panes[0].maxValue = 24; }, true},
        {"the log axis", [](FakeChart& c) { c.logAxis = true; }, true},
        {"the pane moved down", [](FakeChart& c) { c.panes[0].rect.OffsetRect(0, 6); }, true},
        {"revised bars", [](FakeChart& c) { for (FakeBar& b : c.bars) b.close += 0.3; }, true},
        // (another security, or a code table that says otherwise of its decimals)
        {"prices to three decimals", [](FakeChart& c) { c.values.decimals = 3; }, true},
        {"prices to two again", [](FakeChart& c) { c.values.decimals = 2; }, true},
        {"a taller chart font", [font](FakeChart&) { font->m_lf.lfHeight -= 4; }, true},
        {"the chart font back", [font, saved](FakeChart&) { font->m_lf = saved; }, true},
        {"nothing again", [](FakeChart&) {}, false},
    };
    std::vector<uint64_t> seen{PaneFigureStamp(&chart, 0, "", true)};
    gold->BuildFigure(seen.back());
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int builds = gold->FigureBuilds();
        c.apply(chart);
        const uint64_t stamp = PaneFigureStamp(&chart, 0, "", true);
        EXPECT_NE(stamp, 0u);
        // the same stamp asked for again at once, with nothing changed
        EXPECT_EQ(PaneFigureStamp(&chart, 0, "", true), stamp);
        if (c.rebuilds) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), stamp), 0) << "a stamp given twice";
        } else {
            EXPECT_EQ(stamp, seen.back());
        }
        seen.push_back(stamp);
        gold->BuildFigure(stamp);
        if (c.rebuilds) {
            EXPECT_GT(gold->FigureBuilds(), builds) << "a stale figure kept";
        } else {
            EXPECT_EQ(gold->FigureBuilds(), builds);
        }
        ExpectFresh(*gold, c.what);
    }
    font->m_lf = saved;
    // Another pane, another pane index and another chart have stamps of their own.
    const uint64_t main = PaneFigureStamp(&chart, 0, "", true);
    EXPECT_NE(PaneFigureStamp(&chart, 1, "VOL", true), main);
    EXPECT_NE(PaneFigureStamp(&chart, -1, "", true), main);
    EXPECT_NE(PaneFigureStamp(&other, 0, "", true), main);
    EXPECT_EQ(PaneFigureStamp(&chart, 0, "", true), main);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "FakeChart.h"
#include "drawtools/RatioLines.h"
#include "drawtools/ToolHelpers.h"

namespace {

template <class T>
void Place(T& t, FakeChart& chart, int x1, int y1, int x2, int y2, double top, double bottom) {
    t.m_pOwner = &chart;
    t.m_nPaneIndex = 0;
    t.x1 = x1, t.y1 = y1, t.x2 = x2, t.y2 = y2;
    t.m_fTop = top, t.m_fBottom = bottom;
}

std::vector<int> HorizontalYs(const CToolFigure& f) {
    std::vector<int> ys;
    for (const FigureItem& it : f.items)
        if (it.kind == FigureItem::Line && it.a.y == it.b.y) ys.push_back(it.a.y);
    return ys;
}

bool AnyTextHas(const CToolFigure& f, char c) {
    for (const FigureItem& it : f.items)
        if (it.kind == FigureItem::Text && it.text.find(c) != std::string::npos) return true;
    return false;
}

}  // namespace

// Anchors as far apart as a tool file's prices can put them: the levels between and beyond
// them are worked out without overflowing and stay in range, and hits still find a level
// on the screen.
TEST(RatioLines, GoldenLevelsOfAnchorsFarApartStayInRange) {
    CGoldLineTool t;
    t.y1 = -2000000000;
    t.y2 = 2000000000;
    const int far = std::numeric_limits<int>::max() / 2;
    EXPECT_EQ(t.LevelY(500), 0);
    EXPECT_EQ(t.LevelY(0), -far);
    EXPECT_EQ(t.LevelY(1000), far);
    EXPECT_EQ(t.LevelY(2618), far);
    EXPECT_TRUE(t.IsBigEnough());
    EXPECT_TRUE(t.HitSegments(0, 2));
    EXPECT_FALSE(t.HitSegments(0, 100));
    t.y1 = 100;
    t.y2 = -2805720;  // the levels of a volume pane's tool saved at 2806000
    EXPECT_EQ(t.LevelY(1000), -2805720);
    EXPECT_EQ(t.LevelY(2618), 100 + int(int64_t(2618) * (-2805720 - 100) / 1000));
}

TEST(RatioLines, GoldenLevelsLabelsAndHits) {
    FakeChart chart;
    CGoldLineTool t;
    Place(t, chart, 100, 100, 200, 300, 15, 5);
    t.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(HorizontalYs(t.Figure()),
              (std::vector<int>{100, 147, 176, 200, 223, 261, 300, 423, 623}));
    struct Label {
        const char* text;
        int bottom;
    } labels[] = {{"23.6%(12.64)", 147}, {"38.2%(11.18)", 176}, {"61.8%(8.82)", 223}};
    for (const Label& l : labels) {
        const FigureItem* it = t.Figure().FindText(l.text);
        ASSERT_NE(it, nullptr) << l.text;
        EXPECT_EQ(it->rect.bottom, l.bottom);
        EXPECT_EQ(it->rect.left, 10);
        // On the tool's background colour, filled just before it: candles under a label
        // do not show through it.
        ASSERT_GT(it, &t.Figure().items.front());
        const FigureItem& back = *(it - 1);
        EXPECT_EQ(back.kind, FigureItem::Fill) << l.text;
        EXPECT_EQ(back.rect, it->rect) << l.text;
        EXPECT_EQ(back.color, t.m_colorBK) << l.text;
    }
    // Not on 0 % and 100 %, nor on 161.8 % and 261.8 %, whose lines lie below the pane.
    EXPECT_EQ(t.Figure().Count(FigureItem::Text), 5);
    // Dotted except the two ends.
    int solid = 0;
    for (const FigureItem& it : t.Figure().items)
        if (it.kind == FigureItem::Line && it.pen == FigureItem::ToolPen) ++solid;
    EXPECT_EQ(solid, 2);
    // Hit along any level, far outside the anchors' x range.
    EXPECT_TRUE(t.HitSegments(600, 179));
    EXPECT_TRUE(t.HitSegments(20, 173));
    EXPECT_FALSE(t.HitSegments(150, 180));
    EXPECT_TRUE(t.IsBigEnough());
    t.y2 = t.y1 + 5;
    EXPECT_FALSE(t.IsBigEnough());
}

// A level's label stays whole inside the pane (10, 20)-(610, 320): above its line, below it
// where the pane's top leaves no room, and none for a line outside the pane.
const FigureItem* LabelStarting(const CToolFigure& f, const std::string& start) {
    for (const FigureItem& it : f.items)
        if (it.kind == FigureItem::Text && it.text.rfind(start, 0) == 0) return &it;
    return nullptr;
}

TEST(RatioLines, LevelLabelsStayInsideThePane) {
    FakeChart chart;
    struct Case {
        const char* name;
        bool golden;        // else golden line A
        int y1, y2;         // the anchors
        const char* label;  // the start of the level's label
        int line;           // the level's y
        bool shown, above;
    } cases[] = {
        // golden: y = y1 + L (y2 - y1) / 1000
        {"golden 161.8 % just above the pane's bottom", true, 100, 235, "161.8%", 100 + 1618 * 135 / 1000, true, true},
        {"golden 161.8 % just below the pane", true, 100, 240, "161.8%", 100 + 1618 * 140 / 1000, false, false},
        {"golden 23.6 % close under the pane's top", true, 18, 60, "23.6%", 18 + 236 * 42 / 1000, true, false},
        {"golden 50 % with room above", true, 18, 60, "50.0%", 18 + 500 * 42 / 1000, true, true},
        // A: y = (int)((y2 - y1) (r - 1) + y2 + 0.5)
        {"A 0.618 close under the pane's top", false, -100, 100, "0.618", 24, true, false},
        {"A 1.618 below the pane", false, 130, 300, "1.618", 405, false, false},
        {"A 0.618 with room above", false, 130, 300, "0.618", 235, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<CRecRgnLines> tool;
        if (k.golden)
            tool = std::make_unique<CGoldLineTool>();
        else
            tool = std::make_unique<CHJFGX_ATool>();
        Place(*tool, chart, 100, k.y1, 200, k.y2, 15, 5);
        tool->MakeFigure(DrawMode::Kept);
        const std::vector<int> ys = HorizontalYs(tool->Figure());
        ASSERT_NE(std::find(ys.begin(), ys.end(), k.line), ys.end()) << "the level lies at " << k.line;
        const FigureItem* text = LabelStarting(tool->Figure(), k.label);
        if (!k.shown) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->rect.top, 20);
        EXPECT_LE(text->rect.bottom, 320);
        EXPECT_GT(text->rect.Height(), 5);
        EXPECT_EQ(text->rect.left, 10);
        if (k.above)
            EXPECT_EQ(text->rect.bottom, k.line);
        else
            EXPECT_EQ(text->rect.top, k.line);
    }
}

TEST(RatioLines, BandAndPercentageLevels) {
    FakeChart chart;
    CBFBLineTool p;
    Place(p, chart, 100, 100, 200, 300, 20, 10);
    p.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(HorizontalYs(p.Figure()).size(), 11u);
    EXPECT_NE(p.Figure().FindText("33.0%(16.70)"), nullptr);
    EXPECT_NE(p.Figure().FindText("67.0%(13.30)"), nullptr);
    CBDLineTool b;
    Place(b, chart, 100, 100, 200, 300, 20, 10);
    b.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(HorizontalYs(b.Figure()), (std::vector<int>{100, 150, 166, 200, 300}));
}

TEST(RatioLines, GoldenAAndBPrintRatiosWithoutPercent) {
    FakeChart chart;
    CHJFGX_ATool a;
    Place(a, chart, 100, 100, 200, 200, 15, 10);
    a.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(HorizontalYs(a.Figure()), (std::vector<int>{200, 162, 150, 138, 238, 250, 262}));
    EXPECT_NE(a.Figure().FindText("0.618(11.91)"), nullptr);
    EXPECT_NE(a.Figure().FindText("1.618(6.91)"), nullptr);
    EXPECT_FALSE(AnyTextHas(a.Figure(), '%'));
    EXPECT_TRUE(a.HitSegments(400, 262));

    CHJFGX_BTool b;
    Place(b, chart, 100, 100, 200, 200, 15, 10);
    b.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(HorizontalYs(b.Figure()), (std::vector<int>{100, 200, 162, 150, 138, 238, 250, 262}));
    EXPECT_NE(b.Figure().FindText("0.618(11.91)"), nullptr);
    EXPECT_NE(b.Figure().FindText("1.382(8.09)"), nullptr);
    EXPECT_FALSE(AnyTextHas(b.Figure(), '%'));
}

TEST(RatioLines, FreeRatio) {
    FakeChart chart;
    CZYBLTool t;
    Place(t, chart, 100, 100, 200, 200, 17.33, 14);
    t.MakeFigure(DrawMode::Kept);
    // The level's price from the anchors' (17.33 + (14 - 17.33) * 0.382), not read off its
    // row (which reads 16.07).
    const FigureItem* level = t.Figure().FindText("38.20%(16.06)");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->rect, CRect(100, 138, 138, 200));
    EXPECT_FALSE(level->format & DT_BOTTOM);  // at the top
    const FigureItem* bars = t.Figure().FindText("6");  // bars 15 to 21
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->format & DT_RIGHT);
    EXPECT_NE(t.Figure().FindText("138.20%(12.73)"), nullptr);  // y 238
    EXPECT_TRUE(t.HitSegments(238, 220));  // the 1.382 vertical
    EXPECT_TRUE(t.HitSegments(150, 150));  // the diagonal

    // Anchor 2 left of anchor 1: labels on anchor 1's side, the right.
    CZYBLTool m;
    Place(m, chart, 300, 100, 200, 200, 17.33, 14);
    m.MakeFigure(DrawMode::Kept);
    const FigureItem* top = m.Figure().FindText("17.33");
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->format & DT_RIGHT);
    EXPECT_EQ(top->rect, CRect(200, 100, 300, 200));
}

// Each of the free ratio's labels lies on its own level, whichever way the move goes: the
// ratio labels on the level's horizontal, the first value on anchor 1's, the bar counts
// along anchor 2's; none shares its line with another.
TEST(RatioLines, FreeRatioLabelsSitOnTheirOwnLevels) {
    struct Case {
        const char* what;
        int y1, y2;
    } cases[] = {{"falling", 100, 300}, {"rising", 300, 100}};
    for (const Case& c : cases) {
        FakeChart chart;
        CZYBLTool t;
        Place(t, chart, 100, c.y1, 300, c.y2, 17.33, 14);
        t.MakeFigure(DrawMode::Kept);
        // The edge of its rectangle a single-line label is drawn against.
        auto edge = [](const FigureItem& it) {
            return (it.format & DT_BOTTOM) ? it.rect.bottom : it.rect.top;
        };
        // The label's line of text lies between its level and anchor 2's.
        auto towardAnchor2 = [&](const FigureItem& it) {
            return c.y1 <= c.y2 ? !(it.format & DT_BOTTOM) : (it.format & DT_BOTTOM) != 0;
        };
        const FigureItem* first = t.Figure().FindText("17.33");
        ASSERT_NE(first, nullptr) << c.what;
        EXPECT_EQ(edge(*first), c.y1) << c.what;
        std::vector<int> levels;
        for (double r : {0.382, 0.618, 0.809}) {
            const int yr = int((c.y2 - c.y1) * r + c.y1 + 0.5);
            const FigureItem* label = nullptr;
            for (const FigureItem& it : t.Figure().items)
                if (it.kind == FigureItem::Text &&
                    it.text.rfind(Format("%.02f%%", r * 100), 0) == 0)
                    label = &it;
            ASSERT_NE(label, nullptr) << c.what << " " << r;
            EXPECT_EQ(edge(*label), yr) << c.what << " " << r;
            EXPECT_TRUE(towardAnchor2(*label)) << c.what << " " << r;
            // The value printed is the level's, worked out from the anchors' values.
            EXPECT_EQ(label->text, Format("%.02f%%(%.2f)", r * 100, 17.33 + (14 - 17.33) * r));
            levels.push_back(edge(*label));
        }
        EXPECT_NE(levels[0], levels[1]) << c.what;
        EXPECT_NE(levels[1], levels[2]) << c.what;
        // Bar counts: all along anchor 2's level, right-aligned at their verticals.
        int counts = 0;
        for (const FigureItem& it : t.Figure().items) {
            if (it.kind != FigureItem::Text || it.text.find('%') != std::string::npos ||
                it.text == "17.33")
                continue;
            ++counts;
            EXPECT_EQ(edge(it), c.y2) << c.what << " " << it.text;
            EXPECT_TRUE(it.format & DT_RIGHT) << c.what << " " << it.text;
        }
        EXPECT_EQ(counts, 3) << c.what;
    }
}

TEST(RatioLines, TurningRuler) {
    FakeChart chart;
    CZZCTool t;
    Place(t, chart, 100, 200, 200, 100, 0, 0);
    t.MakeFigure(DrawMode::Kept);
    const auto& s = t.Segments();
    ASSERT_EQ(s.size(), 2u * (2 + 3 * (1 + 1 + 3)));
    EXPECT_EQ(s[2], CPoint(200, 100));
    EXPECT_EQ(s[3], CPoint(300, 200));
    // Ratio 0.382: o = 38, u = 100 - 38 * -100 / 100 = 138; a 30-pixel tick there.
    EXPECT_EQ(s[4], CPoint(223, 138));
    EXPECT_EQ(s[5], CPoint(253, 138));
    EXPECT_EQ(s[6], CPoint(238, 138));
    EXPECT_EQ(s[7], CPoint(276, 100));

    t.x2 = t.x1;  // no width: the two legs only
    t.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(t.Segments().size(), 4u);
}

TEST(RatioLines, SymmetricLinesMirrorAnchorTwo) {
    FakeChart chart;
    CSymmetricLines t;
    Place(t, chart, 200, 100, 260, 150, 0, 0);
    t.MakeFigure(DrawMode::Kept);
    EXPECT_EQ(t.m_levels, (std::vector<int>{200, 260, 140}));
    EXPECT_TRUE(t.HitSegments(142, 300));
    EXPECT_FALSE(t.HitSegments(144, 300));
}

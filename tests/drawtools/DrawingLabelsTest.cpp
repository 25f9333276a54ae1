// A drawing's labels are worked out from the values it keeps, never read off a pixel row:
// placed by the mouse on a fund (prices to three decimals), its labels read the same after
// the drawing file is saved and read back, at another zoom (more or fewer bars, a wider or
// narrower price range) and in a smaller window, on a linear and on a logarithmic axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "common/ScratchDir.h"
#include "drawtools/DrawToolActions.h"
#include "drawtools/ToolFile.h"
#include "drawtools/ToolHelpers.h"
#include "drawtools/ToolSettings.h"
#include "drawtools/ToolXml.h"
#include "foundation/WriteBehind.h"
#include "ui/CommonVar.h"

namespace {

struct QuietHost : IDrawToolHost {
    void ReleaseToolButton(int) override {}
    bool IsToolBarVisible() override { return false; }
    void UpdateToolBar() override {}
    void ShowCursor(int) override {}
    CPoint ClientToScreen(CPoint p) override { return p; }
    CSize ScreenSize() override { return CSize(1920, 1080); }
    bool RunTextDialog(TextToolEdit&) override { return false; }
    bool RunLineSettings(int&, int&) override { return false; }
};

// The labels of a drawing by what they name before the price ("80.9%", "100.0%"; a label
// without a part in brackets by itself), in the order drawn.
std::map<std::string, std::string> Labels(CRecRgnLines& tool) {
    tool.BuildFigure();
    std::map<std::string, std::string> labels;
    int n = 0;
    for (const FigureItem& it : tool.Figure().items) {
        if (it.kind != FigureItem::Text) continue;
        const std::string& text = it.text.str();
        const size_t open = text.find('(');
        const std::string key = open == std::string::npos ? "#" + std::to_string(n) : text.substr(0, open);
        labels[key] = text;
        ++n;
    }
    return labels;
}

// The labels both maps hold are the same, and they hold at least `least` in common.
void ExpectSameLabels(const std::map<std::string, std::string>& before,
                      const std::map<std::string, std::string>& after, size_t least) {
    size_t common = 0;
    for (const auto& [key, text] : before) {
        auto it = after.find(key);
        if (it == after.end()) continue;
        ++common;
        EXPECT_EQ(it->second, text) << key;
    }
    EXPECT_GE(common, least);
}

class DrawingLabels : public ::testing::Test {
protected:
    void SetUp() override {
        GetToolSettings() = ToolSettings{};
        GetCommonVar()->m_nDragFlag = 0;
        // 510050's prices read to three decimals; the pane's rows are no whole number of
        // thousandths apart, so a row read back is no price the file keeps.
        chart.security = CIndSecuCode{1, "510050"};
        chart.values = chart::ValueFormat::Figures(3);
        chart.panes[0].rect = CRect(10, 20, 610, 307);
        chart.panes[0].minValue = 2.05;
        chart.panes[0].maxValue = 2.65;
        overlay.SetToolDirectory(dir.File("Data/Tools"));
        overlay.CreateActions();
    }
    void TearDown() override { GetWriteBehind().Drain(); }
    int Send(int type, int x, int y) {
        DrawMsg msg = DrawMsg::Mouse(x, y);
        return overlay.DispatchAll(type, msg);
    }
    void Drag(CPoint a, CPoint b) {
        Send(DrawToolOverlay::kPress, a.x, a.y);
        Send(DrawToolOverlay::kMove, (a.x + b.x) / 2, (a.y + b.y) / 2);
        Send(DrawToolOverlay::kMove, b.x, b.y);
        Send(DrawToolOverlay::kRelease, b.x, b.y);
    }
    int X(int bar) const { return chart.IndexToX(bar); }
    // The drawings of the chart's file, read back as a restart reads them.
    std::vector<std::shared_ptr<CRecRgnLines>> ReadBack() {
        GetWriteBehind().Drain();
        std::vector<std::shared_ptr<CRecRgnLines>> tools;
        EXPECT_EQ(LoadToolFile(overlay.GetToolFilePath(), tools), ToolFileLoad::Ok);
        for (auto& t : tools) t->m_pOwner = &chart;
        return tools;
    }

    ScratchDir dir;
    FakeChart chart;
    QuietHost host;
    DrawToolOverlay overlay{&chart, &host};
};

}  // namespace

TEST_F(DrawingLabels, ReadTheSameAfterARestartAZoomAndAResize) {
    struct Case {
        const char* name;
        int number;                 // the tool bar's tool number
        std::vector<CPoint> drags;  // from, to: each leg dragged
        size_t least;               // labels that stay in sight throughout
    };
    // (rows picked so that the anchors' rows read prices between thousandths)
    const Case cases[] = {
        {"golden section", 22, {{X(10), 233}, {X(30), 97}}, 3},
        {"golden section, drawn down", 22, {{X(10), 61}, {X(30), 197}}, 3},
        {"wave ruler", 28, {{X(10), 233}, {X(25), 97}, {X(35), 180}, {X(35), 180}}, 6},
        {"wave ruler, a fall", 28, {{X(10), 71}, {X(25), 188}, {X(35), 130}, {X(35), 130}}, 6},
        {"range ruler", 27, {{X(10), 233}, {X(30), 97}}, 2},
        {"measured target", 30, {{X(10), 97}, {X(30), 136}}, 2},
        {"free ratio", 26, {{X(10), 233}, {X(30), 139}}, 4},
        {"golden section B", 24, {{X(10), 233}, {X(30), 139}}, 3},
        {"Gann box", 59, {{X(10), 233}, {X(30), 97}}, 2},
        {"area ratio", 32, {{X(10), 233}, {X(20), 139}}, 2},
    };
    // What a trader does to the chart after drawing: each leaves the drawing in sight.
    struct Change {
        const char* name;
        std::function<void(FakeChart&)> apply;
    };
    const Change changes[] = {
        {"zoomed out: fewer pixels a bar, a wider price range",
         [](FakeChart& c) {
             c.barWidth = 4;
             c.panes[0].minValue = 1.93;
             c.panes[0].maxValue = 2.81;
         }},
        {"zoomed out twice", [](FakeChart& c) {
             c.barWidth = 3;
             c.panes[0].minValue = 1.71;
             c.panes[0].maxValue = 3.07;
         }},
        {"zoomed in", [](FakeChart& c) {
             c.barWidth = 8;
             c.panes[0].minValue = 2.11;
             c.panes[0].maxValue = 2.593;
         }},
        {"a smaller window", [](FakeChart& c) { c.panes[0].rect = CRect(10, 20, 420, 213); }},
    };
    for (const bool logAxis : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (logAxis ? ", logarithmic axis" : ", linear axis"));
            const FakeChart as = chart;
            chart.logAxis = logAxis;
            overlay.ClearTools();
            overlay.SaveTools();
            overlay.m_nMode = c.number;
            for (size_t k = 0; k + 1 < c.drags.size(); k += 2) Drag(c.drags[k], c.drags[k + 1]);
            ASSERT_EQ(overlay.m_pPlacing, nullptr);
            ASSERT_EQ(overlay.Tools().size(), 1u);
            CRecRgnLines& drawn = *overlay.Tools()[0];
            const std::map<std::string, std::string> labels = Labels(drawn);
            ASSERT_GE(labels.size(), c.least);

            // Read back as after a restart: the same anchors, the same labels.
            std::vector<std::shared_ptr<CRecRgnLines>> back = ReadBack();
            ASSERT_EQ(back.size(), 1u);
            ExpectSameLabels(labels, Labels(*back[0]), labels.size());

            for (const Change& change : changes) {
                SCOPED_TRACE(change.name);
                change.apply(chart);
                ExpectSameLabels(labels, Labels(drawn), c.least);
                ExpectSameLabels(labels, Labels(*back[0]), c.least);
                chart = as;
                chart.logAxis = logAxis;
            }
            chart = as;
        }
    }
}

// The wave ruler's levels are prices: the second leg's end moved by parts of the first leg's
// rise, by its difference on a linear axis and by its ratio on a logarithmic one, and each is
// drawn on its own price's row. Its anchors are kept as the file keeps them from the start.
TEST_F(DrawingLabels, WaveRulerLevelsArePricesFromItsLegs) {
    for (const bool logAxis : {false, true}) {
        SCOPED_TRACE(logAxis ? "logarithmic axis" : "linear axis");
        chart.logAxis = logAxis;
        overlay.ClearTools();
        overlay.m_nMode = 28;
        Drag({X(10), 233}, {X(25), 97});
        Drag({X(35), 180}, {X(35), 180});
        ASSERT_EQ(overlay.Tools().size(), 1u);
        auto* ruler = dynamic_cast<CTriangleLines*>(overlay.Tools()[0].get());
        ASSERT_NE(ruler, nullptr);
        const CLineItem& a = ruler->m_items[0];
        const CLineItem& b = ruler->m_items[1];
        for (double v : {a.value1, a.value2, b.value2}) EXPECT_EQ(v, KeptValue(v));
        ruler->BuildFigure();
        for (const double level : {0.0, 0.382, 0.618, 1.0, 1.618, 2.618}) {
            const double price = logAxis ? b.value2 * std::pow(a.value2 / a.value1, level)
                                         : b.value2 + (a.value2 - a.value1) * level;
            const std::string text = Format("%.01f%%(%s)", level * 100, chart.values.Text(price).c_str());
            const FigureItem* label = ruler->Figure().FindText(text);
            ASSERT_NE(label, nullptr) << text;
            EXPECT_EQ(label->rect.bottom, chart.ValueToY(0, "", price)) << text;
        }
    }
}

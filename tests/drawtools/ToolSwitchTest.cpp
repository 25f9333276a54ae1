// A switch of security, period or ex-rights mode frees every tool of the chart and loads the
// new ones, which the allocator often puts where the old ones were. Whatever was kept of the
// old tools' paint must not come back: each paint after the switch shows exactly what the
// new tools, loaded and painted by an overlay that never painted before, show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "ToolCanvas.h"
#include "common/ScratchDir.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/StraightLines.h"
#include "drawtools/ToolFile.h"
#include "ui/CommonVar.h"

namespace {

using tool_canvas::Canvas;
using tool_canvas::kHeight;
using tool_canvas::kWidth;

// A segment (which the allocator readily puts where the one before was), its values
// apart by `shift`.
void WriteTools(FakeChart& chart, const std::string& path, double shift) {
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    for (int i = 0; i < 1; ++i) {
        auto t = std::make_shared<CSegmentLine>();
        t->m_pOwner = &chart;
        t->m_nPaneIndex = 0;
        t->m_strChart = chart.GetPaneName(0);
        t->m_lLeft = chart.bars[size_t(5 + 9 * i)].key;
        t->m_lRight = chart.bars[size_t(30 + 11 * i)].key;
        t->m_fTop = 11 + i + shift;
        t->m_fBottom = 17 - i + shift;
        t->m_color = RGB(255, 60 + 40 * i, 0);
        tools.push_back(t);
    }
    const CIndSecuCode code = chart.GetSecurity();
    ToolFileInfo info{code.m_nMarket, code.m_strCode, chart.GetDataType(), chart.GetPeriod()};
    ASSERT_TRUE(SaveToolFile(path, info, tools));
}

int Differ(Canvas& a, Canvas& b) {
    const std::vector<COLORREF> pa = a.Pixels(), pb = b.Pixels();
    int n = 0;
    for (size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
    return n;
}

int Inked(Canvas& c) {
    int n = 0;
    for (COLORREF p : c.Pixels()) n += p != RGB(0, 0, 0);
    return n;
}

}  // namespace

TEST(ToolSwitch, ToolsLoadedForAnotherChartShowThemselvesNotTheOldOnes) {
    GetCommonVar()->Init();
    // Each switch there (on) and back (off).
    struct Switch {
        const char* what;
        std::function<void(FakeChart&, bool)> apply;
    };
    const Switch switches[] = {
        {"another security",
         [](FakeChart& c, bool on) { c.security = on ? CIndSecuCode{0, "000001"} : CIndSecuCode{1, "600000"}; }},
        {"another period", [](FakeChart& c, bool on) { c.period = on ? 2 : 1; }},
        // The same file: the bars and the value axis move with the prices.
        {"another ex-rights mode",
         [](FakeChart& c, bool on) {
             const double f = on ? 0.8 : 1.25;
             for (FakeBar& b : c.bars) b.open *= f, b.high *= f, b.low *= f, b.close *= f;
             c.panes[0].minValue = on ? 8 : 10, c.panes[0].maxValue = on ? 24 : 20;
         }},
    };
    for (const Switch& sw : switches) {
        SCOPED_TRACE(sw.what);
        ScratchDir dir;
        const std::string folder = dir.Path().string() + "/";
        FakeChart chart;
        chart.visible = 90;
        {
            FakeChart other = chart;
            WriteTools(other, folder + ToolFileName(1, "600000", 4, 1), 0);
            other.security = CIndSecuCode{0, "000001"};
            WriteTools(other, folder + ToolFileName(0, "000001", 4, 1), 1.5);
            other.security = chart.security;
            other.period = 2;
            WriteTools(other, folder + ToolFileName(1, "600000", 4, 2), -1.5);
        }
        DrawToolOverlay overlay(&chart);
        overlay.SetToolDirectory(folder);
        ASSERT_TRUE(overlay.LoadTools());
        Canvas canvas;
        int reused = 0;
        for (int turn = 1; turn <= 6; ++turn) {
            SCOPED_TRACE(turn);
            // painted again and again as it stands (a quote, the crosshair, the window uncovered)
            for (int paint = 0; paint < 6; ++paint) {
                canvas.Clear();
                overlay.DrawPaneTools(&canvas.dc, chart.GetPaneName(0));
            }
            const CRecRgnLines* before = overlay.Tools().at(0).get();
            sw.apply(chart, turn % 2 == 1);
            ASSERT_TRUE(overlay.LoadTools());
            ASSERT_EQ(overlay.Tools().size(), 1u);
            reused += overlay.Tools()[0].get() == before;
            for (int paint = 0; paint < 3; ++paint) {
                SCOPED_TRACE(paint);
                canvas.Clear();
                overlay.DrawPaneTools(&canvas.dc, chart.GetPaneName(0));
                DrawToolOverlay afresh(&chart);
                afresh.SetToolDirectory(folder);
                ASSERT_TRUE(afresh.LoadTools());
                Canvas fresh;
                fresh.Clear();
                afresh.DrawPaneTools(&fresh.dc, chart.GetPaneName(0));
                EXPECT_GT(Inked(fresh), 100);
                EXPECT_EQ(Differ(canvas, fresh), 0)
                    << (overlay.Tools()[0].get() == before ? "the new tool where the old one was" : "");
            }
        }
        RecordProperty(std::string("switches with the tool at the old address: ") + sw.what, reused);
    }
}

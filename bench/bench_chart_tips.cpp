// Crosshair movement across 250 bars of a day chart in cursor mode, with the hover labels
// and the floating value panel on, against the same movement with both off, in the same
// run. Each step is one mouse move through the chart's dispatch and one pass of the event
// loop (the panel repaints there).
//
// Two cases: the same 250 bars swept again and again (`_revisit`: whatever the labels and
// the panel keep from one sweep answers the next), and a trader's reading of a history,
// each sweep over a stretch of bars never shown before.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchBars.h"
#include "BenchChartEnv.h"
#include "ByTurns.h"
#include "RatioReporter.h"
#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "chart/DlgValueBar.h"
#include "chart/KlineChartWnd.h"
#include "formula/YBIndClass.h"
#include "home/ProgramDir.h"
#include "marketdata/DayItem.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "ui/CommonVar.h"

namespace {

constexpr int kBars = 300;
constexpr int kSteps = 250;

class BenchLayer : public PicDataLayer {
public:
    using PicDataLayer::PicDataLayer;
    // n bars of generation gen: weekdays from 1980 on, a random walk of prices and volumes
    // of its own per generation, so that no figure, date aside, comes back from another.
    void FillFresh(int n, unsigned gen) {
        static CSecurity security;
        m_pSecurity = &security;
        SetDataType(kDay, 1);
        m_nItemCount = n;
        Reserve();
        m_nBegin = 0;
        m_nEnd = n;
        std::mt19937 random(gen * 7919u + 17u);
        std::uniform_real_distribution<double> step(-0.04, 0.04), swing(0.0, 0.03), volume(2e5, 9e6);
        double close = 4 + (gen % 97) * 0.71;
        uint32_t day = 19800101;
        for (int i = 0; i < n; ++i) {
            CFloatDayItem b;
            const double open = close * (1 + step(random) / 4);
            close = std::max(0.5, open * (1 + step(random)));
            b.m_fOpen = std::round(open * 100) / 100;
            b.m_fClose = std::round(close * 100) / 100;
            b.m_fHigh = std::round(std::max(open, close) * (1 + swing(random)) * 100) / 100;
            b.m_fLow = std::round(std::min(open, close) * (1 - swing(random)) * 100) / 100;
            b.m_fVolume = std::round(volume(random));
            b.m_fAmount = b.m_fVolume * close;
            day = NextWeekday(day);
            b.m_nTime = day;
            std::memcpy(m_items.data() + size_t(i) * sizeof b, &b, sizeof b);
        }
    }
    void Fill(int n) {
        static CSecurity security;
        m_pSecurity = &security;
        SetDataType(kDay, 1);
        m_nItemCount = n;
        Reserve();
        m_nBegin = 0;
        m_nEnd = n;
        double close = 10;
        for (int i = 0; i < n; ++i) {
            CFloatDayItem b;
            const double open = close;
            close = std::max(1.0, open + std::sin(i * 0.37) * 0.3);
            b.m_fOpen = open;
            b.m_fClose = close;
            b.m_fHigh = std::max(open, close) + 0.1;
            b.m_fLow = std::min(open, close) - 0.1;
            b.m_fVolume = 100000 + 1000 * (i % 17);
            b.m_fAmount = b.m_fVolume * close;
            b.m_nTime = 20230102 + (i / 28) * 100 + i % 28;
            std::memcpy(m_items.data() + size_t(i) * sizeof b, &b, sizeof b);
        }
    }
    void RequestData() override {}
    void Detach() override {}
};

class BenchChart : public CKlineChartWnd {
public:
    void CreateDataLayer() override { m_pDataLayer = std::make_shared<BenchLayer>(this); }
};

struct Scene {
    CWnd host;
    BenchChart wnd;
    std::shared_ptr<chart::PicOverlay> tips;
    std::shared_ptr<chart::PicOverlay> none;

    Scene() {
        EnsureChartEnvironment();
        host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1400, 700), nullptr, 0);
        wnd.Create(&host);
        host.ShowWindow(SW_SHOW);
        static_cast<BenchLayer&>(*wnd.GetDataLayer()).Fill(kBars);
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 1300, 600);
        platform::ProcessPendingEvents();
        chart::ChartOverlay& c = *wnd.GetChartOverlayPtr();
        c.SetVisibleCount(kSteps + 10);
        c.Layout();
        c.RecalcPanes();
        tips = wnd.m_aOverlays[2];
        none = std::make_shared<chart::PicOverlay>(&wnd, chart::kOverlayTip);
        wnd.UpdateWindow();
    }

    // Cursor mode, with the hover labels and the value panel on or both off.
    void Mode(bool on) {
        chart::ChartOverlay& c = *wnd.GetChartOverlayPtr();
        wnd.m_aOverlays[2] = on ? tips : none;
        c.m_flags.valuePanel = on;
        c.m_bCursorMode = 1;
    }
    // Step k of a sweep: the mouse over the k-th bar shown.
    void Step(int k) {
        chart::ChartOverlay& c = *wnd.GetChartOverlayPtr();
        const int y = c.m_aPanes[0]->Prop().m_rcPlot.CenterPoint().y;
        const int32_t bar = c.GetStartIndex() + k;
        wnd.OnElementMouseMove(0, c.IndexToX(bar), y + (k % 7));
        platform::ProcessPendingEvents();
    }
    // One sweep across the bars and back to the start, in cursor mode.
    void Sweep(bool on) {
        Mode(on);
        for (int k = 0; k < kSteps; ++k) Step(k);
    }
};

Scene& TheScene() {
    static Scene* scene = new Scene;
    return *scene;
}

// A chart over a long history read stretch by stretch: every sweep goes over bars that were
// never under the cursor, as a trader paging back through years of day bars meets them.
// When the history is read to its end, another one (new prices, volumes and closes) takes
// its place.
struct FreshScene {
    static constexpr int kStretch = kSteps + 10;
    static constexpr int kStretches = 48;
    CWnd host;
    BenchChart wnd;
    std::shared_ptr<chart::PicOverlay> tips;
    std::shared_ptr<chart::PicOverlay> none;
    unsigned generation = 0;
    int next = kStretches;  // the next stretch to show; kStretches: a new history first

    FreshScene() {
        EnsureChartEnvironment();
        host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1400, 700), nullptr, 0);
        wnd.Create(&host);
        host.ShowWindow(SW_SHOW);
        static_cast<BenchLayer&>(*wnd.GetDataLayer()).FillFresh(kStretch * kStretches, generation);
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 1300, 600);
        platform::ProcessPendingEvents();
        tips = wnd.m_aOverlays[2];
        none = std::make_shared<chart::PicOverlay>(&wnd, chart::kOverlayTip);
    }
    // Shows the next stretch of bars never swept, painted, in cursor mode with the labels
    // and the panel on or off; not part of what is timed.
    void NextStretch(bool on) {
        if (chart::CDlgValueBar* panel = chart::GetValueBar(false); panel && !on) panel->HidePanel(0);
        chart::ChartOverlay& c = *wnd.GetChartOverlayPtr();
        if (next == kStretches) {
            static_cast<BenchLayer&>(*wnd.GetDataLayer()).FillFresh(kStretch * kStretches, ++generation);
            wnd.OnDataChanged();
            next = 0;
        }
        wnd.m_aOverlays[2] = on ? tips : none;
        c.m_flags.valuePanel = on;
        c.m_bCursorMode = 1;
        c.SetCursorIndex(-1);
        c.SetVisibleCount(kStretch);
        c.SetStartIndex(next * kStretch);
        c.SetEndIndex((next + 1) * kStretch);
        c.ClampRange();
        c.CalcIndicators(c.GetStartIndex(), c.GetEndIndex());
        c.RecalcPanes();
        ++next;
        wnd.Invalidate(FALSE);
        wnd.UpdateWindow();
        platform::ProcessPendingEvents();
    }
    void Step(int k) {
        chart::ChartOverlay& c = *wnd.GetChartOverlayPtr();
        const int y = c.m_aPanes[0]->Prop().m_rcPlot.CenterPoint().y;
        const int32_t bar = c.GetStartIndex() + k;
        wnd.OnElementMouseMove(0, c.IndexToX(bar), y + (k % 7));
        platform::ProcessPendingEvents();
    }
    // One sweep over the stretch shown.
    void Sweep() {
        for (int k = 0; k < kSteps; ++k) Step(k);
    }
};

FreshScene& TheFreshScene() {
    static FreshScene* scene = new FreshScene;
    return *scene;
}

void BM_CrosshairWithTipsAndPanel(benchmark::State& state) {
    Scene& s = TheScene();
    s.Sweep(true);
    for (auto _ : state) s.Sweep(true);
    if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
}

void BM_CrosshairPlain(benchmark::State& state) {
    Scene& s = TheScene();
    s.Sweep(false);
    for (auto _ : state) s.Sweep(false);
}

// Both sweeps in one loop, each timed alone and right after the other, so that a change of
// the machine's speed in the run falls on both: the counter "over_plain" is the time of the
// sweeps with tips and the panel over the time of the plain ones. Between them, untimed, the
// panel goes (a plain chart shows none) and comes back showing the bar the last sweep
// ended on, as it stands between the sweeps of BM_CrosshairWithTipsAndPanel.
void BM_CrosshairTipsOverPlain_revisit(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Scene& s = TheScene();
    double plain = 0, tips = 0;
    for (auto _ : state) {
        if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
        platform::ProcessPendingEvents();
        const Clock::time_point t0 = Clock::now();
        s.Sweep(false);
        const Clock::time_point t1 = Clock::now();
        s.Mode(true);
        s.Step(kSteps - 1);
        const Clock::time_point t2 = Clock::now();
        s.Sweep(true);
        const Clock::time_point t3 = Clock::now();
        const double p = std::chrono::duration<double>(t1 - t0).count();
        const double t = std::chrono::duration<double>(t3 - t2).count();
        plain += p;
        tips += t;
        state.SetIterationTime(p + t);
    }
    if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
    if (plain > 0) state.counters["over_plain"] = tips / plain;
}

// A sweep with the labels and the panel over bars never swept against a plain sweep over
// bars never swept either, by turns: "over_plain" is the quotient of their times. Each
// turn's stretch is shown and painted untimed first, as the page that brought it.
void BM_CrosshairTipsOverPlain_fresh(benchmark::State& state) {
    FreshScene& s = TheFreshScene();
    RunByTurns(
        state, "over_plain",
        [&] {
            s.NextStretch(true);
            s.Step(0);  // the panel comes up beside the chart, as with the first move over it
            return Seconds([&] { s.Sweep(); });
        },
        [&] {
            s.NextStretch(false);
            s.Step(0);
            return Seconds([&] { s.Sweep(); });
        });
    if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
}

BENCHMARK(BM_CrosshairPlain)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_CrosshairWithTipsAndPanel)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_CrosshairTipsOverPlain_revisit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_CrosshairTipsOverPlain_fresh)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int qargc = 1;
    static char name[] = "bench_chart_tips";
    static char* qargv[] = {name, nullptr};
    platform::Initialize(qargc, qargv);
    RatioReporter reporter;
    // The same 250 bars swept again and again.
    reporter.AddCounterRatio("chart.crosshair_tips_panel_revisit_over_plain", "BM_CrosshairTipsOverPlain_revisit",
                             "over_plain", 1.2);
    // Every sweep over bars never swept before.
    reporter.AddCounterRatio("chart.crosshair_tips_panel_fresh_over_plain", "BM_CrosshairTipsOverPlain_fresh",
                             "over_plain", 1.3);
    return RunBenchmarks(argc, argv, reporter);
}

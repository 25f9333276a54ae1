// The chart window with its overlay and panes over bars in its data layer: mapping and
// layout against hand-worked numbers, the dispatch rule, keys, typed codes, commands and
// state answers, settings round trip, and painted charts checked at a few pixels.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChartTestSupport.h"
#include "chart/ChartActions.h"
#include "chart/ChartElementBar.h"
#include "chart/PicOverlay.h"
#include "marketdata/DayData.h"
#include "common/TestPlatform.h"
#include "platform/SkinMenu.h"
#include "ui/element/ElementBar.h"

using namespace chart_test;
using chart::ChartOverlay;
using chart::OverlayMsgArgs;

namespace {

// ---- dispatch ----

struct Recorder : chart::POMsgAction {
    Recorder(chart::PicOverlay* o, std::vector<std::string>* log, std::string name, bool claim)
        : POMsgAction(o), log(log), name(std::move(name)), claim(claim) {}
    int OnMsg(int, OverlayMsgArgs& a) override {
        log->push_back(name);
        if (claim) a.result = 7;
        return claim ? 1 : 0;
    }
    std::vector<std::string>* log;
    std::string name;
    bool claim;
};

std::vector<std::shared_ptr<chart::PicOverlay>> Chains(std::vector<std::string>& log,
                                                        const std::string& claimer) {
    const std::vector<std::vector<std::string>> names = {
        {"DTO1", "DTO2", "DTO3", "DTO4"}, {"CO1", "CO2", "CO3"}, {"PT1"}};
    std::vector<std::shared_ptr<chart::PicOverlay>> overlays;
    for (size_t k = 0; k < names.size(); ++k) {
        auto o = std::make_shared<chart::PicOverlay>(nullptr, static_cast<int>(k));
        for (const auto& n : names[k])
            o->m_aActions.push_back(std::make_shared<Recorder>(o.get(), &log, n, n == claimer));
        overlays.push_back(o);
    }
    return overlays;
}

TEST(OverlayDispatch, OrderAndFirstClaim) {
    std::vector<std::string> log;
    OverlayMsgArgs args;
    EXPECT_FALSE(chart::DispatchOverlayMessage(Chains(log, ""), chart::kMsgMouseMove, args));
    EXPECT_EQ(log, (std::vector<std::string>{"DTO1", "CO1", "PT1", "DTO2", "CO2", "DTO3", "CO3", "DTO4"}));
    log.clear();
    EXPECT_TRUE(chart::DispatchOverlayMessage(Chains(log, "CO1"), chart::kMsgMouseHover, args));
    EXPECT_EQ(log, (std::vector<std::string>{"DTO1", "CO1"}));  // the tip never sees it
    EXPECT_EQ(args.result, 7);
}

TEST(OverlayDispatch, TextBlockCutsAtWholeCharacters) {
    OverlayMsgArgs a;
    EXPECT_EQ(a.SetText(std::string(100, 'a')), 100u);
    std::string chinese;
    for (int i = 0; i < 40; ++i) chinese += "指";  // 120 bytes
    EXPECT_EQ(a.SetText(chinese), 99u);            // 33 whole characters
    EXPECT_EQ(a.Text().size(), 99u);
    EXPECT_EQ(a.Text().substr(0, 3), "指");
    EXPECT_EQ(a.SetText("x" + chinese), 100u);  // 1 + 33 characters
    std::vector<std::string> log;
    auto overlays = Chains(log, "CO1");
    int64_t result = 0;
    EXPECT_TRUE(overlays[1]->SendText(std::string(300, 'b'), 0, 1, result));  // still delivered
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(overlays[2]->SendText("x", 3, 1, result));  // no action at that index
}

TEST(ChartActions, TypedCodesAndZoomSteps) {
    struct Case {
        const char* text;
        int16_t type, period, wantType, wantPeriod;
    } cases[] = {
        {"05", 4, 1, 2, 0},  {"05", 3, 5, 4, 1},  {"08", 4, 5, 4, 6},  {"08", 4, 6, 3, 1},
        {"08", 3, 1, 3, 5},  {"08", 3, 5, 3, 15}, {"08", 3, 15, 3, 30}, {"08", 3, 30, 3, 60},
        {"08", 3, 60, 4, 1}, {"08", 2, 0, 4, 1},  {"95", 4, 1, 4, 6},  {"92", 4, 1, 4, 2},
        {"96", 4, 1, 3, 5},  {"90", 4, 1, 4, -1}, {"9.", 4, 1, 3, 1},
        {"9/", 4, 1, 3, 7},  // the n-minute code opens n-minute bars, as the menu's entry does
    };
    for (const Case& c : cases) {
        int16_t t = 0, p = 0;
        ASSERT_TRUE(chart::TypedCodeToPeriod(c.text, c.type, c.period, 7, t, p)) << c.text;
        EXPECT_EQ(t, c.wantType) << c.text << " from " << c.type << "/" << c.period;
        EXPECT_EQ(p, c.wantPeriod) << c.text << " from " << c.type << "/" << c.period;
    }
    int16_t t, p;
    EXPECT_FALSE(chart::TypedCodeToPeriod("9", 4, 1, 7, t, p));
    EXPECT_FALSE(chart::TypedCodeToPeriod("600000", 4, 1, 7, t, p));

    EXPECT_EQ(chart::ZoomedCount(100, true, 1, 1000), 66);
    EXPECT_EQ(chart::ZoomedCount(26, true, 1, 1000), 17);
    EXPECT_EQ(chart::ZoomedCount(17, true, 3, 1000), 17);  // stops below 26
    EXPECT_EQ(chart::ZoomedCount(100, false, 1, 1000), 150);
    EXPECT_EQ(chart::ZoomedCount(100, false, 5, 200), 220);  // 110 % of the bars
    EXPECT_EQ(chart::ZoomedCount(300, false, 1, 200), 300);  // never below the start
}

// ---- a window over bars ----

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        host.Create(900, 600);
        ASSERT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        wnd.Layer().FillBars(DayBars(300));
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
    }
    void TearDown() override {
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    int Key(int key, int count = 1) { return wnd.OnElementKeyDown(static_cast<UINT>(key), static_cast<UINT>(count), 0); }
    HostWnd host;
    TestChartWnd wnd;
};

TEST_F(ChartWindowTest, MappingOfBarsAndPixels) {
    ChartOverlay& c = wnd.Chart();
    c.m_rcPlot = CRect(50, 0, 652, 300);  // width 602: w = 600 / 100 = 6
    c.SetVisibleCount(100);
    c.SetStartIndex(200);
    EXPECT_DOUBLE_EQ(c.GetBarWidth(), 6.0);
    const struct {
        int32_t i;
        int x;
    } xs[] = {{200, 54}, {201, 60}, {299, 648}, {199, 48}, {150, -246}, {400, 1254}};
    for (auto [i, x] : xs) EXPECT_EQ(c.IndexToX(i), x) << i;  // extrapolates both ways
    EXPECT_EQ(c.XToIndex(54), 200);
    EXPECT_EQ(c.XToIndex(56), 200);
    EXPECT_EQ(c.XToIndex(57), 201);
    EXPECT_EQ(c.XToIndex(-5000), 0);     // clamped into the bars
    EXPECT_EQ(c.XToIndex(99999), 299);
    EXPECT_EQ(c.XToIndexUnclamped(40), 198);
    c.SetVisibleCount(0);
    EXPECT_DOUBLE_EQ(c.GetBarWidth(), 1.0);
    c.SetVisibleCount(100);
    c.m_rcPlot = CRect(50, 0, 51, 300);  // narrower than its frame: never 0 or negative
    EXPECT_GT(c.GetBarWidth(), 0);
    EXPECT_NO_THROW(c.XToIndex(60));
}

TEST_F(ChartWindowTest, LayoutCentresOnTheCursorAndKeepsARightMargin) {
    ChartOverlay& c = wnd.Chart();
    c.SetCursorIndex(-1);
    c.SetVisibleCount(100);
    c.SetEndIndex(300);
    c.Layout();
    EXPECT_EQ(c.GetEndIndex(), 300);
    EXPECT_EQ(c.GetStartIndex(), 205);  // 300 - 100 + 100 / 20
    c.SetVisibleCount(30);       // 30 / 20 = 1: two empty slots
    c.Layout();
    EXPECT_EQ(c.GetStartIndex(), 272);
    c.SetCursorIndex(100);
    c.SetVisibleCount(40);
    c.Layout();
    EXPECT_EQ(c.GetEndIndex(), 120);
    EXPECT_EQ(c.GetStartIndex(), 80);
    c.SetCursorIndex(-1);
    c.SetVisibleCount(500);  // more than the bars: from the left edge
    c.SetEndIndex(300);
    c.Layout();
    EXPECT_EQ(c.GetStartIndex(), 0);
    EXPECT_EQ(c.GetEndIndex(), 300);
}

TEST_F(ChartWindowTest, PanesShareThePlotByHeight) {
    ChartOverlay& c = wnd.Chart();
    while (c.GetPaneCount() > 2) c.RemovePane(c.GetPaneCount() - 1);
    c.m_aPanes[0]->Prop().m_nHeightPer = 500;
    c.m_aPanes[1]->Prop().m_nHeightPer = 250;
    c.m_rcPlot = CRect(60, 10, 700, 310);
    c.LayoutPanes();
    EXPECT_EQ(c.m_aPanes[0]->Prop().m_rcPane, CRect(60, 10, 700, 210));
    EXPECT_EQ(c.m_aPanes[1]->Prop().m_rcPane, CRect(60, 210, 700, 310));
    ASSERT_EQ(c.m_aSplitBars.size(), 1u);
    EXPECT_EQ(c.m_aSplitBars[0].m_nPos, 210);
    c.m_rcPlot = CRect(60, 10, 700, 19);  // 9 px: panes keep their places
    c.LayoutPanes();
    EXPECT_EQ(c.m_aPanes[1]->Prop().m_rcPane, CRect(60, 210, 700, 310));
}

TEST_F(ChartWindowTest, HitCodesOfPanes) {
    ChartOverlay& c = wnd.Chart();
    ASSERT_EQ(c.GetPaneCount(), 3);
    const chart::ChartPicProp& vol = c.m_aPanes[1]->Prop();
    ASSERT_GT(vol.m_nTitleHeight, 0);
    const int titleY = vol.m_rcPane.top + 2;
    EXPECT_EQ(vol.HitTest(CPoint(vol.m_rcPlot.CenterPoint())), chart::kHitPlot);
    EXPECT_EQ(vol.HitTest(CPoint(vol.m_rcPane.left + 20, titleY)), chart::kHitTitle);
    EXPECT_EQ(vol.HitTest(CPoint(vol.m_rcPane.right - 5, titleY)), chart::kHitClose);
    EXPECT_EQ(vol.HitTest(CPoint(c.m_rcChart.left + 1, vol.m_rcPlot.CenterPoint().y)), chart::kHitAxis);
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    EXPECT_EQ(main.HitTest(CPoint(main.m_rcPane.right - 5, main.m_rcPane.top + 2)), chart::kHitTitle);
    c.RemovePane(2);  // two panes: no close box
    EXPECT_EQ(vol.HitTest(CPoint(vol.m_rcPane.right - 5, vol.m_rcPane.top + 2)), chart::kHitTitle);
}

TEST_F(ChartWindowTest, KeysZoomAndMoveTheCursor) {
    ChartOverlay& c = wnd.Chart();
    const int32_t before = c.GetVisibleCount();
    EXPECT_EQ(Key(0x26), 1);  // Up zooms in
    EXPECT_EQ(c.GetVisibleCount(), before * 2 / 3);
    EXPECT_EQ(Key(0x28), 1);
    EXPECT_EQ(c.GetVisibleCount(), before * 2 / 3 * 3 / 2);
    EXPECT_EQ(c.GetCursorIndex(), -1);
    EXPECT_EQ(Key(0x25), 1);  // Left enters cursor mode on the last visible bar
    EXPECT_TRUE(c.m_bCursorMode);
    EXPECT_EQ(c.GetCursorIndex(), c.GetEndIndex() - 1);
    Key(0x25, 3);
    EXPECT_EQ(c.GetCursorIndex(), c.GetEndIndex() - 4);
    Key(0x24);  // Home
    EXPECT_EQ(c.GetCursorIndex(), c.GetStartIndex());
    Key(0x23);  // End
    EXPECT_EQ(c.GetCursorIndex(), c.GetEndIndex() - 1);
    EXPECT_EQ(Key(0x1B), 1);  // Esc leaves
    EXPECT_FALSE(c.m_bCursorMode);
    EXPECT_EQ(c.GetCursorIndex(), -1);
    EXPECT_EQ(Key('Q'), 0);
    const bool ma = c.m_flags.drawMA;
    Key(0x20);
    EXPECT_NE(c.m_flags.drawMA, ma);
}

// What every pane shows over the visible bars: its range and each line's values.
std::vector<double> Shown(ChartOverlay& c) {
    std::vector<double> v;
    for (const auto& pane : c.m_aPanes) {
        const chart::ChartPicProp& p = pane->Prop();
        v.push_back(p.m_fMax);
        v.push_back(p.m_fMin);
        if (!p.m_pIndicator) continue;
        for (const CIndicatorExp& line : p.m_pIndicator->m_aExps)
            for (int32_t i = c.GetStartIndex(); i < c.GetEndIndex(); ++i) {
                double x = -1e300;
                line.GetValue(i, x);
                v.push_back(x);
            }
    }
    return v;
}

// Zoom and pan keep the indicators' results and take only the ranges of the new view; what
// they show equals a full computation. New data computes again.
TEST_F(ChartWindowTest, ZoomAndPanReuseIndicatorResults) {
    ChartOverlay& c = wnd.Chart();
    c.SetEndIndex(300);  // the newest bars in view
    c.Layout();
    c.RecalcPanes();
    chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    ASSERT_EQ(macd.m_strIndicatorName, "MACD");
    ASSERT_TRUE(macd.ResultsCurrent());
    std::vector<double>& first = macd.m_pIndicator->m_aExps.at(0).m_aValues;
    ASSERT_GT(first.size(), 40u);
    const double planted = 12345.0;
    first[40] = planted;  // a bar out of view: a computation would overwrite it
    auto full = [&] {
        for (const auto& pane : c.m_aPanes) pane->Prop().CalcIndicator(0, 300);
    };
    for (int key : {0x26, 0x26, 0x28, 0x28, 0x28}) {
        ASSERT_EQ(Key(key), 1);
        ASSERT_GT(c.GetStartIndex(), 40);
        EXPECT_EQ(first[40], planted) << "recomputed on a zoom step";
        const std::vector<double> shown = Shown(c);
        const double keep = first[40];
        full();
        EXPECT_EQ(Shown(c), shown) << "visible " << c.GetVisibleCount();
        first[40] = keep;
    }
    // Panning through the drawing tools' seam.
    c.SetVisibleRange(c.GetStartIndex() - 30, c.GetEndIndex() - 30);
    EXPECT_EQ(first[40], planted);
    // New bars of the same count in the same buffer come with CalcIndicators: computed again.
    wnd.Layer().OverwriteBars(DayBars(300, 12.0));
    c.CalcIndicators(0, 300);
    EXPECT_NE(first[40], planted);
    // A resized result set (new data) is computed again on the next relayout.
    first[40] = planted;
    c.ResizePaneResults();
    EXPECT_FALSE(macd.ResultsCurrent());
    c.RecalcPanes();
    EXPECT_NE(macd.m_pIndicator->m_aExps.at(0).m_aValues.at(40), planted);
}

// The results' generation stays while zoom and pan reuse the results and moves with every
// path that may write them; no two panes share one.
TEST_F(ChartWindowTest, ResultsGenerationMovesWithEveryWriteOfTheResults) {
    ChartOverlay& c = wnd.Chart();
    c.SetEndIndex(300);
    c.Layout();
    c.RecalcPanes();
    chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    ASSERT_TRUE(macd.ResultsCurrent());
    std::vector<uint64_t> seen;
    for (const auto& pane : c.m_aPanes) seen.push_back(pane->Prop().GetResultsGeneration());
    uint64_t gen = macd.GetResultsGeneration();
    ASSERT_EQ(Key(0x26), 1);  // a zoom step: the results stay
    EXPECT_EQ(macd.GetResultsGeneration(), gen);
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"evaluation", [&] { macd.CalcIndicator(0, 300); }},
        {"new data", [&] { c.ResizePaneResults(); }},
        {"relayout after new data", [&] { c.RecalcPanes(); }},
        {"period", [&] { macd.SetIndicatorPeriod(chart::kTypeDay, 1); }},
        {"security", [&] { macd.ResetSecurity(); }},
        {"another indicator", [&] { macd.BindIndicatorByName("KDJ"); }},
        {"no indicator", [&] { macd.BindIndicatorByName(""); }},
    };
    for (const auto& [what, write] : writes) {
        write();
        EXPECT_NE(macd.GetResultsGeneration(), gen) << what;
        gen = macd.GetResultsGeneration();
        seen.push_back(gen);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// Every pane's lines against an indicator of the same name computed afresh over bars, bit
// for bit.
void ExpectLinesOfAFreshCalculation(ChartOverlay& c, const CIndSecuCode& code,
                                    const std::vector<CFloatDayItem>& shown, int16_t type,
                                    int16_t period, const std::string& where) {
    ASSERT_EQ(c.m_aPanes.size(), 3u);
    for (size_t k = 0; k < c.m_aPanes.size(); ++k) {
        const chart::ChartPicProp& p = c.m_aPanes[k]->Prop();
        ASSERT_TRUE(p.m_pIndicator) << p.m_strIndicatorName;
        CKlineLight fresh(GetYBIndClass()->GetAt(GetYBIndClass()->Find(p.m_strIndicatorName)));
        fresh.InitialCalc(code, type, period);
        std::vector<CFloatDayItem> bars = shown;
        fresh.m_pBars = bars.data();
        fresh.m_nBarCount = fresh.m_nCalcEnd = int32_t(bars.size());
        fresh.m_nCalcFirst = 0;
        fresh.MakeRoom(int32_t(bars.size()));
        fresh.Calc(0, int32_t(bars.size()));
        ASSERT_EQ(fresh.m_aExps.size(), p.m_pIndicator->m_aExps.size());
        for (size_t i = 0; i < fresh.m_aExps.size(); ++i) {
            const CIndicatorExp& want = fresh.m_aExps[i];
            const CIndicatorExp& got = p.m_pIndicator->m_aExps[i];
            const std::string line = where + " " + p.m_strIndicatorName + " line " + std::to_string(i);
            ASSERT_TRUE(want.HasValues()) << line;
            ASSERT_TRUE(got.HasValues()) << line;
            ASSERT_EQ(got.m_nFirst, want.m_nFirst) << line;
            ASSERT_EQ(got.m_nLast, want.m_nLast) << line;
            EXPECT_EQ(0, std::memcmp(got.m_aValues.data() + want.m_nFirst,
                                     want.m_aValues.data() + want.m_nFirst,
                                     sizeof(double) * size_t(want.m_nLast - want.m_nFirst + 1)))
                << line;
        }
    }
}

// Shows bars of a period as a notification does: reset, room, calculation.
void ShowBars(TestChartWnd& wnd, const std::vector<CFloatDayItem>& bars, int16_t type, int16_t period) {
    ChartOverlay& c = wnd.Chart();
    wnd.Layer().FillBars(bars, type, period);
    c.Reset();
    c.ResizePaneResults();
    c.CalcIndicators(0, int32_t(bars.size()));
}

bool NoPaneHasValues(const ChartOverlay& c) {
    for (const auto& pane : c.m_aPanes) {
        if (pane->Prop().ResultsCurrent()) return false;
        for (const CIndicatorExp& e : pane->Prop().m_pIndicator->m_aExps)
            if (e.HasValues()) return false;
    }
    return true;
}

// Runs the posted steps until the lines are there.
bool DrainLines(const ChartOverlay& c) {
    return platform::PumpUntil([&] { return !c.LinesPending(); }, 10000);
}

// A switch of period binds every pane's indicator again, and the new binding computes into
// the arrays of the one before (a year of minute bars allocated and zeroed afresh at each
// switch held the window up for tens of milliseconds): after a switch to days and back its
// lines are those of an indicator computed afresh over the same bars, bit for bit.
TEST_F(ChartWindowTest, APeriodSwitchAndBackGivesTheLinesOfAFreshIndicator) {
    ChartOverlay& c = wnd.Chart();
    const std::vector<CFloatDayItem> minutes = FiveMinuteBars(20), days = DayBars(300);
    ShowBars(wnd, minutes, PicDataLayer::kMinute, 5);
    ShowBars(wnd, days, PicDataLayer::kDay, 1);
    ShowBars(wnd, minutes, PicDataLayer::kMinute, 5);
    EXPECT_FALSE(c.LinesPending());
    ExpectLinesOfAFreshCalculation(c, wnd.Layer().GetCode(), minutes, PicDataLayer::kMinute, 5,
                                   "switched back");
}

// A long series' lines come once their room is made in posted steps (here a series counts
// as long from a thousand new values, made 500 a step): meanwhile no pane shows values, and
// then they are those of a whole calculation. New bars or another period mid-way give the
// values of what is shown at the end; a reader mid-way (a zoom) gets the whole values at
// once.
TEST_F(ChartWindowTest, LongSeriesLinesComeInStepsWithTheValuesOfAWholeCalculation) {
    ChartOverlay& c = wnd.Chart();
    c.SetGrowth(1000, 500);
    const CIndSecuCode code = wnd.Layer().GetCode();
    const std::vector<CFloatDayItem> minutes = FiveMinuteBars(20), days = DayBars(900, 14.0);
    std::vector<CFloatDayItem> other = minutes;
    for (CFloatDayItem& b : other) b.m_fClose = b.m_fClose * 1.01 + 0.02;

    ShowBars(wnd, minutes, PicDataLayer::kMinute, 5);
    ASSERT_TRUE(c.LinesPending());
    EXPECT_TRUE(NoPaneHasValues(c));
    ASSERT_TRUE(DrainLines(c));
    ExpectLinesOfAFreshCalculation(c, code, minutes, PicDataLayer::kMinute, 5, "drained");

    const struct {
        const char* name;
        std::function<void()> midway;
        const std::vector<CFloatDayItem>* shown;
        int16_t type, period;
    } cases[] = {
        {"new bars", [&] {
             wnd.Layer().OverwriteBars(other);
             c.CalcIndicators(0, int32_t(other.size()));
         }, &other, PicDataLayer::kMinute, 5},
        {"another period", [&] { ShowBars(wnd, days, PicDataLayer::kDay, 1); }, &days,
         PicDataLayer::kDay, 1},
        {"a zoom", [&] { c.RecalcPanes(); }, &minutes, PicDataLayer::kMinute, 5},
    };
    for (const auto& k : cases) {
        // A pane whose room was made takes as much again for another indicator.
        c.SetGrowth(1000, 500);
        for (const auto& pane : c.m_aPanes) pane->Prop().BindIndicatorByName(pane->Prop().m_strIndicatorName);
        for (const auto& pane : c.m_aPanes) pane->Prop().m_pIndicator->GC();
        ShowBars(wnd, minutes, PicDataLayer::kMinute, 5);
        ASSERT_TRUE(c.LinesPending()) << k.name;
        platform::ProcessPendingEvents();  // some of the steps
        k.midway();
        if (std::string(k.name) == "a zoom") {
            // The reader needed the values: they are whole at once.
            ExpectLinesOfAFreshCalculation(c, code, minutes, PicDataLayer::kMinute, 5, k.name);
        }
        ASSERT_TRUE(DrainLines(c)) << k.name;
        ExpectLinesOfAFreshCalculation(c, code, *k.shown, k.type, k.period, k.name);
    }
}

// A chart taken down while its lines wait for their room: the steps still posted do nothing.
TEST_F(ChartWindowTest, AChartDestroyedWhileItsLinesWaitLeavesNothingToRun) {
    auto other = std::make_unique<TestChartWnd>();
    ASSERT_TRUE(other->Create(&host));
    other->Layer().FillBars(DayBars(300));
    other->OnDataChanged();
    other->MoveWindow(0, 0, 800, 500);
    other->Chart().SetGrowth(1000, 100);
    ShowBars(*other, FiveMinuteBars(20), PicDataLayer::kMinute, 5);
    ASSERT_TRUE(other->Chart().LinesPending());
    other->DestroyWindow();
    other.reset();
    platform::ProcessPendingEvents();
    platform::DeleteDestroyedWindows();
}

// The store's worker writes a series it reads from the disk under the series' lock: a paint
// meanwhile finishes while the worker still holds it.
TEST_F(ChartWindowTest, APaintDoesNotWaitForASeriesBeingReadFromTheStore) {
    auto series = std::make_shared<CDayData>("test", nullptr, 4, 1);
    wnd.Layer().AttachSeries(series);
    series->StartLoading();
    std::promise<void> held, painted;
    std::future<void> heldDone = held.get_future(), paintedDone = painted.get_future();
    std::atomic<bool> released{false};
    std::thread worker([&] {
        {
            auto view = series->Write();
            held.set_value();
            paintedDone.wait_for(std::chrono::seconds(10));  // the bound if the paint waited
            released = true;
        }
    });
    heldDone.wait();
    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    EXPECT_FALSE(released) << "the paint waited for the worker's lock";
    painted.set_value();
    worker.join();
    wnd.Layer().AttachSeries(nullptr);
}

TEST_F(ChartWindowTest, TypedTextCommandsAndStateAnswers) {
    ChartOverlay& c = wnd.Chart();
    EXPECT_EQ(wnd.OnTypedText(1, "96"), 1);
    EXPECT_EQ(wnd.GetDataLayer()->GetDataType(), 3);
    EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), 5);
    EXPECT_EQ(wnd.OnTypedText(1, "91"), 1);
    EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), 1);
    EXPECT_EQ(wnd.OnTypedText(2, "B"), 1);  // style letters: American line
    EXPECT_EQ(c.m_nKLineType, 2);
    EXPECT_EQ(wnd.OnLayoutCommand(39942, 0), 0);  // the same style again
    EXPECT_EQ(wnd.OnLayoutCommand(39941, 0), 1);
    EXPECT_EQ(c.m_nKLineType, 1);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 39941, 0), 3);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 39943, 0), 1);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 39988, 0), 3);  // day
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 39989, 0), 1);  // week
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 45600, 0), 1);
    wnd.OnLayoutCommand(45600, 0);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 45600, 0), 3);
    wnd.SendMessage(chart::kMsgButtonReleased, 45600, 0);
    EXPECT_EQ(wnd.m_bDrawLineMode, 0);
    EXPECT_EQ(wnd.OnLayoutCommand(50127, 0), 1);  // logarithmic axis on the price pane
    EXPECT_EQ(c.m_aPanes[0]->Prop().m_nAxisType, chart::kAxisLog);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 50127, 0), 3);
    EXPECT_EQ(wnd.OnLayoutCommand(50122, 0), 1);  // forward adjustment
    EXPECT_EQ(wnd.GetDataLayer()->GetAdjustMode(), 0);
    EXPECT_EQ(wnd.SendMessage(chart::kMsgCommandState, 50122, 0), 3);
    EXPECT_EQ(wnd.OnLayoutCommand(50122, 0), 0);  // the current mode
    // A longer typed text binds an indicator to the selected pane.
    c.m_nSelectedPane = 2;
    EXPECT_EQ(wnd.OnTypedText(2, "KDJ"), 1);
    EXPECT_EQ(c.m_aPanes[2]->Prop().m_strIndicatorName, "KDJ");
}

// The 设置 drop-down of the chart's own bar checks what is in force in each of its menus; a
// chart whose style was never chosen draws candlesticks, so "k线" is checked and choosing
// it changes nothing.
TEST_F(ChartWindowTest, TheSettingsMenusCheckTheStyleModeAndAxisInForce) {
    ChartOverlay& c = wnd.Chart();
    ASSERT_EQ(c.m_nKLineType, 0) << "a new chart has no style of its own";
    const auto checked = [&] {
        CElementBarMenu bar;
        chart::FillChartTitleBar(bar, {});
        std::vector<std::string> out;
        for (const auto& item : bar.m_aItems) {
            if (item->m_nCommandId != static_cast<UINT>(chart::kCmdSettings)) continue;
            CSkinMenu1 menu;
            EXPECT_TRUE(menu.CreatePopupMenu());
            for (const auto& child : item->m_aChildren) child->AppendToMenu(&menu, &wnd);
            for (int k = 0; k < menu.GetMenuItemCount(); ++k) {
                std::string header, marks;
                menu.GetMenuString(static_cast<UINT>(k), header, MF_BYPOSITION);
                CMenu* sub = menu.GetSubMenu(k);
                for (int e = 0; sub && e < sub->GetMenuItemCount(); ++e)
                    if (sub->GetMenuState(static_cast<UINT>(e), MF_BYPOSITION) & MF_CHECKED) {
                        std::string text;
                        sub->GetMenuString(static_cast<UINT>(e), text, MF_BYPOSITION);
                        marks += (marks.empty() ? "" : "+") + text;
                    }
                out.push_back(header + ":" + marks);
            }
            menu.DestroyMenu();
        }
        return out;
    };
    wnd.GetDataLayer()->SetAdjustMode(2);
    EXPECT_EQ(checked(), (std::vector<std::string>{"线型:k线", "除权:下除权", "坐标类型:普通坐标"}));
    EXPECT_EQ(wnd.OnLayoutCommand(39941, 0), 0) << "k线 is in force already";
    EXPECT_EQ(wnd.OnLayoutCommand(39943, 0), 1);
    EXPECT_EQ(wnd.OnLayoutCommand(50126, 0), 1);
    EXPECT_EQ(checked(), (std::vector<std::string>{"线型:价格线", "除权:下除权", "坐标类型:百分比坐标"}));
}

TEST_F(ChartWindowTest, TheIntradayLineSpansOneSessionDayHoweverTheChartCameToIt) {
    // By a period switch: the K-lines' bar count comes back with the K-lines.
    wnd.Chart().SetVisibleCount(60);
    wnd.SetPeriod(2, 0);
    EXPECT_EQ(wnd.Chart().GetVisibleCount(), 240);
    wnd.SetPeriod(4, 2);
    EXPECT_EQ(wnd.Chart().GetVisibleCount(), 60);
    // From a layout (a code typed into the view opens its saved chart): the K-line default
    // the new window starts with would show the last 100 minutes only.
    tinyxml2::XMLDocument doc;
    doc.Parse("<Element><DataLayer DataType='2' Period='0'/></Element>");
    TestChartWnd loaded;
    ASSERT_TRUE(loaded.Create(&host));
    const int32_t klines = loaded.Chart().GetVisibleCount();
    loaded.LoadFromXml(doc.RootElement());
    EXPECT_EQ(loaded.Chart().GetVisibleCount(), 240);
    loaded.SetPeriod(4, 1);
    EXPECT_EQ(loaded.Chart().GetVisibleCount(), klines);
}

// An empty chart says what it lacks: a chart without a security tells how to open one
// rather than waiting for data nobody asked for.
TEST_F(ChartWindowTest, AnEmptyChartWithoutASecurityTellsHowToOpenOne) {
    TestChartWnd empty;
    ASSERT_TRUE(empty.Create(&host));
    EXPECT_STREQ(empty.Chart().EmptyChartText(), chart::kNoSecurityChosen);
    empty.GetDataLayer()->SetCode(CIndSecuCode(1, "600036"));
    EXPECT_STREQ(empty.Chart().EmptyChartText(), chart::kWaitingForData);
    empty.DestroyWindow();
}

// A chart without bars has nothing to scale: its value axes carry no labels, ticks or base
// line of a made-up range, and the mouse over it reads no value; its bars bring them.
TEST_F(ChartWindowTest, AnEmptyChartDrawsNoScale) {
    TestChartWnd empty;
    ASSERT_TRUE(empty.Create(&host));
    empty.MoveWindow(0, 0, 800, 500);
    empty.OnDataChanged();
    ChartOverlay& c = empty.Chart();
    // Pixels of anything but the ground in the panes' axis columns (clear of their edge
    // line) and in the left quarter of their plots (clear of the centred message).
    const auto axisInk = [&] {
        c.Layout();
        c.RecalcPanes();
        Snapshot shot(800, 500);
        empty.DrawClient(&shot.dc);
        const CommonColorTable& colors = GetCommonVar()->Colors();
        int ink = 0;
        for (const auto& pane : c.m_aPanes) {
            const chart::CAxeY& axis = pane->Prop().m_axeMain;
            const CRect column = axis.m_rcLabels.IsRectEmpty() ? axis.m_rcValue : axis.m_rcLabels;
            const CRect inColumn(column.left + 2, column.top + 1, column.right - 2, column.bottom - 1);
            ink += inColumn.Width() * inColumn.Height() - shot.Count(inColumn, colors[CommonColor::uniPic_AxeBackGround]);
            const CRect plot = pane->Prop().m_rcPlot;
            const CRect inPlot(plot.left + 1, plot.top + 1, plot.left + plot.Width() / 4, plot.bottom - 1);
            ink += inPlot.Width() * inPlot.Height() - shot.Count(inPlot, colors[CommonColor::uniPic_BackGround]);
        }
        return ink;
    };
    ASSERT_EQ(c.GetPaneCount(), 3);
    EXPECT_EQ(axisInk(), 0) << "no labels, ticks or base line";
    for (const auto& pane : c.m_aPanes) {
        EXPECT_FALSE(pane->Prop().m_axeMain.m_bScaleValid);
        EXPECT_EQ(pane->Prop().FormatValueAt(pane->Prop().m_rcPlot.CenterPoint().y), "");
    }
    empty.Layer().FillBars(DayBars(300));
    c.CalcIndicators(0, 300);
    EXPECT_GT(axisInk(), 50) << "bars bring a scale";
    EXPECT_NE(c.m_aPanes[0]->Prop().FormatValueAt(c.m_aPanes[0]->Prop().m_rcPlot.CenterPoint().y), "");
    empty.DestroyWindow();
}

TEST_F(ChartWindowTest, SettingsRoundTrip) {
    wnd.m_bShowPicMenuBar = 1;
    wnd.m_bShowBarInd = 1;
    wnd.GetDataLayer()->SetDataType(3, 15);
    wnd.GetDataLayer()->SetCode(CIndSecuCode(1, "600036"));
    wnd.Chart().m_nKLineType = 3;
    wnd.Chart().m_aPanes[0]->Prop().SetAxisType(chart::kAxisLog);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* node = doc.NewElement("Element");
    doc.InsertEndChild(node);
    wnd.SaveToXml(node);
    EXPECT_EQ(node->Attribute("IndependentBlock"), nullptr);  // read from layouts, never written
    ASSERT_NE(node->FirstChildElement("ChartOverlay"), nullptr);

    TestChartWnd again;
    ASSERT_TRUE(again.Create(&host));
    again.LoadFromXml(node);
    EXPECT_EQ(again.m_bShowPicMenuBar, 1);
    EXPECT_EQ(again.m_bShowBarInd, 1);
    EXPECT_EQ(again.m_bIndependentBlock, 0);
    EXPECT_EQ(again.GetDataLayer()->GetDataType(), 3);
    EXPECT_EQ(again.GetDataLayer()->GetPeriod(), 15);
    EXPECT_EQ(again.GetDataLayer()->GetCode(), CIndSecuCode(1, "600036"));
    EXPECT_EQ(again.Chart().m_nKLineType, 3);
    ASSERT_EQ(again.Chart().GetPaneCount(), 3);
    EXPECT_EQ(again.Chart().m_aPanes[0]->Prop().m_nAxisType, chart::kAxisLog);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(again.Chart().m_aPanes[size_t(k)]->Prop().m_strIndicatorName,
                  wnd.Chart().m_aPanes[size_t(k)]->Prop().m_strIndicatorName);
        EXPECT_EQ(again.Chart().m_aPanes[size_t(k)]->Prop().m_nHeightPer,
                  wnd.Chart().m_aPanes[size_t(k)]->Prop().m_nHeightPer);
    }
    // Damaged settings stay in range.
    tinyxml2::XMLDocument bad;
    bad.Parse("<Element><DataLayer DataType='77' Period='9999'/>"
              "<ChartOverlay KLineType='99'><Chart HeightPer='0'/></ChartOverlay></Element>");
    TestChartWnd third;
    ASSERT_TRUE(third.Create(&host));
    third.LoadFromXml(bad.RootElement());
    EXPECT_EQ(third.GetDataLayer()->GetDataType(), 4);
    EXPECT_LE(third.Chart().m_nKLineType, 6);
    EXPECT_EQ(third.Chart().m_aPanes[0]->Prop().m_nHeightPer, 200);
    // A layout's IndependentBlock is read; saving the window leaves it out.
    wnd.m_bIndependentBlock = 1;
    tinyxml2::XMLElement* saved = doc.NewElement("Element");
    wnd.SaveToXml(saved);
    EXPECT_EQ(saved->Attribute("IndependentBlock"), nullptr);
    GetCommonVar()->m_nSharedDataType = 4;
    GetCommonVar()->m_nSharedPeriod = 3;
    tinyxml2::XMLDocument layout;
    layout.Parse("<Element IndependentBlock='1'><DataLayer DataType='4' Period='1'/></Element>");
    TestChartWnd fourth;
    ASSERT_TRUE(fourth.Create(&host));
    fourth.LoadFromXml(layout.RootElement());
    EXPECT_EQ(fourth.m_bIndependentBlock, 1);
    EXPECT_EQ(fourth.GetDataLayer()->GetPeriod(), 3);  // the shared month period
    again.DestroyWindow();
    third.DestroyWindow();
    fourth.DestroyWindow();
}

// ---- painted charts ----

std::string ShotPath(const char* name) {
    const char* dir = std::getenv("TARROW_SHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir()) + "/" + name;
}

TEST_F(ChartWindowTest, DailyChartPaintsCandlesAxesAndAnErasableCrosshair) {
    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    shot.bmp.SavePng(ShotPath("chart_daily.png"));
    ChartOverlay& c = wnd.Chart();
    const CommonColorTable& colors = GetCommonVar()->Colors();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    // Some bar rises and some falls: both candle colours appear in the price pane.
    EXPECT_GT(shot.Count(main.m_rcPlot, colors[CommonColor::uniPic_Rise]), 50);
    EXPECT_GT(shot.Count(main.m_rcPlot, colors[CommonColor::uniPic_Fall]), 50);
    // The value axis and the time band carry text.
    EXPECT_GT(shot.Count(c.m_rcLeftAxis, colors[CommonColor::uniPic_Axe]), 20);
    EXPECT_FALSE(c.m_aGrid.empty());
    // MACD declares the single axis value 0: its range still spans its lines.
    const chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    ASSERT_EQ(macd.m_strIndicatorName, "MACD");
    EXPECT_LT(macd.m_fMin, -0.05);
    EXPECT_GT(macd.m_fMax, 0.05);
    int labelPixels = 0;
    for (int y = c.m_rcTimeBand.top + 1; y < c.m_rcTimeBand.bottom; ++y)
        for (int x = c.m_rcPlot.left; x < c.m_rcPlot.right; ++x)
            labelPixels += shot.At(x, y) != colors[CommonColor::uniBackGround] &&
                           shot.At(x, y) != colors[CommonColor::uniPic_GridLine];
    EXPECT_GT(labelPixels, 30);
    // The crosshair is drawn over the chart and erased back to the identical image.
    const std::vector<COLORREF> before = shot.Pixels();
    const int32_t bar = (c.GetStartIndex() + c.GetEndIndex()) / 2;
    const int y = main.m_rcPlot.CenterPoint().y;
    c.m_bCursorMode = 1;
    c.MoveCursor(bar, y, &shot.dc);
    shot.bmp.SavePng(ShotPath("chart_daily_cursor.png"));
    EXPECT_NE(shot.Pixels(), before);
    const int x = c.IndexToX(bar);
    EXPECT_NE(shot.At(x, main.m_rcPlot.top + 5), before[size_t(main.m_rcPlot.top + 5) * 800 + size_t(x)]);
    c.MoveCursor(-1, -1, &shot.dc);
    EXPECT_EQ(shot.Pixels(), before);
}

// A paint while the crosshair shows draws it over everything a pane draws, the drawing
// tools included: erasing it afterwards gives the chart as painted without it, where a
// tool's line crosses it too.
TEST_F(ChartWindowTest, APaintUnderTheCrosshairLeavesItErasableOverTheTools) {
    ChartOverlay& c = wnd.Chart();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    const int32_t bar = (c.GetStartIndex() + c.GetEndIndex()) / 2;
    const int x = c.IndexToX(bar), y = main.m_rcPlot.CenterPoint().y;
    // A "tool" through the crosshair's crossing, along both its lines.
    c.m_paneDrawHook = [&](CDC* dc, const std::string& name) {
        if (!name.empty()) return;
        CPen pen(PS_SOLID, 1, RGB(255, 255, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(main.m_rcPlot.left, y);
        dc->LineTo(main.m_rcPlot.right, y);
        dc->MoveTo(x, main.m_rcPlot.top);
        dc->LineTo(x, main.m_rcPlot.bottom);
        dc->MoveTo(main.m_rcPlot.left, main.m_rcPlot.top);
        dc->LineTo(main.m_rcPlot.right, main.m_rcPlot.bottom);
        dc->SelectObject(old);
    };
    Snapshot clean(800, 500);
    wnd.DrawClient(&clean.dc);
    const std::vector<COLORREF> without = clean.Pixels();

    Snapshot shot(800, 500);
    c.m_bCursorMode = 1;
    c.MoveCursor(bar, y, &shot.dc);
    wnd.DrawClient(&shot.dc);  // a paint (the hover timer's) while it shows
    EXPECT_NE(shot.At(x, main.m_rcPlot.top + 5), clean.At(x, main.m_rcPlot.top + 5)) << "shown on the tool";
    c.MoveCursor(-1, -1, &shot.dc);
    // The pane titles name the bar the cursor was on: they are left out.
    std::vector<CRect> titles;
    for (const auto& pane : c.m_aPanes) {
        const CRect& r = pane->Prop().m_rcPane;
        titles.emplace_back(r.left, r.top, r.right, r.top + pane->Prop().m_nTitleHeight + 1);
    }
    int differing = 0;
    for (int py = 0; py < 500; ++py)
        for (int px = 0; px < 800; ++px) {
            const bool title = std::any_of(titles.begin(), titles.end(), [&](const CRect& r) { return r.PtInRect(CPoint(px, py)); });
            if (!title && shot.At(px, py) != without[size_t(py) * 800 + size_t(px)] && ++differing < 5)
                ADD_FAILURE() << "at " << px << "," << py;
        }
    EXPECT_EQ(differing, 0);
    c.m_paneDrawHook = nullptr;
}

TEST_F(ChartWindowTest, FiveMinuteChartLabelsDays) {
    wnd.Layer().FillBars(FiveMinuteBars(6), PicDataLayer::kMinute, 5);
    ChartOverlay& c = wnd.Chart();
    c.Reset();
    c.CalcRects();
    c.Layout();
    c.RecalcPanes();
    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    shot.bmp.SavePng(ShotPath("chart_5min.png"));
    int majors = 0;
    for (const auto& g : c.m_aGrid) majors += g.kind == 0;
    EXPECT_GE(majors, 1);  // a new day inside the view
    const CommonColorTable& colors = GetCommonVar()->Colors();
    EXPECT_GT(shot.Count(c.m_aPanes[0]->Prop().m_rcPlot, colors[CommonColor::uniPic_Rise]) +
                  shot.Count(c.m_aPanes[0]->Prop().m_rcPlot, colors[CommonColor::uniPic_Fall]),
              100);
}

TEST(ChartIntraday, OneDayWithPriceAndVolumePanes) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(700, 400);
    TestIntradayWnd wnd;
    ASSERT_TRUE(wnd.Create(&host));
    host.ShowWindow(SW_SHOW);
    std::vector<std::array<double, 4>> rows;
    for (int m = 0; m < 240; ++m) {
        const double price = 10 + 0.3 * std::sin(m / 20.0);
        rows.push_back({2401020000.0 + chart::SessionMinuteTime({}, m), price, 10 + 0.1 * std::sin(m / 40.0), 0});
    }
    wnd.Layer().FillIntraday(rows, PicDataLayer::kHistoryIntraday);
    wnd.Layer().SetPreviousClose(10.0);
    wnd.OnDataChanged();
    wnd.MoveWindow(0, 0, 640, 360);
    platform::ProcessPendingEvents();
    ChartOverlay& c = wnd.Chart();
    c.Layout();
    c.RecalcPanes();
    ASSERT_EQ(c.GetPaneCount(), 2);
    EXPECT_GT(c.m_aPanes[0]->Prop().m_nTitleHeight, 0);  // intraday panes show their titles
    EXPECT_EQ(c.GetStartIndex(), 0);
    EXPECT_EQ(c.GetEndIndex(), 240);
    // Symmetric about the previous close.
    const chart::ChartPicProp& p = c.m_aPanes[0]->Prop();
    EXPECT_NEAR(p.m_fMax - 10.0, 10.0 - p.m_fMin, 1e-9);
    Snapshot shot(640, 360);
    wnd.DrawClient(&shot.dc);
    shot.bmp.SavePng(ShotPath("chart_intraday.png"));
    int intradayMarks = 0;
    for (const auto& g : c.m_aGrid) intradayMarks += g.kind == 2;
    EXPECT_GE(intradayMarks, 1);
    const std::vector<COLORREF> before = shot.Pixels();
    c.m_bCursorMode = 1;
    c.MoveCursor(100, p.m_rcPlot.CenterPoint().y, &shot.dc);
    EXPECT_NE(shot.Pixels(), before);
    c.MoveCursor(-1, -1, &shot.dc);
    EXPECT_EQ(shot.Pixels(), before);
    wnd.DestroyWindow();
    host.DestroyWindow();
}

TEST(ChartRegistration, LayoutsMakeTheChartByName) {
    EnsureChartEnvironment();
    RegisterChartElementTypes();
    auto e = CreateElementByType("CKlineChartWnd");
    ASSERT_NE(dynamic_cast<CKlineChartWnd*>(e.get()), nullptr);
    EXPECT_EQ(e->GetTypeName(), "CKlineChartWnd");
}

}  // namespace

// The training chart window over fixture bars: what it shows and computes never reaches past
// the training clock, a step puts exactly one more bar on screen, the auto-play tick, the
// drawing file and the date-hiding rules as the window applies them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "TrainingWindowHarness.h"
#include "chart/ChartPic.h"
#include "chart/ChartTestSupport.h"
#include "chart/DlgValueBar.h"
#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "chart/TipPopups.h"
#include "common/TestPlatform.h"
#include "drawtools/KlineDrawTools.h"
#include "drawtools/ToolFile.h"
#include "drawtools/ToolSettings.h"
#include "formula/YBIndClass.h"
#include "formula_engine/KlineLight.h"
#include "foundation/Random.h"
#include "home/ProgramDir.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "protocol/Bodies.h"
#include "training/TrainingChartRules.h"
#include "training_ui/MultiItemKlinePicData.h"
#include "training_ui/MultiTrainingKlineWnd.h"
#include "training_ui/DlgTrainingBS.h"
#include "training_ui/SelStockTraining.h"
#include "training_ui/TrainingAssistWnd.h"
#include "training_ui/TrainingKlineWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/DlgTemplate.h"

namespace {

class TrainingChartWindow : public TrainingWindowTest {
protected:
    // Days 0..n-1; from `spike` on the bars jump far above everything before them, so that
    // any range or indicator that saw one of them would show it.
    void WriteSpikedDays(const std::vector<uint32_t>& dates, size_t spike) {
        std::vector<CDayItem> bars;
        for (size_t k = 0; k < dates.size(); ++k) {
            if (k < spike) {
                bars.push_back(DayBar(dates[k], int(k)));
            } else {
                const int32_t open = 40000 + 37 * int32_t(k % 7);
                bars.push_back(MakeBar(dates[k], open, 50000, 39000, open + 900, 90000));
            }
        }
        ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile)
                        .ReplaceItems(uint32_t(bars.size()), 1, "600000", bars.data()));
    }

    int32_t Shown() { return m_wnd->GetTrainingOverlay()->m_reveal.revealedCount; }

    // Every indicator value of every pane over the visible bars, against the same
    // indicator run over a buffer that holds the revealed bars and nothing else.
    void ExpectOnlyRevealedBarsComputed() { ExpectOnlyRevealedBarsComputed(*m_wnd, 5); }
    void ExpectOnlyRevealedBarsComputed(TrainingKlineWnd& wnd, int expectedPanes) {
        auto overlay = wnd.GetTrainingOverlay();
        TrainingPicData* layer = wnd.GetTrainingLayer();
        const int32_t revealed = overlay->m_reveal.revealedCount;
        ASSERT_GT(revealed, 0);
        EXPECT_EQ(layer->GetEnd(), revealed);
        EXPECT_LE(overlay->GetEndIndex(), revealed);
        EXPECT_GE(overlay->GetStartIndex(), overlay->m_reveal.dataBegin);
        std::vector<uint8_t> alone = RevealedItems(wnd);
        int panes = 0;
        for (const auto& pane : overlay->m_aPanes) {
            const chart::ChartPicProp& p = pane->Prop();
            if (!p.m_pIndicator) continue;
            ++panes;
            const CKlineLight ref = ComputedAfresh(*p.m_pIndicator, wnd, alone);
            auto compare = [&](const std::vector<CIndicatorExp>& shown,
                               const std::vector<CIndicatorExp>& expected, const char* kind) {
                ASSERT_EQ(shown.size(), expected.size());
                for (size_t k = 0; k < shown.size(); ++k) {
                    const CIndicatorExp& a = shown[k];
                    const CIndicatorExp& b = expected[k];
                    if (!a.HasValues()) {
                        EXPECT_FALSE(b.HasValues()) << p.m_strIndicatorName << " " << kind << k;
                        continue;
                    }
                    EXPECT_LT(a.m_nLast, revealed)
                        << p.m_strIndicatorName << " computed a value after the clock";
                    EXPECT_EQ(a.m_nFirst, b.m_nFirst) << p.m_strIndicatorName << " " << kind << k;
                    for (int32_t i = std::max(overlay->GetStartIndex(), a.m_nFirst);
                         i < overlay->GetEndIndex() && i <= a.m_nLast; ++i) {
                        const double x = a.m_aValues[size_t(i)], y = b.m_aValues[size_t(i)];
                        if (std::isnan(x) && std::isnan(y)) continue;
                        ASSERT_NEAR(x, y, 1e-9 * std::max(1.0, std::fabs(y)))
                            << p.m_strIndicatorName << " " << kind << k << " at bar " << i
                            << " with " << revealed << " bars revealed";
                    }
                }
            };
            compare(p.m_pIndicator->m_aExps, ref.m_aExps, "line ");
            compare(p.m_pIndicator->m_aDrawExps, ref.m_aDrawExps, "draw ");
            // The pane title writes these values as text at every bar it may show.
            for (int32_t i = overlay->GetStartIndex(); i < overlay->GetEndIndex(); ++i) {
                const auto shown = chart::TitleValues(*p.m_pIndicator, i, 39);
                const auto expected = chart::TitleValues(ref, i, 39);
                ASSERT_EQ(shown.size(), expected.size()) << p.m_strIndicatorName << " title at " << i;
                for (size_t k = 0; k < shown.size(); ++k)
                    ASSERT_EQ(shown[k].text, expected[k].text) << p.m_strIndicatorName << " title at " << i;
            }
        }
        EXPECT_EQ(panes, expectedPanes);
    }
};

TEST_F(TrainingChartWindow, EveryValueShownIsComputedFromTheRevealedBarsAlone) {
    const std::vector<uint32_t> days = Weekdays(20230102, 220);
    const size_t spike = 140;
    WriteSpikedDays(days, spike);
    CTrainingRecord record = MakeRecord(int32_t(days[120]), int32_t(days[200]));
    OpenChart(record);
    ASSERT_EQ(record.TrainStatus, kTrainStatusRunning);
    ASSERT_EQ(Shown(), 121);
    auto overlay = m_wnd->GetTrainingOverlay();
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        ExpectOnlyRevealedBarsComputed();
        if (size_t(Shown()) <= spike) {
            // The price axis and its highest mark know nothing of the jump ahead.
            const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
            EXPECT_LT(price.m_fMax, 39.0);
            EXPECT_LT(price.m_nMaxIndex, Shown());
        }
        ASSERT_TRUE(m_wnd->StepNextBar(false));
    }
    EXPECT_EQ(Shown(), 151);
    EXPECT_GT(overlay->m_aPanes.front()->Prop().m_fMax, 39.0) << "the jump, once revealed, is shown";
    EXPECT_TRUE(m_boxes.empty());
}

// Every pixel of two captures of the same size; the count of those that differ.
int DifferentPixels(const CBitmap& a, const CBitmap& b) {
    if (a.GetSize().cx != b.GetSize().cx || a.GetSize().cy != b.GetSize().cy) return -1;
    int differ = 0;
    for (int y = 0; y < a.GetSize().cy; ++y)
        for (int x = 0; x < a.GetSize().cx; ++x) differ += a.GetPixel(x, y) != b.GetPixel(x, y);
    return differ;
}

// What a chart shows at one moment: its pixels, the value panel's pixels and lines, each
// pane's title values and the tip lines of the price pane at the point looked at.
struct Screen {
    std::unique_ptr<CBitmap> chart;
    std::unique_ptr<CBitmap> panel;
    std::vector<std::string> panelLines;
    std::vector<std::string> titles;
    std::vector<std::string> tips;
};

Screen TakeScreen(CKlineChartWnd& wnd, CPoint at) {
    wnd.RedrawWindow();
    platform::ProcessPendingEvents();
    Screen s;
    s.chart = std::make_unique<CBitmap>();
    EXPECT_TRUE(platform::CaptureWindow(&wnd, *s.chart));
    chart::ChartOverlay& overlay = *wnd.GetChartOverlayPtr();
    if (chart::CDlgValueBar* panel = chart::GetValueBar(false);
        panel && panel->GetOwnerChart() == &wnd && panel->IsWindowVisible()) {
        panel->RedrawWindow();
        platform::ProcessPendingEvents();
        s.panel = std::make_unique<CBitmap>();
        EXPECT_TRUE(platform::CaptureWindow(panel, *s.panel));
        for (const auto& line : panel->Lines()) s.panelLines.push_back(line.text);
    }
    // The title shows the cursor's bar in cursor mode, else the last bar.
    const int32_t bar = overlay.m_bCursorMode ? overlay.GetCursorIndex() : overlay.GetBars()->GetLast() - 1;
    for (const auto& pane : overlay.m_aPanes) {
        const chart::ChartPicProp& p = pane->Prop();
        std::string line = p.m_strIndicatorName + ":";
        if (p.m_pIndicator && bar >= overlay.GetBars()->GetFirst() && bar < overlay.GetBars()->GetLast())
            for (const chart::TitleValue& v : chart::TitleValues(*p.m_pIndicator, bar, 39)) line += v.text;
        s.titles.push_back(line);
    }
    chart::CTipArray tips;
    if (chart::GetPaneTipText(overlay, 0, tips, at))
        for (const chart::CTipItem& t : tips) s.tips.push_back(t.text);
    return s;
}

// Every capture of two runs alike: pixels, panel lines, titles and tips.
void ExpectSameScreens(const std::vector<Screen>& plain, const std::vector<Screen>& planted) {
    ASSERT_EQ(plain.size(), planted.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "capture " << i);
        EXPECT_EQ(DifferentPixels(*plain[i].chart, *planted[i].chart), 0);
        ASSERT_EQ(plain[i].panel != nullptr, planted[i].panel != nullptr);
        if (plain[i].panel) { EXPECT_EQ(DifferentPixels(*plain[i].panel, *planted[i].panel), 0); }
        EXPECT_EQ(plain[i].panelLines, planted[i].panelLines);
        EXPECT_EQ(plain[i].titles, planted[i].titles);
        EXPECT_EQ(plain[i].tips, planted[i].tips);
    }
}

// An analysis chart ("分析走势") of a security on day bars beside the training windows: it
// holds every stored bar, the planted future too.
std::unique_ptr<CKlineChartWnd> OpenAnalysisChart(CWnd& host, const CIndSecuCode& code) {
    auto wnd = std::make_unique<CKlineChartWnd>();
    EXPECT_TRUE(wnd->Create(&host));
    wnd->MoveWindow(0, 0, 300, 300);
    wnd->SetPeriod(4, 1);
    wnd->SetSecurity(code, nullptr);
    wnd->OnDataChanged();  // the default panes: MA over the price, VOL, MACD
    wnd->AttachData();
    platform::ProcessPendingEvents();
    wnd->GetChartOverlayPtr()->Layout();
    wnd->GetChartOverlayPtr()->RecalcPanes();
    wnd->RedrawWindow();
    platform::ProcessPendingEvents();
    return wnd;
}

double PriceMax(CKlineChartWnd& wnd) {
    auto overlay = wnd.GetChartOverlayPtr();
    return overlay && !overlay->m_aPanes.empty() ? overlay->m_aPanes.front()->Prop().m_fMax : 0;
}

TEST_F(TrainingChartWindow, APriceJumpPlantedPastTheClockChangesNothingShownWithAnAnalysisChartOpen) {
    const std::vector<uint32_t> days = Weekdays(20230102, 220);
    const CIndSecuCode code(1, "600000");
    // Per step: the chart as drawn; hovered over the clock's bar (hover labels, tips) and
    // over the empty place after it; then in cursor mode (titles at the cursor, the value
    // panel) on the clock's bar and pushed past it by the mouse and the right key.
    std::vector<std::vector<Screen>> screens(2);
    std::vector<std::vector<double>> references(2);
    for (int planted = 0; planted < 2; ++planted) {
        SCOPED_TRACE(planted ? "a jump planted ten bars past the clock" : "a plain future");
        WriteSpikedDays(days, planted ? 131 : days.size());
        std::unique_ptr<CKlineChartWnd> analysis = OpenAnalysisChart(m_host, code);
        if (planted) { EXPECT_GT(PriceMax(*analysis), 39.0) << "the analysis chart shows the jump"; }
        CTrainingRecord record = MakeRecord(int32_t(days[120]), int32_t(days[200]));
        TrainingKlineWnd& wnd = OpenChart(record);
        ASSERT_EQ(Shown(), 121);
        // The chart under the mouse is the one that draws its crosshair and hover labels.
        GetCommonVar()->SetCurrentElement(&wnd);
        auto overlay = wnd.GetTrainingOverlay();
        for (int step = 0; step < 5; ++step) {
            const int32_t clock = Shown() - 1;
            references[size_t(planted)].push_back(wnd.GetTrainingLayer()->GetReferencePrice1());
            const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
            const int y = (price.m_rcPlot.top + price.m_rcPlot.bottom) / 2;
            const int onClock = overlay->IndexToX(clock), after = onClock + 40;
            std::vector<Screen>& out = screens[size_t(planted)];
            out.push_back(TakeScreen(wnd, CPoint(onClock, y)));
            for (int x : {onClock, after}) {
                wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
                out.push_back(TakeScreen(wnd, CPoint(x, y)));
            }
            // Cursor mode on the clock's bar; the mouse and the right key cannot pass it.
            wnd.OnElementKeyDown(VK_LEFT, 1, 0);
            ASSERT_TRUE(overlay->m_bCursorMode);
            ASSERT_NE(chart::GetValueBar(false), nullptr);
            EXPECT_TRUE(chart::GetValueBar(false)->IsWindowVisible());
            out.push_back(TakeScreen(wnd, CPoint(onClock, y)));
            wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(after, y));
            out.push_back(TakeScreen(wnd, CPoint(after, y)));
            wnd.OnElementKeyDown(VK_RIGHT, 3, 0);
            EXPECT_LT(overlay->GetCursorIndex(), Shown());
            out.push_back(TakeScreen(wnd, CPoint(after, y)));
            wnd.OnElementKeyDown(VK_ESCAPE, 1, 0);
            wnd.SendMessage(WM_MOUSELEAVE, 0, 0);
            ASSERT_TRUE(wnd.StepNextBar(false));
        }
        if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
        GetCommonVar()->SetCurrentElement(nullptr);
        m_wnd->DestroyWindow();
        m_wnd.reset();
        analysis->DestroyWindow();
    }
    ExpectSameScreens(screens[0], screens[1]);
    EXPECT_EQ(references[0], references[1]);
    // The dashed price line sits at the close before the clock's bar: a fixture close.
    for (double r : references[0]) EXPECT_LT(r, 39.0);
    // The value panel showed the clock's bar: a fixture price, never the jump.
    size_t panels = 0;
    for (const Screen& s : screens[1]) {
        panels += !s.panelLines.empty();
        for (const std::string& line : s.panelLines) EXPECT_EQ(line.find("40."), std::string::npos) << line;
    }
    EXPECT_GE(panels, 15u);
}

// The order dialog of the session, opened and cancelled, leaves the value panel working: the
// panel the main window owns is shown again above the main window, for the analysis chart
// and for the training chart alike.
TEST_F(TrainingChartWindow, TheValuePanelStillShowsAboveTheMainWindowAfterTheOrderDialog) {
    const std::vector<uint32_t> days = Weekdays(20230102, 140);
    WriteDays(days);
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    std::unique_ptr<CWinApp> app;
    if (!AfxGetApp()) app = std::make_unique<CWinApp>();
    AfxGetApp()->m_pMainWnd = &m_host;
    // made anew, owned by the main window as in the program
    if (chart::CDlgValueBar* earlier = chart::GetValueBar(false)) earlier->DestroyWindow();
    std::unique_ptr<CKlineChartWnd> analysis = OpenAnalysisChart(m_host, CIndSecuCode(1, "600000"));
    CTrainingRecord record = MakeRecord(int32_t(days[100]), int32_t(days[130]));
    TrainingKlineWnd& training = OpenChart(record);
    CWnd orderButtons;  // the control panel the order dialog is run from
    ASSERT_TRUE(orderButtons.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host, 0));
    auto above = [](CWnd* a, CWnd* b) {
        for (CWnd* w = a->GetWindow(GW_HWNDNEXT); w; w = w->GetWindow(GW_HWNDNEXT))
            if (w == b) return true;
        return false;
    };
    // Cursor mode on the chart shows the panel; Escape hides it again.
    auto panelShown = [&](CElementWnd& chart) {
        GetCommonVar()->SetCurrentElement(&chart);
        chart.OnElementKeyDown(VK_LEFT, 1, 0);
        chart::CDlgValueBar* panel = chart::GetValueBar(false);
        const bool shown = panel && panel->IsWindowVisible() && panel->GetOwnerChart() == &chart &&
                           above(panel, &m_host);
        chart.OnElementKeyDown(VK_ESCAPE, 1, 0);
        GetCommonVar()->SetCurrentElement(nullptr);
        return shown;
    };
    ASSERT_TRUE(panelShown(*analysis));
    ASSERT_EQ(chart::GetValueBar(false)->GetOwner(), &m_host);
    for (int kind : {kOrderSell, kOrderLongOpen}) {
        SCOPED_TRACE(TrainingOrderTitle(kind));
        CDlgTrainingBS dialog(&orderButtons);
        dialog.SetOrder(&record, kind, {10, 10, 0});
        platform::PostTask([&dialog] {
            // "取消"
            if (auto cancel = dialog.m_pLayout->GetControl(IDCANCEL)) {
                platform::InjectMouse(cancel.get(), WM_LBUTTONDOWN, 5, 5);
                platform::InjectMouse(cancel.get(), WM_LBUTTONUP, 5, 5);
            } else {
                ADD_FAILURE() << "no cancel button";
                dialog.EndDialog(IDCANCEL);
            }
        });
        ASSERT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(panelShown(*analysis));
        EXPECT_TRUE(panelShown(training));
    }
    orderButtons.DestroyWindow();
    analysis->DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
}

// A weekly chart whose clock stands on a Tuesday shows that week built from Monday and
// Tuesday only: a jump planted on the Wednesday of the same week changes nothing shown
// (bars, ranges, titles, tips, value panel) until the next step completes the week.
TEST_F(TrainingChartWindow, AWeekCutAtTheClockShowsNothingOfTheRestOfItsWeek) {
    const std::vector<uint32_t> days = Weekdays(20230102, 220);  // day k is weekday k % 5
    const CIndSecuCode code(1, "600000");
    std::vector<std::vector<Screen>> screens(2);
    for (int planted = 0; planted < 2; ++planted) {
        SCOPED_TRACE(planted ? "a jump planted on the Wednesday after the clock" : "a plain future");
        WriteSpikedDays(days, planted ? 122 : days.size());
        std::unique_ptr<CKlineChartWnd> analysis = OpenAnalysisChart(m_host, code);
        CTrainingRecord record = MakeRecord(int32_t(days[120]), int32_t(days[200]));
        TrainingKlineWnd& wnd = OpenChart(record);
        GetCommonVar()->SetCurrentElement(&wnd);
        ASSERT_TRUE(wnd.StepNextBar(false));
        ASSERT_EQ(record.EndTrainDate, int32_t(days[121])) << "the clock on a Tuesday";
        wnd.SetPeriod(4, 2);
        platform::ProcessPendingEvents();
        auto overlay = wnd.GetTrainingOverlay();
        ASSERT_EQ(wnd.GetTrainingLayer()->GetPeriod(), 2);
        const int32_t week = overlay->m_reveal.revealedCount - 1;
        CFloatDayItem shown;
        ASSERT_TRUE(wnd.GetTrainingLayer()->LoadedBar(week, shown));
        const double high = shown.m_fHigh;  // a packed record: read it out first
        EXPECT_LT(high, 39.0) << "the week holds Monday and Tuesday only";
        const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
        EXPECT_LT(price.m_fMax, 39.0);
        const int y = (price.m_rcPlot.top + price.m_rcPlot.bottom) / 2;
        const int onClock = overlay->IndexToX(week);
        std::vector<Screen>& out = screens[size_t(planted)];
        out.push_back(TakeScreen(wnd, CPoint(onClock, y)));
        wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(onClock, y));
        out.push_back(TakeScreen(wnd, CPoint(onClock, y)));
        wnd.OnElementKeyDown(VK_LEFT, 1, 0);
        // Whether the hover labels come back on top in cursor mode here depends on the
        // order of paints, not on the bars (the daily test above checks them): they are
        // taken off before the capture.
        wnd.TipOverlay()->HideLabels();
        out.push_back(TakeScreen(wnd, CPoint(onClock, y)));
        wnd.OnElementKeyDown(VK_ESCAPE, 1, 0);
        wnd.SendMessage(WM_MOUSELEAVE, 0, 0);
        // The next step completes the week, the jump with it.
        ASSERT_TRUE(wnd.StepNextBar(false));
        ASSERT_TRUE(wnd.GetTrainingLayer()->LoadedBar(week, shown));
        const double wholeHigh = shown.m_fHigh;
        if (planted) { EXPECT_GT(wholeHigh, 39.0) << "the whole week, once the clock has passed it"; }
        if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
        GetCommonVar()->SetCurrentElement(nullptr);
        m_wnd->DestroyWindow();
        m_wnd.reset();
        analysis->DestroyWindow();
    }
    ExpectSameScreens(screens[0], screens[1]);
}

// Day bars of a board's candidate: the fixture's from bar 0 on; with `planted`, from bar
// `from` on the bars jump far above everything before them and are dated a week later, so
// that a range, an indicator, a label or a date that saw one of them would show it.
void WriteCandidateDays(const std::string& code, const std::vector<uint32_t>& dates, size_t count,
                        size_t from, bool planted) {
    std::vector<CDayItem> bars;
    for (size_t k = 0; k < count; ++k) {
        const int32_t open = 10000 + 10 * int32_t(k);
        if (!planted || k < from) {
            bars.push_back(MakeBar(dates[k], open, open + 25, open - 20, open + 5, 1000 + int32_t(k)));
        } else {
            const int32_t high = 40000 + 37 * int32_t(k % 7);
            bars.push_back(MakeBar(dates[k + 5], high, high + 900, high - 900, high + 500, 90000));
        }
    }
    ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile)
                    .ReplaceItems(uint32_t(bars.size()), 1, code, bars.data()));
}

TEST_F(TrainingChartWindow, ABoardsCellsShowNothingOfTheirHiddenDaysBeforeTheChoiceWithAnAnalysisChartOpen) {
    const std::vector<uint32_t> days = Weekdays(20230102, 230);
    const size_t count = 220;
    const std::vector<std::string> codes = {"600000", "600036", "600104", "600519", "600585", "600887"};
    for (size_t i = 1; i < codes.size(); ++i) Add(1, codes[i], "股票" + std::to_string(i));
    GetSelStockSettings() = {};
    GetSelStockSettings().periods = 10;
    GetSelStockSettings().riseTenths = 25;
    wire::CandidatesReply page;
    page.total = 6;
    for (const std::string& code : codes) page.entries.push_back({1, code});
    // The first hidden bar of each cell's window, found on the plain run; the planted run
    // draws the same windows (the same seed over the same number of bars) and jumps there.
    std::vector<size_t> hiddenFrom(codes.size(), count);
    std::vector<std::vector<Screen>> screens(2);
    for (int planted = 0; planted < 2; ++planted) {
        SCOPED_TRACE(planted ? "each candidate jumps at its window's first day" : "plain futures");
        for (size_t i = 0; i < codes.size(); ++i)
            WriteCandidateDays(codes[i], days, count, hiddenFrom[i], planted != 0);
        std::unique_ptr<CKlineChartWnd> analysis = OpenAnalysisChart(m_host, CIndSecuCode(1, "600000"));
        if (planted) { EXPECT_GT(PriceMax(*analysis), 39.0) << "the analysis chart shows the jump"; }
        MultiTrainingKlineWnd board;
        ASSERT_TRUE(board.Create(&m_host));
        board.MoveWindow(0, 0, 880, 620);
        ThreadRandomEngine().seed(20240607);
        board.OnCandidates(page);
        platform::ProcessPendingEvents();
        for (int c = 0; c < MultiTrainingKlineWnd::kCells; ++c) {
            SCOPED_TRACE(codes[size_t(c)]);
            MultiKlineItemWnd& cell = *board.Cell(c);
            GetCommonVar()->SetCurrentElement(&cell);
            ASSERT_EQ(cell.Layer()->GetCode().m_strCode, codes[size_t(c)]);
            const int32_t shown = cell.GetTrainingOverlay()->m_reveal.revealedCount;
            ASSERT_GT(shown, 0);
            ASSERT_LT(size_t(shown), count) << "a window is hidden";
            if (!planted) hiddenFrom[size_t(c)] = size_t(shown);
            ASSERT_EQ(size_t(shown), hiddenFrom[size_t(c)]) << "the same window both times";
            ExpectOnlyRevealedBarsComputed(cell, 2);
            // The dashed price line and the value panel's base: the close before the last
            // bar shown.
            EXPECT_NEAR(cell.GetTrainingLayer()->GetReferencePrice1(), 10.005 + (shown - 2) / 100.0, 1e-9);
            auto overlay = cell.GetTrainingOverlay();
            const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
            EXPECT_LT(price.m_fMax, 39.0);
            const int y = (price.m_rcPlot.top + price.m_rcPlot.bottom) / 2;
            const int onLast = overlay->IndexToX(shown - 1), after = onLast + 30;
            std::vector<Screen>& out = screens[size_t(planted)];
            out.push_back(TakeScreen(cell, CPoint(onLast, y)));
            for (int x : {onLast, after}) {
                cell.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
                out.push_back(TakeScreen(cell, CPoint(x, y)));
            }
            cell.OnElementKeyDown(VK_LEFT, 1, 0);
            out.push_back(TakeScreen(cell, CPoint(onLast, y)));
            EXPECT_FALSE(out.back().panelLines.empty()) << "the value panel beside the cell";
            cell.OnElementKeyDown(VK_RIGHT, 3, 0);
            EXPECT_LT(overlay->GetCursorIndex(), shown);
            out.push_back(TakeScreen(cell, CPoint(after, y)));
            cell.OnElementKeyDown(VK_ESCAPE, 1, 0);
            cell.SendMessage(WM_MOUSELEAVE, 0, 0);
        }
        if (chart::CDlgValueBar* panel = chart::GetValueBar(false)) panel->HidePanel(0);
        GetCommonVar()->SetCurrentElement(nullptr);
        board.RedrawWindow();
        platform::ProcessPendingEvents();
        auto whole = std::make_unique<CBitmap>();
        ASSERT_TRUE(platform::CaptureWindow(&board, *whole));
        screens[size_t(planted)].push_back(Screen{std::move(whole), {}, {}, {}, {}});
        // Chosen and revealed, the planted cells show their jump.
        board.OnCellNotify(MultiKlineItemWnd::kReleased, 0);
        board.OnBoardCommand(MultiTrainingKlineWnd::kRevealId);
        if (planted) {
            for (int c = 0; c < MultiTrainingKlineWnd::kCells; ++c)
                EXPECT_GT(board.Cell(c)->GetTrainingOverlay()->m_aPanes.front()->Prop().m_fMax, 39.0) << c;
        }
        board.DetachData();
        board.DestroyWindow();
        analysis->DestroyWindow();
    }
    ExpectSameScreens(screens[0], screens[1]);
    GetSelStockSettings() = {};
}

TEST_F(TrainingChartWindow, ABoardThatHidesDatesAndNamesWritesNeitherInItsCells) {
    // The set-up page hid both: every text a cell puts on the screen - its chart and axis,
    // the hover labels, the value panel that follows it, the tips - names no security and
    // no day of its bars, an analysis chart of one of them open beside the board.
    const std::vector<uint32_t> days = Weekdays(20230102, 230);
    const size_t count = 220;
    const std::vector<std::string> codes = {"600000", "600036", "600104", "600519", "600585", "600887"};
    for (size_t i = 1; i < codes.size(); ++i) Add(1, codes[i], "股票" + std::to_string(i));
    for (const std::string& code : codes) WriteCandidateDays(code, days, count, count, false);
    GetSelStockSettings() = {};
    GetSelStockSettings().periods = 10;
    GetSelStockSettings().hideDate = true;
    GetSelStockSettings().hideName = true;
    wire::CandidatesReply page;
    page.total = 6;
    for (const std::string& code : codes) page.entries.push_back({1, code});
    std::unique_ptr<CKlineChartWnd> analysis = OpenAnalysisChart(m_host, CIndSecuCode(1, "600036"));
    analysis->OnElementKeyDown(VK_LEFT, 1, 0);
    analysis->RedrawWindow();
    platform::ProcessPendingEvents();
    ASSERT_NE(chart::GetValueBar(false), nullptr);
    EXPECT_EQ(chart::GetValueBar(false)->m_strTitle, "股票1") << "the analysis chart's panel names it";
    analysis->OnElementKeyDown(VK_ESCAPE, 1, 0);

    std::vector<std::string> shown;
    platform::SetShownTextWatch([&](const std::string& text) { shown.push_back(text); });
    MultiTrainingKlineWnd board;
    ASSERT_TRUE(board.Create(&m_host));
    board.MoveWindow(0, 0, 880, 620);
    // Windows drawn with history before them (an unseeded draw may open on the first bar).
    ThreadRandomEngine().seed(20240607);
    board.OnCandidates(page);
    platform::ProcessPendingEvents();
    for (int c = 0; c < MultiTrainingKlineWnd::kCells; ++c) {
        MultiKlineItemWnd& cell = *board.Cell(c);
        GetCommonVar()->SetCurrentElement(&cell);
        auto overlay = cell.GetTrainingOverlay();
        const int32_t last = overlay->m_reveal.revealedCount - 1;
        ASSERT_GT(last, 0);
        const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
        const CPoint at(overlay->IndexToX(last), (price.m_rcPlot.top + price.m_rcPlot.bottom) / 2);
        cell.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        EXPECT_FALSE(cell.TipOverlay()->m_timeLayer.IsShown());
        cell.OnElementKeyDown(VK_LEFT, 1, 0);
        chart::CDlgValueBar* panel = chart::GetValueBar(false);
        ASSERT_TRUE(panel && panel->IsWindowVisible() && panel->GetOwnerChart() == &cell);
        cell.RedrawWindow();
        panel->RedrawWindow();
        platform::ProcessPendingEvents();
        EXPECT_EQ(panel->m_strTitle, chart::CDlgValueBar::kPlainCaption);
        ASSERT_GE(panel->Lines().size(), 2u);
        EXPECT_EQ(panel->Lines()[1].text, kConcealedText);
        cell.OnElementKeyDown(VK_ESCAPE, 1, 0);
        cell.SendMessage(WM_MOUSELEAVE, 0, 0);
    }
    GetCommonVar()->SetCurrentElement(nullptr);
    board.RedrawWindow();
    platform::ProcessPendingEvents();
    platform::SetShownTextWatch({});
    ASSERT_GT(shown.size(), 50u);
    // The names, the codes, a year opening a date, a day as the value panel writes it.
    std::set<std::string> needles = {"股票"};
    needles.insert(codes.begin(), codes.end());
    for (uint32_t d : days) {
        for (const char* after : {"/", ".", "-", "年"}) needles.insert(std::to_string(d / 10000) + after);
        char monthDay[16];
        std::snprintf(monthDay, sizeof monthDay, "%02u/%02u", d / 100 % 100, d % 100);
        needles.insert(monthDay);
    }
    for (const std::string& text : shown)
        for (const std::string& needle : needles)
            if (text.find(needle) != std::string::npos) ADD_FAILURE() << "shown: " << text << "  <- " << needle;
    board.DetachData();
    board.DestroyWindow();
    analysis->DestroyWindow();
    GetSelStockSettings() = {};
}

// The pixels of a colour in one bar's column of the price pane, from above its high to below
// its low (read from the loaded bars, revealed or not).
int PixelsInColumn(TrainingKlineWnd& wnd, int32_t bar, COLORREF colour) {
    wnd.RedrawWindow();
    platform::ProcessPendingEvents();
    auto overlay = wnd.GetTrainingOverlay();
    const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
    CFloatDayItem item;
    if (!wnd.GetTrainingLayer()->LoadedBar(bar, item)) return -1;
    CClientDC dc(&wnd);
    const int x = overlay->IndexToX(bar);
    int count = 0;
    for (int y = price.PriceToY(item.m_fHigh, true) - 2; y <= price.PriceToY(item.m_fLow, true) + 2; ++y)
        count += dc.GetPixel(x, y) == colour;
    return count;
}

// The colour the clock's bar is drawn in (its upper shadow: every fixture bar rises).
COLORREF CandleColour(TrainingKlineWnd& wnd) {
    wnd.RedrawWindow();
    platform::ProcessPendingEvents();
    auto overlay = wnd.GetTrainingOverlay();
    const int32_t bar = overlay->m_reveal.revealedCount - 1;
    const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
    CClientDC dc(&wnd);
    return dc.GetPixel(overlay->IndexToX(bar),
                       price.PriceToY(wnd.GetTrainingLayer()->GetHigh(bar), true) + 1);
}

TEST_F(TrainingChartWindow, TheStepKeyOverTheChartRevealsTheNextBar) {
    const std::vector<uint32_t> days = Weekdays(20230102, 140);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[100]), int32_t(days[130]));
    OpenChart(record);
    const int32_t before = Shown();
    EXPECT_EQ(m_wnd->OnElementKeyDown(kStepKey, 1, 0), 1);
    EXPECT_EQ(Shown(), before + 1);
    EXPECT_EQ(record.EndTrainDate, int32_t(days[101]));
    EXPECT_EQ(m_wnd->OnElementKeyDown(kStepKey, 3, 0), 1) << "three gathered presses";
    EXPECT_EQ(Shown(), before + 4);
    // Other keys stay the chart's: they reveal nothing.
    m_wnd->OnElementKeyDown(VK_LEFT, 1, 0);
    m_wnd->OnElementKeyDown(VK_RIGHT, 1, 0);
    EXPECT_EQ(Shown(), before + 4);
    EXPECT_EQ(record.EndTrainDate, int32_t(days[104]));
}

// PgUp, PgDn and the Ctrl paging keys are the analysis chart's: a training chart keeps its
// security and its range, even with a group of securities to step through.
TEST_F(TrainingChartWindow, PageKeysAndCtrlPanningLeaveTheSessionAlone) {
    const std::vector<uint32_t> days = Weekdays(20230102, 300);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[250]), int32_t(days[290]));
    OpenChart(record);
    auto overlay = m_wnd->GetTrainingOverlay();
    overlay->SetVisibleCount(40);
    overlay->Layout();
    overlay->GetTimeScale().Shift(-30);
    overlay->ClampRange();
    const CIndSecuCode code = m_wnd->GetDataLayer()->GetCode();
    CSecurity self, other;
    self.SetCode(code);
    other.SetCode(CIndSecuCode(1, "600036"));
    m_wnd->m_group.m_members = {&self, &other};
    const int32_t revealed = Shown(), start = overlay->GetStartIndex(), end = overlay->GetEndIndex();
    ASSERT_LT(end, revealed);
    for (UINT key : {VK_NEXT, VK_PRIOR}) {
        m_wnd->OnElementKeyDown(key, 1, 0);
        EXPECT_EQ(m_wnd->GetDataLayer()->GetCode(), code) << key;
    }
    platform::InjectKey(VK_CONTROL, "", MK_CONTROL, true, m_wnd.get());  // held down
    for (UINT key : {VK_END, VK_NEXT, VK_RIGHT, VK_HOME, VK_PRIOR}) {
        m_wnd->OnElementKeyDown(key, 1, 0);
        EXPECT_EQ(overlay->GetStartIndex(), start) << key;
        EXPECT_EQ(overlay->GetEndIndex(), end) << key;
    }
    platform::InjectKey(VK_CONTROL, "", 0, false, m_wnd.get());
    EXPECT_EQ(Shown(), revealed);
    EXPECT_EQ(m_wnd->GetDataLayer()->GetCode(), code);
    m_wnd->m_group.m_members.clear();
}

TEST_F(TrainingChartWindow, AStepPutsOneMoreBarOnScreen) {
    const std::vector<uint32_t> days = Weekdays(20230102, 140);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[100]), int32_t(days[130]));
    OpenChart(record);
    const int32_t before = Shown();
    ASSERT_LT(before - m_wnd->GetTrainingOverlay()->m_reveal.dataBegin, 100) << "the view is not full";
    const COLORREF candle = CandleColour(*m_wnd);
    ASSERT_NE(candle, GetCommonVar()->Colors()[CommonColor::uniPic_BackGround]);
    EXPECT_GT(PixelsInColumn(*m_wnd, before - 1, candle), 2) << "the clock's bar is drawn";
    EXPECT_EQ(PixelsInColumn(*m_wnd, before, candle), 0) << "the next bar is not drawn yet";
    ASSERT_TRUE(m_wnd->StepNextBar(false));
    EXPECT_EQ(Shown(), before + 1);
    EXPECT_EQ(m_wnd->GetTrainingOverlay()->GetEndIndex(), before + 1);
    EXPECT_GT(PixelsInColumn(*m_wnd, before, candle), 2) << "the revealed bar is drawn";
    EXPECT_EQ(PixelsInColumn(*m_wnd, before + 1, candle), 0) << "and nothing after it";
    EXPECT_EQ(record.EndTrainDate, int32_t(days[101]));
    EXPECT_EQ(m_panel.quotes.back(), int64_t(days[101]));
}

TEST_F(TrainingChartWindow, ScrolledBackTheStepWaitsUntilTheViewIsBackAtTheClock) {
    const std::vector<uint32_t> days = Weekdays(20230102, 300);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[250]), int32_t(days[290]));
    OpenChart(record);
    auto overlay = m_wnd->GetTrainingOverlay();
    overlay->SetVisibleCount(20);
    overlay->Layout();
    const int32_t revealed = Shown();
    EXPECT_EQ(overlay->GetEndIndex(), revealed);
    overlay->GetTimeScale().Shift(-30);
    overlay->ClampRange();
    EXPECT_LT(overlay->GetEndIndex(), revealed);
    EXPECT_FALSE(m_wnd->StepNextBar(false));
    EXPECT_EQ(Shown(), revealed);
    m_wnd->ScrollToLastBar();
    EXPECT_EQ(overlay->GetEndIndex(), revealed);
    EXPECT_TRUE(m_wnd->StepNextBar(false));
    EXPECT_EQ(overlay->GetEndIndex(), revealed + 1);
    // However far the range is pushed, it ends at the clock.
    overlay->SetStartIndex(revealed + 50);
    overlay->ClampRange();
    EXPECT_LE(overlay->GetEndIndex(), Shown());
    EXPECT_EQ(overlay->GetStartIndex(), Shown() - 2);
}

TEST_F(TrainingChartWindow, AutoPlayTickStepsAndStopsAtTheEndWithOneMessage) {
    const std::vector<uint32_t> days = Weekdays(20230102, 100);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[90]), int32_t(days[92]));
    OpenChart(record);
    m_wnd->StartAutoPlayTimer();
    EXPECT_TRUE(m_wnd->IsAutoPlayTimerSet());
    auto tick = [&] { m_wnd->SendMessage(WM_TIMER, kAutoPlayTimerId, 0); };
    tick();
    tick();
    EXPECT_EQ(record.EndTrainDate, int32_t(days[92]));
    EXPECT_EQ(m_panel.stops, 0);
    tick();  // the period is over
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(m_panel.stops, 1);
    tick();  // a late tick: no second message
    EXPECT_EQ(m_boxes, std::vector<std::string>{"训练周期结束"});
    // Without a panel the tick that moves nothing stops its own timer.
    m_wnd->SetPanel(nullptr);
    m_wnd->StartAutoPlayTimer();
    tick();
    EXPECT_FALSE(m_wnd->IsAutoPlayTimerSet());
}

TEST_F(TrainingChartWindow, HiddenDatesKeepTipsAndTimeLabelsOffUntilTheEnd) {
    const std::vector<uint32_t> days = Weekdays(20230102, 100);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[90]), int32_t(days[91]));
    record.hideDate = 1;
    record.TrainingDate = 20240305;
    record.TrainingTime = 93015;
    OpenChart(record);
    auto overlay = m_wnd->GetTrainingOverlay();
    auto tip = std::dynamic_pointer_cast<chart::PicTipOverlay>(m_wnd->GetTipOverlay());
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->IsTipEnabled());
    m_wnd->RedrawWindow();
    platform::ProcessPendingEvents();
    EXPECT_FALSE(overlay->m_flags.drawLabels);
    EXPECT_EQ(m_wnd->GetToolFilePath(),
              GetAppInfo()->GetProgramDir() + "Data/Tools/trainRecord_20240305_93015_1_600000_4001.xml");
    ASSERT_TRUE(m_wnd->StepNextBar(false));
    EXPECT_FALSE(m_wnd->StepNextBar(false));  // the end of the period
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_TRUE(tip->IsTipEnabled());
    EXPECT_EQ(m_wnd->GetToolFilePath(), "toolerr.xml");
    // A session showing its dates has tips from the start.
    record.hideDate = 0;
    record.TrainStatus = kTrainStatusRunning;
    EXPECT_TRUE(tip->IsTipEnabled());
}

TEST_F(TrainingChartWindow, ToolsDrawnInASessionAreKeptInTheSessionsFile) {
    InstallKlineDrawTools();  // as the program does at start-up
    struct Uninstall {
        ~Uninstall() { chart::SetDrawToolOverlayFactory(nullptr); }
    } uninstall;
    GetToolSettings() = ToolSettings{};
    GetCommonVar()->m_nDragFlag = 0;
    const std::vector<uint32_t> days = Weekdays(20230102, 120);
    WriteDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[90]), int32_t(days[110]));
    record.TrainingDate = 20240305;
    record.TrainingTime = 93015;
    const std::string dir = GetAppInfo()->GetProgramDir() + "Data/Tools/";
    const std::string session = dir + "trainRecord_20240305_93015_1_600000_4001.xml";
    auto tools = [this] { return std::dynamic_pointer_cast<KlineDrawToolOverlay>(m_wnd->GetDrawToolOverlay()); };

    OpenChart(record);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(tools()) << "the installed tools hold the training chart's slot";
    EXPECT_EQ(tools()->Tools().GetToolFilePath(), session);
    // A trend line drawn with the window's own mouse handlers.
    KlineDrawChart& chart = tools()->DrawChart();
    const int32_t first = chart.GetFirstVisibleIndex();
    const CRect pane = chart.GetPaneRect(0, std::string());
    const CPoint a(chart.IndexToX(first + 5), pane.bottom - 40), b(chart.IndexToX(first + 30), pane.top + 40);
    EXPECT_EQ(m_wnd->OnLayoutCommand(UINT(49995 + 11), 0), 1);
    m_wnd->OnElementLButtonDown(0, a.x, a.y);
    m_wnd->OnElementMouseMove(1, b.x, b.y);
    m_wnd->OnElementLButtonUp(0, b.x, b.y);
    ASSERT_EQ(tools()->Tools().Tools().size(), 1u);
    std::vector<std::shared_ptr<CRecRgnLines>> saved;
    EXPECT_EQ(LoadToolFile(session, saved), ToolFileLoad::Ok);
    EXPECT_EQ(saved.size(), 1u) << "the line is in the session's file";
    EXPECT_FALSE(std::filesystem::exists(dir + "1_600000_4001.xml")) << "not in the security's";

    // The session opened again shows its line.
    m_wnd->DestroyWindow();
    m_wnd.reset();
    OpenChart(record);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(tools());
    m_wnd->RedrawWindow();
    EXPECT_EQ(tools()->Tools().Tools().size(), 1u);

    // Once the session has ended its chart keeps drawings in "toolerr.xml" beside the program.
    record.TrainStatus = kTrainStatusEnded;
    EXPECT_EQ(tools()->Tools().GetToolFilePath(), GetAppInfo()->GetProgramDir() + "toolerr.xml");
}

TEST_F(TrainingChartWindow, TheWindowIsMadeByTheLayoutFactory) {
    RegisterTrainingChartTypes();
    std::unique_ptr<CElementWnd> made = CreateElementByType("TrainingKlineWnd");
    ASSERT_NE(dynamic_cast<TrainingKlineWnd*>(made.get()), nullptr);
    EXPECT_EQ(made->GetTypeName(), "TrainingKlineWnd");
}

}  // namespace

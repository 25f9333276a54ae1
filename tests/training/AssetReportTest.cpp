// The training asset report: its statistics column over the newest session's period, the
// curve's points (also in narrow panes, and in the workspace as shipped on a 1024 x 700
// screen), the details tab of the session chosen in the report list (texts, wheel, title
// clicks, tips), the fold mark folding the pane by the split that holds it and kept off the
// tabs, and a screenshot of both tabs.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ReviewWindowSupport.h"
#include "TrainingLayoutHost.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailGrid.h"
#include "training_ui/TrainingDetailAndBenefitWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/layout/LayoutCutter.h"

namespace {

constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kLossColour = RGB(92, 255, 38);

std::shared_ptr<CTrainingRecord> Session(int32_t date, double capital, double final, int trades = 0) {
    auto r = std::make_shared<CTrainingRecord>();
    r->TrainingDate = date;
    r->InitCapital = capital;
    r->TrainStatus = kTrainStatusEnded;
    r->assets = {{20150105, capital}, {20150106, final}};
    for (int i = 0; i < trades; ++i) {
        TradeDetailItem t;
        t.TradeDate = 20150105 + i;
        t.opdir = 1;
        t.bsdir = i % 2 ? -1 : 1;
        t.TradePrice = 10 + i;
        t.vol = 100;
        t.GainLoss = i % 2 ? 50.0 * i : 0;
        t.comment = i == 1 ? "放量突破" : "";
        r->trades.push_back(t);
    }
    return r;
}

// The runs of ink in the row of x numbers under the chart, left to right, after the caption.
std::vector<std::pair<int, int>> NumberRuns(TrainingDetailAndBenefitWnd& report) {
    CClientDC dc(&report);
    const CRect& chart = report.m_rcChart;
    const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
    std::vector<std::pair<int, int>> runs;
    for (int x = chart.left + 11; x < chart.right; ++x) {
        bool ink = false;
        for (int y = chart.bottom + 9; y < chart.bottom + 19 && !ink; ++y) ink = dc.GetPixel(x, y) != back;
        if (!ink) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

struct AssetReportTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    HostWnd host;
    TrainingDetailAndBenefitWnd report;

    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        host.Create(960, 420);
        ASSERT_TRUE(report.Create(&host));
        host.ShowWindow(SW_SHOW);
        report.MoveWindow(0, 0, 940, 400);
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        report.DestroyWindow();
        host.DestroyWindow();
    }
    void Attach() {
        report.AttachData();
        report.RecalcLayout();
    }
    std::string Cell(size_t row, size_t column) {
        return static_cast<TradeDetailField&>(*report.m_grid.m_rows.at(row)->m_cells.at(column)).m_strText;
    }
    void ClickTab(const CRect& tab) { report.OnElementLButtonUp(0, tab.CenterPoint().x, tab.CenterPoint().y); }
};

TEST_F(AssetReportTest, StatisticsOfTheNewestSessionsWeek) {
    // Monday 5 January 2015 to Friday the 9th; a session of the week before does not count.
    list->records = {Session(20141229, 1000000, 1300000), Session(20150105, 1000000, 1030000),
                     Session(20150107, 1000000, 1000000), Session(20150109, 500000, 490000)};
    Attach();
    EXPECT_EQ(report.StatisticText(10), "3") << "训练次数";
    EXPECT_EQ(report.StatisticText(11), "1盈");
    EXPECT_EQ(report.StatisticText(13), "1亏") << "the session at its capital is neither";
    EXPECT_EQ(report.StatisticText(8), "+20000.0") << "盈利";
    EXPECT_EQ(report.StatisticColour(8), kRed);
    EXPECT_EQ(report.StatisticText(9), "+0.8%") << "20,000 over 2,500,000 of capital";
    EXPECT_EQ(report.StatisticText(14), "+3.00%") << "最大盈利";
    EXPECT_EQ(report.StatisticText(15), "-2.00%") << "最大亏损, of the half-million session's own capital";
    EXPECT_EQ(report.StatisticColour(15), kLossColour);
    EXPECT_EQ(report.StatisticText(7), "2520000.0") << "总资产 is filled with the total";
    ASSERT_EQ(report.m_finalAssets.size(), 4u) << "the curve shows every session";
    EXPECT_EQ(report.m_signs, (std::vector<int>{1, 1, 0, -1})) << "the dots follow the list's 盈, 平 and 亏";

    // 年: the 2014 session joins.
    report.SendMessage(WM_COMMAND, TrainingDetailAndBenefitWnd::kFirstPeriodId + 2, 0);
    EXPECT_EQ(report.m_nPeriod, 2);
    EXPECT_EQ(report.StatisticText(10), "3") << "2014 is another year";
    report.SendMessage(WM_COMMAND, TrainingDetailAndBenefitWnd::kFirstPeriodId + 1, 0);
    EXPECT_EQ(report.StatisticText(10), "3");
}

TEST_F(AssetReportTest, NothingIsDrawnBeforeTheFirstSession) {
    LoadProgramSkin();  // the separator's colour is not the background's
    Attach();
    EXPECT_TRUE(report.m_finalAssets.empty());
    EXPECT_EQ(report.StatisticText(10), "");
    report.RedrawWindow();
    platform::ProcessPendingEvents();
    CClientDC dc(&report);
    const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
    const CRect& c = report.m_rcContent;
    EXPECT_EQ(dc.GetPixel(c.right - 175, c.top + 100), back) << "no separator without statistics";
    EXPECT_EQ(dc.GetPixel(c.left + 35, c.top + 100), back) << "no axis without assets";
}

TEST_F(AssetReportTest, ASingleSessionAtItsCapitalIsNeitherGainNorLoss) {
    list->records = {Session(20150105, 1000000, 1000000)};
    Attach();
    EXPECT_EQ(report.StatisticText(11), "0盈");
    EXPECT_EQ(report.StatisticText(13), "0亏");
    EXPECT_EQ(report.StatisticText(15), "0.00%");
    EXPECT_EQ(report.StatisticColour(15), kLossColour);
    EXPECT_EQ(report.StatisticText(8), "0.0") << "no sign on nothing";
    EXPECT_EQ(report.PointX(0, 1), report.m_rcChart.left + 35);
    EXPECT_NEAR(report.m_fMin, 800000, 0.01);
    EXPECT_NEAR(report.m_fMax, 1050000, 0.01);
}

TEST_F(AssetReportTest, ADamagedSessionWithoutCapitalDividesNothing) {
    list->records = {Session(20150105, 0, 800000), Session(20150106, 1000000, 1100000)};
    Attach();
    EXPECT_EQ(report.StatisticText(9), "+10.0%");
    EXPECT_EQ(report.StatisticText(11), "1盈");
    EXPECT_EQ(report.StatisticText(13), "0亏") << "no capital, no return: neither";
    EXPECT_EQ(report.StatisticText(15), "0.00%");
}

TEST(AssetReport, PointsTakeTheColourOfTheResultTheListShows) {
    const struct {
        double capital, end;
        COLORREF colour;
        const char* why;
    } cases[] = {
        {500000, 900000, kRed, "half a million grown to 900,000 gained, though below the usual million"},
        {1000000, 1000000, kFlatResultColour, "at its capital"},
        {1000000, 1000000.005, kFlatResultColour, "within a cent"},
        {1000000, 1000030, kFlatResultColour, "30 yuan: the list prints 0.00 % and 平"},
        {1000000, 999970, kFlatResultColour, "30 yuan less: 0.00 % and 平 too"},
        {1000000, 1000100, kRed, "0.01 %"},
        {1000000, 990000, RGB(77, 255, 77), "a loss"},
    };
    for (const auto& c : cases) {
        const auto session = Session(20150105, c.capital, c.end);
        EXPECT_EQ(TrainingDetailAndBenefitWnd::PointColour(RecordResultSign(*session)), c.colour) << c.why;
    }
}

TEST_F(AssetReportTest, PointsSpreadOverTheChartLessTheRightAxis) {
    list->records = {Session(20150105, 1000000, 1010000), Session(20150105, 1000000, 990000),
                     Session(20150105, 1000000, 1020000)};
    Attach();
    const int wc = report.m_rcChart.Width() - 70;
    EXPECT_EQ(report.PointX(0, 3), report.m_rcChart.left + 35);
    EXPECT_EQ(report.PointX(2, 3), report.m_rcChart.left + 35 + (wc - 85));
}

// However narrow the pane, the chart's points and their numbers run from left to right on
// the plot between the two axes: the room around the points, the right axis and then the
// statistics column give way first, and only a pane without room even then shows no point.
// The fold mark keeps off the tabs, so 交易明细 reads whole; a click on it goes to the mark,
// and with no split to fold by, the pane stays whole.
TEST_F(AssetReportTest, NarrowPanesKeepTheChartInOrderAndTheMarkOffTheTabs) {
    list->records = {Session(20150105, 1000000, 1080000), Session(20150106, 1000000, 960000),
                     Session(20150107, 1000000, 1000000), Session(20150108, 1000000, 1120000)};
    const size_t n = list->records.size();
    const COLORREF dots[] = {kRed, RGB(77, 255, 77), kFlatResultColour};
    const COLORREF axisText = RGB(143, 183, 216);
    const struct {
        int width;
        bool points;
    } cases[] = {{940, true}, {500, true}, {420, true}, {415, true}, {400, true},
                 {300, true}, {200, true}, {100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.width << " wide");
        report.MoveWindow(0, 0, c.width, 400);
        Attach();
        report.RedrawWindow();
        platform::ProcessPendingEvents();
        CClientDC dc(&report);
        const CRect& chart = report.m_rcChart;
        const int plotRight = report.m_rightAxis.m_rcValue.left;
        EXPECT_EQ(report.PointSpan() >= 0, c.points);
        // The dots: only between the axes, never over the percent labels.
        int dotPixels = 0;
        for (int y = chart.top; y <= chart.bottom; ++y)
            for (int x = report.m_rcContent.left; x < chart.right; ++x)
                if (std::find(std::begin(dots), std::end(dots), dc.GetPixel(x, y)) != std::end(dots)) {
                    ++dotPixels;
                    EXPECT_TRUE(x >= chart.left && x < plotRight) << "a dot's pixel at x " << x;
                }
        EXPECT_EQ(dotPixels > 0, c.points);
        // The numbers under the points: from the first point's to the last's, left to right.
        const int firstLabel = report.PointX(0, n);
        const int lastLabelEnd = report.PointX(n - 1, n) + 10;
        for (int y = chart.bottom + 9; y < chart.bottom + 19; ++y)
            for (int x = chart.left + 11; x < chart.right; ++x)
                if (dc.GetPixel(x, y) == axisText) {
                    EXPECT_TRUE(c.points && x >= firstLabel && x <= lastLabelEnd) << "a number's pixel at x " << x;
                }
        if (c.points) {
            for (size_t i = 1; i < n; ++i) EXPECT_GT(report.PointX(i, n), report.PointX(i - 1, n));
            EXPECT_EQ(dc.GetPixel(report.PointX(n - 1, n),
                                  report.m_leftAxis.ValueToPixel(report.m_finalAssets[n - 1], true)),
                      kRed)
                << "the last point's dot";
        }
        // The fold mark: in the pane and off 交易明细; a click on it does not turn the tab,
        // and without a split to fold by it leaves the pane whole.
        EXPECT_GE(report.m_rcToggle.left, report.m_rcContent.left);
        EXPECT_LE(report.m_rcToggle.right, report.m_rcContent.right);
        for (int y = report.m_rcTab2.top; y < report.m_rcTab2.bottom; ++y)
            for (int x = report.m_rcTab2.left; x < report.m_rcTab2.right; ++x)
                EXPECT_NE(dc.GetPixel(x, y), RGB(195, 195, 195)) << "the fold mark over 交易明细 at x " << x;
        const CPoint mark = report.m_rcToggle.CenterPoint();
        report.OnElementLButtonUp(0, mark.x, mark.y);
        EXPECT_EQ(report.m_nTab, 1);
        EXPECT_FALSE(report.m_bCollapsed) << "no split to fold by: the pane is not blanked";
    }
}

// More sessions than numbers fit under the chart: a number is left out where it would run
// into the one before, so those shown stand apart, the first one always among them.
TEST_F(AssetReportTest, ManySessionsNumberEveryFewPoints) {
    for (int i = 0; i < 40; ++i) list->records.push_back(Session(20150105, 1000000, 990000 + 1000 * (i % 5)));
    report.MoveWindow(0, 0, 600, 400);
    Attach();
    report.RedrawWindow();
    platform::ProcessPendingEvents();
    CClientDC dc(&report);
    const std::vector<size_t> shown = report.ShownPointLabels(&dc, 40);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.size(), 40u);
    EXPECT_EQ(shown.front(), 0u);
    const auto runs = NumberRuns(report);
    auto inkAt = [&](int x) {
        return std::any_of(runs.begin(), runs.end(), [x](const auto& r) { return r.first <= x && x <= r.second; });
    };
    for (size_t k = 0; k < shown.size(); ++k) {
        const int centre = report.PointX(shown[k], 40) + 5;
        bool drawn = false;
        for (int x = centre - 2; x <= centre + 2; ++x) drawn = drawn || inkAt(x);
        EXPECT_TRUE(drawn) << "number " << shown[k] + 1;
        if (k == 0) continue;
        // Between two numbers shown, a gap of background.
        int gap = 0, widest = 0;
        for (int x = report.PointX(shown[k - 1], 40) + 5; x <= centre; ++x) {
            gap = inkAt(x) ? 0 : gap + 1;
            widest = std::max(widest, gap);
        }
        EXPECT_GE(widest, 2) << "numbers " << shown[k - 1] + 1 << " and " << shown[k] + 1 << " run together";
    }
}

TEST_F(AssetReportTest, DetailsTabShowsTheChosenSession) {
    list->records = {Session(20150105, 1000000, 1010000, 30)};
    Attach();
    list->Select(0);  // a click in the list
    ClickTab(report.m_rcTab2);
    EXPECT_EQ(report.m_nTab, 2);
    CRect buttonRect;
    report.m_periodButtons[0]->GetWindowRect(&buttonRect);
    EXPECT_TRUE(buttonRect.IsRectEmpty()) << "the period buttons leave with their tab";
    ASSERT_FALSE(report.m_grid.m_rows.empty());
    EXPECT_EQ(Cell(0, 0), "20150105");
    EXPECT_EQ(Cell(0, 1), "多开");
    EXPECT_EQ(Cell(0, 5), "-");
    EXPECT_EQ(Cell(1, 5), "50.00");
    EXPECT_EQ(Cell(1, 9), "放量突破");

    // The wheel: two rows per -240, never past the last full page.
    report.OnElementMouseWheel(0, -240, 10, 100);
    EXPECT_EQ(report.m_grid.m_nTopRow, 2);
    EXPECT_EQ(Cell(0, 0), "20150107");
    for (int i = 0; i < 20; ++i) report.OnElementMouseWheel(0, -240, 10, 100);
    EXPECT_EQ(report.m_grid.m_nTopRow, report.m_grid.m_nMaxTopRow);
    EXPECT_LT(report.m_grid.m_nMaxTopRow, 30);
    report.OnElementMouseWheel(0, 4800, 10, 100);  // forty rows up: the top
    EXPECT_EQ(report.m_grid.m_nTopRow, 0);

    // The reason's tip, none over an empty reason (cells know their place once painted).
    report.RedrawWindow();
    platform::ProcessPendingEvents();
    std::vector<std::string> tips;
    const CRect reason = report.m_grid.m_rows[1]->m_cells[9]->m_rect;
    EXPECT_EQ(report.GetTipText(reason.CenterPoint().x, reason.CenterPoint().y, tips), 1);
    EXPECT_EQ(tips, (std::vector<std::string>{"放量突破"}));
    const CRect empty = report.m_grid.m_rows[0]->m_cells[9]->m_rect;
    EXPECT_EQ(report.GetTipText(empty.CenterPoint().x, empty.CenterPoint().y, tips), 0);

    // The 盈亏 title: red, then green; the rows keep the journal's order.
    const CRect title = report.m_grid.TitleRect(5);
    report.OnElementLButtonUp(0, title.CenterPoint().x, title.CenterPoint().y);
    EXPECT_EQ(report.m_grid.m_titles[5]->m_nSort, 1);
    report.OnElementLButtonUp(0, title.CenterPoint().x, title.CenterPoint().y);
    EXPECT_EQ(report.m_grid.m_titles[5]->m_nSort, -1);
    EXPECT_EQ(Cell(0, 0), "20150105");

    ClickTab(report.m_rcTab1);
    EXPECT_EQ(report.m_nTab, 1);
    report.m_periodButtons[0]->GetWindowRect(&buttonRect);
    EXPECT_FALSE(buttonRect.IsRectEmpty());
}

// The details tab shows the session chosen in the list, also when the choice was made
// elsewhere: a new session becomes the choice when it starts, a start-up reads it back. The
// layout's record stands in only while the list has no choice; without either, the details
// are empty.
TEST_F(AssetReportTest, DetailsFollowTheListsChoice) {
    list->records = {Session(20150105, 1000000, 1010000, 3), Session(20150106, 1000000, 990000, 5)};
    list->Select(1);  // read back at start-up
    Attach();
    EXPECT_EQ(report.m_pRecord, list->records[1].get());
    list->Select(0);  // a click in the list
    ClickTab(report.m_rcTab2);
    EXPECT_EQ(report.m_grid.m_nRowCount, 3);

    list->records.push_back(Session(20150107, 1000000, 1000000, 2));  // a new session
    list->Select(2);
    for (int tab : {2, 1}) {
        SCOPED_TRACE(tab);
        if (tab == 1) {
            list->Select(1);
            ClickTab(report.m_rcTab1);
        }
        Attach();
        EXPECT_EQ(report.m_pRecord, list->records[size_t(list->GetSelected())].get());
        if (tab == 2) {
            EXPECT_EQ(report.m_grid.m_nRowCount, 2);
            ASSERT_EQ(report.m_grid.m_rows.size(), 2u);
        }
    }
    ClickTab(report.m_rcTab2);
    EXPECT_EQ(report.m_grid.m_nRowCount, 5);

    list->Select(-1);  // no choice, no layout's record: nothing beside a list without a highlight
    EXPECT_EQ(report.m_pRecord, nullptr);
    EXPECT_EQ(report.m_grid.m_nRowCount, 0);
    EXPECT_TRUE(report.m_grid.m_rows.empty());

    report.SetContextObject(list->records[0].get());  // the layout's record
    Attach();
    EXPECT_EQ(report.m_pRecord, list->records[0].get());
    list->Select(2);
    EXPECT_EQ(report.m_pRecord, list->records[2].get()) << "the list's choice leads";
    CTrainingRecord stray;  // not one of the list's sessions: never shown
    report.SetContextObject(&stray);
    list->Select(-1);
    EXPECT_EQ(report.m_pRecord, nullptr);
}

TEST_F(AssetReportTest, ASessionWithoutTradesGivesTitlesOnly) {
    list->records = {Session(20150105, 1000000, 1000000, 0)};
    Attach();
    list->Select(0);
    ClickTab(report.m_rcTab2);
    EXPECT_TRUE(report.m_grid.m_rows.empty());
    EXPECT_EQ(report.m_grid.m_nRowCount, 0);
}

TEST_F(AssetReportTest, Screenshots) {
    LoadProgramSkin();
    list->records = {Session(20150105, 1000000, 1000000, 6), Session(20150106, 1000000, 1080000),
                     Session(20150107, 1000000, 960000),     Session(20150108, 1000000, 1120000),
                     Session(20150109, 500000, 900000)};
    Attach();
    report.RedrawWindow();
    platform::ProcessPendingEvents();
    const std::string chart = (dir.Path() / "asset-report.png").string();
    ASSERT_TRUE(platform::SaveWindowScreenshot(&report, chart));
    if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(chart, std::string(keep) + "/asset-report.png",
                                   std::filesystem::copy_options::overwrite_existing);
    CClientDC dc(&report);
    // The dots: the newest red, half a million grown to 900,000; the session at its
    // capital neither red nor green but 平's colour, as the list beside it says; the loss
    // green.
    const size_t n = report.m_finalAssets.size();
    auto dot = [&](size_t i) {
        return dc.GetPixel(report.PointX(i, n), report.m_leftAxis.ValueToPixel(report.m_finalAssets[i], true));
    };
    EXPECT_EQ(dot(n - 1), kRed);
    EXPECT_EQ(dot(0), kFlatResultColour);
    EXPECT_EQ(dot(2), RGB(77, 255, 77));
    // The win/loss bar: blue for the losses on the left, red for the wins.
    const CRect& c = report.m_rcContent;
    EXPECT_EQ(dc.GetPixel(c.right - 170, c.top + 64), RGB(77, 166, 255));
    EXPECT_EQ(dc.GetPixel(c.right - 10, c.top + 64), kRed);
    // The percent axis marks its ticks, and a dashed line runs across the chart at each.
    const std::vector<int>& rows = report.m_leftAxis.m_aGridRows;
    ASSERT_GE(rows.size(), 2u);
    for (int row : rows) {
        EXPECT_GT(row, report.m_rcChart.top);
        EXPECT_LT(row, report.m_rcChart.bottom);
        int dashes = 0;
        for (int dx = 0; dx < 40; ++dx) dashes += dc.GetPixel(report.m_rcChart.left + 120 + dx, row) == RGB(58, 85, 112);
        EXPECT_GE(dashes, 10) << "row " << row;
    }

    list->Select(0);
    ClickTab(report.m_rcTab2);
    report.RedrawWindow();
    platform::ProcessPendingEvents();
    const std::string details = (dir.Path() / "asset-details.png").string();
    ASSERT_TRUE(platform::SaveWindowScreenshot(&report, details));
    if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(details, std::string(keep) + "/asset-details.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// The report under another pane of its workspace: the fold mark folds it to a strip at the
// bottom and unfolds it to half the view, always to the same places.
TEST(AssetReportFold, TheMarkFoldsAndUnfoldsThroughTheSplitter) {
    EnsurePlatform();
    GetCommonVar()->LoadColours();
    RegisterTrainingElementTypes();
    constexpr int kViewHeight = 700;
    TrainingLayoutHost view(900, kViewHeight);
    CLayoutManager& root = view.Root();
    ASSERT_TRUE(root.CreateLeafWindow("CElementWnd"));
    ASSERT_TRUE(root.SplitLeaf(0, "TrainingDetailAndBenefitWnd", 3));
    view.RecalcLayout();
    auto* report = dynamic_cast<TrainingDetailAndBenefitWnd*>(root.m_pSecond->m_pWnd);
    ASSERT_NE(report, nullptr);
    const int bottom = view.Place(report).bottom;
    auto pressMark = [&] {
        const CPoint mark = report->m_rcToggle.CenterPoint();
        report->OnElementLButtonUp(0, mark.x, mark.y);
        platform::ProcessPendingEvents();
    };
    struct Places {
        CRect report, upper;
    };
    auto places = [&] { return Places{view.Place(report), view.Place(root.m_pFirst->m_pWnd)}; };

    pressMark();
    EXPECT_TRUE(report->m_bCollapsed);
    const Places folded = places();
    EXPECT_EQ(folded.report.bottom, bottom) << "folded towards the bottom";
    EXPECT_LE(folded.report.Height(), TrainingDetailAndBenefitWnd::kCollapsedHeight);
    EXPECT_GT(folded.report.Height(), 0);
    EXPECT_GT(folded.upper.Height(), kViewHeight - 40) << "the pane above takes the room";

    pressMark();
    EXPECT_FALSE(report->m_bCollapsed);
    const Places unfolded = places();
    EXPECT_EQ(unfolded.report.bottom, bottom);
    // Half the view's height, plus the six pixels above it where the cutter starts.
    EXPECT_NEAR(unfolded.upper.bottom, bottom - kViewHeight / 2 - 6, 10);
    EXPECT_NEAR(unfolded.report.Height(), kViewHeight / 2, 10);

    pressMark();
    const Places foldedAgain = places();
    pressMark();
    const Places unfoldedAgain = places();
    EXPECT_EQ(foldedAgain.report, folded.report);
    EXPECT_EQ(foldedAgain.upper, folded.upper);
    EXPECT_EQ(unfoldedAgain.report, unfolded.report);
    EXPECT_EQ(unfoldedAgain.upper, unfolded.upper);
}

// The training workspace on a 1024 x 700 screen: the main window's client area less its
// menu bar and status bar (32 px each).
constexpr int kSmallViewWidth = 1024;
constexpr int kSmallViewHeight = 700 - 32 - 32;

std::string ShippedTrainingLayout() {
    std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/resources/layout/training.xlay", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Leaf(const char* type, int uuid) {
    return "<Split Type=\"0\"><Element wndtype=\"" + std::string(type) + "\" uuid=\"" + std::to_string(uuid) +
           "\" TopBorder=\"1\" LeftBorder=\"1\" RightBorder=\"1\" BottomBorder=\"1\"/></Split>";
}

// A split: style 1 side by side, 0 one above the other.
std::string Split(int style, int first, int second, const std::string& a, const std::string& b) {
    return "<Split Type=\"1\" Style=\"" + std::to_string(style) + "\" StyleEx=\"0\" LeftSize=\"" +
           std::to_string(first) + "\" RightSize=\"" + std::to_string(second) + "\" SplitCtrl=\"2\" SideVisible=\"0\">" +
           a + b + "</Split>";
}

std::string View(const std::string& split) {
    return "<?xml version=\"1.0\"?><view><ViewProp bThinSplitter=\"0\" nChartStyle=\"0\"/>" + split + "</view>";
}

// A training workspace as the program lays it out: a layout file's text in a view, with
// four sessions ended.
struct TrainingWorkspace {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    std::unique_ptr<TrainingLayoutHost> view;
    TrainingDetailAndBenefitWnd* report = nullptr;

    explicit TrainingWorkspace(const std::string& layout, int width = kSmallViewWidth, int height = kSmallViewHeight) {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        RegisterTrainingElementTypes();
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        list->records = {Session(20150105, 1000000, 1080000), Session(20150106, 1000000, 960000),
                         Session(20150107, 1000000, 1000000), Session(20150108, 1000000, 1120000)};
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        view = std::make_unique<TrainingLayoutHost>(width, height, "training");
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(layout.c_str()), tinyxml2::XML_SUCCESS);
        view->Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
        view->Root().Load(doc.RootElement());
        view->RecalcLayout();
        view->Root().AttachAll();
        report = dynamic_cast<TrainingDetailAndBenefitWnd*>(view->Root().FindLeafById(2));
        Paint();
    }
    ~TrainingWorkspace() {
        view.reset();
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }
    void Paint() {
        platform::ProcessPendingEvents();
        if (report) report->RedrawWindow();
        platform::ProcessPendingEvents();
    }
    void PressMark() {
        const CPoint mark = report->m_rcToggle.CenterPoint();
        report->OnElementLButtonUp(0, mark.x, mark.y);
        Paint();
    }
    // Every divider of the layout (its cutter's window) and every pane, in tree order, with
    // the node whose it is.
    struct Place {
        const CLayoutManager* node;
        CRect rect;
        bool operator==(const Place&) const = default;
    };
    std::vector<Place> Places() {
        std::vector<Place> places;
        std::function<void(CLayoutManager&)> walk = [&](CLayoutManager& node) {
            if (node.IsLeaf()) {
                places.push_back({&node, node.m_pWnd ? view->Place(node.m_pWnd) : CRect()});
                return;
            }
            places.push_back({&node, view->Place(node.m_pCutter)});
            walk(*node.m_pFirst);
            walk(*node.m_pSecond);
        };
        walk(view->Root());
        return places;
    }
    bool MarkShown() {
        CClientDC dc(report);
        for (int y = report->m_rcToggle.top; y < report->m_rcToggle.bottom; ++y)
            for (int x = report->m_rcToggle.left; x < report->m_rcToggle.right; ++x)
                if (dc.GetPixel(x, y) == RGB(195, 195, 195)) return true;
        return false;
    }
};

// The mark folds the pane to its strip by the divider of the split that holds it (beside the
// training centre as shipped: to a strip at its right edge), and unfolds it: every divider
// of the workspace goes back where it was, fold after fold. The same in layouts a user keeps:
// one saved by an earlier version after its folds had pushed the divider, the pane under the
// centre, the pane on the left and on top. No divider moves where no split can fold the
// pane, and the pane stays whole.
TEST(AssetReportFold, FoldingTwiceLeavesEveryDividerWhereItWas) {
    const std::string shipped = ShippedTrainingLayout();
    std::string drifted = shipped;
    const std::string sizes = "LeftSize=\"1200\" RightSize=\"700\"";
    ASSERT_NE(drifted.find(sizes), std::string::npos);
    drifted.replace(drifted.find(sizes), sizes.size(), "LeftSize=\"705\" RightSize=\"309\"");
    const std::string centre = Leaf("AnalysisAndTrainingWnd", 1), pane = Leaf("TrainingDetailAndBenefitWnd", 2),
                      list = Leaf("TrainingReportWnd", 3);
    const struct {
        const char* layout;
        std::string text;
        bool folds;
    } cases[] = {
        {"as shipped", shipped, true},
        {"saved by the earlier version", drifted, true},
        {"under the centre", View(Split(0, 640, 300, Split(0, 400, 240, centre, pane), list)), true},
        {"left of the centre", View(Split(0, 640, 300, Split(1, 700, 1200, pane, centre), list)), true},
        {"above the list", View(Split(1, 600, 400, centre, Split(0, 300, 300, pane, list))), true},
        {"alone", View(pane), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        TrainingWorkspace w(c.text);
        ASSERT_NE(w.report, nullptr);
        CLayoutManager* node = w.report->m_pLayoutNode;
        const CLayoutManager* split = node->m_pParent;
        const bool sideways = split && split->GetOrientation() == 1;
        const bool second = split && split->m_pSecond == node;
        auto extent = [&](const CRect& r) { return sideways ? r.Width() : r.Height(); };
        auto outerEdge = [&](const CRect& r) {
            return second ? (sideways ? r.right : r.bottom) : (sideways ? r.left : r.top);
        };
        const auto before = w.Places();
        const CRect shown = w.view->Place(w.report);
        ASSERT_GT(extent(shown), 4 * TrainingDetailAndBenefitWnd::kCollapsedHeight);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(testing::Message() << "fold " << round);
            w.PressMark();
            const CRect folded = w.view->Place(w.report);
            if (c.folds) {
                EXPECT_TRUE(w.report->m_bCollapsed);
                EXPECT_EQ(extent(folded), TrainingDetailAndBenefitWnd::kCollapsedHeight) << "folded to its strip";
                EXPECT_EQ(outerEdge(folded), outerEdge(shown)) << "the strip stays at the pane's outer edge";
                // Only the divider of the pane's own split moved, and its two sides: every
                // other divider and pane stays.
                const auto now = w.Places();
                ASSERT_EQ(now.size(), before.size());
                for (size_t i = 0; i < now.size(); ++i) {
                    const CLayoutManager* who = now[i].node;
                    if (who != split && who != split->m_pFirst && who != split->m_pSecond) {
                        EXPECT_EQ(now[i].rect, before[i].rect) << "place " << i;
                    }
                }
                CRect buttons;
                w.report->m_periodButtons[0]->GetWindowRect(&buttons);
                EXPECT_TRUE(buttons.IsRectEmpty()) << "a folded pane shows no period buttons";
            } else {
                EXPECT_FALSE(w.report->m_bCollapsed) << "nothing to fold by: not blanked";
                EXPECT_EQ(w.Places(), before);
            }
            EXPECT_TRUE(w.MarkShown()) << "the mark stays in sight to unfold";
            w.PressMark();
            EXPECT_FALSE(w.report->m_bCollapsed);
            EXPECT_EQ(w.Places(), before) << "unfolded, every divider is back in its place";
            CRect buttons;
            w.report->m_periodButtons[0]->GetWindowRect(&buttons);
            EXPECT_EQ(!buttons.IsRectEmpty(), w.report->m_fit.statistics) << "the period buttons are back";
        }
    }
}

// A strip dragged open by its divider shows its content again instead of staying blank, and
// a workspace kept with the pane folded opens with it folded; the mark unfolds it.
TEST(AssetReportFold, AStripDraggedOpenShowsItsContent) {
    TrainingWorkspace w(ShippedTrainingLayout());
    ASSERT_NE(w.report, nullptr);
    CLayoutManager* split = w.report->m_pLayoutNode->m_pParent;
    w.PressMark();
    ASSERT_TRUE(w.report->m_bCollapsed);
    CRect cutter = w.view->Place(split->m_pCutter);
    cutter.OffsetRect(-500, 0);
    split->MoveSplitter(cutter);
    w.Paint();
    EXPECT_FALSE(w.report->m_bCollapsed);
    EXPECT_GT(w.report->PointSpan(), 0);
    CRect buttons;
    w.report->m_periodButtons[0]->GetWindowRect(&buttons);
    EXPECT_FALSE(buttons.IsRectEmpty());

    std::string saved = ShippedTrainingLayout();
    const std::string sizes = "LeftSize=\"1200\" RightSize=\"700\"";
    saved.replace(saved.find(sizes), sizes.size(), "LeftSize=\"986\" RightSize=\"28\"");
    TrainingWorkspace kept(saved);
    ASSERT_NE(kept.report, nullptr);
    EXPECT_EQ(kept.view->Place(kept.report).Width(), TrainingDetailAndBenefitWnd::kCollapsedHeight);
    EXPECT_TRUE(kept.report->m_bCollapsed);
    EXPECT_TRUE(kept.MarkShown());
    kept.PressMark();
    EXPECT_FALSE(kept.report->m_bCollapsed);
    EXPECT_NEAR(kept.view->Place(kept.report).Width(), kSmallViewWidth / 2, 10) << "half the view";
}

// On a 1024 x 700 screen the shipped workspace gives the asset report a narrow pane: the
// chart still shows every point and its number, left to right and apart, and so it does in
// the layout an earlier version saved after its folds had made the pane narrower still.
TEST(AssetReportChart, TheShippedWorkspaceAt1024ShowsEveryPointAndNumber) {
    std::string drifted = ShippedTrainingLayout();
    const std::string sizes = "LeftSize=\"1200\" RightSize=\"700\"";
    drifted.replace(drifted.find(sizes), sizes.size(), "LeftSize=\"705\" RightSize=\"309\"");
    for (const std::string& layout : {ShippedTrainingLayout(), drifted}) {
        TrainingWorkspace w(layout);
        TrainingDetailAndBenefitWnd* report = w.report;
        ASSERT_NE(report, nullptr);
        SCOPED_TRACE(testing::Message() << "pane " << w.view->Place(report).Width() << " wide");
        const size_t n = report->m_finalAssets.size();
        ASSERT_EQ(n, 4u);
        CClientDC dc(report);
        const CRect& chart = report->m_rcChart;
        const int plotRight = report->m_rightAxis.m_rcValue.left;
        // The dots: each in its colour at its place, between the axes, apart from the next.
        const COLORREF colours[] = {kRed, RGB(77, 255, 77), kFlatResultColour, kRed};
        for (size_t i = 0; i < n; ++i) {
            const int x = report->PointX(i, n);
            EXPECT_EQ(dc.GetPixel(x, report->m_leftAxis.ValueToPixel(report->m_finalAssets[i], true)), colours[i])
                << "point " << i + 1;
            EXPECT_GE(x - 6, chart.left);
            EXPECT_LT(x + 6, plotRight);
            if (i > 0) {
                EXPECT_GE(x - report->PointX(i - 1, n), 12) << "dots " << i << " and " << i + 1 << " overlap";
            }
        }
        // The numbers: one run of ink per point, left to right, each under its point.
        EXPECT_EQ(report->ShownPointLabels(&dc, n), (std::vector<size_t>{0, 1, 2, 3}));
        const auto runs = NumberRuns(*report);
        ASSERT_EQ(runs.size(), n) << "one number per point, none run into another";
        for (size_t i = 0; i < n; ++i) {
            const int centre = report->PointX(i, n) + 5;
            EXPECT_LE(runs[i].first, centre) << "number " << i + 1;
            EXPECT_GE(runs[i].second, centre - 1) << "number " << i + 1;
        }
    }
}

// The statistics column shows its figures whole in the workspace as shipped, on the screens
// traders use: ten sessions of a week, 176,459.60 up in all, read 10176459.6 under 总资产
// and +176459.6 under 盈利, every digit inside the column. Figures wider than the column
// (a file with sessions of a hundred billion) widen it, and the chart gives way.
TEST(AssetReportChart, TheStatisticsShowTheirFiguresWhole) {
    const struct Screen {
        int width, height;
    } everyScreen[] = {{1600, 1000}, {1366, 768}, {1024, 700}}, wide[] = {{1600, 1000}, {1366, 768}};
    const struct {
        const char* sessions;
        double capital, lastFinal;
        const char* total;
        const char* profit;
        std::vector<Screen> screens;
        bool widened;
    } cases[] = {
        {"ten of a million", 1e6, 1176459.6, "10176459.6", "+176459.6", {std::begin(everyScreen), std::end(everyScreen)},
         false},
        {"ten of a hundred billion", 1e11, 117645900000.6, "1017645900000.6", "+17645900000.6",
         {std::begin(wide), std::end(wide)}, true},
    };
    for (const auto& c : cases) {
        for (const Screen& screen : c.screens) {
            // The main window's client area less its menu bar and status bar.
            TrainingWorkspace w(ShippedTrainingLayout(), screen.width, screen.height - 32 - 32);
            TrainingDetailAndBenefitWnd* report = w.report;
            ASSERT_NE(report, nullptr);
            SCOPED_TRACE(testing::Message() << c.sessions << ", " << screen.width << " x " << screen.height
                                            << ", pane " << w.view->Place(report).Width() << " wide");
            w.list->records.clear();
            for (int i = 0; i < 10; ++i)
                w.list->records.push_back(Session(20150105 + i / 2, c.capital, i == 9 ? c.lastFinal : c.capital));
            w.view->Root().AttachAll();
            w.Paint();
            ASSERT_EQ(report->StatisticText(7), c.total);
            ASSERT_EQ(report->StatisticText(8), c.profit);
            ASSERT_TRUE(report->m_fit.statistics) << "the column is shown";
            const CRect& content = report->m_rcContent;
            const int column = content.right - report->m_nStatColumn;  // its dividing line
            EXPECT_EQ(report->m_nStatColumn > TrainingDetailAndBenefitWnd::kStatColumnWidth, c.widened);
            EXPECT_LT(report->m_rcChart.right, column) << "the chart keeps off the column";
            CClientDC dc(report);
            const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
            for (int item : {7, 8, 9, 14, 15}) {
                const StaticEx& value = *report->m_items[size_t(item)];
                CFont* old = dc.SelectObject(value.m_pFont);
                const int width = dc.GetTextExtent(value.m_strText).cx;
                dc.SelectObject(old);
                EXPECT_LE(width, value.m_rect.Width()) << value.m_strText << " fits its place";
                EXPECT_GT(value.m_rect.left, column) << value.m_strText;
                EXPECT_LE(value.m_rect.right, content.right) << value.m_strText;
                // Clear of its label.
                const StaticEx& label = *report->m_items[size_t(item == 14 ? 5 : item == 15 ? 6 : item - 7)];
                old = dc.SelectObject(label.m_pFont);
                EXPECT_GE(value.m_rect.left, label.m_rect.left + dc.GetTextExtent(label.m_strText).cx)
                    << label.m_strText;
                dc.SelectObject(old);
                // The ink: up to the figure's last digit, not cut at its place's edge.
                int rightmost = -1;
                for (int y = value.m_rect.top; y < value.m_rect.bottom; ++y)
                    for (int x = value.m_rect.left; x < content.right; ++x)
                        if (dc.GetPixel(x, y) != back) rightmost = std::max(rightmost, x);
                EXPECT_GE(rightmost, value.m_rect.left + width - 4) << value.m_strText << " drawn whole";
            }
        }
    }
}

}  // namespace

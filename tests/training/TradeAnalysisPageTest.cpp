// The trade-analysis page of the training centre: the introduction without a session, the
// summary of one (counts, success rate, best and worst trade, period texts), zeros for a
// session without closing trades, hidden dates and name while a session runs (the index's
// legend then names no market), the preview's trade arrows kept on its plot, and its
// buttons: 查看详细 opens the session, 再来一局 refuses while any session runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ReviewWindowSupport.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training/TradeAnalysis.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/BackTraceWnd.h"
#include "training_ui/TradeDetailGrid.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "marketdata/Security.h"
#include "training_ui/TradeAnyalysisData.h"
#include "training_ui/TradeAnalysisCharts.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinScroll.h"
#include "ui/draw/DrawHelpers.h"

namespace {

constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kGreen = RGB(77, 255, 77);

TradeDetailItem Closing(int32_t date, double gain, double percent) {
    TradeDetailItem t;
    t.TradeDate = date;
    t.opdir = 1;
    t.bsdir = -1;
    t.GainLoss = gain;
    t.GLPercent = percent;
    t.praise = gain > 0 ? 1 : -1;
    return t;
}

std::shared_ptr<CTrainingRecord> Session(std::vector<TradeDetailItem> trades, int status = kTrainStatusEnded) {
    auto r = std::make_shared<CTrainingRecord>();
    r->code = CIndSecuCode(1, "600036");
    r->InitCapital = 1000000;
    r->StartDate = 20141201;
    r->BeginTrainDate = 20150105;
    r->EndTrainDate = 20150630;
    r->TrainDays = 120;
    r->TrainStatus = status;
    TradeDetailItem open;
    open.TradeDate = 20150105;
    open.opdir = 1;
    open.bsdir = 1;
    r->trades.push_back(open);
    for (auto& t : trades) r->trades.push_back(t);
    return r;
}

// A session's security and its exchange's index, named as the data centre names them.
struct SecurityAndIndex {
    CSecurity security, index;
    SecurityAndIndex(const CIndSecuCode& code, const char* name, const CIndSecuCode& indexCode, const char* indexName) {
        security.SetCode(code);
        security.SetName(name);
        index.SetCode(indexCode);
        index.SetName(indexName);
    }
};

struct AnalysisPageTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    HostWnd host;
    TradeAnalysisWnd page;
    std::vector<std::string> boxes;

    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        host.Create(560, 720);
        ASSERT_TRUE(page.Create(&host));
        host.ShowWindow(SW_SHOW);
        page.MoveWindow(0, 0, 540, 700);
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        page.m_pData->m_pSecurity = nullptr;
        page.m_pData->m_pIndex = nullptr;
        SetMessageBoxHook(nullptr);
        SetTrainingSessionOpener(nullptr);
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        page.DestroyWindow();
        host.DestroyWindow();
    }
    void Show(const std::shared_ptr<CTrainingRecord>& record) {
        if (std::find(list->records.begin(), list->records.end(), record) == list->records.end())
            list->records.push_back(record);
        page.SetContextObject(record.get());
        page.DetachData();
        page.AttachData();
    }
    // The same-period panel painted over these ratios of a security and its index (which the
    // page holds only while the test does: TearDown lets go of them).
    void PaintSamePeriod(SecurityAndIndex& pair, const std::vector<double>& asset,
                         const std::vector<double>& indexRatios) {
        TradeAnyalysisData& data = *page.m_pData;
        data.m_pSecurity = &pair.security;
        data.m_pIndex = &pair.index;
        data.m_ratios.asset = asset;
        data.m_ratios.index = indexRatios;
        data.m_ratios.dates.assign(asset.size(), 20150105);
        page.OnIndexRatios();
        page.RedrawWindow();
        platform::ProcessPendingEvents();
    }
    std::string Text(int item) { return page.ItemText(item); }
    bool Visible(int button) { return page.m_buttons[size_t(button)]->IsWindowVisible(); }
};

TEST_F(AnalysisPageTest, IntroducesTheTrainingWithoutASession) {
    page.AttachData();
    EXPECT_FALSE(page.m_bShowing);
    EXPECT_FALSE(Visible(0));
    EXPECT_FALSE(Visible(1));
    EXPECT_TRUE(Visible(2)) << "马上来一局";
    ASSERT_EQ(page.m_paragraphs.size(), 3u);
    EXPECT_EQ(page.m_paragraphs[0], "    工欲善其事，必先利其器！");
}

TEST_F(AnalysisPageTest, SumsUpASession) {
    Show(Session({Closing(20150210, 1200, 0.12), Closing(20150310, -300, -0.03), Closing(20150410, 450, 0.045)}));
    EXPECT_TRUE(page.m_bShowing);
    EXPECT_TRUE(Visible(0));
    EXPECT_TRUE(Visible(1));
    EXPECT_FALSE(Visible(2));
    EXPECT_EQ(Text(TradeAnalysisWnd::kTrades), "3笔");
    EXPECT_EQ(Text(TradeAnalysisWnd::kWins), "2盈");
    EXPECT_EQ(Text(TradeAnalysisWnd::kLosses), "1亏");
    EXPECT_EQ(Text(TradeAnalysisWnd::kSuccessRate), "66.7%");
    EXPECT_EQ(Text(TradeAnalysisWnd::kBest), "1200.00 (+12.00%)");
    EXPECT_EQ(page.ItemColour(TradeAnalysisWnd::kBest), kRed);
    EXPECT_EQ(Text(TradeAnalysisWnd::kWorst), "-300.00 (-3.00%)");
    EXPECT_EQ(page.ItemColour(TradeAnalysisWnd::kWorst), kGreen);
    EXPECT_EQ(Text(TradeAnalysisWnd::kDays), "120");
    EXPECT_EQ(Text(TradeAnalysisWnd::kPeriod), "2015. 1.5-2015. 6.30");
    EXPECT_EQ(Text(TradeAnalysisWnd::kDateRange), "2015.1.5-2015.6.30");
    // The counts are laid out after their texts: the wins follow the slash.
    EXPECT_GT(page.m_items[TradeAnalysisWnd::kWins]->m_rect.left, page.m_items[8]->m_rect.left);
    EXPECT_GT(page.m_items[TradeAnalysisWnd::kLosses]->m_rect.left, page.m_items[TradeAnalysisWnd::kWins]->m_rect.left);
}

TEST_F(AnalysisPageTest, ASessionWithoutClosingTradesShowsItsOwnZeros) {
    Show(Session({Closing(20150210, 1200, 0.12), Closing(20150310, -300, -0.03)}));
    EXPECT_EQ(Text(TradeAnalysisWnd::kTrades), "2笔");
    auto none = Session({});
    none->TrainDays = 15;
    Show(none);
    EXPECT_EQ(Text(TradeAnalysisWnd::kTrades), "0笔") << "not the previous session's count";
    EXPECT_EQ(Text(TradeAnalysisWnd::kWins), "0盈");
    EXPECT_EQ(Text(TradeAnalysisWnd::kLosses), "0亏");
    EXPECT_EQ(Text(TradeAnalysisWnd::kSuccessRate), "0.0%");
    EXPECT_EQ(Text(TradeAnalysisWnd::kBest), "0.00 (0.00%)") << "no minus sign on nothing";
    EXPECT_EQ(Text(TradeAnalysisWnd::kWorst), "0.00 (0.00%)");
    EXPECT_EQ(Text(TradeAnalysisWnd::kDays), "15");
}

TEST_F(AnalysisPageTest, AllTradesWonLeaveTheWorstAtZeroInGreen) {
    Show(Session({Closing(20150210, 100, 0.01), Closing(20150310, 200, 0.02)}));
    EXPECT_EQ(Text(TradeAnalysisWnd::kSuccessRate), "100.0%");
    EXPECT_EQ(Text(TradeAnalysisWnd::kWorst), "0.00 (0.00%)");
    EXPECT_EQ(page.ItemColour(TradeAnalysisWnd::kWorst), kGreen);
    EXPECT_EQ(Text(TradeAnalysisWnd::kBest), "200.00 (+2.00%)");
}

TEST_F(AnalysisPageTest, DatesAndNameStayHiddenWhileTheSessionRuns) {
    auto running = Session({}, kTrainStatusRunning);
    running->hideDate = 1;
    running->hideName = 1;
    Show(running);
    EXPECT_EQ(Text(TradeAnalysisWnd::kPeriod), "--");
    EXPECT_EQ(Text(TradeAnalysisWnd::kDateRange), "--");
    EXPECT_EQ(page.SecurityLegend(), "--");
    running->TrainStatus = kTrainStatusEnded;
    page.FillStatistics();
    EXPECT_EQ(Text(TradeAnalysisWnd::kDateRange), "2015.1.5-2015.6.30");
}

// Where the page drew a legend's text: '#' for every pixel off the panel's background,
// row by row, over the columns of the box inside the client area.
std::string Ink(const CDC& dc, const CRect& box, int right, COLORREF back) {
    std::string ink;
    for (int y = box.top; y < box.bottom; ++y, ink += '\n')
        for (int x = box.left; x < std::min(box.right, right); ++x) ink += dc.GetPixel(x, y) == back ? '.' : '#';
    return ink;
}

// Text drawn alone on a bare canvas of the box's size, in the font, colour and alignment
// given: its ink as Ink reads it, over the columns left of `right` (box coordinates).
std::string InkOfText(const std::string& text, const CRect& box, int right, CFont* font, COLORREF colour, UINT align,
                      COLORREF back) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, box.Width(), box.Height());
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    CRect all(0, 0, box.Width(), box.Height());
    dc.FillSolidRect(&all, back);
    CFont* oldFont = dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.DrawText(text, &all, align | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
    const std::string ink = Ink(dc, all, right, back);
    dc.SelectObject(oldBmp);
    return ink;
}

// The same text as a legend draws it (font, colour, place in its box) on a bare canvas.
std::string LegendInk(const std::string& text, const CRect& box, int right, COLORREF back) {
    return InkOfText(text, box, right - box.left, GetCommonVar()->GetFont(CommonVar::kFontSong14), RGB(141, 183, 216),
                     DT_LEFT, back);
}

// A session that hides its security hides the exchange too: the index's legend gives no
// name (that of Shenzhen's index would halve the candidates) until the session ends, when
// both legends name theirs. Hiding the dates alone keeps the index's name. The lines are
// drawn alike whatever the legends say.
TEST_F(AnalysisPageTest, AHiddenSessionsLegendNamesNoMarketUntilItEnds) {
    SecurityAndIndex shenzhen(CIndSecuCode(2, "000002"), "万 科A", CIndSecuCode(2, "399001"), "深证成指");
    const struct {
        const char* name;
        int hideDate, hideName, status;
        const char *securityLegend, *indexLegend;
    } cases[] = {
        {"name hidden, running", 0, 1, kTrainStatusRunning, "--", "大盘指数"},
        {"all hidden, running", 1, 1, kTrainStatusRunning, "--", "大盘指数"},
        {"all hidden, ended", 1, 1, kTrainStatusEnded, "万科A", "深证成指"},
        {"dates hidden, running", 1, 0, kTrainStatusRunning, "万科A", "深证成指"},
        {"nothing hidden, running", 0, 0, kTrainStatusRunning, "万科A", "深证成指"},
    };
    const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
    std::string plotInk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Session({Closing(20150210, 350, 0.035)}, c.status);
        record->code = shenzhen.security.GetCode();
        record->security = &shenzhen.security;
        record->hideDate = c.hideDate;
        record->hideName = c.hideName;
        Show(record);
        PaintSamePeriod(shenzhen, {1.0, 1.01, 1.035, 1.02}, {1.0, 0.99, 1.004, 1.012});
        const SamePeriodAnalysisOverlay& panel = *page.m_pSamePeriod;
        const int A = panel.m_rcArea.right, T = panel.m_rcArea.top;
        CRect client;
        page.GetClientRect(&client);
        CClientDC dc(&page);
        const CRect securityBox(A - 137, T, A - 72, T + 15), indexBox(A - 54, T, A + 11, T + 15);
        const std::string drawn = Ink(dc, indexBox, client.right, back);
        EXPECT_EQ(drawn, LegendInk(c.indexLegend, indexBox, client.right, back));
        const std::string other = c.indexLegend == std::string("大盘指数") ? "深证成指" : "大盘指数";
        EXPECT_NE(drawn, LegendInk(other, indexBox, client.right, back));
        EXPECT_EQ(Ink(dc, securityBox, client.right, back), LegendInk(c.securityLegend, securityBox, client.right, back));
        const std::string plot = Ink(dc, panel.m_rcPlot, client.right, back);
        EXPECT_NE(plot.find('#'), std::string::npos) << "the lines are drawn";
        if (plotInk.empty()) plotInk = plot;
        EXPECT_EQ(plot, plotInk) << "the figures do not depend on the legends";
    }
}

// One trade reads the same money on every page: in the review, in the journal and on this
// page, in the session that made it and after the record file was read back (which keeps the
// figures to the thousandth). A loss of -7055.285 as computed lands a hair beyond the half;
// read back from the file, a hair short of it.
TEST_F(AnalysisPageTest, OneTradeReadsTheSameMoneyOnEveryPageBeforeAndAfterTheFile) {
    TradeDetailItem close = Closing(20150210, std::nextafter(-7055.285, -1e9), -0.0705);
    close.TradePrice = 9.87;
    close.vol = 10000;
    close.Turnover = std::nextafter(98700.125, 1e9);
    close.commit = std::nextafter(29.6105, 0.0);
    auto live = Session({close});
    list->records = {live};
    ASSERT_TRUE(list->Save());
    CTotalTrainingRecord again(list->GetFilePath());
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.records.size(), 1u);
    std::shared_ptr<CTrainingRecord> read = again.records[0];
    ASSERT_NE(read->trades.back().GainLoss, live->trades.back().GainLoss) << "the file kept the thousandth";

    CBackTraceWnd review;
    ASSERT_TRUE(review.Create(&host));
    for (const auto& record : {live, read}) {
        SCOPED_TRACE(record == live ? "as made" : "read back");
        const TradeDetailItem& t = record->trades.back();
        Show(record);
        EXPECT_EQ(Text(TradeAnalysisWnd::kWorst), "-7055.29 (-7.05%)");
        ASSERT_EQ(review.ShowRecord(record.get()), 1);
        EXPECT_EQ(review.ItemText(CBackTraceWnd::kGainLoss), "-7055.29");
        EXPECT_EQ(review.ItemText(CBackTraceWnd::kAmount), "98700.13");
        EXPECT_EQ(MakeTradeDetailCell(*record, t, 5).text, "-7055.29");
        EXPECT_EQ(MakeTradeDetailCell(*record, t, 7).text, "98700.13");
        EXPECT_EQ(MakeTradeDetailCell(*record, t, 8).text, "29.61");
    }
    review.DestroyWindow();
}

TEST(TradeMoney, RoundsToTheFenFromTheKeptThousandth) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0.00"},          {-0.004, "0.00"},        {-0.005, "-0.01"},     {0.005, "0.01"},
                 {1234.5, "1234.50"}, {-7055.285, "-7055.29"}, {7055.2844, "7055.28"}, {2.675, "2.68"},
                 {1e16, "10000000000000000.00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatTradeMoney(c.value), c.text) << c.value;
}

TEST_F(AnalysisPageTest, AgainIsRefusedWhileAnySessionRuns) {
    auto ended = Session({});
    Show(ended);
    list->records.push_back(Session({}, kTrainStatusRunning));  // another session, not the one shown
    page.SendMessage(WM_COMMAND, TradeAnalysisWnd::kAgainId, 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{TradeAnalysisWnd::kRunningMessage}));
    page.SendMessage(WM_COMMAND, TradeAnalysisWnd::kStartId, 0);
    EXPECT_EQ(boxes.size(), 2u);
    list->records.back()->TrainStatus = kTrainStatusEnded;
    page.SendMessage(WM_COMMAND, TradeAnalysisWnd::kAgainId, 0);
    EXPECT_EQ(boxes.size(), 2u) << "nothing running: no message";
}

TEST_F(AnalysisPageTest, DetailsOpenTheSessionsWorkspace) {
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
    SetTrainingSessionOpener([&](const std::shared_ptr<CTrainingRecord>& r) { opened.push_back(r); });
    page.SendMessage(WM_COMMAND, TradeAnalysisWnd::kDetailsId, 0);
    EXPECT_TRUE(opened.empty()) << "no session shown: nothing";
    auto record = Session({});
    Show(record);
    page.SendMessage(WM_COMMAND, TradeAnalysisWnd::kDetailsId, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], record);
}

// The same-period panel's axis spans both lines: an account that falls or climbs out of the
// index's range keeps every point of its line on the plot, and so does the index.
TEST_F(AnalysisPageTest, TheSamePeriodAxisSpansTheAccountAndTheIndexWhicheverLeavesTheOther) {
    SecurityAndIndex shanghai(CIndSecuCode(1, "600036"), "招商银行", CIndSecuCode(1, "000001"), "上证指数");
    const struct {
        const char* name;
        std::vector<double> asset, index;
    } cases[] = {
        // The account loses 4.6 % while the index moves within 2 %.
        {"account below", {1.0, 0.99, 0.975, 0.962, 0.954, 0.958}, {1.0, 1.012, 0.985, 1.02, 0.99, 1.004}},
        {"account above", {1.0, 1.03, 1.061, 1.09, 1.12, 1.1}, {0.99, 1.01, 0.98, 1.015, 1.0, 0.995}},
        // The index swings past an account that barely moves.
        {"index outside", {1.0, 1.001, 1.0, 0.999, 1.0, 1.0}, {0.95, 1.04, 0.97, 1.06, 0.93, 1.01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(Session({Closing(20150210, -460, -0.046)}));
        PaintSamePeriod(shanghai, c.asset, c.index);
        const SamePeriodAnalysisOverlay& panel = *page.m_pSamePeriod;
        const CRect plot = panel.m_rcPlot;
        ASSERT_GT(plot.Height(), 100);
        CClientDC dc(&page);
        for (const auto* line : {&c.asset, &c.index}) {
            const COLORREF colour = line == &c.asset ? SamePeriodAnalysisOverlay::kAssetColour
                                                     : SamePeriodAnalysisOverlay::kIndexColour;
            for (size_t i = 0; i < line->size(); ++i) {
                const int x = panel.IndexToX(i);
                const int y = panel.m_axis.ValueToPixel((*line)[i], false);
                EXPECT_GE(y, plot.top) << "point " << i << " above the plot";
                EXPECT_LE(y, plot.bottom) << "point " << i << " below the plot";
                // The line passes the point (a segment's last pixel is left to the next one).
                bool drawn = false;
                for (int dx = -2; dx <= 2 && line == &c.asset; ++dx)
                    for (int dy = -2; dy <= 2; ++dy) drawn |= dc.GetPixel(x + dx, y + dy) == colour;
                if (line == &c.asset) { EXPECT_TRUE(drawn) << "asset point " << i; }
            }
        }
        // Each extreme of the two lines takes an edge of the plot.
        double lo = 1e9, hi = -1e9;
        for (const auto* line : {&c.asset, &c.index})
            for (double v : *line) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_NEAR(panel.m_axis.ValueToPixel(lo, false), plot.bottom, 1);
        EXPECT_NEAR(panel.m_axis.ValueToPixel(hi, false), plot.top, 1);
    }
}

// The preview's arrows lie on its plot on every paint: a sale at the period's highest bar
// and a purchase at its lowest (as in a week of 京东方A, 2019-11-07..11-13), several on one
// day, and a period so long that the first day's slot is narrower than an arrow.
TEST_F(AnalysisPageTest, EveryTradeArrowLiesOnThePreviewsPlot) {
    LoadProgramSkin();  // candles in their colours under the arrows
    auto trade = [](int32_t date, int bsdir) {
        TradeDetailItem t;
        t.TradeDate = date;
        t.opdir = 1;
        t.bsdir = int8_t(bsdir);
        return t;
    };
    const std::vector<AnalysisBar> week = {{20191107, 4.00, 4.05, 3.96, 4.03}, {20191108, 4.03, 4.10, 4.00, 4.08},
                                           {20191111, 4.08, 4.22, 4.06, 4.15}, {20191112, 4.15, 4.16, 4.02, 4.04},
                                           {20191113, 4.04, 4.07, 3.90, 3.93}};
    std::vector<AnalysisBar> longPeriod;
    for (uint32_t i = 0; i < 400; ++i) {
        const double mid = 10 + 2 * std::sin(i / 40.0) + (i == 0 ? -3 : 0);
        longPeriod.push_back({20100101 + i, mid, mid + 0.2, mid - 0.2, mid + 0.1});
    }
    const struct {
        const char* name;
        std::vector<AnalysisBar> bars;
        std::vector<TradeDetailItem> trades;
        bool whole;  // every arrow whole where it stands (slots wide enough)
    } cases[] = {
        {"a sale at the high, a purchase at the low", week,
         {trade(20191107, 1), trade(20191111, -1), trade(20191113, 1)}, true},
        {"stacked on the extremes", week,
         {trade(20191111, 1), trade(20191111, -1), trade(20191111, -1), trade(20191113, 1), trade(20191113, 1),
          trade(20191113, -1)},
         true},
        {"the first bar narrower than an arrow", longPeriod, {trade(20100101, 1), trade(20100101 + 399, -1)}, false},
    };
    // One arrow of each kind on its own, for its number of pixels.
    auto pixelsOf = [](int kind) {
        CDC mem;
        mem.CreateCompatibleDC(nullptr);
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(&mem, 40, 40);
        mem.SelectObject(&bmp);
        mem.FillSolidRect(CRect(0, 0, 40, 40), RGB(0, 0, 0));
        DrawTradeArrow(kind, 20, 10, 5.0, 10.0, TradeAnalysisOverlay::kArrowColour, &mem);
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) n += mem.GetPixel(x, y) == TradeAnalysisOverlay::kArrowColour;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Session({});
        record->trades = c.trades;
        Show(record);
        TradeAnyalysisData& data = *page.m_pData;
        data.m_bars = c.bars;
        data.m_preview = BarSpan{0, c.bars.size()};
        page.OnSecurityBars();
        page.RedrawWindow();
        platform::ProcessPendingEvents();

        const TradeAnalysisOverlay& preview = *page.m_pPreview;
        const CRect plot = preview.m_rcPlot;
        CRect client;
        page.GetClientRect(&client);
        CClientDC dc(&page);
        int inside = 0;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x) {
                if (dc.GetPixel(x, y) != TradeAnalysisOverlay::kArrowColour) continue;
                EXPECT_TRUE(plot.PtInRect(CPoint(x, y))) << "arrow pixel (" << x << ", " << y << ") off the plot";
                ++inside;
            }
        EXPECT_GT(inside, 0);
        // Each trade day has its arrows, whole, in its own slot.
        for (size_t i = 0; i < c.bars.size() && c.whole; ++i) {
            int expected = 0;
            for (const TradeMark& mark : TradeMarksOfDay(record->trades, c.bars[i].date)) expected += pixelsOf(mark.kind);
            if (expected == 0) continue;
            const int x = preview.IndexToX(i);
            int found = 0;
            for (int y = plot.top; y < plot.bottom; ++y)
                for (int dx = -5; dx <= 5; ++dx) found += dc.GetPixel(x + dx, y) == TradeAnalysisOverlay::kArrowColour;
            EXPECT_EQ(found, expected) << "the arrows of " << c.bars[i].date;
        }
    }
}

// The number a label writes (without its per cent sign) and its digits after the point.
bool ParseLabel(const std::string& text, double& value, int& decimals) {
    std::string number = text;
    if (!number.empty() && number.back() == '%') number.pop_back();
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    if (number.empty() || !end || *end != '\0') return false;
    const size_t point = number.find('.');
    decimals = point == std::string::npos ? 0 : int(number.size() - point - 1);
    return true;
}

// An axis label as the chart's font draws it, alone on a bare canvas.
std::string TextInk(const std::string& text, const CRect& box, UINT align, COLORREF back, COLORREF colour) {
    return InkOfText(text, box, box.Width(), GetCommonVar()->GetFont(CommonVar::Font::Chart), colour, align, back);
}

// The page at a size of the trader's screen, painted.
void PaintAt(HostWnd& host, TradeAnalysisWnd& page, int width, int height) {
    host.MoveWindow(0, 0, width + 20, height + 20);
    page.MoveWindow(0, 0, width, height);
    page.RedrawWindow();
    platform::ProcessPendingEvents();
}

// The preview's axis labels each stand on the row of the value they write, to the decimals of
// the security's prices: a fund's 1.330 / 1.320 / 1.310 / 1.300, no "1.29" at the foot of a
// range that starts at 1.298; a stock's to the fen; and each whole in its column, at the
// sizes of the trader's screens. The pixels agree: every label is drawn, and nothing else.
TEST_F(AnalysisPageTest, ThePreviewsLabelsStandWhereTheirValuesAre) {
    LoadProgramSkin();
    SecurityAndIndex fund(CIndSecuCode(1, "510050"), "50ETF", CIndSecuCode(1, "000001"), "上证指数");
    SecurityAndIndex stock(CIndSecuCode(2, "000725"), "京东方A", CIndSecuCode(2, "399001"), "深证成指");
    // A fund's fortnight between 1.298 and 1.335, and a week of a stock between 3.90 and 4.22.
    std::vector<AnalysisBar> fundBars;
    for (uint32_t i = 0; i < 10; ++i) {
        const double mid = 1.316 + 0.015 * std::sin(i * 0.8);
        fundBars.push_back({20240102 + i, mid, mid + 0.004, mid - 0.003, mid + 0.002});
    }
    fundBars[3].low = 1.298;
    fundBars[7].high = 1.335;
    const std::vector<AnalysisBar> stockBars = {{20191107, 4.00, 4.05, 3.96, 4.03}, {20191108, 4.03, 4.10, 4.00, 4.08},
                                                {20191111, 4.08, 4.22, 4.06, 4.15}, {20191112, 4.15, 4.16, 4.02, 4.04},
                                                {20191113, 4.04, 4.07, 3.90, 3.93}};
    const struct {
        const char* name;
        SecurityAndIndex* security;  // null: not in the data centre's table
        CIndSecuCode code;
        const std::vector<AnalysisBar>* bars;
        int width, height;
        int decimals;
    } cases[] = {
        {"fund", &fund, fund.security.GetCode(), &fundBars, 540, 700, 3},
        {"fund at 1024 x 700", &fund, fund.security.GetCode(), &fundBars, 1024, 700, 3},
        {"fund at 1600 x 1000", &fund, fund.security.GetCode(), &fundBars, 1600, 1000, 3},
        {"fund not in the table", nullptr, fund.security.GetCode(), &fundBars, 1024, 700, 3},
        {"stock", &stock, stock.security.GetCode(), &stockBars, 540, 700, 2},
        {"stock at 1600 x 1000", &stock, stock.security.GetCode(), &stockBars, 1600, 1000, 2},
    };
    const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Session({});
        record->code = c.code;
        record->security = c.security ? &c.security->security : nullptr;
        Show(record);
        TradeAnyalysisData& data = *page.m_pData;
        data.m_bars = *c.bars;
        data.m_preview = BarSpan{0, c.bars->size()};
        page.OnSecurityBars();
        PaintAt(host, page, c.width, c.height);

        const TradeAnalysisOverlay& preview = *page.m_pPreview;
        ASSERT_TRUE(preview.m_axis);
        const chart::CAxeY& axis = *preview.m_axis;
        const CRect column = axis.m_rcValue;
        ASSERT_GE(axis.m_aLabels.size(), 3u);
        EXPECT_LT(column.right, preview.m_rcPlot.left) << "the plot starts right of the labels";
        CClientDC dc(&page);
        CFont* oldFont = dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
        for (const chart::CAxeY::Label& l : axis.m_aLabels) {
            SCOPED_TRACE("label " + l.text);
            double printed = 0;
            int decimals = 0;
            ASSERT_TRUE(ParseLabel(l.text, printed, decimals));
            EXPECT_EQ(decimals, c.decimals);
            EXPECT_EQ(axis.ValueToPixel(printed, false), l.row) << "the value it writes lies on its row";
            EXPECT_NEAR(axis.PixelToValue(l.row), printed, 0.5 * std::pow(10.0, -decimals) +
                                                                std::fabs(axis.m_fMax - axis.m_fMin) / axis.GetHeight())
                << "the axis has that value there";
            EXPECT_TRUE(l.row >= l.box.top && l.row < l.box.bottom) << "the label holds its row";
            EXPECT_TRUE(l.box.top >= column.top && l.box.bottom <= column.bottom && l.box.left >= column.left &&
                        l.box.right <= column.right);
            EXPECT_LE(dc.GetTextExtent(l.text).cx, l.box.Width()) << "whole";
        }
        dc.SelectObject(oldFont);
        // Ink of the labels' side of the column (the ticks keep its last ten pixels) lies in the
        // labels' boxes, and each box has ink: no label elsewhere, none left undrawn.
        std::vector<int> inked(axis.m_aLabels.size(), 0);
        for (int y = column.top; y < column.bottom; ++y)
            for (int x = column.left; x < column.right - 10; ++x) {
                if (dc.GetPixel(x, y) == axis.m_clrBack) continue;
                bool inBox = false;
                for (size_t i = 0; i < axis.m_aLabels.size(); ++i)
                    if (axis.m_aLabels[i].box.PtInRect(CPoint(x, y))) inBox = true, ++inked[i];
                EXPECT_TRUE(inBox) << "ink at (" << x << ", " << y << ") outside every label";
                if (!inBox) break;
            }
        for (size_t i = 0; i < inked.size(); ++i) EXPECT_GT(inked[i], 0) << axis.m_aLabels[i].text;
        EXPECT_EQ(axis.m_clrBack, back);
    }
}

// A losing session's same-period axis at 1024 x 700 writes its losses whole: "-0.01%", not a
// "0.01%" whose minus the panel's edge cut off, and so at every size and for every loss. The
// labels drawn are pixel for pixel the whole texts, inside the panel.
TEST_F(AnalysisPageTest, TheSamePeriodAxisWritesALossWithItsSign) {
    LoadProgramSkin();
    SecurityAndIndex shanghai(CIndSecuCode(1, "600036"), "招商银行", CIndSecuCode(1, "000001"), "上证指数");
    const struct {
        const char* name;
        int width, height;
        std::vector<double> asset, index;
    } cases[] = {
        {"a small loss at 1024 x 700", 1024, 700, {1.0, 0.9999, 0.9998, 0.99965}, {1.0, 0.99995, 1.0, 0.99998}},
        {"a small loss at 1600 x 1000", 1600, 1000, {1.0, 0.9999, 0.9998, 0.99965}, {1.0, 0.99995, 1.0, 0.99998}},
        {"a loss of 6% at 1024 x 700", 1024, 700, {1.0, 0.98, 0.955, 0.94}, {1.0, 0.99, 1.004, 0.995}},
        {"a loss of 0.3% at 1366 x 768", 1366, 768, {1.0, 0.999, 0.998, 0.997}, {1.0, 0.9995, 1.0005, 0.9992}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(Session({Closing(20150210, -460, -0.046)}));
        host.MoveWindow(0, 0, c.width + 20, c.height + 20);
        page.MoveWindow(0, 0, c.width, c.height);
        PaintSamePeriod(shanghai, c.asset, c.index);
        const SamePeriodAnalysisOverlay& panel = *page.m_pSamePeriod;
        const chart::CAxeY& axis = panel.m_axis;
        const CRect column = axis.m_rcValue;
        CRect client;
        page.GetClientRect(&client);
        int losses = 0;
        CClientDC dc(&page);
        CFont* oldFont = dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
        for (const chart::CAxeY::Label& l : axis.m_aLabels) {
            SCOPED_TRACE("label " + l.text);
            double printed = 0;
            int decimals = 0;
            ASSERT_TRUE(ParseLabel(l.text, printed, decimals));
            EXPECT_NEAR(printed, l.value, 0.5 * std::pow(10.0, -decimals) + 1e-9);
            if (l.value < 0) {
                ++losses;
                EXPECT_EQ(l.text[0], '-') << "a loss has its sign";
            }
            EXPECT_TRUE(l.box.left >= std::max(panel.m_rcArea.left, client.left) && l.box.right <= column.right)
                << "inside the panel";
            EXPECT_LE(dc.GetTextExtent(l.text).cx, l.box.Width()) << "whole";
            EXPECT_EQ(Ink(dc, l.box, client.right, axis.m_clrBack),
                      TextInk(l.text, l.box, DT_RIGHT, axis.m_clrBack, axis.m_clrLine))
                << "drawn whole";
        }
        dc.SelectObject(oldFont);
        EXPECT_GE(losses, 2);
        EXPECT_LT(column.right, panel.m_rcPlot.left) << "the plot starts right of the labels";
    }
}

TEST(AnalysisPageInCentre, AgainTurnsTheCentreToTheTrendTab) {
    EnsurePlatform();
    GetCommonVar()->LoadColours();
    RegisterTrainingElementTypes();
    ScratchDir dir;
    auto list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
    GetDataCenter()->SetTrainingRecords(list, nullptr);
    HostWnd host;
    host.Create(600, 760);
    {
        AnalysisAndTrainingWnd centre;
        ASSERT_TRUE(centre.Create(&host));
        host.ShowWindow(SW_SHOW);
        centre.MoveWindow(0, 0, 580, 740);
        platform::ProcessPendingEvents();
        auto* page = dynamic_cast<TradeAnalysisWnd*>(centre.m_pages[0].get());
        ASSERT_NE(page, nullptr) << "the centre's first page is the analysis page";
        centre.ShowTab(0);
        EXPECT_EQ(centre.m_nTab, 0);
        page->SendMessage(WM_COMMAND, TradeAnalysisWnd::kStartId, 0);
        EXPECT_EQ(centre.m_nTab, 1);
        centre.DestroyWindow();
    }
    GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    host.DestroyWindow();
}

}  // namespace

// A training session's marks over the price pane: arrows at the traded bars and the start
// flag checked in pixels, the tip line of the arrow under the mouse on a chart window, and
// the table of trades that line opens in the main window's tip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartTestSupport.h"
#include "chart/DlgValueBar.h"
#include "chart/MarkPaneFixture.h"
#include "chart/PicTipOverlay.h"
#include "chart/TipPopups.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/Graphics.h"
#include "platform/Services.h"
#include "training/TrainingChartHost.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"
#include "training_ui/TrainingPriceMarks.h"
#include "ui/draw/DrawHelpers.h"

using namespace chart;
using namespace chart_test;

namespace {

TradeDetailItem Trade(int32_t date, int32_t time, int8_t bs, int8_t op, double price, int32_t vol) {
    TradeDetailItem t;
    t.TradeDate = date;
    t.TradeTime = time;
    t.bsdir = bs;
    t.opdir = op;
    t.TradePrice = price;
    t.vol = vol;
    return t;
}

// ---- the marks in pixels ----

using Fixture = MarkPaneFixture;

TEST(TradeMarks, OpeningRedUnderTheLowOthersGreenOverTheHigh) {
    Fixture f;
    std::vector<TradeDetailItem> trades(3);
    trades[0].TradeDate = 20240104, trades[0].bsdir = 1;   // bar 2: x 50, low 42 -> y 58
    trades[1].TradeDate = 20240108, trades[1].bsdir = -1;  // bar 6: x 130, high 66 -> y 34
    trades[2].TradeDate = 20240301, trades[2].bsdir = 1;   // not in the data
    DrawTradeMarks(f.dc, f.bars, f.map, trades, f.TimeLookup());
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    EXPECT_GT(f.Count(CRect(35, 58, 66, 100), red), 0);
    EXPECT_EQ(f.Count(CRect(0, 0, 200, 58), red), 0);
    EXPECT_GT(f.Count(CRect(115, 0, 146, 34), green), 0);
    EXPECT_EQ(f.Count(CRect(0, 34, 200, 100), green), 0);
    // The place the tip's hit box is made from holds the whole arrow it stands for.
    const struct {
        size_t trade;
        COLORREF ink;
    } arrows[] = {{0, red}, {1, green}};
    for (const auto& a : arrows) {
        int x = 0, top = 0;
        ASSERT_TRUE(TradeMarkPlace(f.bars, f.map, trades[a.trade], f.TimeLookup(), x, top));
        EXPECT_EQ(x, a.trade == 0 ? 50 : 130);
        EXPECT_EQ(f.Count(CRect(x - 5, top, x + 6, top + 21), a.ink), f.Count(CRect(0, 0, 200, 100), a.ink));
    }
    int x = 0, top = 0;
    EXPECT_FALSE(TradeMarkPlace(f.bars, f.map, trades[2], f.TimeLookup(), x, top));
    f.map.start = 3;  // bar 2 scrolled out of view
    EXPECT_FALSE(TradeMarkPlace(f.bars, f.map, trades[0], f.TimeLookup(), x, top));
}

// An arrow stays whole inside the pane: over the high (under the low) while there is room,
// else just inside the pane's top (bottom); the place the tip's hit box is made from follows
// it.
TEST(TradeMarks, ArrowsKeepInsideThePaneAtItsTopAndBottom) {
    Fixture f;
    // The pane's plot is rows 20 to 79 (a title row above it, the next pane below it); values
    // reach 2 rows inside it.
    const CRect pane(0, 20, 200, 80);
    f.map.rect = pane;
    f.map.valueToY = [](double v) { return std::clamp(static_cast<int>(100 - v), 22, 77); };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    // The pixels of a whole arrow of each kind, drawn on a bitmap of their own.
    auto wholeArrow = [](int kind, COLORREF ink) {
        Fixture own;
        DrawTradeArrow(kind, 100, 40, 5.0, 10.0, ink, &own.dc);
        return own.Count(CRect(0, 0, 200, 100), ink);
    };
    const int up = wholeArrow(1, red), down = wholeArrow(-1, green);
    ASSERT_GT(up, 50);
    ASSERT_GT(down, 50);
    const struct {
        int8_t bsdir;
        double value;  // the high of a sale, the low of a purchase
        int top;       // the arrow's top row
    } cases[] = {
        {-1, 40, 35},   // high at y 60: room above, 60 - 25
        {-1, 55, 20},   // y 45: just room
        {-1, 60, 20},   // y 40: 5 rows short, at the pane's top
        {-1, 100, 20},  // the high at the top of the pane
        {1, 60, 45},    // low at y 40: room below, 40 + 5
        {1, 46, 59},    // y 54: just room, the arrow's last row 79
        {1, 40, 59},    // y 60: 6 rows short, at the pane's bottom
        {1, 0, 59},     // the low at the bottom of the pane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bsdir) << " at " << c.value);
        const bool opening = c.bsdir == 1;
        f.dc.FillSolidRect(0, 0, 200, 100, RGB(0, 0, 0));
        // Bar 3 (2024-01-05), x 70.
        f.bars.v[3][0] = opening ? c.value : c.value - 10;
        f.bars.v[3][1] = opening ? c.value + 10 : c.value;
        std::vector<TradeDetailItem> trades(1);
        trades[0].TradeDate = 20240105, trades[0].bsdir = c.bsdir;
        DrawTradeMarks(f.dc, f.bars, f.map, trades, f.TimeLookup());
        const COLORREF ink = opening ? red : green;
        const int whole = opening ? up : down;
        EXPECT_EQ(f.Count(CRect(0, 0, 200, 100), ink), whole) << "the whole arrow is drawn";
        EXPECT_EQ(f.Count(pane, ink), whole) << "all of it inside the pane";
        int x = 0, top = 0;
        ASSERT_TRUE(TradeMarkPlace(f.bars, f.map, trades[0], f.TimeLookup(), x, top));
        EXPECT_EQ(x, 70);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(f.Count(CRect(x - 5, top, x + 6, top + 21), ink), whole)
            << "the tip's place holds the arrow";
    }
}

// A start-mark strip of four 5-pixel frames, that high: blue (the transparent colour) but
// for the given marks.
void MakeMarkStrip(CBitmap& strip, int height, const std::vector<std::pair<CRect, COLORREF>>& marks) {
    CDC sdc;
    sdc.CreateCompatibleDC(nullptr);
    strip.CreateCompatibleBitmap(&sdc, 20, height);
    sdc.SelectObject(&strip);
    sdc.FillSolidRect(0, 0, 20, height, RGB(0, 0, 255));
    for (const auto& [rc, colour] : marks) sdc.FillSolidRect(&rc, colour);
    sdc.SelectObject(static_cast<CBitmap*>(nullptr));
}

TEST(TradeMarks, StartMarkShowsTheThirdFrameAboveTheStartBar) {
    Fixture f;
    // Four 5 x 6 frames: blue (transparent) everywhere but the third frame's red centre.
    CBitmap strip;
    MakeMarkStrip(strip, 6, {{CRect(0, 0, 5, 6), RGB(0, 255, 0)},      // first frame: never shown
                             {CRect(11, 2, 13, 4), RGB(255, 0, 0)}});  // third frame, its centre
    // Bar 3 (2024-01-05): x 70, high 63 -> y 37; the image top is 37 - 6 - 25 = 6.
    DrawTradeStartMark(f.dc, f.bars, f.map, strip, 20240105, f.TimeLookup());
    EXPECT_EQ(f.Count(CRect(71, 8, 73, 10), RGB(255, 0, 0)), 4);
    EXPECT_EQ(f.Count(CRect(0, 0, 200, 100), RGB(255, 0, 0)), 4);
    EXPECT_EQ(f.Count(CRect(0, 0, 200, 100), RGB(0, 0, 255)), 0);
    EXPECT_EQ(f.Count(CRect(0, 0, 200, 100), RGB(0, 255, 0)), 0);
}

// The flag stays whole inside the pane: above the start bar's high while there is room,
// else at the pane's top, in the bar's column either way.
TEST(TradeMarks, StartMarkKeepsInsideThePaneWhenTheHighIsNearItsTop) {
    Fixture f;
    // The pane's plot starts 20 rows down (a title row above it); values reach 2 rows below.
    f.map.rect.top = 20;
    f.map.valueToY = [](double v) { return std::clamp(static_cast<int>(100 - v), 22, 99); };
    // A flag frame as tall as the real one, 5 x 28, with red marks on its two top and two
    // bottom rows.
    CBitmap strip;
    MakeMarkStrip(strip, 28, {{CRect(11, 0, 13, 2), RGB(255, 0, 0)}, {CRect(11, 26, 13, 28), RGB(255, 0, 0)}});
    const struct {
        double high;
        int top;  // the flag's top row
    } cases[] = {
        {20, 27},   // y 80: room above, 80 - 28 - 25
        {27, 20},   // y 73: just room
        {40, 20},   // y 60: the top of the pane
        {100, 20},  // the high at the top of the pane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        f.dc.FillSolidRect(0, 0, 200, 100, RGB(0, 0, 0));
        f.bars.v[3][1] = c.high;  // bar 3 (2024-01-05), x 70
        f.bars.v[3][0] = c.high - 10;
        DrawTradeStartMark(f.dc, f.bars, f.map, strip, 20240105, f.TimeLookup());
        EXPECT_EQ(f.Count(CRect(71, c.top, 73, c.top + 2), RGB(255, 0, 0)), 4);
        EXPECT_EQ(f.Count(CRect(71, c.top + 26, 73, c.top + 28), RGB(255, 0, 0)), 4);
        EXPECT_EQ(f.Count(CRect(0, 0, 200, 100), RGB(255, 0, 0)), 8);
    }
}

// ---- the tip of a mark on a chart window ----

class TradeMarkTips : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        InstallTrainingPriceMarks();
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
        if (CDlgValueBar* panel = GetValueBar(false)) {
            panel->ShowWindow(SW_HIDE);
            panel->SetOwnerChart(nullptr);
        }
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    HostWnd host;
    TestChartWnd wnd;
};

// The training side of a chart window, for a layer that carries a session record.
class TrainingSide : public ITrainingChartOwner {
public:
    explicit TrainingSide(TestChartWnd& w) : wnd(w) {}
    void* GetWindowHandle() const override { return wnd.GetWindowHandle(); }
    std::shared_ptr<IChartOverlay> GetChartOverlay() override { return wnd.GetChartOverlay(); }
    bool GetDrawToolMode(uint16_t& mode) override { return wnd.GetDrawToolMode(mode); }
    void ResetSeries() override {}
    void OnDataNotify(uint64_t, int64_t) override {}
    void RefreshTipAtCursor() override {}
    void Repaint(bool) override {}
    void ShowIntradayPicture(const CIndSecuCode&, uint32_t, const CFloatDayItem&, double) override {}
    TrainingReveal* GetReveal() override { return nullptr; }
    ITrainingPanel* FindTrainingPanel() override { return nullptr; }
    bool ShowPrompt(const std::string&, Prompt) override { return false; }
    TestChartWnd& wnd;
};

class RecordLayer : public TrainingPicData {
public:
    using TrainingPicData::TrainingPicData;
    void CopyBars(const TestLayer& from) {
        SetDataType(from.GetDataType(), from.GetPeriod());
        m_nItemCount = from.GetItemCount();
        Reserve();
        m_nBegin = from.GetBegin();
        m_nEnd = from.GetEnd();
        std::memcpy(m_items.data(), from.GetRecords(), size_t(m_nItemCount) * size_t(RecordSize()));
    }
    void RequestData() override {}
};

TEST_F(TradeMarkTips, ATradeMarkOffersTheTradeRecordLineWithItsKey) {
    ChartOverlay& c = wnd.Chart();
    TrainingSide side(wnd);
    auto layer = std::make_shared<RecordLayer>(&side);
    layer->CopyBars(wnd.Layer());
    CTrainingRecord record;
    const int32_t bar = c.GetStartIndex() + 15;
    CFloatDayItem b;
    ASSERT_TRUE(LayerBar(*layer, bar, b));
    const int32_t date = static_cast<int32_t>(b.m_nTime);
    record.trades = {Trade(date, 0, 1, 1, b.m_fLow, 100), Trade(date, 0, -1, 1, b.m_fHigh, 100)};
    layer->SetRecord(&record);
    c.SetDataLayer(layer.get());
    const ChartPicProp& p = c.m_aPanes[0]->Prop();
    const int x = c.IndexToX(bar);
    // Below the low for an opening trade, above the high for a closing one.
    const int below = p.PriceToY(b.m_fLow, false) + 5 + 10;
    const int above = p.PriceToY(b.m_fHigh, false) - 25 + 10;
    CTipArray lines;
    EXPECT_EQ(GetPaneTipText(c, 0, lines, CPoint(x, below)), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "买卖记录-4-" + std::to_string(date) + "-1");
    lines.clear();
    EXPECT_EQ(GetPaneTipText(c, 0, lines, CPoint(x, above)), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "买卖记录-4-" + std::to_string(date) + "-255");
    lines.clear();
    EXPECT_EQ(GetPaneTipText(c, 0, lines, CPoint(x + 30, below)), 0);
    // The tip turns the line into the rows of that bar and direction.
    CTipMulti* tip = GetTipMulti(true);
    ASSERT_TRUE(tip);
    std::shared_ptr<PicDataLayer> own = wnd.m_pDataLayer;
    wnd.m_pDataLayer = layer;
    tip->m_pending.clear();
    tip->m_pending.AddTipLine("买卖记录-4-" + std::to_string(date) + "-255");
    tip->ShowTip(&wnd, true, false);
    EXPECT_TRUE(tip->m_bTable);
    ASSERT_EQ(tip->m_rows.size(), 1u);
    EXPECT_EQ(tip->m_rows[0].operation, "多平");
    // A day order carries no time of day: its row shows the day, never "00:00".
    std::vector<std::string> drawn;
    platform::SetShownTextWatch([&](const std::string& text) { drawn.push_back(text); });
    tip->PlaceAt(CPoint(300, 300), CSize(1600, 1000));
    ASSERT_TRUE(tip->IsTradeTable());
    tip->RedrawWindow();
    platform::ProcessPendingEvents();
    platform::SetShownTextWatch({});
    const std::string day = std::to_string(date / 10000) + "." + std::to_string(date % 10000 / 100) + "." +
                            std::to_string(date % 100);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), day), 2) << "the header and the trade's row";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "00:00"), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "时间"), 1);
    tip->HideUnlessHovered(CPoint(-100, -100));
    // The rows the table shows: time, price, the operation in its colour, the quantity.
    ASSERT_TRUE(c.GetPriceMarks());
    std::vector<MarkTipRow> rows;
    EXPECT_FALSE(c.GetPriceMarks()->TipRows("提示文字", rows));
    EXPECT_TRUE(c.GetPriceMarks()->TipRows("买卖记录-4-" + std::to_string(date) + "-1", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, date);
    EXPECT_DOUBLE_EQ(rows[0].price, b.m_fLow);
    EXPECT_EQ(rows[0].operation, "多开");
    EXPECT_EQ(rows[0].operationColor, RGB(255, 77, 77));
    EXPECT_EQ(rows[0].quantity, 100);

    // Minute bars: the key is yyyymmddhhmm, as the bars keep it.
    wnd.m_pDataLayer = own;
    TestLayer minutes(&wnd);
    minutes.FillBars(FiveMinuteBars(6), PicDataLayer::kMinute, 5);
    layer->CopyBars(minutes);
    c.Reset();
    c.CalcRects();
    c.Layout();
    c.RecalcPanes();
    const int32_t m = c.GetStartIndex() + 9;
    ASSERT_TRUE(LayerBar(*layer, m, b));
    record.trades = {Trade(static_cast<int32_t>(b.m_nTime / 10000), static_cast<int32_t>(b.m_nTime % 10000), 1, -1,
                           b.m_fLow, 200)};
    lines.clear();
    EXPECT_EQ(GetPaneTipText(c, 0, lines, CPoint(c.IndexToX(m), c.m_aPanes[0]->Prop().PriceToY(b.m_fLow, false) + 15)),
              1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "买卖记录-3-" + std::to_string(b.m_nTime) + "-1");
    EXPECT_TRUE(c.GetPriceMarks()->TipRows(lines[0].text, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].timed) << "a minute order keeps its time";
    EXPECT_EQ(rows[0].time, int32_t(b.m_nTime % 10000));
    // A layer without a session has no marks.
    c.SetDataLayer(&wnd.Layer());
    EXPECT_EQ(c.GetPriceMarks(), nullptr);
}

TEST(TradeMarkTable, RowsOfTheBarUnderTheMark) {
    CTrainingRecord record;
    record.trades = {Trade(20240102, 1000, 1, 1, 10.0, 100),   Trade(20240103, 935, 1, 1, 10.1, 200),
                     Trade(20240103, 935, -1, 1, 10.2, 100),   Trade(20240103, 1400, 1, -1, 10.3, 300),
                     Trade(20240104, 1030, -1, -1, 10.4, 300)};
    const struct {
        int16_t type;
        int64_t key;
        int direction;
        std::vector<int32_t> volumes;
    } cases[] = {
        {4, 20240103, 1, {200, 300}},         // the day's opening trades only
        {4, 20240103, 255, {100}},            // its closing trade
        {3, 202401030935, 1, {200}},          // one minute, yyyymmddhhmm
        {3, 202401031400, 1, {300}},
        {3, 202401031401, 1, {}},
        {4, 20240105, 1, {}},
        {2, 20240103, 1, {}},                 // other data types list nothing
    };
    for (const auto& c : cases) {
        std::vector<int32_t> got;
        for (const auto& t : TradeRowsOf(record, c.type, c.key, c.direction)) got.push_back(t.vol);
        EXPECT_EQ(got, c.volumes) << c.type << " " << c.key << " " << c.direction;
    }
    EXPECT_STREQ(TradeOperationText(1, 1), "多开");
    EXPECT_STREQ(TradeOperationText(1, -1), "空开");
    EXPECT_STREQ(TradeOperationText(-1, 1), "多平");
    EXPECT_STREQ(TradeOperationText(-1, -1), "空平");
}

// ---- the marks of a session drawn by the chart ----

// The training window's side of its layer, enough for a chart that only paints.
class StubTrainingOwner : public ITrainingChartOwner {
public:
    CKlineChartWnd* wnd = nullptr;
    void* GetWindowHandle() const override { return nullptr; }
    std::shared_ptr<IChartOverlay> GetChartOverlay() override { return wnd ? wnd->GetChartOverlay() : nullptr; }
    bool GetDrawToolMode(uint16_t& mode) override {
        mode = 0;
        return true;
    }
    void ResetSeries() override {}
    void OnDataNotify(uint64_t, int64_t) override {}
    void RefreshTipAtCursor() override {}
    void Repaint(bool) override {}
    void ShowIntradayPicture(const CIndSecuCode&, uint32_t, const CFloatDayItem&, double) override {}
    TrainingReveal* GetReveal() override { return nullptr; }
    ITrainingPanel* FindTrainingPanel() override { return nullptr; }
    bool ShowPrompt(const std::string&, Prompt) override { return false; }
};

class TestTrainingLayer : public TrainingPicData {
public:
    using TrainingPicData::TrainingPicData;
    void FillBars(const std::vector<CFloatDayItem>& bars) {
        SetDataType(kDay, 1);
        m_nItemCount = static_cast<int32_t>(bars.size());
        Reserve();
        m_nBegin = 0;
        m_nEnd = m_nItemCount;
        std::memcpy(m_items.data(), bars.data(), bars.size() * sizeof(CFloatDayItem));
    }
    void RequestData() override {}
    void Detach() override {}
};

class TrainingChartWnd : public CKlineChartWnd {
public:
    void CreateDataLayer() override {
        owner.wnd = this;
        m_pDataLayer = std::make_shared<TestTrainingLayer>(&owner);
        m_pDataLayer->SetDataType(PicDataLayer::kDay, 1);
    }
    TestTrainingLayer& Layer() { return static_cast<TestTrainingLayer&>(*m_pDataLayer); }
    StubTrainingOwner owner;
};

// A training chart of these day bars, 800 x 500, its view ending at the last bar; the
// record it shows is let go when it goes.
struct MarksChart {
    HostWnd host;
    TrainingChartWnd wnd;
    bool created = false;
    explicit MarksChart(const std::vector<CFloatDayItem>& bars) {
        EnsureChartEnvironment();
        InstallTrainingPriceMarks();
        host.Create(900, 600);
        created = wnd.Create(&host);
        host.ShowWindow(SW_SHOW);
        if (!created) return;
        wnd.Layer().FillBars(bars);
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        ChartOverlay& c = Overlay();
        c.SetEndIndex(static_cast<int32_t>(bars.size()));
        c.Layout();
        c.RecalcPanes();
    }
    ~MarksChart() {
        if (created) wnd.Layer().SetRecord(nullptr);
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    ChartOverlay& Overlay() { return *wnd.GetChartOverlayPtr(); }
};

TEST(TrainingMarksOnTheChart, TradesStartMarkAndTradeTip) {
    MarksChart shown(DayBars(300));
    ASSERT_TRUE(shown.created);
    TrainingChartWnd& wnd = shown.wnd;
    ChartOverlay& c = shown.Overlay();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    auto key = [&](int32_t i) { return static_cast<int32_t>(wnd.Layer().GetTime(i)); };

    CTrainingRecord record;
    record.BeginTrainDate = key(240);
    TradeDetailItem buy, sell;
    buy.TradeDate = key(260), buy.bsdir = 1;
    sell.TradeDate = key(280), sell.bsdir = -1;
    record.trades = {buy, sell};

    Snapshot plain(800, 500);
    wnd.DrawClient(&plain.dc);
    wnd.Layer().SetRecord(&record);
    Snapshot marked(800, 500);
    wnd.DrawClient(&marked.dc);
    marked.bmp.SavePng(::testing::TempDir() + "/chart_training_marks.png");

    const int xb = c.IndexToX(260), xs = c.IndexToX(280), x0 = c.IndexToX(240);
    const int low = main.PriceToY(wnd.Layer().GetLow(260), true);
    const int high = main.PriceToY(wnd.Layer().GetHigh(280), true);
    const CRect under(xb - 6, low + 4, xb + 7, low + 26), over(xs - 6, high - 26, xs + 7, high - 4);
    EXPECT_GT(marked.Count(under, RGB(255, 0, 0)), plain.Count(under, RGB(255, 0, 0)));
    EXPECT_GT(marked.Count(over, RGB(0, 255, 0)), plain.Count(over, RGB(0, 255, 0)));
    // The start mark: the third frame of resource 320, its flag above the start bar's high.
    std::unique_ptr<CImage> strip(LoadImageResource(TrainingPriceMarks::kStartMarkImageId, 0));
    ASSERT_TRUE(strip && !strip->IsNull());
    const int top = main.PriceToY(wnd.Layer().GetHigh(240), true) - strip->GetHeight() - 25;
    const CRect flag(x0, top, x0 + strip->GetWidth() / 4, top + strip->GetHeight());
    const COLORREF cloth = RGB(0xE8, 0x38, 0x2C);
    EXPECT_GT(marked.Count(flag, cloth), 20);
    EXPECT_EQ(marked.Count(flag, RGB(0, 0, 255)), 0);  // blue is the transparent colour

    std::vector<std::string> lines;
    EXPECT_EQ(main.GetTipText(lines, CPoint(xb, low + 12)), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"买卖记录-4-" + std::to_string(key(260)) + "-1"});
    lines.clear();
    EXPECT_EQ(main.GetTipText(lines, CPoint(xs, high - 12)), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"买卖记录-4-" + std::to_string(key(280)) + "-255"});
}

// A session starting on the highest bar in view: its high is the top of the price pane, and
// the whole flag shows inside the pane, at its top, over the start bar.
TEST(TrainingMarksOnTheChart, StartMarkOfABarAtThePanesTopShowsWhole) {
    std::vector<CFloatDayItem> bars = DayBars(300);
    double highest = 0;
    for (const CFloatDayItem& b : bars) highest = std::max(highest, double(b.m_fHigh));
    bars[240].m_fHigh = highest * 1.2;
    MarksChart shown(bars);
    ASSERT_TRUE(shown.created);
    TrainingChartWnd& wnd = shown.wnd;
    ChartOverlay& c = shown.Overlay();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    ASSERT_LT(main.PriceToY(wnd.Layer().GetHigh(240), true), main.m_rcPlot.top + 28);
    CTrainingRecord record;
    record.BeginTrainDate = static_cast<int32_t>(wnd.Layer().GetTime(240));
    wnd.Layer().SetRecord(&record);
    Snapshot marked(800, 500);
    wnd.DrawClient(&marked.dc);
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) marked.bmp.SavePng(std::string(dir) + "/chart_start_flag_top.png");

    // The cloth of the flag frame, counted in the image itself.
    std::unique_ptr<CImage> strip(LoadImageResource(TrainingPriceMarks::kStartMarkImageId, 0));
    ASSERT_TRUE(strip && !strip->IsNull());
    const int frame = strip->GetWidth() / 4, height = strip->GetHeight();
    const COLORREF cloth = RGB(0xE8, 0x38, 0x2C);
    Snapshot image(strip->GetWidth(), height);
    image.dc.FillSolidRect(0, 0, strip->GetWidth(), height, RGB(0, 0, 255));
    strip->Draw(&image.dc, 0, 0);
    const int clothPixels = image.Count(CRect(2 * frame, 0, 3 * frame, height), cloth);
    ASSERT_GT(clothPixels, 20);
    const int x0 = c.IndexToX(240), top = main.m_rcPlot.top;
    EXPECT_EQ(marked.Count(CRect(x0, top, x0 + frame, top + height), cloth), clothPixels);
    EXPECT_EQ(marked.Count(CRect(x0, 0, x0 + frame, top), cloth), 0) << "nothing of it above the pane";
}

// A sale at the highest bar in view and a purchase at the lowest: their arrows show whole
// inside the price pane, at its top and at its bottom, and the tip finds them there.
TEST(TrainingMarksOnTheChart, ArrowsOfTheBarsAtThePanesEdgesShowWhole) {
    std::vector<CFloatDayItem> bars = DayBars(300);
    double highest = 0, lowest = bars[0].m_fLow;
    for (const CFloatDayItem& b : bars) {
        highest = std::max(highest, double(b.m_fHigh));
        lowest = std::min(lowest, double(b.m_fLow));
    }
    bars[280].m_fHigh = highest * 1.2;
    bars[260].m_fLow = lowest * 0.8;
    MarksChart shown(bars);
    ASSERT_TRUE(shown.created);
    TrainingChartWnd& wnd = shown.wnd;
    ChartOverlay& c = shown.Overlay();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    const CRect plot = main.m_rcPlot;
    ASSERT_LT(main.PriceToY(wnd.Layer().GetHigh(280), true) - 25, plot.top) << "no room over the high";
    ASSERT_GT(main.PriceToY(wnd.Layer().GetLow(260), true) + 26, plot.bottom) << "no room under the low";
    auto key = [&](int32_t i) { return static_cast<int32_t>(wnd.Layer().GetTime(i)); };
    CTrainingRecord record;
    record.BeginTrainDate = key(200);
    record.trades = {Trade(key(260), 0, 1, 1, bars[260].m_fLow, 100),
                     Trade(key(280), 0, -1, 1, bars[280].m_fHigh, 100)};
    Snapshot plain(800, 500);
    wnd.DrawClient(&plain.dc);
    wnd.Layer().SetRecord(&record);
    Snapshot marked(800, 500);
    wnd.DrawClient(&marked.dc);
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS"))
        marked.bmp.SavePng(std::string(dir) + "/chart_arrows_edges.png");

    const struct {
        int32_t bar;
        int kind;
        COLORREF ink;
        int hoverY;  // a row of the arrow just inside the pane's edge
        std::string line;
    } arrows[] = {
        {260, 1, RGB(255, 0, 0), plot.bottom - 11, "买卖记录-4-" + std::to_string(key(260)) + "-1"},
        {280, -1, RGB(0, 255, 0), plot.top + 10, "买卖记录-4-" + std::to_string(key(280)) + "-255"},
    };
    for (const auto& a : arrows) {
        SCOPED_TRACE(a.bar);
        // The pixels of the whole arrow, drawn on a bitmap of its own.
        Snapshot own(40, 40);
        own.dc.FillSolidRect(0, 0, 40, 40, RGB(0, 0, 0));
        DrawTradeArrow(a.kind, 20, 10, 5.0, 10.0, a.ink, &own.dc);
        const int whole = own.Count(CRect(0, 0, 40, 40), a.ink);
        ASSERT_GT(whole, 50);
        // The arrow's column, in the pane and above and below it.
        const int x = c.IndexToX(a.bar);
        const CRect in(x - 6, plot.top, x + 7, plot.bottom), above(x - 6, 0, x + 7, plot.top),
            below(x - 6, plot.bottom, x + 7, 500);
        EXPECT_EQ(marked.Count(in, a.ink) - plain.Count(in, a.ink), whole) << "the whole arrow inside the pane";
        EXPECT_EQ(marked.Count(above, a.ink), plain.Count(above, a.ink)) << "nothing of it above the pane";
        EXPECT_EQ(marked.Count(below, a.ink), plain.Count(below, a.ink)) << "nothing of it below the pane";
        std::vector<std::string> lines;
        EXPECT_EQ(main.GetTipText(lines, CPoint(x, a.hoverY)), 1);
        EXPECT_EQ(lines, std::vector<std::string>{a.line});
    }
    // A session that started on the bar of the sale: the flag stands at the pane's top over
    // that column too, and the trade's arrow is drawn over it, whole.
    record.BeginTrainDate = key(280);
    Snapshot flagged(800, 500);
    wnd.DrawClient(&flagged.dc);
    {
        Snapshot own(40, 40);
        own.dc.FillSolidRect(0, 0, 40, 40, RGB(0, 0, 0));
        DrawTradeArrow(-1, 20, 10, 5.0, 10.0, RGB(0, 255, 0), &own.dc);
        const int whole = own.Count(CRect(0, 0, 40, 40), RGB(0, 255, 0));
        const int x = c.IndexToX(280);
        const CRect column(x - 6, plot.top, x + 25, plot.bottom);
        EXPECT_EQ(flagged.Count(column, RGB(0, 255, 0)) - plain.Count(column, RGB(0, 255, 0)), whole)
            << "the flag hides nothing of the arrow";
    }
}

}  // namespace

// The intraday popup of a past day against the data server on loopback: a day chart, the
// cursor on an older bar, Return; the popup's chart fills with that day's minutes, cut from
// the 1-minute series the server sends, and "前一日" steps to the day before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ChartTestSupport.h"
#include "ServerChartFixture.h"
#include "chart/DlgCurPic.h"
#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "marketdata/DataCenter.h"
#include "marketdata/HistoryIntradayPicData.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "platform/App.h"
#include "platform/Services.h"

using namespace chart;
using namespace chart_test;

namespace {

struct Minute {
    uint32_t time;
    double price, average, volume;
};

std::vector<Minute> MinutesOf(const PicDataLayer& layer) {
    std::vector<Minute> out;
    const auto* base = static_cast<const uint8_t*>(layer.GetRecords());
    for (int32_t i = layer.GetBegin(); base && i < layer.GetEnd(); ++i) {
        const uint8_t* r = base + size_t(i) * PicDataLayer::kHistoryIntradayRecord;
        Minute m{};
        std::memcpy(&m.time, r, 4);
        std::memcpy(&m.price, r + 4, 8);
        std::memcpy(&m.average, r + 12, 8);
        std::memcpy(&m.volume, r + 20, 8);
        out.push_back(m);
    }
    return out;
}

TEST(HistoryIntradayRecords, OneDaysMinutesWithTheirRunningVolumeWeightedAverage) {
    auto bar = [](int64_t key, double close, double volume) {
        CFloatDayItem b;
        b.m_nTime = key;
        b.m_fOpen = b.m_fHigh = b.m_fLow = b.m_fClose = close;
        b.m_fVolume = volume;
        return b;
    };
    const std::vector<CFloatDayItem> bars = {
        bar(202312041500, 9.0, 100),                                      // the day before
        bar(202312050931, 10.0, 100), bar(202312050932, 11.0, 300),
        bar(202312050933, 12.0, 0),                                       // no trade: the average stays
        bar(202312061000, 13.0, 100)};                                    // the day after
    const std::vector<uint8_t> bytes = HistoryIntradayPicData::BuildRecords(bars.data(), bars.size(), 20231205);
    ASSERT_EQ(bytes.size(), 3u * PicDataLayer::kHistoryIntradayRecord);
    struct Row {
        uint32_t time;
        double price, average, volume;
    };
    const Row expected[] = {{2312050931u, 10.0, 10.0, 100}, {2312050932u, 11.0, 10.75, 300}, {2312050933u, 12.0, 10.75, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* r = bytes.data() + i * PicDataLayer::kHistoryIntradayRecord;
        Row got{};
        std::memcpy(&got.time, r, 4);
        std::memcpy(&got.price, r + 4, 8);
        std::memcpy(&got.average, r + 12, 8);
        std::memcpy(&got.volume, r + 20, 8);
        EXPECT_EQ(got.time, expected[i].time) << i;
        EXPECT_DOUBLE_EQ(got.price, expected[i].price) << i;
        EXPECT_DOUBLE_EQ(got.average, expected[i].average) << i;
        EXPECT_DOUBLE_EQ(got.volume, expected[i].volume) << i;
    }
    EXPECT_TRUE(HistoryIntradayPicData::BuildRecords(bars.data(), bars.size(), 20231207).empty());
    EXPECT_TRUE(HistoryIntradayPicData::BuildRecords(nullptr, 0, 20231205).empty());
}

// The popup painted as the user sees it, kept as screenshots/<name>, and its chart's pixels.
void PaintPopup(CDlgCurPic& popup, const std::string& name, CBitmap& chart) {
    popup.RedrawWindow();
    platform::ProcessPendingEvents();
    std::filesystem::create_directories(std::string(TARROW_BINARY_DIR) + "/screenshots");
    ASSERT_TRUE(platform::SaveWindowScreenshot(&popup, std::string(TARROW_BINARY_DIR) + "/screenshots/" + name));
    ASSERT_TRUE(platform::CaptureWindow(popup.m_pChart.get(), chart));
}

class IntradayPopupServer : public ServerChartTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Connect()); }
    void TearDown() override {
        if (CDlgCurPic* popup = GetIntradayPopup(false)) popup->SendMessage(WM_CLOSE, 0, 0);
        ServerChartTest::TearDown();
    }
    // A day chart of the security with its bars arrived.
    void OpenDayChart(CKlineChartWnd& chartWnd, const char* code) {
        ASSERT_TRUE(chartWnd.Create(&host));
        chartWnd.MoveWindow(CRect(0, 0, 900, 600));
        chartWnd.SetSecurity(CIndSecuCode(1, code), nullptr);
        auto layer = chartWnd.GetDataLayer();
        const bool arrived = platform::PumpUntil([&] { return layer->GetEnd() - layer->GetBegin() >= 50; }, 20000);
        if (!arrived) for (const std::string& line : server->Lines()) ADD_FAILURE() << line;
        ASSERT_TRUE(arrived) << layer->GetItemCount() << " " << layer->GetEnd() << " " << (layer->GetSeries() != nullptr);
    }
};

TEST_F(IntradayPopupServer, ReturnOnAPastDayBarShowsThatDaysMinutesAndTheButtonsStepDays) {
    {
        CKlineChartWnd chartWnd;
        ASSERT_NO_FATAL_FAILURE(OpenDayChart(chartWnd, "600036"));
        auto layer = chartWnd.GetDataLayer();

        // Cursor mode on the last bar, then five bars back: a day the minute series holds.
        chartWnd.OnElementKeyDown(0x25, 1, 0);
        chartWnd.OnElementKeyDown(0x25, 5, 0);
        ChartOverlay& overlay = *chartWnd.GetChartOverlayPtr();
        ASSERT_TRUE(overlay.m_bCursorMode);
        const int32_t bar = overlay.GetCursorIndex();
        ASSERT_GT(bar, layer->GetBegin());
        const auto date = uint32_t(layer->GetTime(bar));
        const double close = layer->GetClose(bar), high = layer->GetHigh(bar), low = layer->GetLow(bar);
        const double previousClose = layer->GetClose(bar - 1);
        EXPECT_EQ(chartWnd.OnElementKeyDown(0x0D, 1, 0), 1) << "Return on the cursor bar is the chart's";

        CDlgCurPic* popup = GetIntradayPopup(false);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->IsWindowVisible());
        EXPECT_EQ(popup->m_nDate, int32_t(date));
        EXPECT_DOUBLE_EQ(popup->m_fReference, previousClose);
        ASSERT_NE(popup->m_pChart, nullptr);
        HistoryIntradayPicData* day = popup->m_pChart->GetDayLayer();
        ASSERT_NE(day, nullptr);
        ASSERT_TRUE(platform::PumpUntil([&] { return day->GetEnd() >= 240; }, 30000))
            << "the day's minutes arrive from the 1-minute series";
        std::vector<Minute> minutes = MinutesOf(*day);
        ASSERT_EQ(minutes.size(), 240u) << "one record per trading minute";
        for (const Minute& m : minutes) {
            EXPECT_EQ(m.time / 10000, date % 1000000) << "yymmdd of the shown day";
            EXPECT_GE(m.price, low - 0.0001);
            EXPECT_LE(m.price, high + 0.0001);
            EXPECT_GE(m.average, low - 0.0001);
            EXPECT_LE(m.average, high + 0.0001);
        }
        EXPECT_LT(minutes.front().time % 10000, minutes.back().time % 10000);
        EXPECT_EQ(minutes.back().time % 10000, 1500u);
        EXPECT_NEAR(minutes.back().price, close, 0.0051) << "the last minute closes the day";
        EXPECT_DOUBLE_EQ(day->GetReferencePrice1(), previousClose) << "measured against the day before";
        EXPECT_EQ(popup->m_pChart->GetChartOverlayPtr()->GetEndIndex(), 240);

        // What the user sees: the day's price line across the intraday chart.
        {
            CBitmap shot;
            ASSERT_NO_FATAL_FAILURE(PaintPopup(*popup, "intradaypopup.png", shot));
            const COLORREF line = GetCommonVar()->GetColor(CommonColor::uniPic_CurPic_Price);
            int onLine = 0;
            for (int y = 0; y < shot.GetSize().cy; ++y)
                for (int x = 0; x < shot.GetSize().cx; ++x) onLine += shot.GetPixel(x, y) == line;
            EXPECT_GT(onLine, 200) << "the price line is drawn";
        }

        // "前一日": the bar before, its own minutes.
        const auto before = uint32_t(layer->GetTime(bar - 1));
        popup->SendMessage(WM_COMMAND, CDlgCurPic::kPrevId, 0);
        EXPECT_EQ(popup->m_nDate, int32_t(before));
        ASSERT_TRUE(platform::PumpUntil(
            [&] {
                std::vector<Minute> m = MinutesOf(*day);
                return m.size() == 240 && m.front().time / 10000 == before % 1000000;
            },
            30000));
        EXPECT_NEAR(MinutesOf(*day).back().price, previousClose, 0.0051);

        // A day older than the server's minute data: the chart says there is nothing.
        CFloatDayItem old{};
        old.m_nTime = 20100104;
        popup->ShowDay(&chartWnd, -1, 20100104, close, CIndSecuCode(1, "600036"), old);
        ASSERT_TRUE(platform::PumpUntil([&] { return day->HasNoMinutes(); }, 30000));
        EXPECT_EQ(day->GetEnd(), 0);
        {
            popup->m_pChart->RedrawWindow();
            platform::ProcessPendingEvents();
            CBitmap shot;
            ASSERT_TRUE(platform::CaptureWindow(popup->m_pChart.get(), shot));
            const CRect plot = popup->m_pChart->GetChartOverlayPtr()->m_aPanes.front()->Prop().m_rcPlot;
            const COLORREF ink = GetCommonVar()->GetColor(CommonColor::uniText);
            int text = 0;
            for (int y = plot.CenterPoint().y - 10; y < plot.CenterPoint().y + 10; ++y)
                for (int x = plot.CenterPoint().x - 60; x < plot.CenterPoint().x + 60; ++x)
                {
                    const COLORREF c = shot.GetPixel(x, y);  // smoothed glyphs: near the ink
                    text += std::abs(GetRValue(c) - GetRValue(ink)) + std::abs(GetGValue(c) - GetGValue(ink)) +
                                std::abs(GetBValue(c) - GetBValue(ink)) < 90;
                }
            EXPECT_GT(text, 10) << CBlockPicCur::kNoMinutesText;
        }

        popup->SendMessage(WM_CLOSE, 0, 0);
        EXPECT_EQ(GetIntradayPopup(false), nullptr);
        chartWnd.DestroyWindow();
    }
}

// The newest bar's popup shows its whole day: every minute from the session's first to its
// last, and a price line that reaches the high and the low its own panel states.
TEST_F(IntradayPopupServer, TheNewestDaySpansTheSessionsFirstToLastMinute) {
    CKlineChartWnd chartWnd;
    ASSERT_NO_FATAL_FAILURE(OpenDayChart(chartWnd, "601318"));
    auto layer = chartWnd.GetDataLayer();
    chartWnd.OnElementKeyDown(0x25, 1, 0);  // cursor mode, on the newest bar
    const int32_t bar = chartWnd.GetChartOverlayPtr()->GetCursorIndex();
    ASSERT_EQ(bar, layer->GetEnd() - 1);
    const auto date = uint32_t(layer->GetTime(bar));
    const double close = layer->GetClose(bar), high = layer->GetHigh(bar), low = layer->GetLow(bar);
    ASSERT_EQ(chartWnd.OnElementKeyDown(0x0D, 1, 0), 1);

    CDlgCurPic* popup = GetIntradayPopup(false);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->m_pChart, nullptr);
    HistoryIntradayPicData* day = popup->m_pChart->GetDayLayer();
    ASSERT_TRUE(platform::PumpUntil([&] { return day->GetEnd() >= 240; }, 30000));
    const std::vector<Minute> minutes = MinutesOf(*day);
    ASSERT_EQ(minutes.size(), 240u);
    EXPECT_EQ(minutes.front().time, date % 1000000 * 10000 + 931);
    EXPECT_EQ(minutes.back().time, date % 1000000 * 10000 + 1500);
    double top = 0, bottom = 1e9;
    for (const Minute& m : minutes) {
        EXPECT_EQ(m.time / 10000, date % 1000000);
        top = std::max(top, m.price);
        bottom = std::min(bottom, m.price);
    }
    const std::vector<CDlgCurPic::Row> rows = popup->DayRows();
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[2].label, "最高");
    EXPECT_EQ(rows[3].label, "最低");
    EXPECT_NEAR(top, std::stod(rows[2].value), 0.0051) << "the line reaches the high the panel states";
    EXPECT_NEAR(bottom, std::stod(rows[3].value), 0.0051) << "and the low";
    EXPECT_NEAR(top, high, 0.0051);
    EXPECT_NEAR(bottom, low, 0.0051);
    EXPECT_NEAR(minutes.back().price, close, 0.0051);

    // On screen: the line's highest and lowest pixels are the rows of the high and the low.
    CBitmap shot;
    ASSERT_NO_FATAL_FAILURE(PaintPopup(*popup, "intradaypopup-newest.png", shot));
    const ChartPicProp& price = popup->m_pChart->GetChartOverlayPtr()->m_aPanes.front()->Prop();
    const COLORREF ink = GetCommonVar()->GetColor(CommonColor::uniPic_CurPic_Price);
    const COLORREF average = GetCommonVar()->GetColor(CommonColor::uniPic_CurPic_AvePrice);
    // The lines are smoothed: where the price line turns sharply (at the high and the low)
    // or runs steeply, its pixels are only near its colour.
    auto near = [](COLORREF c, COLORREF to) {
        return std::abs(GetRValue(c) - GetRValue(to)) + std::abs(GetGValue(c) - GetGValue(to)) +
                   std::abs(GetBValue(c) - GetBValue(to)) < 150;
    };
    // The x-range: the lines run from the first minute to the last. The average line, drawn
    // after the price line, starts on it (the first minute's average is its price) and may
    // cover it while the two run together, so the left end is the first of either.
    int first = -1, last = -1, left = INT32_MAX, right = -1;
    for (int y = price.m_rcPlot.top; y < price.m_rcPlot.bottom; ++y)
        for (int x = price.m_rcPlot.left; x < price.m_rcPlot.right; ++x) {
            const COLORREF c = shot.GetPixel(x, y);
            if (near(c, average)) left = std::min(left, x);
            if (!near(c, ink)) continue;
            if (first < 0) first = y;
            last = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    ASSERT_GE(first, 0) << "the price line is drawn";
    EXPECT_NEAR(first, price.m_axeMain.ValueToPixel(high, true), 2);
    EXPECT_NEAR(last, price.m_axeMain.ValueToPixel(low, true), 2);
    const ChartOverlay& intraday = *popup->m_pChart->GetChartOverlayPtr();
    EXPECT_LE(left, intraday.IndexToX(0) + 2) << "from the first minute";
    EXPECT_GE(right, intraday.IndexToX(239) - 2) << "to the last";
    chartWnd.DestroyWindow();
}

// Under the line of a past day, its volume pane stands one bar per minute on that day's
// minute volumes, scaled to the largest of them.
TEST_F(IntradayPopupServer, APastDaysVolumePaneShowsItsMinuteVolumes) {
    CKlineChartWnd chartWnd;
    ASSERT_NO_FATAL_FAILURE(OpenDayChart(chartWnd, "600000"));
    chartWnd.OnElementKeyDown(0x25, 1, 0);  // cursor mode, on the newest bar
    chartWnd.OnElementKeyDown(0x25, 3, 0);  // three days back
    ASSERT_EQ(chartWnd.OnElementKeyDown(0x0D, 1, 0), 1);

    CDlgCurPic* popup = GetIntradayPopup(false);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->m_pChart, nullptr);
    ASSERT_NE(popup->m_nDate, 0) << "a past day";
    HistoryIntradayPicData* day = popup->m_pChart->GetDayLayer();
    ASSERT_TRUE(platform::PumpUntil([&] { return day->GetEnd() >= 240; }, 30000));
    const std::vector<Minute> minutes = MinutesOf(*day);
    ASSERT_EQ(minutes.size(), 240u);
    size_t busiest = 0, traded = 0;
    for (size_t i = 0; i < minutes.size(); ++i) {
        if (minutes[i].volume > minutes[busiest].volume) busiest = i;
        traded += minutes[i].volume > 0;
    }
    ASSERT_GT(minutes[busiest].volume, 1.0) << "the day's minutes have volumes";
    ASSERT_GT(traded, 200u);

    ChartOverlay& intraday = *popup->m_pChart->GetChartOverlayPtr();
    ASSERT_EQ(intraday.m_aPanes.size(), 2u);
    const ChartPicProp& volume = intraday.m_aPanes[1]->Prop();
    ASSERT_TRUE(volume.m_bVolumePane);
    EXPECT_DOUBLE_EQ(volume.m_fMax, minutes[busiest].volume) << "the axis runs up to the busiest minute";
    EXPECT_DOUBLE_EQ(volume.m_fMin, 0.0);

    CBitmap shot;
    ASSERT_NO_FATAL_FAILURE(PaintPopup(*popup, "intradaypopup-volume.png", shot));
    const COLORREF rise = GetCommonVar()->GetColor(CommonColor::uniRise);
    const COLORREF fall = GetCommonVar()->GetColor(CommonColor::uniFall);
    const CRect& plot = volume.m_rcPlot;
    // Per column of the pane, the highest row of a volume bar (-1: none).
    std::vector<int> tops(size_t(std::max(0, int(plot.right))), -1);
    for (int x = plot.left; x < plot.right; ++x)
        for (int y = plot.top; y < plot.bottom; ++y) {
            const COLORREF c = shot.GetPixel(x, y);
            if (c == rise || c == fall) {
                tops[size_t(x)] = y;
                break;
            }
        }
    int columns = 0;
    for (int x = plot.left; x < plot.right; ++x) columns += tops[size_t(x)] >= 0;
    EXPECT_GE(columns, int(traded) * 9 / 10) << "a bar for each minute that traded";
    const int x = intraday.IndexToX(int32_t(busiest));
    ASSERT_GE(x, plot.left);
    ASSERT_LT(x, plot.right);
    EXPECT_NEAR(tops[size_t(x)], volume.m_axeMain.ValueToPixel(minutes[busiest].volume, true), 1)
        << "the busiest minute's bar reaches the top of the scale";
    chartWnd.DestroyWindow();
}

}  // namespace

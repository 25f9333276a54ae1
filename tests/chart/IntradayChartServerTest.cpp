// The intraday line of a K-line chart ("05" on a day chart) against the data server on
// loopback: the minutes of the newest session day come from the 1-minute series, the chart
// spans one session day, another security keeps that span, and the same series charted as
// 1-minute bars afterwards is asked for again. A security without minutes says so instead of
// waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ChartTestSupport.h"
#include "ServerChartFixture.h"
#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "marketdata/AppInfo.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "platform/App.h"
#include "platform/Services.h"

using namespace chart;
using namespace chart_test;

namespace {

struct Minute {
    uint32_t time;
    double price, average, volume, amount;
};

std::vector<Minute> IntradayOf(const PicDataLayer& layer) {
    std::vector<Minute> out;
    const auto* base = static_cast<const uint8_t*>(layer.GetRecords());
    for (int32_t i = layer.GetBegin(); base && i < layer.GetEnd(); ++i) {
        const uint8_t* r = base + size_t(i) * PicDataLayer::kIntradayRecord;
        Minute m{};
        std::memcpy(&m.time, r, 4);
        std::memcpy(&m.price, r + 8, 8);
        std::memcpy(&m.average, r + 16, 8);
        std::memcpy(&m.volume, r + 24, 8);
        std::memcpy(&m.amount, r + 32, 8);
        out.push_back(m);
    }
    return out;
}

CFloatDayItem MinuteBar(int64_t key, double close, double volume) {
    CFloatDayItem b{};
    b.m_nTime = key;
    b.m_fOpen = b.m_fHigh = b.m_fLow = b.m_fClose = close;
    b.m_fVolume = volume;
    b.m_fAmount = close * volume;
    return b;
}

// LatestSessionDay takes the date part of each yyyymmddhhmm key and returns the newest one that is
// not after today, or 0 when no bar qualifies. For example, 20231203 comes before every bar, and
// 20240101 falls back to 20231206.
TEST(IntradayRecords, TheNewestSessionDayNotAfterTodayAndItsRunningAverage) {
    const std::vector<CFloatDayItem> bars = {
        MinuteBar(202312041500, 9.0, 100),                                     // the day before
        MinuteBar(202312050931, 10.0, 100), MinuteBar(202312050932, 11.0, 300),
        MinuteBar(202312050933, 12.0, 0),                                      // no trade
        MinuteBar(202312061000, 13.0, 100)};                                   // after "today" below
    struct DayCase {
        uint32_t today, day;
    } days[] = {{20231206, 20231206}, {20231205, 20231205}, {20231204, 20231204}, {20231203, 0}, {20240101, 20231206}};
    for (const DayCase& c : days)
        EXPECT_EQ(PicDataLayer::LatestSessionDay(bars.data(), bars.size(), c.today), c.day) << c.today;
    EXPECT_EQ(PicDataLayer::LatestSessionDay(nullptr, 0, 20231206), 0u);

    // Only the three bars of 20231205 are kept. The average is cumulative amount over cumulative
    // volume: (1000+3300)/(100+300) = 10.75. The zero-volume minute leaves it at 10.75. Each time
    // is the key without its century, so 202312050931 becomes 2312050931.
    const std::vector<uint8_t> bytes = PicDataLayer::BuildIntradayRecords(bars.data(), bars.size(), 20231205);
    ASSERT_EQ(bytes.size(), 3u * PicDataLayer::kIntradayRecord);
    const Minute expected[] = {{2312050931u, 10.0, 10.0, 100, 1000},
                               {2312050932u, 11.0, 10.75, 300, 3300},
                               {2312050933u, 12.0, 10.75, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* r = bytes.data() + i * PicDataLayer::kIntradayRecord;
        Minute got{};
        std::memcpy(&got.time, r, 4);
        std::memcpy(&got.price, r + 8, 8);
        std::memcpy(&got.average, r + 16, 8);
        std::memcpy(&got.volume, r + 24, 8);
        std::memcpy(&got.amount, r + 32, 8);
        EXPECT_EQ(got.time, expected[i].time) << i;
        EXPECT_DOUBLE_EQ(got.price, expected[i].price) << i;
        EXPECT_DOUBLE_EQ(got.average, expected[i].average) << i;
        EXPECT_DOUBLE_EQ(got.volume, expected[i].volume) << i;
        EXPECT_DOUBLE_EQ(got.amount, expected[i].amount) << i;
    }
    // A day with no bars, or a day of 0, builds no records at all.
    EXPECT_TRUE(PicDataLayer::BuildIntradayRecords(bars.data(), bars.size(), 20231207).empty());
    EXPECT_TRUE(PicDataLayer::BuildIntradayRecords(bars.data(), bars.size(), 0).empty());
}

// A chart window on the client of a server started with args.
class IntradayChartServer : public ServerChartTest {
protected:
    // Start connects to the server first, then creates the chart in the fixture's host window at a
    // fixed 900x600 size. Tests wrap the call in ASSERT_NO_FATAL_FAILURE so a failed connect stops
    // them as well.
    void Start(std::vector<std::string> args = {}) {
        ASSERT_NO_FATAL_FAILURE(Connect(std::move(args)));
        chartWnd = std::make_unique<CKlineChartWnd>();
        ASSERT_TRUE(chartWnd->Create(&host));
        chartWnd->MoveWindow(CRect(0, 0, 900, 600));
    }
    // The chart window is destroyed and released before the base class's TearDown runs.
    void TearDown() override {
        if (chartWnd) chartWnd->DestroyWindow();
        chartWnd.reset();
        ServerChartTest::TearDown();
    }
    // DayBarsArrive pumps events for up to 20 seconds until the layer holds at least 50 bars
    // between its begin and end.
    bool DayBarsArrive() {
        auto layer = chartWnd->GetDataLayer();
        return platform::PumpUntil([&] { return layer->GetEnd() - layer->GetBegin() >= 50; }, 20000);
    }

    std::unique_ptr<CKlineChartWnd> chartWnd;
};

// A chart taken down by DestroyWindow (as its parent's does) while replies may still arrive:
// the layer has let go of its series before the handle the network thread posts to is gone.
TEST_F(IntradayChartServer, AChartTakenDownLetsGoOfItsSeriesBeforeItsHandle) {
    ASSERT_NO_FATAL_FAILURE(Start());
    chartWnd->SetSecurity(CIndSecuCode(1, "600036"), nullptr);
    // The layer pointer is taken before DestroyWindow, so it can still be queried after the window
    // is gone.
    auto layer = chartWnd->GetDataLayer();
    ASSERT_TRUE(DayBarsArrive());
    ASSERT_TRUE(layer->GetSeries());
    chartWnd->DestroyWindow();
    EXPECT_FALSE(layer->GetSeries()) << "the series is still held by a window without a handle";
}

TEST_F(IntradayChartServer, TheDayChartTurnsIntoTheNewestSessionsMinuteLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    chartWnd->SetSecurity(CIndSecuCode(1, "600036"), nullptr);
    auto layer = chartWnd->GetDataLayer();
    ASSERT_TRUE(DayBarsArrive());
    ChartOverlay& overlay = *chartWnd->GetChartOverlayPtr();
    // The K-line visible count is saved here so the test can check that switching back to 1-minute
    // bars restores it.
    const int32_t klineCount = overlay.GetVisibleCount();
    const int32_t last = layer->GetEnd() - 1;
    // Day keys are yyyymmdd, and this one must not be after today, matching the day
    // LatestSessionDay would choose.
    const auto lastDay = uint32_t(layer->GetTime(last));
    const double lastClose = layer->GetClose(last), high = layer->GetHigh(last), low = layer->GetLow(last);
    const double previousClose = layer->GetClose(last - 1);
    ASSERT_LE(lastDay, GetAppInfo()->GetToday());

    // What "05" runs on a day chart.
    chartWnd->SetPeriod(PicDataLayer::kIntraday, 0);
    // One session day has 240 trading minutes. On a timeout, the server's log lines are reported
    // as failures to show what it was asked.
    const bool filled = platform::PumpUntil([&] { return layer->GetEnd() >= 240; }, 30000);
    if (!filled)
        for (const std::string& line : server->Lines()) ADD_FAILURE() << line;
    ASSERT_TRUE(filled) << "the server is asked and its minutes fill the chart";
    // Each request the server receives is logged as a line such as "10701 1:600036", which is
    // counted here.
    EXPECT_GE(server->WaitForCount("10701 1:600036", 1), 1u);
    const std::vector<Minute> minutes = IntradayOf(*layer);
    ASSERT_EQ(minutes.size(), 240u) << "one record per trading minute";
    for (const Minute& m : minutes) {
        // Dividing a record time by 10000 leaves yymmdd. For example, 2312050931 gives 231205,
        // which equals 20231205 % 1000000.
        EXPECT_EQ(m.time / 10000, lastDay % 1000000) << "the day of the chart's newest bar";
        // The small margins allow for rounding. Every minute price and running average must lie
        // within the day bar's own low and high.
        EXPECT_GE(m.price, low - 0.0001);
        EXPECT_LE(m.price, high + 0.0001);
        EXPECT_GE(m.average, low - 0.0001);
        EXPECT_LE(m.average, high + 0.0001);
    }
    EXPECT_EQ(minutes.back().time % 10000, 1500u);
    EXPECT_NEAR(minutes.back().price, lastClose, 0.0051) << "the last minute closes the day";
    // The reference price is the close of the bar before the newest one, not the newest bar's own
    // open.
    EXPECT_NEAR(layer->GetReferencePrice1(), previousClose, 0.0051) << "measured against the session before";
    EXPECT_EQ(layer->GetDataType(), PicDataLayer::kIntraday);
    EXPECT_EQ(overlay.GetVisibleCount(), 240) << "one session day across the chart";
    EXPECT_EQ(overlay.GetStartIndex(), 0);
    EXPECT_EQ(overlay.GetEndIndex(), 240);

    // Another security: its own newest session, over the same span.
    chartWnd->SetSecurity(CIndSecuCode(1, "600000"), nullptr);
    // The wait also checks the security code, because the layer may still hold the previous
    // security's 240 records when the new request starts.
    ASSERT_TRUE(platform::PumpUntil(
        [&] { return layer->GetEnd() >= 240 && layer->GetCode().m_strCode == "600000"; }, 30000));
    EXPECT_GE(server->WaitForCount("10701 1:600000", 1), 1u);
    EXPECT_EQ(overlay.GetVisibleCount(), 240);

    // The same 1-minute series charted as 1-minute bars: asked for again, and the K-lines'
    // bar count comes back.
    chartWnd->SetPeriod(PicDataLayer::kMinute, 1);
    // More than 240 items means the full minute series is shown, not a single session day.
    const bool bars = platform::PumpUntil([&] { return layer->GetEnd() - layer->GetBegin() > 240; }, 30000);
    ASSERT_TRUE(bars) << layer->GetItemCount() << " items";
    EXPECT_EQ(overlay.GetVisibleCount(), klineCount);
    // Minute keys have 12 digits (yyyymmddhhmm), so they are at least 1e11, while day keys have 8
    // digits.
    EXPECT_EQ(layer->GetTime(layer->GetEnd() - 1) >= 1e11, true) << "minute keys yyyymmddhhmm";
}

TEST_F(IntradayChartServer, ASecurityWithoutMinutesSaysSoInsteadOfWaiting) {
    // Day bars only: neither this year nor the year before has a minute.
    ScratchDir data;
    // The data directory holds only day rows for this security, so the server has no minutes to
    // send.
    std::ofstream(data.Path() / "1_600001.csv")
        << "20240102,10,10.5,9.9,10.2,12345\n20240103,10.2,10.3,10.0,10.1,999\n";
    ASSERT_NO_FATAL_FAILURE(Start({"--data", data.Path().string()}));
    chartWnd->SetSecurity(CIndSecuCode(1, "600001"), nullptr);
    chartWnd->SetPeriod(PicDataLayer::kIntraday, 0);
    auto layer = chartWnd->GetDataLayer();
    ChartOverlay& overlay = *chartWnd->GetChartOverlayPtr();
    // Right after SetPeriod, before any reply, the chart shows the waiting text.
    EXPECT_STREQ(overlay.EmptyChartText(), kWaitingForData) << "until the server answers";
    const bool answered = platform::PumpUntil([&] { return layer->IsAnsweredEmpty(); }, 30000);
    if (!answered)
        for (const std::string& line : server->Lines()) ADD_FAILURE() << line;
    ASSERT_TRUE(answered);
    EXPECT_EQ(layer->GetEnd(), 0);
    // An empty answer for this year leads to exactly one more request, for the year before, and
    // then the layer is marked as answered empty.
    EXPECT_EQ(server->WaitForCount("10701 1:600001", 2), 2u) << "this year, then the year before";
    // Only after both years come back empty does the chart switch to the no-intraday text.
    EXPECT_STREQ(overlay.EmptyChartText(), kNoIntradayData);
}

}  // namespace

// Every period of a security shows the same prices, against the data server on loopback:
// a chart of a stock with an ex-rights event inside its minute history, in each adjustment
// mode of its element bar, shows each day's high, low and close in its minute periods as
// in its day chart, and its value range and indicator lines come from the bars it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "ChartTestSupport.h"
#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "platform/App.h"
#include "platform/Services.h"

using namespace chart;
using namespace chart_test;

namespace {

struct DayPrices {
    double high = 0, low = 0, close = 0;
};

uint32_t DateOf(double key, bool minutes) {
    const auto k = static_cast<int64_t>(key);
    return static_cast<uint32_t>(minutes ? k / 10000 : k);
}

// The loaded bars of the chart folded per day.
std::map<uint32_t, DayPrices> Days(const PicDataLayer& layer, bool minutes) {
    std::map<uint32_t, DayPrices> days;
    for (int32_t i = layer.GetBegin(); i < layer.GetEnd(); ++i) {
        const uint32_t d = DateOf(layer.GetTime(i), minutes);
        auto [it, fresh] =
            days.try_emplace(d, DayPrices{layer.GetHigh(i), layer.GetLow(i), layer.GetClose(i)});
        if (!fresh) {
            it->second.high = std::max(it->second.high, layer.GetHigh(i));
            it->second.low = std::min(it->second.low, layer.GetLow(i));
            it->second.close = layer.GetClose(i);
        }
    }
    return days;
}

// The price pane's range covers the bars drawn in view and reaches no further than they
// and its lines do; the lines are computed over those bars (MA1, the 5-bar mean of the
// closes, checked at the newest bar and at the first bar in view).
void ExpectPanesOfTheDrawnBars(CKlineChartWnd& wnd) {
    std::shared_ptr<ChartOverlay> held = wnd.GetChartOverlayPtr();
    ASSERT_TRUE(held);
    ChartOverlay& overlay = *held;
    ASSERT_FALSE(overlay.m_aPanes.empty());
    ASSERT_TRUE(overlay.GetBars());
    overlay.RecalcPanes();
    const IBarSource& bars = *overlay.GetBars();
    const ChartPicProp& main = overlay.m_aPanes[0]->Prop();
    const int32_t from = std::max(overlay.GetStartIndex(), bars.GetFirst());
    const int32_t to = std::min(overlay.GetEndIndex(), bars.GetLast());
    ASSERT_LT(from, to);
    double high = bars.GetHigh(from), low = bars.GetLow(from);
    for (int32_t i = from; i < to; ++i)
        high = std::max(high, bars.GetHigh(i)), low = std::min(low, bars.GetLow(i));
    double lineHigh = high, lineLow = low;
    if (main.m_pIndicator && !main.m_pIndicator->m_aExps.empty()) {
        for (const CIndicatorExp& line : main.m_pIndicator->m_aExps) {
            int fresh = 0;
            if (line.IsValue() && line.HasValues())
                line.GetMaxMin(from, to, lineHigh, lineLow, fresh);
        }
        const CIndicatorExp& ma = main.m_pIndicator->m_aExps[0];
        for (int32_t at : {to - 1, std::max(from, bars.GetFirst() + 4)}) {
            double value = 0;
            ASSERT_TRUE(ma.GetValue(at, value)) << at;
            double sum = 0;
            for (int32_t k = at - 4; k <= at; ++k) sum += bars.GetClose(k);
            EXPECT_NEAR(value, sum / 5, 1e-6) << "MA1 at bar " << at;
        }
    }
    EXPECT_LE(main.m_fMin, low + 1e-9);
    EXPECT_GE(main.m_fMax, high - 1e-9);
    EXPECT_GE(main.m_fMin, lineLow - 1e-9);
    EXPECT_LE(main.m_fMax, lineHigh + 1e-9);
}

TEST(ExRightsPeriodsServer, EveryPeriodShowsTheDaysPricesInEveryMode) {
    EnsureChartEnvironment();
    CScratchHome home;
    CServerProcess server;
    ASSERT_TRUE(server.Running());
    TestLoop();
    SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t wParam, int64_t lParam) {
                           ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)wParam,
                                         (LPARAM)lParam);
                       },
                       std::this_thread::get_id()});
    auto link = std::make_unique<CMarketLink>(
        std::vector<HostAddress>{{"127.0.0.1", server.Port()}}, TestLoop());
    link->Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(WaitUntil([&] { return home.Count(UM_CODELIST_READY) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return GetAllCQData()->GetEventCount() > 20; }));

    // The stock of the newest share event (bonus shares or shares from reserves): it lies
    // inside the bars a day chart first shows and inside the minute history.
    CIndSecuCode code;
    uint32_t eventDate = 0;
    for (const CSingleCQDataPerSecu& e : GetAllCQData()->GetAllEvents())
        if (e.m_nDate > eventDate && e.m_nDate <= GetAppInfo()->GetToday() &&
            (e.m_nBonus > 0 || e.m_nTransfer > 0)) {
            code = e.m_code;
            eventDate = e.m_nDate;
        }
    ASSERT_FALSE(code.m_strCode.empty()) << "the demo has share events every year";

    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600),
                              nullptr, 0));
    {
        CKlineChartWnd wnd;
        ASSERT_TRUE(wnd.Create(&host));
        wnd.AddDefaultPanes();  // price with MA, VOL, MACD, as the program opens a chart
        wnd.MoveWindow(CRect(0, 0, 900, 600));
        wnd.SetSecurity(code, nullptr);
        auto layer = wnd.GetDataLayer();
        // Loaded, and no reply under way: the loaded bars stay as they are for a while.
        auto settle = [&](size_t atLeast) {
            auto loaded = [&] { return size_t(std::max(0, layer->GetEnd() - layer->GetBegin())); };
            // A minute chart holds all its years once every reply has merged: as many bars
            // as the server counted for them.
            const bool minutes = layer->GetDataType() == PicDataLayer::kMinute;
            auto whole = [&] {
                return loaded() >= atLeast &&
                       (!minutes || loaded() == size_t(std::max(0, layer->GetItemCount())));
            };
            if (!platform::PumpUntil(whole, 30000)) return false;
            for (int round = 0; round < 100; ++round) {
                const size_t before = loaded();
                const int64_t newest =
                    layer->GetEnd() > 0 ? int64_t(layer->GetTime(layer->GetEnd() - 1)) : 0;
                platform::PumpUntil([] { return false; }, 300);
                if (loaded() == before && newest == int64_t(layer->GetTime(layer->GetEnd() - 1)))
                    return true;
            }
            return false;
        };
        // The chart opened before the ex-rights table came: on a first login the table
        // arrives after the code table, and a chart opened meanwhile loads its series
        // without events. Here the table is dropped, the chart opened again, and the table
        // comes with the next login.
        ASSERT_TRUE(settle(50));
        GetAllCQData()->Clear();
        layer->Detach();
        GetDataCenter()->GetPool().Clear();
        layer->RequestData();
        ASSERT_TRUE(settle(50));
        ASSERT_LT(uint32_t(layer->GetTime(layer->GetBegin())), eventDate);
        const double unadjusted = layer->GetClose(layer->GetBegin());
        link->Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(WaitUntil([&] { return GetAllCQData()->GetEventCount() > 20; }));
        ASSERT_TRUE(platform::PumpUntil(
            [&] { return layer->GetClose(layer->GetBegin()) != unadjusted; }, 20000))
            << "the open chart is drawn again with the events";

        for (uint8_t mode : {uint8_t(2), uint8_t(1), uint8_t(0)}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode));
            wnd.SetPeriod(4, 1);
            wnd.SetRightsMode(mode);
            ASSERT_TRUE(settle(50))
                << layer->GetBegin() << " " << layer->GetEnd() << " " << layer->GetItemCount();
            const std::map<uint32_t, DayPrices> days = Days(*layer, false);
            ExpectPanesOfTheDrawnBars(wnd);
            // Weeks and months: each bar after the first spans the days after the bar before
            // it up to its own day.
            for (int16_t period : {2, 3}) {
                SCOPED_TRACE(period == 2 ? "weeks" : "months");
                wnd.SetPeriod(4, period);
                ASSERT_TRUE(settle(5));
                size_t compared = 0;
                for (int32_t i = layer->GetBegin() + 1; i < layer->GetEnd(); ++i) {
                    const auto after = uint32_t(layer->GetTime(i - 1)),
                               to = uint32_t(layer->GetTime(i));
                    auto first = days.upper_bound(after), last = days.find(to);
                    if (after < days.begin()->first || first == days.end() || last == days.end())
                        continue;
                    double high = first->second.high, low = first->second.low;
                    for (auto it = first; it != std::next(last); ++it)
                        high = std::max(high, it->second.high), low = std::min(low, it->second.low);
                    ++compared;
                    EXPECT_NEAR(layer->GetHigh(i), high, 1e-6) << to;
                    EXPECT_NEAR(layer->GetLow(i), low, 1e-6) << to;
                    EXPECT_NEAR(layer->GetClose(i), last->second.close, 1e-6) << to;
                    if (HasFailure()) return;
                }
                EXPECT_GE(compared, 3u);
                ExpectPanesOfTheDrawnBars(wnd);
            }
            for (int16_t period : {60, 30, 15, 5, 1}) {
                SCOPED_TRACE(testing::Message() << period << " minutes");
                wnd.SetPeriod(3, period);
                ASSERT_TRUE(settle(period == 1 ? 240 : 200))
                    << layer->GetBegin() << " " << layer->GetEnd() << " " << layer->GetItemCount();
                const std::map<uint32_t, DayPrices> minutes = Days(*layer, true);
                size_t compared = 0;
                for (const auto& [date, m] : minutes) {
                    auto it = days.find(date);
                    if (it == days.end()) continue;
                    ++compared;
                    EXPECT_NEAR(m.high, it->second.high, 1e-6) << date;
                    EXPECT_NEAR(m.low, it->second.low, 1e-6) << date;
                    EXPECT_NEAR(m.close, it->second.close, 1e-6) << date;
                    if (HasFailure()) break;
                }
                EXPECT_GE(compared, period == 1 ? 1u : 100u)
                    << days.size() << " days, " << minutes.size() << " minute days";
                ExpectPanesOfTheDrawnBars(wnd);
                if (HasFailure()) return;
            }
        }
    }
    link.reset();
    SetDataLayerHooks({});
}

}  // namespace

// A day chart's indicators read what the security's whole history gives them, against the
// data server on loopback serving bars written here: on the first open, after a zoom out
// and back, after a switch to another security and back, and after a switch of period and
// back, every shown bar of MA, MACD, KDJ, BOLL, SAR and a trader's formula with EMA equals
// the formula computed over every bar from the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "ChartTestSupport.h"
#include "ServerChartFixture.h"
#include "common/ScratchDir.h"
#include "formula/FormulaTestSupport.h"
#include "formula_engine/IndCommonSpace.h"
#include "platform/Services.h"

using namespace chart;
using namespace chart_test;

namespace {

constexpr const char* kTraderFormula = "UEMA";

// 1,500 weekday bars from 2019 on, a walk that trends, turns and ranges, so that SAR flips
// and the averages cross; written as the server's CSV and kept as the truth's bars.
std::vector<CFloatDayItem> WriteHistory(const std::string& path) {
    std::vector<CFloatDayItem> bars;
    std::ofstream csv(path);
    int64_t day = IndCommonSpace::DaysFromDate(20190102);
    uint32_t state = 12345;
    double close = 20.0;
    for (int i = 0; i < 1500; ++i) {
        const int32_t date = IndCommonSpace::DateFromDays(day);
        state = state * 1103515245u + 12345u;
        const double step = (double((state >> 8) % 2001) - 1000.0) / 1000.0;  // -1 .. 1
        const double drift = std::sin(i / 90.0) * 0.4;
        const double open = close;
        close = std::max(2.0, std::round((close + step * 0.6 + drift * 0.3) * 100) / 100);
        const double high = std::max(open, close) + 0.05 + double(state % 37) / 100;
        const double low = std::max(1.0, std::min(open, close) - 0.05 - double(state % 29) / 100);
        const double volume = 100000 + double((state >> 4) % 90000);
        csv << date << ',' << open << ',' << high << ',' << low << ',' << close << ',' << volume
            << '\n';
        bars.push_back(formula_test::Bar(date, open, high, low, close, volume));
        day += IndCommonSpace::WeekDay(date) == 5 ? 3 : 1;
    }
    return bars;
}

class DayChartIndicatorsServer : public ServerChartTest {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        CKlineLight user;
        user.m_strName = kTraderFormula;
        user.m_strFormula = "A:EMA(CLOSE,50);B:EMA(A,20);C:SMA(CLOSE,30,1);";
        ASSERT_GE(GetYBIndClass()->Update(user), 0);
        m_bars = WriteHistory((m_data.Path() / "1_600001.csv").string());
        WriteHistory((m_data.Path() / "1_600003.csv").string());
        // A second security for the switch, with fewer bars.
        std::ofstream(m_data.Path() / "1_600002.csv")
            << "20240102,10,10.5,9.9,10.2,12345\n20240103,10.2,10.3,10.0,10.1,999\n";
        ASSERT_NO_FATAL_FAILURE(Connect({"--data", m_data.Path().string()}, CRect(0, 0, 1200, 800)));
        wnd = std::make_unique<CKlineChartWnd>();
        ASSERT_TRUE(wnd->Create(&host));
        wnd->AddDefaultPanes();  // MA, VOL, MACD, as the program opens a chart
        ChartOverlay& overlay = *wnd->GetChartOverlayPtr();
        for (const char* name : {"KDJ", "BOLL", "SAR", kTraderFormula}) {
            ChartPic* pane = overlay.AddPane();
            pane->Prop().BindIndicatorByName(name);
            pane->Prop().SetIndicatorPeriod(overlay.GetDataType(), overlay.GetPeriod());
        }
        wnd->MoveWindow(CRect(0, 0, 1200, 800));
    }
    void TearDown() override {
        if (wnd) wnd->DestroyWindow();
        wnd.reset();
        ServerChartTest::TearDown();
    }

    // The chart shows 600001's newest bar and no reply changes it for a while.
    bool Settled() {
        auto layer = wnd->GetDataLayer();
        const auto newest = [&] {
            return layer->GetCode().m_strCode == "600001" && layer->GetEnd() > 0 &&
                   uint32_t(layer->GetTime(layer->GetEnd() - 1)) == uint32_t(m_bars.back().m_nTime);
        };
        if (!platform::PumpUntil(newest, 30000)) return false;
        for (int round = 0; round < 50; ++round) {
            const int32_t begin = layer->GetBegin(), end = layer->GetEnd();
            platform::PumpUntil([] { return false; }, 200);
            if (begin == layer->GetBegin() && end == layer->GetEnd()) return true;
        }
        return false;
    }

    // Every line's value at every bar in view equals the whole history's at that bar's date.
    void ExpectShownValuesOfTheWholeHistory(const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(Settled());
        auto layer = wnd->GetDataLayer();
        ChartOverlay& overlay = *wnd->GetChartOverlayPtr();
        const int32_t from = std::max(overlay.GetStartIndex(), 0), to = overlay.GetEndIndex();
        ASSERT_LT(from + 50, to) << "a screenful of bars in view";
        size_t compared = 0;
        for (const auto& pane : overlay.m_aPanes) {
            const ChartPicProp& prop = pane->Prop();
            ASSERT_TRUE(prop.m_pIndicator) << prop.m_strIndicatorName;
            // The indicator computed over every bar at once.
            std::unique_ptr<CKlineLight> truth = FindInd(prop.m_strIndicatorName);
            ASSERT_TRUE(truth) << prop.m_strIndicatorName;
            formula_test::Evaluate(*truth, m_bars);
            ASSERT_EQ(truth->m_aExps.size(), prop.m_pIndicator->m_aExps.size());
            for (size_t line = 0; line < truth->m_aExps.size(); ++line) {
                const CIndicatorExp& shown = prop.m_pIndicator->m_aExps[line];
                const CIndicatorExp& whole = truth->m_aExps[line];
                if (!whole.IsValue() || !whole.HasValues()) continue;
                for (int32_t i = from; i < to; ++i) {
                    if (i < layer->GetBegin() && i < layer->GetEnd()) {
                        ADD_FAILURE() << "bar " << i << " in view is not loaded (first " << layer->GetBegin() << ")";
                        return;
                    }
                    const auto date = int64_t(layer->GetTime(i));
                    const auto at = std::lower_bound(m_bars.begin(), m_bars.end(), date,
                                                     [](const CFloatDayItem& b, int64_t d) { return b.m_nTime < d; });
                    ASSERT_TRUE(at != m_bars.end() && at->m_nTime == date) << date;
                    double expected = 0, got = 0;
                    const bool has = whole.GetValue(int(at - m_bars.begin()), expected);
                    const bool shows = shown.GetValue(i, got);
                    ASSERT_EQ(shows, has) << prop.m_strIndicatorName << " line " << line << " at " << date;
                    if (!has) continue;
                    ++compared;
                    ASSERT_NEAR(got, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                        << prop.m_strIndicatorName << " line " << line << " at " << date;
                }
            }
        }
        EXPECT_GT(compared, 1000u);
    }

    ScratchDir m_data;
    std::vector<CFloatDayItem> m_bars;
    std::unique_ptr<CKlineChartWnd> wnd;
};

TEST_F(DayChartIndicatorsServer, ShownValuesAreTheWholeHistorysWhateverTheChartLoadedBefore) {
    wnd->SetSecurity(CIndSecuCode(1, "600001"), nullptr);
    ExpectShownValuesOfTheWholeHistory("first open");

    auto layer = wnd->GetDataLayer();
    layer->OnDataChanged(false, 3);
    layer->OnDataChanged(true, 3);
    ExpectShownValuesOfTheWholeHistory("zoomed out and back");

    wnd->SetSecurity(CIndSecuCode(1, "600002"), nullptr);
    ASSERT_TRUE(platform::PumpUntil([&] { return layer->GetEnd() == 2; }, 30000));
    wnd->SetSecurity(CIndSecuCode(1, "600001"), nullptr);
    ExpectShownValuesOfTheWholeHistory("another security and back");

    wnd->SetPeriod(PicDataLayer::kDay, 2);
    ASSERT_TRUE(platform::PumpUntil([&] { return layer->GetPeriod() == 2 && layer->GetEnd() > 200; }, 30000));
    wnd->SetPeriod(PicDataLayer::kDay, 1);
    ExpectShownValuesOfTheWholeHistory("weeks and back");
}

// Zoomed out over years of days, the next security (PgDn, a typed code, the quote list)
// shows as many bars as before, though its series comes fresh from the server; one with two
// bars shows them, and the zoom is there again on the next long one.
TEST_F(DayChartIndicatorsServer, ASwitchOfSecurityKeepsTheZoom) {
    wnd->SetSecurity(CIndSecuCode(1, "600001"), nullptr);
    ASSERT_TRUE(Settled());
    auto layer = wnd->GetDataLayer();
    ChartOverlay& overlay = *wnd->GetChartOverlayPtr();
    layer->OnDataChanged(false, 8);
    const int32_t zoom = overlay.GetVisibleCount();
    ASSERT_GT(zoom, 1000);
    auto shows = [&](const char* code, int32_t bars) {
        wnd->SetSecurity(CIndSecuCode(1, code), nullptr);
        const bool there = platform::PumpUntil(
            [&] { return layer->GetCode().m_strCode == code && layer->GetEnd() == bars; }, 30000);
        platform::PumpUntil([] { return false; }, 300);
        return there;
    };
    ASSERT_TRUE(shows("600003", 1500));
    EXPECT_EQ(overlay.GetVisibleCount(), zoom);
    EXPECT_EQ(overlay.GetEndIndex() - overlay.GetStartIndex(), std::min(zoom, 1500));
    ASSERT_TRUE(shows("600002", 2));
    EXPECT_EQ(overlay.GetVisibleCount(), IChartOverlay::kDefaultVisibleCount);
    ASSERT_TRUE(shows("600001", 1500));
    EXPECT_EQ(overlay.GetVisibleCount(), zoom);
}

}  // namespace

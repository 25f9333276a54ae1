// A training step computes the indicators of what it reveals, not the whole history: after
// every step every pane of the training chart holds, bit for bit, what its indicator computed
// afresh over the revealed bars gives; through a day session that passes an ex-rights event
// (the history is adjusted anew), and on a week chart whose last week, cut at the day the
// clock stands on, is completed in place before whole weeks follow.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TrainingWindowHarness.h"
#include "formula_engine/KlineLight.h"
#include "marketdata/CQData.h"
#include "platform/App.h"

namespace {

class TrainingStepIndicators : public TrainingWindowTest {
protected:
    // Day bars of a wandering price, so that every indicator has turns to follow.
    void WriteWanderingDays(const std::vector<uint32_t>& dates) {
        std::vector<CDayItem> bars;
        for (size_t k = 0; k < dates.size(); ++k) {
            const double i = double(k);
            const int32_t mid = int32_t(10000 + 2000 * std::sin(i * 0.05) + 700 * std::cos(i * 0.31));
            const int32_t close = mid + int32_t(150 * std::sin(i * 1.7));
            bars.push_back(MakeBar(dates[k], mid, std::max(mid, close) + 80, std::min(mid, close) - 80,
                                   close, 100000 + int64_t(k * 7919 % 50000)));
        }
        ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile)
                        .ReplaceItems(uint32_t(bars.size()), 1, "600000", bars.data()));
    }

    // The session's chart, with a pane for every indicator of the catalogue.
    TrainingKlineWnd& OpenAllIndicators(CTrainingRecord& record) {
        return OpenChart(record, {"KDJ", "BIAS", "SAR", "BOLL", "PVT", "RC", "EMV", "CDP", "PHJ",
                                  "AMOUNT", "BBI"});
    }

    // Every pane's lines and draw arguments against its indicator run afresh over a copy of
    // the revealed bars; returns how many panes computed something.
    int ExpectWholeComputationBits(const std::string& where) {
        const int32_t revealed = m_wnd->GetTrainingLayer()->GetEnd();
        std::vector<uint8_t> alone = RevealedItems(*m_wnd);
        int computed = 0;
        for (const auto& pane : m_wnd->GetTrainingOverlay()->m_aPanes) {
            const chart::ChartPicProp& p = pane->Prop();
            if (!p.m_pIndicator || !p.m_bIndicatorUsable) continue;
            const CKlineLight& shown = *p.m_pIndicator;
            const CKlineLight whole = ComputedAfresh(shown, *m_wnd, alone);
            EXPECT_EQ(shown.m_nLastStatus, whole.m_nLastStatus) << where << " " << p.m_strIndicatorName;
            auto same = [&](const std::vector<CIndicatorExp>& a, const std::vector<CIndicatorExp>& b) {
                EXPECT_EQ(a.size(), b.size());
                for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
                    const std::string line = where + " " + p.m_strIndicatorName + "." + a[k].m_strName;
                    ASSERT_EQ(a[k].HasValues(), b[k].HasValues()) << line;
                    if (!a[k].HasValues()) continue;
                    ++computed;
                    ASSERT_EQ(a[k].m_nKind, b[k].m_nKind) << line;
                    ASSERT_EQ(a[k].m_nFirst, b[k].m_nFirst) << line;
                    ASSERT_EQ(a[k].m_nLast, b[k].m_nLast) << line;
                    ASSERT_LT(a[k].m_nLast, revealed) << line;
                    if (a[k].m_nKind != CValueRecord::kSeries) continue;
                    for (int i = a[k].m_nFirst; i <= a[k].m_nLast; ++i) {
                        const double x = a[k].m_aValues[size_t(i)], y = b[k].m_aValues[size_t(i)];
                        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0)
                            << line << " bar " << i << ": " << x << " / " << y;
                    }
                }
            };
            same(shown.m_aExps, whole.m_aExps);
            same(shown.m_aDrawExps, whole.m_aDrawExps);
        }
        return computed;
    }

    static CFloatDayItem ItemAtOf(const TrainingPicData& layer, int32_t i) {
        CFloatDayItem bar;
        EXPECT_TRUE(layer.LoadedBar(i, bar)) << "item " << i;
        return bar;
    }

};

TEST_F(TrainingStepIndicators, DayStepsThroughAnExRightsEventKeepEveryBitOfAWholeComputation) {
    const std::vector<uint32_t> days = Weekdays(20200102, 420);
    WriteWanderingDays(days);
    CSingleCQDataPerSecu event;  // 0.5 yuan and 3 shares per 10
    event.m_code = CIndSecuCode(1, "600000");
    event.m_nDate = days[330];
    event.m_nCash = 5000000;
    event.m_nBonus = 3000000;
    GetAllCQData()->AddEvent(event);
    CTrainingRecord record = MakeRecord(int32_t(days[300]), int32_t(days[400]));
    OpenAllIndicators(record);
    ASSERT_EQ(record.TrainStatus, kTrainStatusRunning);
    TrainingPicData* layer = m_wnd->GetTrainingLayer();
    const CFloatDayItem before = ItemAtOf(*layer, 100);
    for (int step = 0; step < 60; ++step) {
        ASSERT_TRUE(m_wnd->StepNextBar(false)) << step;
        platform::ProcessPendingEvents();
        ASSERT_GT(ExpectWholeComputationBits("day step " + std::to_string(step)), 30);
        if (HasFatalFailure()) return;
    }
    // The event was passed: the history was adjusted anew on the way.
    const CFloatDayItem after = ItemAtOf(*layer, 100);
    const double closeBefore = before.m_fClose, closeAfter = after.m_fClose;
    EXPECT_LT(closeAfter, closeBefore);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TrainingStepIndicators, StepsOfAWeekChartKeepEveryBitOfAWholeComputation) {
    const std::vector<uint32_t> days = Weekdays(20200102, 420);
    WriteWanderingDays(days);
    CTrainingRecord record = MakeRecord(int32_t(days[300]), int32_t(days[400]));
    OpenAllIndicators(record);
    ASSERT_TRUE(m_wnd->StepNextBar(false));
    m_wnd->SetPeriod(4, 2);  // weeks: the last one cut at the clock's day
    platform::ProcessPendingEvents();
    ASSERT_EQ(m_wnd->GetTrainingLayer()->GetPeriod(), 2);
    int completed = 0;
    for (int step = 0; step < 18; ++step) {
        const int32_t weeks = m_wnd->GetTrainingLayer()->GetEnd();
        ASSERT_TRUE(m_wnd->StepNextBar(false)) << step;
        platform::ProcessPendingEvents();
        completed += m_wnd->GetTrainingLayer()->GetEnd() == weeks;  // the cut week, whole
        ASSERT_GT(ExpectWholeComputationBits("week step " + std::to_string(step)), 20);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace

// The data layer of a stock-selection cell over stored day bars (offline): the window drawn
// among them, the chart shown up to its first day, the reveal, the dates kept until a reset,
// and the rise that is the chart's own over every kind of ex-rights event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "TrainingChartHarness.h"
#include "chart/ChartFormats.h"
#include "marketdata/CQData.h"
#include "training_ui/MultiItemKlinePicData.h"
#include "training_ui/SelStockCellData.h"
#include "training_ui/SelStockTraining.h"

namespace {

class SelStockCellLayerTest : public TrainingChartTest {
protected:
    void SetUp() override {
        TrainingChartTest::SetUp();
        GetSelStockSettings() = {};
        GetSelStockSettings().periods = 10;
        m_days = Weekdays(20230102, 120);
        WriteDays(m_days);
    }
    void TearDown() override {
        GetSelStockSettings() = {};
        TrainingChartTest::TearDown();
    }
    // A cell of the security; with dates, on that window instead of a drawn one.
    MultiItemKlinePicData& OpenCell(uint32_t start = 0, uint32_t end = 0, const char* code = "600000") {
        auto layer = std::make_shared<MultiItemKlinePicData>(&m_chart);
        m_chart.layer = layer;
        m_chart.overlay->layer = layer.get();
        m_chart.reveal = TrainingReveal();
        layer->SetCode(CIndSecuCode(1, code));
        if (start != 0) layer->SetWindow(start, end);
        layer->RequestData();
        return *layer;
    }
    // A price of the cell as its value panel writes it, read back.
    static double Written(const MultiItemKlinePicData& cell, double price) {
        return std::strtod(chart::FigureValue::Price(price, DigitsOf(cell.GetSecurity())).Shown().c_str(), nullptr);
    }
    // The rise as the revealed chart shows it: from the close before the window's first bar
    // (its open when nothing shows before it) to the close of its last bar, as written.
    static double RiseShown(const MultiItemKlinePicData& cell, int32_t first, int32_t last) {
        const double base = Written(cell, first > cell.GetBegin() ? cell.GetClose(first - 1) : cell.GetOpen(first));
        return (Written(cell, cell.GetClose(last)) - base) * 1000 / base;
    }
    int IndexOf(uint32_t date) const {
        return int(std::find(m_days.begin(), m_days.end(), date) - m_days.begin());
    }
    std::vector<uint32_t> m_days;
};

TEST_F(SelStockCellLayerTest, TheChartStopsBeforeTheWindowUntilItIsRevealed) {
    MultiItemKlinePicData& cell = OpenCell();
    ASSERT_EQ(m_chart.notified, (std::vector<int64_t>{TrainingPicData::kRandomWindow}));
    const int first = IndexOf(cell.GetWindowStart());
    const int last = IndexOf(cell.GetWindowEnd());
    ASSERT_LT(first, int(m_days.size()));
    ASSERT_LT(last, int(m_days.size()));
    EXPECT_EQ(last - first + 1, 10);  // the set-up page's periods
    EXPECT_EQ(cell.GetBegin(), 0);
    EXPECT_EQ(cell.GetEnd(), first);  // nothing of the window readable through the layer
    EXPECT_EQ(m_chart.overlay->end, first);
    EXPECT_EQ(m_chart.overlay->start, std::max(first - 50, 0));
    EXPECT_EQ(m_chart.reveal.revealedCount, first);
    EXPECT_EQ(m_chart.reveal.revealLimit, last + 1);
    EXPECT_EQ(cell.GetWindowLimit(), last + 1);

    // Closes of the fixture: 10.005 + k / 100.
    const double base = Written(cell, first == 0 ? 10.0 : 10.005 + (first - 1) / 100.0);
    const double close = Written(cell, 10.005 + last / 100.0);
    EXPECT_NEAR(cell.GetWindowRise(), (close - base) * 1000 / base, 1e-6);

    cell.RevealWindow();
    EXPECT_EQ(cell.GetEnd(), 120);
    EXPECT_EQ(m_chart.overlay->end, 120);
    EXPECT_EQ(m_chart.reveal.revealedCount, 120);
    EXPECT_GE(m_chart.overlay->visible, 120 - m_chart.overlay->start);
}

TEST_F(SelStockCellLayerTest, TheWindowIsKeptUntilAResetOrAnotherSecurity) {
    MultiItemKlinePicData& cell = OpenCell();
    const uint32_t start = cell.GetWindowStart(), end = cell.GetWindowEnd();
    ASSERT_NE(start, 0u);
    // An ex-rights switch leaves the cell in the mode its rise is measured in: nothing is
    // asked again.
    const size_t notes = m_chart.notified.size();
    cell.SetAdjustMode(2);
    cell.RequestData();
    EXPECT_EQ(cell.GetAdjustMode(), MultiItemKlinePicData::kAdjustMode);
    EXPECT_EQ(m_chart.notified.size(), notes);
    // Shown again (detached and attached), it asks for the same range (code 0); the dates
    // stay.
    cell.Detach();
    cell.RequestData();
    EXPECT_EQ(m_chart.notified.back(), TrainingPicData::kRangeLoaded);
    EXPECT_EQ(cell.GetWindowStart(), start);
    EXPECT_EQ(cell.GetWindowEnd(), end);
    EXPECT_EQ(cell.GetEnd(), IndexOf(start));
    // A reset forgets them: the next load draws a new window.
    cell.Reset();
    EXPECT_EQ(cell.GetWindowStart(), 0u);
    cell.RequestData();  // the series held: it is asked for a new window
    EXPECT_EQ(m_chart.notified.back(), TrainingPicData::kRandomWindow);
    EXPECT_NE(cell.GetWindowStart(), 0u);
    // Another security never inherits the window.
    Add(1, "600036", "招商银行");
    std::vector<CDayItem> bars;
    for (size_t k = 0; k < 30; ++k) bars.push_back(DayBar(m_days[k], int(k)));
    ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile).ReplaceItems(30, 1, "600036", bars.data()));
    cell.SetCode(CIndSecuCode(1, "600036"));
    cell.RequestData();
    EXPECT_EQ(m_chart.notified.back(), TrainingPicData::kRandomWindow);
    EXPECT_LE(IndexOf(cell.GetWindowEnd()), 29);
}

TEST_F(SelStockCellLayerTest, AWindowInTheFirstBarsShowsWhatHistoryThereIs) {
    GetSelStockSettings().periods = 118;  // the window can start at bar 0, 1 or 2 only
    MultiItemKlinePicData& cell = OpenCell();
    const int first = IndexOf(cell.GetWindowStart());
    ASSERT_LE(first, 2);
    EXPECT_EQ(m_chart.overlay->start, 0);
    EXPECT_EQ(cell.GetEnd(), first);
    const double base = Written(cell, first == 0 ? 10.0 : 10.005 + (first - 1) / 100.0);
    const int last = IndexOf(cell.GetWindowEnd());
    EXPECT_NEAR(cell.GetWindowRise(), (Written(cell, 10.005 + last / 100.0) - base) * 1000 / base, 1e-6);
}

TEST_F(SelStockCellLayerTest, TheRiseIsTheChartsOwnOverEveryKindOfExRightsEvent) {
    // One event at a time on day 60, in a window around it, starting on it and ending on it.
    // The history before the window never moves (nothing of the window's events shows
    // before the reveal); once revealed, the rise is what the chart's closes say, and the
    // chart does show the event (its closes from the event on are not the stored ones).
    struct Kind {
        const char* what;
        int64_t cash, bonus, transfer, rights;
        uint32_t rightsPrice;
    };
    const Kind kinds[] = {
        {"cash dividend", 2500000, 0, 0, 0, 0},
        {"bonus shares", 0, 10000000, 0, 0, 0},
        {"shares from reserves", 0, 0, 5000000, 0, 0},
        {"rights issue", 0, 0, 0, 3000000, 8500},
        {"share expansion", 0, 0, 0, 13000000, 0},
        {"all at once", 1000000, 2000000, 3000000, 3000000, 9000},
    };
    const int day = 60;
    const struct {
        const char* what;
        int first, last;
    } windows[] = {{"around it", day - 3, day + 3}, {"from it", day, day + 4}, {"up to it", day - 4, day}};
    const auto stored = [](int k) { return 10.005 + k / 100.0; };  // the fixture's closes
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        GetAllCQData()->Clear();
        CSingleCQDataPerSecu event;
        event.m_code = CIndSecuCode(1, "600000");
        event.m_nDate = m_days[day];
        event.m_nCash = kind.cash;
        event.m_nBonus = kind.bonus;
        event.m_nTransfer = kind.transfer;
        event.m_nRights = kind.rights;
        event.m_nRightsPrice = kind.rightsPrice;
        GetAllCQData()->AddEvent(event);
        for (const auto& w : windows) {
            SCOPED_TRACE(w.what);
            MultiItemKlinePicData& cell = OpenCell(m_days[w.first], m_days[w.last]);
            ASSERT_EQ(cell.GetEnd(), w.first) << "the chart stops before the window";
            EXPECT_EQ(cell.GetAdjustMode(), MultiItemKlinePicData::kAdjustMode);
            for (int k = 0; k < w.first; ++k) ASSERT_NEAR(cell.GetClose(k), stored(k), 1e-9) << "history bar " << k;
            cell.RevealWindow();
            ASSERT_GT(cell.GetEnd(), w.last);
            EXPECT_NEAR(cell.GetWindowRise(), RiseShown(cell, w.first, w.last), 1e-9);
            EXPECT_GT(std::fabs(cell.GetClose(day) - stored(day)), 0.001) << "the event shows in the chart";
        }
    }
}

TEST_F(SelStockCellLayerTest, AHoldingThatKeepsItsValueOverABonusRoseNothing) {
    // Ten for ten on 01-04: the price halves, the holder's value does not. Over the event,
    // 10 to 5.5 a share is 10 to 11 a holding: 10 %, as the chart in its mode shows.
    Add(1, "600036", "招商银行");
    CSingleCQDataPerSecu bonus;
    bonus.m_code = CIndSecuCode(1, "600036");
    bonus.m_nDate = 20240104;
    bonus.m_nBonus = 10000000;
    GetAllCQData()->AddEvent(bonus);
    const CDayItem bars[] = {MakeBar(20240102, 10000, 10000, 10000, 10000), MakeBar(20240103, 10000, 10000, 10000, 10000),
                             MakeBar(20240104, 5000, 5500, 5000, 5500), MakeBar(20240105, 5500, 6000, 5500, 6000)};
    ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile).ReplaceItems(4, 1, "600036", bars));
    MultiItemKlinePicData& over = OpenCell(20240104, 20240104, "600036");
    over.RevealWindow();
    EXPECT_NEAR(over.GetWindowRise(), 100, 1e-9);
    EXPECT_NEAR(RiseShown(over, 2, 2), 100, 1e-9);
    // Before the event: the prices as they were.
    MultiItemKlinePicData& before = OpenCell(20240103, 20240103, "600036");
    before.RevealWindow();
    EXPECT_NEAR(before.GetWindowRise(), 0, 1e-9);
}

}  // namespace

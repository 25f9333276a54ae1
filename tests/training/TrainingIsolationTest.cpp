// Training charts and an analysis chart of the same security and period side by side against
// the data server: the session's and the stock-selection cell's bars are theirs alone. What
// the analysis chart loads (the newest bars) never glues onto a training window, and the past
// window a session loads never shows up in the analysis chart, in the store's chain of the
// security or in its quote.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <tuple>
#include <map>
#include <mutex>
#include <thread>

#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "TrainingChartHarness.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataFile.h"
#include "marketdata/DayData.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/Security.h"
#include "net/MarketLink.h"
#include "training_ui/MultiItemKlinePicData.h"
#include "training_ui/SelStockTraining.h"

namespace {

class PlainOverlay : public IChartOverlay {
public:
    int32_t GetStartIndex() const override { return start; }
    void SetStartIndex(int32_t index) override { start = index; }
    int32_t GetEndIndex() const override { return end; }
    void SetEndIndex(int32_t index) override { end = index; }
    int32_t GetVisibleCount() const override { return 100; }
    void SetVisibleCount(int32_t) override {}
    void Layout() override {}
    void RelayoutKeepCursor() override {}
    void RecalcPanes() override {}
    bool CalcIndicators(int32_t, int32_t) override { return true; }
    int32_t IndexAtX(int x) const override { return x; }
    int XOfIndex(int32_t index) const override { return index; }
    int32_t start = 0, end = 0;
};

// An analysis chart of the day bars: the plain data layer of every chart window.
class AnalysisChart : public IPicDataOwner {
public:
    explicit AnalysisChart(const CIndSecuCode& code)
        : overlay(std::make_shared<PlainOverlay>()), layer(std::make_shared<PicDataLayer>(this)) {
        layer->SetCode(code);
        layer->SetDataType(4, 1);
    }
    void* GetWindowHandle() const override { return const_cast<AnalysisChart*>(this); }
    std::shared_ptr<IChartOverlay> GetChartOverlay() override { return overlay; }
    bool GetDrawToolMode(uint16_t&) override { return false; }
    void ResetSeries() override { layer->Reserve(); }
    void OnDataNotify(uint64_t wParam, int64_t lParam) override {
        ++notes;
        layer->OnDataNotify(wParam, lParam);
    }
    void RefreshTipAtCursor() override {}
    void Repaint(bool) override {}
    void ShowIntradayPicture(const CIndSecuCode&, uint32_t, const CFloatDayItem&, double) override {}

    // Dates of the bars the series behind the chart holds.
    std::vector<uint32_t> SeriesDates() const {
        std::vector<uint32_t> dates;
        if (!layer->GetSeries()) return dates;
        auto view = layer->GetSeries()->Read();
        for (const CFloatDayItem& bar : view.ChartBars()) dates.push_back(uint32_t(bar.m_nTime));
        return dates;
    }

    std::shared_ptr<PlainOverlay> overlay;
    std::shared_ptr<PicDataLayer> layer;
    int notes = 0;
};

struct Posted {
    std::mutex mutex;
    std::deque<std::tuple<void*, uint64_t, int64_t>> notes;
};

class TrainingIsolation : public ::testing::Test {
protected:
    void SetUp() override {
        TestLoop();
        ASSERT_TRUE(m_server.Running());
        auto posted = m_posted;
        SetDataLayerHooks({[posted](void* window, uint32_t msg, uint64_t w, int64_t l) {
                               if (msg != UM_LAYER_DATA_NOTIFY) return;
                               std::lock_guard lock(posted->mutex);
                               posted->notes.emplace_back(window, w, l);
                           },
                           std::this_thread::get_id()});
        m_link = std::make_unique<CMarketLink>(
            std::vector<HostAddress>{{"127.0.0.1", m_server.Port()}}, TestLoop());
        m_link->Connect("127.0.0.1", m_server.Port());
        ASSERT_TRUE(WaitUntil([&] { return m_home.Count(UM_CODELIST_READY) == 1; }));
        m_pSecurity = GetDataCenter()->FindSecurity(m_code);
        ASSERT_NE(m_pSecurity, nullptr);
    }
    void TearDown() override {
        m_cell.layer.reset();
        m_chart.layer.reset();
        m_analysis.reset();
        m_link->Stop();
        DrainLoop();
        SetDataLayerHooks({});
    }

    IPicDataOwner* OwnerOf(void* window) {
        if (window == m_chart.GetWindowHandle()) return &m_chart;
        if (window == m_cell.GetWindowHandle()) return &m_cell;
        if (m_analysis && window == m_analysis->GetWindowHandle()) return m_analysis.get();
        return nullptr;
    }
    // Dispatches the next posted note to its window; false when none came.
    bool Dispatch() {
        std::tuple<void*, uint64_t, int64_t> note;
        const bool got = WaitUntil([&] {
            std::lock_guard lock(m_posted->mutex);
            if (m_posted->notes.empty()) return false;
            note = m_posted->notes.front();
            m_posted->notes.pop_front();
            return true;
        });
        if (got)
            if (IPicDataOwner* owner = OwnerOf(std::get<0>(note))) {
                if (owner == &m_chart) ++m_chartNotes;
                owner->OnDataNotify(std::get<1>(note), std::get<2>(note));
            }
        return got;
    }
    // Dispatches notes until the condition holds.
    bool DispatchUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 20 && !done(); ++i)
            if (!Dispatch()) return false;
        return done();
    }

    AnalysisChart& OpenAnalysis() {
        m_analysis = std::make_unique<AnalysisChart>(m_code);
        m_analysis->layer->RequestData();
        EXPECT_TRUE(DispatchUntil([&] { return m_analysis->SeriesDates().size() >= 100; }));
        return *m_analysis;
    }

    TrainingPicData& OpenSession(CTrainingRecord& record) {
        m_chart.layer = std::make_shared<TrainingPicData>(&m_chart);
        m_chart.overlay->layer = m_chart.layer.get();
        m_panel.record = &record;
        m_chart.panel = &m_panel;
        m_chart.layer->SetCode(record.code);
        m_chart.layer->SetDataType(4, 1);
        m_chart.layer->SetRecord(&record);
        m_chart.layer->RequestData();
        // The range, then the history before it; the analysis chart's late notes may come
        // in between.
        EXPECT_TRUE(DispatchUntil([&] { return HoldsHistory(*m_chart.layer, record); }));
        return *m_chart.layer;
    }
    // Whether a session's layer holds bars from before its first training day.
    static bool HoldsHistory(const TrainingPicData& layer, const CTrainingRecord& record) {
        const std::vector<uint32_t> dates = LoadedDates(layer);
        return !dates.empty() && dates.front() < uint32_t(record.StartDate);
    }

    MultiItemKlinePicData& OpenCell() {
        GetSelStockSettings().periods = 20;
        auto layer = std::make_shared<MultiItemKlinePicData>(&m_cell);
        m_cell.layer = layer;
        m_cell.overlay->layer = layer.get();
        layer->SetCode(m_code);
        layer->RequestData();
        EXPECT_TRUE(DispatchUntil([&] { return layer->GetWindowEnd() != 0 && m_cell.reveal.revealedCount > 0; }));
        // The history before the window, asked for once.
        Dispatch();
        return *layer;
    }

    // Dates of a training layer's loaded bars, revealed or not.
    static std::vector<uint32_t> LoadedDates(const TrainingPicData& layer) {
        std::vector<uint32_t> dates;
        CFloatDayItem bar;
        for (int32_t i = layer.GetBegin(); i < layer.GetLoadedEnd(); ++i)
            if (layer.LoadedBar(i, bar)) dates.push_back(uint32_t(bar.m_nTime));
        return dates;
    }
    std::vector<uint32_t> StoredDates() {
        std::vector<CDayItem> bars;
        GetDataCenter()->GetStore(CDataCenter::kDayFile).ReadDayItems(1, m_code.m_strCode, bars);
        std::vector<uint32_t> dates;
        for (const CDayItem& bar : bars) dates.push_back(uint32_t(bar.m_nTime));
        return dates;
    }

    CScratchHome m_home;
    CServerProcess m_server;
    std::unique_ptr<CMarketLink> m_link;
    std::shared_ptr<Posted> m_posted = std::make_shared<Posted>();
    const CIndSecuCode m_code{1, "600000"};
    CSecurity* m_pSecurity = nullptr;
    std::unique_ptr<AnalysisChart> m_analysis;
    FakeTrainingChart m_chart;
    int m_chartNotes = 0;  // notes dispatched to the session's chart
    FakeTrainingChart m_cell;
    FakeTrainingPanel m_panel;
};

CTrainingRecord JanuarySession(CSecurity* security) {
    CTrainingRecord record(security, CIndSecuCode(1, "600000"), 0, 1, 0, 0, 1, 100000, "", 0);
    record.StartDate = 20180102;
    record.EndDate = 20180131;
    return record;
}

bool IsSubset(const std::vector<uint32_t>& dates, const std::vector<uint32_t>& of) {
    for (uint32_t date : dates)
        if (!std::binary_search(of.begin(), of.end(), date)) return false;
    return true;
}

bool Ascending(const std::vector<uint32_t>& dates) {
    for (size_t i = 1; i < dates.size(); ++i)
        if (dates[i - 1] >= dates[i]) return false;
    return true;
}

TEST_F(TrainingIsolation, ASessionOpenedBesideAnAnalysisChartHoldsItsOwnWindowOnly) {
    AnalysisChart& analysis = OpenAnalysis();
    const std::vector<uint32_t> newest = analysis.SeriesDates();
    ASSERT_GT(newest.back(), 20180131u);

    CTrainingRecord record = JanuarySession(m_pSecurity);
    TrainingPicData& layer = OpenSession(record);
    ASSERT_EQ(record.TrainStatus, kTrainStatusRunning);
    const std::vector<uint32_t> dates = LoadedDates(layer);
    ASSERT_FALSE(dates.empty());
    // Nothing of the analysis chart's newest bars glued after the session's window.
    EXPECT_LE(dates.back(), 20180131u);
    EXPECT_TRUE(Ascending(dates));
    EXPECT_EQ(m_chart.reveal.revealLimit - 1, int32_t(dates.size()) - 1 + layer.GetBegin());
    // And the analysis chart still shows its own newest bars, nothing of 2018.
    EXPECT_EQ(analysis.SeriesDates(), newest);
    EXPECT_TRUE(IsSubset(StoredDates(), newest));
}

TEST_F(TrainingIsolation, AnAnalysisChartOpenedAfterASessionShowsTodayNotTheTrainingSlice) {
    const double quoteBefore = [&] {
        std::lock_guard lock(m_pSecurity->GetLock());
        return double(m_pSecurity->GetValues().GetBlobU32(kQuoteReplyBlock, 1));
    }();
    CTrainingRecord record = JanuarySession(m_pSecurity);
    TrainingPicData& layer = OpenSession(record);
    const std::vector<uint32_t> before = LoadedDates(layer);
    ASSERT_FALSE(before.empty());
    // The session's past window neither became the store's chain nor the security's quote.
    for (uint32_t date : StoredDates()) EXPECT_GT(date, 20180131u) << date;
    {
        std::lock_guard lock(m_pSecurity->GetLock());
        EXPECT_EQ(double(m_pSecurity->GetValues().GetBlobU32(kQuoteReplyBlock, 1)), quoteBefore);
    }

    AnalysisChart& analysis = OpenAnalysis();
    const std::vector<uint32_t> shown = analysis.SeriesDates();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(Ascending(shown));
    // The whole history to today, not the session's slice with today's bars after it.
    EXPECT_LT(shown.front(), 20060101u);
    EXPECT_GT(shown.size(), 4000u);
    EXPECT_GE(shown.back(), GetAppInfo()->GetToday() / 10000 * 10000);
    // The analysis chart's download changed nothing of the session's bars.
    EXPECT_EQ(LoadedDates(layer), before);
    while (StepNextBar(layer, false)) {}
    EXPECT_EQ(record.EndTrainDate, 20180131);
    EXPECT_EQ(analysis.SeriesDates(), shown);
}

TEST_F(TrainingIsolation, ASessionAttachedAgainBesideAnAnalysisChartGetsItsHistoryBack) {
    OpenAnalysis();
    CTrainingRecord record = JanuarySession(m_pSecurity);
    TrainingPicData& layer = OpenSession(record);
    ASSERT_TRUE(StepNextBar(layer, false));
    const std::vector<uint32_t> before = LoadedDates(layer);
    const int32_t clock = record.EndTrainDate;
    // The workspace's tab left and chosen again: the layer gives its series up and asks anew.
    layer.Detach();
    const int notes = m_chartNotes;
    layer.RequestData();
    // The session's dates, then the history before them.
    ASSERT_TRUE(DispatchUntil([&] { return m_chartNotes == notes + 2; }));
    EXPECT_EQ(LoadedDates(layer), before);
    EXPECT_EQ(record.EndTrainDate, clock);
    EXPECT_GE(m_chart.reveal.revealedCount - 1 - m_chart.reveal.dataBegin, TrainingPicData::kHistoryBars);
}

TEST_F(TrainingIsolation, ASelectionCellBesideAnAnalysisChartKeepsItsWindowAndHidesItsFuture) {
    AnalysisChart& analysis = OpenAnalysis();
    const std::vector<uint32_t> newest = analysis.SeriesDates();
    MultiItemKlinePicData& cell = OpenCell();
    const std::vector<uint32_t> dates = LoadedDates(cell);
    ASSERT_FALSE(dates.empty());
    EXPECT_TRUE(Ascending(dates));
    // The cell's bars end with its window: the analysis chart's newest bars are not glued on.
    EXPECT_EQ(dates.back(), cell.GetWindowEnd());
    const int32_t shownEnd = m_cell.reveal.revealedCount;
    CFloatDayItem last;
    ASSERT_TRUE(cell.LoadedBar(shownEnd - 1, last));
    EXPECT_LT(uint32_t(last.m_nTime), cell.GetWindowStart());
    // The dashed price line sits at the close before the last shown bar, not at the hidden
    // window's end or today's price.
    CFloatDayItem before;
    ASSERT_TRUE(cell.LoadedBar(shownEnd - 2, before));
    EXPECT_DOUBLE_EQ(cell.GetReferencePrice1(), before.m_fClose);
    EXPECT_EQ(analysis.SeriesDates(), newest);

    cell.RevealWindow();
    CFloatDayItem end;
    ASSERT_TRUE(cell.LoadedBar(m_cell.reveal.revealedCount - 1, end));
    EXPECT_EQ(uint32_t(end.m_nTime), cell.GetWindowEnd());
    EXPECT_EQ(analysis.SeriesDates(), newest);
    // The store holds what the analysis chart loaded, nothing of the cell's window.
    EXPECT_TRUE(IsSubset(StoredDates(), newest));
}

}  // namespace

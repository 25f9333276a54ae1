#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/WorkerGate.h"
#include "marketdata/FakeChannel.h"
#include "marketdata/HistoryIntradayPicData.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/PicDataLayer.h"
#include "protocol/Bodies.h"

namespace {

class FakeOverlay : public IChartOverlay {
public:
    int32_t GetStartIndex() const override { return start; }
    void SetStartIndex(int32_t i) override { start = i; }
    int32_t GetEndIndex() const override { return end; }
    void SetEndIndex(int32_t i) override { end = i; }
    int32_t GetVisibleCount() const override { return visible; }
    void SetVisibleCount(int32_t n) override { visible = n; }
    // Shows the newest `visible` bars, as a chart scrolled to its end does.
    void Layout() override {
        ++layouts;
        start = std::max(0, end - visible);
    }
    void RelayoutKeepCursor() override { ++relayouts; }
    void RecalcPanes() override { ++recalcs; }
    bool CalcIndicators(int32_t b, int32_t e) override {
        calcBegin = b;
        calcEnd = e;
        return indicatorsChange;
    }
    int32_t IndexAtX(int x) const override { return x / 10; }
    int XOfIndex(int32_t i) const override { return i * 10 + 5; }

    int32_t start = 0, end = 0, visible = 100;
    int layouts = 0, relayouts = 0, recalcs = 0;
    int32_t calcBegin = -1, calcEnd = -1;
    bool indicatorsChange = false;
};

class FakeOwner : public IPicDataOwner {
public:
    void* GetWindowHandle() const override { return const_cast<FakeOwner*>(this); }
    std::shared_ptr<IChartOverlay> GetChartOverlay() override { return overlay; }
    bool GetDrawToolMode(uint16_t& mode) override {
        mode = drawMode;
        return hasDrawTools;
    }
    void ResetSeries() override {
        if (throwOnReset) throw std::runtime_error("indicator results");
        ++resets;
        layer->Reserve();
    }
    void OnDataNotify(uint64_t, int64_t) override {
        ++directNotifies;
        layer->OnDataNotify(0, 0);
    }
    void RefreshTipAtCursor() override { ++tips; }
    void Repaint(bool now) override { now ? ++updates : ++invalidates; }
    void ShowIntradayPicture(const CIndSecuCode& code, uint32_t date, const CFloatDayItem& bar,
                             double reference) override {
        shownCode = code;
        shownDate = date;
        shownTime = bar.m_nTime;
        shownReference = reference;
    }

    PicDataLayer* layer = nullptr;
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    uint16_t drawMode = 0;
    bool hasDrawTools = true;
    bool throwOnReset = false;
    int directNotifies = 0, tips = 0, updates = 0, invalidates = 0, resets = 0;
    CIndSecuCode shownCode;
    uint32_t shownDate = 99;
    int64_t shownTime = 0;
    double shownReference = 0;
};

// Lets the tests write raw records into the item buffer.
class TestLayer : public PicDataLayer {
public:
    using PicDataLayer::PicDataLayer;
    void Fill(int16_t type, int32_t count, const std::function<void(uint8_t*, int)>& write) {
        SetDataType(type, 1);
        m_nItemCount = count;
        Reserve();
        m_nBegin = 0;
        m_nEnd = count;
        for (int i = 0; i < count; ++i) write(m_items.data() + size_t(i) * RecordSize(), i);
    }
    void SetItemCount(int32_t n) { m_nItemCount = n; }
    // The loaded bar records, [begin, end).
    std::vector<uint8_t> LoadedBytes() const {
        const uint8_t* r = GetBarRecords();
        if (!r) return {};
        return {r + size_t(GetBegin()) * kBarRecord, r + size_t(GetEnd()) * kBarRecord};
    }
};

template <class T>
void Put(uint8_t* record, size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);
}

class LayerTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        GetAppInfo()->SetClock(20240615, 100000);
        m_sec = Add(1, "600000");
        m_layer = std::make_unique<TestLayer>(&m_owner);
        m_owner.layer = m_layer.get();
        m_layer->SetCode(CIndSecuCode(1, "600000"));
        SetDataLayerHooks({{}, std::this_thread::get_id()});
    }
    void TearDown() override {
        m_layer.reset();
        SetDataLayerHooks({});
        MarketTest::TearDown();
    }

    // Day bars 20240101 + k with close 10 + k (integer prices at divisor 1000).
    void AddDays(CDayData& series, int from, int count) {
        auto edit = series.Write();
        for (int k = from; k < from + count; ++k) {
            const int32_t c = 10000 + 1000 * k;
            edit.RawBars().Insert(MakeBar(20230101 + k, c - 500, c + 2000, c - 1000, c, 100 + k));
        }
        edit.SetTotalCount(int32_t(edit.RawBars().GetSize()));
    }

    CSecurity* m_sec = nullptr;
    FakeOwner m_owner;
    std::unique_ptr<TestLayer> m_layer;
};

// --- zoom ---

struct ZoomCase {
    const char* name;
    bool zoomIn;
    int steps;
    int32_t items;
    int32_t visible;
    int32_t expected;
};

class ZoomTest : public LayerTest, public testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, VisibleCountFollowsTheRules) {
    const ZoomCase& c = GetParam();
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetItemCount(c.items);
    m_owner.overlay->visible = c.visible;
    m_owner.overlay->end = c.items;
    m_layer->OnDataChanged(c.zoomIn, c.steps);
    EXPECT_EQ(m_owner.overlay->visible, c.expected);
    // The chart is laid out and repainted only when the count changed.
    const int changed = c.expected != c.visible ? 1 : 0;
    EXPECT_EQ(m_owner.overlay->layouts, changed);
    EXPECT_EQ(m_owner.updates, changed);
    EXPECT_EQ(m_owner.tips, changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomTest,
    testing::Values(ZoomCase{"In30Becomes20AndStops", true, 3, 1000, 30, 20},
                    ZoomCase{"InTwoSteps", true, 2, 1000, 100, 44},
                    ZoomCase{"InStopsAt25", true, 5, 1000, 25, 25},
                    ZoomCase{"InFrom26", true, 5, 1000, 26, 17},
                    ZoomCase{"Out950CappedAt1100", false, 1, 1000, 950, 1100},
                    ZoomCase{"OutManySteps", false, 5, 100, 20, 110},
                    ZoomCase{"OutNeverShrinks", false, 1, 100, 200, 200},
                    ZoomCase{"NoItemsNoZoom", false, 3, 0, 100, 100}),
    [](const testing::TestParamInfo<ZoomCase>& info) { return info.param.name; });

TEST_F(LayerTest, ZoomWithoutOverlayDoesNothing) {
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetItemCount(1000);
    m_owner.overlay.reset();
    m_layer->OnDataChanged(true, 3);
    EXPECT_EQ(m_owner.updates, 0);
}

TEST_F(LayerTest, ZoomThatMovesTheRangeAsksForOlderBars) {
    FakeChannel channel;
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 300);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();
    channel.m_sent.clear();
    m_owner.overlay->end = 300;
    m_owner.overlay->start = 200;
    m_owner.overlay->visible = 100;

    m_layer->OnDataChanged(false, 1);  // 150 visible: start moves to 150
    EXPECT_EQ(m_owner.overlay->start, 150);
    ASSERT_EQ(channel.m_sent.size(), 1u);
    EXPECT_EQ(channel.m_sent[0].head.m_wCommand, wire::kUpdate);
    CBuffer body;
    body.Write(channel.m_sent[0].body.data(), uint32_t(channel.m_sent[0].body.size()));
    wire::UpdateRequest request;
    request.Decode(body);
    EXPECT_EQ(request.barsWanted, CDayData::kWholeHistory);
    EXPECT_EQ(m_owner.overlay->recalcs, 1);
}

// --- bars needed ---

TEST_F(LayerTest, BarsNeededRules) {
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetItemCount(500);
    m_owner.overlay->start = 300;
    m_owner.overlay->visible = 100;
    EXPECT_EQ(m_layer->GetStartIndex(), 200);  // from the start to the newest
    m_owner.overlay->visible = 250;
    EXPECT_EQ(m_layer->GetStartIndex(), 250);  // at least a screenful
    m_layer->SetItemCount(0);
    m_owner.overlay->start = 50;
    EXPECT_EQ(m_layer->GetStartIndex(), 250);  // nothing held: a screenful
    for (int16_t type : {PicDataLayer::kIntraday, PicDataLayer::kHistoryIntraday}) {
        m_layer->SetDataType(type, 0);
        EXPECT_EQ(m_layer->GetStartIndex(), 0);
    }
    m_layer->SetDataType(PicDataLayer::kMinute, 1);
    m_owner.overlay.reset();
    EXPECT_EQ(m_layer->GetStartIndex(), 0);
}

// --- requests ---

struct Sent {
    uint16_t command;
    std::vector<uint32_t> years;
    uint32_t barsWanted;
    uint32_t upperDate;
};

Sent Decode(const FakeChannel::Sent& s) {
    CBuffer body;
    body.Write(s.body.data(), uint32_t(s.body.size()));
    Sent out{s.head.m_wCommand, {}, 0, 0};
    if (s.head.m_wCommand == wire::kUpdate) {
        wire::UpdateRequest r;
        r.Decode(body);
        out.barsWanted = r.barsWanted;
    } else {
        wire::HistoryRequest r;
        r.Decode(body, s.head.m_wCommand);
        for (auto& y : r.years) out.years.push_back(y.year);
        out.barsWanted = r.barsWanted;
        out.upperDate = r.upperDate;
    }
    return out;
}

TEST_F(LayerTest, RequestChoiceByTypeAndPeriod) {
    FakeChannel channel;
    m_owner.overlay->visible = 120;
    struct Case {
        int16_t type, period;
        uint16_t command;
        std::vector<uint32_t> years;
        uint32_t wanted;
    } cases[] = {
        // Day charts ask for the whole history, their indicators' first bar; minute charts
        // for their years and a screenful.
        {4, 1, wire::kUpdate, {}, CDayData::kWholeHistory},
        {4, 2, wire::kUpdate, {}, CDayData::kWholeHistory},
        {3, 1, wire::kHistoryPlain, {2024}, 120},
        {3, 5, wire::kHistoryPlain, {2023, 2024}, 120},
        {3, 15, wire::kHistoryPlain, {2023, 2024}, 120},
        {3, 3, wire::kHistoryPlain, {2023, 2024}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.period);
        channel.m_sent.clear();
        TestLayer layer(&m_owner);
        layer.SetCode(m_sec->GetCode());
        layer.SetDataType(c.type, c.period);
        layer.RequestData();
        ASSERT_EQ(channel.m_sent.size(), 1u);
        Sent s = Decode(channel.m_sent[0]);
        EXPECT_EQ(s.command, c.command);
        EXPECT_EQ(s.years, c.years);
        EXPECT_EQ(s.barsWanted, c.wanted);
        if (c.type == 3) {
            EXPECT_EQ(s.upperDate, 20249999u);
        }
        ASSERT_TRUE(layer.GetSeries());
        EXPECT_TRUE(layer.GetSeries()->IsSubscribed(OwnerTag(&layer)));
    }
    // The intraday line is cut from the 1-minute series: its year is asked for, a session
    // day's minutes wanted, and the series is the 1-minute chart's.
    channel.m_sent.clear();
    m_layer->SetDataType(PicDataLayer::kIntraday, 0);
    m_layer->RequestData();
    ASSERT_EQ(channel.m_sent.size(), 1u);
    const Sent s = Decode(channel.m_sent[0]);
    EXPECT_EQ(s.command, wire::kHistoryPlain);
    EXPECT_EQ(s.years, std::vector<uint32_t>{2024});
    EXPECT_EQ(s.barsWanted, 240u);
    EXPECT_EQ(s.upperDate, 20249999u);
    ASSERT_TRUE(m_layer->GetSeries());
    EXPECT_EQ(m_layer->GetSeries(), GetDayData(PicDataLayer::kMinute, m_sec->GetCode(), 1));
    EXPECT_TRUE(m_layer->GetSeries()->IsSubscribed(OwnerTag(m_layer.get())));
}

TEST_F(LayerTest, SecondRequestSendsOnlyWhenTheModeChanged) {
    FakeChannel channel;
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();
    auto first = m_layer->GetSeries();
    ASSERT_EQ(channel.m_sent.size(), 1u);
    m_layer->RequestData();
    EXPECT_EQ(channel.m_sent.size(), 1u);

    m_layer->SetAdjustMode(0);
    m_layer->RequestData();
    EXPECT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(m_layer->GetSeries(), first);  // kept, not detached
    EXPECT_EQ(first->Read().AdjustMode(), 0);
    EXPECT_TRUE(first->IsSubscribed(OwnerTag(m_layer.get())));

    // Another period: the old series is given back.
    const std::string oldKey = first->GetName();
    first.reset();
    m_layer->SetDataType(PicDataLayer::kDay, 2);
    m_layer->RequestData();
    EXPECT_FALSE(GetDataCenter()->GetPool().IsListed(oldKey));
}

// After a reconnect (and its login) the layouts attach their charts again: a chart whose
// request went out offline, or on the connection that went away, asks again; one already
// asked on the present connection does not.
TEST_F(LayerTest, AttachingAgainAsksWhatTheLastConnectionNeverAnswered) {
    FakeChannel channel;
    channel.m_bConnected = false;
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();  // opened while the server is away
    EXPECT_TRUE(channel.m_sent.empty());
    struct Step {
        const char* what;
        bool connected;
        bool reconnect;
        size_t sends;
    } steps[] = {
        {"still away", false, false, 0},
        {"back and logged in", true, false, 1},
        {"attached again on the same connection", true, false, 1},
        {"gone and back again", true, true, 2},
        {"and once more attached", true, false, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        channel.m_bConnected = step.connected;
        if (step.reconnect) channel.Reconnect();
        m_layer->RequestData();
        ASSERT_EQ(channel.m_sent.size(), step.sends);
        if (step.sends) {
            EXPECT_EQ(channel.m_sent.back().head.m_wCommand, wire::kUpdate);
        }
    }
    EXPECT_TRUE(m_layer->GetSeries()->IsSubscribed(OwnerTag(m_layer.get())));
}

// A day chart asks for its whole history: scrolling to before the first loaded bar while
// the answer is on its way asks for nothing more on that connection; after a reconnect
// (whose drop lost the answer) the first scroll there asks again.
TEST_F(LayerTest, ScrollingBeforeTheFirstLoadedBarAsksOnlyWhatWasNotAsked) {
    FakeChannel channel;
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 300);
    series->Write().SetTotalCount(1000);  // the server has 1000
    m_owner.overlay->start = 900;
    m_owner.overlay->end = 1000;
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();
    ASSERT_EQ(channel.m_sent.size(), 1u);
    EXPECT_EQ(Decode(channel.m_sent[0]).barsWanted, CDayData::kWholeHistory);
    m_layer->OnDataNotify(0, 0);
    ASSERT_EQ(m_layer->GetItemCount(), 1000);
    ASSERT_EQ(m_layer->GetBegin(), 700);
    channel.m_sent.clear();
    m_owner.overlay->visible = 100;
    struct Step {
        int32_t start;
        bool reconnect;
        size_t sends;
    } steps[] = {
        {750, false, 0},  // loaded: nothing to ask
        {699, false, 0},  // asked already
        {590, false, 0},
        {580, true, 1},   // the answer was lost with the connection
        {500, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.start);
        if (step.reconnect) channel.Reconnect();
        m_owner.overlay->start = step.start;
        m_layer->OnVisibleStart(step.start);
        ASSERT_EQ(channel.m_sent.size(), step.sends);
        if (step.sends) {
            EXPECT_EQ(Decode(channel.m_sent.back()).barsWanted, CDayData::kWholeHistory);
        }
    }
    // Offline there is nobody to ask.
    channel.m_bConnected = false;
    channel.Reconnect();
    m_owner.overlay->start = 100;
    m_layer->OnVisibleStart(100);
    EXPECT_EQ(channel.m_sent.size(), 1u);
}

TEST_F(LayerTest, DetachAndDestructionGiveTheSeriesBack) {
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();
    const std::string key = m_layer->GetSeries()->GetName();
    m_layer->OnDataNotify(0, 0);
    EXPECT_TRUE(m_layer->IsFirstLoadDone());
    m_layer->Detach();
    EXPECT_FALSE(m_layer->GetSeries());
    EXPECT_FALSE(m_layer->IsFirstLoadDone());
    EXPECT_FALSE(GetDataCenter()->GetPool().IsListed(key));

    // A layer destroyed while it holds its series unsubscribes: the series must never
    // call back into freed memory.
    FakeChannel channel;
    m_layer->RequestData();
    auto series = m_layer->GetSeries();
    const OwnerTag tag(m_layer.get());
    ASSERT_TRUE(series->IsSubscribed(tag));
    m_layer.reset();
    EXPECT_FALSE(series->IsSubscribed(tag));
}

// --- notification ---

TEST_F(LayerTest, NotificationLoadsDayBarsAndPositionsTheChart) {
    m_sec->GetValues().SetValue(kQuoteMinPriceUnit, 10);
    m_sec->GetValues().SetBlobU32(kQuoteReplyBlock, 1, 12340);
    m_sec->GetValues().SetBlobU32(kQuoteReplyBlock, 2, 0xFFFFFFFFu);
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 150);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetAdjustMode(0);
    m_layer->RequestData();  // offline: answers at once on this (UI) thread
    EXPECT_GE(m_owner.directNotifies, 1);
    EXPECT_EQ(m_owner.overlay->relayouts, 1);  // the first load lays the chart out

    EXPECT_DOUBLE_EQ(m_layer->GetPriceStep(), 0.01);
    EXPECT_DOUBLE_EQ(m_layer->GetReferencePrice1(), 12.34);
    EXPECT_DOUBLE_EQ(m_layer->GetReferencePrice2(), 4294967.295);  // read unsigned
    EXPECT_EQ(m_layer->GetItemCount(), 150);
    EXPECT_EQ(m_layer->GetBegin(), 0);
    EXPECT_EQ(m_layer->GetEnd(), 150);
    EXPECT_EQ(m_layer->GetCapacity(), 250);
    EXPECT_EQ(m_owner.overlay->end, 150);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(149), 159.0);
    EXPECT_DOUBLE_EQ(m_layer->GetOpen(0), 9.5);
    EXPECT_DOUBLE_EQ(m_layer->GetHigh(0), 12.0);
    EXPECT_DOUBLE_EQ(m_layer->GetLow(0), 9.0);
    EXPECT_DOUBLE_EQ(m_layer->GetTime(3), 20230104.0);
    EXPECT_DOUBLE_EQ(m_layer->GetAvgPrice(3), 0.0);
    EXPECT_GT(m_layer->GetVolume(3), 0.0);
    // Outside the loaded range: 0, never a read past the buffer.
    for (int32_t i : {-1, 150, 249, 250, 100000}) {
        EXPECT_EQ(m_layer->GetClose(i), 0.0) << i;
        EXPECT_EQ(m_layer->GetTime(i), 0.0) << i;
    }
    EXPECT_EQ(m_owner.overlay->calcBegin, 0);
    EXPECT_EQ(m_owner.overlay->calcEnd, 150);

    // New bars while the chart shows the newest: the end follows and the chart is laid
    // out again; the indicators changing repaints the window.
    m_owner.overlay->start = 50;
    m_owner.overlay->indicatorsChange = true;
    AddDays(*series, 150, 10);
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_owner.overlay->end, 160);
    EXPECT_EQ(m_owner.overlay->relayouts, 2);
    EXPECT_EQ(m_owner.invalidates, 1);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(159), 169.0);

    // A chart scrolled back keeps its place, and nothing is laid out while a drawing
    // tool is being placed.
    m_owner.overlay->end = 100;
    m_owner.overlay->start = 0;
    AddDays(*series, 160, 1);
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_owner.overlay->end, 100);
    EXPECT_EQ(m_owner.overlay->relayouts, 2);
    m_owner.overlay->end = 161;
    m_owner.drawMode = 2;
    AddDays(*series, 161, 1);
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_owner.overlay->end, 162);
    EXPECT_EQ(m_owner.overlay->relayouts, 2);
}

// A chart keeps its bars across notifications (a quote, a zoom step, the chart shown again
// after its series was given back while hidden):
// after every kind of change its items are those of a fresh load, only the items from the
// first bar that differs are written, and what it vouches for as unwritten since the load
// is so. A change of what the bars are (older bars merged in front, an ex-rights mode, more
// bars than the buffer holds) loads whole.
TEST_F(LayerTest, NotificationsWriteFromTheFirstChangedBarAndEqualAFreshLoad) {
    constexpr int32_t kBars = 150;
    // Day bars as AddDays; 5-minute bars of this year's June mornings (24 a day).
    auto barOf = [](int16_t type, int k, int32_t close) {
        if (type == PicDataLayer::kDay) return MakeBar(20230101 + k, close - 500, close + 2000, close - 1000, close, 100 + k);
        const int minute = 9 * 60 + 35 + 5 * (k % 24);
        return MakeBar((20240601 + k / 24) * 10000LL + minute / 60 * 100 + minute % 60, close - 500,
                       close + 2000, close - 1000, close, 100 + k);
    };
    auto add = [&](CDayData& series, int16_t type, int from, int count) {
        auto edit = series.Write();
        for (int k = from; k < from + count; ++k) edit.RawBars().Insert(barOf(type, k, 10000 + 1000 * k));
        edit.SetTotalCount(int32_t(edit.RawBars().GetSize()));
    };
    auto revise = [&](CDayData& series, int16_t type, int k) {
        auto edit = series.Write();
        const int at = edit.RawBars().Find(barOf(type, k, 0));
        ASSERT_GE(at, 0);
        edit.RawBars()[size_t(at)] = barOf(type, k, 7777 + k);
    };
    struct Case {
        const char* name;
        std::function<void(CDayData&, int16_t, TestLayer&)> change;
        int32_t unchanged;  // what the layer vouches for since the load
        bool whole;         // loaded whole (the owner reserves again)
    };
    const Case cases[] = {
        {"nothing new (a zoom step, the chart shown again)", [](CDayData&, int16_t, TestLayer&) {}, INT32_MAX, false},
        {"the newest bar revised", [&](CDayData& s, int16_t t, TestLayer&) { revise(s, t, kBars - 1); }, kBars - 1, false},
        {"a bar appended", [&](CDayData& s, int16_t t, TestLayer&) { add(s, t, kBars, 1); }, kBars, false},
        {"the newest revised and a bar appended",
         [&](CDayData& s, int16_t t, TestLayer&) {
             revise(s, t, kBars - 1);
             add(s, t, kBars, 1);
         },
         kBars - 1, false},
        {"the series given back and taken again (the chart's tab left and shown again)",
         [](CDayData&, int16_t, TestLayer& layer) { layer.Detach(); }, INT32_MAX, false},
        {"a bar appended while the series was given back",
         [&](CDayData& s, int16_t t, TestLayer& layer) {
             layer.Detach();
             add(s, t, kBars, 1);
         },
         kBars, false},
        {"an old bar rewritten", [&](CDayData& s, int16_t t, TestLayer&) { revise(s, t, 10); }, 10, false},
        {"the newest bar gone",
         [&](CDayData& s, int16_t, TestLayer&) {
             auto edit = s.Write();
             edit.RawBars().RemoveRange(kBars - 1, kBars);
             edit.SetTotalCount(kBars - 1);
         },
         kBars - 1, false},
        {"older bars merged in front", [&](CDayData& s, int16_t t, TestLayer&) { add(s, t, -5, 5); }, 0, false},
        {"more bars than the buffer holds",
         [&](CDayData& s, int16_t t, TestLayer&) { add(s, t, kBars, PicDataLayer::kSpareRecords + 1); }, 0, true},
        {"another ex-rights mode",
         [](CDayData&, int16_t, TestLayer& layer) {
             layer.SetAdjustMode(1);
             layer.Reset();  // as the window does
         },
         0, true},
    };
    for (int16_t type : {PicDataLayer::kDay, PicDataLayer::kMinute}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type == PicDataLayer::kDay ? "day bars, " : "5-minute bars, ") + c.name);
            auto series = GetDayData(type, m_sec->GetCode(), type == PicDataLayer::kDay ? 1 : 5);
            series->Write().RawBars().clear();
            add(*series, type, 0, kBars);
            m_layer->Detach();
            m_layer->SetDataType(type, type == PicDataLayer::kDay ? 1 : 5);
            m_layer->SetAdjustMode(0);
            m_owner.overlay->start = m_owner.overlay->end = 0;
            m_layer->RequestData();  // offline: answers at once
            ASSERT_EQ(m_layer->GetEnd() - m_layer->GetBegin(), kBars);
            const std::vector<uint8_t> before = m_layer->LoadedBytes();
            const int32_t begin = m_layer->GetBegin();
            const uint64_t revision = m_layer->GetItemsRevision(), stamp = m_layer->GetItemsStamp();
            const int resets = m_owner.resets;

            c.change(*series, type, *m_layer);
            if (m_layer->IsFirstLoadDone())
                m_layer->OnDataNotify(0, 0);
            else
                m_layer->RequestData();
            EXPECT_EQ(m_owner.resets - resets, c.whole ? 1 : 0);
            EXPECT_EQ(m_layer->UnchangedItemsSince(revision), c.unchanged);
            EXPECT_EQ(m_layer->GetItemsStamp() == stamp, c.unchanged == INT32_MAX);
            // what is vouched for is as it was
            const std::vector<uint8_t> after = m_layer->LoadedBytes();
            if (m_layer->GetBegin() == begin) {
                const size_t vouched = size_t(std::min<int64_t>(c.unchanged, m_layer->GetEnd()) - begin) * PicDataLayer::kBarRecord;
                ASSERT_LE(vouched, std::min(before.size(), after.size()));
                EXPECT_EQ(std::memcmp(before.data(), after.data(), vouched), 0);
            }
            EXPECT_EQ(m_owner.overlay->calcEnd, m_layer->GetEnd());

            // the same bars as a fresh load of the series
            FakeOwner freshOwner;
            TestLayer fresh(&freshOwner);
            freshOwner.layer = &fresh;
            fresh.SetCode(m_sec->GetCode());
            fresh.SetDataType(type, m_layer->GetPeriod());
            fresh.SetAdjustMode(m_layer->GetAdjustMode());
            fresh.RequestData();
            m_owner.layer = m_layer.get();
            EXPECT_EQ(fresh.GetItemCount(), m_layer->GetItemCount());
            EXPECT_EQ(fresh.GetBegin(), m_layer->GetBegin());
            EXPECT_EQ(fresh.GetEnd(), m_layer->GetEnd());
            EXPECT_TRUE(fresh.LoadedBytes() == after);
            fresh.Detach();
        }
    }
}

// What a reader keeps a result under (the chart's gap boxes) changes with every load of the
// bars, and no other layer, then or later, has it.
TEST_F(LayerTest, TheItemsStampChangesWithEveryLoadAndIsNoOtherLayers) {
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 150);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetAdjustMode(0);
    const uint64_t empty = m_layer->GetItemsStamp();
    m_layer->RequestData();
    const uint64_t loaded = m_layer->GetItemsStamp();
    EXPECT_NE(loaded, empty);
    EXPECT_EQ(m_layer->GetItemsStamp(), loaded);  // reading leaves it
    AddDays(*series, 150, 1);
    m_layer->OnDataNotify(0, 0);
    const uint64_t added = m_layer->GetItemsStamp();
    EXPECT_NE(added, loaded);
    EXPECT_NE(added, empty);
    TestLayer other(&m_owner);
    other.Fill(PicDataLayer::kDay, 3, [](uint8_t*, int) {});
    for (uint64_t s : {empty, loaded, added}) EXPECT_NE(other.GetItemsStamp(), s);
}

// A chart that subscribes to bars already held (a period chosen again, another chart's
// series) gets them all in its first notification: it is laid out on the newest bars, not
// left showing the oldest from the range it had before the data came. The same after a
// new subscription.
TEST_F(LayerTest, FirstNotificationLaysTheChartOutOnTheNewestBars) {
    struct Case {
        const char* name;
        int16_t type, period;
        int32_t count;
    };
    auto days = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*days, 0, 150);
    auto minutes = GetDayData(3, m_sec->GetCode(), 5);
    {
        auto edit = minutes->Write();
        for (int k = 0; k < 48; ++k) {  // the mornings' 5-minute bars of two days of this year
            const int minute = 9 * 60 + 35 + 5 * (k % 24);
            edit.RawBars().Insert(MakeBar((20240613 + k / 24) * 10000LL + minute / 60 * 100 + minute % 60,
                                          10000, 10500, 9500, 10200));
        }
    }
    for (const Case& k : {Case{"day bars", PicDataLayer::kDay, 1, 150},
                          Case{"5-minute bars", PicDataLayer::kMinute, 5, 48}}) {
        SCOPED_TRACE(k.name);
        m_layer->Detach();
        m_owner.overlay->start = m_owner.overlay->end = 0;  // the range a new period starts with
        m_owner.overlay->relayouts = 0;
        m_layer->SetDataType(k.type, k.period);
        m_layer->SetAdjustMode(0);
        m_layer->RequestData();  // offline: answers at once
        ASSERT_EQ(m_layer->GetItemCount(), k.count);
        EXPECT_EQ(m_owner.overlay->end, k.count);
        EXPECT_EQ(m_owner.overlay->relayouts, 1);
        // later notifications with nothing new leave the range to the user
        m_layer->OnDataNotify(0, 0);
        EXPECT_EQ(m_owner.overlay->relayouts, 1);
    }
}

// A zoom taken over from another period or security stays while zooming out could reach
// it over the new bars; a wider one (thousands of day slots kept for fewer week bars)
// becomes the widest zoom of the new bars, never narrower than a fresh chart's count.
TEST_F(LayerTest, FirstNotificationNarrowsAZoomWiderThanTheNewBarsReach) {
    struct Case {
        const char* name;
        int16_t type;
        int32_t bars, visibleBefore, visibleAfter;
    };
    auto days = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*days, 0, 300);
    auto minutes = GetDayData(3, m_sec->GetCode(), 5);
    {
        auto edit = minutes->Write();
        for (int k = 0; k < 48; ++k) {
            const int minute = 9 * 60 + 35 + 5 * (k % 24);
            edit.RawBars().Insert(MakeBar((20240613 + k / 24) * 10000LL + minute / 60 * 100 + minute % 60,
                                          10000, 10500, 9500, 10200));
        }
    }
    for (const Case& k : {Case{"zoomed far out, day bars", PicDataLayer::kDay, 300, 5600, 330},
                          Case{"zoomed far out, few minute bars", PicDataLayer::kMinute, 48, 5600, 100},
                          Case{"as wide as zooming out reaches", PicDataLayer::kDay, 300, 330, 330},
                          Case{"zoomed in", PicDataLayer::kDay, 300, 30, 30},
                          Case{"fewer bars than a fresh chart shows", PicDataLayer::kMinute, 48, 100, 100}}) {
        SCOPED_TRACE(k.name);
        m_layer->Detach();
        m_owner.overlay->start = m_owner.overlay->end = 0;
        m_owner.overlay->visible = k.visibleBefore;
        m_layer->SetDataType(k.type, k.type == PicDataLayer::kDay ? 1 : 5);
        m_layer->SetAdjustMode(0);
        m_layer->RequestData();  // offline: answers at once
        ASSERT_EQ(m_layer->GetItemCount(), k.bars);
        EXPECT_EQ(m_owner.overlay->visible, k.visibleAfter);
        // the user's zoom from here on is theirs: a later notification keeps it
        m_owner.overlay->visible = 5000;
        m_layer->OnDataNotify(0, 0);
        EXPECT_EQ(m_owner.overlay->visible, 5000);
    }
}

// A trader zoomed out to thousands of days keeps that zoom through a switch of security:
// the new chart shows as many bars as it has up to it. A series fresh from the server holds
// nothing at its first notification, and the zoom narrowed for that comes back with the
// bars; a short history narrows it, and the next security with the bars has it again,
// until the trader zooms.
TEST_F(LayerTest, AZoomNarrowedForFewBarsComesBackWithTheBars) {
    Add(1, "600004");
    Add(1, "600009");
    auto fresh = GetDayData(4, CIndSecuCode(1, "600004"), 1);
    auto shortHistory = GetDayData(4, CIndSecuCode(1, "600009"), 1);
    AddDays(*shortHistory, 0, 300);
    auto longHistory = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*longHistory, 0, 6000);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    auto show = [&](const char* code) {
        m_layer->Detach();
        m_layer->Reset();
        m_layer->SetCode(CIndSecuCode(1, code));
        m_owner.overlay->start = m_owner.overlay->end = 0;
        m_layer->RequestData();  // offline: answers at once with what is held
        return m_owner.overlay->visible;
    };
    show("600000");
    m_owner.overlay->visible = 5000;  // the trader zooms out
    EXPECT_EQ(show("600004"), 100) << "nothing held yet: a fresh chart's count";
    const int relayouts = m_owner.overlay->relayouts;
    AddDays(*fresh, 0, 6000);  // the server's answer
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_owner.overlay->visible, 5000) << "the bars came: the trader's zoom";
    EXPECT_GT(m_owner.overlay->relayouts, relayouts) << "laid out for the wider zoom";
    EXPECT_EQ(m_owner.overlay->end, 6000);
    EXPECT_EQ(show("600009"), 330) << "300 bars: the widest zoom over them";
    EXPECT_EQ(show("600000"), 5000);
    EXPECT_EQ(show("600009"), 330);
    m_owner.overlay->visible = 200;  // the trader zooms in on the short one
    EXPECT_EQ(show("600000"), 200);
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_owner.overlay->visible, 200) << "a quote keeps the trader's count";
}

TEST_F(LayerTest, NotificationWithoutSecurityOrSeries) {
    m_layer->SetCode(CIndSecuCode(2, "000001"));  // not in the table
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_layer->GetSecurity(), nullptr);
    m_layer->SetCode(m_sec->GetCode());
    m_sec->GetValues().SetValue(kQuoteMinPriceUnit, 5);
    m_layer->OnDataNotify(0, 0);  // no series: prices only
    EXPECT_EQ(m_layer->GetSecurity(), m_sec);
    EXPECT_DOUBLE_EQ(m_layer->GetPriceStep(), 0.005);
    EXPECT_EQ(m_owner.overlay->calcEnd, -1);
}

TEST_F(LayerTest, MinuteNotificationCountsOneOrTwoYears) {
    for (int16_t period : {1, 5}) {
        SCOPED_TRACE(period);
        auto series = GetDayData(3, m_sec->GetCode(), period);
        {
            auto edit = series->Write();
            edit.RawBars().Insert(MakeBar(202312291455, 1000, 1000, 1000, 1000));
            edit.RawBars().Insert(MakeBar(202401021000, 2000, 2000, 2000, 2000));
            edit.RawBars().Insert(MakeBar(202401021005, 3000, 3000, 3000, 3000));
        }
        TestLayer layer(&m_owner);
        m_owner.layer = &layer;
        layer.SetCode(m_sec->GetCode());
        layer.SetDataType(3, period);
        layer.SetAdjustMode(0);
        layer.RequestData();
        const int32_t expected = period == 5 ? 3 : 2;
        EXPECT_EQ(layer.GetItemCount(), expected);
        EXPECT_EQ(layer.GetEnd() - layer.GetBegin(), expected);
        EXPECT_DOUBLE_EQ(layer.GetClose(layer.GetEnd() - 1), 3.0);
        layer.Detach();
        m_owner.layer = m_layer.get();
    }
}

// A chart switched to a period whose bars are held shows them at once, minute periods as
// day ones, while its request is still out: it does not stand empty until the server
// answers. The answer still reaches it (the layer stays subscribed).
TEST_F(LayerTest, APeriodWithHeldBarsShowsThemBeforeTheServerAnswers) {
    FakeChannel channel;  // connected, and never answers
    struct Case {
        int16_t type, period;
        int32_t held;
    } cases[] = {{3, 60, 2}, {3, 5, 3}, {3, 1, 2}, {4, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.period);
        auto series = GetDayData(c.type, m_sec->GetCode(), c.period);
        if (c.type == 3) {
            auto edit = series->Write();
            edit.RawBars().Insert(MakeBar(202312291455, 1000, 1000, 1000, 1000));
            edit.RawBars().Insert(MakeBar(202401021000, 2000, 2000, 2000, 2000));
            edit.RawBars().Insert(MakeBar(202401021005, 3000, 3000, 3000, 3000));
        } else {
            AddDays(*series, 0, 3);
        }
        channel.m_sent.clear();
        TestLayer layer(&m_owner);
        m_owner.layer = &layer;
        m_owner.directNotifies = 0;
        layer.SetCode(m_sec->GetCode());
        layer.SetDataType(c.type, c.period);
        layer.SetAdjustMode(0);
        layer.RequestData();
        EXPECT_EQ(channel.m_sent.size(), 1u);
        EXPECT_EQ(m_owner.directNotifies, 1);
        EXPECT_EQ(layer.GetEnd() - layer.GetBegin(), c.held);
        EXPECT_GT(layer.GetClose(layer.GetEnd() - 1), 0.0);
        EXPECT_TRUE(series->IsSubscribed(OwnerTag(&layer)));
        layer.Detach();
        m_owner.layer = m_layer.get();
    }
}

// --- ex-rights ---

// One new share per share on day 10 (20230111): the backward adjustment halves every
// earlier price; the days' closes are 10 + day.
CSingleCQDataPerSecu TransferOnDayTen(const CIndSecuCode& code) {
    CSingleCQDataPerSecu transfer;
    transfer.m_code = code;
    transfer.m_nDate = 20230111;
    transfer.m_nTransfer = 10000000;
    return transfer;
}

// Two charts of one security and period share one series: each draws in the adjustment
// its menu shows, whichever of them built the series' bars last.
TEST_F(LayerTest, ChartsSharingASeriesEachDrawTheirOwnAdjustment) {
    GetAllCQData()->AddEvent(TransferOnDayTen(m_sec->GetCode()));
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 20);
    FakeOwner otherOwner;
    TestLayer other(&otherOwner);
    otherOwner.layer = &other;
    for (TestLayer* layer : {m_layer.get(), &other}) {
        layer->SetCode(m_sec->GetCode());
        layer->SetDataType(PicDataLayer::kDay, 1);
    }
    m_layer->SetAdjustMode(0);
    other.SetAdjustMode(2);
    m_layer->RequestData();
    other.RequestData();
    ASSERT_EQ(m_layer->GetItemCount(), 20);
    ASSERT_EQ(other.GetItemCount(), 20);
    // A new bar reaches both charts, in one order and then in the other.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        if (k > 0) {
            AddDays(*series, 19 + k, 1);
            TestLayer* first = k == 1 ? m_layer.get() : &other;
            TestLayer* second = k == 1 ? &other : m_layer.get();
            first->OnDataNotify(0, 0);
            second->OnDataNotify(0, 0);
        }
        EXPECT_DOUBLE_EQ(m_layer->GetClose(0), 10.0);
        EXPECT_DOUBLE_EQ(m_layer->GetHigh(9), 21.0);
        EXPECT_DOUBLE_EQ(other.GetClose(0), 5.0);
        EXPECT_DOUBLE_EQ(other.GetHigh(9), 10.5);
        EXPECT_DOUBLE_EQ(other.GetClose(10), 20.0);  // the event's own day is after it
    }
    other.Detach();
}

// A chart opened before the ex-rights table came (on a first login the download ends
// after the code table) showed its series unadjusted for good, while every period opened
// later was adjusted. When the table comes the chart is drawn again with the events.
TEST_F(LayerTest, AChartOpenedBeforeTheExRightsTableIsAdjustedWhenTheTableComes) {
    FakeChannel channel;  // connected: the chart stays subscribed for the answer
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 20);
    auto idle = GetDayData(4, m_sec->GetCode(), 2);  // listed, never built: nothing to redraw
    AddDays(*idle, 0, 20);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->SetAdjustMode(2);
    m_layer->RequestData();
    ASSERT_EQ(m_layer->GetItemCount(), 20);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(0), 10.0);
    EXPECT_FALSE(series->IsExRightsStale());

    const int before = m_owner.directNotifies;
    GetAllCQData()->AddEvent(TransferOnDayTen(m_sec->GetCode()));
    EXPECT_TRUE(series->IsExRightsStale());
    EXPECT_FALSE(idle->IsExRightsStale());
    GetDataCenter()->GetPool().NotifyExRightsChanged();
    EXPECT_EQ(m_owner.directNotifies, before + 1);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(0), 5.0);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(10), 20.0);
    EXPECT_EQ(series->Read().ExRights().size(), 1u);
    EXPECT_FALSE(series->IsExRightsStale());

    // The same events again (a table downloaded anew): nothing is drawn again.
    GetAllCQData()->AddEvent(TransferOnDayTen(m_sec->GetCode()));
    GetDataCenter()->GetPool().NotifyExRightsChanged();
    EXPECT_EQ(m_owner.directNotifies, before + 1);

    // The week chart opened now agrees with the day chart.
    {
        auto edit = idle->Write();
        edit.SetAdjustMode(2);
        edit.MakeFloatItems(0, 0, 0);
        EXPECT_DOUBLE_EQ(edit.ChartBars()[0].m_fOpen, m_layer->GetOpen(0));
    }

    // Events a series was given by hand are its own: the table does not replace them.
    auto own = std::make_shared<CDayData>("own", m_sec, 4, 1);
    AddDays(*own, 0, 20);
    {
        auto edit = own->Write();
        edit.ExRights().clear();
        edit.SetAdjustMode(2);
        GetAllCQData()->AddEvent(TransferOnDayTen(m_sec->GetCode()));
        edit.MakeFloatItems(0, 0, 0);
        EXPECT_TRUE(edit.ExRights().empty());
        EXPECT_DOUBLE_EQ(edit.ChartBars()[0].m_fClose, 10.0);
    }
}

// The intraday popup of a past day shows its minutes as the day chart shows that day:
// adjusted for the events up to the day chart's newest bar, those of later years too (a
// build of the day's year alone stopped at its last minute and left them out).
TEST_F(LayerTest, APastDaysMinutesMeetItsDayBarOverLaterYearsEvents) {
    CSingleCQDataPerSecu cash;
    cash.m_code = m_sec->GetCode();
    cash.m_nDate = 20240103;
    cash.m_nCash = 5000000;  // 0.5 yuan per share
    GetAllCQData()->AddEvent(cash);
    auto days = GetDayData(4, m_sec->GetCode(), 1);
    {
        auto edit = days->Write();
        for (int64_t d : {20231228, 20231229, 20240102, 20240103})
            edit.RawBars().Insert(MakeBar(d, 10000, 10500, 9800, 10200, 100));
        edit.SetAdjustMode(2);
        edit.MakeFloatItems(0, 0, 0);
    }
    const double dayClose = days->Read().ChartBars()[0].m_fClose;
    ASSERT_DOUBLE_EQ(dayClose, 9.7);
    auto minutes = GetDayData(3, m_sec->GetCode(), 1);
    {
        auto edit = minutes->Write();
        edit.RawBars().Insert(MakeBar(202312280931, 10000, 10500, 10000, 10100, 50));
        edit.RawBars().Insert(MakeBar(202312281500, 10100, 10100, 9800, 10200, 50));
    }
    FakeOwner owner;
    HistoryIntradayPicData popup(&owner);
    owner.layer = &popup;
    popup.SetCode(m_sec->GetCode());
    popup.SetDay(20231228, 10.0);
    for (uint8_t mode : {uint8_t(2), uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(mode));
        popup.SetAdjustMode(mode);
        popup.RequestData();
        ASSERT_EQ(popup.GetItemCount(), 2);
        {
            auto edit = days->Write();
            edit.SetAdjustMode(mode);
            edit.MakeFloatItems(0, 0, 0);
        }
        EXPECT_DOUBLE_EQ(popup.GetClose(1), days->Read().ChartBars()[0].m_fClose);
    }
    popup.Detach();
}

TEST_F(LayerTest, ExceptionInsideNotificationLeavesNoLockHeld) {
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    AddDays(*series, 0, 5);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_owner.throwOnReset = true;
    m_layer->RequestData();  // notifies at once; the owner throws inside
    EXPECT_TRUE(series->TryWrite().has_value());
    m_owner.throwOnReset = false;
    m_layer->OnDataNotify(0, 0);
    EXPECT_EQ(m_layer->GetEnd(), 5);
}

// --- small records ---

TEST_F(LayerTest, SmallRecordsAreReadByteExact) {
    // 61-byte intraday records: most fields sit off any natural alignment.
    m_layer->Fill(PicDataLayer::kIntraday, 3, [](uint8_t* r, int i) {
        Put<uint32_t>(r, 0, 930 + i);
        Put<double>(r, 8, 10.5 + i);
        Put<double>(r, 16, 10.25 + i);
        Put<double>(r, 24, 1000.0 * (i + 1));
    });
    EXPECT_EQ(m_layer->RecordSize(), 61);
    EXPECT_DOUBLE_EQ(m_layer->GetTime(1), 931.0);
    EXPECT_DOUBLE_EQ(m_layer->GetClose(1), 11.5);
    EXPECT_DOUBLE_EQ(m_layer->GetHigh(2), 12.5);
    EXPECT_DOUBLE_EQ(m_layer->GetAvgPrice(1), 11.25);
    EXPECT_DOUBLE_EQ(m_layer->GetVolume(2), 3000.0);
    EXPECT_EQ(m_layer->GetClose(3), 0.0);

    m_layer->Fill(PicDataLayer::kHistoryIntraday, 2, [](uint8_t* r, int i) {
        Put<uint32_t>(r, 0, 1300 + i);
        Put<double>(r, 4, 7.5);
        Put<double>(r, 12, 7.25);
    });
    EXPECT_DOUBLE_EQ(m_layer->GetOpen(1), 7.5);
    EXPECT_DOUBLE_EQ(m_layer->GetAvgPrice(1), 7.25);
    EXPECT_EQ(m_layer->GetVolume(1), 0.0);
    EXPECT_TRUE(m_layer->IsIntraday());

    m_layer->Fill(PicDataLayer::kTicks, 2, [](uint8_t* r, int i) {
        Put<uint32_t>(r, 0, 93001 + i);
        Put<double>(r, 8, 5.5);
        Put<double>(r, 16, 300.0);
    });
    EXPECT_DOUBLE_EQ(m_layer->GetLow(0), 5.5);
    EXPECT_DOUBLE_EQ(m_layer->GetVolume(0), 300.0);
    EXPECT_EQ(m_layer->GetAvgPrice(0), 0.0);
    EXPECT_DOUBLE_EQ(m_layer->GetTime(1), 93002.0);
}

TEST_F(LayerTest, TimeAndXMapping) {
    m_layer->Fill(PicDataLayer::kTicks, 4, [](uint8_t* r, int i) {
        Put<uint32_t>(r, 0, 100 * (i + 1));
    });
    int32_t index = 7;
    EXPECT_EQ(m_layer->TimeToX(250, index), 25);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m_layer->TimeToX(100, index), 5);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_layer->TimeToX(401, index), 0);
    EXPECT_EQ(index, -1);

    EXPECT_EQ(m_layer->GetTimeAtX(25), 300);
    EXPECT_EQ(m_layer->GetTimeAtX(1000), 400);  // clamped to the last item
    EXPECT_EQ(m_layer->GetTimeAtX(-20), 0);     // negative index
}

TEST_F(LayerTest, RegressionChannel) {
    // Closes on the line 10 + k; highs +2 except bar 2 (+5), lows -1 except bar 3 (-4).
    m_layer->Fill(PicDataLayer::kDay, 6, [](uint8_t* r, int i) {
        CFloatDayItem b;
        b.m_nTime = 20240101 + i;
        b.m_fClose = 10 + i;
        b.m_fOpen = 10 + i;
        b.m_fHigh = 10 + i + (i == 2 ? 5 : 2);
        b.m_fLow = 10 + i - (i == 3 ? 4 : 1);
        std::memcpy(r, &b, sizeof b);
    });
    double l0 = 0, l1 = 0, above = 0, below = 0;
    int32_t hi = -1, lo = -1;
    ASSERT_TRUE(m_layer->CalcRegressionChannel(4, 1, l0, l1, above, below, hi, lo));
    EXPECT_NEAR(l0, 11.0, 1e-9);
    EXPECT_NEAR(l1, 14.0, 1e-9);
    EXPECT_NEAR(above, 5.0, 1e-9);
    EXPECT_NEAR(below, -4.0, 1e-9);
    EXPECT_EQ(hi, 2);  // 17
    EXPECT_EQ(lo, 3);  // 9

    ASSERT_TRUE(m_layer->CalcRegressionChannel(3, 3, l0, l1, above, below, hi, lo));
    EXPECT_NEAR(above, 2.0, 1e-9);
    EXPECT_NEAR(below, -4.0, 1e-9);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(lo, 3);
    EXPECT_FALSE(m_layer->CalcRegressionChannel(6, 1, l0, l1, above, below, hi, lo));
    EXPECT_FALSE(m_layer->CalcRegressionChannel(2, -1, l0, l1, above, below, hi, lo));
}

TEST_F(LayerTest, IntradayPopupForDayBars) {
    m_sec->GetValues().SetValue(1, 20240103);
    m_layer->Fill(PicDataLayer::kDay, 3, [](uint8_t* r, int i) {
        CFloatDayItem b;
        b.m_nTime = 20240101 + i;
        b.m_fOpen = 20 + i;
        b.m_fClose = 30 + i;
        std::memcpy(r, &b, sizeof b);
    });
    EXPECT_TRUE(m_layer->ShowIntradayPopup(0));
    EXPECT_EQ(m_owner.shownDate, 20240101u);
    EXPECT_DOUBLE_EQ(m_owner.shownReference, 20.0);  // first bar: its open
    EXPECT_TRUE(m_layer->ShowIntradayPopup(2));
    EXPECT_EQ(m_owner.shownDate, 0u);  // the latest trading day is today
    EXPECT_DOUBLE_EQ(m_owner.shownReference, 31.0);
    EXPECT_EQ(m_owner.shownCode, m_sec->GetCode());
    EXPECT_FALSE(m_layer->ShowIntradayPopup(3));
    m_layer->SetDataType(PicDataLayer::kDay, 2);
    EXPECT_FALSE(m_layer->ShowIntradayPopup(1));
}

// --- threads ---

// Merges on a "network" thread reach the layer only as posts; the UI thread rebuilds
// from them while more merges run.
TEST_F(LayerTest, MergesOnAnotherThreadArriveAsPosts) {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<void*> queue;
    std::atomic<int> posts{0};
    SetDataLayerHooks({[&](void* window, uint32_t msg, uint64_t, int64_t) {
                           EXPECT_EQ(msg, UM_LAYER_DATA_NOTIFY);
                           std::lock_guard g(lock);
                           queue.push_back(window);
                           ++posts;
                           posted.notify_one();
                       },
                       std::this_thread::get_id()});
    FakeChannel channel;  // connected: the request subscribes the layer
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    m_layer->SetDataType(PicDataLayer::kDay, 1);
    m_layer->RequestData();
    const int direct = m_owner.directNotifies;

    constexpr int kMerges = 200;
    std::thread network([&] {
        for (int k = 0; k < kMerges; ++k) {
            AddDays(*series, k, 1);
            series->Notify();
        }
    });
    int handled = 0;
    for (;;) {
        void* window = nullptr;
        {
            std::unique_lock g(lock);
            if (!posted.wait_for(g, std::chrono::seconds(20), [&] { return !queue.empty(); }))
                break;
            window = queue.front();
            queue.pop_front();
        }
        EXPECT_EQ(window, &m_owner);
        m_layer->OnDataNotify(0, 0);
        for (int32_t i = m_layer->GetBegin(); i < m_layer->GetEnd(); ++i)
            ASSERT_GT(m_layer->GetClose(i), 0.0);
        if (++handled == kMerges) break;
    }
    network.join();
    EXPECT_EQ(handled, kMerges);
    EXPECT_EQ(posts.load(), kMerges);
    EXPECT_EQ(m_owner.directNotifies, direct);  // nothing ran the owner off its thread
    EXPECT_EQ(m_layer->GetEnd(), kMerges);
}

// --- the store behind the window ---

// Which thread touched a block file, as the stores' read and write hooks see it.
std::atomic<std::thread::id> g_windowThread;
std::atomic<int> g_windowReads{0}, g_windowWrites{0}, g_writes{0};
void NoteRead() {
    if (std::this_thread::get_id() == g_windowThread.load()) ++g_windowReads;
}
void NoteWrite() {
    ++g_writes;
    if (std::this_thread::get_id() == g_windowThread.load()) ++g_windowWrites;
}

// Day <-> 60 minutes and back, as the period button does it, with the bars in the stores
// and the store's worker running as in the program: the window's thread reads and writes
// no block file; a period given up and chosen again shows its bars at once; and a switch
// that brings no new bars writes nothing at all.
TEST_F(LayerTest, PeriodSwitchesLeaveTheDiskToTheStoresWorker) {
    CDataCenter* dc = GetDataCenter();
    // 500 weekdays from 2022; ten days of 5-minute bars in June 2024 (48 a day).
    std::vector<CDayItem> days, fives;
    for (uint32_t d = 20220103; days.size() < 500; d = ::AddDays(d, 1))
        if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7)
            days.push_back(MakeBar(d, 9000, 9900, 8800, 9500 + int32_t(days.size())));
    for (int k = 0; k < 480; ++k) {
        const int m = k % 48, minutes = m < 24 ? 9 * 60 + 30 + 5 * (m + 1) : 13 * 60 + 5 * (m - 23);
        const int64_t day = 20240603 + k / 48;
        fives.push_back(MakeBar(day * 10000 + minutes / 60 * 100 + minutes % 60, 9000, 9900, 8800, 9000 + k));
    }
    ASSERT_TRUE(dc->GetStore(CDataCenter::kDayFile).AppendItems(500, 1, "600000", days.data()));
    ASSERT_TRUE(dc->GetStore(CDataCenter::kMin5File).AppendItems(480, 1, "600000", fives.data()));

    std::mutex lock;
    std::deque<void*> posted;
    SetDataLayerHooks({[&](void* window, uint32_t, uint64_t, int64_t) {
                           std::lock_guard g(lock);
                           posted.push_back(window);
                       },
                       std::this_thread::get_id()});
    // Whatever ends the test: nothing is posted into this frame once it is gone.
    struct Unhook {
        ~Unhook() {
            GetDataCenter()->GetStoreWorker().Drain();
            SetDataLayerHooks({{}, std::this_thread::get_id()});
            data_file_testing::SetReadHook(nullptr);
            data_file_testing::SetWriteHook(nullptr);
        }
    } unhook;
    // The notifications the worker posted, handled as the window's loop would.
    auto handlePosted = [&] {
        dc->GetStoreWorker().Drain();
        std::deque<void*> now;
        {
            std::lock_guard g(lock);
            now.swap(posted);
        }
        for (void* window : now) static_cast<FakeOwner*>(window)->layer->OnDataNotify(0, 0);
    };
    dc->GetStoreWorker().SetThreaded(true);
    g_windowThread = std::this_thread::get_id();
    g_windowReads = g_windowWrites = g_writes = 0;
    data_file_testing::SetReadHook(NoteRead);
    data_file_testing::SetWriteHook(NoteWrite);

    auto switchTo = [&](int16_t type, int16_t period) {
        m_layer->SetDataType(type, period);
        m_layer->Reset();
        m_layer->RequestData();
    };
    auto shown = [&] { return m_layer->GetEnd() - m_layer->GetBegin(); };
    const int32_t sixtyMinuteBars = 10 * 4;  // ten days of four 60-minute bars

    // Neither period was held: each is borrowed at once and shows its bars once the
    // worker has read them.
    switchTo(PicDataLayer::kDay, 1);
    ASSERT_TRUE(m_layer->GetSeries());
    handlePosted();
    EXPECT_EQ(shown(), 500);
    {
        // The worker is busy until the switch is made: the switch does not wait for it.
        CWorkerGate gate(dc->GetStoreWorker());
        switchTo(PicDataLayer::kMinute, 60);
        EXPECT_TRUE(m_layer->GetSeries()->IsLoading());
        EXPECT_EQ(shown(), 0) << "nothing of the day chart stands for 60-minute bars";
        gate.Open();
    }
    handlePosted();
    EXPECT_EQ(shown(), sixtyMinuteBars);
    EXPECT_EQ(dc->GetPool().GetKeptCount(), 1u) << "the day series is kept aside";

    // Both were read once; from now on every switch shows the kept bars at once.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        switchTo(PicDataLayer::kDay, 1);
        EXPECT_EQ(shown(), 500);
        EXPECT_DOUBLE_EQ(m_layer->GetClose(m_layer->GetEnd() - 1), 9.999);
        handlePosted();
        switchTo(PicDataLayer::kMinute, 60);
        EXPECT_EQ(shown(), sixtyMinuteBars);
        EXPECT_DOUBLE_EQ(m_layer->GetClose(m_layer->GetEnd() - 1), 9.479);
        handlePosted();
    }
    m_layer->Detach();
    dc->GetStoreWorker().Drain();
    EXPECT_EQ(g_windowReads.load(), 0) << "the window's thread read a block file";
    EXPECT_EQ(g_windowWrites.load(), 0) << "the window's thread wrote a block file";
    EXPECT_EQ(g_writes.load(), 0) << "switches that brought no new bar wrote to the stores";
}

}  // namespace

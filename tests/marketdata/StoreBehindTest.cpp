// The series' block files behind the windows' back: the store's worker, saves that write
// what changed and nothing else, loads a borrower does not wait for, and series kept aside
// after their last window gave them back.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/WorkerGate.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/FakeChannel.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/StoreWorker.h"
#include "protocol/Bodies.h"

namespace {

TEST(StoreWorker, RunsJobsInOrderOnItsThreadOrAtOnceWhenOff) {
    CStoreWorker worker;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    auto job = [&](int n) {
        return [&, n] {
            order.push_back(n);
            threads.push_back(std::this_thread::get_id());
        };
    };
    // Off: at once, on the poster's thread.
    worker.Post(job(1));
    ASSERT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(threads[0], std::this_thread::get_id());

    // On: in order, on one other thread; a job that throws is dropped and the next runs.
    // A drain waits also for what the jobs post (a load that gives its series back posts
    // the series' save).
    worker.SetThreaded(true);
    CWorkerGate gate(worker);
    worker.Post(job(2));
    worker.Post([] { throw std::runtime_error("a failed job"); });
    worker.Post([&] { worker.Post(job(3)); });
    EXPECT_EQ(order.size(), 1u) << "posted jobs do not run on the poster's thread";
    gate.Open();
    worker.Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(threads[1], std::this_thread::get_id());
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_EQ(worker.RunCount(), 6u);

    // A job that drains its own worker does not wait for itself; turned off again, a job
    // runs only after what the thread still has.
    worker.Post([&] {
        worker.Drain();
        EXPECT_TRUE(worker.IsWorkerThread());
        order.push_back(4);
    });
    worker.SetThreaded(false);
    worker.Post(job(5));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(threads.back(), std::this_thread::get_id());
    EXPECT_FALSE(worker.IsWorkerThread());
}

TEST(StoreWorker, RunsWhatIsQueuedBeforeItGoes) {
    std::atomic<int> ran{0};
    {
        CStoreWorker worker;
        worker.SetThreaded(true);
        for (int i = 0; i < 50; ++i) worker.Post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

std::atomic<int> g_writes{0};
void CountWrite() {
    ++g_writes;
}

class StoreBehindTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        GetAppInfo()->SetClock(20240615, 100000);
        m_sec = Add(1, "600000");
        g_writes = 0;
        data_file_testing::SetWriteHook(CountWrite);
    }
    void TearDown() override {
        data_file_testing::SetWriteHook(nullptr);
        MarketTest::TearDown();
    }
    CDataFile& Store(CDataCenter::Store which) { return GetDataCenter()->GetStore(which); }
    std::vector<CDayItem> Stored(CDataCenter::Store which) {
        std::vector<CDayItem> out;
        Store(which).ReadDayItems(1, "600000", out);
        return out;
    }
    static std::vector<CDayItem> Bars(const CDayData& series) {
        auto view = series.Read();
        return {view.RawBars().begin(), view.RawBars().end()};
    }
    static std::vector<CDayItem> DayBars(int n, int32_t close = 9000) {
        std::vector<CDayItem> bars;
        for (uint32_t d = 20200102; int(bars.size()) < n; d = AddDays(d, 1))
            if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7)
                bars.push_back(MakeBar(d, 9000, 9900, 8800, close + int32_t(bars.size())));
        return bars;
    }
    static bool Same(const std::vector<CDayItem>& a, const std::vector<CDayItem>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CDayItem)) == 0);
    }

    CSecurity* m_sec = nullptr;
};

// What a save writes: nothing when the store holds the bars already, the newer bars when
// only those are new, from the first changed bar on when an older one changed, and the
// whole series when another series wrote the chain since. The store always ends up with
// the series' bars.
TEST_F(StoreBehindTest, ASaveWritesWhatChangedSinceTheStoreHeldTheBars) {
    const std::vector<CDayItem> held = DayBars(1000);
    ASSERT_TRUE(Store(CDataCenter::kDayFile).AppendItems(1000, 1, "600000", held.data()));
    auto series = GetDayData(4, m_sec->GetCode(), 1);
    ASSERT_EQ(Bars(*series).size(), 1000u);

    struct Step {
        const char* what;
        std::function<void(CDayData::WriteView&)> change;
        int maxWrites;  // 0: nothing at all
    };
    const CDayItem newest = MakeBar(20240105, 1, 2, 1, 2);
    const Step steps[] = {
        {"nothing changed", [](CDayData::WriteView&) {}, 0},
        {"a bar sent again as it is", [&](CDayData::WriteView& v) { v.Upsert(held[500]); }, 0},
        // Records, block header, entry; the counters when a block is taken.
        {"a newer bar", [&](CDayData::WriteView& v) { v.Upsert(newest); }, 4},
        {"the newest bar again, changed",
         [&](CDayData::WriteView& v) { v.Upsert(MakeBar(20240105, 1, 3, 1, 3)); }, 4},
        // The entry cut back, then records, the headers of the blocks after and the entry.
        {"an older bar changed",
         [&](CDayData::WriteView& v) { v.Upsert(MakeBar(held[990].m_nTime, 7, 7, 7, 7)); }, 6},
        {"a bar put in between",
         [&](CDayData::WriteView& v) { v.Upsert(MakeBar(held[998].m_nTime + 1, 8, 8, 8, 8)); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            auto view = series->Write();
            step.change(view);
        }
        g_writes = 0;
        EXPECT_TRUE(series->SaveLocal());
        if (step.maxWrites == 0)
            EXPECT_EQ(g_writes.load(), 0);
        else
            EXPECT_LE(g_writes.load(), step.maxWrites);
        EXPECT_TRUE(Same(Stored(CDataCenter::kDayFile), Bars(*series)));
    }

    // Today's bar is not stored while its volume is 0; once it has one it is.
    series->Write().Upsert(MakeBar(20240108, 1, 1, 1, 1, 0));
    EXPECT_TRUE(series->SaveLocal());
    std::vector<CDayItem> withoutToday = Bars(*series);
    withoutToday.pop_back();
    EXPECT_TRUE(Same(Stored(CDataCenter::kDayFile), withoutToday));
    series->Write().Upsert(MakeBar(20240108, 1, 1, 1, 1, 50));
    EXPECT_TRUE(series->SaveLocal());
    EXPECT_TRUE(Same(Stored(CDataCenter::kDayFile), Bars(*series)));

    // Another writer of the chain (a week chart's series saving the same day bars): this
    // series' next save cannot go on from what it knew, and writes its bars whole.
    const std::vector<CDayItem> other = DayBars(20, 5000);
    ASSERT_TRUE(Store(CDataCenter::kDayFile).ReplaceItems(20, 1, "600000", other.data()));
    series->Write().Upsert(MakeBar(20240109, 1, 1, 1, 1));
    EXPECT_TRUE(series->SaveLocal());
    EXPECT_TRUE(Same(Stored(CDataCenter::kDayFile), Bars(*series)));
}

// A reply of one new bar of a long 1-minute series appends that bar: the store's write is
// as long as the reply, not the series.
TEST_F(StoreBehindTest, AMinuteReplySavesItsOwnBars) {
    FakeChannel channel;
    std::vector<CDayItem> minutes;
    for (int k = 0; k < 40000; ++k)
        minutes.push_back(MakeBar(202401020931 + int64_t(k / 240) * 10000 + (k % 240) / 60 * 100 + k % 60,
                                  1000, 1000, 1000, 1000));
    ASSERT_TRUE(Store(CDataCenter::kMin1File).AppendItems(40000, 1, "600000", minutes.data()));
    auto series = GetDayData(3, m_sec->GetCode(), 1);
    series->RequestHistory({2024}, 240, 20249999, false, OwnerTag(this), [] {});
    ASSERT_EQ(channel.m_sent.size(), 1u);
    wire::HistoryReply reply;
    reply.security = {1, "600000"};
    reply.years = {2024};
    wire::HistoryReply::Group group;
    group.year.year = 2024;
    group.year.count = 40001;
    group.bars = {MakeBar(202412310931, 2000, 2000, 2000, 2000)};
    reply.groups.push_back(group);
    CBuffer body;
    reply.Encode(body);
    g_writes = 0;
    channel.ReplyToLast(body);
    EXPECT_LE(g_writes.load(), 3);
    std::vector<CDayItem> stored = Stored(CDataCenter::kMin1File);
    ASSERT_EQ(stored.size(), 40001u);
    EXPECT_EQ(stored.back().m_nTime, 202412310931);
    series->Unsubscribe(OwnerTag(this));
}

// A window borrows a series whose bars are still in the store: it gets it at once, the
// worker reads the bars, its request waits for them (the server is told what is held) and
// it hears when they are in. A reader that reads at once waits for them instead.
TEST_F(StoreBehindTest, ABorrowedSeriesIsReadBehindAndItsRequestWaitsForTheBars) {
    FakeChannel channel;
    const std::vector<CDayItem> held = DayBars(300);
    ASSERT_TRUE(Store(CDataCenter::kDayFile).AppendItems(300, 1, "600000", held.data()));
    CStoreWorker& worker = GetDataCenter()->GetStoreWorker();
    worker.SetThreaded(true);
    CWorkerGate gate(worker);

    auto series = BorrowDayData(4, m_sec->GetCode(), 1);
    ASSERT_TRUE(series);
    EXPECT_TRUE(series->IsLoading());
    EXPECT_EQ(BorrowDayData(4, m_sec->GetCode(), 1), series) << "one series, read once";
    std::atomic<int> heard{0};
    series->RequestUpdate(300, OwnerTag(this), [&] { ++heard; });
    EXPECT_TRUE(channel.m_sent.empty()) << "no summary goes out before the store's bars are in";
    EXPECT_EQ(heard.load(), 0);
    std::shared_ptr<CDayData> read;
    std::thread reader([&] { read = GetDayData(4, m_sec->GetCode(), 1); });

    gate.Open();
    reader.join();
    worker.Drain();
    EXPECT_FALSE(series->IsLoading());
    EXPECT_EQ(read, series);
    EXPECT_TRUE(Same(Bars(*read), held));
    EXPECT_EQ(heard.load(), 1);
    ASSERT_EQ(channel.m_sent.size(), 1u);
    wire::UpdateRequest request;
    CBuffer body;
    body.Write(channel.m_sent[0].body.data(), uint32_t(channel.m_sent[0].body.size()));
    request.Decode(body);
    EXPECT_EQ(request.held.count, 300u);
    EXPECT_EQ(request.held.lastKey, uint32_t(held.back().m_nTime));
    series->Unsubscribe(OwnerTag(this));
}

// A series its last window gave back is kept aside: borrowed again it has its bars at once,
// without reading the store, unless the store's chain was written since; the oldest kept go
// first. A release while a job of the worker holds the series (its load) ends when the job
// does.
TEST_F(StoreBehindTest, ASeriesGivenBackIsKeptAsideForTheNextBorrower) {
    CDayDataPool& pool = GetDataCenter()->GetPool();
    const std::vector<CDayItem> held = DayBars(50);
    ASSERT_TRUE(Store(CDataCenter::kDayFile).AppendItems(50, 1, "600000", held.data()));
    CStoreWorker& worker = GetDataCenter()->GetStoreWorker();
    worker.SetThreaded(true);
    CWorkerGate gate(worker);
    auto series = BorrowDayData(4, m_sec->GetCode(), 1);
    const std::string key = series->GetName();
    CDayData* first = series.get();
    series.reset();
    pool.Release(OwnerTag(this), key);
    EXPECT_TRUE(pool.IsListed(key)) << "the load still holds it";
    gate.Open();
    worker.Drain();
    EXPECT_FALSE(pool.IsListed(key));
    EXPECT_EQ(pool.GetKeptCount(), 1u);

    // Borrowed again: the same series with its bars, the store not read.
    series = BorrowDayData(4, m_sec->GetCode(), 1);
    EXPECT_EQ(series.get(), first);
    EXPECT_FALSE(series->IsLoading());
    EXPECT_EQ(Bars(*series).size(), 50u);
    EXPECT_TRUE(pool.IsListed(key));
    EXPECT_EQ(pool.GetKeptCount(), 0u);
    series.reset();
    pool.Release(OwnerTag(this), key);

    // Another writer of the chain meanwhile (the week chart's series of the same day bars,
    // here the test): the kept series lacks what the store has, and the next borrower gets
    // a series that reads it.
    const CDayItem later = MakeBar(20240105, 1, 1, 1, 1);
    ASSERT_TRUE(Store(CDataCenter::kDayFile).AppendItems(1, 1, "600000", &later));
    series = BorrowDayData(4, m_sec->GetCode(), 1);
    worker.Drain();
    EXPECT_EQ(Bars(*series).size(), 51u) << "read anew from the store";
    series.reset();
    pool.Release(OwnerTag(this), key);

    // More periods given back than are kept: the oldest goes.
    for (int16_t period = 2; period < 2 + int16_t(CDayDataPool::kKeptSeries); ++period) {
        auto other = BorrowDayData(4, m_sec->GetCode(), period);
        const std::string name = other->GetName();
        other.reset();
        pool.Release(OwnerTag(this), name);
    }
    worker.Drain();
    EXPECT_EQ(pool.GetKeptCount(), CDayDataPool::kKeptSeries);
    CWorkerGate busy(worker);
    series = BorrowDayData(4, m_sec->GetCode(), 1);
    EXPECT_TRUE(series->IsLoading()) << "the day series was given back first, and went first";
    busy.Open();
    worker.Drain();
    EXPECT_EQ(Bars(*series).size(), 51u);
    series.reset();
    pool.Release(OwnerTag(this), key);
}

}  // namespace

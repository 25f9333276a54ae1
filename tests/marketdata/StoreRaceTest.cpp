// The store's worker and the threads around it, side by side: what a job reads while the
// window's thread changes it. Written to be run under ThreadSanitizer (scripts/test --tsan),
// which tells a race these checks alone cannot see.
//
// The sanitizer reports two accesses only when nothing orders them, and every lock both
// threads take orders them. So the threads here hand each other turns through counters read
// and written with relaxed order, which order nothing for the sanitizer: each access of one
// thread comes after the other thread's access in time, with no lock taken by both between
// them, and a race of the two is reported every time rather than once in many runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "marketdata/DayDataPool.h"
#include "marketdata/MarketFixture.h"

namespace {

// Spins until `counter` (written by another thread with relaxed order) reaches `target`.
void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    while (counter.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

class StoreRaceTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        GetAppInfo()->SetClock(20241231, 100000);
        m_sec = Add(1, "600519");
        std::vector<CDayItem> minutes;
        for (int k = 0; k < 20000; ++k)
            minutes.push_back(MakeBar(202401020931 + int64_t(k / 240) * 10000 +
                                          (k % 240) / 60 * 100 + k % 60,
                                      1000, 1010, 990, 1000 + k % 7));
        ASSERT_TRUE(GetDataCenter()
                        ->GetStore(CDataCenter::kMin1File)
                        .AppendItems(uint32_t(minutes.size()), 1, "600519", minutes.data()));
        GetDataCenter()->GetStoreWorker().SetThreaded(true);
    }
    void TearDown() override {
        GetDataCenter()->GetStoreWorker().Drain();
        MarketTest::TearDown();
    }
    CSecurity* m_sec = nullptr;
};

// The main frame's timer ticks the clock while the worker loads series and builds their
// chart bars for the year it reads from the clock. Each load is asked for after a tick, and
// the next tick waits for the load: the worker's read of the day follows a write of it.
TEST_F(StoreRaceTest, ALoadWhileTheClockTicks) {
    CDayDataPool& pool = GetDataCenter()->GetPool();
    constexpr uint32_t kRounds = 20;
    std::atomic<uint32_t> ticks{0}, loads{0};
    std::thread timer([&] {
        for (uint32_t round = 0; round < kRounds; ++round) {
            WaitFor(loads, round);
            GetAppInfo()->UpdateClock();
            ticks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (uint32_t round = 0; round < kRounds; ++round) {
        WaitFor(ticks, round + 1);
        auto series = BorrowDayData(3, m_sec->GetCode(), 1);
        const std::string key = series->GetName();
        series->WaitLoaded();
        {
            auto view = series->Read();
            EXPECT_EQ(view.RawBars().size(), 20000u);
        }
        series.reset();
        pool.Release(OwnerTag(), key);
        pool.Clear();  // the next round reads the store again
        loads.fetch_add(1, std::memory_order_relaxed);
    }
    timer.join();
}

// A window borrows a series back (and asks whether the store still holds what it does)
// while the worker saves it.
TEST_F(StoreRaceTest, ABorrowDuringASave) {
    CDayDataPool& pool = GetDataCenter()->GetPool();
    auto series = BorrowDayData(3, m_sec->GetCode(), 1);
    const std::string key = series->GetName();
    series->WaitLoaded();
    for (int round = 0; round < 50; ++round) {
        {
            auto view = series->Write();
            view.Upsert(MakeBar(202412310931 + round, 1, 1, 1, 1 + round));
            // An older bar changed: the save writes a long tail, not one record.
            view.Upsert(MakeBar(202401020931, 2, 2, 2, 2 + round));
        }
        series.reset();
        pool.Release(OwnerTag(), key);  // the save goes to the worker
        series = BorrowDayData(3, m_sec->GetCode(), 1);
        series->WaitLoaded();
        // The kept series, or (borrowed while its save was ending) a new one that read the
        // store after the save: every bar either way.
        EXPECT_EQ(series->Read().RawBars().size(), 20001u + unsigned(round));
    }
    // Given back for good: saved, with every change.
    CDayData* last = series.get();
    series.reset();
    pool.Release(OwnerTag(), key);
    GetDataCenter()->GetStoreWorker().Drain();
    std::vector<CDayItem> stored;
    GetDataCenter()->GetStore(CDataCenter::kMin1File).ReadDayItems(1, "600519", stored);
    EXPECT_EQ(stored.size(), 20050u);
    series = BorrowDayData(3, m_sec->GetCode(), 1);
    EXPECT_EQ(series.get(), last) << "kept aside, and it matches the store";

    // Asked all the while, as every borrow asks, while saves write the chain. After each
    // save the next one waits until a whole question was asked after it: the question reads
    // what the save wrote, and the next save writes what the question read.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> asked{0};
    std::thread asker([&] {
        while (!stop) {
            series->MatchesStore();
            asked.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int round = 0; round < 200; ++round) {
        series->Write().Upsert(MakeBar(202412311100 + round, 3, 3, 3, 3));
        EXPECT_TRUE(series->SaveLocal());
        WaitFor(asked, asked.load(std::memory_order_relaxed) + 2);
    }
    stop = true;
    asker.join();
    EXPECT_TRUE(series->MatchesStore());
    series.reset();
    pool.Release(OwnerTag(), key);
}

}  // namespace

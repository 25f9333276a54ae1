// The store's worker and the threads around it, side by side: what a job reads while the
// window's thread changes it. Written to be run under ThreadSanitizer (scripts/test --tsan),
// which tells a race these checks alone cannot see.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "marketdata/DayDataPool.h"
#include "marketdata/MarketFixture.h"

namespace {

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
// chart bars for the year it reads from the clock.
TEST_F(StoreRaceTest, ALoadWhileTheClockTicks) {
    CDayDataPool& pool = GetDataCenter()->GetPool();
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop) GetAppInfo()->UpdateClock();
    });
    for (int round = 0; round < 20; ++round) {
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
    }
    stop = true;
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

    // Asked all the while, as every borrow asks, while saves write the chain.
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop) series->MatchesStore();
    });
    for (int round = 0; round < 200; ++round) {
        series->Write().Upsert(MakeBar(202412311100 + round, 3, 3, 3, 3));
        EXPECT_TRUE(series->SaveLocal());
    }
    stop = true;
    asker.join();
    EXPECT_TRUE(series->MatchesStore());
    series.reset();
    pool.Release(OwnerTag(), key);
}

}  // namespace

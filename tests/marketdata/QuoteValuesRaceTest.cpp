// The code-table worker sets each security's quote values while a chart window reads them
// (PicDataLayer::TakeQuoteValues, under the security's lock). Written to be run under
// ThreadSanitizer (scripts/test --tsan), which reports a write made without that lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "MarketFixture.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/TextCodec.h"

namespace {

// Spins until `counter` (written by another thread with relaxed order, which orders nothing
// for the sanitizer) reaches `target`.
void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    while (counter.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

class QuoteValuesRaceTest : public MarketTest {};

// Each parse of a downloaded table follows a read of the values, and each read follows a
// parse, with no lock taken by both but the security's own.
TEST_F(QuoteValuesRaceTest, ATableParsedWhileAChartReadsTheQuoteValues) {
    Bytes b;
    b.u32(2).u32(1).str("600000").str(Utf8ToAnsi("浦发银行")).u32(2).str("000001").str(Utf8ToAnsi("平安银行"));
    const std::vector<uint8_t> table = LzhufEncode(b.v.data(), b.v.size());
    ASSERT_TRUE(ParseCodeTable(table, false));
    CSecurity* security = GetDataCenter()->FindSecurity(CIndSecuCode(1, "600000"));
    ASSERT_NE(security, nullptr);

    constexpr uint32_t kRounds = 20;
    std::atomic<uint32_t> parsed{0}, read{0};
    std::thread worker([&] {
        for (uint32_t round = 0; round < kRounds; ++round) {
            WaitFor(read, round);
            EXPECT_TRUE(ParseCodeTable(table, true));
            parsed.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (uint32_t round = 0; round < kRounds; ++round) {
        WaitFor(parsed, round + 1);
        {
            std::lock_guard lock(security->GetLock());
            EXPECT_EQ(security->GetValues().GetValue(kQuotePriceDivisor), 1000);
            EXPECT_EQ(security->GetName(), "浦发银行");
        }
        read.fetch_add(1, std::memory_order_relaxed);
    }
    worker.join();
}

}  // namespace

// The code-table worker sets each security's quote values, name and type again with every
// table (after each reconnect) while the UI thread reads them: a chart window under the
// security's lock (PicDataLayer::TakeQuoteValues), the quote list and the bar adapters
// through the record's own accessors. Written to be run under ThreadSanitizer
// (scripts/test --tsan), which reports a write or a read that nothing orders with the other.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "MarketFixture.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/TextCodec.h"
#include "marketdata/PriceText.h"

namespace {

// Spins until `counter` (written by another thread with relaxed order, which orders nothing
// for the sanitizer) reaches `target`.
void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    while (counter.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

class QuoteValuesRaceTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        Bytes b;
        b.u32(2).u32(1).str("600000").str(Utf8ToAnsi("浦发银行"));
        b.u32(2).str("000001").str(Utf8ToAnsi("平安银行"));
        m_table = LzhufEncode(b.v.data(), b.v.size());
        ASSERT_TRUE(ParseCodeTable(m_table, false));
        m_security = GetDataCenter()->FindSecurity(CIndSecuCode(1, "600000"));
        ASSERT_NE(m_security, nullptr);
    }

    // Each parse of the table as the worker does it follows a call of `read`, and each call
    // follows a parse, with no lock taken by both but the ones the record takes itself.
    void ParseWhileReading(const std::function<void()>& read) {
        constexpr uint32_t kRounds = 20;
        std::atomic<uint32_t> parsed{0}, done{0};
        std::thread worker([&] {
            for (uint32_t round = 0; round < kRounds; ++round) {
                WaitFor(done, round);
                EXPECT_TRUE(ParseCodeTable(m_table, true));
                parsed.fetch_add(1, std::memory_order_relaxed);
            }
        });
        for (uint32_t round = 0; round < kRounds; ++round) {
            WaitFor(parsed, round + 1);
            read();
            done.fetch_add(1, std::memory_order_relaxed);
        }
        worker.join();
    }

    std::vector<uint8_t> m_table;
    CSecurity* m_security = nullptr;
};

TEST_F(QuoteValuesRaceTest, ATableParsedWhileAChartReadsTheQuoteValues) {
    ParseWhileReading([this] {
        std::lock_guard lock(m_security->GetLock());
        EXPECT_EQ(m_security->GetValues().GetValue(kQuotePriceDivisor), 1000);
        EXPECT_EQ(m_security->GetName(), "浦发银行");
    });
}

// The readers that take no lock of their own around the call: the quote list's rows, the
// bar adapters and the chart's axes, and whatever sorts securities by type.
TEST_F(QuoteValuesRaceTest, ATableParsedWhileTheListAndTheChartsReadTheRecord) {
    struct Reader {
        const char* what;
        std::function<void(const CSecurity&)> check;
    };
    const Reader readers[] = {
        {"price divisor", [](const CSecurity& s) { EXPECT_EQ(s.GetPriceDivisor(), 1000.0); }},
        {"price digits", [](const CSecurity& s) { EXPECT_EQ(DigitsOf(&s).stored, 3); }},
        {"type mask", [](const CSecurity& s) { EXPECT_EQ(s.GetTypeMask(), 0x2u); }},
        {"name", [](const CSecurity& s) { EXPECT_EQ(s.GetName(), "浦发银行"); }},
        {"abbreviations", [](const CSecurity& s) { EXPECT_FALSE(s.GetAbbreviations().empty()); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        ParseWhileReading([&] { reader.check(*m_security); });
    }
}

}  // namespace

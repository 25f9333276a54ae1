#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FakeChannel.h"
#include "MarketFixture.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/SecurityQuote.h"

namespace {
class PoolTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        m_sec = Add(1, "600000");
        Add(11, "600000");
        Add(1, "1600000");
    }
    CDayDataPool& Pool() { return GetDataCenter()->GetPool(); }
    CSecurity* m_sec = nullptr;
};
}  // namespace

TEST_F(PoolTest, SharesOneSeriesPerSecurityTypeAndPeriod) {
    CIndSecuCode code(1, "600000");
    auto a = GetDayData(4, code, 1);
    auto b = GetDayData(4, code, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    auto week = GetDayData(4, code, 2);
    EXPECT_NE(a, week);
    EXPECT_EQ(a->GetName(), "1:600000:4:1");
    EXPECT_EQ(week->GetName(), "1:600000:4:2");

    // Keys that would run together without a separator stay apart.
    auto m11 = GetDayData(4, CIndSecuCode(11, "600000"), 1);
    auto m1 = GetDayData(4, CIndSecuCode(1, "1600000"), 1);
    ASSERT_TRUE(m11 && m1);
    EXPECT_NE(m11, m1);
    EXPECT_EQ(m11->GetSecurity()->GetCode().m_nMarket, 11);
    EXPECT_EQ(m1->GetSecurity()->GetCode().m_strCode, "1600000");

    EXPECT_FALSE(GetDayData(4, CIndSecuCode(2, "000001"), 1));
    EXPECT_FALSE(Pool().IsListed(CDayDataPool::MakeKey(4, CIndSecuCode(2, "000001"), 1)));
    EXPECT_FALSE(GetDayData(2, code, 1));  // intraday is no K-line series
}

TEST_F(PoolTest, LoadsFromTheStoreOnce) {
    CIndSecuCode code(1, "600000");
    CDayItem bars[2] = {MakeBar(20240102, 1, 1, 1, 1), MakeBar(20240103, 2, 2, 2, 2)};
    ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile).AppendItems(2, 1, "600000", bars));
    auto a = GetDayData(4, code, 1);
    EXPECT_EQ(a->Read().RawBars().size(), 2u);
    // The second borrower gets the held series; the store is not read again.
    CDayItem more = MakeBar(20240104, 3, 3, 3, 3);
    GetDataCenter()->GetStore(CDataCenter::kDayFile).AppendItems(1, 1, "600000", &more);
    EXPECT_EQ(GetDayData(4, code, 1)->Read().RawBars().size(), 2u);
}

TEST_F(PoolTest, ReleaseUnsubscribesAlwaysAndSavesOnTheLast) {
    FakeChannel channel;
    CIndSecuCode code(1, "600000");
    int first = 0, second = 0;
    OwnerTag one(&first), two(&second);
    auto a = GetDayData(4, code, 1);
    auto b = GetDayData(4, code, 1);
    a->Subscribe(one, [&] { ++first; });
    b->Subscribe(two, [&] { ++second; });
    {
        auto edit = a->Write();
        edit.RawBars().Insert(MakeBar(20240102, 1, 1, 1, 1));
    }
    a->RequestRange(1, 2, one, [&] { ++first; });
    ASSERT_EQ(channel.m_pending.size(), 1u);

    std::string key = a->GetName();
    a.reset();
    Pool().Release(one, key);
    EXPECT_TRUE(Pool().IsListed(key));
    EXPECT_FALSE(b->IsSubscribed(one)) << "a leaving owner must not be called again";
    EXPECT_TRUE(b->IsSubscribed(two));
    EXPECT_EQ(GetDataCenter()->GetStore(CDataCenter::kDayFile).GetItemCount(1, "600000"), 0u);
    EXPECT_EQ(channel.m_pending.size(), 1u);
    b->Notify();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    b.reset();
    Pool().Release(two, key);
    EXPECT_FALSE(Pool().IsListed(key));
    EXPECT_TRUE(channel.m_pending.empty()) << "the series' pending replies are cancelled";
    EXPECT_EQ(GetDataCenter()->GetStore(CDataCenter::kDayFile).GetItemCount(1, "600000"), 1u);
}

TEST_F(PoolTest, ReplyForAReleasedSeriesIsHarmless) {
    FakeChannel channel;
    CIndSecuCode code(1, "600000");
    auto a = GetDayData(4, code, 1);
    a->RequestUpdate(10, OwnerTag(this), nullptr);
    int64_t serial = channel.m_sent.back().head.m_nSerial;
    auto handler = channel.m_pending.at(serial).second;  // as if already dispatching
    std::string key = a->GetName();
    a.reset();
    Pool().Release(OwnerTag(this), key);
    CBuffer body = Bytes()
                       .u32(1)
                       .str("600000")
                       .u8(0)
                       .u32(1)
                       .u32(0)
                       .u32(0)
                       .u32(0)
                       .u32(0)
                       .u32(0)
                       .u32(0)
                       .Buffer();
    EXPECT_TRUE(handler(CDataHead(), body));
}

TEST_F(PoolTest, ReleaseWaitsForTheOwnersCallWithoutHoldingThePool) {
    // The owner's callback runs on another thread and asks the pool for a series while
    // the owner is being released: the release waits for the call, so it must not hold
    // the pool meanwhile.
    CIndSecuCode code(1, "600000");
    const std::string key = CDayDataPool::MakeKey(4, code, 1);
    auto series = GetDayData(4, code, 1);
    ASSERT_TRUE(series);
    int owner = 0;
    std::promise<void> entered;
    std::atomic<bool> gotSeries{false};
    std::promise<void> looked;
    std::thread lookUp;
    series->Subscribe(OwnerTag(&owner), [&] {
        entered.set_value();
        // Until the release has begun (it unsubscribes first, then waits for this call).
        while (series->IsSubscribed(OwnerTag(&owner))) std::this_thread::yield();
        // On a thread of its own, so that a pool held by the release fails the test
        // after the bound instead of hanging it.
        lookUp = std::thread([&] {
            GetDayData(4, code, 2);
            looked.set_value();
        });
        gotSeries = looked.get_future().wait_for(std::chrono::seconds(20)) ==
                    std::future_status::ready;
    });
    std::thread notifier([&] { series->Notify(); });
    entered.get_future().wait();
    Pool().Release(OwnerTag(&owner), key);
    notifier.join();
    lookUp.join();
    EXPECT_TRUE(gotSeries) << "the pool stayed locked while the release waited";
    EXPECT_TRUE(Pool().IsListed(key)) << "still borrowed by the test";
    series.reset();
    Pool().Release(OwnerTag(&owner), key);
    EXPECT_FALSE(Pool().IsListed(key)) << "the last borrower let go";
}

// What a quote list reads of a security: the day series a chart holds, else the quote block
// the last reply wrote; nothing is made or loaded for it.
TEST_F(PoolTest, AQuoteIsReadFromTheListedDaySeriesElseTheQuoteBlock) {
    const CIndSecuCode code(1, "600000");
    const std::string key = CDayDataPool::MakeKey(4, code, 1);
    CDayItem stored[2] = {MakeBar(20240102, 1, 1, 1, 9000), MakeBar(20240103, 1, 1, 1, 9900)};
    ASSERT_TRUE(GetDataCenter()->GetStore(CDataCenter::kDayFile).AppendItems(2, 1, "600000", stored));
    // Nothing known: no figure, and the store's bars are not loaded to find one.
    SecurityQuote q = ReadSecurityQuote(*m_sec);
    EXPECT_FALSE(q.HasPrice());
    EXPECT_FALSE(q.HasChange());
    EXPECT_EQ(Pool().FindListed(4, code, 1), nullptr);
    EXPECT_FALSE(Pool().IsListed(key));
    // The quote block of a reply: previous close 10.000, last 10.500; 现手 in hands.
    m_sec->SetReplyQuote(20240103, 10000, 10500, 2);
    m_sec->GetValues().SetValue(1009, 4500);
    q = ReadSecurityQuote(*m_sec);
    EXPECT_EQ(q.price, 10500);
    EXPECT_EQ(q.previousClose, 10000);
    EXPECT_EQ(q.ChangeHundredths(), 500);
    EXPECT_EQ(q.lastVolume, 45);
    // A chart opens the day series: its newest two closes win.
    std::shared_ptr<CDayData> series = GetDayData(4, code, 1);
    EXPECT_EQ(Pool().FindListed(4, code, 1), series);
    q = ReadSecurityQuote(*m_sec);
    EXPECT_EQ(q.price, 9900);
    EXPECT_EQ(q.previousClose, 9000);
    EXPECT_EQ(q.ChangeHundredths(), 1000);
    series.reset();
    Pool().Release(OwnerTag(), key);
    EXPECT_EQ(Pool().FindListed(4, code, 1), nullptr);
}

TEST(SecurityQuote, ChangeIsInHundredthsOfAPercentRoundedHalfAwayFromZero) {
    const struct {
        int64_t price, previous, hundredths;
    } cases[] = {
        {10000, 10000, 0},  {10005, 10000, 5},    {10000, 10005, -5},  // 0.05 %
        {10001, 20000, -5000}, {30000, 10000, 20000}, {1, 3, -6667},
        {10000, 0, 0},       // no previous close: no change
        {0, 10000, 0},       // no price: no change
        {12345, 12000, 288},  {12000, 12345, -279},
    };
    for (const auto& c : cases) {
        SecurityQuote q;
        q.price = c.price;
        q.previousClose = c.previous;
        EXPECT_EQ(q.ChangeHundredths(), c.hundredths) << c.price << " " << c.previous;
        EXPECT_EQ(q.HasChange(), c.price > 0 && c.previous > 0);
    }
}

// A list reads quotes on the UI thread while the network thread merges replies into the
// series and the quote block: every reading is one the writer made whole.
TEST_F(PoolTest, AQuoteIsReadWhileRepliesMerge) {
    const CIndSecuCode code(1, "600000");
    std::shared_ptr<CDayData> series = GetDayData(4, code, 1);
    ASSERT_NE(series, nullptr);
    series->Write().Upsert(MakeBar(20240001, 1, 1, 1, 1000));  // held before the first reply
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 2; i <= 400; ++i) {
            m_sec->SetReplyQuote(20240101, uint32_t(1000 * i), uint32_t(1000 * i + 10), uint32_t(i));
            series->Write().Upsert(MakeBar(20240000 + i, 1, 1, 1, 1000 * i));
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads == 0) {
        const SecurityQuote q = ReadSecurityQuote(*m_sec);
        ++reads;
        if (!q.HasPrice()) continue;
        EXPECT_EQ(q.price % 1000, 0) << q.price;  // a close of the series, never the block's
        if (q.HasChange()) { EXPECT_EQ(q.price - q.previousClose, 1000); }
    }
    writer.join();
    const SecurityQuote last = ReadSecurityQuote(*m_sec);
    EXPECT_EQ(last.price, 400000);
    EXPECT_EQ(last.previousClose, 399000);
    series.reset();
    Pool().Release(OwnerTag(), CDayDataPool::MakeKey(4, code, 1));
}

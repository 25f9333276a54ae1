// The quote feed of a list: it asks for the rows in sight with the day series' update
// request, a few at a time, keeps each answer in the security's record where the list reads
// it, and however the list scrolls it never has more than a few requests out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "FakeChannel.h"
#include "MarketFixture.h"
#include "marketdata/QuoteFeed.h"
#include "marketdata/SecurityQuote.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"

namespace {

class QuoteFeedTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        for (int i = 0; i < 40; ++i) m_rows.push_back(Add(1, std::to_string(600000 + i), "股票"));
        m_feed = CQuoteFeed::Create([this] { ++m_answers; });
    }
    void TearDown() override {
        m_feed->Stop();
        m_feed.reset();
        MarketTest::TearDown();
    }
    std::vector<CSecurity*> Rows(int from, int count) const {
        return {m_rows.begin() + from, m_rows.begin() + from + count};
    }
    // The code each request asked for, in order, checking each is a day-series update for
    // the newest bar with nothing held.
    std::vector<std::string> Asked(size_t from = 0) const {
        std::vector<std::string> codes;
        for (size_t i = from; i < m_channel.m_sent.size(); ++i) {
            const FakeChannel::Sent& sent = m_channel.m_sent[i];
            EXPECT_EQ(sent.head.m_wCommand, wire::kUpdate);
            CBuffer body;
            body.Write(sent.body.data(), uint32_t(sent.body.size()));
            wire::UpdateRequest request;
            request.Decode(body);
            EXPECT_EQ(request.dataType, 4);
            EXPECT_EQ(request.period, 1);
            EXPECT_EQ(request.barsWanted, 1u);
            EXPECT_EQ(request.held, wire::HeldSummary{});
            codes.push_back(request.security.code);
        }
        return codes;
    }
    // The server's answer to request i: its security, the quote block (date, previous close,
    // last close, bar count) and one bar.
    bool Answer(size_t i, uint32_t previous, uint32_t last, const std::string& code = "") {
        const FakeChannel::Sent& sent = m_channel.m_sent[i];
        CBuffer body;
        body.Write(sent.body.data(), uint32_t(sent.body.size()));
        wire::UpdateRequest request;
        request.Decode(body);
        wire::UpdateReply reply;
        reply.security = request.security;
        if (!code.empty()) reply.security.code = code;
        reply.total = 250;
        reply.quote = {20240105, previous, last, 250};
        reply.bars = {MakeBar(20240105, 1, 1, 1, int32_t(last))};
        CBuffer out;
        reply.Encode(out);
        return m_channel.Reply(sent.head.m_nSerial, out);
    }
    static std::vector<std::string> Codes(int from, int count) {
        std::vector<std::string> codes;
        for (int i = from; i < from + count; ++i) codes.push_back(std::to_string(600000 + i));
        return codes;
    }

    FakeChannel m_channel;
    std::vector<CSecurity*> m_rows;
    std::shared_ptr<CQuoteFeed> m_feed;
    std::atomic<int> m_answers{0};
};

TEST_F(QuoteFeedTest, RowsInSightAreAskedAFewAtATimeAndTheirAnswersKept) {
    constexpr size_t n = CQuoteFeed::kMaxInFlight;
    m_feed->Want(Rows(0, 12));
    EXPECT_EQ(Asked(), Codes(0, int(n)));
    EXPECT_EQ(m_feed->InFlight(), n);
    // The first answer is kept in the record, told, and brings the next row's request.
    ASSERT_TRUE(Answer(0, 10000, 10500));
    SecurityQuote q = ReadSecurityQuote(*m_rows[0]);
    EXPECT_EQ(q.price, 10500);
    EXPECT_EQ(q.previousClose, 10000);
    EXPECT_EQ(q.ChangeHundredths(), 500);
    EXPECT_EQ(m_answers, 1);
    EXPECT_EQ(Asked(n), Codes(int(n), 1));
    // Each answer brings the next row until every row of the page was asked once.
    for (size_t i = 1; i < m_channel.m_sent.size(); ++i) {
        ASSERT_TRUE(Answer(i, 9000, 8100));
        EXPECT_LE(m_feed->InFlight(), n);
    }
    EXPECT_EQ(Asked(), Codes(0, 12));
    for (int i = 1; i < 12; ++i) EXPECT_EQ(ReadSecurityQuote(*m_rows[size_t(i)]).ChangeHundredths(), -1000) << i;
    EXPECT_FALSE(ReadSecurityQuote(*m_rows[12]).HasPrice()) << "a row out of sight is not asked for";
    EXPECT_EQ(m_feed->InFlight(), 0u);
    // Answered lately: the same page again asks nothing.
    const size_t before = m_channel.m_sent.size();
    m_feed->Want(Rows(0, 12));
    EXPECT_EQ(m_channel.m_sent.size(), before);
}

// Scrolling page by page without waiting: no more than a few requests go out in all, and
// the answers bring the rows of the page the list stopped on, not of the pages it passed.
TEST_F(QuoteFeedTest, ScrollingAsksForThePageItStopsOnWithoutAStorm) {
    constexpr size_t n = CQuoteFeed::kMaxInFlight;
    for (int top = 0; top <= 30; top += 2) m_feed->Want(Rows(top, 10));
    EXPECT_EQ(m_channel.m_sent.size(), n) << "requests out while scrolling";
    EXPECT_EQ(Asked(), Codes(0, int(n)));
    // The page it stopped on is rows 30..39: each answer brings one of them.
    for (size_t i = 0; i < n; ++i) ASSERT_TRUE(Answer(i, 100, 100));
    EXPECT_EQ(Asked(n), Codes(30, int(n)));
    for (size_t i = n; i < 2 * n; ++i) ASSERT_TRUE(Answer(i, 100, 100));
    EXPECT_EQ(Asked(2 * n), Codes(30 + int(n), 10 - int(n)));
    EXPECT_EQ(m_channel.m_sent.size(), n + 10);
}

// What does not fill a row: an answer about another security, a reply without a price or a
// short one. Neither is asked again at once; offline nothing goes out, and a new connection
// asks the page again.
TEST_F(QuoteFeedTest, ForeignEmptyOrShortRepliesFillNothingAndANewConnectionAsksAgain) {
    m_feed->Want(Rows(0, 3));
    ASSERT_EQ(m_channel.m_sent.size(), 3u);
    ASSERT_TRUE(Answer(0, 100, 200, "600039"));
    ASSERT_TRUE(Answer(1, 0, 0));
    CBuffer shortBody;
    shortBody.Write("\x01", 1);
    EXPECT_TRUE(m_channel.Reply(m_channel.m_sent[2].head.m_nSerial, shortBody));
    for (int i : {0, 1, 2, 39}) EXPECT_FALSE(ReadSecurityQuote(*m_rows[size_t(i)]).HasPrice()) << i;
    EXPECT_EQ(m_answers, 0);
    EXPECT_EQ(m_feed->InFlight(), 0u);
    m_feed->Want(Rows(0, 3));
    EXPECT_EQ(m_channel.m_sent.size(), 3u);

    m_channel.m_bConnected = false;
    m_feed->Want(Rows(3, 3));
    EXPECT_EQ(m_channel.m_sent.size(), 3u) << "offline";
    m_channel.m_bConnected = true;
    m_channel.Reconnect();
    m_feed->Want(Rows(0, 3));
    EXPECT_EQ(Asked(3), Codes(0, 3));
    // Stopped (the list's workspace went to the back): the answers are dropped.
    m_feed->Stop();
    EXPECT_TRUE(m_channel.m_pending.empty());
    EXPECT_EQ(m_feed->InFlight(), 0u);
}

}  // namespace

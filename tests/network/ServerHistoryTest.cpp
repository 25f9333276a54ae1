// History on demand: the server counts and sends in bars of the asked period, answers an
// update with the older bars a client lacks in front of its held run (and the newer ones
// after it), or with a reset to the newest bars when the run cannot be continued; a real
// series that asks for more bars each time ends up with all of them.

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "DemoMarket.h"
#include "MarketService.h"
#include "PeriodGroups.h"
#include "ServerOptions.h"
#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "foundation/DateTime.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"

namespace {

CDayItem Bar(int64_t key) {
    CDayItem b{};
    b.m_nTime = key;
    b.m_nOpen = b.m_nHigh = b.m_nLow = b.m_nClose = 1000;
    b.m_nVolume = 1;
    return b;
}

std::vector<CDayItem> Days(uint32_t from, uint32_t to) {
    std::vector<CDayItem> bars;
    for (uint32_t d = from; d && d <= to; d = AddDays(d, 1))
        if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) bars.push_back(Bar(d));
    return bars;
}

TEST(ServerPeriodGroups, CountsBarsOfEveryDayPeriod) {
    // Mon 2024-01-01 .. Fri 2025-12-31: 2 years of weekdays.
    const std::vector<CDayItem> days = Days(20240101, 20251231);
    struct Case {
        int16_t period;
        uint16_t nDays;
        size_t count;
    } cases[] = {
        {1, 0, days.size()}, {2, 0, 105},  // Sunday-to-Saturday weeks with a weekday in them
        {3, 0, 24},          {4, 0, 8},   {5, 0, 4}, {6, 0, 2}, {-1, 10, (days.size() + 9) / 10},
    };
    for (const Case& c : cases) {
        const CPeriodGroups groups(4, c.period, c.nDays, 1);
        EXPECT_EQ(groups.Count(days), c.count) << "period " << c.period;
    }
}

TEST(ServerPeriodGroups, NewestBarsStartOnTheFirstStoredBarOfAWholePeriodBar) {
    const std::vector<CDayItem> days = Days(20240101, 20241231);
    struct Case {
        int16_t period;
        size_t wanted;
        int64_t firstKey;
    } cases[] = {
        {1, 3, 20241227},  // Fri 27, Mon 30, Tue 31
        {2, 2, 20241223},  // the week of the 23rd and the week of the 30th
        {3, 2, 20241101}, {4, 1, 20241001},
        {6, 1, 20240101}, {6, 5, 20240101},  // fewer there than wanted: all
    };
    for (const Case& c : cases) {
        const CPeriodGroups groups(4, c.period, 0, 1);
        const size_t start = groups.StartOfNewest(days, days.size(), c.wanted);
        ASSERT_LT(start, days.size());
        EXPECT_EQ(days[start].m_nTime, c.firstKey) << "period " << c.period;
        EXPECT_EQ(groups.Count(days, start, days.size()), std::min(c.wanted, groups.Count(days)));
    }
    EXPECT_EQ(CPeriodGroups(4, 2, 0, 1).StartOfNewest(days, days.size(), 0), days.size())
        << "nothing wanted: nothing to start from";
}

TEST(ServerPeriodGroups, MinutePeriodsAreSlotsFromTheOpen) {
    // One day of 5-minute bars: 0935 .. 1130 and 1305 .. 1500, 48 bars.
    std::vector<CDayItem> fives;
    for (int t = 9 * 60 + 35; t <= 11 * 60 + 30; t += 5)
        fives.push_back(Bar(202412020000 + t / 60 * 100 + t % 60));
    for (int t = 13 * 60 + 5; t <= 15 * 60; t += 5)
        fives.push_back(Bar(202412020000 + t / 60 * 100 + t % 60));
    ASSERT_EQ(fives.size(), 48u);
    struct Case {
        int16_t period;
        size_t count;
    } cases[] = {{5, 48}, {15, 16}, {30, 8}, {60, 4}, {120, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CPeriodGroups(3, c.period, 0, 5).Count(fives), c.count) << c.period;
    // The last 60-minute bar is 1405 .. 1500.
    const size_t start = CPeriodGroups(3, 60, 0, 5).StartOfNewest(fives, fives.size(), 1);
    EXPECT_EQ(fives[start].m_nTime, 202412021405);
}

// The engine of the server in-process, on fixed demo data.
struct Engine {
    CDemoMarket demo{20241231, 60};
    CMarketService service{demo, ServerFaults{}};

    const std::vector<CDayItem>& DayBars(const char* code, uint32_t market) {
        return *demo.DayBars(*demo.Find(market, code));
    }

    wire::UpdateReply Update(uint32_t market, const char* code, uint16_t type, int16_t period,
                             uint32_t wanted, const std::vector<CDayItem>& held,
                             std::string* logLine = nullptr) {
        wire::UpdateRequest request;
        request.security = {market, code};
        request.dataType = type;
        request.period = uint16_t(period);
        request.nDayCount = 10;
        request.barsWanted = wanted;
        if (!held.empty())
            request.held = {uint32_t(held.size()), uint32_t(held.front().m_nTime),
                            uint32_t(held.back().m_nTime),
                            wire::CheckByte(held.data(), held.size() * sizeof(CDayItem))};
        CBuffer body;
        request.Encode(body);
        std::string log;
        std::vector<ReplyMessage> replies = service.Answer(wire::kUpdate, body, log);
        if (logLine) *logLine = log;
        EXPECT_EQ(replies.size(), 1u);
        wire::UpdateReply reply;
        if (replies.empty()) return reply;
        CBuffer in;
        in.Write(replies[0].m_body.data(), uint32_t(replies[0].m_body.size()));
        reply.Decode(in);
        EXPECT_EQ(in.GetLength(), 0u) << "the reply holds nothing after its bars";
        EXPECT_LE(replies[0].m_body.size(), wire::kMaxBodyLength);
        return reply;
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

std::vector<CDayItem> Slice(const std::vector<CDayItem>& all, size_t from, size_t to) {
    return std::vector<CDayItem>(all.begin() + long(from), all.begin() + long(to));
}

TEST(ServerUpdate, AnswersTheDifferenceBetweenWhatIsWantedAndWhatIsHeld) {
    Engine& e = TheEngine();
    const std::vector<CDayItem>& all = e.DayBars("000001", 1);
    const size_t n = all.size();
    ASSERT_GT(n, 4000u);
    struct Case {
        const char* what;
        uint32_t wanted;
        size_t heldFrom, heldTo;  // the held run [from, to) of the server's bars
        bool reset;
        size_t sentFrom;  // the reply is [sentFrom, heldFrom) + [heldTo, n), or
                          // [sentFrom, n) for a reset or a fresh start
    } cases[] = {
        {"fresh, 100 wanted", 100, 0, 0, false, n - 100},
        {"fresh, nothing said", 0, 0, 0, false, 0},
        {"newest 100 held, 1500 wanted", 1500, n - 100, n, false, n - 1500},
        {"newest 100 held, all wanted", 100000, n - 100, n, false, 0},
        {"an older run held, 300 wanted", 300, n - 400, n - 50, false, n - 400},
        {"newest 1500 held, 100 wanted", 100, n - 1500, n, false, n - 1500},
        {"2000 held up to a month ago", 50, n - 2020, n - 20, false, n - 2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CDayItem> held = Slice(all, c.heldFrom, c.heldTo);
        wire::UpdateReply reply = e.Update(1, "000001", 4, 1, c.wanted, held);
        EXPECT_EQ(reply.reset, c.reset ? 1 : 0);
        EXPECT_EQ(reply.cut, 0u);
        EXPECT_EQ(reply.total, n);
        std::vector<CDayItem> expected;
        if (held.empty()) {
            expected = Slice(all, c.sentFrom, n);
        } else {
            expected = Slice(all, std::min(c.sentFrom, c.heldFrom), c.heldFrom);
            std::vector<CDayItem> newer = Slice(all, c.heldTo, n);
            expected.insert(expected.end(), newer.begin(), newer.end());
        }
        ASSERT_EQ(reply.bars.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(reply.bars[i].m_nTime, expected[i].m_nTime) << i;
    }
}

TEST(ServerUpdate, ARunThatIsNotTheServersIsResetToTheNewestBars) {
    Engine& e = TheEngine();
    const std::vector<CDayItem>& all = e.DayBars("600000", 1);
    const size_t n = all.size();
    std::vector<CDayItem> held = Slice(all, n - 300, n - 100);
    held[5].m_nClose += 10;  // a bar the server does not have: the check byte differs
    struct Case {
        uint32_t wanted;
        size_t sent;
    } cases[] = {{100, 200}, {1000, 1000}};  // as many as wanted, no fewer than were held
    for (const Case& c : cases) {
        std::string log;
        wire::UpdateReply reply = e.Update(1, "600000", 4, 1, c.wanted, held, &log);
        EXPECT_EQ(reply.reset, 1);
        ASSERT_EQ(reply.bars.size(), c.sent);
        EXPECT_EQ(reply.bars.back().m_nTime, all.back().m_nTime);
        EXPECT_EQ(reply.bars.front().m_nTime, all[n - c.sent].m_nTime);
        EXPECT_NE(log.find("(reset)"), std::string::npos) << log;
    }
}

TEST(ServerUpdate, CountsAndSendsInBarsOfTheAskedPeriod) {
    Engine& e = TheEngine();
    const std::vector<CDayItem>& all = e.DayBars("000001", 1);
    struct Case {
        int16_t period;
        uint32_t wanted;
    } cases[] = {{2, 52}, {2, 1040}, {3, 24}, {4, 8}, {5, 4}, {6, 20}, {-1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const CPeriodGroups groups(4, c.period, 10, 1);
        wire::UpdateReply reply = e.Update(1, "000001", 4, c.period, c.wanted, {});
        EXPECT_EQ(reply.total, groups.Count(all));
        EXPECT_EQ(groups.Count(reply.bars), std::min<size_t>(c.wanted, groups.Count(all)));
        EXPECT_EQ(reply.bars.back().m_nTime, all.back().m_nTime);
    }
    // Twenty years of weeks: every week with a trading day, counted from Monday 2005-01-03
    // (whole weeks of holidays, a Spring Festival or a National Day, have no bar).
    std::set<int> weeks;
    for (const CDayItem& bar : all) weeks.insert(DaysBetween(20050103, uint32_t(bar.m_nTime)) / 7);
    EXPECT_GT(weeks.size(), 20u * 52u - 2u * 20u);
    EXPECT_EQ(e.Update(1, "000001", 4, 2, 0, {}).total, weeks.size());

    // 60-minute bars from 5-minute ones: 4 a day.
    const std::vector<CDayItem>& minutes = *e.demo.MinuteBars(*e.demo.Find(1, "600000"), 5, 2024);
    ASSERT_FALSE(minutes.empty());
    wire::UpdateReply hours = e.Update(1, "600000", 3, 60, 100, {});
    EXPECT_EQ(hours.bars.size(), 100u * 12u);
    EXPECT_EQ(hours.bars.back().m_nTime, minutes.back().m_nTime);
    EXPECT_EQ(hours.total, CPeriodGroups(3, 60, 0, 5).Count(minutes));
}

TEST(ServerHistory, YearCountsAreBarsOfTheAskedPeriod) {
    Engine& e = TheEngine();
    const std::vector<CDayItem>& minutes = *e.demo.MinuteBars(*e.demo.Find(1, "600000"), 5, 2024);
    for (int16_t period : {5, 15, 30, 60}) {
        wire::HistoryRequest request;
        request.security = {1, "600000"};
        request.period = uint16_t(period);
        request.barsWanted = 100;
        request.upperDate = 20249999;
        request.years = {{2024, 0, 0, 0, 0}};
        CBuffer body;
        request.Encode(body);
        std::string log;
        std::vector<ReplyMessage> replies = e.service.Answer(wire::kHistoryPlain, body, log);
        ASSERT_EQ(replies.size(), 1u);
        CBuffer in;
        in.Write(replies[0].m_body.data(), uint32_t(replies[0].m_body.size()));
        wire::HistoryReply reply;
        reply.Decode(in);
        EXPECT_EQ(in.GetLength(), 0u);
        ASSERT_EQ(reply.groups.size(), 1u);
        EXPECT_EQ(reply.groups[0].bars.size(), minutes.size()) << "the whole year";
        EXPECT_EQ(reply.groups[0].year.count, CPeriodGroups(3, period, 0, 5).Count(minutes))
            << period;
    }
}

// Against the real server: a day series that asks for more bars each time, as a chart
// zooming out does, ends up holding the newest bars it asked for, older ones inserted.
using Online = COnlineClient;

bool AwaitUpdate(CDayData& series, uint32_t wanted) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    static int owner;
    series.RequestUpdate(wanted, OwnerTag(&owner), [calls] { ++*calls; });
    // The first call is what is held; the second the merged reply.
    return WaitUntil([&] { return calls->load() >= 2; });
}

TEST(ServerHistory, ASeriesAskingForMoreGetsOlderBarsInsertedUpToAllOfThem) {
    Online online;
    ASSERT_TRUE(online.server.Running());
    auto days = GetDataCenter()->GetPool().GetDayData(4, CIndSecuCode(1, "000001"), 1);
    ASSERT_TRUE(days);
    for (uint32_t wanted : {100u, 150u, 1500u, 100000u}) {
        ASSERT_TRUE(AwaitUpdate(*days, wanted)) << wanted;
        auto view = days->Write();
        const size_t held = size_t(view.RawBars().GetSize());
        const size_t total = size_t(view.TotalCount());
        EXPECT_EQ(held, std::min<size_t>(wanted, total)) << wanted;
        std::set<int64_t> keys;
        for (int i = 0; i < view.RawBars().GetSize(); ++i) keys.insert(view.RawBars()[i].m_nTime);
        EXPECT_EQ(keys.size(), held) << "no bar twice";
    }
    EXPECT_EQ(online.server.CountLines("(reset)"), 0u);
    {
        auto view = days->Write();
        EXPECT_EQ(view.RawBars()[0].m_nTime, 20050104) << "back to the first day";
        view.MakeFloatItems(0, 0, 0);
        EXPECT_GT(view.ChartBars().GetSize(), 4000);
    }

    auto weeks = GetDataCenter()->GetPool().GetDayData(4, CIndSecuCode(2, "399001"), 2);
    ASSERT_TRUE(weeks);
    ASSERT_TRUE(AwaitUpdate(*weeks, 100));
    ASSERT_TRUE(AwaitUpdate(*weeks, 100000));
    auto view = weeks->Write();
    view.MakeFloatItems(0, 0, 0);
    EXPECT_GE(view.ChartBars().GetSize(), 1000) << "twenty years of weeks";
    EXPECT_EQ(view.TotalCount(), view.ChartBars().GetSize()) << "the total counts weeks";
}

}  // namespace

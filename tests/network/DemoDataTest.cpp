// The server's demo data: the securities it must have, trading days only, sound bars at
// every granularity, ex-rights events of every kind, a fund quoted in thousandths; and the
// CSV directory mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CsvMarket.h"
#include "DemoMarket.h"
#include "MarketService.h"
#include "ServerOptions.h"
#include "TradingCalendar.h"
#include "common/ScratchDir.h"
#include "foundation/Buffer.h"
#include "foundation/DateTime.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Lzhuf.h"
#include "marketdata/PriceText.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"

namespace {

// A bar is sound when its low is above zero, no higher than the lower of open and close, its high
// no lower than the higher of the two, and its volume not negative. High at or above low follows
// from these. Example: open 10200, close 10100, low 10000, high 10300 passes; the same bar with
// high 10150 fails.
bool Sound(const CDayItem& b) {
    return b.m_nLow > 0 && b.m_nLow <= std::min(b.m_nOpen, b.m_nClose) &&
           b.m_nHigh >= std::max(b.m_nOpen, b.m_nClose) && b.m_nVolume >= 0;
}

// A fixed last day keeps the data the same whenever the test runs.
CDemoMarket& Demo() {
    // A function-local static, built on the first call and then shared by every test in this file,
    // so no test may change it. The fixed first argument is the last day served, which the day-bar
    // test expects as the newest bar.
    static CDemoMarket demo(20241231, 120);
    return demo;
}

TEST(DemoMarket, HasTheIndicesAndEnoughStocksOfEachBoard) {
    const auto& all = Demo().Securities();
    EXPECT_GE(all.size(), 40u);
    // Find returns a pointer, null when the pair is absent. The ASSERT stops the test before the
    // next line dereferences it.
    ASSERT_NE(Demo().Find(1, "000001"), nullptr);
    EXPECT_TRUE(Demo().Find(1, "000001")->m_bIndex);
    ASSERT_NE(Demo().Find(2, "399001"), nullptr);
    EXPECT_TRUE(Demo().Find(2, "399001")->m_bIndex);
    // Each bool from starts_with adds 0 or 1 to its count.
    int sh = 0, sz = 0, gem = 0;
    for (const auto& s : all) {
        sh += s.m_strCode.starts_with("600");
        // "000" counts as a stock only under market 2, because the market-1 security with code
        // 000001 is the index found above.
        sz += s.m_strCode.starts_with("000") && s.m_nMarket == 2;
        gem += s.m_strCode.starts_with("300");
    }
    EXPECT_GE(sh, 5);
    EXPECT_GE(sz, 5);
    EXPECT_GE(gem, 3);
}

TEST(DemoMarket, DayBarsRunFrom2005OnTradingDaysOnlyWithSoundPrices) {
    const ServedSecurity& index = *Demo().Find(1, "000001");
    BarList bars = Demo().DayBars(index);
    // Twenty years at even 200 trading days a year clears 4000; a calendar that dropped whole
    // months would not.
    ASSERT_GT(bars->size(), 4000u);
    // The first day is 20050104 because 20050103, the first weekday of 2005, is among the closed
    // days listed in the calendar test below.
    EXPECT_EQ(bars->front().m_nTime, 20050104);
    EXPECT_EQ(bars->back().m_nTime, 20241231);
    for (const ServedSecurity& s : Demo().Securities()) {
        BarList b = Demo().DayBars(s);
        ASSERT_FALSE(b->empty()) << s.m_strCode;
        // ASSERT rather than EXPECT, so the first bad bar ends the test instead of reporting
        // thousands of failures.
        for (size_t i = 0; i < b->size(); ++i) {
            const CDayItem& bar = (*b)[i];
            ASSERT_TRUE(Sound(bar)) << s.m_strCode << " " << bar.m_nTime;
            ASSERT_TRUE(IsTradingDay(uint32_t(bar.m_nTime))) << bar.m_nTime;
            // Strictly increasing dates: no day is repeated and none is out of order.
            ASSERT_TRUE(i == 0 || (*b)[i - 1].m_nTime < bar.m_nTime);
            // Prices are in thousandths of a yuan (the CSV test reads 10.50 as 10500), so a
            // whole-fen price ends in 0. Indices and codes with three decimals are exempt.
            if (!s.m_bIndex && !HasThreeDecimals(CIndSecuCode(int32_t(s.m_nMarket), s.m_strCode))) {
                ASSERT_EQ(bar.m_nClose % 10, 0) << "stock prices are whole fen";
            }
        }
    }
    // Both dates are non-trading days that the demo bars above must not contain.
    EXPECT_FALSE(IsTradingDay(20241001));
    EXPECT_FALSE(IsTradingDay(20240210));
}

// The demo's fund is quoted to the tenth of a fen: its prices carry real thousandths, and
// its minutes too. The client tells it by its code from the demo's code table, which
// declares nothing (it is written as a vendor's).
TEST(DemoMarket, HasAFundQuotedInThousandthsThatTheClientShowsWithThreeDecimals) {
    const ServedSecurity* fund = Demo().Find(1, "510050");
    ASSERT_NE(fund, nullptr);
    EXPECT_EQ(fund->m_strName, "上证50ETF");
    EXPECT_FALSE(fund->m_bIndex);
    BarList days = Demo().DayBars(*fund);
    ASSERT_GT(days->size(), 4000u);
    size_t thousandths = 0;
    // A close counts when its last digit, the thousandth, is not zero.
    for (const CDayItem& bar : *days) thousandths += bar.m_nClose % 10 != 0;
    // More than half rather than all, since a random price lands on a whole fen about one time in
    // ten.
    EXPECT_GT(thousandths, days->size() / 2) << "most closes have a third decimal";
    // More than 1000 thousandths means above one yuan.
    EXPECT_GT(days->back().m_nClose, 1000) << "a fund of some yuan";
    const std::vector<CDayItem> minutes = Demo().MinutesOfDay(*fund, days->back());
    size_t fine = 0;
    for (const CDayItem& m : minutes) fine += m.m_nClose % 10 != 0;
    EXPECT_GT(fine, minutes.size() / 2);
    // The fund must be absent from every ex-rights event the demo serves.
    for (const ServedExRights& e : Demo().ExRights()) EXPECT_NE(e.m_strCode, "510050") << "a fund has no ex-rights here";

    // A default ServerFaults value; the service is used only to build the code table.
    CMarketService service(Demo(), ServerFaults{});
    CBuffer plain;
    // The code table arrives LZHUF-compressed, so it is unpacked before its entries can be read.
    ASSERT_TRUE(DecodeLzhuf(service.GetCodeTable().data(), service.GetCodeTable().size(), plain));
    wire::CodeTableContent table;
    table.Decode(plain);
    // Every entry declares 0 decimals. The three decimals checked below must therefore come from
    // the code alone.
    for (const auto& e : table.entries) EXPECT_EQ(e.decimals, 0) << e.code;
    // The data center is process-wide. It is cleared before parsing so that no earlier test's
    // securities remain, and cleared again at the end so that this test's securities do not leak
    // out.
    ResetDataCenter();
    ASSERT_TRUE(ParseCodeTable(service.GetCodeTable(), false, nullptr, {}));
    const struct {
        int market;
        const char* code;
        int shown;
    } cases[] = {{1, "510050", 3}, {1, "000001", 2}, {2, "399001", 2}, {1, "600000", 2}, {2, "300750", 2}};
    for (const auto& c : cases) {
        const CSecurity* security = GetDataCenter()->FindSecurity(CIndSecuCode(c.market, c.code));
        ASSERT_NE(security, nullptr) << c.code;
        EXPECT_EQ(DigitsOf(security).shown, c.shown) << c.code;
    }
    ResetDataCenter();
}

// Weekdays the exchanges closed, one or more of each holiday, with the festival's own day
// where it fell on a weekday and the days joined to a weekend around it.
TEST(TradingCalendar, ClosesOnThePublicHolidays) {
    const struct {
        uint32_t date;
        const char* holiday;
    } closed[] = {
        {20050103, "New Year 2005, three days"},      {20050502, "Labour Day week 2005"},
        {20050506, "Labour Day week 2005"},           {20051007, "National Day 2005"},
        {20060130, "Spring Festival 2006"},           {20071231, "New Year 2008, the Monday before"},
        {20080101, "New Year 2008"},                  {20080206, "Spring Festival 2008, its eve"},
        {20080212, "Spring Festival 2008"},           {20080404, "Qingming 2008"},
        {20080502, "Labour Day 2008, the Friday after"}, {20080609, "Dragon Boat 2008, on a Sunday"},
        {20080915, "Mid-Autumn 2008, on a Sunday"},   {20090406, "Qingming 2009, on a Saturday"},
        {20090528, "Dragon Boat 2009"},               {20090529, "Dragon Boat 2009, the Friday after"},
        {20091008, "National Day 2009 with Mid-Autumn"}, {20100405, "Qingming 2010"},
        {20100614, "Dragon Boat 2010"},               {20100615, "Dragon Boat 2010"},
        {20100616, "Dragon Boat 2010, the day itself"}, {20100922, "Mid-Autumn 2010"},
        {20100924, "Mid-Autumn 2010"},                {20110404, "Qingming 2011, the Monday before"},
        {20110606, "Dragon Boat 2011"},               {20110912, "Mid-Autumn 2011"},
        {20120103, "New Year 2012"},                  {20120402, "Qingming 2012"},
        {20120622, "Dragon Boat 2012, the Friday before"}, {20130103, "New Year 2013"},
        {20130430, "Labour Day 2013"},                {20130612, "Dragon Boat 2013"},
        {20130920, "Mid-Autumn 2013, the Friday after"}, {20140131, "Spring Festival 2014"},
        {20140206, "Spring Festival 2014"},           {20140407, "Qingming 2014, on a Saturday"},
        {20140602, "Dragon Boat 2014"},               {20140908, "Mid-Autumn 2014"},
        {20150406, "Qingming 2015, on a Sunday"},     {20150622, "Dragon Boat 2015, on a Saturday"},
        {20160609, "Dragon Boat 2016"},               {20160916, "Mid-Autumn 2016, the Friday after"},
        {20170529, "Dragon Boat 2017, the Monday before"}, {20180618, "Dragon Boat 2018"},
        {20180924, "Mid-Autumn 2018"},                {20181231, "New Year 2019, the Monday before"},
        {20190503, "Labour Day 2019"},                {20190607, "Dragon Boat 2019"},
        {20190913, "Mid-Autumn 2019"},                {20200131, "Spring Festival 2020"},
        {20200505, "Labour Day 2020, five days"},     {20200626, "Dragon Boat 2020, the Friday after"},
        {20201008, "National Day 2020 with Mid-Autumn"}, {20210405, "Qingming 2021, on a Sunday"},
        {20210614, "Dragon Boat 2021"},               {20210920, "Mid-Autumn 2021, the Monday before"},
        {20220103, "New Year 2022, on a Saturday"},   {20220603, "Dragon Boat 2022"},
        {20220912, "Mid-Autumn 2022, on a Saturday"}, {20230102, "New Year 2023, on a Sunday"},
        {20230405, "Qingming 2023"},                  {20230622, "Dragon Boat 2023"},
        {20230929, "Mid-Autumn 2023"},                {20231006, "National Day 2023"},
        {20240209, "Spring Festival 2024, its eve"},  {20240216, "Spring Festival 2024"},
        {20240405, "Qingming 2024, the Friday after"}, {20240610, "Dragon Boat 2024"},
        {20240916, "Mid-Autumn 2024, the Monday before"}, {20240917, "Mid-Autumn 2024"},
        {20241001, "National Day 2024"},              {20250204, "Spring Festival 2025"},
        {20250505, "Labour Day 2025"},                {20250602, "Dragon Boat 2025, on a Saturday"},
        {20251008, "National Day 2025 with Mid-Autumn"},
    };
    for (const auto& c : closed) {
        // The test treats 2 to 6 as Monday to Friday. This guards the table itself: a weekend date
        // in it would be closed anyway and would prove nothing about holidays.
        ASSERT_GE(DayOfWeek(c.date), 2) << c.date << " is meant to be a weekday";
        ASSERT_LE(DayOfWeek(c.date), 6) << c.date << " is meant to be a weekday";
        EXPECT_FALSE(IsTradingDay(c.date)) << c.date << " " << c.holiday;
    }
}

// Weekdays the exchanges traded next to a holiday, and the festivals' days before 2008,
// when only New Year, the Spring Festival, Labour Day and National Day were holidays.
TEST(TradingCalendar, TradesOnTheWeekdaysAroundThem) {
    const uint32_t open[] = {
        20070405, 20070619, 20070925,  // Qingming, Dragon Boat, Mid-Autumn of 2007
        20080407, 20080610, 20100611, 20100617, 20100921, 20100927, 20120625, 20121231,
        20130104, 20140130, 20140207, 20150407, 20150928, 20160613, 20170531, 20180619,
        20190506, 20190610, 20191008, 20200506, 20210406, 20220606, 20230403, 20230925,
        20231009, 20240208, 20240219, 20240408, 20240918, 20241008, 20250506, 20250603,
        20251009,
    };
    // EXPECT, so that every wrongly closed date is reported, not just the first.
    for (uint32_t date : open) EXPECT_TRUE(IsTradingDay(date)) << date;
    // A Saturday worked in lieu of the Dragon Boat days of 2010 still counts as closed.
    EXPECT_FALSE(IsTradingDay(20100612)) << "a weekend worked in lieu is no trading day";
}

// The newest day the demo serves: today's once its session closed at 15:00, else the
// trading day before (over weekends and holidays).
TEST(TradingCalendar, TheLastClosedSessionAtAGivenMoment) {
    const struct {
        uint32_t date, time, last;
    } cases[] = {
        {20261214, 145959, 20261211},  // Monday before the close: Friday's
        {20261214, 150000, 20261214},  // at the close: today's
        {20261214, 10000, 20261211},   // one in the morning
        {20261212, 160000, 20261211},  // Saturday
        {20261213, 90000, 20261211},   // Sunday
        {20261001, 160000, 20260930},  // National Day
        {20261008, 120000, 20260930},  // the first session after it, before its close
        {20270101, 160000, 20261231},  // New Year's Day
    };
    // Times are HHMMSS, so 150000 is 15:00:00 and 10000 is 01:00:00. At 14:59:59 on Monday
    // 20261214 the answer is Friday 20261211; from 15:00:00 it is that Monday. The 20261008 case
    // expects 20260930, so every day from 20261001 to 20261007 must be closed.
    for (const auto& c : cases) EXPECT_EQ(LastClosedTradingDay(c.date, c.time), c.last) << c.date << " " << c.time;
}

TEST(DemoMarket, DemoBarsSkipTheHolidaysAndKeepTheDaysAround) {
    BarList bars = Demo().DayBars(*Demo().Find(1, "600000"));
    std::set<uint32_t> dates;
    for (const CDayItem& bar : *bars) dates.insert(uint32_t(bar.m_nTime));
    // Holidays must be absent, and the trading days next to them present, so that a calendar
    // skipping whole weeks cannot pass.
    for (uint32_t holiday : {20100614u, 20100616u, 20100922u, 20180618u, 20240917u})
        EXPECT_FALSE(dates.contains(holiday)) << holiday;
    for (uint32_t day : {20100611u, 20100617u, 20100921u, 20180619u, 20240918u})
        EXPECT_TRUE(dates.contains(day)) << day;
}

TEST(DemoMarket, MinuteBarsAddUpToTheirDay) {
    const ServedSecurity& stock = *Demo().Find(1, "600000");
    BarList days = Demo().DayBars(stock);
    const CDayItem& day = days->back();
    // Minute bars are stamped YYYYMMDDHHMM, so dividing by 10000 gives the date. For example,
    // 202412310931 / 10000 = 20241231.
    BarList ones = Demo().MinuteBars(stock, 1, 2024);
    BarList fives = Demo().MinuteBars(stock, 5, 2024);
    std::vector<CDayItem> ofDay, fivesOfDay;
    for (const CDayItem& b : *ones)
        if (b.m_nTime / 10000 == day.m_nTime) ofDay.push_back(b);
    for (const CDayItem& b : *fives)
        if (b.m_nTime / 10000 == day.m_nTime) fivesOfDay.push_back(b);
    // 240 one-minute bars run from 09:31 to 15:00, and 240 / 5 gives the 48 five-minute bars.
    ASSERT_EQ(ofDay.size(), 240u);
    ASSERT_EQ(fivesOfDay.size(), 48u);
    // Each bar is stamped with the minute that ends it: the first minute is 0931 and the first
    // five-minute bar 0935.
    EXPECT_EQ(ofDay.front().m_nTime, day.m_nTime * 10000 + 931);
    EXPECT_EQ(ofDay.back().m_nTime, day.m_nTime * 10000 + 1500);
    EXPECT_EQ(fivesOfDay.front().m_nTime, day.m_nTime * 10000 + 935);
    for (const auto* set : {&ofDay, &fivesOfDay}) {
        // Low starts at INT32_MAX so the first bar always lowers it. High can start at 0 because
        // Sound requires prices above zero.
        int32_t high = 0, low = INT32_MAX;
        // The volumes are summed in 64 bits, so a day's total cannot overflow while it is added
        // up.
        int64_t volume = 0;
        for (const CDayItem& b : *set) {
            ASSERT_TRUE(Sound(b));
            high = std::max(high, b.m_nHigh);
            low = std::min(low, b.m_nLow);
            volume += b.m_nVolume;
        }
        // Aggregated minutes must rebuild the day: the first open, the last close, the extreme
        // high and low, and the summed volume.
        EXPECT_EQ(set->front().m_nOpen, day.m_nOpen);
        EXPECT_EQ(set->back().m_nClose, day.m_nClose);
        EXPECT_EQ(high, day.m_nHigh);
        EXPECT_EQ(low, day.m_nLow);
        EXPECT_EQ(volume, day.m_nVolume);
    }
    // The same call with 2023 in place of 2024 yields no minute bars at all.
    EXPECT_TRUE(Demo().MinuteBars(stock, 1, 2023)->empty())
        << "minute bars only for the recent days asked for";
}

// What an intraday chart draws is the minutes' closes: with the open they reach the day's
// high and low, and keep moving rather than run flat along one end of the day's range.
TEST(DemoMarket, MinuteClosesTraceTheWholeDay) {
    // Under market 1, "000001" is the index, so an index is traced alongside two stocks.
    for (const char* code : {"600000", "601318", "000001"}) {
        const ServedSecurity& security = *Demo().Find(1, code);
        BarList days = Demo().DayBars(security);
        BarList minutes = Demo().MinuteBars(security, 1, 2024);
        ASSERT_FALSE(minutes->empty()) << code;
        size_t k = 0, checked = 0;
        for (const CDayItem& day : *days) {
            while (k < minutes->size() && (*minutes)[k].m_nTime / 10000 < day.m_nTime) ++k;
            // Days with no minutes are skipped; only the recent days have them.
            if (k == minutes->size() || (*minutes)[k].m_nTime / 10000 != day.m_nTime) continue;
            // The open counts: a day that opens at its high may never close a minute there.
            int32_t high = day.m_nOpen, low = day.m_nOpen;
            size_t flat = 0, longestFlat = 0;
            // The loop reads 240 bars from k, the per-day count established by the previous test.
            for (size_t i = 0; i < 240; ++i) {
                const CDayItem& b = (*minutes)[k + i];
                high = std::max(high, b.m_nClose);
                low = std::min(low, b.m_nClose);
                // The count of repeats ending at this minute resets to 0 whenever the close
                // changes. Example: closes 10, 10, 10, 11 give 0, 1, 2, 0, so the longest run is
                // 2.
                flat = i > 0 && b.m_nClose == (*minutes)[k + i - 1].m_nClose ? flat + 1 : 0;
                longestFlat = std::max(longestFlat, flat);
            }
            EXPECT_EQ(high, day.m_nHigh) << code << " " << day.m_nTime;
            EXPECT_EQ(low, day.m_nLow) << code << " " << day.m_nTime;
            EXPECT_LT(longestFlat, 30u) << code << " " << day.m_nTime;
            ++checked;
        }
        // At least 60 days per security must have had minutes to check, or the loop proved little.
        EXPECT_GE(checked, 60u) << code;
    }
}

TEST(DemoMarket, ExRightsEventsOfEveryKindOnTradingDays) {
    bool cash = false, bonus = false, transfer = false, rights = false, expansion = false;
    for (const ServedExRights& e : Demo().ExRights()) {
        ASSERT_TRUE(IsTradingDay(e.m_nDate));
        cash |= e.m_nCash > 0;
        bonus |= e.m_nBonus > 0;
        transfer |= e.m_nTransfer > 0;
        // Rights and share expansion differ only by the rights price: a positive price is a rights
        // issue, and a price of 0 is an expansion.
        rights |= e.m_nRights > 0 && e.m_nRightsPrice > 0;
        expansion |= e.m_nRights > 0 && e.m_nRightsPrice == 0;
    }
    EXPECT_TRUE(cash && bonus && transfer && rights && expansion);
    // A second market with the same arguments must give the same events and the same closes, so
    // the data depend on nothing outside those arguments.
    CDemoMarket again(20241231, 120);
    ASSERT_EQ(again.ExRights().size(), Demo().ExRights().size());
    EXPECT_EQ(again.DayBars(*again.Find(2, "300750"))->back().m_nClose,
              Demo().DayBars(*Demo().Find(2, "300750"))->back().m_nClose)
        << "the same seed gives the same data";
}

TEST(CsvMarket, ReadsBarsNamesAndEventsAndSkipsWhatDoesNotParse) {
    ScratchDir scratch;
    const auto& dir = scratch.Path();
    // Day files are named market_code.csv. The header and "bad,line" are skipped, and 20240104 is
    // refused because its high of 9 is below its low of 11. The dashed and the bare dates both
    // parse, which leaves two bars.
    std::ofstream(dir / "1_600000.csv")
        << "date,open,high,low,close,volume\n2024-01-02,10.00,10.50,9.90,10.20,12345\n"
        << "20240103,10.2,10.3,10.0,10.1,999\nbad,line\n20240104,10,9,11,10,1\n";
    // Minute times may be written "09:31" or "0959". The 09:31 and 09:32 rows fall into the 0935
    // five-minute bar with volume 100 + 50 = 150, and the 0959 row falls into the 1000 bar.
    std::ofstream(dir / "1_600000.1m.csv")
        << "20240102,09:31,10,10.1,9.95,10.05,100\n20240102,09:32,10.05,10.2,10,10.1,50\n"
        << "20240102,0959,10.1,10.1,10.1,10.1,5\n";
    std::ofstream(dir / "names.csv") << "1,600000,浦发银行\n";
    // The cash of 2.5 is read as 2500000, as checked below.
    std::ofstream(dir / "exrights.csv") << "1,600000,20240103,2.5,0,0,0,0\n";
    CCsvMarket csv;
    std::string error;
    ASSERT_TRUE(csv.Open(dir.string(), error)) << error;
    ASSERT_EQ(csv.Securities().size(), 1u);
    EXPECT_EQ(csv.Securities()[0].m_strName, "浦发银行");
    BarList days = csv.DayBars(csv.Securities()[0]);
    ASSERT_EQ(days->size(), 2u) << "header, a short line and a bar with high below low are skipped";
    EXPECT_EQ((*days)[0].m_nTime, 20240102);
    // 10.50 is stored as 10500: prices are scaled by 1000.
    EXPECT_EQ((*days)[0].m_nHigh, 10500);
    ASSERT_EQ(csv.ExRights().size(), 1u);
    EXPECT_EQ(csv.ExRights()[0].m_nCash, 2500000);
    BarList fives = csv.MinuteBars(csv.Securities()[0], 5, 2024);
    ASSERT_EQ(fives->size(), 2u);
    EXPECT_EQ((*fives)[0].m_nTime, 202401020935);
    EXPECT_EQ((*fives)[0].m_nVolume, 150);
    EXPECT_EQ((*fives)[1].m_nTime, 202401021000);

    CCsvMarket empty;
    // A directory that does not exist fails Open.
    EXPECT_FALSE(empty.Open("/nonexistent-dir", error));
}

// Decimals names.csv declares reach the client with the code table; the rest are as the
// codes say. A declaration other than 2 or 3 is refused with a line naming file and line.
TEST(CsvMarket, DeclaredDecimalsReachTheClientWithTheCodeTable) {
    ScratchDir scratch;
    const auto& dir = scratch.Path();
    const struct {
        int market;
        const char* code;
        const char* names;  // the names.csv line
        const char* shown;  // 2.523 as the client shows it
    } cases[] = {
        {1, "510050", "1,510050,上证50ETF", "2.523"},         // a fund by its code
        {1, "510300", "1,510300,沪深300ETF,,2", "2.52"},      // declared two
        {1, "600000", "1,600000,浦发银行,,", "2.52"},         // left to its code
        {2, "888001", "2,888001,我的基金,0,3", "2.523"},      // declared three
        {1, "600036", "1,600036,招商银行,,4", "2.52"},        // refused: left to its code
        {2, "159915", "2,159915,创业板ETF", "2.523"},         // a Shenzhen fund by its code
    };
    std::ofstream names(dir / "names.csv");
    names << "market,code,name,index,decimals\n";
    for (const auto& c : cases) {
        // Each security gets a one-bar day file whose close, 2.559, is not used; only 2523 is
        // formatted below.
        std::ofstream(dir / (std::to_string(c.market) + "_" + c.code + ".csv"))
            << "20240102,2.523,2.573,2.516,2.559,1000\n";
        names << c.names << "\n";
    }
    names.close();
    CCsvMarket csv;
    std::vector<std::string> log;
    // The log callback collects lines here, so the test can check them.
    csv.m_log = [&](const std::string& line) { log.push_back(line); };
    std::string error;
    ASSERT_TRUE(csv.Open(dir.string(), error)) << error;
    // Exactly one line: only the declaration of 4 is refused. Blank or absent decimals are left to
    // the code without a word.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (dir / "names.csv").string() + ":6: decimals refused: 4 is neither 2 nor 3");

    CMarketService service(csv, ServerFaults{});
    ResetDataCenter();
    ASSERT_TRUE(ParseCodeTable(service.GetCodeTable(), false, nullptr, {}));
    for (const auto& c : cases) {
        const CSecurity* security = GetDataCenter()->FindSecurity(CIndSecuCode(c.market, c.code));
        ASSERT_NE(security, nullptr) << c.code;
        // 2523 with two decimals shows as 2.52 and with three as 2.523. For 600036 the refused 4
        // leaves its code deciding, which gives 2.52.
        EXPECT_EQ(FormatPriceText(2523, DigitsOf(security)), c.shown) << c.code;
    }
    ResetDataCenter();
}

// Unsound rows are refused, each with a log line naming its file and line; blank lines,
// comments and the header are not rows and say nothing.
TEST(CsvMarket, RefusesUnsoundRowsWithALogLineNamingFileAndLine) {
    struct Row {
        const char* text;
        const char* refusal;  // nullptr: served, "": skipped without a word
    } rows[] = {
        {"date,open,high,low,close,volume", ""},
        {"20240102,10.00,10.50,9.90,10.20,12345", nullptr},
        {"", ""},
        {"# a comment", ""},
        {"20240103,0,10.5,9.9,10.2,100", "a price of 0"},
        {"20240104,10,10.5,9.9,0.0001,100", "a price of 0"},
        {"20240105,10,9,11,10,1", "high below low"},
        {"20240108,10,10.5,9.9,10.2,-5", "a volume that is not a number of 0 or more"},
        {"20240109,12,10.5,9.9,10.2,100", "open or close outside high and low"},
        {"20240110,10,10.5,9.9", "too few fields"},
        {"2024011,10,10.5,9.9,10.2,100", "not a date"},
        {"20240111,ten,10.5,9.9,10.2,100", "a price that is not a number"},
        {"20240112,10.1,10.5,9.9,10.2,100", nullptr},
    };
    ScratchDir scratch;
    const auto path = scratch.Path() / "1_600000.csv";
    {
        std::ofstream out(path);
        for (const Row& r : rows) out << r.text << "\n";
    }
    CCsvMarket csv;
    std::vector<std::string> log;
    csv.m_log = [&](const std::string& line) { log.push_back(line); };
    std::string error;
    ASSERT_TRUE(csv.Open(scratch.Path().string(), error)) << error;
    BarList days = csv.DayBars(csv.Securities()[0]);
    // Only the 20240102 and 20240112 rows are served.
    ASSERT_EQ(days->size(), 2u);
    EXPECT_EQ((*days)[1].m_nTime, 20240112);
    size_t logged = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Served rows (null) and silently skipped rows (empty text) expect no log line.
        if (!rows[i].refusal || !*rows[i].refusal) continue;
        ASSERT_LT(logged, log.size());
        EXPECT_EQ(log[logged++], path.string() + ":" + std::to_string(i + 1) +
                                     ": row refused: " + rows[i].refusal);
    }
    // There is no log line beyond the refusals counted.
    EXPECT_EQ(log.size(), logged);

    // A file of bad rows logs a bounded number of lines, then a count.
    std::ofstream(scratch.Path() / "1_600001.csv") << [] {
        std::string text;
        // Every row has a price of 0, so all 500 are refused.
        for (int i = 0; i < 500; ++i) text += "20240102,0,0,0,0,0\n";
        return text;
    }();
    CCsvMarket many;
    log.clear();
    many.m_log = [&](const std::string& line) { log.push_back(line); };
    ASSERT_TRUE(many.Open(scratch.Path().string(), error));
    EXPECT_TRUE(many.DayBars(*many.Find(1, "600001"))->empty());
    // The per-file limit of lines plus one summary line. Since the summary says 480 more out of
    // 500, the limit must be 20.
    ASSERT_EQ(log.size(), CCsvMarket::kLoggedRowsPerFile + 1);
    EXPECT_NE(log.back().find("480 more rows refused"), std::string::npos) << log.back();
}

TEST(ServerOptions, CommandLine) {
    ServerOptions o;
    std::string error;
    // The values after one --fault, up to the next option, all count: both refuse-login and
    // close-after=3 are set.
    ASSERT_TRUE(ParseServerOptions({"--port", "0", "--data", "/d", "--fault", "refuse-login",
                                    "close-after=3", "--fault", "slow-chunks"},
                                   o, error))
        << error;
    EXPECT_EQ(o.m_strDataDir, "/d");
    EXPECT_TRUE(o.m_faults.m_bRefuseLogin);
    EXPECT_EQ(o.m_faults.m_nCloseAfter, 3);
    EXPECT_TRUE(o.m_faults.m_bSlowChunks);
    // The limits: defaults for the real client, and short ones for tests.
    EXPECT_EQ(o.m_limits.m_fMessageTimeout, 30);
    EXPECT_GT(o.m_limits.m_fIdleTimeout, 3600) << "below the client's hourly keep-alive";
    ServerOptions limited;
    ASSERT_TRUE(ParseServerOptions({"--message-timeout", "0.5", "--idle-timeout", "2",
                                    "--accept-pause-max", "100", "--max-files", "32"},
                                   limited, error))
        << error;
    EXPECT_EQ(limited.m_limits.m_fMessageTimeout, 0.5);
    EXPECT_EQ(limited.m_limits.m_fIdleTimeout, 2);
    EXPECT_EQ(limited.m_limits.m_nAcceptPauseMaxMs, 100);
    EXPECT_EQ(limited.m_limits.m_nMaxFiles, 32);
    EXPECT_FALSE(o.m_bExitWithParent);
    // The moment the demo data are made for: the clock's unless pinned.
    EXPECT_EQ(o.m_nToday, 0u);
    EXPECT_EQ(o.m_nNow, -1);
    ServerOptions pinned;
    // --now takes four digits as HHMM, so "0905" becomes 905. The three-digit "900" is refused
    // below, as are "2400" and "1560", which are out of range.
    ASSERT_TRUE(ParseServerOptions({"--today", "20261214", "--now", "0905"}, pinned, error)) << error;
    EXPECT_EQ(pinned.m_nToday, 20261214u);
    EXPECT_EQ(pinned.m_nNow, 905);
    ServerOptions child;
    ASSERT_TRUE(ParseServerOptions({"--exit-with-parent"}, child, error)) << error;
    EXPECT_TRUE(child.m_bExitWithParent);
    // Refused inputs include a port above 65535, missing values, an unknown fault or option, a
    // zero or non-numeric or nan timeout, a pause of 0, a file limit of 3, an impossible or
    // seven-digit date, and malformed times.
    for (auto bad : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--port"}, {"--fault", "explode"}, {"--listen", "0.0.0.0"},
             {"--message-timeout", "0"}, {"--idle-timeout", "soon"}, {"--idle-timeout", "nan"},
             {"--accept-pause-max", "0"}, {"--max-files", "3"}, {"--message-timeout"},
             {"--today", "20261232"}, {"--today", "2026121"}, {"--today", "tomorrow"},
             {"--now", "2400"}, {"--now", "1560"}, {"--now", "900"}, {"--now"}}) {
        // A fresh ServerOptions for each bad line, so nothing set by one line carries into the
        // next.
        ServerOptions x;
        EXPECT_FALSE(ParseServerOptions(bad, x, error)) << bad[0];
    }
}

}  // namespace

#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "foundation/TextCodec.h"
#include "marketdata/Lzhuf.h"

namespace {

TEST(CsvMarket, TheServerServesADataDirectory) {
    ScratchDir scratch;
    const auto& dir = scratch.Path();
    std::ofstream(dir / "1_600000.csv")
        << "20240102,10,10.5,9.9,10.2,12345\n20240103,10.2,10.3,10.0,10.1,999\n";
    std::ofstream(dir / "2_000001.csv") << "20240102,9,9.5,8.9,9.2,100\n";
    std::ofstream(dir / "names.csv") << "1,600000,浦发银行\n";
    // The server runs in its own process, serving the directory given by --data.
    CServerProcess server({"--data", dir.string()});
    ASSERT_TRUE(server.Running());
    CClientHarness harness({{"127.0.0.1", server.Port()}}, {"127.0.0.1", server.Port()});
    harness.Connect();
    // Waits until the client has recorded exactly one code table.
    ASSERT_TRUE(WaitUntil([&] { return harness.Record().CodeTables() == 1; }));
    std::vector<uint8_t> plain;
    {
        // The record is guarded by its mutex, which is held while the packed table is read and
        // unpacked.
        std::lock_guard lock(harness.Record().m_mutex);
        const auto& packed = harness.Record().m_codeTables[0];
        ASSERT_TRUE(DecodeLzhuf(packed.data(), packed.size(), plain));
    }
    CBuffer table;
    table.Write(plain.data(), uint32_t(plain.size()));
    // The plain table starts with its entry count, then each entry gives its market, code and
    // name, here 600000 of market 1 and then 000001 of market 2.
    ASSERT_EQ(table.ReadUInt32(), 2u);
    std::string code, name;
    EXPECT_EQ(table.ReadUInt32(), 1u);
    table.ReadString(code);
    table.ReadString(name);
    EXPECT_EQ(code, "600000");
    EXPECT_EQ(AnsiToUtf8(name), "浦发银行") << "names travel in GBK";
    EXPECT_EQ(table.ReadUInt32(), 2u);
    table.ReadString(code);
    table.ReadString(name);
    // 000001 has no line in names.csv, so its name is its code.
    EXPECT_EQ(name, "000001") << "no name given: the code";
}

}  // namespace

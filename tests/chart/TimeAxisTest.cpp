// Time-axis scans with a fixed-width text measure (7 px a character): day, minute,
// intraday and tick labels, the grid positions the panes draw, and the spacing kept when
// the axis is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/TimeAxis.h"

using chart::CAxeGrid;

namespace {

struct Series {
    std::vector<int64_t> times;
    int barWidth = 10;
    chart::TimeAxisSource Source(int16_t type, int16_t period = 1) const {
        chart::TimeAxisSource s;
        s.dataType = type;
        s.period = period;
        s.count = static_cast<int32_t>(times.size());
        s.start = 0;
        s.end = s.count;
        s.visibleCount = s.count;
        const int w = barWidth;
        const int32_t n = s.count;
        // The overlay's mapping on a plot whose left edge is 0.
        s.indexToX = [w](int32_t i) { return 1 + static_cast<int>(w * (i + 0.5)); };
        s.xToIndex = [w, n](int x) { return std::clamp<int32_t>((x - 1) / w, 0, n - 1); };
        s.timeAt = [this](int32_t i) {
            return i >= 0 && i < static_cast<int32_t>(times.size()) ? times[size_t(i)] : 0;
        };
        s.textWidth = [](const std::string& t) { return static_cast<int>(t.size()) * 7; };
        s.charWidth = 7;
        return s;
    }
};

std::vector<std::string> Texts(const chart::TimeAxisResult& r) {
    std::vector<std::string> v;
    for (const auto& l : r.labels) v.push_back(l.text);
    return v;
}

Series Days(std::initializer_list<std::pair<int, int>> months) {  // (yyyymm, bars)
    Series s;
    for (auto [ym, n] : months)
        for (int d = 1; d <= n; ++d) s.times.push_back(int64_t(ym) * 100 + d);
    return s;
}

TEST(TimeAxisDays, YearAndMonthLabels) {
    // x = 10 i + 6. "2023/11" is 49 px wide: the scan jumps to the bar under x + 50.
    const Series s = Days({{202311, 20}, {202312, 20}, {202401, 20}});
    const auto r = chart::ScanTimeAxis(s.Source(4));
    EXPECT_EQ(r.grid, (std::vector<CAxeGrid>{{6, 1}, {206, 1}, {406, 0}}));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"2023/11", "12", "2024/1"}));
    EXPECT_EQ(r.ticks, (std::vector<int>{6, 206, 406}));
}

TEST(TimeAxisDays, MonthReachingIntoNextYearGivesWayToTheYear) {
    // One December bar: its label would end over January, so only the year is marked.
    const Series s = Days({{202311, 20}, {202312, 1}, {202401, 20}});
    const auto r = chart::ScanTimeAxis(s.Source(4));
    EXPECT_EQ(r.grid, (std::vector<CAxeGrid>{{6, 1}, {216, 0}}));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"2023/11", "2024/1"}));
}

TEST(TimeAxisDays, YearTakesThePlaceOfTheFirstBarsLabel) {
    // Three November bars: the scan resumes under the end of "2023/11" (bar 5, x 56), short
    // of the blank after it; the new year's label takes the place of the first bar's.
    const Series s = Days({{202311, 3}, {202401, 10}});
    const auto r = chart::ScanTimeAxis(s.Source(4));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"2024/1"}));
    EXPECT_EQ(r.grid, (std::vector<CAxeGrid>{{56, 0}}));
}

TEST(TimeAxisDays, YearBehindAnotherYearIsMarkedWithoutALabel) {
    // Month bars 10 px apart (x = 10 i + 6): eight of 2021, one of 2022, eight of 2023.
    // June is labelled at x 56; "2022/1" at x 86 and its blank reach 136; the scan resumes at bar 12 (2023/4, x 126),
    // where 2023 is marked with no room for its label.
    Series s;
    s.barWidth = 10;
    for (auto [y, months] : {std::pair{2021, 8}, {2022, 1}, {2023, 8}})
        for (int m = 1; m <= months; ++m) s.times.push_back(int64_t(y) * 10000 + m * 100 + 28);
    const auto r = chart::ScanTimeAxis(s.Source(4));
    ASSERT_GE(r.labels.size(), 3u);
    EXPECT_EQ(Texts(r)[0], "2021/1");
    EXPECT_EQ(Texts(r)[1], "6");
    EXPECT_EQ(Texts(r)[2], "2022/1");
    for (const auto& l : r.labels) EXPECT_EQ(l.text.find("2023"), std::string::npos) << l.text;
    ASSERT_GE(r.grid.size(), 4u);
    EXPECT_EQ(r.grid[2], (CAxeGrid{86, 0}));
    EXPECT_EQ(r.grid[3], (CAxeGrid{126, 0}));
}

TEST(TimeAxisDays, HiddenAxisKeepsGridSpacedByFourCharacters) {
    const Series s = Days({{202311, 3}, {202312, 5}, {202401, 3}});
    auto src = s.Source(4);
    src.showX = false;
    const auto r = chart::ScanTimeAxis(src);
    EXPECT_TRUE(r.labels.empty());
    EXPECT_TRUE(r.ticks.empty());
    // The first mark reserves 28 px: December at x 36 is free, January is a year mark.
    EXPECT_EQ(r.grid, (std::vector<CAxeGrid>{{6, 1}, {36, 1}, {86, 0}}));
    // Labels switched off keep the same marks.
    src.showX = true;
    src.drawLabels = false;
    const auto quiet = chart::ScanTimeAxis(src);
    EXPECT_TRUE(quiet.labels.empty());
    // With real text widths December's first bar (x 56) lies in the blank after "2023/11".
    EXPECT_EQ(quiet.grid, (std::vector<CAxeGrid>{{6, 1}, {86, 0}}));
}

TEST(TimeAxisMinutes, DatesAndHalfHours) {
    // 30-minute bars, 8 a day, 20 px a bar: x = 20 i + 11.
    Series s;
    s.barWidth = 20;
    const int times[] = {1000, 1030, 1100, 1130, 1330, 1400, 1430, 1500};
    for (int64_t date : {20240102LL, 20240103LL})
        for (int t : times) s.times.push_back(date * 10000 + t);
    const auto r = chart::ScanTimeAxis(s.Source(3, 30));
    // "11:00" at 51 with its blank reaches 94: 13:30 (x 91) gives way to 14:00.
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"1/02", "11:00", "14:00", "1/03", "11:00", "14:00"}));
    EXPECT_EQ(r.grid, (std::vector<CAxeGrid>{{11, 1}, {51, 1}, {111, 1}, {171, 0}, {211, 1}, {271, 1}}));
}

TEST(TimeAxisMinutes, EmptySlotsAfterTheNewestBarTakeSessionTimes) {
    Series s;
    s.barWidth = 20;
    s.times = {202401021000LL, 202401021030LL};
    auto src = s.Source(3, 30);
    src.visibleCount = 8;  // six empty slots to the day's end
    const auto r = chart::ScanTimeAxis(src);
    // Slot 5 is the sixth 30-minute bar of the day (14:00).
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"1/02", "11:00", "14:00"}));
}

// 60- and 5-minute bars across New Year: the first date of the new year names its year,
// taking the place of a label that leaves it no room, as a day axis's year does.
TEST(TimeAxisMinutes, TheFirstDateOfANewYearNamesTheYear) {
    const auto bars = [](int width, std::initializer_list<int> times, std::initializer_list<int64_t> dates) {
        Series s;
        s.barWidth = width;
        for (int64_t date : dates)
            for (int t : times) s.times.push_back(date * 10000 + t);
        return s;
    };
    {
        // 60-minute bars, 20 px apart: room for every date.
        const Series s = bars(20, {1030, 1130, 1400, 1500}, {20241230LL, 20241231LL, 20250102LL, 20250103LL});
        const auto r = chart::ScanTimeAxis(s.Source(3, 60));
        const std::vector<std::string> texts = Texts(r);
        EXPECT_EQ(texts, (std::vector<std::string>{"12/30", "12/31", "2025/1/02", "1/03", "14:00"}));
        const auto year = std::find_if(r.labels.begin(), r.labels.end(),
                                       [](const chart::TimeLabel& l) { return l.text == "2025/1/02"; });
        ASSERT_NE(year, r.labels.end());
        EXPECT_EQ(year->x, 1 + static_cast<int>(20 * (8 + 0.5))) << "at the year's first bar";
        EXPECT_NE(std::find(r.grid.begin(), r.grid.end(), CAxeGrid{year->x, 0}), r.grid.end()) << "a major mark";
    }
    {
        // 60-minute bars 4 px apart: "12/31" still covers the new year's first bar, and gives way.
        const Series s = bars(4, {1030, 1130, 1400, 1500}, {20241230LL, 20241231LL, 20250102LL, 20250103LL});
        const auto r = chart::ScanTimeAxis(s.Source(3, 60));
        const std::vector<std::string> texts = Texts(r);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "2025/1/02"), texts.end()) << ::testing::PrintToString(texts);
        for (size_t k = 1; k < r.labels.size(); ++k)
            EXPECT_GE(r.labels[k].x, r.labels[k - 1].x + 7 * int(r.labels[k - 1].text.size()))
                << "labels never overlap: " << r.labels[k - 1].text << " " << r.labels[k].text;
    }
    {
        // 60-minute bars 2 px apart, a day 8 px: a December date's label reaches over the first
        // days of the new year; the year is still named at its first bar, not where the scan
        // would have resumed after that label.
        const Series s = bars(2, {1030, 1130, 1400, 1500},
                              {20241223LL, 20241224LL, 20241225LL, 20241226LL, 20241227LL, 20241230LL,
                               20241231LL, 20250102LL, 20250103LL, 20250106LL, 20250107LL, 20250108LL,
                               20250109LL, 20250110LL, 20250113LL, 20250114LL});
        const auto r = chart::ScanTimeAxis(s.Source(3, 60));
        const auto year = std::find_if(r.labels.begin(), r.labels.end(),
                                       [](const chart::TimeLabel& l) { return l.text.find("2025/") == 0; });
        ASSERT_NE(year, r.labels.end()) << ::testing::PrintToString(Texts(r));
        EXPECT_EQ(year->text, "2025/1/02");
        EXPECT_EQ(year->x, 1 + static_cast<int>(2 * (7 * 4 + 0.5)));
        EXPECT_NE(std::find(r.grid.begin(), r.grid.end(), CAxeGrid{year->x, 0}), r.grid.end()) << "a major mark";
        for (size_t k = 1; k < r.labels.size(); ++k)
            EXPECT_GE(r.labels[k].x, r.labels[k - 1].x + 7 * int(r.labels[k - 1].text.size()))
                << "labels never overlap: " << r.labels[k - 1].text << " " << r.labels[k].text;
    }
    {
        // 5-minute bars, 2 px apart: the year's label takes the place of a half hour's.
        Series s;
        s.barWidth = 2;
        for (int64_t date : {20241231LL, 20250102LL})
            for (int m = 0; m < 48; ++m) {
                const int minutes = (m < 24 ? 9 * 60 + 35 : 13 * 60 + 5) + 5 * (m % 24);
                s.times.push_back(date * 10000 + minutes / 60 * 100 + minutes % 60);
            }
        const auto r = chart::ScanTimeAxis(s.Source(3, 5));
        const auto year = std::find_if(r.labels.begin(), r.labels.end(),
                                       [](const chart::TimeLabel& l) { return l.text == "2025/1/02"; });
        ASSERT_NE(year, r.labels.end()) << ::testing::PrintToString(Texts(r));
        EXPECT_EQ(year->x, 1 + static_cast<int>(2 * (48 + 0.5)));
        ASSERT_NE(year, r.labels.begin());
        EXPECT_GE(year->x, (year - 1)->x + 7 * int((year - 1)->text.size())) << (year - 1)->text;
    }
}

TEST(TimeAxisIntraday, SessionBoundariesAndDays) {
    EXPECT_EQ(chart::SessionMinuteTime({}, 0), 931);
    EXPECT_EQ(chart::SessionMinuteTime({}, 119), 1130);
    EXPECT_EQ(chart::SessionMinuteTime({}, 120), 1301);
    EXPECT_EQ(chart::SessionMinuteTime({}, 239), 1500);
    // A full day and ten minutes of the next, one pixel a minute.
    Series s;
    s.barWidth = 1;
    for (int m = 0; m < 240; ++m) s.times.push_back(2401020000LL + chart::SessionMinuteTime({}, m));
    for (int m = 0; m < 10; ++m) s.times.push_back(2401030000LL + chart::SessionMinuteTime({}, m));
    auto src = s.Source(2);
    src.visibleCount = 480;
    const auto r = chart::ScanTimeAxis(src);
    const int x0 = 1;  // x of minute i is i + 1
    const std::vector<CAxeGrid> expected = {
        {x0 + 29, 1},  {x0 + 59, 1},  {x0 + 89, 1},  {x0 + 119, 2}, {x0 + 149, 1},
        {x0 + 179, 1}, {x0 + 209, 1}, {x0 + 239, 0},  // the day's close becomes the day mark
    };
    EXPECT_EQ(r.grid, expected);  // the new day's empty minutes get no marks
    ASSERT_FALSE(r.labels.empty());
    EXPECT_EQ(r.labels.back().text, "1/03");
}

TEST(TimeAxisTicks, MinuteLabelsWithinAndAcrossHours) {
    Series s;
    s.barWidth = 60;
    s.times = {93000, 93010, 93100, 100000};
    const auto r = chart::ScanTimeAxis(s.Source(13));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"9:30", "31", "10:00"}));
    ASSERT_EQ(r.grid.size(), 3u);
    EXPECT_EQ(r.grid[0].kind, 0);
    EXPECT_EQ(r.grid[1].kind, 1);
    EXPECT_EQ(r.grid[2].kind, 0);
}

// ---- labels never run into one another ----

// Bars of one period over a span long enough to zoom out on: day keys of trading days,
// week, month, quarter, half-year, year and 3-day keys, minute keys of whole trading days
// (period -1: 3 minutes), intraday minutes and ticks.
std::vector<int64_t> BarsOf(int16_t type, int16_t period, int count) {
    std::vector<int64_t> keys;
    if (type == 4) {
        // Trading days from 2010-01-04 (a Monday), five a week, 21 a month.
        // Long periods reach back further, so that a year chart has bars enough.
        int y = period >= 4 ? 1990 : 2010, m = 1, d = 4, weekday = 1, tradingDay = 0;
        auto advance = [&] {
            weekday = weekday % 7 + 1;
            if (++d > 28) {
                d = 1;
                if (++m > 12) m = 1, ++y;
            }
        };
        while (static_cast<int>(keys.size()) < count) {
            const int64_t key = int64_t(y) * 10000 + m * 100 + d;
            if (period == 1 && weekday <= 5) keys.push_back(key);
            if (period == 2 && weekday == 5) keys.push_back(key);
            if (period == 3 && d == 28) keys.push_back(key);
            if (period == 4 && d == 28 && m % 3 == 0) keys.push_back(key);   // quarter
            if (period == 5 && d == 28 && m % 6 == 0) keys.push_back(key);   // half-year
            if (period == 6 && d == 28 && m == 12) keys.push_back(key);      // year
            if (period == -1 && weekday <= 5 && (tradingDay++ % 3) == 2) keys.push_back(key);  // 3 days
            advance();
        }
        return keys;
    }
    if (type == 3) {
        const int perDay = chart::BarsPerDay(period, 3);
        const int step = 240 / perDay;
        for (int day = 0; static_cast<int>(keys.size()) < count; ++day) {
            const int64_t date = 20240101 + (day / 28) * 100 + day % 28;
            for (int b = 0; b < perDay && static_cast<int>(keys.size()) < count; ++b)
                keys.push_back(date * 10000 + chart::SessionMinuteTime({}, std::min(239, (b + 1) * step - 1)));
        }
        return keys;
    }
    if (type == 2) {
        for (int day = 0; static_cast<int>(keys.size()) < count; ++day)
            for (int m = 0; m < 240 && static_cast<int>(keys.size()) < count; ++m)
                keys.push_back((2401010000LL + day * 10000) + chart::SessionMinuteTime({}, m));
        return keys;
    }
    for (int t = 0; static_cast<int>(keys.size()) < count; ++t)  // a tick every 20 s
        keys.push_back(93000 + (t * 20 / 3600) * 10000 + (t * 20 / 60 % 60) * 100 + t * 20 % 60);
    return keys;
}

TEST(TimeAxisSpacing, LabelsNeverOverlapAtAnyZoom) {
    struct Case {
        const char* name;
        int16_t type, period;
        int count;
    };
    const Case cases[] = {
        {"day", 4, 1, 2500},     {"week", 4, 2, 900},      {"month", 4, 3, 400},
        {"1 minute", 3, 1, 4000}, {"5 minutes", 3, 5, 4000}, {"15 minutes", 3, 15, 3000},
        {"30 minutes", 3, 30, 2000}, {"60 minutes", 3, 60, 1500}, {"intraday", 2, 1, 1200},
        {"ticks", 13, 1, 3000},   {"quarter", 4, 4, 140},    {"half-year", 4, 5, 70},
        {"year", 4, 6, 36},       {"n days", 4, -1, 900},    {"n minutes", 3, -1, 3000},
    };
    // The chart's narrow digits: six pixels a character, as the small axis font.
    const int charWidth = 6;
    for (const Case& c : cases) {
        const std::vector<int64_t> keys = BarsOf(c.type, c.period, c.count);
        // At the newest bars, and scrolled back (a range that starts and ends mid-period).
        for (int32_t back : {0, 7})
        for (double width : {0.25, 0.5, 0.9, 1.3, 1.85, 2.5, 3.0, 4.4, 6.0, 9.0, 14.0, 23.0, 37.0}) {
            const int32_t n = static_cast<int32_t>(keys.size());
            const int32_t visible = std::min<int32_t>(n, static_cast<int32_t>(1200 / width));
            chart::TimeAxisSource s;
            s.dataType = c.type;
            s.period = c.period;
            s.userMinutes = 3;
            s.count = n;
            s.end = n - back;
            s.start = std::max(0, s.end - visible);
            s.visibleCount = visible;
            const int32_t start = s.start;
            s.indexToX = [=](int32_t i) { return 1 + static_cast<int>(width * (i - start + 0.5)); };
            s.xToIndex = [=](int x) {
                return std::clamp<int32_t>(static_cast<int32_t>((x - 1) / width) + start, 0, n - 1);
            };
            s.timeAt = [&keys](int32_t i) { return i >= 0 && i < int32_t(keys.size()) ? keys[size_t(i)] : 0; };
            s.textWidth = [=](const std::string& t) { return static_cast<int>(t.size()) * charWidth; };
            s.charWidth = charWidth;
            const auto r = chart::ScanTimeAxis(s);
            ASSERT_FALSE(r.labels.empty()) << c.name << " at " << width << ", " << back << " back";
            // Every pair of drawn rectangles [x + 1, x + 1 + w) lies apart, a character's
            // blank between them.
            for (size_t i = 0; i < r.labels.size(); ++i)
                for (size_t j = 0; j < r.labels.size(); ++j) {
                    if (i == j) continue;
                    const auto& a = r.labels[i];
                    const auto& b = r.labels[j];
                    const int aLeft = a.x + 1, aRight = aLeft + static_cast<int>(a.text.size()) * charWidth;
                    const int bLeft = b.x + 1, bRight = bLeft + static_cast<int>(b.text.size()) * charWidth;
                    const bool apart = bLeft >= aRight + charWidth || aLeft >= bRight + charWidth;
                    EXPECT_TRUE(apart) << c.name << " at " << width << " px a bar, " << back << " back: \"" << a.text << "\" at "
                                       << a.x << " and \"" << b.text << "\" at " << b.x;
                    if (!apart) goto next_width;
                }
        next_width:;
        }
    }
}

TEST(TimeAxisDays, YearLabelTakesThePlaceOfAMonthThatLeavesItNoRoom) {
    // 4 px a bar, x = 4 i + 3. "2023/10" at bar 0; "11" at bar 30 (x 123) ends at 138 and
    // keeps a 7-px blank after it, so the next label may start at 145.
    Series s = Days({{202310, 30}, {202311, 14}, {202401, 10}});
    s.barWidth = 4;
    const auto r = chart::ScanTimeAxis(s.Source(4));
    EXPECT_EQ(Texts(r), (std::vector<std::string>{"2023/10", "11", "2024/1"}));  // January at 179
    // Five November bars: January's first bar (35) is at x 143, inside the blank after "11":
    // the month gives way, with its mark, and the year keeps its label.
    s.times.erase(s.times.begin() + 35, s.times.begin() + 44);
    const auto tight = chart::ScanTimeAxis(s.Source(4));
    EXPECT_EQ(Texts(tight), (std::vector<std::string>{"2023/10", "2024/1"}));
    EXPECT_EQ(tight.grid, (std::vector<CAxeGrid>{{3, 1}, {143, 0}}));
    EXPECT_EQ(tight.ticks, (std::vector<int>{3, 143}));
}

TEST(TimeAxis, NoBarsNoMarks) {
    Series s;
    const auto r = chart::ScanTimeAxis(s.Source(4));
    EXPECT_TRUE(r.grid.empty());
    EXPECT_EQ(chart::BarsPerDay(1, 3), 240);
    EXPECT_EQ(chart::BarsPerDay(7, 3), 35);
    EXPECT_EQ(chart::BarsPerDay(-1, 3), 80);
    EXPECT_EQ(chart::BarsPerDay(-1, 0), 240);
}

}  // namespace

namespace {

// Times kept in a block of records are read from it as timeAt would give them: every scan
// places the same labels and grid, with bars before the first valid one and empty slots
// after the newest asked of timeAt.
TEST(TimeAxis, TimesInRecordsScanAsTimesAskedFor) {
    struct Record {
        double price;
        int64_t time;
    };
    const struct {
        int16_t type;
        Series series;
    } cases[] = {
        {4, Days({{202311, 20}, {202312, 21}, {202401, 22}, {202402, 19}})},
        {3, [] {
             Series s;
             for (int day : {20231229, 20240102, 20240103})
                 for (int m = 0; m < 240; m += 5) s.times.push_back(int64_t(day) * 10000 + chart::SessionMinuteTime({}, m));
             s.barWidth = 3;
             return s;
         }()},
        {13, [] {
             Series s;
             for (int t = 93000; t < 94500; t += 15) s.times.push_back(t % 100 < 60 ? t : t + 40);
             s.barWidth = 4;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        chart::TimeAxisSource asked = c.series.Source(c.type);
        asked.first = 3;  // (bars before it hold no data)
        asked.visibleCount = asked.count + 20;
        std::vector<Record> records;
        for (int64_t t : c.series.times) records.push_back({1.0, t});
        chart::TimeAxisSource kept = asked;
        kept.times = reinterpret_cast<const uint8_t*>(records.data()) + offsetof(Record, time);
        kept.timeStride = sizeof(Record);
        // the block is read where it is valid: timeAt answers nothing there
        const int32_t first = asked.first, count = asked.count;
        const std::function<int64_t(int32_t)> all = asked.timeAt;
        kept.timeAt = [=](int32_t i) { return i >= first && i < count ? -1 : all(i); };
        asked.timeAt = [=](int32_t i) { return i >= first && i < count ? all(i) : 0; };
        const chart::TimeAxisResult a = chart::ScanTimeAxis(asked), b = chart::ScanTimeAxis(kept);
        ASSERT_FALSE(a.labels.empty()) << c.type;
        EXPECT_EQ(Texts(b), Texts(a)) << c.type;
        EXPECT_EQ(b.grid, a.grid) << c.type;
        EXPECT_EQ(b.ticks, a.ticks) << c.type;
    }
}

}  // namespace

namespace {

// A minute scan that passes over the bars between its marks places what reading every bar
// places: across a year's end, a day with missing minutes and a bar without a time, zoomed
// in and out (down to many bars a pixel), scrolled back, for one- and five-minute bars.
TEST(TimeAxisMinutes, PassingOverTheBarsBetweenMarksPlacesTheSame) {
    for (int16_t period : {1, 5}) {
        Series s;
        for (int day : {20231227, 20231228, 20231229, 20240102, 20240103, 20240104, 20240105})
            for (int m = period - 1; m < 240; m += period) {
                if (day == 20240103 && m > 40 && m < 95) continue;  // a gap
                s.times.push_back(int64_t(day) * 10000 + chart::SessionMinuteTime({}, m));
            }
        s.times[s.times.size() / 3] = 0;
        const int32_t n = static_cast<int32_t>(s.times.size());
        // Widths under a pixel: a date label covers days of bars, a year's end among them.
        for (double width : {0.05, 0.4, 1.0, 2.0, 5.0, 12.0})
            for (int32_t back : {0, n / 4}) {
                chart::TimeAxisSource every = s.Source(3, period);
                every.end = n - back;
                every.visibleCount = std::max(1, static_cast<int>(900 / width));
                every.start = std::max(0, every.end - every.visibleCount);
                const int32_t start = every.start;
                every.indexToX = [width, start](int32_t i) { return 1 + static_cast<int>(width * (i - start + 0.5)); };
                every.xToIndex = [width, start, n](int x) {
                    return std::clamp<int32_t>(static_cast<int32_t>((x - 1) / width) + start, 0, n - 1);
                };
                const std::vector<int32_t> marks = chart::FindMinuteMarks(every);
                ASSERT_LT(marks.size(), size_t(n) / 3);
                chart::TimeAxisSource marked = every;
                marked.minuteMarks = &marks;
                // The marks are what spares the scan reading each bar.
                auto reads = std::make_shared<int>(0);
                marked.timeAt = [reads, all = every.timeAt](int32_t i) {
                    ++*reads;
                    return all(i);
                };
                const chart::TimeAxisResult a = chart::ScanTimeAxis(every), b = chart::ScanTimeAxis(marked);
                const std::string at = "period " + std::to_string(period) + " width " + std::to_string(width) +
                                       " back " + std::to_string(back);
                ASSERT_FALSE(a.labels.empty()) << at;
                EXPECT_LE(*reads, 3 * static_cast<int>(marks.size()) + 8) << at;
                // and with the year marks, where a new year under a date label is looked for
                std::vector<int32_t> again, years;
                chart::FindMinuteMarksFrom(every, every.first, again, &years);
                EXPECT_EQ(again, marks) << at;
                ASSERT_EQ(years.size(), 3u) << at;  // the first bar, the first of 2024, the one after no time
                chart::TimeAxisSource withYears = marked;
                withYears.yearMarks = &years;
                const int readWithoutYears = *reads;
                *reads = 0;
                const chart::TimeAxisResult c = chart::ScanTimeAxis(withYears);
                // zoomed out, a label's room covers days of marks, which are not read
                if (width < 0.1) {
                    EXPECT_LT(*reads * 2, readWithoutYears) << at;
                }
                std::vector<int> ax;
                for (const auto& l : a.labels) ax.push_back(l.x);
                for (const chart::TimeAxisResult* r : {&b, &c}) {
                    EXPECT_EQ(Texts(*r), Texts(a)) << at;
                    EXPECT_EQ(r->grid, a.grid) << at;
                    EXPECT_EQ(r->ticks, a.ticks) << at;
                    std::vector<int> rx;
                    for (const auto& l : r->labels) rx.push_back(l.x);
                    EXPECT_EQ(rx, ax) << at;
                }
            }
    }
}

// Marks found again from the first bar written, after the newest bars change as a live
// chart's do, are those of a scan of every bar.
TEST(TimeAxisMinutes, MarksFoundFromTheBarsWrittenAreThoseOfEveryBar) {
    Series s;
    for (int64_t day : {240102, 240103, 240104})
        for (int m = 0; m < 240; m += 7) s.times.push_back(day * 10000 + chart::SessionMinuteTime({}, m));
    const struct {
        const char* name;
        std::function<void(std::vector<int64_t>&)> change;
    } cases[] = {
        {"the newest bar's time moved onto the half hour",
         [](std::vector<int64_t>& t) { t.back() = t.back() / 10000 * 10000 + 1430; }},
        {"a bar of the same day appended on the hour",
         [](std::vector<int64_t>& t) { t.push_back(t.back() / 10000 * 10000 + 1500); }},
        {"a bar of the next day appended", [](std::vector<int64_t>& t) { t.push_back(2401050931LL); }},
        {"a bar without a time appended", [](std::vector<int64_t>& t) { t.push_back(0); }},
        {"a bar of the next year appended", [](std::vector<int64_t>& t) { t.push_back(2501020931LL); }},
        {"the last day's bars and some of the day before dropped",
         [](std::vector<int64_t>& t) { t.resize(t.size() - 40); }},
        {"the bars of the last day rewritten into the day before",
         [](std::vector<int64_t>& t) {
             for (int64_t& k : t)
                 if (k / 10000 == 240104) k = 2401030000LL + k % 10000;
         }},
    };
    for (const auto& k : cases) {
        Series changed = s;
        const std::vector<int32_t> before = chart::FindMinuteMarks(s.Source(3));
        k.change(changed.times);
        // the first bar whose time is not as it was
        size_t from = 0;
        while (from < s.times.size() && from < changed.times.size() && s.times[from] == changed.times[from]) ++from;
        std::vector<int32_t> marks = before, years, yearsOfAll, all;
        chart::FindMinuteMarksFrom(s.Source(3), 0, all, &years);
        chart::FindMinuteMarksFrom(changed.Source(3), static_cast<int32_t>(from), marks, &years);
        EXPECT_EQ(marks, chart::FindMinuteMarks(changed.Source(3))) << k.name;
        EXPECT_NE(marks, before) << k.name;
        chart::FindMinuteMarksFrom(changed.Source(3), 0, all, &yearsOfAll);
        EXPECT_EQ(years, yearsOfAll) << k.name;
    }
}

}  // namespace

#include "TradingCalendar.h"

#include <algorithm>
#include <array>

#include "foundation/DateTime.h"

namespace {

constexpr uint32_t kFirstYear = 2005;

// The festival dates of one year: the first day of the lunar new year, Qingming (a solar
// term), the Dragon Boat Festival (5th day of the 5th month) and the Mid-Autumn Festival
// (15th day of the 8th month).
struct FestivalDates {
    uint32_t spring, qingming, dragonBoat, midAutumn;
};

constexpr std::array<FestivalDates, 25> kFestivals = {{
    {20050209, 20050405, 20050611, 20050918}, {20060129, 20060405, 20060531, 20061006},
    {20070218, 20070405, 20070619, 20070925}, {20080207, 20080404, 20080608, 20080914},
    {20090126, 20090404, 20090528, 20091003}, {20100214, 20100405, 20100616, 20100922},
    {20110203, 20110405, 20110606, 20110912}, {20120123, 20120404, 20120623, 20120930},
    {20130210, 20130404, 20130612, 20130919}, {20140131, 20140405, 20140602, 20140908},
    {20150219, 20150405, 20150620, 20150927}, {20160208, 20160404, 20160609, 20160915},
    {20170128, 20170404, 20170530, 20171004}, {20180216, 20180405, 20180618, 20180924},
    {20190205, 20190405, 20190607, 20190913}, {20200125, 20200404, 20200625, 20201001},
    {20210212, 20210404, 20210614, 20210921}, {20220201, 20220405, 20220603, 20220910},
    {20230122, 20230405, 20230622, 20230929}, {20240210, 20240404, 20240610, 20240917},
    {20250129, 20250404, 20250531, 20251006}, {20260217, 20260405, 20260619, 20260925},
    {20270206, 20270405, 20270609, 20270915}, {20280126, 20280404, 20280528, 20281003},
    {20290213, 20290404, 20290616, 20290922},
}};

// Where a year's arrangement moved the days off away from the rules below: the weekdays it
// closed beside them, and the weekdays the rules close that it kept open.
constexpr std::array<uint32_t, 20> kAlsoClosed = {
    20100614, 20100615,  // Dragon Boat on a Wednesday, joined to the weekend before
    20100923, 20100924,  // Mid-Autumn on a Wednesday, joined to the weekend after
    20120103,            // New Year on a Sunday, run on to Tuesday
    20120402, 20120403,  // Qingming on a Wednesday
    20120622,            // Dragon Boat on a Saturday, the Friday before off
    20130102, 20130103,  // New Year on a Tuesday, run on to Thursday
    20130429, 20130430,  // Labour Day on a Wednesday
    20130610, 20130611,  // Dragon Boat on a Wednesday
    20140206,            // the Spring Festival week of 2014 began on the day itself
    20190502, 20190503,  // Labour Day of 2019 ran four days
    20200131,            // the Spring Festival of 2020 was lengthened
    20240216,            // the Spring Festival week of 2024 ran eight days
    20250204,            // ... and so did that of 2025
};
constexpr std::array<uint32_t, 4> kKeptOpen = {
    20120625,  // the Saturday Dragon Boat of 2012 took the Friday instead
    20121231,  // New Year 2013 ran on to Thursday instead
    20140130,  // the Spring Festival's eve was a working day in 2014
    20150928,  // the Sunday Mid-Autumn of 2015 had no day in lieu before National Day
};

const FestivalDates* FestivalsOf(uint32_t year) {
    if (year < kFirstYear || year >= kFirstYear + kFestivals.size()) return nullptr;
    return &kFestivals[year - kFirstYear];
}

// The weekdays a one-day holiday closes: the day itself, the Monday after one on a
// weekend, and the Monday before a Tuesday or the Friday after a Thursday, which join it
// to the weekend.
bool ClosedForOneDayHoliday(uint32_t holiday, uint32_t date) {
    if (!holiday) return false;
    const int gap = DaysBetween(holiday, date);
    if (gap < -1 || gap > 2) return false;
    if (gap == 0) return true;
    switch (DayOfWeek(holiday)) {  // 1 Sunday .. 7 Saturday
        case 1: return gap == 1;   // Sunday: Monday off
        case 7: return gap == 2;   // Saturday: Monday off
        case 3: return gap == -1;  // Tuesday: Monday off
        case 5: return gap == 1;   // Thursday: Friday off
        default: return false;
    }
}

bool IsHoliday(uint32_t date) {
    const uint32_t year = date / 10000, md = date % 10000;
    if (std::find(kKeptOpen.begin(), kKeptOpen.end(), date) != kKeptOpen.end()) return false;
    if (std::find(kAlsoClosed.begin(), kAlsoClosed.end(), date) != kAlsoClosed.end()) return true;
    const FestivalDates* festivals = FestivalsOf(year);
    // New Year: three days until 2007, then one; a Tuesday's Monday falls in December.
    if (year < 2008 ? md >= 101 && md <= 103 : ClosedForOneDayHoliday(year * 10000 + 101, date)) return true;
    if (md == 1231 && year + 1 >= 2008 && ClosedForOneDayHoliday((year + 1) * 10000 + 101, date)) return true;
    // Labour Day: a week until 2007, one day until 2019, five days since.
    if (year < 2008 ? md >= 501 && md <= 507
                    : year < 2020 ? ClosedForOneDayHoliday(year * 10000 + 501, date) : md >= 501 && md <= 505)
        return true;
    // National Day: a week, a day more when the Mid-Autumn Festival falls inside it.
    if (md >= 1001 && md <= 1007) return true;
    if (md == 1008 && year >= 2008 && festivals && festivals->midAutumn % 10000 >= 1001 &&
        festivals->midAutumn % 10000 <= 1007)
        return true;
    if (!festivals) return false;
    // The Spring Festival week, from its eve.
    const int fromEve = DaysBetween(AddDays(festivals->spring, -1), date);
    if (fromEve >= 0 && fromEve <= 6) return true;
    // Qingming, the Dragon Boat and the Mid-Autumn Festival are holidays from 2008.
    if (year < 2008) return false;
    return ClosedForOneDayHoliday(festivals->qingming, date) ||
           ClosedForOneDayHoliday(festivals->dragonBoat, date) ||
           ClosedForOneDayHoliday(festivals->midAutumn, date);
}

}  // namespace

bool IsTradingDay(uint32_t date) {
    int dow = DayOfWeek(date);
    if (dow == 0 || dow == 1 || dow == 7) return false;
    return !IsHoliday(date);
}

uint32_t LastClosedTradingDay(uint32_t today, uint32_t time) {
    uint32_t day = today;
    if (!(IsTradingDay(day) && time >= 150000)) day = AddDays(day, -1);
    while (!IsTradingDay(day)) day = AddDays(day, -1);
    return day;
}

uint32_t LastClosedTradingDay() {
    const ChinaDateTime now = ChinaNow();
    return LastClosedTradingDay(now.date, now.time);
}

std::vector<uint32_t> TradingDays(uint32_t from, uint32_t to) {
    std::vector<uint32_t> days;
    for (uint32_t d = from; d && d <= to; d = AddDays(d, 1))
        if (IsTradingDay(d)) days.push_back(d);
    return days;
}

const std::vector<int>& TradingMinutes() {
    static const std::vector<int> minutes = [] {
        std::vector<int> m;
        for (int i = 1; i <= 120; ++i) {
            int t = 9 * 60 + 30 + i;
            m.push_back(t / 60 * 100 + t % 60);
        }
        for (int i = 1; i <= 120; ++i) {
            int t = 13 * 60 + i;
            m.push_back(t / 60 * 100 + t % 60);
        }
        return m;
    }();
    return minutes;
}

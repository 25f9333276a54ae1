/*
 * Maps the server's stored bars onto the bars of a client's chart period. The constructor picks a
 * grouping kind from the data type and period, and GroupOf gives each stored bar a number shared
 * by its period bar. Count and StartOfNewest find period-bar boundaries by comparing the numbers
 * of neighbouring stored bars, so the bars must be oldest first.
 */
#include "PeriodGroups.h"

#include "foundation/DateTime.h"

namespace {
// 1970-01-04 was a Sunday: weeks counted from it start on Sundays.
constexpr uint32_t kFirstSunday = 19700104;

const TradingSessions& Sessions() {
    // Built once on first use; times are hhmm, with two sessions from 9:30 to 11:30 and from 13:00
    // to 15:00.
    static const TradingSessions sessions = [] {
        TradingSessions s;
        s.count = 2;
        s.start[0] = 930;
        s.end[0] = 1130;
        s.start[1] = 1300;
        s.end[1] = 1500;
        return s;
    }();
    return sessions;
}
}  // namespace

CPeriodGroups::CPeriodGroups(uint16_t dataType, int16_t period, uint16_t nDays, int granularity) {
    // Day period 1 and any unlisted period keep Kind::Each, and nDays 0 makes runs of one bar; a
    // minute period no longer than the stored granularity, such as 5 over 5-minute bars, also
    // stays Each.
    if (dataType == 4) {
        switch (period) {
            case 2:
                m_kind = Kind::Week;
                break;
            case 3:
                m_kind = Kind::Month;
                break;
            case 4:
                m_kind = Kind::Quarter;
                break;
            case 5:
                m_kind = Kind::HalfYear;
                break;
            case 6:
                m_kind = Kind::Year;
                break;
            case -1:
                m_kind = Kind::Runs;
                m_nSize = nDays > 0 ? nDays : 1;
                break;
            default:
                break;
        }
    } else if (dataType == 3 && period > granularity) {
        m_kind = Kind::Minutes;
        m_nSize = period;
    }
}

int64_t CPeriodGroups::GroupOf(const std::vector<CDayItem>& bars, size_t i) const {
    const int64_t key = bars[i].m_nTime;
    // Minute keys have twelve digits: 202403151035 gives date 20240315 and hhmm 1035; the quarter
    // of May 2024 is then 2024 * 4 + 1.
    const uint32_t date = uint32_t(key > 99999999 ? key / 10000 : key);
    const int64_t year = date / 10000, month = date / 100 % 100;
    switch (m_kind) {
        case Kind::Each:
            return int64_t(i);
        case Kind::Week: {
            const int days = DaysBetween(kFirstSunday, date);
            return days >= 0 ? days / 7 : int64_t(date);
        }
        case Kind::Month:
            return date / 100;
        case Kind::Quarter:
            return year * 4 + (month - 1) / 3;
        case Kind::HalfYear:
            return year * 2 + (month - 1) / 6;
        case Kind::Year:
            return year;
        case Kind::Runs:
            return int64_t(i) / m_nSize;
        case Kind::Minutes:
            return int64_t(date) * 1000 + MinutesSinceOpen(Sessions(), int(key % 10000)) / m_nSize;
    }
    return int64_t(i);
}

size_t CPeriodGroups::Count(const std::vector<CDayItem>& bars, size_t begin, size_t end) const {
    if (m_kind == Kind::Each) return end > begin ? end - begin : 0;
    size_t n = 0;
    for (size_t i = begin; i < end; ++i)
        if (i == begin || GroupOf(bars, i) != GroupOf(bars, i - 1)) ++n;
    return n;
}

size_t CPeriodGroups::StartOfNewest(const std::vector<CDayItem>& bars, size_t end,
                                    size_t wanted) const {
    if (wanted == 0) return end;
    if (m_kind == Kind::Each) return end > wanted ? end - wanted : 0;
    size_t seen = 0;
    size_t i = end;
    while (i > 0) {
        // i == end is tested first, so GroupOf never reads bars[end]. With groups A A B B C, end 5
        // and wanted 2, boundaries are met at 5, 4 and 2, so it returns 2.
        if (i == end || GroupOf(bars, i - 1) != GroupOf(bars, i)) {
            if (seen == wanted) return i;
            ++seen;
        }
        --i;
    }
    return 0;
}

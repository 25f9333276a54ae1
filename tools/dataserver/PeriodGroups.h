#pragma once
// The bars of an asked period over the bars the server stores (day bars for the day
// family, 1- or 5-minute bars for minute periods): which stored bars make one bar of the
// period, how many such bars a run holds, and where the newest N of them start. A client
// counts and asks in bars of its chart's period; the server sends stored bars.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/DayBar.h"

class CPeriodGroups {
public:
    // dataType 4: period 1 day, 2 week (Sunday to Saturday), 3 month, 4 quarter,
    // 5 half-year, 6 year, -1 runs of nDays day bars. dataType 3: the minute count over
    // stored bars of the given granularity (1 or 5), slots counted from the open.
    // Anything else: every stored bar is a bar of its own.
    CPeriodGroups(uint16_t dataType, int16_t period, uint16_t nDays, int granularity);

    // A number shared by the stored bars of one period bar (bars[i] of a run).
    int64_t GroupOf(const std::vector<CDayItem>& bars, size_t i) const;
    // Bars of the period in [begin, end).
    size_t Count(const std::vector<CDayItem>& bars, size_t begin, size_t end) const;
    size_t Count(const std::vector<CDayItem>& bars) const { return Count(bars, 0, bars.size()); }
    // Index of the first stored bar of the newest `wanted` period bars before `end`
    // (whole period bars; 0 when fewer are there, `end` when none is wanted).
    size_t StartOfNewest(const std::vector<CDayItem>& bars, size_t end, size_t wanted) const;

private:
    enum class Kind { Each, Week, Month, Quarter, HalfYear, Year, Runs, Minutes };
    Kind m_kind = Kind::Each;
    int m_nSize = 1;  // days of a run, or minutes of a slot
};

#pragma once
// Trading days of the Shanghai and Shenzhen exchanges, close enough for demo data: weekdays
// less the public holidays (New Year, the Spring Festival week, Qingming, Labour Day, the
// Dragon Boat Festival, the Mid-Autumn Festival and the National Day week). The lunar and
// solar-term festivals come from a table of their dates for 2005 to 2029 (the server keeps
// no calendar arithmetic of its own); outside those years only the fixed-date holidays close.

#include <cstdint>
#include <vector>

bool IsTradingDay(uint32_t date);
// The newest trading day whose session has closed by the China date (yyyymmdd) and time of
// day (hhmmss) given, or by the clock's.
uint32_t LastClosedTradingDay(uint32_t today, uint32_t time);
uint32_t LastClosedTradingDay();
// The trading days in [from, to], ascending.
std::vector<uint32_t> TradingDays(uint32_t from, uint32_t to);
// The 240 minute keys' times of day (hhmm) of one session day: 0931..1130, 1301..1500.
const std::vector<int>& TradingMinutes();

#pragma once
// The program's common vocabulary of periods and numbers: period menu commands and their
// (data type, period) pairs, Chinese period names, quote number formats, market names.
// Texts are UTF-8.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CommonColors.h"

// Period menu and shortcut commands.
enum PeriodCommand : int {
    ID_PERIOD_TICK = 39981,   // 每笔
    ID_PERIOD_TREND = 39982,  // 分时
    ID_PERIOD_MIN1 = 39983,
    ID_PERIOD_MIN5 = 39984,
    ID_PERIOD_MIN15 = 39985,
    ID_PERIOD_MIN30 = 39986,
    ID_PERIOD_MIN60 = 39987,
    ID_PERIOD_DAY = 39988,
    ID_PERIOD_WEEK = 39989,
    ID_PERIOD_MONTH = 39990,
    ID_PERIOD_QUARTER = 39991,
    ID_PERIOD_HALFYEAR = 39992,
    ID_PERIOD_YEAR = 39993,
    ID_PERIOD_NMINUTE = 39994,  // the user's n-minute period
    ID_PERIOD_NDAY = 39995,     // the user's n-day period
};

// Data types of a series.
enum DataTypeCode : int16_t {
    DATATYPE_TREND = 2,  // intraday minutes
    DATATYPE_MINUTE = 3,
    DATATYPE_DAY = 4,
    DATATYPE_HISTREND = 5,
    DATATYPE_TICK = 13,
};

// The user's own period lengths (kept with the common variables; 3 and 10 by default).
struct PeriodSettings {
    int16_t minuteCount = 3;  // the n-minute period
    int16_t dayCount = 10;    // the n-day period; negative: counted backwards
};
// The process-wide settings the helpers below use unless given others.
PeriodSettings& UserPeriodSettings();

// Command -> (data type, period). 39994 gives the current n-minute count; an unknown
// command gives (4, 0).
void CommandIdToPeriod(int commandId, int16_t& dataType, int16_t& period,
                       const PeriodSettings& settings = UserPeriodSettings());
// (data type, period) -> command; 0 for pairs without one.
int PeriodToCommandId(int dataType, int period);
// "日线", "5分钟", "多分钟", "正10日" ... `expand` spells the user's n-period out;
// `shortName` drops the trailing "钟" of minute periods.
std::string GetPeriodName(int period, int dataType, bool expand, bool shortName,
                          const PeriodSettings& settings = UserPeriodSettings());

// The period shortcuts a user types over a chart ("92" then Enter: the weekly chart). Codes
// with a fixed period carry it; "05" (intraday / day) and "08" (the next period) depend on
// the chart's period and carry data type 0.
struct TypedPeriodCode {
    const char* text;
    int16_t dataType;
    int16_t period;
};
// Every shortcut, in the order a candidate list shows them.
const std::vector<TypedPeriodCode>& TypedPeriodCodes();
// The shortcut spelled exactly so, or null.
const TypedPeriodCode* FindTypedPeriodCode(std::string_view text);
// What the shortcut does, for a candidate list: "周线", "分时/日线切换", "下一周期".
std::string TypedPeriodCodeName(const TypedPeriodCode& code,
                                const PeriodSettings& settings = UserPeriodSettings());

// Rounds half away from zero.
double RoundToInt(double x);
// "3", "3.5", "3.25": the shortest of whole, one and two decimals that shows the value.
std::string FormatCompactNumber(double x);
// A scaled integer (value / divisor, divisor a power of ten) with just the decimals it
// needs: (12340, 1000) "12.34", (7000, 1000) "7", (-500, 1000) "-0.5".
std::string FormatScaledInt64(int64_t value, int64_t divisor);

// v in decimal appended to out, in at least `width` characters with zeros after a minus
// sign, as printf's "%0*lld" writes it: dates, times and figures a chart writes at every
// move of its cursor.
void AppendZeroPadded(std::string& out, long long v, int width = 0);
// A date or time of fields, each in decimal in at least its width of digits (printf's
// "%02d") and followed by its separator: {{12, 2, "/"}, {5, 2, ""}} is "12/05".
struct PaddedField {
    long long value;
    int width;
    const char* after;
};
std::string JoinPadded(std::initializer_list<PaddedField> fields);
// v with `decimals` decimals appended to out, as printf's "%.*f" writes it; `plus` puts a
// plus sign before a value that is not negative ("%+.*f").
void AppendFixed(std::string& out, double v, int decimals, bool plus = false);

// Rise, equal or fall colour of a compared with b (tolerance 0.0001).
COLORREF GetRiseFallColor(double a, double b, const CommonColorTable& colors);
// "沪", "深" or "未知".
std::string GetMarketName(int market);
// True when every character is a digit or '.' (so also for empty text).
bool IsNumericText(std::string_view text);
// Least-squares line through (i, values[i - 1]) for i = 1..n, evaluated at 1 and n. Fewer
// than three values: the first and last values themselves; n <= 0 or no values: the
// outputs are left as they are.
void LinearRegressionEnds(const double* values, int n, double& first, double& last);
// The 16 default line colours of the colour chooser.
void InitDefaultColorTable(COLORREF table[16]);

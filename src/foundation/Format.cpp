/*
 * Maps period commands to (data type, period) pairs through one table and back, names periods in
 * Chinese, and formats numbers for quotes and charts. The user's n-minute and n-day lengths live
 * in one process-wide PeriodSettings, which the period functions read unless given another. The
 * number formatters write only the digits a value needs. FormatCompactNumber tries whole, one and
 * two decimals, FormatScaledInt64 works in integers on the scaled value, and the Append helpers
 * add to a caller's string.
 */
#include "foundation/Format.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

struct PeriodEntry {
    int command;
    int16_t dataType;
    int16_t period;
};

// Day-type periods 2 to 6 are week to year, and -1 is the user's n-day period. The n-minute
// command has no row because its period comes from the settings.
constexpr PeriodEntry kPeriods[] = {
    {ID_PERIOD_TICK, DATATYPE_TICK, 0},     {ID_PERIOD_TREND, DATATYPE_TREND, 0},
    {ID_PERIOD_MIN1, DATATYPE_MINUTE, 1},   {ID_PERIOD_MIN5, DATATYPE_MINUTE, 5},
    {ID_PERIOD_MIN15, DATATYPE_MINUTE, 15}, {ID_PERIOD_MIN30, DATATYPE_MINUTE, 30},
    {ID_PERIOD_MIN60, DATATYPE_MINUTE, 60}, {ID_PERIOD_DAY, DATATYPE_DAY, 1},
    {ID_PERIOD_WEEK, DATATYPE_DAY, 2},      {ID_PERIOD_MONTH, DATATYPE_DAY, 3},
    {ID_PERIOD_QUARTER, DATATYPE_DAY, 4},   {ID_PERIOD_HALFYEAR, DATATYPE_DAY, 5},
    {ID_PERIOD_YEAR, DATATYPE_DAY, 6},      {ID_PERIOD_NDAY, DATATYPE_DAY, -1},
};

// Output over 63 bytes is cut; the formats used here write short numbers and names.
std::string Printf(const char* format, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

}  // namespace

PeriodSettings& UserPeriodSettings() {
    static PeriodSettings settings;
    return settings;
}

void CommandIdToPeriod(int commandId, int16_t& dataType, int16_t& period,
                       const PeriodSettings& settings) {
    // Unlike the n-day command, which gives period -1 from the table, this one gives the current
    // count, e.g. 3.
    if (commandId == ID_PERIOD_NMINUTE) {
        dataType = DATATYPE_MINUTE;
        period = settings.minuteCount;
        return;
    }
    for (const PeriodEntry& e : kPeriods) {
        if (e.command == commandId) {
            dataType = e.dataType;
            period = e.period;
            return;
        }
    }
    dataType = DATATYPE_DAY;
    period = 0;
}

int PeriodToCommandId(int dataType, int period) {
    // Tick and trend match whatever the period is.
    if (dataType == DATATYPE_TICK) return ID_PERIOD_TICK;
    if (dataType == DATATYPE_TREND) return ID_PERIOD_TREND;
    // Only -1 finds the n-minute command: with minuteCount 3, (3, 3) has no row and gives 0.
    if (dataType == DATATYPE_MINUTE && period == -1) return ID_PERIOD_NMINUTE;
    for (const PeriodEntry& e : kPeriods)
        if (e.dataType == dataType && e.period == period) return e.command;
    return 0;
}

std::string GetPeriodName(int period, int dataType, bool expand, bool shortName,
                          const PeriodSettings& settings) {
    switch (dataType) {
        case DATATYPE_TREND:
            return "分时";
        case DATATYPE_HISTREND:
            return "历史";
        case DATATYPE_TICK:
            return "每笔";
        case DATATYPE_MINUTE: {
            int minutes = period;
            if (period == -1) {
                if (!expand) return "多分钟";
                // With minuteCount 3 this gives "3分钟", or "3分" with shortName.
                minutes = settings.minuteCount;
            }
            std::string name = Printf("%d分", minutes);
            if (!shortName) name += "钟";
            return name;
        }
        case DATATYPE_DAY:
            switch (period) {
                case 2:
                    return "周线";
                case 3:
                    return "月线";
                case 4:
                    return "季线";
                case 5:
                    return "半年线";
                case 6:
                    return "年线";
                case -1:
                    if (!expand) return "多日线";
                    // dayCount 10 gives "正10日" and -5 gives "反5日".
                    if (settings.dayCount >= 0) return Printf("正%d日", settings.dayCount);
                    return Printf("反%d日", -settings.dayCount);
                // Period 1, the 0 from an unknown command and any other value all read as the
                // daily chart.
                default:
                    return "日线";
            }
        default:
            return {};
    }
}

const std::vector<TypedPeriodCode>& TypedPeriodCodes() {
    static const std::vector<TypedPeriodCode> codes = {
        {"05", 0, 0},  {"08", 0, 0},  {"91", 4, 1},  {"92", 4, 2},  {"93", 4, 3},
        {"94", 4, 4},  {"95", 4, 6},  {"96", 3, 5},  {"97", 3, 15}, {"98", 3, 30},
        {"99", 3, 60}, {"90", 4, -1}, {"9.", 3, 1},  {"9/", 3, -1}};
    return codes;
}

const TypedPeriodCode* FindTypedPeriodCode(std::string_view text) {
    for (const TypedPeriodCode& c : TypedPeriodCodes())
        if (text == c.text) return &c;
    return nullptr;
}

std::string TypedPeriodCodeName(const TypedPeriodCode& code, const PeriodSettings& settings) {
    // Other codes are named in long, expanded form: "9." gives "1分钟".
    if (code.dataType == 0) return std::string_view(code.text) == "05" ? "分时/日线切换" : "下一周期";
    return GetPeriodName(code.period, code.dataType, true, false, settings);
}

// Truncates after adding half: 2.5 gives 3 and -2.5 gives -3.
double RoundToInt(double x) {
    return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
}

std::string FormatCompactNumber(double x) {
    double n = RoundToInt(x);
    // Whole values print without decimals; beyond the 64-bit range "%.0f" says the same.
    if (x == n)
        return std::fabs(n) < 9.2e18 ? Printf("%" PRId64, static_cast<int64_t>(n))
                                     : Printf("%.0f", n);
    // 3.5 gives 35 == 35 and prints "3.5"; 3.25 gives 32.5, so it prints "3.25". More decimals are
    // rounded by printf to two.
    if (x * 10 == RoundToInt(x * 10)) return Printf("%.1f", x);
    return Printf("%.2f", x);
}

std::string FormatScaledInt64(int64_t value, int64_t divisor) {
    if (value == 0) return "0";
    // Divisors of 1 or less print the value as it is, so nothing is divided by zero.
    if (divisor <= 1) return Printf("%" PRId64, value);
    // The magnitude as unsigned, so that the most negative value has one too.
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    uint64_t div = static_cast<uint64_t>(divisor);
    const char* sign = value < 0 ? "-" : "";
    uint64_t q = mag / div;
    if (mag % div == 0) return Printf("%s%" PRIu64, sign, q);
    // Finds the fewest decimals: c steps down from div / 10 while it does not divide mag. For
    // (12005, 1000), 12005 is not a multiple of 100 or 10, so c ends at 1 with 3 digits. The
    // fraction is then 12005 % 1000 = 5, padded to "005", giving "12.005".
    int digits = 1;
    uint64_t c = div / 10;
    while (c > 1 && mag % c != 0) {
        ++digits;
        c /= 10;
    }
    // For a divisor from 2 to 9, div / 10 is 0 and the loop does not run; setting c to 1 keeps the
    // divisions defined.
    if (c == 0) c = 1;
    std::string fraction = std::to_string((mag / c) % (div / c));
    if (fraction.size() < static_cast<size_t>(digits))
        fraction.insert(0, static_cast<size_t>(digits) - fraction.size(), '0');
    // The sign is kept apart from q so that (-500, 1000), with q 0, still prints "-0.5".
    return sign + std::to_string(q) + "." + fraction;
}

void AppendZeroPadded(std::string& out, long long v, int width) {
    char buf[24];
    // 24 bytes hold any long long with its sign, so the conversion cannot run out of room.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    const char* digits = buf;
    // (-5, 3) writes '-', then "05" in the two places left.
    if (v < 0) {
        out += '-';
        ++digits;
        --width;  // the width counts the sign
    }
    const int n = static_cast<int>(r.ptr - digits);
    if (n < width) out.append(static_cast<size_t>(width - n), '0');
    out.append(digits, static_cast<size_t>(n));
}

std::string JoinPadded(std::initializer_list<PaddedField> fields) {
    std::string out;
    for (const PaddedField& f : fields) {
        AppendZeroPadded(out, f.value, f.width);
        out += f.after;
    }
    return out;
}

void AppendFixed(std::string& out, double v, int decimals, bool plus) {
    // to_chars with a precision writes what printf writes for it, without the locale and
    // format parsing; the largest double has 309 digits before the point
    char buf[400];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Tested with signbit, so -0.0 gets no '+' and keeps its minus.
    if (plus && !std::signbit(v)) out += '+';
    if (r.ec == std::errc()) {
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        return;
    }
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);  // many decimals
    if (n <= 0) return;
    const size_t at = out.size();
    // The fallback measures first, writes with room for printf's terminator, then drops that byte.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, "%.*f", decimals, v);
    out.resize(at + static_cast<size_t>(n));
}

COLORREF GetRiseFallColor(double a, double b, const CommonColorTable& colors) {
    double d = a - b;
    // Differences of at most 0.0001 either way count as equal.
    if (d > 0.0001) return colors[CommonColor::uniRise];
    if (d < -0.0001) return colors[CommonColor::uniFall];
    return colors[CommonColor::uniEqual];
}

std::string GetMarketName(int market) {
    if (market == 1) return "沪";
    if (market == 2) return "深";
    return "未知";
}

bool IsNumericText(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

void LinearRegressionEnds(const double* values, int n, double& first, double& last) {
    if (!values || n <= 0) return;
    if (n < 3) {
        first = values[0];
        last = values[n - 1];
        return;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 1; i <= n; ++i) {
        double y = values[i - 1];
        sx += i;
        sy += y;
        sxx += double(i) * i;
        sxy += i * y;
    }
    // Closed-form least squares; for n ≥ 3 the denominator n·sxx − sx² is positive. For values {1,
    // 2, 4}: sx 6, sy 7, sxx 14, sxy 17, so slope = (51 − 42) / 6 = 1.5 and intercept = (7 − 9) /
    // 3 ≈ −0.67. That gives first ≈ 0.83 and last ≈ 3.83.
    double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    double intercept = (sy - slope * sx) / n;
    first = intercept + slope;
    last = intercept + slope * n;
}

// Copies a fixed table of 16 colours into the caller's array, which must hold 16.
void InitDefaultColorTable(COLORREF table[16]) {
    static constexpr COLORREF kTable[16] = {
        RGB(0, 0, 0),       RGB(0, 0, 128),    RGB(0, 128, 0),    RGB(64, 128, 128),
        RGB(160, 0, 0),     RGB(128, 0, 128),  RGB(192, 128, 64), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(0, 128, 255),  RGB(0, 255, 96),   RGB(0, 255, 255),
        RGB(255, 96, 96),   RGB(255, 96, 255), RGB(255, 255, 64), RGB(255, 255, 255),
    };
    for (int i = 0; i < 16; ++i) table[i] = kTable[i];
}

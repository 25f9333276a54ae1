/*
 * Classifies securities by market and code ranges and answers questions about their trading
 * sessions and quote values. The session table is packed into a blob of the value array. A
 * negative first start marks a table that begins before midnight; such times are handled as hhmm
 * minus 2400. GetBarMinute, TimeToMinuteIndex and MinuteIndexToTime all read that table and map
 * clock times to bar minutes and minute indexes. GetQuoteValue answers ordinary ids from the value
 * array and derives negative ids from the reply block and two other blobs. The name, abbreviations
 * and values are accessed under m_lock.
 */
#include "marketdata/Security.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "foundation/FileName.h"

namespace {
// Works on hhmm values, negative ones included. 0930 to 1130 gives 120. -300 to 0230 gives (2 + 3)
// * 60 + 30 - 0 = 330.
int Minutes(int from, int to) {
    return (to / 100 - from / 100) * 60 + to % 100 - from % 100;
}
}  // namespace

bool IsValidSecurityCode(std::string_view code, std::string* why) {
    if (code.empty() || code.size() > 127) {
        if (why) *why = code.empty() ? "empty" : "longer than 127 bytes";
        return false;
    }
    for (unsigned char c : code) {
        // Rejects control bytes, space, DEL and every byte from 0x80 up, so any non-ASCII UTF-8
        // code fails here before the file-name check.
        if (c <= 0x20 || c >= 0x7F) {
            if (why) *why = "holds a byte other than printable ASCII";
            return false;
        }
    }
    return IsFileNameText(code, why);
}

std::string QuoteFieldName(int16_t id) {
    // Section 1: the record's fixed values.
    static const char* const kFirst[] = {
        "最小价位", nullptr, nullptr, nullptr, nullptr, nullptr, "交易时段", "价格倍数", nullptr, nullptr,
        "时区", nullptr, "所属行业", nullptr, "每手股数",
    };
    // Section 2: the quote of the day.
    static const char* const kSecond[] = {
        "现价", "开盘", "最高", "成交金额", "总手", "日期", "均价", "最低", "成交笔数", "现手",
        "委比", "委差", "内盘", "外盘", "换手率", "总股本", "异动", "流通股本", "市盈率", "市净率",
        "昨收", "涨停价", "跌停价",
    };
    const char* name = nullptr;
    // Ids 0 to 999 index the first table and ids from 1000 the second (1020 gives index 20).
    // Negative ids, ids past a table's end and null entries all give "".
    if (id >= 0 && id < 1000) {
        if (static_cast<size_t>(id) < std::size(kFirst)) name = kFirst[id];
    } else if (id >= 1000 && static_cast<size_t>(id - 1000) < std::size(kSecond)) {
        name = kSecond[id - 1000];
    }
    return name ? name : "";
}

bool IsIndexSecurity(const CIndSecuCode& code) {
    int n = atoi(code.m_strCode.c_str());
    // On market 1 a code below 1000 counts as an index. Because atoi returns 0 for text with no
    // leading digits, such a code counts as an index there too. On market 2 the codes 390000 to
    // 399999 count as indexes.
    return (code.m_nMarket == 1 && n / 1000 == 0) || (code.m_nMarket == 2 && n / 10000 == 39);
}

bool HasThreeDecimals(const CIndSecuCode& code, int declared) {
    // A declared 2 or 3 decides alone. Any other value falls back to the code ranges below.
    if (declared == 2 || declared == 3) return declared == 3;
    const std::string& text = code.m_strCode;
    // Only six-digit codes can match. Because every character is checked to be a digit, stoi
    // cannot throw here.
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int n = std::stoi(text);
    const int head = n / 10000;  // the first two digits
    const int block = n / 1000;  // the first three
    // On market 1, for example, "510300" has head 51 and is three-decimal. On market 2, "159915"
    // has head 15 and is three-decimal.
    if (code.m_nMarket == 1)
        return (head >= 1 && head <= 2) || (head >= 10 && head <= 19) ||
               (n >= 201000 && n <= 204999) || (head >= 50 && head <= 59) || block == 900;
    if (code.m_nMarket == 2)
        return (head >= 10 && head <= 13) || block == 148 || block == 149 || head == 15 ||
               head == 16 || head == 18;
    return false;
}

CSecurity::CSecurity() = default;

std::string CSecurity::GetName() const {
    std::lock_guard lock(m_lock);
    return m_strName;
}
void CSecurity::SetName(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_strName = name;
}
std::vector<std::string> CSecurity::GetAbbreviations() const {
    std::lock_guard lock(m_lock);
    return m_abbreviations;
}
void CSecurity::SetAbbreviations(std::vector<std::string> abbreviations) {
    std::lock_guard lock(m_lock);
    m_abbreviations = std::move(abbreviations);
}

void CSecurity::SetSecurityType() {
    // The first matching range wins, so the order matters. On market 1 the index test comes first,
    // so "000300" gets 0x1 and then 0x40000000 as well. Codes on other markets keep mask 0.
    int n = atoi(m_code.m_strCode.c_str());
    uint32_t mask = 0;
    if (m_code.m_nMarket == 1) {
        if (IsIndexSecurity(m_code))
            mask = 0x1;
        else if (n >= 600000 && n <= 699999)
            mask = 0x2;
        else if (n >= 900000 && n <= 999999)
            mask = 0x4;
        else if (n >= 500000 && n <= 599999)
            mask = 0x8;
        else if (n >= 120000 && n <= 129999)
            mask = 0x10;
        else if (n >= 100000 && n <= 119999)
            mask = 0x20;
        else if (n >= 201000 && n <= 204999)
            mask = 0x40;
        else
            mask = 0x400;
        if (n == 300) mask |= 0x40000000;
    } else if (m_code.m_nMarket == 2) {
        int h = n / 10000;
        if (IsIndexSecurity(m_code))
            mask = 0x1000;
        else if (h == 0 && n > 2000 && n < 3000)
            mask = 0x2000000;
        else if (h == 0)
            mask = 0x2000;
        else if (h == 10 || h == 13)
            mask = 0x10000;
        else if (h == 11 || h == 12)
            mask = 0x20000;
        else if (h >= 15 && h <= 18)
            mask = 0x8000;
        else if (h == 20)
            mask = 0x4000;
        else if (h == 30)
            mask = 0x10000000;
        else if (n / 100000 == 4)
            mask = 0x800;
        else
            mask = 0x20000000;
    }
    // The mask is atomic, so readers see either the old value or the new one, never a mix.
    m_nTypeMask.store(mask, std::memory_order_relaxed);
}

int64_t CSecurity::VolumeToHands(int64_t volume) const {
    // Index volumes are returned unchanged. All others are divided by 100 with truncation.
    return IsIndexSecurity(m_code) ? volume : volume / 100;
}

std::string CSecurity::GetMarketPrefix() const {
    if (m_code.m_nMarket == 1) return "sh";
    if (m_code.m_nMarket == 2) return "sz";
    return {};
}

TradingSessions CSecurity::GetSessions() const {
    std::lock_guard lock(m_lock);
    TradingSessions s;
    uint16_t size = 0;
    const uint8_t* blob = m_values.GetBlob(kQuoteSessions, &size);
    // The blob layout is the count in byte 0, then eight int16 starts at offset 2 and eight int16
    // ends at offset 18. A missing or short blob gives a default-constructed table. A count above
    // 8 is capped.
    if (!blob || size < 34) return s;
    s.count = blob[0] > 8 ? 8 : blob[0];
    memcpy(s.start, blob + 2, 16);
    memcpy(s.end, blob + 18, 16);
    return s;
}

void CSecurity::SetSessions(const TradingSessions& sessions) {
    std::lock_guard lock(m_lock);
    uint8_t blob[34] = {};
    blob[0] = sessions.count > 8 ? 8 : sessions.count;
    memcpy(blob + 2, sessions.start, 16);
    memcpy(blob + 18, sessions.end, 16);
    m_values.SetBlob(kQuoteSessions, blob, sizeof blob);
}

int16_t CSecurity::GetDayOpenTime() const {
    TradingSessions s = GetSessions();
    // Skips negative (pre-midnight) starts and returns the first clock-time start, or 0 when there
    // is none.
    for (int i = 0; i < s.count; ++i)
        if (s.start[i] >= 0) return s.start[i];
    return 0;
}

bool CSecurity::IsSessionEndTime(int16_t hhmm) const {
    TradingSessions s = GetSessions();
    for (int i = 0; i < s.count; ++i) {
        // For a session whose start is zero or negative, the end is compared after adding 2400.
        int end = s.start[i] <= 0 ? s.end[i] + 2400 : s.end[i];
        if (hhmm == end) return true;
    }
    return false;
}

uint16_t CSecurity::GetBarMinute(uint32_t hhmmss) const {
    int hh = int(hhmmss / 10000), mm = int(hhmmss / 100 % 100);
    // A time inside minute hh:mm belongs to the bar that ends at the next minute: 09:30:xx gives
    // 931 and 10:59:xx gives 1100.
    int m = mm == 59 ? hh * 100 + 100 : hh * 100 + mm + 1;
    TradingSessions s = GetSessions();
    if (s.count > 0) {
        int lastEnd = s.end[s.count - 1];
        // In an overnight table, a time more than two hours past the last end is taken as the
        // evening before: with a last end of 230, 2131 becomes -269.
        if (s.start[0] < 0 && m > lastEnd + 200) m -= 2400;
        if (m >= lastEnd) {
            m = lastEnd;
        } else {
            for (int i = 0; i < s.count; ++i) {
                // Times before the first bar go to the first bar. Times in a break go to the
                // previous session's end: with sessions 930-1130 and 1300-1500, 1216 gives 1130.
                if (i == 0 && m < s.start[0] + 1) {
                    m = s.start[0] + 1;
                    break;
                }
                if (i > 0 && m < s.start[i]) {
                    m = s.end[i - 1];
                    break;
                }
                if (m <= s.end[i]) break;
            }
        }
    }
    // Shifted evening minutes are turned back into clock time.
    if (m < 0) m += 2400;
    return uint16_t(m);
}

// The session table's first trading session is its first entry, as everywhere else in
// this module (MinutesSinceOpen counts the same way).
int32_t CSecurity::TimeToMinuteIndex(int16_t hhmm) const {
    TradingSessions s = GetSessions();
    if (s.count == 0) return 0;
    int t = hhmm;
    // Uses the same evening shift as GetBarMinute.
    if (s.start[0] < 0 && t > s.end[s.count - 1] + 200) t -= 2400;
    int sum = 0;
    for (int i = 0; i < s.count; ++i) {
        int start = s.start[i], end = s.end[i];
        // A time at or before a session start maps to 0 for the first session, otherwise to the
        // last index of the session before.
        if (t <= start) return i == 0 ? 0 : sum - 1;
        // With 930-1130 and 1300-1500, 931 gives 0, 1130 gives 119 and 1301 gives 120 + 1 - 1 =
        // 120.
        if (t <= end) return (t / 100 - start / 100) * 60 - start % 100 + sum + t % 100 - 1;
        sum += Minutes(start, end);
    }
    // Times after the last end give the last index.
    return sum - 1;
}

uint16_t CSecurity::MinuteIndexToTime(uint16_t index) const {
    TradingSessions s = GetSessions();
    if (s.count == 0) return 0;
    int sum = 0;
    for (int i = 0; i < s.count; ++i) {
        int start = s.start[i], end = s.end[i];
        int len = Minutes(start, end);
        if (int(index) < sum + len) {
            // This is the inverse of TimeToMinuteIndex: with 930-1130 and 1300-1500, index 120
            // falls in the second session with minutes = 1, giving 1301.
            int minutes = start % 100 + (index - sum) + 1;
            int t = (start / 100 + minutes / 60) * 100 + minutes % 60;
            return uint16_t(t < 0 ? t + 2400 : t);
        }
        sum += len;
    }
    // An index past the table gives the last end.
    int t = s.end[s.count - 1];
    return uint16_t(t < 0 ? t + 2400 : t);
}

uint32_t CSecurity::ToLocalTime(uint32_t t) const {
    int market = m_code.m_nMarket;
    // Only market 6 and markets from 8 up are shifted.
    if (market != 6 && market < 8) return t;
    int64_t zone = 0;
    {
        std::lock_guard lock(m_lock);
        zone = m_values.GetValue(kQuoteTimeZone);
    }
    // A zone of 480, or a time whose date part is zero, is returned unchanged.
    if (zone == 480 || t / 10000 == 0) return t;
    // t holds yymmddhhmm. It is expanded to yyyymmdd and hhmmss for ShiftDateTime and repacked
    // after the shift. If the shift fails, t is returned unchanged.
    uint32_t date = t / 10000 + 20000000, time = (t % 10000) * 100;
    if (!ShiftDateTime(int(zone - 480), date, time)) return t;
    return (date % 1000000) * 10000 + time / 100;
}

int64_t CSecurity::GetQuoteValue(int16_t id) const {
    std::lock_guard lock(m_lock);
    const IndValueArray& v = m_values;
    // The quotient is scaled by 10000 and rounded half away from zero: diff 123 and base 10000
    // give (1230 + 5) / 10 = 123. A zero base gives 0.
    auto ratio = [](int64_t diff, int64_t base) -> int64_t {
        // Tenths of a per mille, rounded half away from zero.
        if (base == 0) return 0;
        return diff > 0 ? (diff * 100000 / base + 5) / 10 : (diff * 100000 / base - 5) / 10;
    };
    if (id == -149) {
        int64_t r = v.GetBlobU32(kQuoteReplyBlock, 1), s = v.GetBlobU32(kQuoteReplyBlock, 2);
        return r == s ? 0 : ratio(r - s, v.GetValue(0));
    }
    if (id == -148) return v.GetValue(1004) - v.GetValue(1012);
    // This is the difference of two 32-bit words, read as signed.
    if (id == -147) return int32_t(v.GetBlobU32(kQuoteReplyBlock, 3) - uint32_t(v.GetValue(0)));
    if (id == -146) return v.GetValue(1020) - int64_t(v.GetBlobU32(kQuoteReplyBlock, 3));
    if (id == -145) {
        int64_t divisor = v.GetValue(kQuoteVolumeDivisor);
        // A zero divisor, or a non-positive minute count from the bar minute of value 1005, gives
        // 0 instead of a division.
        if (divisor == 0) return 0;
        int32_t minutes = TimeToMinuteIndex(int16_t(GetBarMinute(uint32_t(v.GetValue(1005))))) + 1;
        if (minutes <= 0) return 0;
        double x = double(v.GetValue(1004)) * 240.0 / minutes / double(divisor) * 100.0;
        return int64_t(x + 0.5);
    }
    if (id == -144) {
        int64_t x = v.GetBlobU32(kQuoteReplyBlock, 3), base = v.GetValue(0);
        // Gives 0 when word 3 is zero, the base is not positive, or the two are equal.
        if (x == 0 || base <= 0 || x == base) return 0;
        return ratio(x - base, base);
    }
    if (id >= -143 && id <= -124) {
        uint16_t size = 0;
        const uint8_t* blob = v.GetBlob(1002, &size);
        int i = id + 143;
        // Ids -143 to -124 read the 8-byte slots 0 to 19 of blob 1002. Returns 0 if the blob is
        // missing or the slot does not fit.
        if (!blob || size_t(i + 1) * 8 > size) return 0;
        int64_t x;
        memcpy(&x, blob + i * 8, 8);
        return x;
    }
    // Ids -123 to -104 read words 0 to 19 of blob 1001. Ids -103 to -100 read reply-block words 0
    // to 3. Every other id is read directly from the value array.
    if (id >= -123 && id <= -104) return v.GetBlobU32(1001, id + 123);
    if (id >= -103 && id <= -100) return v.GetBlobU32(kQuoteReplyBlock, id + 103);
    return v.GetValue(id);
}

bool CSecurity::IsAtPriceLimit(bool upper) const {
    std::lock_guard lock(m_lock);
    int64_t limit = m_values.GetValue(upper ? 1021 : 1022);
    // True when the limit equals reply word 0 in 32 bits, blob 1001 word 10 (upper) or word 9
    // (lower) is at most zero, and value 1004 is positive.
    return int32_t(limit) == int32_t(GetQuoteValue(-100)) &&
           GetQuoteValue(upper ? -113 : -114) <= 0 && m_values.GetValue(1004) > 0;
}

double CSecurity::GetPriceDivisor() const {
    std::lock_guard lock(m_lock);
    int64_t d = m_values.GetValue(kQuotePriceDivisor);
    // A divisor that is missing or not positive falls back to 1000, which DigitsOf turns into 3
    // stored decimals.
    return d > 0 ? double(d) : 1000.0;
}

void CSecurity::SetReplyQuote(uint32_t q1, uint32_t q2, uint32_t q3, uint32_t q4) {
    std::lock_guard lock(m_lock);
    m_values.SetBlobU32(kQuoteReplyBlock, 0, q1);
    m_values.SetBlobU32(kQuoteReplyBlock, 1, q2);
    m_values.SetBlobU32(kQuoteReplyBlock, 2, q3);
    m_values.SetBlobU32(kQuoteReplyBlock, 3, q4);
    // The fourth word is also stored as the minimum price unit, sign-extended through int32.
    m_values.SetValue(kQuoteMinPriceUnit, int64_t(int32_t(q4)));
}

/*
 * Turns the text of one CSV bar file into sorted day or minute bars, with one bar per time and
 * prices in thousandths. CCsvBarReader::Line takes the lines one at a time. The first line that is
 * neither blank nor a comment may be a header: IsCsvHeader detects it, and ReadCsvHeader turns it
 * into a CsvLayout of field indexes that replaces the positional one. Every later line is split by
 * SplitFields and checked by the parse helpers. It is then either appended as a CDayItem or
 * counted and logged as refused. Finish sorts by time and keeps the later of equal times, and
 * ReadCsvBars drives the whole process over a complete text.
 */
#include "CsvBars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/ParseError.h"
#include "foundation/TextCodec.h"

namespace {

// The UTF-8 byte-order mark, removed only from the start of a file's first line.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// An all-blank view returns empty before the second search, so find_last_not_of always finds a
// character when it runs.
std::string_view Trim(std::string_view s) {
    const char* space = " \r\t";
    size_t start = s.find_first_not_of(space);
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(space) - start + 1);
}

// The fields of a line, trimmed, a pair of quotes around one taken off (a comma inside
// quotes does not split). As before, a comma that ends the line opens no empty field.
void SplitFields(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    // Each pass takes one field, from pos up to the next comma outside quotes, then moves pos past
    // that comma, so a line with no comma yields a single field.
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = pos;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        size_t end;
        if (start < line.size() && line[start] == '"') {
            // For a quoted field the comma is searched for after the closing quote, so "a,b" stays
            // one field; with no closing quote the search starts at the opening one.
            size_t close = line.find('"', start + 1);
            end = line.find(',', close == std::string_view::npos ? start : close);
        } else {
            end = line.find(',', pos);
        }
        if (end == std::string_view::npos) end = line.size();
        std::string_view field = Trim(line.substr(pos, end - pos));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = Trim(field.substr(1, field.size() - 2));
        out.push_back(field);
        pos = end + 1;
    }
}

// Accepts only 1 to 12 ASCII digits, so a sign, space or decimal point fails, and 12 digits keep
// the value far below the uint64_t limit.
bool Digits(std::string_view s, uint64_t& out) {
    if (s.empty() || s.size() > 12) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + uint64_t(c - '0');
    }
    return true;
}

// yyyymmdd, yyyy-mm-dd, yyyy/m/d or yyyy.m.d, followed perhaps by a time after a space or
// a 'T' ("2024-01-02 09:31:00").
bool ParseDate(std::string_view s, uint64_t& date) {
    // Both finds give npos when absent, so a bare date stays whole, while "2024-01-02 09:31:00"
    // becomes "2024-01-02".
    s = s.substr(0, std::min(s.find(' '), s.find('T')));
    uint64_t y = 0, m = 0, d = 0;
    size_t sep = s.find_first_of("-/.");
    if (sep == std::string_view::npos) {
        if (!Digits(s, date)) return false;
        // Eight digits are split arithmetically: 20240102 gives year 2024, month 1, day 2.
        y = date / 10000, m = date / 100 % 100, d = date % 100;
    } else {
        const char mark = s[sep];
        size_t second = s.find(mark, sep + 1);
        // The separated form needs a four-digit year, the same mark twice, and one or two digits
        // for month and day, so "2024/1/5" reads as 20240105 while "24-1-5" and "2024-01" fail.
        if (second == std::string_view::npos || sep != 4 || second - sep > 3 ||
            s.size() - second > 3 || !Digits(s.substr(0, sep), y) ||
            !Digits(s.substr(sep + 1, second - sep - 1), m) || !Digits(s.substr(second + 1), d))
            return false;
        date = y * 10000 + m * 100 + d;
    }
    // Month must be 1 to 12 and day 1 to 31 whatever the month, and the whole number must lie
    // between 19900101 and 20991231.
    return date >= 19900101 && date <= 20991231 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// hh:mm, hhmm, hh:mm:00 or hhmm00, perhaps after a date and a space or a 'T'.
bool ParseTime(std::string_view s, uint64_t& time) {
    // Keeps only what follows the last space or 'T', so a date-and-time field and a bare time both
    // reach the parsing below.
    if (size_t at = s.find_last_of(" T"); at != std::string_view::npos) s = s.substr(at + 1);
    uint64_t h = 0, m = 0, sec = 0;
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        if (!Digits(s, time)) return false;
        // Without colons, six digits carry seconds, which are split off and must be zero ("093100"
        // gives 931); four or fewer digits are taken as hhmm as they stand, "931" included; five
        // are refused.
        if (s.size() == 6) {
            sec = time % 100;
            time /= 100;
        } else if (s.size() > 4) {
            return false;
        }
    } else {
        size_t second = s.find(':', colon + 1);
        std::string_view minutes =
            s.substr(colon + 1, second == std::string_view::npos ? std::string_view::npos
                                                                 : second - colon - 1);
        // With colons, the hour and the minute take at most two digits each, so "9:31" and
        // "09:31:00" both give 931.
        if (colon > 2 || minutes.size() > 2 || !Digits(s.substr(0, colon), h) ||
            !Digits(minutes, m))
            return false;
        if (second != std::string_view::npos &&
            (s.size() - second - 1 > 2 || !Digits(s.substr(second + 1), sec)))
            return false;
        time = h * 100 + m;
    }
    // The result is hhmm as a number. Nonzero seconds, an hour past 23 or a minute past 59 fail:
    // "09:60" gives 960 and is refused.
    return sec == 0 && time <= 2359 && time % 100 <= 59;
}

bool ParseDecimal(std::string_view s, double& out) {
    // strtod needs a terminated string, and the view may point into the middle of a line, so the
    // field is copied into a local buffer; fields of 64 bytes or more are refused outright.
    char text[64];
    if (s.empty() || s.size() >= sizeof text) return false;
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = '\0';
    char* end = nullptr;
    out = std::strtod(text, &end);
    // Trailing text such as "12.3x", negative values, infinities, NaN and values of 1e12 or more
    // are all refused.
    return end && *end == '\0' && std::isfinite(out) && out >= 0 && out < 1e12;
}

int32_t Thousandths(double yuan) {
    // Converts yuan to integer thousandths, rounding to nearest with halves away from zero:
    // 12.3456 gives 12346.
    return int32_t(std::llround(yuan * 1000.0));
}

// --- the header ---------------------------------------------------------------------------

enum Column { kDate, kTime, kStamp, kOpen, kHigh, kLow, kClose, kVolume, kColumns };

struct ColumnInfo {
    const char* name;   // as refusals name it
    const char* names;  // as a refusal lists them
};
// Indexed by Column, so the entries must stay in the enum's order.
constexpr ColumnInfo kInfo[kColumns] = {
    {"date", "日期 or date"},   {"time", "时间 or time"},       {"datetime", "datetime"},
    {"open", "开盘 or open"},   {"high", "最高 or high"},       {"low", "最低 or low"},
    {"close", "收盘 or close"}, {"volume", "成交量 or volume"},
};

// Names as they are compared: ASCII lower case, without spaces, '_', '-' and '.'.
struct KnownName {
    std::string_view name;
    Column column;
    int64_t scale;  // of a volume column without a unit of its own
};
// Matched exactly against a header name after Normal has folded ASCII case and dropped separators,
// so "Trade_Date" finds tradedate. The scale of 100 on 总手 applies only when that column carries no
// unit of its own.
constexpr KnownName kKnown[] = {
    {"日期", kDate, 1},        {"交易日期", kDate, 1},   {"交易日", kDate, 1},
    {"date", kDate, 1},        {"tradedate", kDate, 1},  {"tradingdate", kDate, 1},
    {"day", kDate, 1},         {"时间", kTime, 1},       {"交易时间", kTime, 1},
    {"time", kTime, 1},        {"tradetime", kTime, 1},  {"datetime", kStamp, 1},
    {"日期时间", kStamp, 1},   {"timestamp", kStamp, 1}, {"开盘", kOpen, 1},
    {"开盘价", kOpen, 1},      {"今开", kOpen, 1},       {"open", kOpen, 1},
    {"openprice", kOpen, 1},   {"最高", kHigh, 1},       {"最高价", kHigh, 1},
    {"high", kHigh, 1},        {"highprice", kHigh, 1},  {"最低", kLow, 1},
    {"最低价", kLow, 1},       {"low", kLow, 1},         {"lowprice", kLow, 1},
    {"收盘", kClose, 1},       {"收盘价", kClose, 1},    {"close", kClose, 1},
    {"closeprice", kClose, 1}, {"成交量", kVolume, 1},   {"volume", kVolume, 1},
    {"vol", kVolume, 1},       {"总手", kVolume, 100},
};

struct Unit {
    std::string_view name;
    int64_t scale;  // shares per unit; 0 for a price unit
};
// A positive scale marks a volume unit and 0 a price unit; ReadCsvHeader refuses a unit of the
// wrong kind for its column.
constexpr Unit kUnits[] = {
    {"股", 1},      {"shares", 1}, {"share", 1}, {"手", 100}, {"lots", 100}, {"lot", 100},
    {"hands", 100}, {"hand", 100}, {"元", 0},    {"yuan", 0}, {"cny", 0},    {"rmb", 0},
};

// Only ASCII letters are lowered; every other byte, including each byte of a multi-byte UTF-8
// name, passes unchanged, so Chinese names compare as written.
std::string Normal(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '_' || c == '-' || c == '.' || c == '\t') continue;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

// "成交量(手)", "volume (lots)", "vol[股]", "成交量（手）": the name and its unit.
void SplitUnit(std::string_view text, std::string_view& name, std::string_view& unit) {
    name = text;
    unit = {};
    static constexpr std::pair<std::string_view, std::string_view> kBrackets[] = {
        {"(", ")"}, {"（", "）"}, {"[", "]"}};
    // Only a field ending in a known closing bracket has a unit, taken from the last matching
    // opening bracket. The full-width pair is several bytes in UTF-8, hence the use of open.size()
    // and close.size().
    for (auto [open, close] : kBrackets) {
        if (!text.ends_with(close)) continue;
        size_t at = text.rfind(open);
        if (at == std::string_view::npos) continue;
        name = Trim(text.substr(0, at));
        unit = Trim(text.substr(at + open.size(), text.size() - close.size() - at - open.size()));
        return;
    }
}

// Never returns: the thrown CParseError carries the file and the column's short name from kInfo.
[[noreturn]] void RefuseFile(const std::string& file, Column column, std::string problem) {
    throw CParseError(problem + "; file refused", file, kInfo[column].name);
}

}  // namespace

// A day row without a header follows CsvLayout's defaults; a minute row puts the time second and
// shifts every later column one to the right.
CsvLayout PositionalCsvLayout(bool minutes) {
    CsvLayout layout;
    if (minutes) {
        layout.m_nTime = 1;
        layout.m_nOpen = 2;
        layout.m_nHigh = 3;
        layout.m_nLow = 4;
        layout.m_nClose = 5;
        layout.m_nVolume = 6;
        layout.m_nFields = 7;
    }
    return layout;
}

// Only the first field is looked at: "2024-01-02,..." is a row, while "date,...", a quoted name or
// an empty first field counts as a header.
bool IsCsvHeader(std::string_view line) {
    if (line.starts_with(kBom)) line.remove_prefix(kBom.size());
    std::string_view first = Trim(line.substr(0, line.find(',')));
    if (first.starts_with('"')) first = Trim(first.substr(1));
    return first.empty() || first[0] < '0' || first[0] > '9';
}

bool ReadCsvHeader(std::string_view line, bool minutes, const std::string& file,
                   CsvLayout& layout) {
    if (line.starts_with(kBom)) line.remove_prefix(kBom.size());
    // Files saved by Chinese tools may be GBK; their numbers read the same either way.
    std::string text = IsValidUtf8(line) ? std::string(line) : AnsiToUtf8(line);
    // The fields are views into text, which must outlive them; the duplicate-column message below
    // still reads them.
    std::vector<std::string_view> fields;
    SplitFields(text, fields);

    // Field index of each column, -1 until seen; a second sighting of the same column refuses the
    // file.
    int at[kColumns];
    std::fill(std::begin(at), std::end(at), -1);
    // Volume counts shares unless the volume column's name or unit gives another scale.
    int64_t volumeScale = 1;
    bool known = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string_view name, unit;
        SplitUnit(fields[i], name, unit);
        const std::string normal = Normal(name);
        auto it = std::find_if(std::begin(kKnown), std::end(kKnown),
                               [&](const KnownName& k) { return k.name == normal; });
        // Unknown names are ignored, so extra columns beside the known ones do no harm.
        if (it == std::end(kKnown)) continue;
        known = true;
        const Column column = it->column;
        if (at[column] >= 0)
            RefuseFile(file, column,
                       "named twice in the header (" + std::string(Trim(fields[at[column]])) +
                           " in column " + std::to_string(at[column] + 1) + ", " +
                           std::string(fields[i]) + " in column " + std::to_string(i + 1) + ")");
        at[column] = int(i);
        // Without a unit, the scale the name implies is used, but only for volume.
        if (unit.empty()) {
            if (column == kVolume) volumeScale = it->scale;
            continue;
        }
        // Units on date and time columns are not examined at all.
        if (column == kDate || column == kTime || column == kStamp) continue;
        const std::string normalUnit = Normal(unit);
        auto u = std::find_if(std::begin(kUnits), std::end(kUnits),
                              [&](const Unit& k) { return k.name == normalUnit; });
        const bool volume = column == kVolume;
        // Refused when the unit is unknown or of the wrong kind, such as a share unit on a price
        // column or 元 on volume.
        if (u == std::end(kUnits) || (u->scale > 0) != volume)
            RefuseFile(file, column,
                       "unit " + std::string(unit) + " not understood (" +
                           (volume ? "股 or 手" : "元") + ")");
        if (volume) volumeScale = u->scale;
    }
    // A header naming no known column leaves layout untouched, so the caller keeps reading by
    // position.
    if (!known) return false;

    // The date from a date column, else from a date-and-time column; a minute file's time
    // from a time column, else from a date-and-time column. A minute file's time column may
    // carry the date too when nothing else does.
    CsvLayout out;
    out.m_bHeaded = true;
    out.m_nDate = at[kDate] >= 0    ? at[kDate]
                  : at[kStamp] >= 0 ? at[kStamp]
                  : minutes         ? at[kTime]
                                    : -1;
    // In a minute file with only a datetime column, date and time share an index; ParseDate and
    // ParseTime each take their own half of that field.
    out.m_nTime = minutes ? (at[kTime] >= 0 ? at[kTime] : at[kStamp]) : -1;
    out.m_nOpen = at[kOpen];
    out.m_nHigh = at[kHigh];
    out.m_nLow = at[kLow];
    out.m_nClose = at[kClose];
    out.m_nVolume = at[kVolume];
    out.m_nVolumeScale = volumeScale;
    // For a day file the time entry is a dummy 0, so a missing time column is refused only for
    // minute files.
    const std::pair<int, Column> needed[] = {
        {out.m_nDate, kDate},    {minutes ? out.m_nTime : 0, kTime},
        {out.m_nOpen, kOpen},    {out.m_nHigh, kHigh},
        {out.m_nLow, kLow},      {out.m_nClose, kClose},
        {out.m_nVolume, kVolume}};
    int last = 0;
    for (auto [index, column] : needed) {
        if (index < 0)
            RefuseFile(file, column,
                       std::string("the header has no ") + kInfo[column].name + " column (" +
                           kInfo[column].names + ")");
        last = std::max(last, index);
    }
    // A row needs every field up to the rightmost needed column: with volume at index 6, a row
    // must have 7 fields.
    out.m_nFields = size_t(last) + 1;
    layout = out;
    return true;
}

// --- the rows -----------------------------------------------------------------------------

CCsvBarReader::CCsvBarReader(std::string file, bool minutes, size_t loggedRows)
    : m_strFile(std::move(file)),
      m_bMinutes(minutes),
      m_nLoggedRows(loggedRows),
      m_layout(PositionalCsvLayout(minutes)) {}

// Every refusal counts as skipped, but only the first m_nLoggedRows get a log line. m_nNumber is
// the file's line number, blanks and comments included.
void CCsvBarReader::Refuse(const char* fault) {
    ++m_result.m_nSkipped;
    if (++m_nRefused <= m_nLoggedRows)
        m_result.m_log.push_back(m_strFile + ":" + std::to_string(m_nNumber) +
                                 ": row refused: " + fault);
}

void CCsvBarReader::Line(std::string_view line) {
    // Counted before any early return, so the numbers in the log match the file's lines.
    ++m_nNumber;
    if (m_nNumber == 1 && line.starts_with(kBom)) line.remove_prefix(kBom.size());
    // Blank lines, comments and a header line are not rows.
    if (line.find_first_not_of(" \r\t") == std::string_view::npos) {
        ++m_result.m_nSkipped;
        return;
    }
    // m_fields holds views into line and is valid only until this call returns.
    SplitFields(line, m_fields);
    if (m_fields.empty() || m_fields[0].starts_with('#')) {
        ++m_result.m_nSkipped;
        return;
    }
    // Only the first line past blanks and comments may be a header; a later non-numeric line is
    // refused like any bad row.
    if (m_bFirst) {
        m_bFirst = false;
        if (IsCsvHeader(line)) {
            // A false return keeps the positional layout set in the constructor; a refusal throws
            // out of Line, past the skip count.
            ReadCsvHeader(line, m_bMinutes, m_strFile, m_layout);
            ++m_result.m_nSkipped;
            return;
        }
    }
    const CsvLayout& c = m_layout;
    const auto& f = m_fields;
    uint64_t date = 0, time = 0;
    double o = 0, h = 0, l = 0, v = 0, cl = 0;
    const char* fault = nullptr;
    // Checks run in order and the first failure names the fault. The field count comes first
    // because every index read below is less than m_nFields, and the time index is read only for
    // minute files.
    if (f.size() < c.m_nFields)
        fault = "too few fields";
    else if (!ParseDate(f[size_t(c.m_nDate)], date))
        fault = "not a date";
    else if (m_bMinutes && !ParseTime(f[size_t(c.m_nTime)], time))
        fault = "not a time";
    else if (!ParseDecimal(f[size_t(c.m_nOpen)], o) || !ParseDecimal(f[size_t(c.m_nHigh)], h) ||
             !ParseDecimal(f[size_t(c.m_nLow)], l) || !ParseDecimal(f[size_t(c.m_nClose)], cl))
        fault = "a price that is not a number";
    else if (Thousandths(o) <= 0 || Thousandths(h) <= 0 || Thousandths(l) <= 0 ||
             Thousandths(cl) <= 0)
        fault = "a price of 0";
    else if (!ParseDecimal(f[size_t(c.m_nVolume)], v))
        fault = "a volume that is not a number of 0 or more";
    else if (h < l)
        fault = "high below low";
    else if (h < std::max(o, cl) || l > std::min(o, cl))
        fault = "open or close outside high and low";
    // A price below 0.0005 rounds to 0 thousandths and is refused as 0, while volume may be 0; the
    // high and low checks compare the parsed doubles.
    if (fault) {
        Refuse(fault);
        return;
    }
    CDayItem bar;
    // A minute bar's key is yyyymmddhhmm: date 20240102 and time 931 give 202401020931; a day
    // bar's key is the date alone.
    bar.m_nTime = m_bMinutes ? int64_t(date) * 10000 + int64_t(time) : int64_t(date);
    bar.m_nOpen = Thousandths(o);
    bar.m_nHigh = Thousandths(h);
    bar.m_nLow = Thousandths(l);
    bar.m_nClose = Thousandths(cl);
    // At scale 1 a fractional volume is cut toward zero; otherwise it is scaled and rounded, so
    // 12.5 lots gives 1250.
    bar.m_nVolume = c.m_nVolumeScale == 1 ? int64_t(v) : std::llround(v * double(c.m_nVolumeScale));
    m_result.m_bars.push_back(bar);
}

CsvBars CCsvBarReader::Finish() {
    // Reports how many refusals went unlogged: 25 refused with 20 logged adds "5 more rows
    // refused".
    if (m_nRefused > m_nLoggedRows)
        m_result.m_log.push_back(m_strFile + ": " + std::to_string(m_nRefused - m_nLoggedRows) +
                                 " more rows refused");
    auto& bars = m_result.m_bars;
    // stable_sort keeps rows with equal times in file order, which the loop below relies on to let
    // the later line win.
    std::stable_sort(bars.begin(), bars.end(),
                     [](const CDayItem& a, const CDayItem& b) { return a.m_nTime < b.m_nTime; });
    // One bar per key: the later line wins.
    size_t kept = 0;
    // kept counts the bars written back; a bar with the same time as the last kept one overwrites
    // it, so a@1, b@1, c@2 becomes b@1, c@2.
    for (size_t i = 0; i < bars.size(); ++i) {
        if (kept > 0 && bars[kept - 1].m_nTime == bars[i].m_nTime)
            bars[kept - 1] = bars[i];
        else
            bars[kept++] = bars[i];
    }
    bars.resize(kept);
    return std::move(m_result);
}

CsvBars ReadCsvBars(std::string_view text, const std::string& file, bool minutes,
                    size_t loggedRows) {
    CCsvBarReader reader(file, minutes, loggedRows);
    // Splits on '\n' only, and Trim later removes a trailing '\r' from the fields. A final line
    // without '\n' is still read, and text ending in '\n' gives no extra empty line.
    while (!text.empty()) {
        size_t end = text.find('\n');
        reader.Line(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return reader.Finish();
}

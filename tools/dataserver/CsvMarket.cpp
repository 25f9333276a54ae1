/*
 * Serves a directory of CSV files as a market. Open finds the bar files named market_code, with
 * .1m and .5m variants, and builds the sorted security list. It applies names.csv, reads
 * exrights.csv into sorted events with a version, and caches an empty bar list for each file whose
 * header it refuses. DayBars and MinuteBars go through Load, which parses a file once and keeps
 * the shared list in m_cache under m_mutex. MinuteBars then cuts out one year and may merge
 * 1-minute bars into 5-minute ones. Open must run first, since FileOf uses the directory it
 * stores.
 */
#include "CsvMarket.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CsvBars.h"
#include "foundation/Crc16.h"
#include "foundation/ParseError.h"

namespace {

// Splits on commas, trimming trailing carriage returns and spaces and leading spaces; quotes are
// not handled.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        while (!field.empty() && (field.back() == '\r' || field.back() == ' ')) field.pop_back();
        size_t start = field.find_first_not_of(' ');
        fields.push_back(start == std::string::npos ? std::string() : field.substr(start));
    }
    return fields;
}

// Drops every '-' and ':' first, so "2024-01-02" reads as 20240102; the 12-digit cap keeps stoull
// in range.
bool ParseUnsigned(std::string text, uint64_t& out) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
    if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    out = std::stoull(text);
    return true;
}

bool ParseDecimal(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out) && out >= 0 && out < 1e12;
}

}  // namespace

bool CCsvMarket::Open(const std::string& directory, std::string& error) {
    namespace fs = std::filesystem;
    m_strDirectory = directory;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        error = "not a directory: " + directory;
        return false;
    }
    // Keyed by market and code, so a security's day, .1m and .5m files make one entry, and
    // m_securities comes out ordered by market, then code.
    std::map<std::pair<uint32_t, std::string>, ServedSecurity> found;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        std::string name = entry.path().filename().string();
        if (!name.ends_with(".csv")) continue;
        std::string stem = name.substr(0, name.size() - 4);
        // 1_600000.1m.csv and 1_600000.csv both reduce to the stem 1_600000.
        if (stem.ends_with(".1m") || stem.ends_with(".5m")) stem = stem.substr(0, stem.size() - 3);
        size_t underscore = stem.find('_');
        if (underscore == std::string::npos) continue;
        uint64_t market = 0;
        // The market must be a number from 1 to 255; other files are passed over silently.
        if (!ParseUnsigned(stem.substr(0, underscore), market) || market == 0 || market > 255)
            continue;
        std::string code = stem.substr(underscore + 1);
        if (code.empty() || code.size() > 31) continue;
        ServedSecurity& s = found[{uint32_t(market), code}];
        s.m_nMarket = uint32_t(market);
        s.m_strCode = code;
        // The name stays the code unless names.csv gives one.
        s.m_strName = code;
    }
    if (found.empty()) {
        error = "no <market>_<code>.csv files in " + directory;
        return false;
    }
    // A missing names.csv leaves the stream failed, so the loop reads nothing. Rows are
    // market,code,name, then optionally index and decimals; rows for securities without files are
    // ignored without counting as skipped.
    std::ifstream names(fs::path(directory) / "names.csv");
    size_t number = 0;
    for (std::string line; std::getline(names, line);) {
        ++number;
        auto f = SplitLine(line);
        uint64_t market = 0;
        if (f.size() < 3 || !ParseUnsigned(f[0], market)) {
            ++m_nSkipped;
            continue;
        }
        auto it = found.find({uint32_t(market), f[1]});
        if (it == found.end()) continue;
        it->second.m_strName = f[2];
        // Marks an index only when the fourth field is 1 or index.
        it->second.m_bIndex = f.size() > 3 && (f[3] == "1" || f[3] == "index");
        // The decimals its prices carry, when the fifth field says: 2 or 3. Anything else
        // there leaves them to the code.
        if (f.size() > 4 && !f[4].empty()) {
            if (f[4] == "2" || f[4] == "3") {
                it->second.m_nDecimals = uint8_t(f[4][0] - '0');
            } else {
                ++m_nSkipped;
                Log((fs::path(directory) / "names.csv").string() + ":" + std::to_string(number) +
                    ": decimals refused: " + f[4] + " is neither 2 nor 3");
            }
        }
    }
    for (auto& [key, security] : found) m_securities.push_back(security);
    // A bar file whose header cannot be read is told now, before the server listens, and
    // serves no bars.
    for (const ServedSecurity& security : m_securities) {
        for (const char* suffix : {"", ".1m", ".5m"}) {
            std::string path = FileOf(security, suffix);
            std::ifstream in(path);
            std::string line;
            // Skips to the first line that is neither blank nor a comment; if the file is absent
            // or has no such line, in has failed and the file is passed over.
            while (std::getline(in, line) &&
                   (line.find_first_not_of(" \r\t") == std::string::npos ||
                    line.substr(line.find_first_not_of(" \t")).starts_with('#'))) {
            }
            if (!in || !IsCsvHeader(line)) continue;
            try {
                CsvLayout layout;
                // The .1m and .5m suffixes are parsed as minute files; only a thrown refusal
                // matters here, and the layout is discarded.
                ReadCsvHeader(line, *suffix != '\0', path, layout);
            } catch (const CParseError& e) {
                Log(e.what());
                // An empty list cached under the path makes Load return no bars for this file
                // without reading it again.
                m_cache[path] = std::make_shared<std::vector<CDayItem>>();
            }
        }
    }

    std::ifstream events(fs::path(directory) / "exrights.csv");
    std::string all;
    for (std::string line; std::getline(events, line);) {
        auto f = SplitLine(line);
        uint64_t market = 0, date = 0;
        double cash = 0, bonus = 0, transfer = 0, rights = 0, price = 0;
        // Rows are market, code, date, cash, bonus, transfer, rights and rights price; a row where
        // any field fails is skipped and counted.
        if (f.size() < 8 || !ParseUnsigned(f[0], market) || !ParseUnsigned(f[2], date) ||
            !ParseDecimal(f[3], cash) || !ParseDecimal(f[4], bonus) ||
            !ParseDecimal(f[5], transfer) || !ParseDecimal(f[6], rights) ||
            !ParseDecimal(f[7], price) || f[1].empty() || f[1].size() > 31) {
            ++m_nSkipped;
            continue;
        }
        ServedExRights e;
        e.m_nMarket = uint32_t(market);
        e.m_strCode = f[1];
        e.m_nDate = uint32_t(date);
        // Amounts are stored in millionths, so a cash of 0.35 becomes 350000; the rights price is
        // stored in thousandths.
        e.m_nCash = std::llround(cash * 1e6);
        e.m_nBonus = std::llround(bonus * 1e6);
        e.m_nTransfer = std::llround(transfer * 1e6);
        e.m_nRights = std::llround(rights * 1e6);
        e.m_nRightsPrice = uint32_t(std::llround(price * 1000));
        m_exRights.push_back(e);
        // Only accepted lines, without their newlines, feed the CRC below.
        all += line;
    }
    std::sort(m_exRights.begin(), m_exRights.end(),
              [](const ServedExRights& a, const ServedExRights& b) {
                  return std::tie(a.m_nMarket, a.m_strCode, a.m_nDate) <
                         std::tie(b.m_nMarket, b.m_strCode, b.m_nDate);
              });
    // Pairs the event count with a CRC of the accepted lines, plus one, so a change to the
    // accepted content usually changes the version.
    m_version = {uint32_t(m_exRights.size()),
                 Crc16(all.size(), reinterpret_cast<const uint8_t*>(all.data())) + 1u};
    return true;
}

void CCsvMarket::Log(const std::string& line) const {
    if (m_log) m_log(line);
}

std::string CCsvMarket::FileOf(const ServedSecurity& security, const std::string& suffix) const {
    return (std::filesystem::path(m_strDirectory) /
            (std::to_string(security.m_nMarket) + "_" + security.m_strCode + suffix + ".csv"))
        .string();
}

BarList CCsvMarket::Load(const ServedSecurity& security, const std::string& suffix, bool minutes) {
    std::string path = FileOf(security, suffix);
    {
        std::lock_guard lock(m_mutex);
        // A cached path, including one refused in Open, is returned without touching the disk;
        // parsing happens outside the lock.
        if (auto it = m_cache.find(path); it != m_cache.end()) return it->second;
    }
    CsvBars read;
    // A missing file yields no lines, so an empty list is cached for it.
    std::ifstream in(path);
    try {
        CCsvBarReader reader(path, minutes, kLoggedRowsPerFile);
        for (std::string line; std::getline(in, line);) reader.Line(line);
        read = reader.Finish();
    } catch (const CParseError& e) {
        // A header that cannot be read refuses the whole file: no bars rather than wrong ones.
        read = {};
        read.m_log.push_back(e.what());
    }
    // Log is called before the lock is taken, so m_log runs without m_mutex held.
    for (const std::string& line : read.m_log) Log(line);
    BarList result = std::make_shared<std::vector<CDayItem>>(std::move(read.m_bars));
    std::lock_guard lock(m_mutex);
    m_nSkipped += read.m_nSkipped;
    m_cache[path] = result;
    return result;
}

BarList CCsvMarket::DayBars(const ServedSecurity& security) {
    return Load(security, "", false);
}

BarList CCsvMarket::MinuteBars(const ServedSecurity& security, int granularity, int year) {
    BarList all;
    // A 5-minute request uses the .5m file when it exists; otherwise, and for every other
    // granularity, the 1-minute file is used.
    if (granularity == 5 && std::filesystem::exists(FileOf(security, ".5m")))
        all = Load(security, ".5m", true);
    else
        all = Load(security, ".1m", true);
    auto out = std::make_shared<std::vector<CDayItem>>();
    // Keys are yyyymmddhhmm, so year 2024 spans 202400000000 through 202499999999.
    int64_t from = int64_t(year) * 100000000, to = from + 99999999;
    const bool aggregate = granularity == 5 && !std::filesystem::exists(FileOf(security, ".5m"));
    for (const CDayItem& b : *all) {
        if (b.m_nTime < from || b.m_nTime > to) continue;
        if (!aggregate) {
            out->push_back(b);
            continue;
        }
        // A 5-minute bar ends on a time whose minute is a multiple of five.
        int hhmm = int(b.m_nTime % 10000);
        // Rounds the time up to a multiple of five minutes: 9:31 is 571 minutes, (571+4)/5*5 is
        // 575, giving 935; 9:35 stays 935 and 9:30 stays 930.
        int up = (hhmm / 100 * 60 + hhmm % 100 + 4) / 5 * 5;
        int64_t end = b.m_nTime - hhmm + up / 60 * 100 + up % 60;
        // Bars come sorted by time, so the bars of one bucket are consecutive and merge into the
        // last one. The first keeps its open, high and low widen, the latest close wins, and
        // volumes add.
        if (!out->empty() && out->back().m_nTime == end) {
            CDayItem& f = out->back();
            f.m_nHigh = std::max(f.m_nHigh, b.m_nHigh);
            f.m_nLow = std::min(f.m_nLow, b.m_nLow);
            f.m_nClose = b.m_nClose;
            f.m_nVolume += b.m_nVolume;
        } else {
            CDayItem f = b;
            f.m_nTime = end;
            out->push_back(f);
        }
    }
    return out;
}

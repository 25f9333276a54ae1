#pragma once
// Market data read from a directory of CSV files (see README.md, "CSV data directory"):
//   <market>_<code>.csv       day bars:    date,open,high,low,close,volume
//   <market>_<code>.1m.csv    1-minute:    date,time,open,high,low,close,volume
//   <market>_<code>.5m.csv    5-minute bars (made from the 1-minute file when missing)
//   names.csv                 optional:    market,code,name[,index[,decimals]]
//   exrights.csv              optional:    market,code,date,cash,bonus,transfer,rights,rights_price
// Dates are yyyymmdd or yyyy-mm-dd, times hh:mm or hhmm, prices in yuan. Blank lines and
// comments (#) are skipped; a header names the bar files' columns (CsvBars.h), and one
// that cannot be read refuses the file with a log line naming it and the column, when the
// directory is opened. A bar row that is malformed or unsound (a price of 0, high below
// low, open or close outside them, a negative volume) is refused with a log line naming
// the file and line (the first few of each file, then a count).

#include <functional>
#include <map>
#include <mutex>

#include "MarketSource.h"

class CCsvMarket : public CMarketSource {
public:
    // Reads the directory listing and the name and ex-rights files; bars are read when
    // first asked for. False with error set when the directory holds no bar file.
    bool Open(const std::string& directory, std::string& error);

    const std::vector<ServedSecurity>& Securities() const override { return m_securities; }
    BarList DayBars(const ServedSecurity& security) override;
    BarList MinuteBars(const ServedSecurity& security, int granularity, int year) override;
    const std::vector<ServedExRights>& ExRights() const override { return m_exRights; }
    std::pair<uint32_t, uint32_t> ExRightsVersion() const override { return m_version; }

    size_t GetSkippedLines() const { return m_nSkipped; }

    // Where refused rows are reported; set before Open to hear of refused declarations
    // of names.csv too, and before bars are read.
    std::function<void(const std::string&)> m_log;
    static constexpr size_t kLoggedRowsPerFile = 20;

private:
    BarList Load(const ServedSecurity& security, const std::string& suffix, bool minutes);
    void Log(const std::string& line) const;
    std::string FileOf(const ServedSecurity& security, const std::string& suffix) const;

    std::string m_strDirectory;
    std::vector<ServedSecurity> m_securities;
    std::vector<ServedExRights> m_exRights;
    std::pair<uint32_t, uint32_t> m_version{0, 0};
    std::mutex m_mutex;
    std::map<std::string, BarList> m_cache;
    size_t m_nSkipped = 0;
};

#pragma once
// The bars of one CSV bar file, read from its text: no files, no state beyond the file's
// own lines (see README.md, "CSV data directory").
//
// The first line that is neither blank nor a comment may be a header: its first field is
// not a number. A header that names any of the known columns (CsvColumnNames, in Chinese
// or English, in any order, with more columns beside them) says where each field is; one
// that names none of them is skipped, and the rows are read by position as in a file
// without a header (date,open,high,low,close,volume; minutes date,time,open,...). A header
// that lacks a needed column, names one twice, or declares a unit that is not understood
// refuses the whole file: CParseError with the file as where and the column as field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/DayBar.h"

// Where a row's fields are. Columns are field indexes, -1 for none.
struct CsvLayout {
    int m_nDate = 0;   // the date, or a date and time ("2024-01-02 09:31")
    int m_nTime = -1;  // minutes: the time, or a date and time
    int m_nOpen = 1;
    int m_nHigh = 2;
    int m_nLow = 3;
    int m_nClose = 4;
    int m_nVolume = 5;
    int64_t m_nVolumeScale = 1;  // shares per unit of the volume column: 100 for 手 (lots)
    size_t m_nFields = 6;        // fields a row needs
    bool m_bHeaded = false;
};

// The layout of a file without a header.
CsvLayout PositionalCsvLayout(bool minutes);

// True when the line (one field split off) is a header: its first field is not a number.
bool IsCsvHeader(std::string_view line);

// The layout a header line gives. False when it names none of the known columns (the rows
// are then read by position). Throws CParseError(problem, file, column) when it refuses
// the file. The line may be GBK; a byte-order mark, spaces and quotes around names are
// allowed.
bool ReadCsvHeader(std::string_view line, bool minutes, const std::string& file, CsvLayout& layout);

// The bars of a whole file, sorted by time, one per time (the later line wins), with the
// lines it logs: refused rows (the first `loggedRows` of them, then a count).
struct CsvBars {
    std::vector<CDayItem> m_bars;
    std::vector<std::string> m_log;
    size_t m_nSkipped = 0;  // lines that are not bars: blank, comments, header, refused
};

// Reads a file line by line. Line() throws CParseError when the header refuses the file.
class CCsvBarReader {
public:
    CCsvBarReader(std::string file, bool minutes, size_t loggedRows);

    // One line, without its '\n'.
    void Line(std::string_view line);
    // The bars read, sorted; the reader is spent.
    CsvBars Finish();

private:
    void Refuse(const char* fault);

    std::string m_strFile;
    bool m_bMinutes;
    size_t m_nLoggedRows;
    CsvLayout m_layout;
    bool m_bFirst = true;  // no line but blanks and comments yet
    size_t m_nNumber = 0;
    size_t m_nRefused = 0;
    std::vector<std::string_view> m_fields;
    CsvBars m_result;
};

// The whole text of a file through a reader.
CsvBars ReadCsvBars(std::string_view text, const std::string& file, bool minutes,
                    size_t loggedRows);

// The trader's own CSV bar files: a header names the columns (Chinese or English, in any
// order, with more columns beside them, volume in 手 where it says so); a file without one
// is read by position; a header that cannot be read refuses the file with a line naming
// the file and the column.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CsvBars.h"
#include "CsvMarket.h"
#include "common/ScratchDir.h"
#include "foundation/ParseError.h"
#include "foundation/TextCodec.h"

namespace {

struct Served {
    std::vector<CDayItem> bars;
    std::vector<std::string> log;
    std::string file;
};

// The file `text` as the server serves it: day bars, or the minute bars of 2024.
Served Serve(const std::string& text, bool minutes) {
    ScratchDir scratch;
    Served out;
    out.file = (scratch.Path() / (minutes ? "1_600000.1m.csv" : "1_600000.csv")).string();
    std::ofstream(out.file, std::ios::binary) << text;
    CCsvMarket csv;
    csv.m_log = [&](const std::string& line) { out.log.push_back(line); };
    std::string error;
    EXPECT_TRUE(csv.Open(scratch.Path().string(), error)) << error;
    if (csv.Securities().empty()) return out;
    BarList bars =
        minutes ? csv.MinuteBars(csv.Securities()[0], 1, 2024) : csv.DayBars(csv.Securities()[0]);
    out.bars = *bars;
    return out;
}

struct Bar {
    int64_t time, open, high, low, close, volume;
};

void ExpectBar(const CDayItem& got, const Bar& want, const std::string& label) {
    EXPECT_EQ(got.m_nTime, want.time) << label;
    EXPECT_EQ(got.m_nOpen, want.open) << label;
    EXPECT_EQ(got.m_nHigh, want.high) << label;
    EXPECT_EQ(got.m_nLow, want.low) << label;
    EXPECT_EQ(got.m_nClose, want.close) << label;
    EXPECT_EQ(got.m_nVolume, want.volume) << label;
}

const Bar kDay{20240102, 10000, 10500, 9900, 10200, 12345};
const Bar kLots{20240102, 10000, 10500, 9900, 10200, 1234500};

// Each file holds its header and one row of the same bar: open 10.00, high 10.50, low 9.90,
// close 10.20, volume 12345 (股 or 手 as the header says).
TEST(CsvMarket, HeadedDayFilesAreReadByTheirColumnNames) {
    const struct {
        const char* label;
        std::string text;
        const Bar* bar;       // nullptr: the file is refused
        const char* refusal;  // what follows "FILE: " in the log
    } cases[] = {
        {"by position, no header", "20240102,10.00,10.50,9.90,10.20,12345\n", &kDay, nullptr},
        {"by position, its usual header",
         "date,open,high,low,close,volume\n"
         "2024-01-02,10.00,10.50,9.90,10.20,12345\n",
         &kDay, nullptr},
        {"a header that names no known column: by position",
         "a,b,c,d,e,f\n20240102,10.00,10.50,9.90,10.20,12345\n", &kDay, nullptr},
        {"Chinese, close before high, more columns",
         "日期,开盘,收盘,最高,最低,成交量,成交额,振幅\n"
         "2024-01-02,10.00,10.20,10.50,9.90,12345,125000000.0,6.1\n",
         &kDay, nullptr},
        {"English with amount",
         "date,open,high,low,close,volume,amount\n"
         "2024-01-02,10.00,10.50,9.90,10.20,12345,125000000\n",
         &kDay, nullptr},
        {"a code column first, names with 价",
         "股票代码,交易日期,开盘价,最高价,最低价,收盘价,成交量\n"
         "600000,20240102,10.00,10.50,9.90,10.20,12345\n",
         &kDay, nullptr},
        {"reordered, upper case, a BOM, quotes and spaces, CRLF",
         "\xEF\xBB\xBF\"Date\", \"Close\" ,Volume,Open,HIGH,Low\r\n"
         "\"2024-01-02\",10.20,12345,10.00,10.50,9.90\r\n",
         &kDay, nullptr},
        {"the exchange's codes and trade_date, vol",
         "ts_code,trade_date,open,high,low,close,"
         "pre_close,change,pct_chg,vol,amount\n"
         "600000.SH,20240102,10.00,10.50,9.90,"
         "10.20,10.1,0.1,0.99,12345,125000\n",
         &kDay, nullptr},
        {"成交量(手)",
         "日期,开盘,收盘,最高,最低,成交量(手),成交额\n"
         "2024-01-02,10.00,10.20,10.50,9.90,12345,125000000\n",
         &kLots, nullptr},
        {"成交量（手） in full-width brackets",
         "日期,开盘,最高,最低,收盘,成交量（手）\n"
         "2024/1/2,10.00,10.50,9.90,10.20,12345\n",
         &kLots, nullptr},
        {"vol(lots)",
         "date,open,high,low,close,vol(lots)\n"
         "20240102,10.00,10.50,9.90,10.20,12345\n",
         &kLots, nullptr},
        {"volume(股) and prices in 元",
         "date,open(元),high(元),low(元),close(元),volume(股)\n"
         "20240102,10.00,10.50,9.90,10.20,12345\n",
         &kDay, nullptr},
        {"a GBK header",
         Utf8ToAnsi("日期,开盘,收盘,最高,最低,成交量(手)\n") +
             "2024-01-02,10.00,10.20,10.50,9.90,12345\n",
         &kLots, nullptr},
        {"no close column",
         "日期,开盘,最高,最低,成交量,成交额\n"
         "2024-01-02,10.00,10.50,9.90,12345,125000000\n",
         nullptr, "close: the header has no close column (收盘 or close); file refused"},
        {"no volume column", "date,open,high,low,close\n20240102,10.00,10.50,9.90,10.20\n", nullptr,
         "volume: the header has no volume column (成交量 or volume); file refused"},
        {"close named twice",
         "日期,开盘,收盘,最高,最低,收盘价,成交量\n"
         "2024-01-02,10.00,10.20,10.50,9.90,10.20,12345\n",
         nullptr,
         "close: named twice in the header (收盘 in column 3, 收盘价 in column 6); file refused"},
        {"a unit not understood",
         "date,open,high,low,close,volume(万元)\n"
         "20240102,10.00,10.50,9.90,10.20,12345\n",
         nullptr, "volume: unit 万元 not understood (股 or 手); file refused"},
    };
    for (const auto& c : cases) {
        Served served = Serve(c.text, false);
        if (c.bar) {
            ASSERT_EQ(served.bars.size(), 1u) << c.label;
            ExpectBar(served.bars[0], *c.bar, c.label);
            EXPECT_TRUE(served.log.empty()) << c.label << ": " << served.log[0];
        } else {
            EXPECT_TRUE(served.bars.empty()) << c.label;
            ASSERT_EQ(served.log.size(), 1u)
                << c.label << ": said once, when the directory is opened";
            EXPECT_EQ(served.log[0], served.file + ": " + c.refusal) << c.label;
        }
    }
}

// Minute files: a date and a time column, or one column holding both.
TEST(CsvMarket, HeadedMinuteFilesWithDateAndTimeColumns) {
    const Bar first{202401020931, 10000, 10500, 9900, 10200, 300};
    const Bar lots{202401020931, 10000, 10500, 9900, 10200, 30000};
    const struct {
        const char* label;
        const char* text;
        const Bar* bar;
        const char* refusal;
    } cases[] = {
        {"by position", "20240102,09:31,10.00,10.50,9.90,10.20,300\n", &first, nullptr},
        {"date and time, reordered",
         "time,date,close,open,low,high,volume\n"
         "09:31,2024-01-02,10.20,10.00,9.90,10.50,300\n",
         &first, nullptr},
        {"日期 and 时间 with seconds, 手",
         "日期,时间,开盘,收盘,最高,最低,成交量(手)\n"
         "2024-01-02,09:31:00,10.00,10.20,10.50,9.90,300\n",
         &lots, nullptr},
        {"时间 holds the date too",
         "时间,开盘,收盘,最高,最低,成交量,成交额\n"
         "2024-01-02 09:31:00,10.00,10.20,10.50,9.90,300,3060\n",
         &first, nullptr},
        {"a datetime column",
         "datetime,open,high,low,close,volume\n"
         "2024-01-02 09:31,10.00,10.50,9.90,10.20,300\n",
         &first, nullptr},
        {"no time column",
         "date,open,high,low,close,volume\n"
         "20240102,10.00,10.50,9.90,10.20,300\n",
         nullptr, "time: the header has no time column (时间 or time); file refused"},
        {"time named twice",
         "date,time,时间,open,high,low,close,volume\n"
         "20240102,09:31,09:31,10.00,10.50,9.90,10.20,300\n",
         nullptr,
         "time: named twice in the header (time in column 2, 时间 in column 3); file refused"},
    };
    for (const auto& c : cases) {
        Served served = Serve(c.text, true);
        if (c.bar) {
            ASSERT_EQ(served.bars.size(), 1u) << c.label;
            ExpectBar(served.bars[0], *c.bar, c.label);
            EXPECT_TRUE(served.log.empty()) << c.label << ": " << served.log[0];
        } else {
            EXPECT_TRUE(served.bars.empty()) << c.label;
            ASSERT_EQ(served.log.size(), 1u) << c.label;
            EXPECT_EQ(served.log[0], served.file + ": " + c.refusal) << c.label;
        }
    }
}

// Rows of a headed file are refused as those of a file read by position, with the same
// words and line numbers.
TEST(CsvMarket, RowsOfAHeadedFileAreRefusedAsBefore) {
    Served served = Serve(
        "日期,开盘,收盘,最高,最低,成交量(手)\n"
        "2024-01-02,10.00,10.20,10.50,9.90,1\n"
        "2024-01-03,10.00,10.20,9.90,10.50,1\n"
        "2024-01-04,10.00,10.20,10.50\n"
        "2024-13-05,10.00,10.20,10.50,9.90,1\n"
        "2024-01-08,10.00,10.20,10.50,9.90,-1\n",
        false);
    ASSERT_EQ(served.bars.size(), 1u);
    EXPECT_EQ(served.bars[0].m_nVolume, 100);
    const std::vector<std::string> want = {
        served.file + ":3: row refused: high below low",
        served.file + ":4: row refused: too few fields",
        served.file + ":5: row refused: not a date",
        served.file + ":6: row refused: a volume that is not a number of 0 or more",
    };
    EXPECT_EQ(served.log, want);
}

// The parsing itself: a refusal is a CParseError that names the file and the column.
TEST(CsvBars, AHeaderRefusalNamesTheFileAndTheColumn) {
    const struct {
        const char* header;
        bool minutes;
        const char* column;  // nullptr: a layout
        CsvLayout layout;
    } cases[] = {
        {"日期,开盘,收盘,最高,最低,成交量,成交额",
         false,
         nullptr,
         {.m_nDate = 0,
          .m_nTime = -1,
          .m_nOpen = 1,
          .m_nHigh = 3,
          .m_nLow = 4,
          .m_nClose = 2,
          .m_nVolume = 5,
          .m_nVolumeScale = 1,
          .m_nFields = 6,
          .m_bHeaded = true}},
        {"code,volume(手),close,low,high,open,date",
         false,
         nullptr,
         {.m_nDate = 6,
          .m_nTime = -1,
          .m_nOpen = 5,
          .m_nHigh = 4,
          .m_nLow = 3,
          .m_nClose = 2,
          .m_nVolume = 1,
          .m_nVolumeScale = 100,
          .m_nFields = 7,
          .m_bHeaded = true}},
        {"date,time,open,high,low,close,volume",
         false,
         nullptr,
         {.m_nDate = 0,
          .m_nTime = -1,
          .m_nOpen = 2,
          .m_nHigh = 3,
          .m_nLow = 4,
          .m_nClose = 5,
          .m_nVolume = 6,
          .m_nVolumeScale = 1,
          .m_nFields = 7,
          .m_bHeaded = true}},
        {"日期,开盘,收盘,最高,最低", false, "volume", {}},
        {"date,date,open,high,low,close,volume", false, "date", {}},
        {"date,open,high,low,close,volume", true, "time", {}},
        {"date,open(分),high,low,close,volume", false, "open", {}},
    };
    for (const auto& c : cases) {
        CsvLayout layout;
        if (!c.column) {
            ASSERT_TRUE(ReadCsvHeader(c.header, c.minutes, "F.csv", layout)) << c.header;
            EXPECT_EQ(layout.m_nDate, c.layout.m_nDate) << c.header;
            EXPECT_EQ(layout.m_nTime, c.layout.m_nTime) << c.header;
            EXPECT_EQ(layout.m_nOpen, c.layout.m_nOpen) << c.header;
            EXPECT_EQ(layout.m_nHigh, c.layout.m_nHigh) << c.header;
            EXPECT_EQ(layout.m_nLow, c.layout.m_nLow) << c.header;
            EXPECT_EQ(layout.m_nClose, c.layout.m_nClose) << c.header;
            EXPECT_EQ(layout.m_nVolume, c.layout.m_nVolume) << c.header;
            EXPECT_EQ(layout.m_nVolumeScale, c.layout.m_nVolumeScale) << c.header;
            EXPECT_EQ(layout.m_nFields, c.layout.m_nFields) << c.header;
            continue;
        }
        try {
            ReadCsvHeader(c.header, c.minutes, "F.csv", layout);
            ADD_FAILURE() << c.header << ": not refused";
        } catch (const CParseError& e) {
            EXPECT_EQ(e.Where(), "F.csv") << c.header;
            EXPECT_EQ(e.Field(), c.column) << c.header;
        }
    }
    CsvLayout untouched;
    EXPECT_FALSE(ReadCsvHeader("a,b,c", false, "F.csv", untouched)) << "names no known column";
    EXPECT_TRUE(IsCsvHeader("\xEF\xBB\xBF日期,开盘"));
    EXPECT_TRUE(IsCsvHeader(",date,open")) << "an unnamed index column first";
    EXPECT_FALSE(IsCsvHeader("\"2024-01-02\",10"));
    EXPECT_FALSE(IsCsvHeader("600000,20240102,10"));
}

}  // namespace

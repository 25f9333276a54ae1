#pragma once
// The time axis under the panes: which bars get a time label, where the vertical grid
// lines of the panes fall, and the drawing of both. The scan is kept apart from the
// window so that it can be checked with a fixed-width text measure: it sees bar times and
// x positions only through the small source below.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "platform/Gdi.h"

namespace chart {

// One vertical grid position: kind 0 a major boundary (a new year, a new day, a new hour
// of ticks), 1 a minor mark, 2 an intraday trading-session boundary.
struct CAxeGrid {
    int x = 0;
    int kind = 1;
    friend bool operator==(const CAxeGrid&, const CAxeGrid&) = default;
};

// A label placed by the scan: drawn at x + 1, left-aligned. Labels never overlap: each
// starts at least one character's width after the end of the one before.
struct TimeLabel {
    int x = 0;
    std::string text;
};

struct TimeAxisSource {
    int16_t dataType = 4;
    int16_t period = 1;
    int16_t userMinutes = 3;      // the n-minute count of period -1
    int32_t start = 0;            // visible bars [start, end)
    int32_t end = 0;
    int32_t visibleCount = 100;   // slots in the plot (empty ones follow the newest bar)
    int32_t count = 0;            // bars in the layer; [first, count) hold data
    int32_t first = 0;
    std::function<int(int32_t)> indexToX;
    std::function<int32_t(int)> xToIndex;   // clamped into the valid bars
    std::function<int64_t(int32_t)> timeAt; // day yyyymmdd, minute yyyymmddhhmm,
                                            // intraday yymmddhhmm, ticks hhmmss
    // The same times of bars [first, count) as 64-bit numbers in one block, where the bars
    // keep them so (bar i's at times + i * timeStride bytes): the scans go through every
    // visible bar, and read them without a call each. Null: all are asked of timeAt.
    const uint8_t* times = nullptr;
    size_t timeStride = 0;
    // Where a scan of minute bars may stop, when known: the bars of [first, count) whose time
    // is not above 0, whose date is not the bar before's, or that fall on a half hour,
    // ascending (FindMinuteMarks). The bars between two are passed over unread, as the scan
    // passes over them anyway. Null: every bar is read.
    const std::vector<int32_t>* minuteMarks = nullptr;
    // With the minute marks: the bars of [first, count) with a time above 0 whose year is not
    // the bar before's (or that bar has no time), ascending. Zoomed all the way out a date
    // label covers thousands of marks; where a new year begins under it is found among these.
    const std::vector<int32_t>* yearMarks = nullptr;
    std::function<int(const std::string&)> textWidth;
    int charWidth = 7;
    bool showX = true;       // AxeShowX
    bool drawLabels = true;  // day and minute labels
    TradingSessions sessions;  // no sessions: 9:30-11:30, 13:00-15:00
};

struct TimeAxisResult {
    std::vector<CAxeGrid> grid;   // scan order
    std::vector<TimeLabel> labels;
    std::vector<int> ticks;       // tick lines over the band
};

// The scan of the visible bars for the source's data type.
TimeAxisResult ScanTimeAxis(const TimeAxisSource& src);
// The minute marks of the source's bars (see TimeAxisSource::minuteMarks), read once for all
// the scans of the same bars.
std::vector<int32_t> FindMinuteMarks(const TimeAxisSource& src);
// The same marks of bars from `from` on, in place of those `marks` holds from there: marks
// of the bars before it (whose times, and the one before `from`, are as when they were
// found) stay. The year marks (TimeAxisSource::yearMarks) too, where asked for.
void FindMinuteMarksFrom(const TimeAxisSource& src, int32_t from, std::vector<int32_t>& marks,
                         std::vector<int32_t>* yearMarks = nullptr);

// Bars per trading day of a minute period (240 one-minute bars, rounded up).
int BarsPerDay(int16_t period, int16_t userMinutes);
// hhmm of the trading minute with 0-based index m of the day (the minute that ends then).
int SessionMinuteTime(const TradingSessions& sessions, int m);

}  // namespace chart

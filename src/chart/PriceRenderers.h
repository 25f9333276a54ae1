#pragma once
// Drawing of the price series of a chart pane: candles and the other K-line styles, tick
// crosses and volume bars. The routines read bars and the pane's mapping through the small
// interfaces below, so the pane, axis and data layer can change without touching them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "chart/ValueFormat.h"
#include "foundation/CommonColors.h"
#include "platform/Gdi.h"

namespace chart {

// Bars as fixed-size records in one block: what the getters of IBarSource read, for loops
// over many bars without a call per value.
struct BarRecords {
    const uint8_t* base = nullptr;  // bar 0's record; null: there is no such block
    size_t stride = 0;
    size_t open = 0, high = 0, low = 0, close = 0, volume = 0;  // offsets of the f64 fields
    size_t time = 0;                                            // offset of the i64 time
    double Read(int32_t i, size_t field) const {
        double v;
        std::memcpy(&v, base + static_cast<size_t>(i) * stride + field, sizeof v);
        return v;
    }
    int64_t Time(int32_t i) const {
        int64_t t;
        std::memcpy(&t, base + static_cast<size_t>(i) * stride + time, sizeof t);
        return t;
    }
};

// Bars by index, as the chart's data layer serves them.
class IBarSource {
public:
    virtual ~IBarSource() = default;
    virtual double GetOpen(int32_t i) const = 0;
    virtual double GetHigh(int32_t i) const = 0;
    virtual double GetLow(int32_t i) const = 0;
    virtual double GetClose(int32_t i) const = 0;
    virtual double GetVolume(int32_t i) const = 0;
    virtual double GetTime(int32_t i) const = 0;
    virtual double GetAvgPrice(int32_t i) const = 0;
    // What tells the trading days of an intraday series apart; the date part of the time
    // unless the records carry their own day mark.
    virtual int64_t GetDayKey(int32_t i) const { return static_cast<int64_t>(GetTime(i)) / 10000; }
    // Valid bars are [GetFirst, GetLast).
    virtual int32_t GetFirst() const = 0;
    virtual int32_t GetLast() const = 0;
    virtual int16_t GetDataType() const = 0;
    // The valid bars' records in one block, when they are kept so.
    virtual BarRecords GetRecords() const { return {}; }
    // A number that changes whenever a bar's values may have, shared with no other bars ever
    // (with GetFirst, GetLast and GetDataType it names what the bars hold); 0: not known, and
    // nothing is kept under it.
    virtual uint64_t GetStamp() const { return 0; }
};

// The bars' prices and volumes read from their records where there are, else through the
// getters.
class BarReader {
public:
    explicit BarReader(const IBarSource& bars) : m_bars(bars), m_r(bars.GetRecords()), m_first(bars.GetFirst()) {}
    double Open(int32_t i) const { return m_r.base ? m_r.Read(i, m_r.open) : m_bars.GetOpen(i); }
    double High(int32_t i) const { return m_r.base ? m_r.Read(i, m_r.high) : m_bars.GetHigh(i); }
    double Low(int32_t i) const { return m_r.base ? m_r.Read(i, m_r.low) : m_bars.GetLow(i); }
    double Close(int32_t i) const { return m_r.base ? m_r.Read(i, m_r.close) : m_bars.GetClose(i); }
    double Volume(int32_t i) const { return m_r.base ? m_r.Read(i, m_r.volume) : m_bars.GetVolume(i); }
    // As IsFallingBar tells it.
    bool Falling(int32_t i) const {
        const double open = Open(i), close = Close(i);
        if (close < open) return true;
        return close == open && close < (i > m_first ? Close(i - 1) : open);
    }

private:
    const IBarSource& m_bars;
    BarRecords m_r;
    int32_t m_first;
};

// Data types the renderers tell apart.
inline constexpr int16_t kTypeIntraday = 2;
inline constexpr int16_t kTypeMinute = 3;
inline constexpr int16_t kTypeDay = 4;
inline constexpr int16_t kTypeHistoryIntraday = 5;
inline constexpr int16_t kTypeTicks = 13;

// K-line styles (the chart's KLineType).
inline constexpr int kKLineCandles = 1;
inline constexpr int kKLineAmerican = 2;
inline constexpr int kKLinePrice = 3;
inline constexpr int kKLineTower = 5;
inline constexpr int kKLineCompressed = 6;

struct ColumnTable;
struct ColumnKeep;

// What a mapping of values to rows is made of, where the pane knows it (the axis' range,
// rows, type and direction): two mappings with equal keys give every value the same row.
// Not set: not known, and no row mapped under it is kept.
struct ValueRowsKey {
    bool set = false;
    double max = 0, min = 0;
    int top = 0, bottom = 0;
    int type = 0;
    bool flipped = false;
    bool operator==(const ValueRowsKey&) const = default;
};

// An axis range no wider than this maps every value to the middle of its rows.
constexpr double kFlatAxisRange = 0.0001;

// The row at fraction f of the way down rows [top, bottom), kept inside them when clamp is
// set: how an axis turns a value's place between its ends into a row.
inline int FractionRow(double f, int top, int bottom, bool clamp) {
    // Far-off values are kept inside int range before the truncation.
    const double off = std::clamp(f * (bottom - top), -1e9, 1e9);
    int row = top + static_cast<int>(off);
    if (clamp) {
        if (row < top) row = top;
        if (row > bottom - 1) row = bottom - 1;
    }
    return row;
}

// The row of value v on a linear axis over [min, max] whose values take rows [top, bottom)
// (flipped: the least at the top), kept inside them when clamp is set: the axis's own
// mapping (CAxeY::ValueToPixel), inline for the figures that map a value per column.
inline int LinearValueRow(double v, double max, double min, int top, int bottom, bool flipped, bool clamp) {
    const int h = bottom - top;
    const double d = max - min;
    if (h <= 0 || (d >= -kFlatAxisRange && d <= kFlatAxisRange) || !std::isfinite(v)) return (top + bottom) / 2;
    return FractionRow(flipped ? (v - min) / d : (max - v) / d, top, bottom, clamp);
}

// Where a pane puts a bar and a value.
struct PaneMapping {
    CRect rect;                             // the pane's plot rectangle
    int32_t start = 0;                      // visible bars [start, end)
    int32_t end = 0;
    double barWidth = 0;                    // pixels per bar
    std::function<int(int32_t)> indexToX;   // bar index to the x of its centre
    std::function<int(double)> valueToY;    // value to y, clamped into the axis rectangle
    std::function<int(double)> valueToYRaw; // the same without clamping (empty: valueToY)
    ValueRowsKey rowsKey;                   // what valueToY is made of, where known
    ValueFormat values = ValueFormat::Figures(2);  // how the pane's values read as text (Mapping: its axis's)
    // Each bar drawn on its own even where several share a pixel column (the reference the
    // column figures of ColumnFigures.h are held to); otherwise such bars are drawn a column
    // at a time, to the same pixels.
    bool everyBar = false;
    // The pixel columns of bars [start, end) as indexToX groups them, found once for all the
    // figures of a paint (null: each figure finds them).
    const ColumnTable* columns = nullptr;
    // What the pane keeps of its candles and volume bars by column from paint to paint
    // (null: nothing is kept; ColumnFigures.h).
    ColumnKeep* keep = nullptr;
    // valueToY is LinearValueRow over rowsKey, clamped: Y maps without the call through it.
    bool linearRows = false;
    int RawY(double v) const { return valueToYRaw ? valueToYRaw(v) : valueToY(v); }
    int Y(double v) const {
        return linearRows ? LinearValueRow(v, rowsKey.max, rowsKey.min, rowsKey.top, rowsKey.bottom, rowsKey.flipped, true)
                          : valueToY(v);
    }
};

struct PriceStyle {
    const CommonColorTable* colors = nullptr;
    int penWidth = 1;                       // the chart pen width setting
    COLORREF Color(int key) const { return (*colors)[key]; }
};

// Half-width of a candle body; 0 (narrow bars) means high-low lines only.
inline int BodyHalfWidth(double barWidth) {
    return barWidth > 0 ? static_cast<int>(barWidth / 2.75) : 0;
}

// Rising or falling as the K-line colours it: a doji takes the direction from the previous
// close (bar first's own open at the start of the data).
bool IsFallingBar(const IBarSource& bars, int32_t i);

// A body filled in the fall brush, or outlined in the rise colour: a one-pixel frame, or
// with a wider chart pen four lines of that pen (left to the pixel above the top).
void DrawBody(CDC& dc, const CRect& body, bool falling, CBrush& fallBrush, CBrush& riseBrush,
              CPen& risePen, int penWidth);

// The rectangles one candle is drawn from (pixel coordinates, right/bottom exclusive as
// the CDC fills them). With a zero half-width the body is empty and upperWick spans
// high to low.
struct CandleGeometry {
    bool falling = false;
    bool hasBody = false;
    CRect body;                             // filled
    CPoint upperWick[2];                    // line from, to (the end point not drawn)
    CPoint lowerWick[2];
};
CandleGeometry CandleAt(const IBarSource& bars, const PaneMapping& map, int32_t i);

void DrawCandles(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st);
void DrawAmericanLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                      const PriceStyle& st);
void DrawPriceLine(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st);
// averageVolume: of the visible bars; bodies scale with volume when it is above 0.
void DrawCompressedLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                        const PriceStyle& st, double averageVolume);
void DrawTicks(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st);
// map.valueToY maps volumes here (the volume pane's axis).
void DrawVolumeBars(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                    const PriceStyle& st);

// The intraday price line (mode kIntradayPrice: closes, with the half-transparent gradient
// area under it) or the average line (kIntradayAverage). A new trading day starts a new,
// unconnected segment.
inline constexpr int kIntradayPrice = 0;
inline constexpr int kIntradayAverage = 1006;
void DrawIntradayLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                      const PriceStyle& st, COLORREF color, int penWidth, int mode);

// Picks the routine for the data type and K-line style: intraday data draws its price line
// and area, then its average line; ticks draw crosses; other data the K-line style.
void DrawPriceSeries(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                     const PriceStyle& st, int kLineType, double averageVolume,
                     bool hasIndicator = false);

}  // namespace chart

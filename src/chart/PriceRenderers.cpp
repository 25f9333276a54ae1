/*
 * Draws a pane's price series in each chart style: candles, American bars, a close line,
 * compressed candles whose width follows volume, tick crosses, volume bars, and intraday price and
 * average lines with a gradient-filled area under the price. DrawPriceSeries picks the drawer from
 * the data type and the k-line type. Each drawer clamps to bars both visible and loaded through
 * RangeOf, and most select their pen through PenScope so that the caller's pen comes back. When a
 * bar is narrower than a pixel, candles and volume are drawn a column at a time, reusing the
 * columns kept in map.keep from earlier paints when its source has a nonzero revision.
 */
#include "chart/PriceRenderers.h"

#include "chart/ColumnFigures.h"
#include "platform/Graphics.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace chart {
namespace {

namespace CC = CommonColor;

// Bars that are both visible and loaded.
struct DrawRange {
    // from is inclusive and to is exclusive; to <= from means there is nothing to draw.
    int32_t from;
    int32_t to;
};
DrawRange RangeOf(const IBarSource& bars, const PaneMapping& map) {
    // from is the later of the first visible and the first loaded index; to is the earlier of the
    // visible end and the loaded end.
    return {std::max(map.start, bars.GetFirst()), std::min(map.end, bars.GetLast())};
}

// Selects a pen for the life of a call and puts the previous one back.
class PenScope {
public:
    // Remembers the pen that was selected before, and the destructor selects it back, so pens
    // switched in between do not leak out of the call.
    PenScope(CDC& dc, CPen& pen) : m_dc(dc), m_old(dc.SelectObject(&pen)) {}
    ~PenScope() { m_dc.SelectObject(m_old); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC& m_dc;
    CPen* m_old;
};

// Leaves the given pen selected; the enclosing PenScope restores the caller's pen.
void Line(CDC& dc, CPen& pen, CPoint a, CPoint b) {
    dc.SelectObject(&pen);
    dc.MoveTo(a);
    dc.LineTo(b);
}

}  // namespace

// Falling bodies are filled. Rising bodies stay hollow: a 1-pixel pen frames them with the rise
// brush, and a wider pen traces the four sides with risePen, ending one row above the top because
// LineTo leaves out its last pixel. The wider path leaves risePen selected.
void DrawBody(CDC& dc, const CRect& body, bool falling, CBrush& fallBrush, CBrush& riseBrush,
              CPen& risePen, int penWidth) {
    if (falling) {
        dc.FillRect(&body, &fallBrush);
    } else if (penWidth == 1) {
        dc.FrameRect(&body, &riseBrush);
    } else {
        dc.SelectObject(&risePen);
        dc.MoveTo(body.left, body.top);
        dc.LineTo(body.right, body.top);
        dc.LineTo(body.right, body.bottom);
        dc.LineTo(body.left, body.bottom);
        dc.LineTo(body.left, body.top - 1);
    }
}

bool IsFallingBar(const IBarSource& bars, int32_t i) { return BarReader(bars).Falling(i); }

// Gives the pixel geometry of bar i. Its body spans x - w to x + w + 1 across and runs from the
// upper of open and close to one row below the lower, with right and bottom exclusive.
CandleGeometry CandleAt(const IBarSource& bars, const PaneMapping& map, int32_t i) {
    CandleGeometry g;
    g.falling = IsFallingBar(bars, i);
    int x = map.indexToX(i);
    int w = BodyHalfWidth(map.barWidth);
    int yOpen = map.valueToY(bars.GetOpen(i));
    int yHigh = map.valueToY(bars.GetHigh(i));
    int yLow = map.valueToY(bars.GetLow(i));
    int yClose = map.valueToY(bars.GetClose(i));
    // With no half width, the candle is a single high-to-low line in upperWick. lowerWick
    // collapses to a point and hasBody stays false, so DrawCandles draws only the first wick.
    if (w == 0) {
        g.upperWick[0] = CPoint(x, yHigh);
        g.upperWick[1] = CPoint(x, yLow);
        g.lowerWick[0] = g.lowerWick[1] = CPoint(x, yLow);
        return g;
    }
    g.hasBody = true;
    // For example, w 2 at x 100 with open at y 40 and close at y 50 gives the body left 98, top
    // 40, right 103, bottom 51.
    g.body = CRect(x - w, std::min(yOpen, yClose), x + w + 1, std::max(yOpen, yClose) + 1);
    // A falling bar opens at the top of its body, a rising one closes there.
    int yTop = g.falling ? yOpen : yClose;
    int yBottom = g.falling ? yClose : yOpen;
    g.upperWick[0] = CPoint(x, yTop);
    g.upperWick[1] = CPoint(x, yHigh);
    g.lowerWick[0] = CPoint(x, yBottom);
    g.lowerWick[1] = CPoint(x, yLow);
    return g;
}

namespace {
// Candles without bodies, a column at a time: each a line from high to low in its colour,
// later ones over earlier ones.
void DrawCandleColumns(CDC& dc, const IBarSource& bars, const PaneMapping& map, int32_t from,
                       int32_t to, CPen& risePen, CPen& fallPen) {
    const BarReader read(bars);
    ColumnRuns runs;
    KnownRows known;
    ColumnLines lines;
    int x = 0;
    bool ready = false;
    KeptColumns* rowsTo = nullptr;  // the kept columns that take the runs painted
    // Each run that the column walk paints goes into the line list, and also into the kept rows
    // while a kept column is being mapped again.
    auto paint = [&](int top, int bottom, int c) {
        lines.Add(x, top, bottom, c);
        if (rowsTo) rowsTo->AddRow(top, bottom, c);
    };
    // the column's bars are given last first
    auto bar = [&](double high, double low, int colour) {
        // Once ready, a bar whose high and low are both rows already met is skipped.
        if (ready && known.Holds(high) && known.Holds(low)) return;
        const int yHigh = map.Y(high), yLow = map.Y(low);
        known.Add(high, yHigh);
        known.Add(low, yLow);
        // Hands the bar's row span to runs, which calls paint for what it lays under the runs
        // already there. ready then records whether the runs cover everything from the lowest to
        // the highest known row.
        runs.Under(std::min(yHigh, yLow), std::max(yHigh, yLow), colour, paint);
        ready = known.Any() && runs.Covers(known.RowMin(), known.RowMax());
    };
    auto start = [&](int columnX) {
        // Per-column state is cleared so that one column's rows never hide bars in the next.
        x = columnX;
        runs.Reset();
        known.Reset();
        ready = false;
    };
    // The kept path is taken only when map.keep exists and its source revision is nonzero;
    // otherwise every bar in range is read.
    if (ColumnKeep* keep = map.keep; keep && keep->source.revision != 0) {
        KeptColumns& kept = keep->candles;
        // Update reads bars through the high/low and falling lambdas, and the count it returns is
        // added to keep->found.
        const size_t found = kept.Update(
            keep->source, map, from, to, bars.GetFirst(), bars.GetDataType(),
            [&](int32_t i) { return std::pair<double, double>(read.High(i), read.Low(i)); },
            [&](int32_t i) { return read.Falling(i) ? 1 : 0; });
        keep->found += found;
        // (about as many runs as the last paint drew)
        for (std::vector<POINT>& ends : lines.ends) ends.reserve(2 * kept.RunsKept());
        // A column kept leaves under the same mapping the runs it left: zoomed out, a new
        // quote maps the newest column or two and takes the rest as they were.
        kept.SettleRows(map.rowsKey, kept.Columns() - found);
        // From here on, paint also records runs into kept for any column mapped again below.
        rowsTo = &kept;
        size_t k = 0;
        ForEachColumn(map, from, to, [&](int columnX, int32_t, int32_t) {
            const KeptColumns::Run *r = nullptr, *rEnd = nullptr;
            // A column whose rows are kept redraws those runs without touching bars. Any other
            // column replays its kept bars through bar, and keep->mapped counts it.
            if (kept.RowsOf(k, r, rEnd)) {
                for (; r != rEnd; ++r) lines.Add(columnX, r->top, r->bottom, r->colour);
            } else {
                start(columnX);
                kept.BeginRows();
                ++keep->mapped;
                for (const KeptBar* b = kept.Begin(k); b != kept.End(k); ++b) bar(b->a, b->b, b->colour);
            }
            ++k;
        });
    } else {
        ForEachColumn(map, from, to, [&](int columnX, int32_t first, int32_t end) {
            start(columnX);
            // Bars are walked newest first, so a later bar lies over an earlier one in the same
            // column.
            for (int32_t i = end - 1; i >= first; --i) {
                // a bar both of whose ends are among those met leaves nothing: not read further
                const double high = read.High(i), low = read.Low(i);
                if (ready && known.Holds(high) && known.Holds(low)) continue;
                bar(high, low, read.Falling(i) ? 1 : 0);
            }
        });
    }
    // All collected runs are drawn in one pass, using the rise pen for colour 0 and the fall pen
    // for colour 1.
    lines.Draw(dc, risePen, fallPen);
    // where drawing bar by bar leaves the pen
    dc.MoveTo(map.indexToX(to - 1), map.valueToY(bars.GetLow(to - 1)));
}
}  // namespace

void DrawCandles(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st) {
    CPen fallPen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_Fall));
    CPen risePen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_Rise));
    CBrush fallBrush(st.Color(CC::uniPic_Fall));
    CBrush riseBrush(st.Color(CC::uniPic_Rise));
    // risePen is selected first so that PenScope records the caller's pen; Line switches pens
    // freely after that.
    PenScope keep(dc, risePen);
    auto [from, to] = RangeOf(bars, map);
    // Column drawing needs all four conditions: a column-drawing map, a 1-pixel pen, no body half
    // width and at least one bar. Otherwise each candle is drawn on its own.
    if (DrawsByColumn(map) && st.penWidth == 1 && BodyHalfWidth(map.barWidth) == 0 && from < to) {
        DrawCandleColumns(dc, bars, map, from, to, risePen, fallPen);
        return;
    }
    for (int32_t i = from; i < to; ++i) {
        CandleGeometry g = CandleAt(bars, map, i);
        CPen& pen = g.falling ? fallPen : risePen;
        // Here bodies are filled in both directions, unlike in DrawBody. The lower wick is drawn
        // only when there is a body, because without one the upper wick already spans high to low.
        if (g.hasBody) dc.FillRect(&g.body, g.falling ? &fallBrush : &riseBrush);
        Line(dc, pen, g.upperWick[0], g.upperWick[1]);
        if (g.hasBody) Line(dc, pen, g.lowerWick[0], g.lowerWick[1]);
    }
}

void DrawAmericanLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                      const PriceStyle& st) {
    CPen pen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_OtherPeriod));
    PenScope keep(dc, pen);
    // A bar width of 7 gives a close tick of 3 pixels (7 * 0.5, truncated); a negative width gives
    // no tick.
    int tick = static_cast<int>(std::max(0.0, map.barWidth) * 0.5);
    auto [from, to] = RangeOf(bars, map);
    for (int32_t i = from; i < to; ++i) {
        int x = map.indexToX(i);
        int yHigh = map.valueToY(bars.GetHigh(i));
        int yLow = map.valueToY(bars.GetLow(i));
        int yClose = map.valueToY(bars.GetClose(i));
        // The line runs from the lower point to one row past the upper one, because LineTo leaves
        // out its end pixel.
        dc.MoveTo(x, std::max(yHigh, yLow));
        dc.LineTo(x, std::min(yHigh, yLow) - 1);
        dc.MoveTo(x, yClose);
        dc.LineTo(x + tick, yClose);
    }
}

void DrawPriceLine(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st) {
    auto [from, to] = RangeOf(bars, map);
    // Returns before reserving or drawing when no bar is in range.
    if (to <= from) return;
    std::vector<POINT> pts;
    pts.reserve(static_cast<size_t>(to - from));
    for (int32_t i = from; i < to; ++i)
        pts.push_back(CPoint(map.indexToX(i), map.valueToY(bars.GetClose(i))));
    CPen pen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_OtherPeriod));
    PenScope keep(dc, pen);
    dc.Polyline(pts.data(), static_cast<int>(pts.size()));
}

void DrawCompressedLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                        const PriceStyle& st, double averageVolume) {
    CPen fallPen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_Fall));
    CPen risePen(PS_SOLID, st.penWidth, st.Color(CC::uniPic_Rise));
    CBrush fallBrush(st.Color(CC::uniPic_Fall));
    CBrush riseBrush(st.Color(CC::uniPic_Rise));
    PenScope keep(dc, risePen);
    int w = BodyHalfWidth(map.barWidth);
    auto [from, to] = RangeOf(bars, map);
    for (int32_t i = from; i < to; ++i) {
        int hw = w;
        // The body half width scales with volume over the average: half width 4 with twice the
        // average volume gives 8, truncated toward zero. An average of zero or less keeps the
        // plain width.
        if (averageVolume > 0) hw = static_cast<int>(w * bars.GetVolume(i) / averageVolume);
        int x = map.indexToX(i);
        int yOpen = map.valueToY(bars.GetOpen(i));
        int yHigh = map.valueToY(bars.GetHigh(i));
        int yLow = map.valueToY(bars.GetLow(i));
        int yClose = map.valueToY(bars.GetClose(i));
        CRect body(x - hw, std::min(yOpen, yClose), x + hw + 1, std::max(yOpen, yClose) + 1);
        // The direction comes straight from open and close here, not through IsFallingBar.
        bool falling = bars.GetOpen(i) > bars.GetClose(i);
        DrawBody(dc, body, falling, fallBrush, riseBrush, risePen, st.penWidth);
        CPen& pen = falling ? fallPen : risePen;
        // The upper wick starts at the close and the lower at the open, whatever the bar's
        // direction.
        Line(dc, pen, CPoint(x, yClose), CPoint(x, yHigh));
        Line(dc, pen, CPoint(x, yOpen), CPoint(x, yLow));
    }
}

void DrawTicks(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st) {
    CPen pen(PS_SOLID, 1, st.Color(CC::uniPic_OtherPeriod));
    PenScope keep(dc, pen);
    // The arms of each cross reach a pixels each way, and a is at least 1. The ends are pushed one
    // pixel further because LineTo leaves out the last one.
    int a = std::max(1, BodyHalfWidth(map.barWidth));
    auto [from, to] = RangeOf(bars, map);
    for (int32_t i = from; i < to; ++i) {
        int x = map.indexToX(i);
        int y = map.valueToY(bars.GetClose(i));
        dc.MoveTo(x - a, y - a);
        dc.LineTo(x + a + 1, y + a + 1);
        dc.MoveTo(x - a, y + a);
        dc.LineTo(x + a + 1, y - a - 1);
    }
}

void DrawVolumeBars(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                    const PriceStyle& st) {
    int16_t type = bars.GetDataType();
    // Intraday volume uses the plain rise and fall colours, and its bars are one pixel wide (h 0).
    bool intraday = type == kTypeIntraday || type == kTypeHistoryIntraday;
    CBrush riseBrush(st.Color(intraday ? CC::uniRise : CC::uniPic_Rise));
    CBrush fallBrush(st.Color(intraday ? CC::uniFall : CC::uniPic_Fall));
    int h = intraday ? 0 : BodyHalfWidth(map.barWidth);
    // y0 is the row of zero volume, the base of every bar.
    int y0 = map.valueToY(0);
    bool first = true;
    double lastClose = 0;
    // Plain variables: the column walk's lambdas capture them.
    const DrawRange range = RangeOf(bars, map);
    const int32_t from = range.from, to = range.to;
    if (DrawsByColumn(map) && h == 0) {
        // A column at a time: the bars all stand on y0, a later one over an earlier one.
        const BarReader read(bars);
        ColumnRuns runs;
        KnownRows known;
        ColumnLines lines;
        auto falling = [&](int32_t i) {
            if (!intraday) return read.Falling(i);
            // An intraday bar falls when its close is below the previous bar's close; the first
            // bar in range counts as rising, as in the bar-by-bar loop below.
            return i > from && bars.GetClose(i) < bars.GetClose(i - 1);
        };
        int x = 0;
        bool ready = false;
        auto paint = [&](int top, int bottom, int c) { lines.Add(x, top, bottom, c); };
        auto start = [&](int columnX) {
            x = columnX;
            runs.Reset();
            known.Reset();
            // Zero's row is known from the start, so a column is ready only once the runs cover
            // from its highest bar down to y0.
            known.Add(0, y0);
            ready = false;
        };
        // the column's bars are given last first
        auto bar = [&](double volume, int colour) {
            int top = map.Y(volume);
            known.Add(volume, top);
            // A nonzero volume that maps onto y0 is lifted one row so that it still shows.
            if (top == y0 && volume > 0) --top;
            runs.Under(std::min(top, y0), std::max(top, y0), colour, paint);
            // (a bar a row high is lifted above y0: rows above it must be covered)
            ready = known.RowMin() < y0 && runs.Covers(known.RowMin(), known.RowMax());
        };
        KeptColumns* kept = nullptr;
        if (ColumnKeep* keep = map.keep; keep && keep->source.revision != 0) {
            kept = &keep->volume;
            keep->found += kept->Update(
                keep->source, map, from, to, bars.GetFirst(), type,
                [&](int32_t i) { return std::pair<double, double>(read.Volume(i), 0); },
                [&](int32_t i) { return falling(i) ? 1 : 0; });
            // Kept bars are those the later ones' values do not hide; a later one hides the
            // rows of a bar a row high only where greater volumes stand higher, as they do
            // unless the axis is upside down.
            if (map.valueToY(kept->HighestA()) > y0) kept = nullptr;
        }
        if (kept) {
            size_t k = 0;
            ForEachColumn(map, from, to, [&](int columnX, int32_t, int32_t) {
                start(columnX);
                for (const KeptBar* b = kept->Begin(k); b != kept->End(k); ++b)
                    if (!(ready && known.Holds(b->a))) bar(b->a, b->colour);
                ++k;
            });
        } else {
            ForEachColumn(map, from, to, [&](int columnX, int32_t firstBar, int32_t end) {
                start(columnX);
                for (int32_t i = end - 1; i >= firstBar; --i) {
                    const double volume = read.Volume(i);
                    if (!(ready && known.Holds(volume))) bar(volume, falling(i) ? 1 : 0);
                }
            });
        }
        // The pens are made only now, because both walks only collected runs.
        CPen risePen(PS_SOLID, 1, st.Color(intraday ? CC::uniRise : CC::uniPic_Rise));
        CPen fallPen(PS_SOLID, 1, st.Color(intraday ? CC::uniFall : CC::uniPic_Fall));
        PenScope keep(dc, risePen);
        lines.Draw(dc, risePen, fallPen);
        return;
    }
    for (int32_t i = from; i < to; ++i) {
        double volume = bars.GetVolume(i);
        int top = map.valueToY(volume);
        if (top == y0 && volume > 0) --top;
        int x = map.indexToX(i);
        // The bottom is exclusive, so the rect ends on the row above y0. For example, y0 200, top
        // 150, x 50 and h 2 give 48, 150, 53, 200. A rect of zero height is not drawn.
        CRect rc(x - h, std::min(top, y0), x + h + 1, std::max(top, y0));
        if (intraday) {
            double close = bars.GetClose(i);
            // The first bar in range is rising; each later one rises when its close is at least
            // the previous close.
            bool rising = first || close >= lastClose;
            first = false;
            lastClose = close;
            if (rc.Height() > 0) dc.FillRect(&rc, rising ? &riseBrush : &fallBrush);
        } else if (rc.Height() > 0) {
            // Other data fills falling bars and frames rising ones.
            if (IsFallingBar(bars, i))
                dc.FillRect(&rc, &fallBrush);
            else
                dc.FrameRect(&rc, &riseBrush);
        }
    }
}

void DrawIntradayLine(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                      const PriceStyle& st, COLORREF color, int penWidth, int mode) {
    auto [from, to] = RangeOf(bars, map);
    std::vector<PointF> area;
    area.reserve(static_cast<size_t>(std::max(0, to - from)) + 2);
    // The area polygon starts at the pane's bottom-left corner, follows each line point one row
    // lower and closes at the bottom-right corner.
    area.push_back({static_cast<float>(map.rect.left), static_cast<float>(map.rect.bottom)});
    {
        CPen pen(PS_SOLID, penWidth, color);
        PenScope keep(dc, pen);
        for (int32_t i = from; i < to; ++i) {
            double v = mode == kIntradayAverage ? bars.GetAvgPrice(i) : bars.GetClose(i);
            int x = map.indexToX(i);
            int y = map.valueToY(v);
            // A bar whose day key differs from the previous one starts a new segment, so separate
            // days are never joined by a line.
            bool newDay = i == from || bars.GetDayKey(i) != bars.GetDayKey(i - 1);
            if (newDay) {
                // A lone newest bar would draw nothing as a line of no length.
                if (i == to - 1)
                    dc.SetPixel(x, y, color);
                else
                    dc.MoveTo(x, y);
            } else {
                dc.LineTo(x, y);
            }
            area.push_back({static_cast<float>(x), static_cast<float>(y + 1)});
        }
    }
    area.push_back({static_cast<float>(map.rect.right), static_cast<float>(map.rect.bottom)});
    // Only the price line gets the fill, and only when bars exist; the average line returns here.
    if (mode != kIntradayPrice || to <= from) return;
    CGraphics g(&dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    CGraphicsPath path;
    path.AddPolygon(area.data(), static_cast<int>(area.size()));
    // The gradient runs vertically from the pane's top to its bottom, between the two
    // current-picture background colours.
    g.FillPathGradient(path,
                       {static_cast<float>(map.rect.left), static_cast<float>(map.rect.top)},
                       {static_cast<float>(map.rect.left), static_cast<float>(map.rect.bottom)},
                       ArgbFromColorref(st.Color(CC::uniPic_CurPicBack_Begin), 128),
                       ArgbFromColorref(st.Color(CC::uniPic_CurPicBack_End), 128));
}

void DrawPriceSeries(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                     const PriceStyle& st, int kLineType, double averageVolume,
                     bool hasIndicator) {
    int16_t type = bars.GetDataType();
    if (type == kTypeIntraday || type == kTypeHistoryIntraday) {
        // Heavier when an indicator's lines share the pane, so the price stands out.
        DrawIntradayLine(dc, bars, map, st, st.Color(CC::uniPic_CurPic_Price),
                         hasIndicator ? 2 : 1, kIntradayPrice);
        DrawIntradayLine(dc, bars, map, st, st.Color(CC::uniPic_CurPic_AvePrice), 1,
                         kIntradayAverage);
        return;
    }
    // Tick data always draws crosses whatever the k-line type, and an unrecognised k-line type
    // falls through to candles.
    if (type == kTypeTicks)
        DrawTicks(dc, bars, map, st);
    else if (kLineType == kKLineAmerican)
        DrawAmericanLine(dc, bars, map, st);
    else if (kLineType == kKLinePrice)
        DrawPriceLine(dc, bars, map, st);
    else if (kLineType == kKLineCompressed)
        DrawCompressedLine(dc, bars, map, st, averageVolume);
    else
        DrawCandles(dc, bars, map, st);
}

}  // namespace chart

#include "chart/IndicatorLines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

#include "chart/ColumnFigures.h"
#include "chart/LayerBars.h"
#include "ui/draw/DrawHelpers.h"

namespace chart {
namespace {

namespace CC = CommonColor;

bool IsIntradayType(int16_t type) {
    return type == kTypeIntraday || type == kTypeHistoryIntraday;
}

struct Point {
    int32_t bar;  // the data bar (the value's index)
    int x, y;
    double value;
};

// Polyline styles 1, 10 and 11: a trading day of intraday data is a segment of its own.
// The lines go to the context in one batch, as MoveTo and LineTo would draw them one by
// one.
void DrawPolyline(CDC& dc, const IBarSource& bars, const IndicatorPane& pane,
                  const std::vector<Point>& pts, int32_t lastVisible, int topShift,
                  COLORREF color) {
    const bool intraday = IsIntradayType(bars.GetDataType());
    std::vector<POINT> ends;
    ends.reserve(pts.size() * 2);
    POINT cur = dc.GetCurrentPosition();
    auto flush = [&] {
        if (!ends.empty()) dc.DrawSegments(ends.data(), static_cast<int>(ends.size() / 2));
        ends.clear();
    };
    for (size_t k = 0; k < pts.size(); ++k) {
        Point p = pts[k];
        if (p.y <= pane.map.rect.top) p.y += topShift;
        bool start = k == 0 ||
                     (intraday && bars.GetDayKey(p.bar) != bars.GetDayKey(pts[k - 1].bar));
        const POINT at{p.x, p.y};
        if (!start) {
            ends.push_back(cur);
            ends.push_back(at);
            cur = at;
        } else if (p.bar == lastVisible) {
            flush();
            dc.SetPixel(p.x, p.y, color);
        } else {
            cur = at;
        }
    }
    flush();
    dc.MoveTo(cur.x, cur.y);
}

void DrawLine(CDC& dc, const IBarSource& bars, const IndicatorPane& pane, const PriceStyle& st,
              const CIndicatorExp& line, const std::vector<Point>& pts, int32_t lastVisible,
              COLORREF color) {
    const int thick = line.GetThick(1);
    const int w = BodyHalfWidth(pane.map.barWidth);
    CPen* old = nullptr;
    auto use = [&](CPen& pen) {
        CPen* prev = dc.SelectObject(&pen);
        if (!old) old = prev;
    };
    CPen pen(PS_SOLID, thick, color);
    switch (line.m_nStyle) {
    case CIndicatorExp::kLine:
        use(pen);
        DrawPolyline(dc, bars, pane, pts, lastVisible, thick / 2 + 1, color);
        break;
    case CIndicatorExp::kDotLine:
    case CIndicatorExp::kDashLine: {
        CPen styled(line.m_nStyle == CIndicatorExp::kDotLine ? PS_DOT : PS_DASH, 1, color);
        use(styled);
        DrawPolyline(dc, bars, pane, pts, lastVisible, 1, color);
        dc.SelectObject(old);
        return;
    }
    case CIndicatorExp::kVolStick: {
        const bool intraday = IsIntradayType(bars.GetDataType());
        CPen risePen(PS_SOLID, st.penWidth, st.Color(intraday ? CC::uniRise : CC::uniPic_Rise));
        CPen fallPen(PS_SOLID, st.penWidth, st.Color(intraday ? CC::uniFall : CC::uniPic_Fall));
        CBrush riseBrush(st.Color(CC::uniPic_Rise)), fallBrush(st.Color(CC::uniPic_Fall));
        use(risePen);
        const int y0 = pane.priceZeroY;
        bool first = true;
        double lastClose = 0;
        for (const Point& p : pts) {
            bool falling;
            if (intraday) {
                double close = bars.GetClose(p.bar);
                falling = !first && close < lastClose;
                first = false;
                lastClose = close;
            } else {
                falling = IsFallingBar(bars, p.bar);
            }
            if (intraday || w < 1) {
                dc.SelectObject(falling ? &fallPen : &risePen);
                dc.MoveTo(p.x, y0);
                dc.LineTo(p.x, p.y);
                continue;
            }
            CRect body(p.x - w, std::min(p.y, y0), p.x + w + 1, std::max(p.y, y0));
            DrawBody(dc, body, falling, fallBrush, riseBrush, risePen, st.penWidth);
        }
        break;
    }
    case CIndicatorExp::kColorStick: {
        CPen risePen(PS_SOLID, thick, st.Color(CC::uniRise));
        CPen fallPen(PS_SOLID, thick, st.Color(CC::uniFall));
        use(risePen);
        for (const Point& p : pts) {
            dc.SelectObject(p.value > 0 ? &risePen : &fallPen);
            dc.MoveTo(p.x, p.y);
            dc.LineTo(p.x, pane.indicatorZeroY);
        }
        break;
    }
    case CIndicatorExp::kStick:
    case CIndicatorExp::kLineStick:
        use(pen);
        for (size_t k = 0; k < pts.size(); ++k) {
            const Point& p = pts[k];
            if (line.m_nStyle == CIndicatorExp::kLineStick && k > 0) {
                dc.MoveTo(pts[k - 1].x, pts[k - 1].y);
                dc.LineTo(p.x, p.y);
            }
            dc.MoveTo(p.x, p.y);
            dc.LineTo(p.x, pane.priceZeroY);
        }
        break;
    case CIndicatorExp::kCircleDot: {
        CPen ring(PS_SOLID, std::max(0, thick - 1), color);
        use(ring);
        CBrush* oldBrush = dc.GetCurrentBrush();
        dc.SelectStockObject(NULL_BRUSH);
        for (const Point& p : pts) dc.Ellipse(p.x - 2, p.y - 2, p.x + 3, p.y + 3);
        if (oldBrush) dc.SelectObject(oldBrush);
        dc.SelectObject(old);
        return;
    }
    case CIndicatorExp::kPointDot: {
        CPen thin(PS_SOLID, 1, color);
        CBrush fill(color);
        use(thin);
        CBrush* oldBrush = dc.SelectObject(&fill);
        for (const Point& p : pts) dc.Ellipse(p.x - thick, p.y - thick, p.x + thick, p.y + thick);
        dc.SelectObject(oldBrush);
        dc.SelectObject(old);
        return;
    }
    case CIndicatorExp::kCrossDot:
        use(pen);
        for (const Point& p : pts) {
            dc.MoveTo(p.x - 2, p.y - 2);
            dc.LineTo(p.x + 3, p.y + 3);
            dc.MoveTo(p.x - 2, p.y + 2);
            dc.LineTo(p.x + 3, p.y - 3);
        }
        break;
    case CIndicatorExp::kColorBar: {
        CPen risePen(PS_SOLID, thick, st.Color(CC::uniRise));
        CPen fallPen(PS_SOLID, thick, st.Color(CC::uniFall));
        use(risePen);
        const int y0 = pane.indicatorZeroY;
        const COLORREF partner = ~st.Color(CC::uniBackGround) & 0xFFFFFF;
        for (const Point& p : pts) {
            int y = p.y;
            // Keep a tiny value visible instead of letting it vanish into the baseline.
            if (y == y0 && std::fabs(p.value) > 0.000001) y += p.value > 0 ? -1 : 1;
            if (w < 2) {
                dc.SelectObject(p.value > 0 ? &risePen : &fallPen);
                dc.MoveTo(p.x, y);
                dc.LineTo(p.x, y0);
            } else {
                CRect rc(p.x - w, std::min(y, y0), p.x + w + 1, std::max(y, y0));
                FillGradient3(&dc, st.Color(p.value > 0 ? CC::uniPic_Rise : CC::uniPic_Fall), rc,
                              partner);
            }
        }
        break;
    }
    default:
        break;
    }
    if (old) dc.SelectObject(old);
}

// What DrawLineByColumn found of a line's columns, in values (each column's summary, or that
// it must be drawn point by point), kept under the line's values revision and stamp: after a
// change only the columns from the first changed value are summarized again, and every paint
// maps the summaries to rows (the axis may have moved). A column serves again only for the
// very same bars [d0, d1) and shift; a line's entry is found by its stamp, never by where
// the line lies, so another line (another binding, period or security) finds none.
struct LineColumns {
    struct Column {
        int32_t d0, d1;
        ColumnSummary s;
        bool ok;
        uint32_t stepsBegin = 0, stepsEnd = 0;  // volume sticks: the column's steps
    };
    // A volume stick that reaches above every later one of its column, and its colour.
    struct Step {
        double value;
        int colour;
    };
    uint64_t revision = 0, stamp = 0;
    int kind = 0, shift = 0;
    // volume sticks: the bars their colours were read from
    uint64_t barsRevision = 0, barsStamp = 0;
    int32_t barsFirst = 0;
    uint64_t lastUse = 0;
    std::vector<Column> columns;
    std::vector<Step> steps;
};

// The layer behind bars, when they are a layer's: what vouches for the bars' colours.
const PicDataLayer* LayerOf(const IBarSource& bars) {
    const auto* layerBars = dynamic_cast<const LayerBars*>(&bars);
    return layerBars ? layerBars->GetLayer() : nullptr;
}

constexpr size_t kKeptLines = 64;  // lines of every pane of the charts open, and more
std::atomic<bool> g_keepLineColumns{true};
thread_local std::vector<LineColumns> t_keptLines;
thread_local uint64_t t_uses = 0;
thread_local int t_columnsSummarized = 0;

// The columns of one line for one paint: Get(k, d0, d1, ...) gives column k, from what was
// kept when its bars are the same and its values unchanged.
class KeptColumns {
public:
    // bars: for volume sticks (kind 4), whose colours go by their bars.
    KeptColumns(const CIndicatorExp& line, int kind, int shift, const IBarSource* bars = nullptr) {
        if (!g_keepLineColumns.load(std::memory_order_relaxed) || line.GetValuesStamp() == 0) return;
        const PicDataLayer* layer = bars ? LayerOf(*bars) : nullptr;
        if (bars && (!layer || layer->GetItemsStamp() == 0)) return;
        LineColumns* found = nullptr;
        for (LineColumns& e : t_keptLines)
            if (e.kind == kind && e.shift == shift && e.stamp != 0) {
                int32_t u = line.UnchangedValuesSince(e.revision, e.stamp);
                if (u > 0 && layer)
                    u = e.barsFirst == bars->GetFirst() ? std::min(u, layer->UnchangedItemsSince(e.barsRevision, e.barsStamp)) : 0;
                if (u > 0) {
                    found = &e;
                    m_unchanged = u;
                    break;
                }
            }
        if (!found) {
            if (t_keptLines.size() < kKeptLines) {
                found = &t_keptLines.emplace_back();
            } else {
                found = &*std::min_element(t_keptLines.begin(), t_keptLines.end(),
                                           [](const LineColumns& a, const LineColumns& b) { return a.lastUse < b.lastUse; });
            }
            found->columns.clear();
            found->steps.clear();
            m_unchanged = 0;
        }
        if (layer) {
            found->barsRevision = layer->GetItemsRevision();
            found->barsStamp = layer->GetItemsStamp();
            found->barsFirst = bars->GetFirst();
        }
        found->kind = kind;
        found->shift = shift;
        found->revision = line.GetValuesRevision();
        found->stamp = line.GetValuesStamp();
        found->lastUse = ++t_uses;
        m_kept = found;
    }
    ~KeptColumns() {
        if (m_kept) m_kept->columns.resize(m_next);
    }
    // Column k of this paint holds bars [d0, d1), values [d0 - shift, d1 - shift);
    // summarize(s) finds its summary (false: drawn point by point).
    template <class Summarize>
    LineColumns::Column Get(int32_t d0, int32_t d1, Summarize summarize) {
        if (!m_kept) {
            LineColumns::Column c{d0, d1, {}, false};
            c.ok = summarize(c.s);
            ++t_columnsSummarized;
            return c;
        }
        std::vector<LineColumns::Column>& cols = m_kept->columns;
        const size_t k = m_next++;
        if (k < cols.size() && cols[k].d0 == d0 && cols[k].d1 == d1 && d1 - m_kept->shift <= m_unchanged)
            return cols[k];
        LineColumns::Column c{d0, d1, {}, false};
        c.ok = summarize(c.s);
        ++t_columnsSummarized;
        if (k < cols.size())
            cols[k] = c;
        else
            cols.push_back(c);
        return c;
    }

    bool Kept() const { return m_kept != nullptr; }
    // Volume sticks: column k's steps, last bar first (find(steps) appends them; false: the
    // column is drawn bar by bar). Columns after one found again are found again too.
    template <class Find>
    bool Steps(int32_t d0, int32_t d1, Find find, const LineColumns::Step*& first, const LineColumns::Step*& end) {
        std::vector<LineColumns::Column>& cols = m_kept->columns;
        std::vector<LineColumns::Step>& steps = m_kept->steps;
        const size_t k = m_next++;
        if (!m_fresh && k < cols.size() && cols[k].d0 == d0 && cols[k].d1 == d1 &&
            d1 - m_kept->shift <= m_unchanged) {
            first = steps.data() + cols[k].stepsBegin;
            end = steps.data() + cols[k].stepsEnd;
            return cols[k].ok;
        }
        if (!m_fresh) {
            m_fresh = true;
            steps.resize(k < cols.size() ? cols[k].stepsBegin : cols.empty() ? 0 : cols.back().stepsEnd);
            cols.resize(std::min(cols.size(), k));
        }
        LineColumns::Column c{d0, d1, {}, false};
        c.stepsBegin = static_cast<uint32_t>(steps.size());
        c.ok = find(steps);
        if (!c.ok) steps.resize(c.stepsBegin);
        c.stepsEnd = static_cast<uint32_t>(steps.size());
        cols.push_back(c);
        ++t_columnsSummarized;
        first = steps.data() + c.stepsBegin;
        end = steps.data() + c.stepsEnd;
        return c.ok;
    }

private:
    LineColumns* m_kept = nullptr;
    int32_t m_unchanged = 0;
    size_t m_next = 0;
    bool m_fresh = false;
};

// A line of many bars to a pixel column, drawn a column at a time to the pixels drawing
// each bar leaves: a polyline keeps each column's first and last point and its extremes,
// sticks are painted as the later ones leave the earlier. values: the bars [from, to) of
// the line (drawn at bar + shift), all with values. False: the style is drawn bar by bar.
bool DrawLineByColumn(CDC& dc, const IBarSource& bars, const IndicatorPane& pane,
                      const PriceStyle& st, const CIndicatorExp& line, int32_t from, int32_t to,
                      COLORREF color) {
    const PaneMapping& map = pane.map;
    const int thick = line.GetThick(1);
    const int style = line.m_nStyle;
    const bool intraday = IsIntradayType(bars.GetDataType());
    const bool sticks = (style == CIndicatorExp::kVolStick && !intraday && st.penWidth == 1) ||
                        ((style == CIndicatorExp::kColorStick || style == CIndicatorExp::kStick) && thick == 1);
    if (!(style == CIndicatorExp::kLine && thick == 1 && !intraday) && !sticks) return false;
    if (style == CIndicatorExp::kLine && to - from < 2) return false;  // a lone point is drawn as a pixel
    const double* v = line.m_aValues.data();
    const int shift = line.m_nShift;
    const bool volume = style == CIndicatorExp::kVolStick;
    const BarReader read(bars);
    // the pixel columns the line's bars fall in, about (what the vectors of ends take room for)
    const size_t columns = map.columns ? map.columns->xs.size() : 0;
    if (style == CIndicatorExp::kLine) {
        // The polyline's lines, each drawn on its own in one colour: what a column's points
        // leave is the line from the previous column's last point to its first, and the rows
        // from its highest point to the one above its lowest. A column keeps its first, last,
        // least and greatest value (flags 1: each point drawn, two or fewer or one not finite).
        auto summarize = [&](int32_t i0, int32_t i1, ColumnSummary& s) {
            double lo, hi;
            if (i1 - i0 <= 2 || !ValueRange(v, i0, i1, lo, hi))
                s = ColumnSummary{{0, 0, 0, 0}, 1};
            else
                s = ColumnSummary{{v[i0], v[i1 - 1], lo, hi}, 0};
        };
        std::vector<POINT> ends;
        ends.reserve(4 * columns);  // a column's line in, and its rows
        POINT prev{};
        bool started = false;
        auto to_ = [&](POINT p) {
            if (started) {
                ends.push_back(prev);
                ends.push_back(p);
            }
            prev = p;
            started = true;
        };
        const int topShift = thick / 2 + 1;
        KeptColumns kept(line, 1, shift);
        ForEachColumn(map, from + shift, to + shift, [&](int x, int32_t d0, int32_t d1) {
            const int32_t i0 = d0 - shift, i1 = d1 - shift;
            const LineColumns::Column column = kept.Get(d0, d1, [&](ColumnSummary& out) {
                summarize(i0, i1, out);
                return true;
            });
            const ColumnSummary* s = &column.s;
            auto every = [&] {
                for (int32_t i = i0; i < i1; ++i) {
                    int y = map.Y(v[i]);
                    if (y <= map.rect.top) y += topShift;
                    to_(POINT{x, y});
                }
            };
            if (s->flags & 1) return every();
            const int yLo = map.Y(s->v[2]), yHi = map.Y(s->v[3]);
            // points on the plot's top are moved down, out of the order of the rest
            if (std::min(yLo, yHi) <= map.rect.top) return every();
            to_(POINT{x, map.Y(s->v[0])});
            ends.push_back(POINT{x, std::min(yLo, yHi)});
            ends.push_back(POINT{x, std::max(yLo, yHi)});
            prev = POINT{x, map.Y(s->v[1])};
        });
        CPen pen(PS_SOLID, 1, color);
        CPen* old = dc.SelectObject(&pen);
        if (!ends.empty()) dc.DrawSegments(ends.data(), static_cast<int>(ends.size() / 2));
        dc.MoveTo(prev.x, prev.y);
        dc.SelectObject(old);
        return true;
    }
    const int anchor = style == CIndicatorExp::kColorStick ? pane.indicatorZeroY : pane.priceZeroY;
    ColumnRuns runs;
    KnownRows known;
    ColumnLines lines;
    for (std::vector<POINT>& e : lines.ends) e.reserve(2 * columns);
    auto value = [v](int32_t i) { return v[i]; };
    auto colour = [&](int32_t i, double value) {
        if (volume) return read.Falling(i) ? 1 : 0;
        return style == CIndicatorExp::kColorStick && !(value > 0) ? 1 : 0;
    };
    const bool zeroAtAnchor = map.Y(0) == anchor;
    const bool signedColours = style == CIndicatorExp::kColorStick;
    // (a volume stick's colour goes by its bar, which the line's values do not tell)
    std::optional<KeptColumns> kept;
    if (!volume) kept.emplace(line, signedColours ? 3 : 2, shift);
    // Volume sticks all reach down to the anchor (0 maps to it, and volumes are not below
    // it): a stick no higher than a later one of its column leaves nothing, and the column
    // is its steps, the sticks higher than every later one, kept under the bars' revision
    // and stamp as well (their colours).
    if (volume && zeroAtAnchor) kept.emplace(line, 4, shift, &bars);
    auto steps = [&](int32_t i0, int32_t i1, std::vector<LineColumns::Step>& out) {
        double highest = 0;
        for (int32_t i = i1 - 1; i >= i0; --i) {
            const double x = v[i];
            if (!(x - x == 0) || x < 0) return false;
            if (x > highest) {
                highest = x;
                out.push_back({x, read.Falling(i) ? 1 : 0});
            }
        }
        return true;
    };
    ForEachColumn(map, from + shift, to + shift, [&](int x, int32_t d0, int32_t d1) {
        if (volume && kept && kept->Kept()) {
            const LineColumns::Step *first = nullptr, *end = nullptr;
            if (kept->Steps(d0, d1, [&](std::vector<LineColumns::Step>& out) { return steps(d0 - shift, d1 - shift, out); },
                            first, end)) {
                runs.Reset();
                auto paint = [&](int top, int bottom, int c) { lines.Add(x, top, bottom, c); };
                for (const LineColumns::Step* p = first; p != end; ++p) {
                    const int y = map.Y(p->value);
                    runs.Under(std::min(y, anchor), std::max(y, anchor), p->colour, paint);
                }
                return;
            }
        } else if (kept && !volume) {
            const LineColumns::Column column = kept->Get(d0, d1, [&](ColumnSummary& out) {
                return SignedRanges(v, d0 - shift, d1 - shift, signedColours, out);
            });
            if (column.ok && SignedRuns(lines, map, x, column.s, anchor)) return;
        }
        AnchoredColumn(runs, known, lines, map, x, d0 - shift, d1 - shift, anchor, value, colour, zeroAtAnchor);
    });
    CPen risePen(PS_SOLID, 1,
                 volume ? st.Color(CC::uniPic_Rise)
                        : style == CIndicatorExp::kColorStick ? st.Color(CC::uniRise) : color);
    CPen fallPen(PS_SOLID, 1, volume ? st.Color(CC::uniPic_Fall) : st.Color(CC::uniFall));
    CPen* old = dc.SelectObject(&risePen);
    lines.Draw(dc, risePen, fallPen);
    dc.SelectObject(old);
    // where drawing bar by bar leaves the pen
    const int32_t last = to - 1;
    dc.MoveTo(map.indexToX(last + shift), volume ? map.Y(v[last]) : anchor);
    return true;
}

}  // namespace

void KeepLineColumns(bool keep) {
    g_keepLineColumns.store(keep);
    t_keptLines.clear();
}

void ForgetKeptLineColumns() { t_keptLines.clear(); }

int LineColumnsSummarized() { return t_columnsSummarized; }

int FirstLineColorIndex(const IBarSource& bars, bool mainPane) {
    return mainPane && IsIntradayType(bars.GetDataType()) ? 41 : 39;
}

int DrawIndicatorLines(CDC& dc, const IBarSource& bars, const IndicatorPane& pane,
                       const PriceStyle& st, const std::vector<CIndicatorExp>& lines) {
    int colorIndex = FirstLineColorIndex(bars, pane.mainPane);
    const int32_t first = bars.GetFirst(), last = bars.GetLast();
    const int32_t lastVisible = std::min(pane.map.end, last) - 1;
    std::vector<Point> pts;
    for (size_t n = 0; n < lines.size(); ++n) {
        const CIndicatorExp& line = lines[n];
        if (line.m_nStyle < 1) continue;
        const COLORREF color = line.GetColor(colorIndex++, 1);
        if (pane.mainPane && !pane.drawMA && line.m_bMainChart) continue;
        if (line.m_nLayer < 0 || line.m_nLayer > 7) continue;
        if (!line.m_bComputed || !line.IsValue() || !line.HasValues()) continue;
        if (line.GetThick(1) < 1) continue;
        const int shift = line.m_nShift;
        if (DrawsByColumn(pane.map) && line.m_nKind == CValueRecord::kSeries) {
            // the bars with values, as the loop below finds them
            const int32_t from = std::max({pane.map.start - shift, first, line.m_nFirst});
            const int32_t to = std::min({pane.map.end - shift, last, line.m_nLast + 1,
                                         static_cast<int32_t>(line.m_aValues.size())});
            if (from < to && DrawLineByColumn(dc, bars, pane, st, line, from, to, color)) continue;
        }
        pts.clear();
        // A shifted value is drawn at its shifted bar; only what lands in view is drawn.
        for (int32_t i = pane.map.start - shift; i + shift < pane.map.end; ++i) {
            if (i < first || i >= last || i < line.m_nFirst) continue;
            double v = 0;
            if (!line.GetValue(i, v)) continue;
            pts.push_back({i, pane.map.indexToX(i + shift), pane.map.valueToY(v), v});
        }
        DrawLine(dc, bars, pane, st, line, pts, lastVisible - shift, color);
    }
    return colorIndex;
}

}  // namespace chart

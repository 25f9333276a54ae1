#pragma once
// Bars narrower than a pixel, drawn a pixel column at a time. Zoomed out, tens of bars share
// each column; drawing each of them costs per bar what the column shows once. The figures
// here leave the very pixels drawing every bar would (the chart's "everyBar" switch draws the
// reference, which a test compares against), for one-pixel vertical runs:
//   - a run per bar in one of a few colours (candles, volume bars, sticks), later bars over
//     earlier ones: ColumnRuns takes the bars last first and paints only the rows no later
//     bar covers, and KnownRows lets a bar whose values lie among those already mapped be
//     passed over unmapped once what it could reach is covered;
//   - a polyline, whose points in one column leave the rows between their highest and
//     lowest: the column keeps its first and last point and its extremes.
// Mapping values to rows must be monotone (clamped, linear or logarithmic, either way up);
// non-finite values map to a row of their own and are never taken as known.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chart/PriceRenderers.h"

namespace chart {

// Whether bars are drawn a column at a time: several bars to a pixel, and not asked for
// each bar.
inline bool DrawsByColumn(const PaneMapping& map) {
    return !map.everyBar && map.barWidth > 0 && map.barWidth < 1;
}

// Bars [from, to) in runs sharing an x, left to right, found by asking the mapping: f(x,
// first, end) per run. x must not fall as the index rises; it is asked a few times per
// column, not per bar.
template <class F>
void SearchColumns(const PaneMapping& map, int32_t from, int32_t to, F f) {
    // columns hold as many bars as the one before, or one more or less
    int32_t guess = map.barWidth > 0 && map.barWidth < 1 ? static_cast<int32_t>(1 / map.barWidth) : 1;
    for (int32_t i = from; i < to;) {
        const int x = map.indexToX(i);
        auto in = [&](int32_t j) { return j < to && map.indexToX(j) == x; };
        // lo: in the column; hi: past it (or the end)
        int32_t lo = i, hi = std::min(to, i + std::max<int32_t>(1, guess));
        if (hi > i + 1 && !in(hi - 1)) {
            hi = hi - 1;
        } else if (in(hi)) {
            lo = hi;
            int32_t step = 1;
            for (; in(lo + step); step *= 2) lo += step;
            hi = std::min(to, lo + step);
        } else {
            lo = hi - 1;
        }
        while (hi - lo > 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (in(mid))
                lo = mid;
            else
                hi = mid;
        }
        guess = hi - i;
        f(x, i, hi);
        i = hi;
    }
}

// The columns of bars [start, end) as SearchColumns finds them: the same for every figure
// of every pane of one paint, so the chart finds them once. Column k holds bars
// [bounds[k], bounds[k + 1]) at xs[k].
struct ColumnTable {
    std::vector<int32_t> bounds;
    std::vector<int> xs;
    void Build(const PaneMapping& map) {
        bounds.clear();
        xs.clear();
        SearchColumns(map, map.start, map.end, [&](int x, int32_t first, int32_t) {
            bounds.push_back(first);
            xs.push_back(x);
        });
        bounds.push_back(std::max(map.start, map.end));
    }
};

// Bars [from, to) in runs sharing an x, left to right: f(x, first, end) per run; from the
// mapping's column table where it covers them.
template <class F>
void ForEachColumn(const PaneMapping& map, int32_t from, int32_t to, F f) {
    const ColumnTable* t = map.columns;
    if (!t || t->bounds.size() < 2 || from < t->bounds.front() || to > t->bounds.back())
        return SearchColumns(map, from, to, f);
    const std::vector<int32_t>& b = t->bounds;
    size_t k = static_cast<size_t>(std::upper_bound(b.begin(), b.end(), from) - b.begin()) - 1;
    for (int32_t i = from; i < to; ++k) {
        const int32_t end = std::min(to, b[k + 1]);
        f(t->xs[k], i, end);
        i = end;
    }
}

// One column of one-pixel runs [top, bottom), given last bar first: each paints, in its
// colour, only what the bars after it left uncovered.
class ColumnRuns {
public:
    void Reset() { m_covered.clear(); }
    // paint(top, bottom, colour) for each uncovered piece of [top, bottom).
    template <class Paint>
    void Under(int top, int bottom, int colour, Paint paint) {
        if (top >= bottom) return;
        size_t k = 0;
        int at = top;
        while (k < m_covered.size() && m_covered[k].bottom <= at) ++k;
        const size_t firstTouched = k;
        for (; at < bottom; ++k) {
            if (k == m_covered.size() || m_covered[k].top >= bottom) {
                paint(at, bottom, colour);
                break;
            }
            if (m_covered[k].top > at) paint(at, m_covered[k].top, colour);
            at = m_covered[k].bottom;
        }
        // [top, bottom) joins the runs it touches or overlaps
        size_t last = firstTouched;
        int newTop = top, newBottom = bottom;
        while (last < m_covered.size() && m_covered[last].top <= bottom) {
            newTop = std::min(newTop, m_covered[last].top);
            newBottom = std::max(newBottom, m_covered[last].bottom);
            ++last;
        }
        m_covered.erase(m_covered.begin() + static_cast<std::ptrdiff_t>(firstTouched),
                        m_covered.begin() + static_cast<std::ptrdiff_t>(last));
        m_covered.insert(m_covered.begin() + static_cast<std::ptrdiff_t>(firstTouched), {newTop, newBottom});
    }
    // Whether every row of [top, bottom) is covered.
    bool Covers(int top, int bottom) const {
        if (top >= bottom) return true;
        for (const Run& r : m_covered)
            if (r.top <= top) {
                if (r.bottom >= bottom) return true;
            } else {
                break;
            }
        return false;
    }

private:
    struct Run {
        int top, bottom;
    };
    std::vector<Run> m_covered;  // ordered, apart (touching runs are one)
};

// Finite values mapped so far in a column and the rows of the least and greatest: by
// monotony, any value between them maps between those rows.
class KnownRows {
public:
    void Reset() { m_any = false; }
    void Add(double v, int row) {
        if (!std::isfinite(v)) return;
        if (!m_any) {
            m_any = true;
            m_lo = m_hi = v;
            m_rowLo = m_rowHi = row;
            return;
        }
        if (v < m_lo) m_lo = v, m_rowLo = row;
        if (v > m_hi) m_hi = v, m_rowHi = row;
    }
    bool Any() const { return m_any; }
    // (false for NaN)
    bool Holds(double v) const { return v >= m_lo && v <= m_hi; }
    int RowMin() const { return std::min(m_rowLo, m_rowHi); }
    int RowMax() const { return std::max(m_rowLo, m_rowHi); }

private:
    bool m_any = false;
    double m_lo = 0, m_hi = 0;
    int m_rowLo = 0, m_rowHi = 0;
};

// The one-pixel vertical lines a figure leaves, by colour, drawn with one pen per colour.
struct ColumnLines {
    std::vector<POINT> ends[2];
    void Add(int x, int top, int bottom, int colour) {
        ends[colour].push_back(POINT{x, top});
        ends[colour].push_back(POINT{x, bottom});
    }
    void Draw(CDC& dc, CPen& pen0, CPen& pen1);
};

// ---- what a figure found in each column, kept from paint to paint ----
// A live chart zoomed all the way out changes its newest bar or two between paints while
// every older bar keeps its values and its column. What a column shows follows from its
// bars' values by the mapping, whose rows move with the values shown, the pane's height and
// the axis: what is kept is in values (the bars the later bars of their column do not hide,
// which leave the very runs all of them leave, under any monotone mapping), and it is
// mapped at each paint. A column is found again unless it holds the same bars as before and
// the data layer vouches that none of them was written since (its items' revision and
// stamp, never an address).

// One bar a column keeps: a run between the rows of a and b (a candle's high and low; a
// volume bar's volume and 0), in its colour.
struct KeptBar {
    double a, b;
    int colour;
};

// Where the pane's bars come from, for what it keeps: the layer's items as they are now
// (revision 0: not known, nothing is kept), and what the layer vouches for of the items it
// held at an earlier revision and stamp (the bars [0, n) nobody wrote since).
struct ColumnKeepSource {
    uint64_t revision = 0, stamp = 0;
    std::function<int32_t(uint64_t revision, uint64_t stamp)> unchangedSince;
};

// Closed intervals of values met so far, merged where they overlap or touch. The mapping
// being monotone, a run between two values inside one of them paints only rows the runs
// making it up painted: a bar the later bars of its column hide so leaves nothing of its
// own. (Values that are not finite are never taken in or hidden.)
class ValueCover {
public:
    void Reset() { m_runs.clear(); }
    bool Hides(double lo, double hi) const {
        for (const Interval& r : m_runs)
            if (r.lo <= lo) {
                if (hi <= r.hi) return true;
            } else {
                break;
            }
        return false;
    }
    void Add(double lo, double hi) {
        size_t k = 0;
        while (k < m_runs.size() && m_runs[k].hi < lo) ++k;
        size_t last = k;
        while (last < m_runs.size() && m_runs[last].lo <= hi) {
            lo = std::min(lo, m_runs[last].lo);
            hi = std::max(hi, m_runs[last].hi);
            ++last;
        }
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(k),
                     m_runs.begin() + static_cast<std::ptrdiff_t>(last));
        m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(k), {lo, hi});
    }

private:
    struct Interval {
        double lo, hi;
    };
    std::vector<Interval> m_runs;  // ordered, apart
};

// One figure's kept columns: for each column of bars [from, to), its bars last first that
// the later ones do not hide. Bounded by the bars shown (one set per figure and pane).
class KeptColumns {
public:
    // Brings the kept columns up to the bars [from, to) of the mapping's columns: run(i)
    // gives bar i's run (a, b), colour(i) its colour (asked only of the bars kept). Columns
    // holding the same bars as before, all of which the source vouches for, stay; the rest
    // are found again. first and type: the bars' first valid index and data type (a bar's
    // colour may read the one before it, the first's not). Returns how many columns were
    // found again.
    template <class Run, class Colour>
    size_t Update(const ColumnKeepSource& src, const PaneMapping& map, int32_t from, int32_t to, int32_t first,
                  int16_t type, Run run, Colour colour) {
        m_now.clear();
        ForEachColumn(map, from, to, [&](int, int32_t f, int32_t) { m_now.push_back(f); });
        m_now.push_back(std::max(from, to));
        int32_t unchanged = 0;
        if (src.revision != 0 && m_revision != 0 && m_first == first && m_type == type && src.unchangedSince)
            unchanged = src.unchangedSince(m_revision, m_stamp);
        size_t k = 0;
        while (k + 1 < m_now.size() && k + 1 < m_bounds.size() && m_now[k] == m_bounds[k] &&
               m_now[k + 1] == m_bounds[k + 1] && m_now[k + 1] <= unchanged)
            ++k;
        if (m_begin.empty()) m_begin.push_back(0);
        m_begin.resize(k + 1);
        m_kept.resize(m_begin[k]);
        ValueCover cover;
        for (size_t c = k; c + 1 < m_now.size(); ++c) {
            cover.Reset();
            for (int32_t i = m_now[c + 1] - 1; i >= m_now[c]; --i) {
                const auto [a, b] = run(i);
                const double lo = std::min(a, b), hi = std::max(a, b);
                const bool finite = (lo - lo) + (hi - hi) == 0;  // neither NaN nor infinite
                if (finite && cover.Hides(lo, hi)) continue;
                m_kept.push_back(KeptBar{a, b, colour(i)});
                if (finite) cover.Add(lo, hi);
            }
            m_begin.push_back(static_cast<uint32_t>(m_kept.size()));
        }
        m_bounds.swap(m_now);
        m_revision = src.revision;
        m_stamp = src.stamp;
        m_first = first;
        m_type = type;
        return m_bounds.size() - 1 - k;
    }
    // Column k's kept bars, its last bar first.
    const KeptBar* Begin(size_t k) const { return m_kept.data() + m_begin[k]; }
    const KeptBar* End(size_t k) const { return m_kept.data() + m_begin[k + 1]; }
    size_t Columns() const { return m_begin.empty() ? 0 : m_begin.size() - 1; }
    size_t KeptBars() const { return m_kept.size(); }
    // The greatest finite a kept (0 when none is above it).
    double HighestA() const {
        double h = 0;
        for (const KeptBar& b : m_kept)
            if (b.a - b.a == 0 && b.a > h) h = b.a;
        return h;
    }
    // Nothing kept: the next Update finds every column.
    void Clear() { *this = KeptColumns{}; }

    // ---- the rows the kept columns were drawn at ----
    // A column's kept bars mapped to rows leave runs (top, bottom, colour) that follow from
    // those bars and the mapping alone: drawn again under a mapping of the same key, at
    // whatever x, they leave the same runs, which are kept with the column.
    struct Run {
        int top, bottom, colour;
    };
    // After Update: the runs kept hold on for the columns it kept (the first `keptColumns`),
    // as long as the mapping has the key they were mapped under; none is kept under a key
    // not set.
    void SettleRows(const ValueRowsKey& key, size_t keptColumns) {
        if (!key.set || !(key == m_rowsKey)) keptColumns = 0;
        m_recording = false;
        if (keptColumns + 1 < m_rowBegin.size()) {
            m_rowBegin.resize(keptColumns + 1);
            m_rows.resize(m_rowBegin.back());
        }
        m_rowsKey = key;
    }
    // Column k's runs as they were kept; false when they were not (the columns are drawn in
    // order, and from the first without runs on, each takes its runs anew: BeginRows).
    bool RowsOf(size_t k, const Run*& begin, const Run*& end) const {
        if (k + 1 >= m_rowBegin.size()) return false;
        begin = m_rows.data() + m_rowBegin[k];
        end = m_rows.data() + m_rowBegin[k + 1];
        return true;
    }
    size_t RunsKept() const { return m_rows.size(); }
    // The next column's runs follow (AddRow); none is taken under a key not set.
    void BeginRows() {
        m_recording = m_rowsKey.set;
        if (!m_recording) return;
        if (m_rowBegin.empty()) m_rowBegin.push_back(0);
        m_rowBegin.push_back(static_cast<uint32_t>(m_rows.size()));
    }
    void AddRow(int top, int bottom, int colour) {
        if (!m_recording) return;
        m_rows.push_back(Run{top, bottom, colour});
        ++m_rowBegin.back();
    }

private:
    uint64_t m_revision = 0, m_stamp = 0;  // the items the columns were found over
    int32_t m_first = 0;
    int16_t m_type = 0;
    std::vector<int32_t> m_bounds;  // column k held bars [m_bounds[k], m_bounds[k + 1])
    std::vector<uint32_t> m_begin;  // column k's kept bars: m_kept[m_begin[k], m_begin[k + 1])
    std::vector<KeptBar> m_kept;
    std::vector<int32_t> m_now;     // (the columns of the update under way)
    ValueRowsKey m_rowsKey;         // the mapping the kept runs were mapped under
    std::vector<uint32_t> m_rowBegin; // column k's runs: m_rows[m_rowBegin[k], m_rowBegin[k + 1])
    std::vector<Run> m_rows;
    bool m_recording = false;
};

// What a pane keeps of its price figures (the mapping carries it to them).
struct ColumnKeep {
    ColumnKeepSource source;
    KeptColumns candles, volume;
    size_t found = 0;  // columns found again at the last paint, of each figure together
    size_t mapped = 0; // candle columns mapped to rows at the last paint (the rest as kept)
};

// Runs from an anchor row to each bar's value, one colour per bar: bars [from, to) of one
// column at x, values from value(i), colours from colour(i, v) (0 or 1). Drawn into lines.
// zeroAtAnchor: 0 maps to the anchor row, so values between 0 and those met (volumes under
// the highest, say) reach no row the later bars left uncovered and need no mapping.
template <class Value, class Colour>
void AnchoredColumn(ColumnRuns& runs, KnownRows& known, ColumnLines& lines, const PaneMapping& map,
                    int x, int32_t from, int32_t to, int anchor, Value value, Colour colour,
                    bool zeroAtAnchor = false) {
    runs.Reset();
    known.Reset();
    if (zeroAtAnchor) known.Add(0, anchor);
    bool ready = false;
    auto paint = [&](int top, int bottom, int c) { lines.Add(x, top, bottom, c); };
    for (int32_t i = to - 1; i >= from; --i) {
        const double v = value(i);
        if (ready && known.Holds(v)) continue;
        const int y = map.Y(v);
        known.Add(v, y);
        runs.Under(std::min(y, anchor), std::max(y, anchor), colour(i, v), paint);
        ready = known.Any() && runs.Covers(std::min(known.RowMin(), anchor), std::max(known.RowMax(), anchor));
    }
}

// The least and greatest of values [from, to): false when one is not finite (its row is
// off the monotone mapping). x - x is 0 for a finite x and NaN otherwise, and a NaN stays
// in the sum. The values being many, in independent lanes (with SSE2, two to a register).
inline bool ValueRange(const double* v, int32_t from, int32_t to, double& lo, double& hi) {
    int32_t i = from;
    double l = v[from], h = l, bad = 0;
#if defined(__SSE2__)
    if (to - from >= 8) {
        __m128d l0 = _mm_set1_pd(l), l1 = l0, h0 = l0, h1 = l0;
        __m128d b0 = _mm_setzero_pd(), b1 = b0;
        for (; i + 4 <= to; i += 4) {
            const __m128d a = _mm_loadu_pd(v + i), c = _mm_loadu_pd(v + i + 2);
            b0 = _mm_add_pd(b0, _mm_sub_pd(a, a));
            b1 = _mm_add_pd(b1, _mm_sub_pd(c, c));
            l0 = _mm_min_pd(l0, a), l1 = _mm_min_pd(l1, c);
            h0 = _mm_max_pd(h0, a), h1 = _mm_max_pd(h1, c);
        }
        double out[2];
        _mm_storeu_pd(out, _mm_min_pd(l0, l1));
        l = std::min(out[0], out[1]);
        _mm_storeu_pd(out, _mm_max_pd(h0, h1));
        h = std::max(out[0], out[1]);
        _mm_storeu_pd(out, _mm_add_pd(b0, b1));
        bad = out[0] + out[1];
    }
#endif
    for (; i < to; ++i) {
        const double a = v[i];
        bad += a - a;
        l = a < l ? a : l;
        h = a > h ? a : h;
    }
    lo = l;
    hi = h;
    return bad == 0;
}

// One column's figure, in values, as a figure needs it (the first, last, least and
// greatest of a line's points; the sticks' least and greatest of each colour).
struct ColumnSummary {
    double v[4];
    uint32_t flags;
};

// Runs from an anchor row to each bar's value whose colour goes by the value's sign (above 0
// or not; one colour when `signed` is false): each colour's runs all reach the anchor, so
// together they cover the rows from its least to its greatest value's row and the anchor,
// whatever their order, as long as the two colours' rows stay apart. False when they do
// not (or a value is not finite): the caller paints the column run by run.
// SignedColumn in two halves: the values' least and greatest of each colour (false when one
// is not finite), given as a column's summary (v: lo0, hi0, lo1, hi1; flags: 1 any of colour
// 0, 2 any of colour 1), and their runs.
inline bool SignedRanges(const double* v, int32_t from, int32_t to, bool signedColours, ColumnSummary& s) {
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any[2] = {false, false};
    for (int32_t i = from; i < to; ++i) {
        const double x = v[i];
        if (!(x - x == 0)) return false;
        const int c = signedColours && !(x > 0) ? 1 : 0;
        if (!any[c]) {
            any[c] = true;
            lo[c] = hi[c] = x;
        } else {
            lo[c] = x < lo[c] ? x : lo[c];
            hi[c] = x > hi[c] ? x : hi[c];
        }
    }
    s = ColumnSummary{{lo[0], hi[0], lo[1], hi[1]}, (any[0] ? 1u : 0u) | (any[1] ? 2u : 0u)};
    return true;
}

inline bool SignedRuns(ColumnLines& lines, const PaneMapping& map, int x, const ColumnSummary& s, int anchor) {
    const double lo[2] = {s.v[0], s.v[2]}, hi[2] = {s.v[1], s.v[3]};
    const bool any[2] = {(s.flags & 1) != 0, (s.flags & 2) != 0};
    int top[2] = {0, 0}, bottom[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        if (!any[c]) continue;
        const int a = map.Y(lo[c]), b = map.Y(hi[c]);
        top[c] = std::min({a, b, anchor});
        bottom[c] = std::max({a, b, anchor});
        // a colour whose every run is empty covers nothing
        if (a == anchor && b == anchor) top[c] = bottom[c] = anchor;
    }
    if (any[0] && any[1] && top[0] < bottom[1] && top[1] < bottom[0]) return false;
    for (int c = 0; c < 2; ++c)
        if (any[c] && top[c] < bottom[c]) lines.Add(x, top[c], bottom[c], c);
    return true;
}

inline bool SignedColumn(ColumnLines& lines, const PaneMapping& map, int x, const double* v,
                         int32_t from, int32_t to, int anchor, bool signedColours) {
    ColumnSummary s;
    return SignedRanges(v, from, to, signedColours, s) && SignedRuns(lines, map, x, s, anchor);
}

}  // namespace chart

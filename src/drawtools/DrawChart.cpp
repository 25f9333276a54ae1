/*
 * Supplies IDrawChart's two non-virtual helpers, both built only from the virtual readers. The
 * default regression channel fits the closes from GetBarPrice and then scans highs and lows
 * against that line. GetMapping takes a snapshot of a pane's geometry, value mapping and time
 * scale.
 */
#include "drawtools/DrawChart.h"

#include <algorithm>
#include <vector>

#include "foundation/Format.h"

namespace {

// A range the tools ask for lies within the bars on screen; anything longer is not one.
constexpr int64_t kMaxChannelBars = 1 << 20;

}  // namespace

bool IDrawChart::CalcRegressionChannel(int32_t first, int32_t last,
                                       RegressionChannel& c) const {
    // The length is computed in 64 bits, so first 0 and last INT32_MAX cannot overflow before the
    // cap of 2^20 bars is applied.
    if (first < 0 || last < first || int64_t(last) - first + 1 > kMaxChannelBars) return false;
    std::vector<double> closes;
    closes.reserve(size_t(last - first + 1));
    bool any = false;
    for (int32_t i = first; i <= last; ++i) {
        closes.push_back(GetBarPrice(i, 1));
        // Bars outside the data read 0, so an all-zero run means there is nothing to fit.
        any = any || closes.back() != 0;
    }
    if (!any) return false;  // no bars there
    LinearRegressionEnds(closes.data(), int(closes.size()), c.lineFirst, c.lineLast);
    double highest = GetBarPrice(first, 2), lowest = GetBarPrice(first, 3);
    // Seeded from the first bar against the line's start: a high of 10.5 over a line at 10 starts
    // maxAbove at 0.5.
    c.maxAbove = highest - c.lineFirst;
    c.maxBelow = lowest - c.lineFirst;
    c.highestIndex = c.lowestIndex = first;
    for (int32_t i = first; i <= last; ++i) {
        const double line =
            last == first ? c.lineFirst
                          : c.lineFirst + (c.lineLast - c.lineFirst) * (i - first) / (last - first);
        const double high = GetBarPrice(i, 2), low = GetBarPrice(i, 3);
        c.maxAbove = std::max(c.maxAbove, high - line);
        c.maxBelow = std::min(c.maxBelow, low - line);
        // A strict comparison keeps the earliest bar on ties, and the same holds for lows.
        if (high > highest) {
            highest = high;
            c.highestIndex = i;
        }
        if (low < lowest) {
            lowest = low;
            c.lowestIndex = i;
        }
    }
    return true;
}

DrawMapping IDrawChart::GetMapping(int index, const std::string& name) const {
    DrawMapping m;
    m.pane = GetPaneRect(index, name);
    // Every field is read at call time, so two mappings compare equal only if each of these reads
    // matched.
    m.top = YToValue(index, name, m.pane.top);
    m.middle = YToValue(index, name, m.pane.top + m.pane.Height() / 2);
    m.bottom = YToValue(index, name, m.pane.bottom);
    m.values = GetValueFormat(index, name);
    m.first = GetFirstVisibleIndex();
    m.count = GetVisibleCount();
    m.barWidth = GetBarWidth();
    m.firstX = IndexToX(m.first);
    m.data = GetDataStamp();
    m.range = GetBarRangeStamp();
    return m;
}

/*
 * Holds the time scale's placements, the chart's layout rules and the index/x mapping. Layout and
 * Clamp both end in Settle, which clips start at 0, derives end from start plus the visible count
 * (capped at the bar count) and pulls the cursor into range. IndexToX, XToIndex and XToIndexFloor
 * share GetBarWidth, so they invert each other up to integer truncation.
 */
#include "chart/TimeScale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace chart {

void TimeScale::Shift(int32_t bars) {
    m_nStart += bars;
    m_nEnd += bars;
}

void TimeScale::Clear() { m_nStart = m_nEnd = 0; }

void TimeScale::Place(int32_t start, int32_t end) {
    if (end < start) std::swap(start, end);
    m_nStart = std::max(0, start);
    m_nEnd = std::max(m_nStart, end);
    // An empty range (start == end) keeps the previous visible count, so the zoom survives placing
    // nothing.
    if (m_nEnd > m_nStart) m_nVisibleCount = m_nEnd - m_nStart;
}

void TimeScale::Layout(int32_t first, int32_t count, bool intraday) {
    const int32_t n = m_nVisibleCount;
    if (intraday) {
        m_nStart = count - n;
    } else {
        if (m_nCursor >= first && m_nCursor < count) m_nEnd = m_nCursor + n / 2;
        m_nEnd = std::min(m_nEnd, count);
        m_nStart = m_nEnd - n;
        // With n = 100 and count = 500, a cursor at 480 gives end 530, capped to 500. Start 400
        // moves right by 100 / 20 = 5 to 405, and Settle makes end min(505, 500) = 500: 95 bars
        // and five empty slots.
        if (m_nEnd == count) m_nStart += n / 20 > 1 ? n / 20 : 2;
    }
    Settle(count);
}

void TimeScale::Clamp(int32_t count) {
    m_nStart = std::min(m_nStart, count - 2);
    Settle(count);
}

void TimeScale::ClampCursor() {
    if (m_nCursor >= 0 && m_nEnd > m_nStart) m_nCursor = std::clamp(m_nCursor, m_nStart, m_nEnd - 1);
}

void TimeScale::Settle(int32_t count) {
    m_nStart = std::max(0, m_nStart);
    m_nEnd = std::min(m_nStart + m_nVisibleCount, count);
    ClampCursor();
}

double TimeScale::GetBarWidth(int plotWidth) const {
    if (m_nVisibleCount <= 0) return 1.0;
    const double w = static_cast<double>(plotWidth - 2) / m_nVisibleCount;
    // A plot narrower than its frame still maps every bar somewhere, never by 0 or less.
    return w > 0 ? w : 1.0 / m_nVisibleCount;
}

int TimeScale::IndexToX(int32_t index, int plotLeft, int plotWidth) const {
    // The + 0.5 centres bar i in its slot: with w = 8 and s = 10, bar 12 lands at L + 1 + 20.
    const double off = GetBarWidth(plotWidth) * (static_cast<double>(index) - m_nStart + 0.5);
    return plotLeft + 1 + static_cast<int>(std::clamp(off, -1e9, 1e9));
}

int32_t TimeScale::XToIndex(int x, int plotLeft, int plotWidth) const {
    const double v = (x - plotLeft - 1) / GetBarWidth(plotWidth) + m_nStart;
    return static_cast<int32_t>(std::clamp(v, -2e9, 2e9));
}

int32_t TimeScale::XToIndexFloor(int x, int plotLeft, int plotWidth) const {
    const double v = (x - plotLeft - 1) / GetBarWidth(plotWidth) + m_nStart;
    return static_cast<int32_t>(std::clamp(std::floor(v), -2e9, 2e9));
}

}  // namespace chart

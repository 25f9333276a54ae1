#pragma once
// The chart's time scale: which bars are in view, the cursor bar among them, and the
// bar-index <-> x mapping over the plot. The range is private; the chart's own rules
// (Layout, Clamp) end in one place, Settle, which restores:
//   - start >= 0;
//   - end = min(start + visible count, bar count), so end == start with nothing to show;
//   - a cursor (index >= 0) lies in [start, end - 1] while that range holds bars.
// Clamp also keeps start at most bar count - 2, so a scrolled chart keeps two bars in
// view. The visible count is whatever zoom made it; 0 or less maps every bar 1 px wide
// rather than dividing by it.
//
// The data layers place the range between layouts (SetStart, SetEnd, SetVisibleCount),
// as does the training overlay with the rules of its revealed bars: such a placement holds
// as placed until the owner's next Layout or Clamp.
//
// Mapping (plot left L and width W, visible count n, start s):
//   bar width w = (W - 2) / n (1 when n is 0 or less, 1 / n when the plot is narrower than
//   its frame), IndexToX(i) = L + 1 + (int)(w (i - s + 0.5)),
//   XToIndex(x) = (int)((x - L - 1) / w + s), XToIndexFloor the same rounded down.

#include <cstdint>

namespace chart {

class TimeScale {
public:
    static constexpr int32_t kDefaultVisibleCount = 100;

    int32_t GetStart() const { return m_nStart; }
    // One past the last bar in view.
    int32_t GetEnd() const { return m_nEnd; }
    int32_t GetVisibleCount() const { return m_nVisibleCount; }
    // The cursor bar (-1: none).
    int32_t GetCursor() const { return m_nCursor; }
    bool Shows(int32_t index) const { return index >= m_nStart && index < m_nEnd; }

    // --- placements (no rule applied) ---
    void SetStart(int32_t index) { m_nStart = index; }
    void SetEnd(int32_t index) { m_nEnd = index; }
    void SetVisibleCount(int32_t count) { m_nVisibleCount = count; }
    void SetCursor(int32_t index) { m_nCursor = index; }
    // Start and end move together (the cursor keys scroll by whole bars).
    void Shift(int32_t bars);
    // Nothing in view: a new security's bars are still to come.
    void Clear();
    // The range asked for, its ends ordered and never negative; a non-empty range sets the
    // visible count to its width. The owner clamps it next.
    void Place(int32_t start, int32_t end);

    // --- the chart's rules over count bars (first: the first loaded one) ---
    // Intraday: the newest visible-count bars. Otherwise: the range ends half a screen
    // after a cursor inside the loaded bars, else where it ended, never after the last bar;
    // at the last bar the right margin is visible count / 20 bars when that is more than
    // 1, else 2.
    void Layout(int32_t first, int32_t count, bool intraday);
    void Clamp(int32_t count);
    // A cursor into [start, end - 1] while that range holds bars.
    void ClampCursor();

    // --- mapping over a plot (left x and width in pixels) ---
    double GetBarWidth(int plotWidth) const;
    int IndexToX(int32_t index, int plotLeft, int plotWidth) const;
    int32_t XToIndex(int x, int plotLeft, int plotWidth) const;
    int32_t XToIndexFloor(int x, int plotLeft, int plotWidth) const;

private:
    // The one place of the invariants above.
    void Settle(int32_t count);

    int32_t m_nStart = 0;
    int32_t m_nEnd = 0;
    int32_t m_nVisibleCount = kDefaultVisibleCount;
    int32_t m_nCursor = -1;
};

}  // namespace chart

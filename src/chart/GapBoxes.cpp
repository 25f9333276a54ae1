#include "chart/GapBoxes.h"

#include <algorithm>

namespace chart {
namespace {

constexpr double kMinGap = 0.001;

int MonthsBetween(int64_t newer, int64_t older) {
    auto year = [](int64_t d) { return static_cast<int>(d / 10000); };
    auto month = [](int64_t d) { return static_cast<int>(d / 100 % 100); };
    return (month(newer) - month(older)) + (year(newer) - year(older)) * 12;
}

// Running extremes are "unset" while not above 0.
double Lower(double running, double a, double b) {
    double v = std::min(a, b);
    return running > 0 ? std::min(running, v) : v;
}
double Higher(double running, double a, double b) {
    double v = std::max(a, b);
    return running > 0 ? std::max(running, v) : v;
}

// One pair of neighbouring bars, i newer than j, in a scan from the newest bar back: a gap
// between them that the bars newer than i have not filled is kept, and the running extremes
// of the bars read so far take in the pair.
template <class Reader>
void ScanPair(const Reader& read, int32_t i, int32_t j, double& minLow, double& maxHigh,
              std::vector<GapSpan>& gaps) {
    const double lowI = read.Low(i), highI = read.High(i);
    const double lowJ = read.Low(j), highJ = read.High(j);
    bool found = false, up = false;
    double lower = 0, upper = 0;
    if (lowI - highJ > kMinGap) {
        up = true;
        if (minLow <= 0) {
            found = true, lower = highJ, upper = lowI;
        } else if (highJ < minLow) {
            found = true, lower = highJ, upper = std::min(lowI, minLow);
        }
    } else if (lowJ - highI > kMinGap) {
        if (maxHigh <= 0) {
            found = true, lower = highI, upper = lowJ;
        } else if (maxHigh < lowJ) {
            found = true, lower = std::max(highI, maxHigh), upper = lowJ;
        }
    }
    minLow = Lower(minLow, lowI, lowJ);
    maxHigh = Higher(maxHigh, highI, highJ);
    if (found && lower > 0) gaps.push_back({j, lower, upper, minLow, up});
}

}  // namespace

std::vector<GapSpan> FindGaps(const IBarSource& bars, int32_t start, int32_t end) {
    std::vector<GapSpan> gaps;
    const bool day = bars.GetDataType() == kTypeDay;
    const int32_t first = bars.GetFirst(), last = bars.GetLast();
    double minLow = -1, maxHigh = -1;
    bool haveReference = false;
    int64_t reference = 0;
    const BarReader read(bars);
    for (int32_t i = end - 1; i >= start + 2; --i) {
        const int32_t j = i - 1;
        // Both bars must be loaded: a missing older bar would read as a price of 0.
        if (i < first || i >= last || j < first) continue;
        // (only a day chart looks back a bounded time; the others read every visible bar)
        if (day) {
            const int64_t date = static_cast<int64_t>(bars.GetTime(i));
            if (!haveReference) {
                reference = date;
                haveReference = true;
            }
            if (MonthsBetween(reference, date) >= 13) break;
        }

        ScanPair(read, i, j, minLow, maxHigh, gaps);
    }
    return gaps;
}

const std::vector<GapSpan>& GapMemo::Find(const IBarSource& bars, int32_t start, int32_t end,
                                          uint64_t revision, uint64_t itemsStamp, int32_t unchanged) {
    const uint64_t stamp = bars.GetStamp();
    const int32_t first = bars.GetFirst(), last = bars.GetLast();
    const int16_t type = bars.GetDataType();
    m_read = 0;
    if (stamp != 0 && stamp == m_stamp && first == m_first && last == m_last && start == m_start &&
        end == m_end && type == m_type)
        return m_gaps;
    // The pairs (i - 1, i) a full scan goes over: first < i < last, start + 2 <= i < end.
    const int32_t newest = std::min(end, last) - 1, oldest = std::max(start + 2, first + 1);
    // A day chart reads back a bounded time from its newest bar (and stops by its date):
    // always scanned whole. So are bars nobody vouches for.
    const bool goOn = type != kTypeDay && type == m_type && revision != 0 && unchanged > 0 &&
                      !m_checkpoints.empty() && oldest >= m_oldest;
    std::vector<GapSpan> gaps;
    std::vector<Checkpoint> checkpoints;
    if (type == kTypeDay || newest < oldest) {
        gaps = FindGaps(bars, start, end);
        m_read = std::max(0, newest - oldest + 1);
    } else {
        const BarReader read(bars);
        double minLow = -1, maxHigh = -1;
        for (int32_t i = newest; i >= oldest; --i) {
            if (i % kEvery == 0) {
                // every pair from here on reads bars older than i + 1: when those are as the
                // kept scan read them and its state here was the same, so is the rest
                if (goOn && i < unchanged && i <= m_newest) {
                    const size_t k = static_cast<size_t>((m_checkpoints.front().i - i) / kEvery);
                    if (k < m_checkpoints.size() && m_checkpoints[k].i == i &&
                        m_checkpoints[k].minLow == minLow && m_checkpoints[k].maxHigh == maxHigh) {
                        for (const GapSpan& g : m_gaps)
                            if (g.older < i && g.older >= oldest - 1) gaps.push_back(g);
                        for (size_t c = k; c < m_checkpoints.size() && m_checkpoints[c].i >= oldest; ++c)
                            checkpoints.push_back(m_checkpoints[c]);
                        break;
                    }
                }
                checkpoints.push_back({i, minLow, maxHigh});
            }
            ++m_read;
            const int32_t j = i - 1;
            ScanPair(read, i, j, minLow, maxHigh, gaps);
        }
    }
    m_gaps = std::move(gaps);
    m_checkpoints = std::move(checkpoints);
    m_newest = newest, m_oldest = oldest;
    m_revision = revision, m_itemsStamp = itemsStamp;
    m_stamp = stamp, m_first = first, m_last = last, m_start = start, m_end = end, m_type = type;
    return m_gaps;
}

std::vector<CTKLine_Data> LayoutGapBoxes(const IBarSource& bars, const PaneMapping& map,
                                         const TextExtent& extent, GapMemo* memo,
                                         uint64_t revision, uint64_t itemsStamp, int32_t unchanged) {
    std::vector<CTKLine_Data> out;
    const int bw = static_cast<int>(map.barWidth);
    std::vector<GapSpan> found;
    if (!memo) found = FindGaps(bars, map.start, map.end);
    for (const GapSpan& g : memo ? memo->Find(bars, map.start, map.end, revision, itemsStamp, unchanged) : found) {
        int x = map.indexToX(g.older);
        int yUpper = map.valueToY(g.upper);
        int yLower = map.valueToY(g.lower);
        // Keep the box off the bars' own high and low pixels.
        if (map.valueToY(bars.GetLow(g.older)) <= yUpper) ++yUpper;
        if (yLower <= map.valueToY(g.lowAfter)) --yLower;
        if (yLower == yUpper) yLower = yUpper + 1;

        CTKLine_Data d;
        d.box = CRect(x, yUpper, map.rect.right, yLower);
        d.text = map.values.Text(g.lower) + " - " + map.values.Text(g.upper);
        CSize size = extent(d.text);
        CRect label = d.box;
        const bool wide = size.cx > d.box.Width();
        if (wide)
            label.OffsetRect(-(size.cx + bw + 1), 0);
        else
            label.OffsetRect(bw + 1, 0);
        if (g.up && !wide) {
            // On the box's bottom edge: the newer bars stand on its top edge, where the
            // label would run under their candles; below the gap none of them reaches.
            label.top = d.box.bottom;
            label.bottom = label.top + size.cy;
        } else {
            // On the box's top edge: above a gap down the newer bars lie below it.
            label.OffsetRect(0, -d.box.Height());
            label.top = label.bottom - size.cy;
        }
        label.right = label.left + size.cx;
        d.label = label;
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<CTKLine_Data> DrawGapBoxes(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                                       const CommonColorTable& colors, CFont* font,
                                       GapMemo* memo, uint64_t revision, uint64_t itemsStamp,
                                       int32_t unchanged) {
    int16_t type = bars.GetDataType();
    if (type != kTypeMinute && type != kTypeDay) return {};
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    auto boxes = LayoutGapBoxes(bars, map, [&](const std::string& s) { return dc.GetTextExtent(s); }, memo,
                                revision, itemsStamp, unchanged);
    // Every box first, so labels stay readable where boxes overlap.
    CBrush grey(RGB(128, 128, 128));
    for (auto& d : boxes) dc.FillRect(&d.box, &grey);
    int oldMode = dc.SetBkMode(TRANSPARENT);
    COLORREF oldColor = dc.SetTextColor(~colors[CommonColor::uniBackGround] & 0xFFFFFF);
    for (auto& d : boxes) dc.DrawText(d.text, &d.label, DT_SINGLELINE | DT_BOTTOM);
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    if (oldFont) dc.SelectObject(oldFont);
    return boxes;
}

}  // namespace chart

#pragma once
// Boxes over the price gaps that newer bars have not filled yet, with a "low - high" label.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/PriceRenderers.h"

namespace chart {

// One unfilled gap found between bar `older` and the bar after it.
struct GapSpan {
    int32_t older = 0;
    double lower = 0;
    double upper = 0;
    double lowAfter = 0;  // lowest low of the bars examined up to and including this pair
    bool up = false;      // the newer bars lie above the gap (else below it)
};

// Scans the visible bars from the newest back; the pair of the first two visible bars is
// not examined. On day data gaps from 13 or more months before the newest bar are left out.
std::vector<GapSpan> FindGaps(const IBarSource& bars, int32_t start, int32_t end);

// The gaps last found, kept for bars with a stamp (IBarSource::GetStamp): a minute chart
// zoomed out reads every visible bar to find them, and repaints far more often than its
// bars change.
// After a change of the newest bars (a quote) the scan, which runs from the newest bar back
// with the lowest low and highest high met so far, goes on only as long as those differ
// from what the last scan had at the same bar: from there on it would find what it found
// then. The caller vouches for the bars [0, unchanged) since the scan kept under
// (Revision(), Stamp()) (the data layer's items revision and stamp); 0 vouches for none.
class GapMemo {
public:
    const std::vector<GapSpan>& Find(const IBarSource& bars, int32_t start, int32_t end,
                                     uint64_t revision = 0, uint64_t itemsStamp = 0,
                                     int32_t unchanged = 0);
    uint64_t Revision() const { return m_revision; }
    uint64_t Stamp() const { return m_itemsStamp; }
    // Bars the last Find read (for tests).
    int64_t LastRead() const { return m_read; }

private:
    // The scan's state before the pair (i - 1, i), at every i that is a multiple of kEvery.
    struct Checkpoint {
        int32_t i;
        double minLow, maxHigh;
    };
    static constexpr int32_t kEvery = 1024;
    uint64_t m_stamp = 0;
    int32_t m_first = 0, m_last = 0, m_start = 0, m_end = 0;
    int16_t m_type = 0;
    std::vector<GapSpan> m_gaps;
    uint64_t m_revision = 0, m_itemsStamp = 0;
    int32_t m_newest = 0, m_oldest = 0;  // the pairs the kept scan went over, by newer bar
    std::vector<Checkpoint> m_checkpoints;  // newest first
    int64_t m_read = 0;
};

// One gap to draw.
struct CTKLine_Data {
    CRect box;
    CRect label;
    std::string text;
};

using TextExtent = std::function<CSize(const std::string&)>;
// Each gap's box and label; the label reads the gap's low and high as the pane's values read
// (PaneMapping::values: a fund's prices to their third decimal).
std::vector<CTKLine_Data> LayoutGapBoxes(const IBarSource& bars, const PaneMapping& map,
                                         const TextExtent& extent, GapMemo* memo = nullptr,
                                         uint64_t revision = 0, uint64_t itemsStamp = 0,
                                         int32_t unchanged = 0);

// Draws on day and minute data only; font is the small chart font (null: the DC's own).
// Returns what it drew, so that other texts of the pane can keep clear of the labels.
std::vector<CTKLine_Data> DrawGapBoxes(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                                       const CommonColorTable& colors, CFont* font,
                                       GapMemo* memo = nullptr, uint64_t revision = 0,
                                       uint64_t itemsStamp = 0, int32_t unchanged = 0);

}  // namespace chart

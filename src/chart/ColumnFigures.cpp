/*
 * Draws the collected one-pixel runs, selecting each colour's pen once, then all its segments.
 */
#include "chart/ColumnFigures.h"

namespace chart {

void ColumnLines::Draw(CDC& dc, CPen& pen0, CPen& pen1) {
    CPen* pens[2] = {&pen0, &pen1};
    for (int c = 0; c < 2; ++c) {
        if (ends[c].empty()) continue;
        dc.SelectObject(pens[c]);
        // Add pushes each run's two end points, so segments number half the points.
        dc.DrawSegments(ends[c].data(), static_cast<int>(ends[c].size() / 2));
    }
}

}  // namespace chart

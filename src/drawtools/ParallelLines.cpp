/*
 * Draws the two-segment tools as lines across the pane or, for the parallelogram, as its sides.
 * DrawItem is called per segment: index 0 draws from segment 0 alone, and index 1 draws only once
 * segment 1 has begun, using segment 0's direction and segment 1's end. The parallel lines share
 * DrawParallelThrough, whose slope arithmetic runs in 64-bit integers clamped back to int. The
 * fence lines repeat that parallel at a fixed vertical gap, and the pitchfork builds its median
 * and dotted rays with DrawRay.
 */
#include "drawtools/ParallelLines.h"

#include <algorithm>
#include <cstdlib>

#include "drawtools/ToolHelpers.h"

// ---- parallel lines ----

std::shared_ptr<CRecRgnLines> CNewPXXLines::Clone() const {
    return std::make_shared<CNewPXXLines>(*this);
}

void CNewPXXLines::DrawBaseLine() {
    const CLineItem& a = m_items[0];
    const CRect pane = PaneRect();
    // A vertical base draws a pane-high line at its x; a base that is a single point draws
    // nothing.
    if (a.x1 == a.x2) {
        if (a.y1 != a.y2) DrawSegment(a.x1, pane.top, a.x1, pane.bottom);
        return;
    }
    // A horizontal base is drawn and hit like any other.
    DrawParallelThrough(a.x1, a.y1);
}

void CNewPXXLines::DrawParallelThrough(int x, int y, int pen) {
    const CLineItem& a = m_items[0];
    const CRect pane = PaneRect();
    // The 64-bit deltas keep (pane edge − x) · dy from overflowing before the division, and the
    // quotient truncates toward zero.
    const int64_t dx = a.x2 - a.x1, dy = a.y2 - a.y1;
    if (dx == 0) {
        DrawSegment(x, pane.top, x, pane.bottom, pen);
        return;
    }
    // Example: base (0,0)-(10,5), a pane from x 0 to 100 and the point (20,30) give left y = 30 +
    // (−20)·5/10 = 20 and right y = 30 + 80·5/10 = 70.
    DrawSegment(pane.left, ClampToInt(y + (pane.left - x) * dy / dx), pane.right,
                ClampToInt(y + (pane.right - x) * dy / dx), pen);
}

void CNewPXXLines::DrawItem(int index, DrawMode) {
    if (index == 0) {
        DrawBaseLine();
    } else if (index == 1 && m_items[1].begun) {
        const CLineItem& a = m_items[0];
        // A point base has no direction to follow.
        if (a.x1 == a.x2 && a.y1 == a.y2) return;
        DrawParallelThrough(m_items[1].x2, m_items[1].y2);
    }
}

// ---- parallelogram ----

std::shared_ptr<CRecRgnLines> CPxsbxTool::Clone() const {
    return std::make_shared<CPxsbxTool>(*this);
}

void CPxsbxTool::DrawItem(int index, DrawMode) {
    const CLineItem& a = m_items[0];
    if (index == 0) {
        DrawSegment(a.x1, a.y1, a.x2, a.y2);
        return;
    }
    const CLineItem& c = m_items[1];
    if (index != 1 || !c.begun || (c.x1 == c.x2 && c.y1 == c.y2)) return;
    // The offset from segment 0's end to segment 1's end moves segment 0 as a whole, and with
    // segment 0 as the fourth side these three lines close the figure. Base (0,0)-(10,0) and end
    // (13,5) give v = (3,5) and sides (10,0)-(13,5), (0,0)-(3,5) and (13,5)-(3,5).
    const int vx = c.x2 - a.x2, vy = c.y2 - a.y2;
    DrawSegment(a.x2, a.y2, a.x2 + vx, a.y2 + vy);
    DrawSegment(a.x1, a.y1, a.x1 + vx, a.y1 + vy);
    DrawSegment(a.x2 + vx, a.y2 + vy, a.x1 + vx, a.y1 + vy);
}

// ---- fence lines ----

std::shared_ptr<CRecRgnLines> CZLXTool::Clone() const {
    return std::make_shared<CZLXTool>(*this);
}

void CZLXTool::DrawItem(int index, DrawMode mode) {
    if (index == 0) {
        CNewPXXLines::DrawItem(index, mode);
        return;
    }
    const CLineItem& a = m_items[0];
    const CLineItem& c = m_items[1];
    const int64_t dx = a.x2 - a.x1, dy = a.y2 - a.y1;
    // A vertical base has no slope to carry, so only the base is drawn.
    if (index != 1 || !c.begun || dx == 0) return;
    const CRect pane = PaneRect();
    const int64_t g0 = a.y1 + (pane.left - a.x1) * dy / dx;
    const int64_t p = c.y2 + (pane.left - c.x2) * dy / dx;    // the fence line at the left
    const int64_t q = c.y2 + (pane.right - c.x2) * dy / dx;   // and at the right
    // d is the vertical gap at the pane's left edge between the base and the parallel through
    // segment 1's end. It is at least 1, so every step moves the line. Example: a flat base at y
    // 100 and an end at y 130 give d = 30, with lines at 130, 160, ... and 100, 70, ....
    const int64_t d = std::max<int64_t>(1, std::llabs(p - g0));
    auto line = [&](int64_t m) {
        DrawSegment(pane.left, ClampToInt(p + m), pane.right, ClampToInt(q + m));
    };
    // This loop goes down from the parallel itself (n = 0). The first line wholly below the pane
    // is still drawn, and then the loop stops.
    for (int n = 0; n < kMaxLinesEachWay; ++n) {
        const int64_t m = n * d;
        line(m);
        if (std::min(p, q) + m >= pane.bottom) break;  // entirely below
    }
    const bool fallsToRight = dy * dx > 0;
    // This loop goes up, starting one gap above the parallel, and the first line wholly above the
    // pane ends it.
    for (int n = 1; n < kMaxLinesEachWay; ++n) {
        const int64_t m = -n * d;
        if (std::max(p, q) + m < pane.top) {  // entirely above
            if (fallsToRight) line(m);
            break;
        }
        line(m);
    }
}

// ---- pitchfork ----

std::shared_ptr<CRecRgnLines> CADLYCXTool::Clone() const {
    return std::make_shared<CADLYCXTool>(*this);
}

void CADLYCXTool::DrawItem(int index, DrawMode mode) {
    const CLineItem& a = m_items[0];
    if (index == 0) {
        m_figure.AddLine(a.x1, a.y1, a.x2, a.y2);
        return;
    }
    const CLineItem& c = m_items[1];
    if (index != 1 || !c.begun) return;
    // Segment 0 went straight into the figure, so its ends are pushed onto m_segments here.
    m_segments.emplace_back(a.x1, a.y1);
    m_segments.emplace_back(a.x2, a.y2);
    // These are quarters of the offset from segment 0's end to segment 1's end, with the sign of y
    // turned; m lies two quarters along, about half way. Example: a2 (100,0) and c2 (100,80) give
    // q = (0,−20) and m = (100,40).
    const int qx = (c.x2 - a.x2) / 4, qy = (a.y2 - c.y2) / 4;
    const int mx = a.x2 + 2 * qx, my = a.y2 - 2 * qy;  // between the two handles
    DrawRay(a.x1, a.y1, mx, my, FigureItem::ToolPen, mode);
    // The dotted rays run parallel to the median and start i − 2 quarters from segment 0's end. i
    // = 2 is that end, i = 6 is about segment 1's end, and i = 4 is m, where the median already
    // runs. In the example they start at y −40, −20, 0, ..., 120, and they are always drawn as
    // kept.
    for (int i = 0; i <= 8; ++i) {
        if (i == 4) continue;
        const int bx = a.x2 + (i - 2) * qx, by = a.y2 - (i - 2) * qy;
        DrawRay(bx, by, bx + mx - a.x1, by + my - a.y1, FigureItem::DottedPen, DrawMode::Kept);
    }
    // The dotted cross line spans the rays' starts from i = 0 to i = 8, and a solid line joins the
    // two handles.
    m_figure.AddLine(a.x2 - 2 * qx, a.y2 + 2 * qy, a.x2 + 6 * qx, a.y2 - 6 * qy,
                     FigureItem::DottedPen);
    m_figure.AddLine(a.x2, a.y2, c.x2, c.y2);
}

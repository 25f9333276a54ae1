/*
 * Builds the figures of the tools that radiate lines from anchor 1, and of the Gann box. Each fan
 * DrawShape starts again from zero lines and calls FanLine, which adds a line to the figure and
 * keeps up to seven ends for HitSegments. The fan and the speed resistance lines fall back on
 * VerticalCase when both anchors share one x. Ratio labels come only in Kept mode, and the value
 * label only while placing.
 */
#include "drawtools/GannTools.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drawtools/DrawGeometry.h"
#include "drawtools/ToolHelpers.h"

namespace {

std::string Ratio(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "1/%d", n);
    return buf;
}

}  // namespace

// ---- fan ----

std::shared_ptr<CRecRgnLines> CGumpLine::Clone() const {
    return std::make_shared<CGumpLine>(*this);
}

void CGumpLine::FanLine(int x, int y, int pen) {
    m_figure.AddLine(x1, y1, x, y, pen);
    // The Gann fan draws seven lines (1/1 and three pairs), the most of any tool here, so no end
    // it draws is dropped from m_ends.
    if (m_nLineCount < 7) m_ends[m_nLineCount++] = CPoint(x, y);
}

bool CGumpLine::HitSegments(int x, int y) {
    for (int i = 0; i < m_nLineCount && i < 7; ++i)
        if (IsNearSegment(x1, y1, m_ends[i].x, m_ends[i].y, x, y)) return true;
    return false;
}

bool CGumpLine::VerticalCase() {
    if (x1 != x2) return false;
    const CRect pane = PaneRect();
    FanLine(x1, y2 < y1 ? pane.top : pane.bottom, FigureItem::ToolPen);
    return true;
}

void CGumpLine::DrawShape(DrawMode mode) {
    m_nLineCount = 0;
    if (VerticalCase()) {
        if (mode == DrawMode::Placing) DrawValueLabel();
        return;
    }
    const CRect pane = PaneRect();
    // E is the pane edge toward anchor 2, and H is the rise of the 1/1 line at E. Anchor 1 (100,
    // 200), anchor 2 (150, 150) and right edge 300 give W 200, D 50 and H −200, so the 1/1 line
    // ends at (300, 0), passing through anchor 2. D is never zero, since VerticalCase has already
    // taken x1 == x2.
    const int E = x2 > x1 ? pane.right : pane.left;
    const int64_t W = std::abs(E - x1);
    const int64_t D = std::abs(x2 - x1);
    int64_t H = int64_t(y2 - y1) * W / D;
    // With anchor 1 on edge E, W and so H are 0; setting H to 1 keeps the label divisions by n·H
    // away from zero.
    if (H == 0) H = 1;
    // A label's top-left corner goes where its line reaches anchor 2's height (the steep
    // lines) or anchor 2's x (the flat ones). Near anchor 1 the lines lie close together
    // and so would their labels: a label that would cover one placed before it moves out
    // along its own line, where the lines spread, to the first free place in the pane.
    std::vector<CRect> placed;
    auto label = [&](const std::string& s, CPoint at, CPoint end, double along) {
        const CSize size = MeasureText(s, FigureItem::ChartFont);
        auto box = [&](CPoint p) { return CRect(p.x, p.y, p.x + size.cx, p.y + size.cy); };
        auto free = [&](const CRect& rc) {
            for (const CRect& other : placed)
                if (CRect().IntersectRect(rc, other)) return false;
            return true;
        };
        CRect rc = box(at);
        // An overlapping label steps out along its line in 1/32 of the line's length from where it
        // sits, stopping past the line's end or outside the pane; if no free place turns up, it
        // keeps its first box.
        constexpr int kSteps = 32;
        for (int j = 1; !free(rc) && j <= kSteps; ++j) {
            const double f = along + double(j) / kSteps;
            if (f > 1) break;
            const CPoint p(x1 + int((end.x - x1) * f), y1 + int((end.y - y1) * f));
            if (!pane.PtInRect(p)) break;
            if (free(box(p))) rc = box(p);
        }
        placed.push_back(rc);
        m_figure.AddText(s, rc, DT_SINGLELINE | DT_LEFT | DT_TOP);
    };
    FanLine(E, int(y1 + H), FigureItem::ToolPen);
    // The 1/1 label sits where the line meets anchor 2's height, the fraction (y2 − y1)/H of the
    // way along; in the example that is 0.25, at anchor 2 itself.
    if (mode == DrawMode::Kept)
        label("1/1", CPoint(int(x1 + int64_t(E - x1) * (y2 - y1) / H), y2), CPoint(E, int(y1 + H)),
              double(y2 - y1) / double(H));
    for (int n : {2, 4, 8}) {
        const CPoint steep(E, int(y1 + n * H));
        FanLine(steep.x, steep.y, FigureItem::DottedPen);
        if (mode == DrawMode::Kept)
            label(Ratio(n), CPoint(int(x1 + int64_t(E - x1) * (y2 - y1) / (n * H)), y2), steep,
                  double(y2 - y1) / double(n * H));
        // Flat line n ends at H/n: in the example, n = 2 ends at (300, 100) with its label at x2,
        // y 175, a quarter of the way along.
        const CPoint flat(E, int(y1 + H / n));
        FanLine(flat.x, flat.y, FigureItem::DottedPen);
        // With anchor 1 on the edge the fan opens toward, the flat lines have no width to
        // place a label on.
        if (mode == DrawMode::Kept && E != x1)
            label(Ratio(n), CPoint(x2, int(y1 + (H / n) * (x2 - x1) / (E - x1))), flat,
                  double(x2 - x1) / double(E - x1));
    }
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- speed resistance lines ----

std::shared_ptr<CRecRgnLines> CSZTool::Clone() const {
    return std::make_shared<CSZTool>(*this);
}

void CSZTool::DrawShape(DrawMode mode) {
    m_nLineCount = 0;
    if (!VerticalCase()) {
        const CRect pane = PaneRect();
        const int E = x2 > x1 ? pane.right : pane.left;
        const int64_t W = std::abs(E - x1);
        const int64_t D = std::abs(x2 - x1);
        const int64_t H = int64_t(y2 - y1) * W / D;
        FanLine(E, int(y1 + H), FigureItem::ToolPen);
        for (double r : m_ratios) FanLine(E, y1 + int(H * r), FigureItem::DottedPen);
    }
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- symmetric angle lines ----

std::shared_ptr<CRecRgnLines> CSymmetricAngleLine::Clone() const {
    return std::make_shared<CSymmetricAngleLine>(*this);
}

void CSymmetricAngleLine::DrawShape(DrawMode mode) {
    m_nLineCount = 0;
    FanLine(x2, y2, FigureItem::ToolPen);
    FanLine(x1, y2, FigureItem::ToolPen);
    // The third line mirrors anchor 2 across anchor 1's x: x1 100 and x2 140 give 60.
    FanLine(2 * x1 - x2, y2, FigureItem::ToolPen);
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- Gann box ----

std::shared_ptr<CRecRgnLines> CJNXTool::Clone() const {
    return std::make_shared<CJNXTool>(*this);
}

void CJNXTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    DrawSegment(x1, y1, x2, y1);
    DrawSegment(x1, y1, x1, y2);
    DrawSegment(x1, y2, x2, y2);
    DrawSegment(x2, y2, x2, y1);
    const int dot = FigureItem::DottedPen;
    // The first pass divides from row y1 toward y2 and the second from y2 toward y1, so rays leave
    // both corners on anchor 1's side, (x1, y1) and (x1, y2).
    for (int pass = 0; pass < 2; ++pass) {
        const int T = pass == 0 ? y1 : y2;
        const int F = pass == 0 ? y2 : y1;
        // Quarters truncate: a box 10 wide has qx 2, so the quarter lines sit 2, 4 and 6 in and
        // the last gap is 4.
        const int qx = (x2 - x1) / 4;
        const int qy = (F - T) / 4;
        DrawRay(x1, T, x1 + qx, F, dot, mode);
        DrawSegment(x1 + qx, T, x1 + qx, F, dot);
        DrawRay(x1, T, x1 + 2 * qx, F, dot, mode);
        DrawSegment(x1 + 2 * qx, T, x1 + 2 * qx, F, dot);
        DrawSegment(x1 + 3 * qx, T, x1 + 3 * qx, F, dot);
        DrawRay(x1, T, x2, T + qy, dot, mode);
        DrawSegment(x1, T + qy, x2, T + qy, dot);
        DrawRay(x1, T, x2, T + 2 * qy, dot, mode);
        if (pass == 0) DrawSegment(x1, T + 2 * qy, x2, T + 2 * qy, dot);
        DrawRay(x1, T, x2, F, FigureItem::ToolPen, mode);
    }
    // The top price goes above the box, up to the pane top, and the bottom price goes below it,
    // down to the pane bottom.
    if (mode == DrawMode::Kept && m_pOwner) {
        const CRect pane = PaneRect();
        // (the kept anchors' prices, never read off their rows)
        m_figure.AddText(ValueText(m_fTop),
                         CRect(x1, pane.top, x2, y1), DT_SINGLELINE | DT_BOTTOM);
        m_figure.AddText(ValueText(m_fBottom),
                         CRect(x1, y2, x2, pane.bottom), DT_SINGLELINE | DT_TOP);
    }
}

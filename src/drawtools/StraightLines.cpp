/*
 * Turns the two anchors (x1,y1 and x2,y2) of each straight tool into lines and labels on m_figure.
 * Each tool works this out in its own DrawShape. The segment stores its ends left end first. The
 * trend line stretches its anchors' line to the pane's left and right edges. The vertical and
 * horizontal lines follow anchor 2 alone. The vertical line through all panes repeats its segment
 * in every pane of the owner, then paints and hit-tests pane by pane, so without m_pOwner it shows
 * nothing.
 */
#include "drawtools/StraightLines.h"

#include <cstdio>

#include "drawtools/DrawGeometry.h"
#include "drawtools/ToolHelpers.h"
#include "ui/CommonVar.h"

// ---- segment ----

std::shared_ptr<CRecRgnLines> CSegmentLine::Clone() const {
    return CloneAs(*this);
}

bool CSegmentLine::HitSegments(int x, int y) {
    // Tests the ends stored by the last DrawShape, not the anchors; before the first DrawShape all
    // four are zero.
    return IsNearSegment(m_nLeftX, m_nLeftY, m_nRightX, m_nRightY, x, y);
}

void CSegmentLine::DrawShape(DrawMode mode) {
    // Equal x values take the else branch, so with x1 == x2 anchor 2 becomes the left end.
    if (x1 < x2) {
        m_nLeftX = x1, m_nLeftY = y1, m_nRightX = x2, m_nRightY = y2;
    } else {
        m_nLeftX = x2, m_nLeftY = y2, m_nRightX = x1, m_nRightY = y1;
    }
    m_figure.AddLine(m_nLeftX, m_nLeftY, m_nRightX, m_nRightY);
    // The value label appears only while placing, not once the line is kept.
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- trend line ----

std::shared_ptr<CRecRgnLines> CQSLineTool::Clone() const {
    return CloneAs(*this);
}

void CQSLineTool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    // A vertical trend line has no slope, so it spans the pane from top to bottom instead of
    // dividing by zero.
    if (x1 == x2) {
        m_nLeftX = m_nRightX = x1;
        m_nLeftY = pane.top;
        m_nRightY = pane.bottom;
    } else {
        // Interpolates y on the anchors' line, with a 64-bit product so wide pixel spans do not
        // overflow; the division truncates toward zero. Example: anchors (0,0) and (10,5) give
        // yAt(100) = 5*100/10 = 50.
        auto yAt = [&](int x) {
            return static_cast<int>(y1 + int64_t(y2 - y1) * (x - x1) / (x2 - x1));
        };
        m_nLeftX = pane.left;
        m_nLeftY = yAt(pane.left);
        m_nRightX = pane.right;
        m_nRightY = yAt(pane.right);
    }
    m_figure.AddLine(m_nLeftX, m_nLeftY, m_nRightX, m_nRightY);
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- ray ----

std::shared_ptr<CRecRgnLines> CSHEXIANTool::Clone() const {
    return CloneAs(*this);
}

void CSHEXIANTool::DrawShape(DrawMode mode) {
    // Clears m_segments first so nothing from an earlier drawing remains beside this one.
    m_segments.clear();
    DrawRay(x1, y1, x2, y2, FigureItem::ToolPen, mode);
}

// ---- vertical line ----

std::shared_ptr<CRecRgnLines> CVerticalLines::Clone() const {
    return CloneAs(*this);
}

void CVerticalLines::PaintHandles(CDC* dc) {
    // One line, one handle: the line follows anchor 2.
    InvertHandle(dc, x2, y2);
}

void CVerticalLines::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    m_segments.clear();
    // Only anchor 2's x places the line; it runs the full pane height whatever the other anchor
    // values are.
    DrawSegment(x2, pane.top, x2, pane.bottom);
    // Turning x into an index needs the owner, so a kept line without m_pOwner has no label; 32
    // chars hold any int in decimal.
    if (mode == DrawMode::Kept && m_pOwner) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", m_pOwner->XToIndex(x2));
        m_figure.AddText(text, CRect(x2, pane.top, pane.right, pane.bottom),
                         DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
}

// ---- horizontal line ----

std::shared_ptr<CRecRgnLines> CShuiPingTool::Clone() const {
    return CloneAs(*this);
}

void CShuiPingTool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    m_segments.clear();
    // Only y2 places the line, while the kept label shows m_fBottom as text.
    DrawSegment(pane.left, y2, pane.right, y2);
    if (mode == DrawMode::Kept) {
        m_figure.AddText(ValueText(m_fBottom), CRect(pane.left, y2, pane.right, pane.bottom),
                         DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
}

// ---- vertical line through all panes ----

std::shared_ptr<CRecRgnLines> CGuanChuanChuiZhiTool::Clone() const {
    return CloneAs(*this);
}

void CGuanChuanChuiZhiTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    // With no owner the count is zero and no segments are added.
    const int panes = m_pOwner ? m_pOwner->GetPaneCount() : 0;
    for (int i = 0; i < panes; ++i) {
        const CRect pane = m_pOwner->GetPaneRect(i, std::string());
        DrawSegment(x2, pane.top, x2, pane.bottom);
    }
}

void CGuanChuanChuiZhiTool::Paint(CDC* dc, int inverted) {
    BuildFigure();
    if (!dc || !m_pOwner) return;
    // Inverting flips each RGB channel, so 0x0000FF becomes 0xFFFF00; the top byte of m_color is
    // dropped.
    const COLORREF color = inverted ? 0xFFFFFF - (m_color & 0xFFFFFF) : m_color;
    CPen pen(m_nLineStyle, m_nLineWidth, color);
    CPen dot(PS_DOT, 1, color);
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.textColor = color;
    // The whole figure is painted once per pane under that pane's clip; SaveDC and RestoreDC undo
    // each clip before the next pane.
    for (int i = 0; i < m_pOwner->GetPaneCount(); ++i) {
        const CRect pane = m_pOwner->GetPaneRect(i, std::string());
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(&pane);
        PaintFigure(dc, m_figure, paint);
        dc->RestoreDC(saved);
    }
}

// Returns 1 for anchor 1's 6-pixel square, 2 for anchor 2's, 3 for the line and 0 for a miss; a
// square counts only where it touches a pane.
int CGuanChuanChuiZhiTool::HitTest(int x, int y) {
    if (!m_pOwner) return 0;
    const CPoint p(x, y);
    for (int i = 0; i < m_pOwner->GetPaneCount(); ++i) {
        const CRect pane = m_pOwner->GetPaneRect(i, std::string());
        RECT a{x1 - 3, y1 - 3, x1 + 3, y1 + 3};
        if (RectTouchesRect(a, pane) && CRect(a).PtInRect(p)) return 1;
        RECT b{x2 - 3, y2 - 3, x2 + 3, y2 + 3};
        if (RectTouchesRect(b, pane) && CRect(b).PtInRect(p)) return 2;
        if (HitSegments(x, y)) return 3;
    }
    return 0;
}

// ---- arrow ----

std::shared_ptr<CRecRgnLines> CJianTouTool::Clone() const {
    return CloneAs(*this);
}

void CJianTouTool::DrawShape(DrawMode mode) {
    m_figure.AddLine(x1, y1, x2, y2);
    // Both head strokes are 10 pixels, one horizontal and one vertical, and point back toward
    // anchor 1: with x1 <= x2 the horizontal stroke goes left of x2.
    m_figure.AddLine(x2, y2, x1 <= x2 ? x2 - 10 : x2 + 10, y2);
    m_figure.AddLine(x2, y2, x2, y1 <= y2 ? y2 - 10 : y2 + 10);
}

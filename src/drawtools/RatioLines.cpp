#include "drawtools/RatioLines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawtools/ToolHelpers.h"

namespace {

CRect Ordered(int l, int t, int r, int b) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    return rc;
}

// A level's label, width x height, lies on its line from the pane's left edge: above the
// line, or below it where the pane's top leaves no room above, so that the pane never cuts
// it. A level outside the pane has no label: its line is clipped away too, and a label
// pushed to the pane's edge would name a price not there.
bool PlaceLevelLabel(const CRect& pane, int y, int width, int height, CRect& rc) {
    if (y < pane.top || y >= pane.bottom) return false;
    if (y - height >= pane.top)
        rc = CRect(pane.left, y - height, pane.left + width, y);
    else
        rc = CRect(pane.left, y, pane.left + width, std::min<int>(y + height, pane.bottom));
    return true;
}

}  // namespace

// ---- symmetric lines ----

std::shared_ptr<CRecRgnLines> CSymmetricLines::Clone() const {
    return CloneAs(*this);
}

void CSymmetricLines::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    m_levels = {x1, x2, 2 * x1 - x2};
    m_segments.clear();
    for (int x : m_levels) DrawSegment(x, pane.top, x, pane.bottom);
    if (mode == DrawMode::Placing) DrawValueLabel();
}

// ---- golden section, band and percentage lines ----

std::shared_ptr<CRecRgnLines> CGoldLineTool::Clone() const {
    return CloneAs(*this);
}
std::shared_ptr<CRecRgnLines> CBDLineTool::Clone() const {
    return CloneAs(*this);
}
std::shared_ptr<CRecRgnLines> CBFBLineTool::Clone() const {
    return CloneAs(*this);
}

bool CGoldLineTool::IsBigEnough() const {
    return std::llabs(int64_t(y2) - y1) > 5;
}

bool CGoldLineTool::HitSegments(int, int y) {
    for (int level : m_levels) {
        const int d = LevelY(level) - y;
        if (d >= -3 && d <= 3) return true;
    }
    return false;
}

void CGoldLineTool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    for (int level : m_levels) {
        const int pen = level % 1000 == 0 ? FigureItem::ToolPen : FigureItem::DottedPen;
        // (the level's price from the kept anchors, as the axis maps prices: on the level's row)
        const double v = AxisValueAt(m_fTop, m_fBottom, level / 1000.0);
        const int y = LevelY(level);
        m_figure.AddLine(pane.left, y, pane.right, y, pen);
        if (mode == DrawMode::Kept && level % 1000 != 0) {
            const std::string text = Format("%.01f%%(%s)", level / 10.0, ValueText(v).c_str());
            const CSize size = MeasureText(text, FigureItem::ChartFont);
            CRect rc;
            if (!PlaceLevelLabel(pane, y, size.cx, size.cy, rc)) continue;
            // The labels lie where the oldest bars are drawn: on the chart's background
            // colour, not over the candles, so they stay readable.
            m_figure.AddFill(rc, m_colorBK);
            m_figure.AddText(text, rc, DT_SINGLELINE | (rc.bottom == y ? DT_BOTTOM : DT_TOP));
        }
    }
}

// ---- free ratio ----

std::shared_ptr<CRecRgnLines> CZYBLTool::Clone() const {
    return CloneAs(*this);
}

void CZYBLTool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    const int dot = FigureItem::DottedPen;
    // Labels sit on anchor 1's side; bar counts on the far side. Each level's label lies on
    // its own line, on the side toward anchor 2's level (below the line when anchor 2 is
    // lower, above it when higher); the bar counts lie along anchor 2's level.
    const UINT near = x1 <= x2 ? DT_LEFT : DT_RIGHT;
    const UINT far = x1 <= x2 ? DT_RIGHT : DT_LEFT;
    const UINT atLevel = y1 <= y2 ? DT_TOP : DT_BOTTOM;
    const UINT atEnd = y1 <= y2 ? DT_BOTTOM : DT_TOP;
    m_segments.clear();
    DrawSegment(x1, y1, x2, y1);
    if (mode == DrawMode::Kept)
        m_figure.AddText(ValueText(m_fTop), Ordered(x1, y1, x2, y2),
                         DT_SINGLELINE | atLevel | near);
    DrawSegment(x2, y1, x2, y2);
    DrawSegment(x1, y1, x2, y2);
    for (double r : m_ratios) {
        const int xr = static_cast<int>((x2 - x1) * r + x1 + 0.5);
        const int yr = static_cast<int>((y2 - y1) * r + y1 + 0.5);
        DrawSegment(x1, yr, xr, yr, dot);
        if (mode == DrawMode::Kept) {
            const CRect rc = Ordered(x1, yr, xr, y2);
            // (each level's price from the kept anchors, never read off its rounded row)
            const double v = AxisValueAt(m_fTop, m_fBottom, r);
            m_figure.AddText(Format("%.02f%%(%s)", r * 100, ValueText(v).c_str()), rc,
                             DT_SINGLELINE | atLevel | near);
            // (that part of the bars between the anchors, not the bar under a rounded column)
            int bars = 0;
            if (m_pOwner)
                bars = int(std::lround(r * (int16_t(m_pOwner->XToIndex(x2)) - int16_t(m_pOwner->XToIndex(x1)))));
            m_figure.AddText(Format("%d", bars), rc, DT_SINGLELINE | atEnd | far);
        }
        DrawSegment(xr, yr, xr, y2, dot);
    }
    const int B = static_cast<int>((x2 - x1) * 1.382 + x1 + 0.5);
    const int C = static_cast<int>((y2 - y1) * 1.382 + y1 + 0.5);
    DrawSegment(B, C, x1, C, dot);
    if (mode == DrawMode::Kept)
        m_figure.AddText(Format("%.02f%%(%s)", 138.2, ValueText(AxisValueAt(m_fTop, m_fBottom, 1.382)).c_str()),
                         Ordered(x1, C, pane.right, pane.bottom),
                         DT_SINGLELINE | DT_TOP | DT_LEFT);
    DrawSegment(B, C, B, y2, dot);
    DrawSegment(B, C, x2, y1, dot);
}

// ---- turning ruler ----

std::shared_ptr<CRecRgnLines> CZZCTool::Clone() const {
    return CloneAs(*this);
}

void CZZCTool::DrawTickedLeg(int a, int b, int c, int d) {
    DrawSegment(a, b, c, d);
    if (c == a) return;
    for (double r : m_ratios) {
        const int g = static_cast<int>(r * (c - a) + 0.5);
        const int y = b + g * (d - b) / (c - a);
        DrawSegment(a + g - 10, y, a + g + 10, y);
    }
}

void CZZCTool::DrawShape(DrawMode) {
    m_segments.clear();
    const int dx = x2 - x1;
    DrawSegment(x1, y1, x2, y2);
    DrawSegment(x2, y2, x2 + dx, y1);
    if (dx == 0) return;
    for (double r : m_ratios) {
        const int o = static_cast<int>(dx * r + 0.5);
        const int u = y2 - o * (y2 - y1) / dx;
        DrawSegment(x2 + o - 15, u, x2 + o + 15, u);
        DrawTickedLeg(x2 + o, u, x2 + 2 * o, y2);
    }
}

// ---- golden section lines A and B ----

std::shared_ptr<CRecRgnLines> CHJFGX_ATool::Clone() const {
    return CloneAs(*this);
}
std::shared_ptr<CRecRgnLines> CHJFGX_BTool::Clone() const {
    return CloneAs(*this);
}

void CHJFGX_ATool::DrawRatioLabel(double ratio, double value, int y) {
    // The ratio itself, not a percentage: "0.618", never "0.618%".
    const CRect pane = PaneRect();
    const std::string text = Format("%.03f(%s)", ratio, ValueText(value).c_str());
    const CSize size = MeasureText(text, FigureItem::ChartFont);
    CRect rc;
    if (!PlaceLevelLabel(pane, y, size.cx, size.cy, rc)) return;
    m_figure.AddText(text, rc, DT_SINGLELINE | (rc.bottom == y ? DT_BOTTOM : DT_TOP));
}

void CHJFGX_ATool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    m_segments.clear();
    DrawSegment(pane.left, y2, pane.right, y2);
    for (double r : m_ratios) {
        const int y = static_cast<int>((y2 - y1) * (r - 1) + y2 + 0.5);
        const double v = AxisValueAt(m_fTop, m_fBottom, r);
        DrawSegment(pane.left, y, pane.right, y, FigureItem::DottedPen);
        if (mode == DrawMode::Kept) DrawRatioLabel(r, v, y);
    }
}

void CHJFGX_BTool::DrawShape(DrawMode mode) {
    const CRect pane = PaneRect();
    m_segments.clear();
    DrawSegment(pane.left, y1, pane.right, y1);
    DrawSegment(pane.left, y2, pane.right, y2);
    for (double r : m_ratios) {
        const int y = static_cast<int>((y2 - y1) * r + y1 + 0.5);
        const double v = AxisValueAt(m_fTop, m_fBottom, r);
        DrawSegment(pane.left, y, pane.right, y);
        if (mode == DrawMode::Kept) DrawRatioLabel(r, v, y);
    }
}

/*
 * Draws the measuring tools from their anchors and writes labels only when a stored tool is
 * painted (mode Kept). Bar counts come from XToIndex on the anchors' x. Prices come from
 * GetBarPrice (kind 1 close, 2 high, 3 low, 5 volume) and go back to rows through ValueToY.
 * Segments drawn with DrawSegment are kept in m_segments for hit testing, while lines added
 * straight to m_figure only paint, and the box statistics' hit test depends on that order. The
 * period ruler and the free Fibonacci lines use two items: the first leg sets the span and the
 * second's end sets where the marks begin.
 */
#include "drawtools/RulerTools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawtools/DrawGeometry.h"
#include "drawtools/ToolHelpers.h"

namespace {

constexpr UINT kLine = DT_SINGLELINE;

}  // namespace

// ---- time ruler ----

std::shared_ptr<CRecRgnLines> CSJCTool::Clone() const {
    return CloneAs(*this);
}

void CSJCTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    const int xl = std::min(x1, x2), xr = std::max(x1, x2);
    // A 40-pixel gap centred on m holds the label: x1 = 100 and x2 = 130 give m = 115, and since
    // 95 is not past 100 and 135 is not short of 130, neither half is drawn.
    const int m = (x1 + x2) / 2;
    // The ruler leaves a 40-pixel gap for its label; a ruler shorter than the gap has only
    // its ends.
    if (m - 20 > xl) DrawSegment(xl, y2, m - 20, y2);
    if (xr > m + 20) DrawSegment(m + 20, y2, xr, y2);
    if (!m_pOwner) return;
    auto closeY = [&](int x) {
        return m_pOwner->ValueToY(m_nPaneIndex, m_strChart,
                                  m_pOwner->GetBarPrice(m_pOwner->XToIndex(x), 1));
    };
    // Ticks run from each anchor's close to 10 pixels past the ruler. They end below it when
    // either close lies above it on screen, and above it otherwise.
    const int c1 = closeY(x1), c2 = closeY(x2);
    const int end = std::min(c1, c2) < y2 ? y2 + 10 : y2 - 10;
    DrawSegment(x1, c1, x1, end);
    DrawSegment(x2, c2, x2, end);
    if (mode == DrawMode::Kept) {
        // Indexes 10 and 25 give "15(T)", whichever anchor comes first.
        const int bars = std::abs(m_pOwner->XToIndex(x2) - m_pOwner->XToIndex(x1));
        m_figure.AddText(Format("%d(T)", bars), CRect(xl, y2 - 8, xr, PaneRect().bottom),
                         DT_CENTER | kLine);
    }
}

// ---- range ruler ----

std::shared_ptr<CRecRgnLines> CFDCTool::Clone() const {
    return CloneAs(*this);
}

void CFDCTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    const int m = (x1 + x2) / 2;
    DrawSegment(x1, y1, x2, y1);
    DrawSegment(x1, y2, x2, y2);
    DrawSegment(m, y1, m, y2, FigureItem::DottedPen);
    if (mode != DrawMode::Kept) return;
    const CRect rc(m + 1, std::min(y1, y2), PaneRect().right, std::max(y1, y2));
    // m_fTop goes with the first anchor and m_fBottom with the second, as the measured target's
    // choice between them by y1 and y2 shows; levels 10 and 12 print 2 and, below it, 120.00%.
    m_figure.AddText(ValueText(m_fBottom - m_fTop), rc, DT_TOP | kLine);
    // The ratio of the two levels; a level at 0 has none.
    if (m_fTop != 0)
        m_figure.AddText(Format("%.2f%%", m_fBottom / m_fTop * 100), rc, DT_BOTTOM | kLine);
}

// ---- measured target ----

std::shared_ptr<CRecRgnLines> CLDMBTool::Clone() const {
    return CloneAs(*this);
}

void CLDMBTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    DrawSegment(x1, y1, x2, y1);
    DrawSegment(x1, y2, x2, y2);
    // f is the move in pixels. The rows base + f and base + 2 * f, one and two moves below the
    // lower level, go to RowOf with each value: y1 = 100 and y2 = 150 give rows 200 and 250.
    const int f = std::abs(y2 - y1);
    const int base = std::max(y1, y2);  // the lower level on screen
    // The move projected once and twice beyond the lower level: prices worked out from the
    // kept anchors as the pane's axis maps them, each drawn on its own row.
    const bool firstIsLower = y1 >= y2;
    const double lower = firstIsLower ? m_fTop : m_fBottom, upper = firstIsLower ? m_fBottom : m_fTop;
    const double values[2] = {AxisValueAt(upper, lower, 2), AxisValueAt(upper, lower, 3)};
    const int targets[2] = {RowOf(values[0], base + f), RowOf(values[1], base + 2 * f)};
    for (int t : targets) DrawSegment(x1, t, x2, t, FigureItem::DottedPen);
    if (mode != DrawMode::Kept || !m_pOwner) return;
    const CRect pane = PaneRect();
    // %% prints one percent sign, so the labels read "100% " and "200% " before the value.
    const char* formats[2] = {"100%% %s", "200%% %s"};
    for (int k = 0; k < 2; ++k) {
        const double value = values[k];
        m_figure.AddText(Format(formats[k], ValueText(value).c_str()),
                         CRect(std::min(x1, x2), targets[k], pane.right, pane.bottom),
                         DT_TOP | DT_LEFT | kLine);
    }
}

// ---- time-and-space rectangle ----

std::shared_ptr<CRecRgnLines> CTimeAndSpaceRectRgn::Clone() const {
    return CloneAs(*this);
}

void CTimeAndSpaceRectRgn::DrawShape(DrawMode mode) {
    m_segments.clear();
    const int dot = FigureItem::DottedPen;
    const CRect pane = PaneRect();
    DrawSegment(x1, y2, x2, y2, dot);
    DrawSegment(x1, y1, x2, y1, dot);
    if (mode == DrawMode::Kept && m_pOwner) {
        const int bars = std::abs(m_pOwner->XToIndex(x1) - m_pOwner->XToIndex(x2));
        m_figure.AddText(Format("%d(T)", bars),
                         CRect(std::min(x1, x2), y1, std::max(x1, x2), pane.bottom),
                         DT_CENTER | DT_TOP | kLine);
    }
    DrawSegment(x1, y1, x1, y2);
    DrawSegment(x2, y1, x2, y2);
    if (mode != DrawMode::Kept) return;
    const CRect rc(std::max(x1, x2), std::min(y1, y2), pane.right, std::max(y1, y2));
    // Beside the rectangle go the second level minus the first and its change from the first, so
    // 10 to 12 prints 2 and 20.00%.
    m_figure.AddText(ValueText(m_fBottom - m_fTop), rc, DT_TOP | kLine);
    // The change relative to the first level; a first level at 0 has none.
    if (m_fTop != 0)
        m_figure.AddText(Format("%.2f%%", (m_fBottom - m_fTop) / m_fTop * 100), rc,
                         DT_BOTTOM | kLine);
}

// ---- solid rectangle ----

std::shared_ptr<CRecRgnLines> CSolidRectRgn::Clone() const {
    return CloneAs(*this);
}

void CSolidRectRgn::DrawShape(DrawMode mode) {
    m_segments.clear();
    if (mode == DrawMode::Kept) {
        CRect rc(x1, y1, x2, y2);
        // The anchors come in any order; once normalized, the fill has left not past right and top
        // not below bottom.
        rc.NormalizeRect();
        // Filled first, so that the sides stay visible when the tool is shown selected.
        m_figure.AddFill(rc, m_color);
    }
    DrawSegment(x1, y1, x1, y2);
    DrawSegment(x2, y1, x2, y2);
    DrawSegment(x1, y1, x2, y1);
    DrawSegment(x1, y2, x2, y2);
}

// ---- box statistics ----

std::shared_ptr<CRecRgnLines> CXTXTool::Clone() const {
    return CloneAs(*this);
}

bool CXTXTool::ReadStatistics(int32_t first, int32_t last, BoxStatistics& s) const {
    if (!m_pOwner) return false;
    // A negative first bar gives no statistics.
    if (last < first) std::swap(first, last);
    const int64_t n = int64_t(last) - first + 1;
    if (first < 0 || n <= 0) return false;
    // Intraday records carry one price: it is their high and their low.
    const int16_t type = m_pOwner->GetDataType();
    const bool single = type == 2 || type == 5;
    double sumClose = 0, sumVolume = 0, sumWeighted = 0;
    s = BoxStatistics{};
    for (int32_t i = first; i <= last; ++i) {
        const double close = m_pOwner->GetBarPrice(i, 1);
        const double high = single ? close : m_pOwner->GetBarPrice(i, 2);
        const double low = single ? close : m_pOwner->GetBarPrice(i, 3);
        const double volume = m_pOwner->GetBarPrice(i, 5);
        // The first bar seeds high and low, so no sentinels are needed.
        if (i == first) {
            s.high = high;
            s.low = low;
            s.firstClose = close;
        }
        s.high = std::max(s.high, high);
        s.low = std::min(s.low, low);
        s.lastClose = close;
        sumClose += close;
        // Bars without positive volume enter only the plain average: closes 10 and 12 with volumes
        // 1 and 3 give 11 plain and (10 + 36) / 4 = 11.5 weighted. With no volume at all, the
        // weighted average equals the plain one.
        if (volume > 0) {
            sumVolume += volume;
            sumWeighted += close * volume;
        }
    }
    s.bars = int32_t(n);
    s.average = sumClose / double(n);
    s.weighted = sumVolume > 0 ? sumWeighted / sumVolume : s.average;
    return true;
}

chart::ValueFormat CXTXTool::PriceFormat() const {
    // The averages are the bars' own prices on whatever pane the box lies: written as the
    // price pane (the first) writes prices.
    return m_pOwner ? m_pOwner->GetValueFormat(0, std::string()) : chart::ValueFormat::Figures(2);
}

void CXTXTool::AppendFigureKey(FigureKey& key) const {
    // Because the summary's text depends on the price format, two paints under different formats
    // give different keys.
    key.Add(PriceFormat());
}

std::string CXTXTool::StatisticsText(const BoxStatistics& s, const chart::ValueFormat& prices) {
    // Rise compares the last close with the first, and amplitude compares the high with the low:
    // high 12 and low 10 give 20.00%.
    const std::string rise =
        s.firstClose != 0 ? Format("%.2f%%", (s.lastClose - s.firstClose) / s.firstClose * 100)
                          : std::string("--");
    const std::string amplitude =
        s.low != 0 ? Format("%.2f%%", (s.high / s.low - 1) * 100) : std::string("--");
    return Format("K数:%d 涨:%s 振:%s 权均:%s 均:%s", s.bars, rise.c_str(), amplitude.c_str(),
                  prices.Text(s.weighted).c_str(), prices.Text(s.average).c_str());
}

void CXTXTool::DrawShape(DrawMode mode) {
    m_segments.clear();
    if (!m_pOwner) return;
    BoxStatistics s;
    // If the owner or the range fails, nothing is drawn, and with no segments the hit test finds
    // nothing.
    if (!ReadStatistics(m_pOwner->XToIndex(std::min(x1, x2)),
                        m_pOwner->XToIndex(std::max(x1, x2)), s))
        return;
    auto yOf = [&](double v) { return m_pOwner->ValueToY(m_nPaneIndex, m_strChart, v); };
    const int yH = yOf(s.high), yL = yOf(s.low), yW = yOf(s.weighted), yA = yOf(s.average);
    // These four DrawSegment calls must keep this order: HitSegments reads m_segments as the top
    // (points 0, 1), the bottom (2, 3), the weighted average (4, 5) and the plain average (6, 7).
    DrawSegment(x1, yH, x2, yH);
    DrawSegment(x1, yL, x2, yL);
    if (mode == DrawMode::Kept) {
        m_figure.AddText(StatisticsText(s, PriceFormat()),
                         CRect(std::min(x1, x2), yL, PaneRect().right, PaneRect().bottom),
                         DT_LEFT | kLine);
    }
    // The sides bypass m_segments; HitSegments rebuilds them from the ends of the top and the
    // bottom.
    m_figure.AddLine(x1, yH, x1, yL);
    m_figure.AddLine(x2, yH, x2, yL);
    DrawSegment(x1, yW, x2, yW, FigureItem::DottedPen);
    DrawSegment(x1, yA, x2, yA, FigureItem::DottedPen);
}

bool CXTXTool::HitSegments(int x, int y) {
    if (m_segments.size() != 8) return false;
    const auto& s = m_segments;
    auto near = [&](const CPoint& a, const CPoint& b) {
        return IsNearSegment(a.x, a.y, b.x, b.y, x, y);
    };
    // Top, bottom, the averages, and the sides from the top's ends to the bottom's.
    return near(s[0], s[1]) || near(s[2], s[3]) || near(s[4], s[5]) || near(s[6], s[7]) ||
           near(s[0], s[2]) || near(s[1], s[3]);
}

// ---- vanishing point ----

std::shared_ptr<CRecRgnLines> CJXDTool::Clone() const {
    return CloneAs(*this);
}

bool CJXDTool::VanishingPoint(CPoint L, CPoint R, CPoint& v) {
    // dv is the rise with screen y turned upward, theta is the segment's angle and c its length.
    // (A, B) is the point in the segment's own frame, rotated by theta and placed from L.
    const double dx = R.x - L.x;
    if (dx == 0) return false;
    const double dv = L.y - R.y;
    const double theta = std::atan(dv / dx);
    const double c = std::sqrt(dx * dx + dv * dv);
    double A = (1 - std::sqrt(3.0)) / 2 * c;
    double B = (1 + std::sqrt(3.0)) / 2 * c;
    // When R is higher on screen than L, the point is turned half a circle about L, to the
    // segment's other side.
    if (dv > 0) {
        A = -A;
        B = -B;
    }
    // For L = (0, 0) and R = (100, 0): theta = 0, c = 100, A ≈ -36.6 and B ≈ 136.6. Truncating
    // toward zero gives v = (-36, -136), up and left of L, and the triangle has angles of 105° at
    // L, 45° at R and 30° at v.
    v.x = static_cast<int>(std::cos(theta) * A - std::sin(theta) * B + L.x);
    v.y = static_cast<int>(L.y - (std::sin(theta) * A + std::cos(theta) * B));
    return true;
}

void CJXDTool::DrawShape(DrawMode) {
    m_segments.clear();
    DrawSegment(x1, y1, x2, y2);
    // With equal x, anchor 2 becomes L and dx is zero.
    const CPoint L = x1 < x2 ? CPoint(x1, y1) : CPoint(x2, y2);
    const CPoint R = x1 < x2 ? CPoint(x2, y2) : CPoint(x1, y1);
    CPoint v;
    // Anchors on one bar give an upright segment and no point to vanish to.
    if (!VanishingPoint(L, R, v)) return;
    DrawSegment(L.x, L.y, v.x, v.y, FigureItem::DottedPen);
    DrawSegment(R.x, R.y, v.x, v.y, FigureItem::DottedPen);
}

// ---- period ruler ----

std::shared_ptr<CRecRgnLines> CZQCTool::Clone() const {
    return CloneAs(*this);
}

void CZQCTool::MarkLabel(int x, int count, DrawMode mode) {
    if (mode != DrawMode::Kept) return;
    const CRect pane = PaneRect();
    m_figure.AddText(Format("%d", count), CRect(x, pane.top, pane.right, pane.bottom),
                     DT_LEFT | DT_BOTTOM | kLine);
}

void CZQCTool::DrawItem(int index, DrawMode mode) {
    if (!m_pOwner || index < 0 || index >= (int)m_items.size()) return;
    const CRect pane = PaneRect();
    const CLineItem& a = m_items[0];
    auto bar = [&](int x) { return m_pOwner->XToIndex(x); };
    const int32_t span = std::abs(bar(a.x2) - bar(a.x1));
    if (index == 0) {
        DrawSegment(a.x1, a.y1, a.x2, a.y2);
        DrawSegment(a.x1, a.y1, a.x1, pane.bottom);
        DrawSegment(a.x2, a.y2, a.x2, pane.bottom);
        MarkLabel(a.x2, span, mode);
        return;
    }
    const CLineItem& b = m_items[1];
    if (index != 1 || !b.begun) return;
    const int dot = FigureItem::DottedPen;
    DrawSegment(a.x2, a.y2, b.x2, b.y2);
    DrawSegment(b.x2, b.y2, b.x2, pane.bottom);
    const int32_t start = bar(b.x2);
    MarkLabel(b.x2, std::abs(start - bar(a.x2)), mode);
    // A zero span counts as one bar so that the marks still advance. Each period after b's bar is
    // marked at 0.382, 0.618 and 1 of it, rounded: span 10 gives fa = 4, fb = 6 and marks at +4,
    // +6, +10, +14, +16, +20 and on.
    const int32_t H = span == 0 ? 1 : span;
    const int32_t fa = static_cast<int32_t>(H * 0.382 + 0.5);
    const int32_t fb = static_cast<int32_t>(H * 0.618 + 0.5);
    DrawSegment(b.x2, b.y2, pane.right, b.y2, dot);
    int marks = 0;
    // Marks go only rightward and stop at the pane's right edge or past kMaxMarks. An index beyond
    // the int32 range gets x INT32_MAX, which ends the loop at the edge test.
    for (int64_t s = start; marks < kMaxMarks; s += H) {
        for (int32_t offset : {fa, fb, H}) {
            const int64_t i = s + offset;
            const int x = i > INT32_MAX ? INT32_MAX : m_pOwner->IndexToX(int32_t(i));
            if (x >= pane.right || ++marks > kMaxMarks) return;
            DrawSegment(x, b.y2, x, pane.bottom, dot);
            // Each label counts bars from b's bar.
            MarkLabel(x, int(i - start), mode);
        }
    }
}

// ---- free Fibonacci lines ----

std::shared_ptr<CRecRgnLines> CZyfsxTool::Clone() const {
    return CloneAs(*this);
}

int CZyfsxTool::FootLabel(int x, int value, DrawMode mode) {
    const std::string text = Format("%d", value);
    if (mode == DrawMode::Kept) {
        const CRect pane = PaneRect();
        m_figure.AddText(text, CRect(x, pane.top, pane.right, pane.bottom),
                         DT_LEFT | DT_BOTTOM | kLine);
    }
    // The text is measured in every mode, so label spacing is the same whether or not the text was
    // added.
    return x + MeasureText(text, FigureItem::ChartFont).cx;
}

void CZyfsxTool::DrawItem(int index, DrawMode mode) {
    if (!m_pOwner || index < 0 || index >= (int)m_items.size()) return;
    const CRect pane = PaneRect();
    const CLineItem& a = m_items[0];
    auto full = [&](int x) { DrawSegment(x, pane.top, x, pane.bottom); };
    if (index == 0) {
        full(a.x1);
        full(a.x2);
        return;
    }
    const CLineItem& b = m_items[1];
    if (index != 1 || !b.begun) return;
    const int32_t origin = m_pOwner->XToIndex(a.x1);
    const int64_t S0 = m_pOwner->XToIndex(a.x2) - origin;
    int64_t G1 = m_pOwner->XToIndex(b.x2) - origin;
    // Offsets count bars from a's first anchor; a zero G1 becomes 1.
    if (G1 == 0) G1 = 1;
    FootLabel(a.x2, int(S0), mode);
    full(b.x2);
    // end is where the last label's text ends. Another label is written only more than 2 pixels
    // past it, so labels do not overlap.
    int end = FootLabel(b.x2, int(G1), mode);
    // Each further offset is the sum of the two before it.
    int64_t t = G1, o = S0 + G1;
    // S0 = 3 and G1 = 5 give lines at offsets 8, 13, 21, 34 and on, with at most kMaxLines of
    // them.
    for (int n = 0; n < kMaxLines; ++n) {
        // Bar indexes are 16-bit: an offset past them lies beyond either edge of any chart
        // (leftward sums may still turn back, rightward ones never do).
        const int64_t i = origin + o;
        if (i > INT16_MAX) return;
        if (i >= INT16_MIN) {
            const int x = m_pOwner->IndexToX(int32_t(i));
            if (x >= pane.right) return;
            full(x);
            if (x > end + 2) end = FootLabel(x, int(o), mode);
        }
        const int64_t next = o + t;
        t = o;
        o = next;
    }
}

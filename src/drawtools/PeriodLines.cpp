/*
 * Draws the time-cycle tools as full-height vertical lines placed by bar index, with the owner
 * chart mapping x to bars and back. Every DrawShape clears m_levels and refills it with the x of
 * the lines that take hits, and HitSegments tests x alone against that list. The period lines keep
 * their bar distance in m_nPeriod. PixelsToData sets it from the anchors, DataToPixels places
 * anchor 2 again from it, and the XML attribute Period stores it. The Fibonacci lines count from
 * anchor 2, and the Fibonacci periods count from the earlier anchor in multiples of the span.
 */
#include "drawtools/PeriodLines.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "foundation/XmlAttr.h"

namespace {

std::string FormatInt(int v) {
    return std::to_string(v);
}

std::string FormatRatio(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", r);
    return buf;
}

}  // namespace

// The tolerance is 3 pixels either side, and an empty list never hits.
bool NearRecordedX(const std::vector<int>& xs, int x) {
    for (int lx : xs)
        if (std::abs(lx - x) <= 3) return true;
    return false;
}

// ---- period lines ----

std::shared_ptr<CRecRgnLines> CPeriodLines::Clone() const {
    return std::make_shared<CPeriodLines>(*this);
}

bool CPeriodLines::HitSegments(int x, int) {
    return NearRecordedX(m_levels, x);
}

int CPeriodLines::BarX(int index) const {
    // INT_MAX lies past any pane's right edge, so loops that stop at x >= pane.right also end on
    // such a bar, or when there is no owner.
    if (!m_pOwner || index < INT16_MIN || index > INT16_MAX) return INT_MAX;
    return m_pOwner->IndexToX(index);
}

void CPeriodLines::PixelsToData(int which) {
    CSymmetricLines::PixelsToData(which);
    // This is the difference of the two bars' indices, cut to int16: anchors on bars 10 and 14
    // give 4, and on 14 and 10 give −4.
    if (m_pOwner) m_nPeriod = int16_t(m_pOwner->XToIndex(x2) - m_pOwner->XToIndex(x1));
}

void CPeriodLines::DataToPixels(int which) {
    CSymmetricLines::DataToPixels(which);
    // Anchor 2 is exactly one period after anchor 1, whatever its stored key says.
    if (m_pOwner) x2 = m_pOwner->IndexToX(int16_t(m_pOwner->XToIndex(x1) + m_nPeriod));
}

void CPeriodLines::DrawLineLabel(const std::string& text, int x, int& end) {
    // end starts at the pane's left, so a line within 2 pixels of the last label's right end gets
    // no label.
    if (x - end <= 2) return;
    const CRect pane = PaneRect();
    m_figure.AddText(text, CRect(x, pane.top, pane.right, pane.bottom),
                     DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
    end = x + MeasureText(text, FigureItem::ChartFont).cx;
}

void CPeriodLines::DrawPlacingLabel(int cycle, int x, bool filled) {
    const CRect pane = PaneRect();
    const std::string text = FormatInt(cycle);
    const CSize size = MeasureText(text, FigureItem::ChartFont);
    // The box's right edge is 2 pixels left of the line and its bottom 2 pixels above the pane's
    // bottom; it is kept in m_rcLabel.
    m_rcLabel = CRect(x - 2 - size.cx, pane.bottom - 2 - size.cy, x - 2, pane.bottom - 2);
    if (filled) m_figure.AddFill(m_rcLabel, m_colorBK);
    m_figure.AddText(text, m_rcLabel, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

void CPeriodLines::DrawShape(DrawMode mode) {
    m_levels.clear();
    if (!m_pOwner) return;
    const int16_t a = int16_t(m_pOwner->XToIndex(x1));
    const int16_t p = m_nPeriod;
    const int16_t e = int16_t(a + p);
    // If either anchor's bar lies before bar 0, nothing is drawn and no line takes hits.
    if (a < 0 || e < 0) return;
    if (p == 0) {
        // A zero period has no lines, and while placing, the label box is emptied.
        if (mode == DrawMode::Placing) m_rcLabel = CRect();
        return;
    }
    const CRect pane = PaneRect();
    const int step = std::abs(int(p));
    int end = pane.left;
    bool first = true;
    // The lines start at the earlier anchor and step |p| bars, with n counting bars from that
    // anchor. Example: a = 10 and p = −4 give lines at bars 6, 10, 14, ..., labelled 0, 4, 8 when
    // kept, subject to DrawLineLabel's crowding check.
    for (int i = std::min(a, e), n = 0;; i += step, n += step) {
        const int x = BarX(i);
        if (x >= pane.right) break;
        m_figure.AddLine(x, pane.top, x, pane.bottom);
        m_levels.push_back(x);
        if (mode == DrawMode::Kept) DrawLineLabel(FormatInt(n), x, end);
        else if (mode == DrawMode::Placing && x1 < x2 && first) DrawPlacingLabel(step, x, false);
        first = false;
    }
}

int CPeriodLines::loadFromXml(const tinyxml2::XMLElement* element) {
    CSymmetricLines::loadFromXml(element);
    // The period is read from its own attribute after the anchors, and the result is 1 whatever
    // was read.
    m_nPeriod = int16_t(GetXmlAttrInt(element, "Period"));
    return 1;
}

int CPeriodLines::saveToXml(ToolXmlOut element) const {
    CSymmetricLines::saveToXml(element);
    // The period is written only when the output element is valid.
    if (element) element.Int("Period", int(m_nPeriod));
    return 1;
}

// ---- Fibonacci lines ----

std::shared_ptr<CRecRgnLines> CFiboLines::Clone() const {
    return std::make_shared<CFiboLines>(*this);
}

void CFiboLines::PaintHandles(CDC* dc) {
    // Only anchor 2's handle is shown.
    InvertHandle(dc, x2, y2);
}

bool CFiboLines::HitSegments(int x, int) {
    return NearRecordedX(m_levels, x);
}

void CFiboLines::DrawShape(DrawMode mode) {
    m_levels.clear();
    if (!m_pOwner) return;
    const CRect pane = PaneRect();
    const int s = m_pOwner->XToIndex(x2);
    int end = x2;  // the 0 on anchor 2's own line is never written
    // Offsets 0, then the Fibonacci numbers from 1: 1, 2, 3, 5, 8, ...
    for (int offset = 0, cur = 1, nxt = 2; s + offset <= INT16_MAX;) {
        // The loop stops once s + offset passes INT16_MAX or a line falls at or past the pane's
        // right edge.
        const int x = m_pOwner->IndexToX(int16_t(s + offset));
        if (x >= pane.right) break;
        m_figure.AddLine(x, pane.top, x, pane.bottom);
        m_levels.push_back(x);
        if (mode == DrawMode::Kept) {
            const std::string text = FormatInt(offset);
            // This is the same crowding rule as DrawLineLabel: a label within 2 pixels of the last
            // one's end is dropped.
            if (x - end > 2) {
                m_figure.AddText(text, CRect(x, pane.top, pane.right, pane.bottom),
                                 DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
                end = x + MeasureText(text, FigureItem::ChartFont).cx;
            }
        }
        offset = cur;
        cur = nxt;
        nxt = offset + cur;
    }
}

// ---- Fibonacci time periods ----

void CFiboPeriodLines::AddLineLabel(const std::string& text, int x) {
    const CRect pane = PaneRect();
    m_figure.AddText(text, CRect(x, pane.top, pane.right, pane.bottom),
                     DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
}

std::shared_ptr<CRecRgnLines> CFiboPeriodLines::Clone() const {
    return std::make_shared<CFiboPeriodLines>(*this);
}

void CFiboPeriodLines::DrawShape(DrawMode mode) {
    m_levels.clear();
    if (!m_pOwner) return;
    const int s = m_pOwner->XToIndex(x1);
    const int S = m_nPeriod;
    // A bar before the data or past what an int16 names has no place on the chart.
    if (s < 0 || s + S > INT16_MAX || s + S < 0) return;
    // Lines count from the earlier anchor, whichever way the tool was dragged.
    const int start = std::min(s, s + S);
    const int cycle = std::abs(S);
    // Both anchors on one bar: no cycle to repeat, nothing to draw.
    if (cycle == 0) return;
    const CRect pane = PaneRect();

    std::vector<double> ratios{0.382, 0.618, 1.382, 1.618, 2.618, 4.236};
    // Past the fixed ratios, each new ratio is the sum of the last two (2.618 + 4.236 = 6.854,
    // ...). This stops once the newest ratio's bar lies past the pane or 64 ratios are held.
    while (ratios.size() < 64) {
        const double last = ratios.back();
        if (BarX(start + int16_t(int(last * cycle + 0.5))) >= pane.right) break;
        ratios.push_back(ratios[ratios.size() - 2] + last);
    }

    // Each pass covers one cycle. Passes o = 0, 1 and 2 draw solid lines, recorded for hits and
    // labelled with the cycle length, then 1, then 2. Every pass draws the dotted ratio lines that
    // fall in its cycle.
    for (int o = 0;; ++o) {
        const int t = start + o * cycle;
        const int x = BarX(t);
        if (x >= pane.right) break;
        if (o <= 2) {
            m_figure.AddLine(x, pane.top, x, pane.bottom);
            m_levels.push_back(x);
            if (mode == DrawMode::Kept) AddLineLabel(FormatInt(o == 0 ? cycle : o), x);
        }
        for (double r : ratios) {
            const double excess = r - o;
            // A ratio is drawn in the pass where o + 0.1 < r ≤ o + 1, if there is one. Example:
            // cycle 10 from bar 100 puts 0.382 at bar 104, 0.618 at 106, 1.382 at 114, 1.618 at
            // 116, 2.618 at 126 and 4.236 at 142.
            if (excess <= 0.1 || excess > 1) continue;
            const int rx = BarX(t + int(excess * cycle + 0.5));
            if (rx >= pane.right) continue;
            m_figure.AddLine(rx, pane.top, rx, pane.bottom, FigureItem::DottedPen);
            if (mode == DrawMode::Kept) AddLineLabel(FormatRatio(r), rx);
        }
        // While the tool is placed left to right, the filled cycle-length box sits left of the
        // line one cycle on.
        if (o == 1 && mode == DrawMode::Placing && x1 < x2) DrawPlacingLabel(cycle, x, true);
    }
}

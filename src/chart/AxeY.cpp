/*
 * CAxeY is a vertical value axis for a chart. It maps values to rows, on a linear or logarithmic
 * scale. CalcScale picks a tick step, a label spacing and a multiplier for large numbers, and it
 * alone sets m_bScaleValid. BuildTicks, GetLabelWidth, DrawTicks and Draw draw nothing of the
 * scale until CalcScale has succeeded. DrawTicks refills m_aGridRows and m_aLabels on each call,
 * with the rows of the grid lines and the labels actually drawn.
 */
#include "chart/AxeY.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/PriceRenderers.h"
#include "foundation/Format.h"
#include "ui/CommonVar.h"

namespace chart {

namespace {

// Values and ranges within kEps of zero count as zero or as flat.
constexpr double kEps = kFlatAxisRange;
// Caps the loop in BuildTicks, so a step that is tiny against the column still ends.
constexpr int kMaxTicks = 1001;
constexpr int kMaxDecades = 400;  // candidate passes; far beyond any double range

// Keeps values above zero before std::log, so a log axis never takes the log of zero or a negative
// number.
double LogFloor(double v) { return v > kEps ? v : kEps; }

// Uses the configured chart text height when it is set. Otherwise it measures "0" in the DC (at
// least 1), or falls back to 12 when there is no DC.
int ChartTextHeight(CDC* dc) {
    const int h = GetCommonVar()->m_nChartTextHeight;
    if (h > 0) return h;
    return dc ? std::max(1, static_cast<int>(dc->GetTextExtent("0").cy)) : 12;
}

// Formats one double through a printf format. Output longer than 127 characters is cut off.
std::string Format(const std::string& fmt, double v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt.c_str(), v);
    return buf;
}

}  // namespace

const CommonColorTable& CAxeY::Colors() const {
    return m_pColors ? *m_pColors : GetCommonVar()->Colors();
}

// Twice the text height (24 when the height is unset and 12 is used). CalcScale spaces major
// labels at least this far apart.
int CAxeY::GetLabelHeight() const {
    const int h = GetCommonVar()->m_nChartTextHeight;
    return 2 * (h > 0 ? h : 12);
}

// On a log axis, the row is the fraction of ln(v) between ln(min) and ln(max). For example, min
// 10, max 1000 and v 100 (not flipped) give f = (ln1000 - ln100) / (ln1000 - ln10) = 0.5, which is
// the middle row. A zero-height rect, a flat range or a non-finite v also give the middle row.
int CAxeY::ValueToPixel(double v, bool clamp) const {
    if (!IsLogType(m_nType))
        return LinearValueRow(v, m_fMax, m_fMin, m_rcValue.top, m_rcValue.bottom, m_bFlipped != 0, clamp);
    const int top = m_rcValue.top;
    const int bottom = m_rcValue.bottom;
    const int h = bottom - top;
    const double d = m_fMax - m_fMin;
    if (h <= 0 || (d >= -kEps && d <= kEps) || !std::isfinite(v)) return (top + bottom) / 2;
    const double lmax = std::log(LogFloor(m_fMax));
    const double lmin = std::log(LogFloor(m_fMin));
    const double lv = std::log(LogFloor(v));
    if (std::fabs(lmax - lmin) < 1e-12) return (top + bottom) / 2;
    const double f = m_bFlipped ? (lv - lmin) / (lmax - lmin) : (lmax - lv) / (lmax - lmin);
    return FractionRow(f, top, bottom, clamp);
}

// Inverse of ValueToPixel, interpolating in log space on log axes. A rect with no height returns
// the middle of the range.
double CAxeY::PixelToValue(int row) const {
    const int h = m_rcValue.bottom - m_rcValue.top;
    if (h <= 0) return (m_fMax + m_fMin) / 2;
    const double r = row - m_rcValue.top;
    if (IsLogType(m_nType)) {
        const double lmax = std::log(LogFloor(m_fMax));
        const double lmin = std::log(LogFloor(m_fMin));
        return m_bFlipped ? std::exp(lmin + r * (lmax - lmin) / h)
                          : std::exp(lmax - r * (lmax - lmin) / h);
    }
    const double d = m_fMax - m_fMin;
    return m_bFlipped ? m_fMin + r * d / h : m_fMax - r * d / h;
}

// Builds a printf format. A percent format ends in "%%" so that printf prints a literal percent
// sign.
std::string CAxeY::FormatLabel() const {
    const bool percent = m_nType == kAxisPercent || m_nType == kAxisChange;
    int decimals = Decimals();
    // With no fixed decimals, or on percent axes, the label step picks the decimals. For example,
    // a step of 0.05 gives 2 and a step of 5 gives 0.
    if (decimals < 0 || percent)
        decimals = m_fLabelStep < 0.001 ? 4 : m_fLabelStep < 0.01 ? 3 : m_fLabelStep < 0.1 ? 2 : m_fLabelStep < 1 ? 1 : 0;
    // Values in prices are labelled to at least the prices' decimals: a fund's BOLL 2.600.
    if (!percent && m_values.InPrices()) decimals = std::max(decimals, Digits().shown);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%%.%df", decimals);
    std::string fmt = buf;
    if (percent) fmt += "%%";
    return fmt;
}

// Any early return leaves m_bScaleValid at 0, so nothing reads the stale step.
void CAxeY::CalcScale() {
    m_bScaleValid = 0;
    const int n = GetHeight();
    if (n < 1) return;
    // Candidate steps 1, 2 and 5 are scaled down once per decimal: 2 decimals give 0.01, 0.02 and
    // 0.05. Negative decimals use 0.0001, 0.0002 and 0.0005.
    double c[3] = {1, 2, 5};
    const int decimals = Decimals();
    if (decimals < 0) {
        c[0] = 0.0001, c[1] = 0.0002, c[2] = 0.0005;
    } else {
        for (int i = 0; i < decimals; ++i)
            for (double& x : c) x /= 10;
    }
    if (!std::isfinite(m_fMax) || !std::isfinite(m_fMin)) return;
    double r;
    // Percent axes measure the range in percent of the base value. A change axis subtracts 100, so
    // the base reads 0.
    if (m_nType == kAxisPercent || m_nType == kAxisChange) {
        const bool change = m_nType == kAxisChange;
        const double base = change ? m_fBasePrice : m_fBaseValue;
        // A base at or below kEps, or NaN (the negated test catches it), leaves the scale invalid.
        if (!(base > kEps)) return;
        const double shift = change ? 100 : 0;
        m_fPercentMax = m_fMax / base * 100 - shift;
        m_fPercentMin = m_fMin / base * 100 - shift;
        r = std::fabs(m_fPercentMax - m_fPercentMin);
        // A range flatter than two smallest steps is widened by one step on each side. m_fMax and
        // m_fMin are rebuilt from the widened percentages so the plotted range matches the labels.
        if (r < 2 * c[0]) {
            m_fPercentMax += c[0];
            m_fPercentMin -= c[0];
            m_fMax = (m_fPercentMax + shift) / 100 * base;
            m_fMin = (m_fPercentMin + shift) / 100 * base;
            r = 2 * c[0];
        }
    } else {
        if (IsLogType(m_nType)) {
            m_fMin = LogFloor(m_fMin);
            m_fMax = LogFloor(m_fMax);
        }
        r = std::fabs(m_fMax - m_fMin);
        // With whole-number candidates, only the top is raised; the bottom stays where it was.
        if (decimals == 0) {
            if (r < c[0]) {
                m_fMax += c[0];
                r = c[0];
            }
        } else if (r < 2 * c[0]) {
            m_fMax += c[0];
            m_fMin -= c[0];
            r = 2 * c[0];
        }
    }
    // Aims at about one tick per 4 pixels of height, and at least one tick.
    const int q = std::max(1, n / 4);
    const double rough = r / q;
    double step = 0;
    int decade = 0;
    // Takes the first candidate times a power of ten that exceeds the rough step. Example: height
    // 400 with 2 decimals and a range of 10 gives a rough step of 0.1. Scale 1 has no candidate
    // above it, while scale 10 yields 0.2.
    for (double scale = 1; decade < kMaxDecades && step == 0; ++decade, scale *= 10)
        for (double x : c)
            if (x * scale > rough) {
                step = x * scale;
                break;
            }
    if (step == 0) return;
    // The loop's increment ran once past the matching scale. This brings decade back to the power
    // of ten that produced the step (1 in the example).
    --decade;
    const double count = r / step + 0.5;
    // Fails when the range holds less than half a step, or when the count is NaN.
    if (!(count >= 1)) return;
    const double p = n / (r / step);
    // p is pixels per step, and labels go every k steps so they are at least a label height apart.
    // In the example, p = 400 / 50 = 8, so k = round(24 / 8) = 3 and the label step is 0.6.
    const int k = std::max(1, static_cast<int>(GetLabelHeight() / p + 0.5));
    m_fStep = step;
    m_fLabelStep = k * step;
    m_nLabelEvery = k;
    double scale = std::pow(10.0, decade);
    bool found = false;
    // Snaps the label step up to a candidate that is a whole multiple of the step. In the example,
    // 0.1, 0.2 and 0.5 fall short and 1.0 = 5 × 0.2 is taken. If no candidate is found, k × step
    // stays.
    for (int pass = 0; pass < kMaxDecades && !found; ++pass, scale *= 10)
        for (double x : c) {
            const double cand = x * scale;
            // The small tolerance accepts a candidate equal to the label step apart from rounding
            // error.
            if (cand < m_fLabelStep * (1 - 1e-12)) continue;
            const double ratio = cand / step;
            const double m = std::round(ratio);
            if (std::fabs(ratio - m) <= 0.001 && m >= 1) {
                m_fLabelStep = cand;
                m_nLabelEvery = static_cast<int>(m);
                found = true;
                break;
            }
        }
    m_nMultiplier = MultiplierFor(m_fLabelStep);
    m_bScaleValid = 1;
}

void CAxeY::ClearScale() {
    m_bScaleValid = 0;
    m_nMultiplier = 1;
    m_nBaseRow = -1;
    m_aGridRows.clear();
}

// Truncates toward zero to a multiple of the step, in percent on percent axes. With a step of 0.5,
// 10.7 gives 10.5 and -1.3 gives -1.0.
void CAxeY::GetTickBounds(double* top, double* bottom) const {
    const bool percent = m_nType == kAxisPercent || m_nType == kAxisChange;
    const double hi = percent ? m_fPercentMax : m_fMax;
    const double lo = percent ? m_fPercentMin : m_fMin;
    const double s = m_fStep > 0 ? m_fStep : 1;
    if (top) *top = s * static_cast<double>(static_cast<int64_t>(hi / s));
    if (bottom) *bottom = s * static_cast<double>(static_cast<int64_t>(lo / s));
}

// Returns 1 below 10000 or for NaN. Otherwise it returns the smallest power of ten (at least 10,
// at most 1e9) that brings the step below 10000. Examples: 50000 gives 10, and 2,000,000 gives
// 1000.
uint32_t CAxeY::MultiplierFor(double labelStep) {
    if (!(labelStep >= 10000)) return 1;
    uint32_t mult = 10;
    while (labelStep / mult >= 10000 && mult < 1000000000u) mult *= 10;
    return mult;
}

// Up to 9999 the text is written as "x10"; beyond that it counts in 万 (ten thousand) or 亿 (a
// hundred million). For example, 100000 gives "x10万".
std::string CAxeY::MultiplierText(uint32_t multiplier) {
    if (multiplier < 2) return {};
    char buf[64];
    if (multiplier <= 9999)
        std::snprintf(buf, sizeof buf, "x%u", multiplier);
    else if (multiplier <= 99999999u)
        std::snprintf(buf, sizeof buf, "x%u万", multiplier / 10000);
    else
        std::snprintf(buf, sizeof buf, "x%u亿", multiplier / 100000000u);
    return buf;
}

ValueFormat CAxeY::GetValueFormat() const {
    // Prices are never written scaled, whatever the range.
    if (m_values.ArePrices()) return ValueFormat::Prices(Digits());
    // Figures that are not prices take the multiplier only when a valid scale chose one of 2 or
    // more.
    const bool inPrices = m_values.InPrices();
    if (!inPrices && m_bScaleValid && m_nMultiplier >= 2) return ValueFormat::Quantities(m_nMultiplier);
    // Two decimals (figures in prices: the prices'), or the labels' own where they show
    // more: where they are values (not the percentages of types 1 and 3) and a scale was
    // worked out to tell them.
    int decimals = inPrices ? Digits().shown : 2;
    if (m_bScaleValid && m_nType != kAxisPercent && m_nType != kAxisChange) {
        const int labels = Decimals() >= 0 ? Decimals()
                           : m_fLabelStep < 0.001 ? 4
                           : m_fLabelStep < 0.01  ? 3
                                                  : 2;
        // The labels' decimals are raised to at least the base decimals and kept at most 6.
        decimals = std::clamp(labels, decimals, 6);
    }
    return ValueFormat::Figures(decimals);
}

std::string CAxeY::LabelText(double label) const {
    // Values within kEps of zero print as 0, never as a signed zero.
    const double shown = std::fabs(label) < kEps ? 0 : label;
    if (m_bPriceMode && m_nType == kAxisNormal) {
        // Prices are never divided by the multiplier.
        if (!m_bPlainPrices && m_fLabelStep < 1) {
            const PriceDigits digits = Digits();
            return FormatPriceText(static_cast<int64_t>(shown * DivisorOf(digits) + 0.5), digits);
        }
        return Format(m_fLabelStep >= 1 ? "%.0f" : m_fLabelStep >= 0.1 ? "%.01f" : "%.02f", shown);
    }
    // All other axes divide by the multiplier, so a value of 50000 under x10 prints as 5000.
    return Format(FormatLabel(), shown / m_nMultiplier);
}

// Returns 0 without a valid scale or a DC. The result is the widest label plus 14 pixels.
int CAxeY::GetLabelWidth(CDC* dc) const {
    if (!m_bScaleValid || !dc) return 0;
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    int w = 0;
    auto widen = [&](const std::string& s) { w = std::max(w, static_cast<int>(dc->GetTextExtent(s).cx)); };
    // The labels themselves, and the ends of the range as the axis would label them there
    // (the rows may not be laid out yet, or leave a label out).
    for (const Tick& t : BuildTicks())
        if (t.major) widen(LabelText(t.label));
    double top = 0, bottom = 0;
    GetTickBounds(&top, &bottom);
    // Percent ticks are labelled 100 below their percentage (see BuildTicks), so the bounds are
    // shifted the same way.
    if (m_nType == kAxisPercent) top -= 100, bottom -= 100;
    widen(LabelText(top));
    // On a plain price axis, the bottom label counts only when the minimum is above zero.
    if (!(m_bPriceMode && m_nType == kAxisNormal) || m_fMin > 0) widen(LabelText(bottom));
    const PriceDigits digits = Digits();
    if (m_nType == kAxisChange && m_bPriceMode && m_bIntradayBaseLabel && m_fBasePrice < 1000)
        widen(FormatPriceText(static_cast<int64_t>(m_fBasePrice * DivisorOf(digits) + 0.5), digits));
    if (old) dc->SelectObject(old);
    return w + 14;
}

// Fills the column and draws the axis line on its inner edge. It clears the labels before
// returning on an invalid scale, so no labels from an old scale remain.
void CAxeY::Draw(CDC* dc) {
    if (!dc) return;
    const CommonColorTable& colors = Colors();
    const CRect column = m_rcLabels.IsRectEmpty() ? m_rcValue : m_rcLabels;
    dc->FillSolidRect(&column, m_clrBack ? m_clrBack : colors[CommonColor::uniPic_AxeBackGround]);
    const COLORREF line = m_clrLine ? m_clrLine : colors[CommonColor::uniPic_Axe];
    CPen pen(PS_SOLID, 1, line);
    CPen* oldPen = dc->SelectObject(&pen);
    const int x = m_bLeftAligned ? column.left : column.right;
    dc->MoveTo(x, column.top);
    dc->LineTo(x, column.bottom);
    dc->SelectObject(oldPen);
    m_aLabels.clear();
    if (!m_bScaleValid) return;
    CFont* oldFont = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    CRect labels = column;
    // A caption takes one text row at the top, and the labels start below it.
    if (!m_strCaption.empty()) {
        const int th = ChartTextHeight(dc);
        CRect band(column.left, column.top, column.right, column.top + th);
        const COLORREF old = dc->SetTextColor(colors[CommonColor::uniTitle]);
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(m_strCaption, &band, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        dc->SetBkMode(oldMode);
        dc->SetTextColor(old);
        labels.top = band.bottom;
    }
    if (oldFont) dc->SelectObject(oldFont);
    DrawTicks(dc, column, labels);
}

// Draws ticks and labels only, with no background, axis line or caption.
void CAxeY::DrawScaledLabels(CDC* dc) {
    if (!dc || !m_bScaleValid) return;
    const CRect column = m_rcLabels.IsRectEmpty() ? m_rcValue : m_rcLabels;
    DrawTicks(dc, column, column);
}

// Returns nothing without a valid scale. The first tick comes from the minimum truncated to a
// multiple of the step. An equal-ratio axis starts at the minimum itself.
std::vector<CAxeY::Tick> CAxeY::BuildTicks() const {
    std::vector<Tick> ticks;
    if (!m_bScaleValid) return ticks;
    const CRect column = m_rcLabels.IsRectEmpty() ? m_rcValue : m_rcLabels;
    const double step = m_fStep > 0 ? m_fStep : 1;
    // A reversed range (min above max) makes the values step downward.
    const double dir = m_fMin > m_fMax ? -1 : 1;
    const int every = m_nLabelEvery > 0 ? m_nLabelEvery : 1;
    int64_t i = 0;
    double v = 0;
    switch (m_nType) {
    case kAxisPercent:
        i = static_cast<int64_t>(m_fPercentMin / step);
        v = static_cast<double>(i) * step - 100;
        break;
    case kAxisChange:
        i = static_cast<int64_t>(m_fPercentMin / step);
        v = static_cast<double>(i) * step;
        break;
    case kAxisEqualRatio:
        v = m_fMin;
        break;
    default:
        i = static_cast<int64_t>(m_fMin / step);
        v = static_cast<double>(i) * step;
        break;
    }
    // Each tick's value from the first one's, not by adding steps up: labels far up a long
    // axis carry no error the additions would leave.
    const double first = v;
    for (int t = 0; t < kMaxTicks; ++t) {
        double plotted = v;
        if (m_nType == kAxisPercent)
            plotted = m_fBaseValue * (1 + v / 100);
        else if (m_nType == kAxisChange)
            plotted = m_fBasePrice * (1 + v / 100);
        const int row = ValueToPixel(plotted, false);
        // Stops once a row passes the top, or the bottom when the axis is flipped.
        if (m_bFlipped ? row > column.bottom : row < column.top) break;
        // The first ticks may lie beyond the column's other end (the range's end is no
        // multiple of the step): nothing of them is drawn.
        if (row >= column.top && row <= column.bottom)
            ticks.push_back({row, m_nType == kAxisEqualRatio || i % every == 0, v, plotted});
        ++i;
        if (m_nType == kAxisEqualRatio) {
            // Each equal-ratio tick is 10% beyond the last. A value of zero or below could not
            // grow, so the loop ends there.
            if (!(v > 0)) break;
            v += dir * v * 0.1;
        } else {
            v = first + dir * static_cast<double>(t + 1) * step;
        }
    }
    return ticks;
}

void CAxeY::DrawTicks(CDC* dc, const CRect& column, CRect area) {
    const CommonColorTable& colors = Colors();
    m_aGridRows.clear();
    m_aLabels.clear();
    CFont* oldFont = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->GetTextColor();
    const int th = ChartTextHeight(dc);
    const COLORREF line = m_clrLine ? m_clrLine : colors[CommonColor::uniPic_Axe];
    const bool priceNormal = m_bPriceMode && m_nType == kAxisNormal;
    const PriceDigits digits = Digits();
    const int64_t divisor = DivisorOf(digits);

    // Labels sit 10 pixels in from the axis line's side. A narrow price label box on a left axis
    // ends at the label width.
    CRect L(column.left, area.top, column.right, column.bottom);
    if (m_bLeftAligned) {
        L.left = column.left + 10;
        if (priceNormal && m_fLabelStep < 1 && !m_bPlainPrices) {
            const int right = L.left + GetLabelWidth(dc) - 2;
            if (right < column.right) L.right = right;
        }
    } else {
        L.right = column.right - 10;
    }
    const UINT align = DT_SINGLELINE | DT_VCENTER | (m_bLeftAligned ? DT_LEFT : DT_RIGHT);

    // -1 means there is no base price, so no row is treated as the base.
    m_nBaseRow = m_fBasePrice > 0 ? ValueToPixel(m_fBasePrice, false) : -1;

    int labelBottom = L.bottom;
    // A multiplier of 2 or more is drawn framed at the column's bottom, and labels must end above
    // the frame.
    if (m_nMultiplier >= 2) {
        CRect band(L.left, column.bottom - th, L.right, column.bottom);
        CRect frame = band;
        if (m_bLeftAligned) {
            frame.left -= 2;
            frame.right += 1;
        } else {
            frame.left -= 1;
            frame.right += 2;
        }
        dc->SetTextColor(line);
        dc->DrawText(MultiplierText(m_nMultiplier), &band, align);
        CBrush border(colors[CommonColor::uniWnd_Border]);
        dc->FrameRect(&frame, &border);
        labelBottom = frame.top;
    }

    CRect baseLabel;
    // The base price label is drawn on the base row, and other labels keep clear of its box.
    if (m_bIntradayBaseLabel && m_bPriceMode && m_nType == kAxisChange && m_fBasePrice < 1000 &&
        m_nBaseRow >= 0) {
        baseLabel = CRect(L.left, m_nBaseRow - th / 2, L.right, m_nBaseRow - th / 2 + th);
        DrawPriceText(*dc, static_cast<int64_t>(m_fBasePrice * divisor + 0.5),
                      colors[CommonColor::uniEqual], digits, m_bLeftAligned != 0, baseLabel,
                      nullptr);
    }

    CPen tickPen(PS_SOLID, 1, line);
    CPen* oldPen = dc->SelectObject(&tickPen);
    const int lineX = m_bLeftAligned ? column.left : column.right;
    const int inward = m_bLeftAligned ? 1 : -1;
    for (const Tick& t : BuildTicks()) {
        const int row = t.row;
        const int x0 = lineX + inward;
        dc->MoveTo(x0, row);
        // Major ticks are 8 pixels long, minor ticks 3.
        dc->LineTo(x0 + inward * (t.major ? 8 : 3), row);
        if (!t.major) continue;
        const double shown = std::fabs(t.label) < kEps ? 0 : t.label;
        CRect box(L.left, row - th / 2, L.right, row - th / 2 + th);
        // Boxes pushed past the area's top or the label rect's bottom are moved back inside. onRow
        // then rejects any box that no longer covers its tick.
        if (box.top < area.top) box.OffsetRect(0, area.top - box.top);
        if (box.bottom > L.bottom) box.OffsetRect(0, L.bottom - box.bottom);
        // Pushed into the column, a label still holds its tick's row, or it would read as
        // the value of another.
        const bool onRow = box.top <= row && row < box.bottom;
        const bool fits = box.bottom <= labelBottom;
        const bool clear = baseLabel.IsRectEmpty() || box.bottom <= baseLabel.top ||
                           box.top >= baseLabel.bottom;
        // A label touching the area's top is drawn only when m_bAllowTopLabels is set.
        const bool topOk = m_bAllowTopLabels || box.top > area.top;
        const std::string text = LabelText(shown);
        // A label cut at the column's edge reads as another number (a loss without its
        // minus reads as a gain): it is drawn whole or not at all.
        const bool whole = dc->GetTextExtent(text).cx <= L.Width();
        if (onRow && fits && clear && topOk && whole) {
            COLORREF c = line;
            if (m_nType == kAxisChange)
                c = shown > kEps    ? colors[CommonColor::uniRise]
                    : shown < -kEps ? colors[CommonColor::uniFall]
                                    : colors[CommonColor::uniEqual];
            else if (priceNormal)
                c = GetRiseFallColor(shown, m_fBasePrice, colors);
            dc->SetTextColor(c);
            CRect drawn = box;
            dc->DrawText(text, &drawn, align);
            m_aLabels.push_back({text, box, row, shown});
        }
        // Grid rows are recorded for every tick, drawn label or not, except the base row and the
        // column's ends.
        if (row != m_nBaseRow && row != column.top && row != column.bottom)
            m_aGridRows.push_back(row);
    }
    dc->SelectObject(oldPen);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    if (oldFont) dc->SelectObject(oldFont);
}

}  // namespace chart

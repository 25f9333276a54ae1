/*
 * A line is a value of one kind (number, text, number series or text series) with a computed flag
 * and a valid bar range [m_nFirst, m_nLast]; Assign and Take fill it from an evaluation record,
 * and Clear and Release empty it. GetValue, GetText, GetMaxMin and GetCondMaxMin all answer
 * nothing until the line is computed, and series reads are bounded by both the valid range and the
 * array's size. Assign, Take and Release note a write from bar 0 in the history, so a reader that
 * kept earlier values treats them all as changed. Colours come from the line itself or from a
 * shared table that starts as a repeating default palette built during static initialisation.
 */
#include "formula_engine/IndicatorExp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Colours used before the system installs its table: the chart's own indicator line colours.
COLORREF g_defaultPalette[CIndicatorExp::kPaletteSize] = {};
// Fills all 64 entries by repeating the eight line colours, so entries 0, 8, 16 and so on hold the
// same colour.
struct DefaultPaletteInit {
    DefaultPaletteInit() {
        static constexpr COLORREF kLines[8] = {0xFFFFFF, 0x40FFFF, 0xFF60FF, 0x6060FF,
                                               0xFFFF00, 0x60FF00, 0xFF8000, 0x808080};
        for (int i = 0; i < CIndicatorExp::kPaletteSize; ++i) g_defaultPalette[i] = kLines[i % 8];
    }
} g_defaultPaletteInit;

}  // namespace

// With bFirst set, v becomes both bounds and the flag is cleared; afterwards v only widens them.
// Example: bFirst 1 and v 5 give max = min = 5; then v 3 gives min 3 with max still 5.
void WidenRange(double v, double& dMax, double& dMin, int& bFirst) {
    if (bFirst) {
        dMax = dMin = v;
        bFirst = 0;
    } else {
        if (v > dMax) dMax = v;
        if (v < dMin) dMin = v;
    }
}

// GetColor also falls back to the default palette if this pointer is ever set to null.
COLORREF* CIndicatorExp::m_pColor = g_defaultPalette;

// A number answers for any i, even one outside the bars; a series answers only inside [m_nFirst,
// m_nLast] and inside its array.
int CIndicatorExp::GetValue(int i, double& value) const {
    if (!m_bComputed) return 0;
    if (m_nKind == CValueRecord::kNumber) {
        value = m_dValue;
        return 1;
    }
    if (m_nKind != CValueRecord::kSeries || i < m_nFirst || i > m_nLast ||
        i >= static_cast<int>(m_aValues.size()))
        return 0;
    value = m_aValues[static_cast<size_t>(i)];
    return 1;
}

// Examples: 250000 gives 0, 0.5 gives 3, -0.3 gives 3, and 0 gives 2 because the a > 0 test keeps
// it out of the third case.
int CIndicatorExp::TitleDecimals(double v) {
    // Volumes and amounts run to many digits and need no decimals; values below 1 (MACD of
    // a cheap stock) need a third one to show at all.
    const double a = std::fabs(v);
    return a >= 100000 ? 0 : (a > 0 && a < 1) ? 3 : 2;
}

std::string CIndicatorExp::FormatValue(double v, int decimals) {
    // Decimals are clamped to 0..9.
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    // Halves round away from zero, as people round (7.125 is 7.13), not to even.
    const double scale = std::pow(10.0, decimals);
    // Example: 7.125 at 2 decimals scales to 712.5, rounds to 713 and divides back to 7.13. If
    // scaling overflows, r is not finite and v is printed as it stands.
    const double r = std::round(v * scale) / scale;
    // The largest double printed with %f has 309 integer digits, so a sign, a point and nine
    // decimals still fit.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::isfinite(r) ? r : v);
    std::string text = buf;
    // A result made only of '-', '0' and '.' is a negative value that rounded to zero: -0.001 at 2
    // decimals prints "-0.00" and becomes "0.00".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// A number line is written by the title rule, and a non-finite value counts as no text; an empty
// text also counts as none.
int CIndicatorExp::GetText(int i, std::string& text) const {
    if (!m_bComputed) return 0;
    if (IsValue()) {
        double v = 0;
        if (!GetValue(i, v) || !std::isfinite(v)) return 0;
        text = FormatValue(v);
        return 1;
    }
    if (m_nKind == CValueRecord::kText) {
        text = m_strText;
        return !text.empty();
    }
    if (m_nKind != CValueRecord::kTextSeries || i < m_nFirst || i > m_nLast ||
        i >= static_cast<int>(m_aTexts.size()))
        return 0;
    text = m_aTexts[static_cast<size_t>(i)].data();
    return !text.empty();
}

bool FiniteRange(const double* v, int count, double& mx, double& mn) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double hi = -kInf, lo = kInf;
    bool found = false;
    int i = 0;
#if defined(__SSE2__)
    // Two lanes a register, two registers a step. A value that is not finite (NaN compares
    // false, an infinity is above the greatest double) is put out of the running by the
    // mask: -inf for the greatest, +inf for the least.
    if (count >= 8) {
        // Clearing the sign bit gives |a|; |a| <= the greatest double holds only for finite a,
        // because NaN compares false and an infinity is above it.
        const __m128d top = _mm_set1_pd(std::numeric_limits<double>::max());
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d minusInf = _mm_set1_pd(-kInf), plusInf = _mm_set1_pd(kInf);
        // Two accumulators each for the greatest and least, and a running OR of the finite masks
        // of every lane seen.
        __m128d h0 = minusInf, h1 = minusInf, l0 = plusInf, l1 = plusInf, any = _mm_setzero_pd();
        // Four values per step; whatever remains (fewer than four) is left to the scalar loop,
        // which goes on from i.
        for (; i + 4 <= count; i += 4) {
            const __m128d a = _mm_loadu_pd(v + i), b = _mm_loadu_pd(v + i + 2);
            const __m128d fa = _mm_cmple_pd(_mm_andnot_pd(sign, a), top);
            const __m128d fb = _mm_cmple_pd(_mm_andnot_pd(sign, b), top);
            any = _mm_or_pd(any, _mm_or_pd(fa, fb));
            // Finite lanes keep their value; the others become -inf for the greatest (+inf for the
            // least below), so max and min pass over them.
            h0 = _mm_max_pd(h0, _mm_or_pd(_mm_and_pd(fa, a), _mm_andnot_pd(fa, minusInf)));
            h1 = _mm_max_pd(h1, _mm_or_pd(_mm_and_pd(fb, b), _mm_andnot_pd(fb, minusInf)));
            l0 = _mm_min_pd(l0, _mm_or_pd(_mm_and_pd(fa, a), _mm_andnot_pd(fa, plusInf)));
            l1 = _mm_min_pd(l1, _mm_or_pd(_mm_and_pd(fb, b), _mm_andnot_pd(fb, plusInf)));
        }
        double out[2];
        _mm_storeu_pd(out, _mm_max_pd(h0, h1));
        hi = std::max(out[0], out[1]);
        _mm_storeu_pd(out, _mm_min_pd(l0, l1));
        lo = std::min(out[0], out[1]);
        // When no lane was finite, hi and lo stay at -inf and +inf, and the scalar tail may still
        // find a value.
        found = _mm_movemask_pd(any) != 0;
    }
#endif
    // Handles whole arrays under 8 values and the tail after the vector loop: for count 10, the
    // vector loop covers 0..7 and this loop 8 and 9.
    for (; i < count; ++i) {
        const double a = v[i];
        const bool finite = std::fabs(a) <= std::numeric_limits<double>::max();
        hi = finite && a > hi ? a : hi;
        lo = finite && a < lo ? a : lo;
        found |= finite;
    }
    // With nothing finite, mx and mn are left untouched.
    if (!found) return false;
    mx = hi;
    mn = lo;
    return true;
}

// A number widens the range by its one value whatever bars are asked; only a number series is
// clipped to its valid bars.
int CIndicatorExp::GetMaxMin(int first, int end, double& dMax, double& dMin, int& bFirst) const {
    if (!m_bComputed) return 0;
    if (m_nKind == CValueRecord::kNumber) {
        if (!std::isfinite(m_dValue)) return 0;
        WidenRange(m_dValue, dMax, dMin, bFirst);
        return 1;
    }
    if (m_nKind != CValueRecord::kSeries) return 0;
    // A chart asks this of every line at every calculation: one pass over the valid bars
    // of the range, without a test per bar of whether it is one.
    const int lo = std::max(first, m_nFirst);
    // The end is exclusive. Example: first 0, end 100, valid bars 20..49 give [20, 50).
    const int hi = std::min({end, m_nLast + 1, static_cast<int>(m_aValues.size())});
    double mx, mn;
    if (lo >= hi || !FiniteRange(m_aValues.data() + lo, hi - lo, mx, mn)) return 0;
    // Both extremes go through WidenRange; the first call clears bFirst, so the second only
    // widens.
    WidenRange(mx, dMax, dMin, bFirst);
    WidenRange(mn, dMax, dMin, bFirst);
    return 1;
}

// Works bar by bar; a bar is skipped when cond has no value, rounds to 0, or this line has no
// finite value there.
int CIndicatorExp::GetCondMaxMin(const CIndicatorExp& cond, int first, int end, double& dMax,
                                 double& dMin, int& bFirst) const {
    int found = 0;
    double c, v;
    for (int i = first; i < end; ++i) {
        if (!cond.GetValue(i, c) || std::lround(c) == 0 || !GetValue(i, v) || !std::isfinite(v))
            continue;
        WidenRange(v, dMax, dMin, bFirst);
        found = 1;
    }
    return found;
}

// The index wraps into the table: 70 gives entry 6 and -1 gives entry 63.
COLORREF CIndicatorExp::GetColor(int index, int flag) const {
    if (m_bOwnColor) return m_crColor;
    COLORREF* table = m_pColor ? m_pColor : g_defaultPalette;
    int i = index % kPaletteSize;
    if (i < 0) i += kPaletteSize;
    return table[i];
}

// The range is reset to empty before the switch, so an unknown kind or an unusable record leaves a
// computed line with no values.
void CIndicatorExp::Assign(const CValueRecord& rec, int barCount) {
    m_history.Written(0);
    m_nKind = rec.m_nKind;
    m_bComputed = 1;
    m_nFirst = kNoValid;
    m_nLast = -1;
    switch (rec.m_nKind) {
        case CValueRecord::kNumber:
            m_dValue = rec.m_dValue;
            m_nFirst = 0;
            // A number or text is valid over all bars; a bar count of 0 gives m_nLast -1, and
            // HasValues is then false.
            m_nLast = barCount - 1;
            break;
        case CValueRecord::kText:
            m_strText = rec.m_szText;
            m_nFirst = 0;
            m_nLast = barCount - 1;
            break;
        case CValueRecord::kSeries:
            if (barCount > 0) GrowForBars(m_aValues, static_cast<size_t>(barCount));
            // Only a range inside both the bar count and the record's capacity is copied, and only
            // that range; bars outside it keep old contents, which readers stop short of.
            if (rec.m_pData && rec.m_nFirst <= rec.m_nLast && rec.m_nFirst >= 0 &&
                rec.m_nLast < barCount && rec.m_nLast < rec.Capacity()) {
                std::memcpy(m_aValues.data() + rec.m_nFirst, rec.m_pData + rec.m_nFirst,
                            sizeof(double) * static_cast<size_t>(rec.m_nLast - rec.m_nFirst + 1));
                m_nFirst = rec.m_nFirst;
                m_nLast = rec.m_nLast;
            }
            break;
        case CValueRecord::kTextSeries:
            // The text array is rebuilt with barCount empty entries on each call, and each valid
            // entry copies kTextSize bytes.
            m_aTexts.assign(static_cast<size_t>(barCount), {});
            if (rec.m_pTexts && rec.m_nFirst <= rec.m_nLast && rec.m_nFirst >= 0 &&
                rec.m_nLast < barCount) {
                for (int i = rec.m_nFirst; i <= rec.m_nLast; ++i)
                    std::memcpy(m_aTexts[static_cast<size_t>(i)].data(), rec.m_pTexts[i],
                                CValueRecord::kTextSize);
                m_nFirst = rec.m_nFirst;
                m_nLast = rec.m_nLast;
            }
            break;
    }
}

// When CanTake refuses, the values are copied instead; otherwise the arrays are swapped and rec,
// now holding this line's old array, is given room for barCount bars so it can serve the next
// evaluation.
void CIndicatorExp::Take(CValueRecord& rec, int barCount) {
    if (!CanTake(rec, barCount)) {
        Assign(rec, barCount);
        return;
    }
    m_history.Written(0);
    m_nKind = CValueRecord::kSeries;
    m_bComputed = 1;
    rec.SwapData(m_aValues);
    m_nFirst = rec.m_nFirst;
    m_nLast = rec.m_nLast;
    rec.ReserveBars(barCount);
}

// Only the range and the computed flag go; the arrays, text and settings stay.
void CIndicatorExp::Clear() {
    m_bComputed = 0;
    m_nFirst = kNoValid;
    m_nLast = -1;
}

// Swapping with an empty vector gives the capacity back, which clear alone would not.
void CIndicatorExp::Release() {
    Clear();
    m_history.Written(0);
    std::vector<double>().swap(m_aValues);
    decltype(m_aTexts)().swap(m_aTexts);
    m_strText.clear();
}

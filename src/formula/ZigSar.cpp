// Percentage zigzag with its peaks and troughs, and the parabolic stop-and-reverse.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/BuiltinEvaluators.h"
#include "formula/FormulaData.h"
#include "formula_engine/Element.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/IndCommonSpace.h"
#include "formula_engine/KlineLight.h"
#include "formula_engine/SouceEditor.h"
#include "foundation/MyLog.h"

using namespace EngineStatus;
using R = CValueRecord;

namespace {

// Unchecked index into the evaluation stack; callers check m_nTop first.
R& At(CSouceEditor& ctx, int i) {
    return ctx.m_aStack[static_cast<size_t>(i)];
}

// The formula's bars as 124-byte records over its calculation range; empty on failure.
bool FormulaBars(const CKlineLight& f, std::vector<CFloatDayItem>& bars) {
    // An allocation failure is logged and reported as false instead of escaping.
    if (!f.m_pBars || f.m_nBarCount <= 0) return false;
    try {
        bars.assign(static_cast<size_t>(f.m_nBarCount), CFloatDayItem{});
    } catch (...) {
        LogCaughtException("zigzag/SAR: no room for " + std::to_string(f.m_nBarCount) + " bars");
        return false;
    }
    ToFloatDayItems(f.m_nBarCount, f.m_nDataType, bars.data(), f.m_pBars);
    return true;
}

// Narrowing happens only in a partial evaluation with an element, to that element's requested
// bars.
void Clip(const CSouceEditor& ctx, int& f, int& l) {
    if (ctx.m_bPartial && ctx.m_pElement) {
        f = std::max(f, ctx.m_pElement->m_nReqFirst);
        l = std::min(l, ctx.m_pElement->m_nReqLast);
    }
}

}  // namespace

// ZIG takes (K, P), and PEAK, TROUGH and their BARS forms take (K, P, M). The arguments sit from
// `base` up, and the result replaces K at `base`. A numeric K from 0 to 3 picks open, high, low or
// close of the formula's bars.
uint8_t EvalZigFunctions(const char* name, CSouceEditor* ctx) {
    bool zig = !std::strcmp(name, "ZIG");
    bool peak = !std::strcmp(name, "PEAK") || !std::strcmp(name, "PEAKBARS");
    bool bars = !std::strcmp(name, "PEAKBARS") || !std::strcmp(name, "TROUGHBARS");
    // Any name outside the six fails.
    if (!zig && !peak && std::strcmp(name, "TROUGH") && std::strcmp(name, "TROUGHBARS"))
        return kCalcFailed;
    int args = zig ? 2 : 3;
    // m_nTop indexes the top record, so `args` records need m_nTop >= args - 1.
    if (ctx->m_nTop < args - 1) return kStackUnderflow;
    int base = ctx->m_nTop - args + 1;
    R& K = At(*ctx, base);
    R& P = At(*ctx, base + 1);
    long M = 1;
    if (K.m_nKind == R::kNumber) {
        long k = IndCommonSpace::Double2Long(K.m_dValue);
        if (k < 0 || k > 3) return kOutOfRange;
    } else if (K.m_nKind != R::kSeries) {
        return kNotSeries;
    }
    if (P.m_nKind != R::kNumber) return kNotNumber;
    double pct = P.m_dValue;
    if (pct < 1 || pct > 999) return kOutOfRange;
    if (!zig) {
        R& Mr = At(*ctx, base + 2);
        if (Mr.m_nKind != R::kNumber) return kNotNumber;
        M = IndCommonSpace::Double2Long(Mr.m_dValue);
        if (M < 1) return kOutOfRange;
    }

    const CKlineLight& fm = *ctx->m_pFormula;
    int f, l;
    // Scratch is indexed by bar, so `v[k]` is the input at bar k.
    double* v = ctx->m_pScratch;
    if (K.m_nKind == R::kNumber) {
        std::vector<CFloatDayItem> items;
        if (!FormulaBars(fm, items)) return kCalcFailed;
        f = std::max(0, fm.m_nCalcFirst);
        l = std::min(fm.m_nCalcEnd, fm.m_nBarCount) - 1;
        int field = static_cast<int>(IndCommonSpace::Double2Long(K.m_dValue));
        for (int k = f; k <= l; ++k) {
            const CFloatDayItem& b = items[static_cast<size_t>(k)];
            v[k] = field == 0   ? b.m_fOpen
                   : field == 1 ? b.m_fHigh
                   : field == 2 ? b.m_fLow
                                : b.m_fClose;
        }
    } else {
        f = K.m_nFirst;
        l = K.m_nLast;
        // The series is copied into scratch because the result is later written over K's data.
        std::copy(K.m_pData + f, K.m_pData + l + 1, v + f);
    }
    if (l < f) return kCalcFailed;

    // Turning points.
    std::vector<int8_t> mark(static_cast<size_t>(l + 1), 0);
    // 0 means no direction yet, 1 a rising leg and -1 a falling leg.
    int state = 0;
    double ref = v[f], up = 0, down = 0;
    // Bounds around `ref`: with ref 100 and pct 10, up is 110 and down is 90. Max and min keep
    // them ordered when ref is negative.
    auto thresholds = [&] {
        double a = (100 + pct) / 100 * ref, b = (100 - pct) / 100 * ref;
        up = std::max(a, b);
        down = std::min(a, b);
    };
    thresholds();
    // E is the bar where the current leg started, and B is where the leg before started.
    int E = f, B = f;
    for (int k = f + 1; k <= l; ++k) {
        double p = v[k - 1], x = v[k];
        if (state == 0) {
            if (x >= up)
                state = 1;
            else if (x <= down)
                state = -1;
        } else if (state == 1) {
            // A rising leg that passed `up` and now drops confirms its start E as a trough (-1),
            // and bar k-1 becomes the peak that starts the falling leg. Example with pct 10 and
            // values 100, 105, 112, 108: bar 2 reaches 112, which is at least 110, so the state
            // becomes rising. At bar 3 the drop marks bar 0 as a trough and E becomes 2.
            if (p >= up && x < p) {
                mark[static_cast<size_t>(E)] = -1;
                B = E;
                E = k - 1;
                ref = p;
                state = -1;
                thresholds();
            } else if (x < ref) {
                E = B;
                ref = v[B];
                state = -1;
                thresholds();
            }
        } else {
            if (p <= down && x > p) {
                mark[static_cast<size_t>(E)] = 1;
                B = E;
                E = k - 1;
                ref = p;
                state = 1;
                thresholds();
            } else if (x > ref) {
                E = B;
                ref = v[B];
                state = 1;
                thresholds();
            }
        }
    }
    // The last open leg's start is marked by the direction it leads into. In the example above,
    // state is -1 and E is 2, so bar 2 becomes a peak (1).
    if (E > f && mark[static_cast<size_t>(E)] == 0)
        mark[static_cast<size_t>(E)] = state == 1 ? -1 : 1;

    K.Reserve(l + 1);
    double* out = K.m_pData;
    int rf = f, rl = l;
    if (zig) {
        // Points are f, every marked bar strictly inside, and l. In the example the points are 0,
        // 2 and 3, and bar 1 gets 100 + 12 * 1 / 2 = 106.
        std::vector<int> points{f};
        for (int k = f + 1; k < l; ++k)
            if (mark[static_cast<size_t>(k)] != 0) points.push_back(k);
        if (l > f) points.push_back(l);
        out[f] = v[f];
        for (size_t j = 1; j < points.size(); ++j) {
            int p0 = points[j - 1], p1 = points[j];
            for (int i = p0; i <= p1; ++i) out[i] = v[p0] + (v[p1] - v[p0]) * (i - p0) / (p1 - p0);
        }
    } else {
        // Peaks carry 1 and troughs carry -1 in `mark`.
        int want = peak ? 1 : -1;
        std::vector<int> points;
        for (int k = f; k <= l; ++k)
            if (mark[static_cast<size_t>(k)] == want) points.push_back(k);
        // Fewer than M turning points of the wanted kind fails the call.
        if (static_cast<long>(points.size()) < M) return kCalcFailed;
        // Bars from point j + M - 1 show point j (0-based here).
        for (size_t j = 0; j + static_cast<size_t>(M) - 1 < points.size(); ++j) {
            int from = points[j + static_cast<size_t>(M) - 1];
            int to = j + static_cast<size_t>(M) < points.size()
                         ? points[j + static_cast<size_t>(M)] - 1
                         : l;
            // Example with M = 1 and peaks at bars 5 and 9: bars 5 to 8 show point 5 (PEAKBARS 0
            // to 3), and bars from 9 show point 9. With M = 2, bars from 9 on show point 5.
            for (int k = from; k <= to; ++k) out[k] = bars ? k - points[j] : v[points[j]];
        }
        // No bar before the M-th point has a value.
        rf = points[static_cast<size_t>(M) - 1];
    }
    Clip(*ctx, rf, rl);
    K.m_nKind = R::kSeries;
    K.m_nFirst = rf;
    K.m_nLast = rl;
    // Pops the arguments, leaving the result at `base`.
    ctx->m_nTop = base;
    return kOk;
}

// Takes (N, S, Mx) from the stack. `which` selects the output: 0 the stop, 1 the turn flag (1 up,
// -1 down, 0 none), 2 the trend sign on bars without a turn.
uint8_t EvalSarFunctions(const char* name, CSouceEditor* ctx) {
    int which = !std::strcmp(name, "SAR")       ? 0
                : !std::strcmp(name, "SARTURN") ? 1
                : !std::strcmp(name, "SARSIGN") ? 2
                                                : -1;
    if (which < 0) return kCalcFailed;
    if (ctx->m_nTop < 2) return kStackUnderflow;
    int base = ctx->m_nTop - 2;
    R& Nr = At(*ctx, base);
    R& Sr = At(*ctx, base + 1);
    R& Mr = At(*ctx, base + 2);
    if (Nr.m_nKind != R::kNumber || Sr.m_nKind != R::kNumber || Mr.m_nKind != R::kNumber)
        return kNotNumber;
    long N = IndCommonSpace::Double2Long(Nr.m_dValue);
    double S = Sr.m_dValue, Mx = Mr.m_dValue;
    // S and Mx are percentages: a is the starting acceleration and A its ceiling.
    if (N <= 1 || S < 1 || S > 99 || Mx < 1 || Mx > 100 || Mx < S) return kOutOfRange;
    const CKlineLight& fm = *ctx->m_pFormula;
    int b = std::max(0, fm.m_nCalcFirst);
    int e = std::min(fm.m_nCalcEnd, fm.m_nBarCount) - 1;
    if (N > e - b) return kCalcFailed;
    // s is the first bar with a result, after N bars that seed the trend.
    long s = b + N;
    if (s > e) return kCalcFailed;
    const double a = S / 100, A = Mx / 100;

    // The running figures after a bar: the stop, whether it turned there, the acceleration
    // and the trend. Going on from the previous evaluation, they are taken from what it kept
    // after the bar before the first one computed; only the bars from the window before it
    // are read then.
    double figures[4] = {0, 0, 0, 0};
    // Resuming is allowed only past s, and only when figures were kept at the bar before
    // m_nResume. Otherwise every bar from s is computed.
    const bool resumed = ctx->Resuming() && ctx->m_nResume > s &&
                         CSouceEditor::KeptFigures(ctx->m_pKept, ctx->m_nResume - 1, figures, 4);
    long from = resumed ? ctx->m_nResume : s;
    // When resuming, the window starts N + 1 bars before `from`, which covers the N bars highLow
    // reads and the previous bar.
    const long first = resumed ? from - N - 1 : b;
    std::vector<CFloatDayItem> window;
    try {
        window.assign(static_cast<size_t>(e - first + 1), CFloatDayItem{});
    } catch (...) {
        LogCaughtException("SAR: no room for " + std::to_string(e - first + 1) + " bars");
        return kCalcFailed;
    }
    if (!fm.m_pBars) return kCalcFailed;
    // The pointer skips `first` records of the data type's record size, so window[0] is bar
    // `first`.
    ToFloatDayItems(static_cast<int>(e - first + 1), fm.m_nDataType, window.data(),
                    static_cast<const uint8_t*>(fm.m_pBars) +
                        static_cast<size_t>(first) *
                            static_cast<size_t>(BarRecordSize(fm.m_nDataType)));
    auto bar = [&](long i) -> const CFloatDayItem& { return window[static_cast<size_t>(i - first)]; };
    auto mid = [&](long i) { return (bar(i).m_fHigh + bar(i).m_fLow) / 2; };
    // Lows of 0 or below are skipped. A window with no positive low leaves L at 1e10.
    auto highLow = [&](long from, long to, double& H, double& L) {
        H = bar(from).m_fHigh;
        L = 1e10;
        for (long i = from; i <= to; ++i) {
            const double high = bar(i).m_fHigh;
            H = std::max(H, high);
            double lo = bar(i).m_fLow;
            if (lo > 0 && lo < L) L = lo;
        }
    };
    Nr.Reserve(e + 1);
    double* out = Nr.m_pData;
    auto put = [&](long i, double sar, int8_t turn, int8_t sign) {
        out[i] = which == 0 ? sar : which == 1 ? turn : sign;
    };
    double H, L;
    double sarPrev, af;
    int8_t turnPrev;
    bool upTrend;
    if (resumed) {
        sarPrev = figures[0];
        turnPrev = static_cast<int8_t>(figures[1]);
        af = figures[2];
        upTrend = figures[3] != 0;
    } else {
        long sum = 0;
        bool lastNotLower = true;
        // Counts mid-price rises against falls. A tie goes to the last step: up, down, up, down
        // sums to 0, and the last step was down, so the trend starts down.
        for (long i = b + 1; i <= s; ++i) {
            lastNotLower = mid(i) >= mid(i - 1);
            sum += lastNotLower ? 1 : -1;
        }
        upTrend = sum > 0 || (sum == 0 && lastNotLower);
        highLow(b, s - 1, H, L);
        sarPrev = upTrend ? L : H;
        turnPrev = upTrend ? 1 : -1;
        af = a;
        put(s, sarPrev, turnPrev, 0);
        from = s + 1;
    }
    // The figures before the last stepped bar are kept with those after it. A null `before` tells
    // KeepFigures that no bar was stepped.
    double before[4] = {sarPrev, static_cast<double>(turnPrev), af, upTrend ? 1.0 : 0.0};
    const bool stepped = from <= e;
    for (long i = from; i <= e; ++i) {
        before[0] = sarPrev;
        before[1] = turnPrev;
        before[2] = af;
        before[3] = upTrend ? 1 : 0;
        highLow(i - N, i - 1, H, L);
        const CFloatDayItem& prev = bar(i - 1);
        const CFloatDayItem& cur = bar(i);
        double sar;
        int8_t turn = 0, sign = 0;
        if (upTrend) {
            // A reversal needs the previous bar not to have turned itself. The new stop starts at
            // the N-bar extreme and the acceleration resets.
            if (turnPrev == 0 && sarPrev >= prev.m_fLow) {
                sar = H;
                turn = -1;
                af = a;
                upTrend = false;
            } else {
                // The acceleration grows by a only on a high above the N-bar high, up to A. The
                // 1e-12 absorbs rounding: with S 2 and Mx 20 it goes 0.02, 0.04 and on up to 0.20.
                if (H < cur.m_fHigh && af + a <= A + 1e-12) af += a;
                sar = sarPrev + af * (H - sarPrev);
                sign = 1;
            }
        } else {
            if (turnPrev == 0 && prev.m_fHigh >= sarPrev) {
                sar = L;
                turn = 1;
                af = a;
                upTrend = true;
            } else {
                if (L > cur.m_fLow && af + a <= A + 1e-12) af += a;
                sar = sarPrev + af * (L - sarPrev);
                sign = -1;
            }
        }
        put(i, sar, turn, sign);
        sarPrev = sar;
        turnPrev = turn;
    }
    const double after[4] = {sarPrev, static_cast<double>(turnPrev), af, upTrend ? 1.0 : 0.0};
    CSouceEditor::KeepFigures(ctx->m_pKept, e, stepped ? before : nullptr, after, 4);
    int rf = static_cast<int>(s), rl = e;
    Clip(*ctx, rf, rl);
    // A clip that leaves no bars fails the call.
    if (rf > rl) return kCalcFailed;
    // Reports the first bar computed this time, so the caller takes earlier bars from the previous
    // result.
    if (ctx->Resuming()) ctx->m_nResumeOut = resumed ? ctx->m_nResume : static_cast<int>(s);
    Nr.m_nKind = R::kSeries;
    Nr.m_nFirst = rf;
    Nr.m_nLast = rl;
    ctx->m_nTop = base;
    return kOk;
}

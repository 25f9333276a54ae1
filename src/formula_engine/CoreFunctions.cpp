#include "formula_engine/CoreFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "formula_engine/EngineStatus.h"
#include "formula_engine/FormulaProgram.h"
#include "formula_engine/IndCommonSpace.h"
#include "formula_engine/SouceEditor.h"
#include "formula_engine/ValueRecord.h"

namespace {

using namespace EngineStatus;
using R = CValueRecord;

bool IsNum(const R& r) {
    return r.m_nKind == R::kNumber;
}
bool IsSer(const R& r) {
    return r.m_nKind == R::kSeries;
}
bool IsNumeric(const R& r) {
    return IsNum(r) || IsSer(r);
}

struct Span {
    int first;
    int last;
    bool Empty() const { return first > last; }
};

// The record's valid bars; numbers are valid over the whole calculation range.
Span SpanOf(const R& r, int rf, int rl) {
    return IsNum(r) ? Span{rf, rl} : Span{r.m_nFirst, r.m_nLast};
}
Span Meet(Span a, Span b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

// A number spread over [f, l] of its own array, so loops can read every argument alike;
// only bars from `fill` on are written when a calculation goes on from there.
void Spread(R& r, int f, int l, int n, int fill = INT_MIN) {
    if (!IsNum(r)) return;
    r.Reserve(n);
    double v = r.m_dValue;
    for (int k = std::max({f, fill, 0}); k <= l; ++k) r.m_pData[k] = v;
    r.m_nKind = R::kSeries;
    r.m_nFirst = f;
    r.m_nLast = l;
}

// Where a call goes on from the previous evaluation (CSouceEditor::m_nResume): `at` is -1
// when it computes every bar.
struct Go {
    int at = -1;
    const R* prev = nullptr;
    std::vector<double>* kept = nullptr;
    int32_t* out = nullptr;

    // What a running calculation keeps is kept whenever the caller asks for it, so that
    // the evaluation after a whole one can go on.
    static Go Of(CSouceEditor& ctx) {
        Go g;
        g.kept = ctx.m_pKept;
        if (ctx.Resuming()) {
            g.at = ctx.m_nResume;
            g.prev = ctx.m_pPrevious;
            g.out = &ctx.m_nResumeOut;
        }
        return g;
    }
    bool On() const { return at >= 0; }
    // The first bar to compute of a result that starts at `first`: `at` when going on.
    int Start(int first) const { return On() ? std::max(first, at) : first; }
    // Bars from `from` on were computed; the ones before are the previous results.
    void From(int from) const {
        if (out) *out = from;
    }
    // The previous result starts at `first` and holds bar `bar`.
    bool Holds(int first, int bar) const {
        return prev && prev->m_nKind == R::kSeries && prev->m_nFirst == first &&
               first <= bar && bar <= prev->m_nLast && prev->m_pData && bar < prev->Capacity();
    }
    double Prev(int bar) const { return prev->m_pData[bar]; }
};

void SetRange(R& r, Span s) {
    r.m_nKind = R::kSeries;
    if (s.Empty()) {
        r.m_nFirst = s.first;
        r.m_nLast = s.first - 1;
    } else {
        r.m_nFirst = s.first;
        r.m_nLast = s.last;
    }
}

// A count of bars; anything beyond the largest series behaves alike, so it is capped
// there and index arithmetic cannot overflow.
bool GetCount(const R& r, long& n) {
    if (!IsNum(r)) return false;
    n = std::min(IndCommonSpace::Double2Long(r.m_dValue), static_cast<long>(INT32_MAX / 2));
    return true;
}

double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

template <class F>
uint8_t Map1(R& x, int rf, int rl, int n, F f, const Go& go = {}) {
    if (!IsNumeric(x)) return kNotNumber;
    if (IsNum(x)) {
        x.m_dValue = f(x.m_dValue);
        return kOk;
    }
    const double* src = x.m_pData;
    double* d = x.Own(n);
    const int from = go.Start(x.m_nFirst);
    for (int k = from; k <= x.m_nLast; ++k) d[k] = f(src[k]);
    go.From(from);
    return kOk;
}

template <class F>
uint8_t Map2(R& a, R& b, int rf, int rl, int n, F f, const Go& go = {}) {
    if (!IsNumeric(a) || !IsNumeric(b)) return kNotNumber;
    if (IsNum(a) && IsNum(b)) {
        a.m_dValue = f(a.m_dValue, b.m_dValue);
        return kOk;
    }
    Span s = Meet(SpanOf(a, rf, rl), SpanOf(b, rf, rl));
    const int from = go.Start(s.first);
    go.From(from);
    // The result is written over an array the operands own: a's, or else b's, whose record
    // is popped anyway. Each bar reads its own operands before its result is written, so
    // writing over either is sound. A number or a view on the left would otherwise write a
    // third array, which on a long series is one more pass from memory than needed.
    if (IsSer(b) && !b.IsView() && b.m_pData && b.Capacity() >= n &&
        (IsNum(a) || a.IsView())) {
        double* out = b.m_pData;
        if (IsNum(a)) {
            const double av = a.m_dValue;
            for (int k = from; k <= s.last; ++k) out[k] = f(av, out[k]);
        } else {
            const double* ad = a.m_pData;
            for (int k = from; k <= s.last; ++k) out[k] = f(ad[k], out[k]);
        }
        const double value = a.m_dValue;
        std::swap(a, b);
        a.m_dValue = value;
        SetRange(a, s);
        return kOk;
    }
    // a may be a view: its values are read where they are and the result goes to its own
    // array.
    const double* ad = a.m_pData;
    double* out = a.Own(n);
    if (IsNum(a)) {
        const double av = a.m_dValue;
        const double* bd = b.m_pData;
        for (int k = from; k <= s.last; ++k) out[k] = f(av, bd[k]);
    } else if (IsNum(b)) {
        const double bv = b.m_dValue;
        for (int k = from; k <= s.last; ++k) out[k] = f(ad[k], bv);
    } else {
        const double* bd = b.m_pData;
        for (int k = from; k <= s.last; ++k) out[k] = f(ad[k], bd[k]);
    }
    SetRange(a, s);
    return kOk;
}

template <class F>
uint8_t Map3(R& a, R& b, R& c, int rf, int rl, int n, F f, const Go& go = {}) {
    if (!IsNumeric(a) || !IsNumeric(b) || !IsNumeric(c)) return kNotNumber;
    if (IsNum(a) && IsNum(b) && IsNum(c)) {
        a.m_dValue = f(a.m_dValue, b.m_dValue, c.m_dValue);
        return kOk;
    }
    Span s = Meet(Meet(SpanOf(a, rf, rl), SpanOf(b, rf, rl)), SpanOf(c, rf, rl));
    if (s.Empty()) {
        SetRange(a, s);
        return kOk;
    }
    const int from = go.Start(s.first);
    go.From(from);
    Spread(a, s.first, s.last, n, from);
    Spread(b, s.first, s.last, n, from);
    Spread(c, s.first, s.last, n, from);
    // a may be a view: its values are read where they are and the result goes to its own
    // array (the same one when a owns it: each bar is read before it is written).
    const double* ad = a.m_pData;
    double* out = a.Own(n);
    const double* bd = b.m_pData;
    const double* cd = c.m_pData;
    for (int k = from; k <= s.last; ++k) out[k] = f(ad[k], bd[k], cd[k]);
    SetRange(a, s);
    return kOk;
}

uint8_t Ref(R& x, R& nr, int rf, int rl, int n, double* scratch, const Go& go) {
    if (!IsNumeric(x) || !IsNumeric(nr)) return kNotNumber;
    if (IsNum(x)) return kOk;  // a constant looks the same on every bar
    if (IsNum(nr)) {
        long m =
            std::min(IndCommonSpace::Double2Long(nr.m_dValue), static_cast<long>(INT32_MAX / 2));
        if (m < 0) return kOutOfRange;
        long first = static_cast<long>(x.m_nFirst) + m;
        if (first > x.m_nLast) {
            SetRange(x, {x.m_nLast + 1, x.m_nLast});
            return kOk;
        }
        const double* src = x.m_pData;
        double* d = x.Own(n);
        // Downwards: the result may overwrite the series it reads.
        const long from = go.Start(static_cast<int>(first));
        for (long k = x.m_nLast; k >= from; --k) d[k] = src[k - m];
        go.From(static_cast<int>(from));
        x.m_nFirst = static_cast<int>(first);
        return kOk;
    }
    // A period per bar: read from a copy, since the result overwrites the series.
    Span s = Meet(SpanOf(x, rf, rl), SpanOf(nr, rf, rl));
    if (s.Empty()) {
        SetRange(x, s);
        return kOk;
    }
    std::copy(x.m_pData + std::max(0, x.m_nFirst), x.m_pData + x.m_nLast + 1,
              scratch + std::max(0, x.m_nFirst));
    x.Own(n);
    // A bar whose reference falls before the series has no value. The valid bars of a
    // record are one run, so the result starts after the last such bar: a gap is never
    // filled with a value from another bar.
    int f = x.m_nFirst, first = s.first;
    for (int k = s.first; k <= s.last; ++k) {
        long m =
            std::min(IndCommonSpace::Double2Long(nr.m_pData[k]), static_cast<long>(INT32_MAX / 2));
        long src = k - std::max(0L, m);
        if (src < f) {
            first = k + 1;
            continue;
        }
        x.m_pData[k] = scratch[src];
    }
    SetRange(x, {first, s.last});
    return kOk;
}

// Running figures of the window of m bars ending at each bar from first to l, handed to
// out(k, figures). Sliding a window takes the bar that leaves and the one that enters in
// one step, so one addition per bar carries each figure from bar to bar. Each block of
// kAnchorBars bars (or 8 windows) starts from figures taken afresh over its first window,
// so rounding does not pile up over a long series; a block whose figures stop being finite
// (a value out of range entered a window) is taken window by window, so only the windows
// that hold such a value show it.
constexpr int kAnchorBars = 512;

int AnchorBlock(int first, int l, long m) {
    return static_cast<int>(std::min<long>(std::max<long>(kAnchorBars, 8 * m), long(l) - first + 1));
}

// done(b, e) follows each block, once its figures are final.
template <class Fresh, class Step, class Finite, class Out, class Done>
void SlideBlocks(int first, int l, long m, Fresh fresh, Step step, Finite finite, Out out,
                 Done done) {
    if (first > l) return;
    const int block = AnchorBlock(first, l, m);
    for (int b = first; b <= l; b += block) {
        const int e = static_cast<int>(std::min<long>(static_cast<long>(b) + block - 1, l));
        auto w = fresh(b);
        out(b, w);
        for (int k = b + 1; k <= e; ++k) {
            step(w, k);
            out(k, w);
        }
        if (!finite(w))
            for (int k = b; k <= e; ++k) out(k, fresh(k));
        done(b, e);
    }
}

struct NoDone {
    void operator()(int, int) const {}
};

// A window result written over its own series: each block's results wait in scratch (two
// blocks of it) until the next block is done, since that block's windows reach back into
// the values the first would overwrite (a block is never shorter than a window when there
// is more than one). Only two blocks pass through scratch, where copying the whole series
// first would be one more pass over it.
class LateWrites {
public:
    LateWrites(double* d, double* scratch, int first, int block)
        : m_d(d), m_half{scratch, scratch + block}, m_base(first) {}
    double& At(int k) { return m_half[m_cur][k - m_base]; }
    void Done(int b, int e) {
        Flush();
        m_pendFirst = b;
        m_pendLast = e;
        m_cur ^= 1;
        m_base = e + 1;
    }
    void Flush() {
        if (m_pendLast >= m_pendFirst)
            std::copy(m_half[m_cur ^ 1], m_half[m_cur ^ 1] + (m_pendLast - m_pendFirst + 1),
                      m_d + m_pendFirst);
        m_pendLast = m_pendFirst - 1;
    }

private:
    double* m_d;
    double* m_half[2];
    int m_cur = 0;
    int m_base;
    int m_pendFirst = 0, m_pendLast = -1;
};

// The window's sum of deviations from a pivot inside it (mean = pivot + s / m).
struct WindowSum {
    double pivot = 0, s = 0;
};

template <class Out, class Done = NoDone>
void SlideSum(const double* src, int first, int l, long m, Out out, Done done = {}) {
    SlideBlocks(
        first, l, m,
        [&](int k) {
            WindowSum w;
            w.pivot = std::isfinite(src[k]) ? src[k] : 0.0;
            for (int j = k - static_cast<int>(m) + 1; j <= k; ++j) w.s += src[j] - w.pivot;
            return w;
        },
        [&](WindowSum& w, int k) { w.s += src[k] - src[k - m]; }, [](const WindowSum& w) { return std::isfinite(w.s); },
        out, done);
}

// The window's mean and sum of squared deviations from it. Sliding moves both by the
// difference of the entering and leaving bars (the windowed form of Welford's update), so
// what rounding loses is a share of the window's own spread, not of the squares of prices
// far from it: a window of values that do not move has next to no spread however far the
// series walked before.
struct WindowSpread {
    double mean = 0, m2 = 0;
};

template <class Out, class Done = NoDone>
void SlideSpread(const double* src, int first, int l, long m, Out out, Done done = {}) {
    const double invM = 1.0 / static_cast<double>(m);
    SlideBlocks(
        first, l, m,
        [&](int k) {
            const int b = k - static_cast<int>(m) + 1;
            const double pivot = std::isfinite(src[k]) ? src[k] : 0.0;
            double s = 0;
            for (int j = b; j <= k; ++j) s += src[j] - pivot;
            WindowSpread w;
            w.mean = pivot + s * invM;
            for (int j = b; j <= k; ++j) w.m2 += (src[j] - w.mean) * (src[j] - w.mean);
            return w;
        },
        [&](WindowSpread& w, int k) {
            const double v = src[k], o = src[k - m];
            const double dv = v - o;
            const double mean = w.mean + dv * invM;
            w.m2 += dv * ((v - mean) + (o - w.mean));
            w.mean = mean;
        },
        [](const WindowSpread& w) { return std::isfinite(w.m2) && std::isfinite(w.mean); }, out,
        done);
}

// Whether the series has the m bars one window needs; when it has not, the result is
// empty and the function is done.
bool HasWindow(R& x, long m) {
    if (static_cast<long>(x.m_nFirst) + m - 1 > x.m_nLast) {
        SetRange(x, {x.m_nLast + 1, x.m_nLast});
        return false;
    }
    return true;
}

// The first bar of the anchor block of a window result starting at `first` that holds bar
// `at` (see SlideBlocks): a calculation that goes on from `at` starts its block afresh
// there, and so computes what a whole calculation does.
int BlockStart(int first, long m, int at) {
    if (at <= first) return first;
    const long block = std::max<long>(kAnchorBars, 8 * m);
    return static_cast<int>(first + (static_cast<long>(at) - first) / block * block);
}

uint8_t Ma(R& x, long m, double* scratch, int n, const Go& go) {
    if (m < 0) return kOutOfRange;
    if (IsNum(x)) return kOk;
    int f = x.m_nFirst, l = x.m_nLast;
    if (f > l) return kOk;
    const double* src = x.m_pData;
    if (m == 0) {  // average of every bar so far
        double* d = x.Own(n);
        double sum = 0, before = 0;
        int from = f;
        if (go.On() && go.at > f && go.Holds(f, go.at - 1) &&
            CSouceEditor::KeptFigures(go.kept, go.at - 1, &sum, 1))
            from = go.at;
        for (int k = from; k <= l; ++k) {
            before = sum;
            sum += src[k];
            d[k] = sum / (k - f + 1);
        }
        go.From(from);
        if (l >= from) CSouceEditor::KeepFigures(go.kept, l, &before, &sum, 1);
        return kOk;
    }
    if (!HasWindow(x, m)) return kOk;
    double* d = x.Own(n);
    if (m == 1) {  // each bar its own average
        const int from = go.Start(f);
        if (d != src) std::copy(src + from, src + l + 1, d + from);
        go.From(from);
        return kOk;
    }
    const double inv = 1.0 / static_cast<double>(m);
    const int first = f + static_cast<int>(m) - 1;
    if (go.On() && src != d) {
        const int from = BlockStart(first, m, go.at);
        SlideSum(src, from, l, m, [&](int k, const WindowSum& w) { d[k] = w.pivot + w.s * inv; });
        go.From(from);
    } else if (src == d) {
        LateWrites late(d, scratch, first, AnchorBlock(first, l, m));
        SlideSum(
            src, first, l, m, [&](int k, const WindowSum& w) { late.At(k) = w.pivot + w.s * inv; },
            [&](int b, int e) { late.Done(b, e); });
        late.Flush();
    } else {
        SlideSum(src, first, l, m, [&](int k, const WindowSum& w) { d[k] = w.pivot + w.s * inv; });
    }
    x.m_nFirst = first;
    return kOk;
}

// Exponential-type smoothing y = (w x + (d - w) y') / d from the first valid bar.
uint8_t Smooth(R& x, double w, double den, int n, const Go& go) {
    if (IsNum(x)) return kOk;
    if (x.m_nFirst > x.m_nLast) return kOk;
    const double* src = x.m_pData;
    double* d = x.Own(n);
    // y = a x + b y'. Each bar waits for the one before, so four bars go at a time: their
    // inputs are combined off the chain, and the chain itself takes one multiply-add per
    // four bars (y4 = t4 + b^4 y). The groups are counted from the first bar, so a
    // calculation goes on from the start of the group that holds its first new bar, with
    // the value the whole group before it left.
    const double a = w / den, b = (den - w) / den;
    const double b2 = b * b, b3 = b2 * b, b4 = b2 * b2;
    const int f = x.m_nFirst, l = x.m_nLast;
    int k = f + 1;
    double y;
    const int group = go.On() && go.at > f + 1 ? f + 1 + (go.at - f - 1) / 4 * 4 : f + 1;
    if (group > f + 1 && go.Holds(f, group - 1)) {
        k = group;
        y = go.Prev(group - 1);
        go.From(k);
    } else {
        y = src[f];
        d[f] = y;
        go.From(f);
    }
    for (; k + 3 <= l; k += 4) {
        const double t1 = a * src[k];
        const double t2 = a * src[k + 1] + b * t1;
        const double t3 = a * src[k + 2] + b * t2;
        const double t4 = a * src[k + 3] + b * t3;
        d[k] = t1 + b * y;
        d[k + 1] = t2 + b2 * y;
        d[k + 2] = t3 + b3 * y;
        y = t4 + b4 * y;
        d[k + 3] = y;
    }
    for (; k <= l; ++k) {
        y = a * src[k] + b * y;
        d[k] = y;
    }
    return kOk;
}

uint8_t Wma(R& x, long m, int n, const Go& go) {
    if (m < 1) return kOutOfRange;
    if (IsNum(x)) return kOk;
    int f = x.m_nFirst, l = x.m_nLast;
    if (!HasWindow(x, m)) return kOk;
    // Written over its own series, the result would overwrite the bars its window still
    // reads: the series is read from a copy then.
    const double* base = x.m_pData;
    int offset = 0;
    std::vector<double> copy;
    double* d = x.Own(n);
    if (d == base) {
        copy.assign(base + f, base + l + 1);
        base = copy.data();
        offset = f;
    }
    auto src = [&](long k) { return base[k - offset]; };
    const double den = static_cast<double>(m) * (m + 1) / 2;
    const int first = f + static_cast<int>(m) - 1;
    double sums[2] = {0, 0};  // plain and weighted sums of the window
    double& s = sums[0];
    double& w = sums[1];
    int k = first + 1;
    if (go.On() && go.at > first && go.Holds(first, go.at - 1) &&
        CSouceEditor::KeptFigures(go.kept, go.at - 1, sums, 2)) {
        k = go.at;
        go.From(k);
    } else {
        for (long j = 0; j < m; ++j) {
            s += src(f + j);
            w += static_cast<double>(j + 1) * src(f + j);
        }
        d[first] = w / den;
        go.From(first);
    }
    double before[2] = {s, w};
    const bool stepped = k <= l;
    for (; k <= l; ++k) {
        before[0] = s;
        before[1] = w;
        double in = src(k);
        w += static_cast<double>(m) * in - s;
        s += in - src(k - m);
        d[k] = w / den;
    }
    CSouceEditor::KeepFigures(go.kept, l, stepped ? before : nullptr, sums, 2);
    x.m_nFirst = first;
    return kOk;
}

uint8_t Dma(R& x, R& a, int rf, int rl, int n, const Go& go) {
    if (!IsNumeric(x) || !IsNumeric(a)) return kNotNumber;
    if (IsNum(x)) return kOk;
    Span s = Meet(SpanOf(x, rf, rl), SpanOf(a, rf, rl));
    if (s.Empty()) {
        SetRange(x, s);
        return kOk;
    }
    const double* src = x.m_pData;
    double* d = x.Own(n);
    double y;
    int k = s.first + 1;
    if (go.On() && go.at > s.first && go.Holds(s.first, go.at - 1)) {
        k = go.at;
        y = go.Prev(k - 1);
        go.From(k);
    } else {
        y = src[s.first];
        d[s.first] = y;
        go.From(s.first);
    }
    for (; k <= s.last; ++k) {
        double w = IsNum(a) ? a.m_dValue : a.m_pData[k];
        y = w * src[k] + (1 - w) * y;
        d[k] = y;
    }
    SetRange(x, s);
    return kOk;
}

enum class Dispersion { Std, Stdp, Var, Varp, Devsq };

// One window kind over [f, l], from the sliding spread. The square root of a deviation
// overlaps with the chain that carries the figures to the next bar.
// Bars from `from` on are computed: the result's first bar, or the start of an anchor block
// when the calculation goes on (the series is never written over then).
template <Dispersion K>
void DispersionOf(const double* src, double* d, int f, int l, long m, double* scratch, int from) {
    const int first = f + static_cast<int>(m) - 1;
    if (m == 1) {  // one value never spreads
        std::fill(d + from, d + l + 1, 0.0);
        return;
    }
    const double nn = static_cast<double>(m);
    const double invN = 1.0 / nn, invN1 = 1.0 / (nn - 1);
    auto value = [&](const WindowSpread& w) {
        const double dev = std::max(0.0, w.m2);
        if constexpr (K == Dispersion::Std)
            return std::sqrt(dev * invN1);
        else if constexpr (K == Dispersion::Stdp)
            return std::sqrt(dev * invN);
        else if constexpr (K == Dispersion::Var)
            return dev * invN1;
        else if constexpr (K == Dispersion::Varp)
            return dev * invN;
        else
            return dev;
    };
    if (src == d) {  // written over the series it reads
        LateWrites late(d, scratch, first, AnchorBlock(first, l, m));
        SlideSpread(
            src, first, l, m, [&](int k, const WindowSpread& w) { late.At(k) = value(w); },
            [&](int b, int e) { late.Done(b, e); });
        late.Flush();
    } else {
        SlideSpread(src, from, l, m, [&](int k, const WindowSpread& w) { d[k] = value(w); });
    }
}

uint8_t WindowDispersion(R& x, long m, Dispersion kind, double* scratch, int n, const Go& go) {
    if (m < 1) return kOutOfRange;
    if (IsNum(x)) {
        x.m_dValue = 0;
        return kOk;
    }
    int f = x.m_nFirst, l = x.m_nLast;
    if (!HasWindow(x, m)) return kOk;
    const double* src = x.m_pData;
    double* d = x.Own(n);
    const int first = f + static_cast<int>(m) - 1;
    int from = first;
    if (go.On() && src != d) from = m == 1 ? std::max(first, go.at) : BlockStart(first, m, go.at);
    go.From(from);
    switch (kind) {
        case Dispersion::Std:
            DispersionOf<Dispersion::Std>(src, d, f, l, m, scratch, from);
            break;
        case Dispersion::Stdp:
            DispersionOf<Dispersion::Stdp>(src, d, f, l, m, scratch, from);
            break;
        case Dispersion::Var:
            DispersionOf<Dispersion::Var>(src, d, f, l, m, scratch, from);
            break;
        case Dispersion::Varp:
            DispersionOf<Dispersion::Varp>(src, d, f, l, m, scratch, from);
            break;
        default:
            DispersionOf<Dispersion::Devsq>(src, d, f, l, m, scratch, from);
            break;
    }
    x.m_nFirst = f + static_cast<int>(m) - 1;
    return kOk;
}

template <class F>
uint8_t WindowDirect(R& x, long m, double* scratch, int n, F f, const Go& go) {
    if (m < 1) return kOutOfRange;
    if (IsNum(x)) return kOk;
    int fi = x.m_nFirst, l = x.m_nLast;
    if (!HasWindow(x, m)) return kOk;
    int first = fi + static_cast<int>(m) - 1;
    // Windows are read from a copy when the result is written over the series.
    const double* src = x.m_pData;
    double* d = x.Own(n);
    if (d == src) {
        std::copy(src + fi, src + l + 1, scratch + fi);
        src = scratch;
    }
    const int from = go.Start(first);
    for (int k = from; k <= l; ++k) d[k] = f(src + k - m + 1, static_cast<int>(m));
    go.From(from);
    x.m_nFirst = first;
    return kOk;
}

double AveDev(const double* w, int m) {
    double mean = 0;
    for (int i = 0; i < m; ++i) mean += w[i];
    mean /= m;
    double s = 0;
    for (int i = 0; i < m; ++i) s += std::fabs(w[i] - mean);
    return s / m;
}

void Regression(const double* w, int m, double& slope, double& intercept) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < m; ++i) {
        sx += i;
        sy += w[i];
        sxx += static_cast<double>(i) * i;
        sxy += i * w[i];
    }
    double den = m * sxx - sx * sx;
    slope = den == 0 ? 0 : (m * sxy - sx * sy) / den;
    intercept = (sy - slope * sx) / m;
}

uint8_t Cross(R& a, R& b, int rf, int rl, int n, const Go& go) {
    if (!IsNumeric(a) || !IsNumeric(b)) return kNotNumber;
    if (IsNum(a) && IsNum(b)) {
        a.m_dValue = 0;
        return kOk;
    }
    Span s = Meet(SpanOf(a, rf, rl), SpanOf(b, rf, rl));
    Span out{s.first + 1, s.last};
    if (out.Empty()) {
        SetRange(a, out);
        return kOk;
    }
    const int from = go.Start(out.first);
    go.From(from);
    Spread(a, s.first, s.last, n, from - 1);
    Spread(b, s.first, s.last, n, from - 1);
    // a may be a view: read where it is, written to its own array (each bar is read before
    // it is written when that is the same one).
    const double* as = a.m_pData;
    double* ad = a.Own(n);
    const double* bd = b.m_pData;
    double prevA = as[from - 1], prevB = bd[from - 1];
    for (int k = from; k <= out.last; ++k) {
        double ca = as[k], cb = bd[k];
        ad[k] = (ca > cb && prevA <= prevB) ? 1.0 : 0.0;
        prevA = ca;
        prevB = cb;
    }
    SetRange(a, out);
    return kOk;
}

uint8_t LongCross(R& a, R& b, R& nr, int rf, int rl, int n, const Go& go) {
    if (!IsNumeric(a) || !IsNumeric(b)) return kNotNumber;
    long m;
    if (!GetCount(nr, m)) return kNotNumber;
    if (m < 1) return kOutOfRange;
    Span s = Meet(SpanOf(a, rf, rl), SpanOf(b, rf, rl));
    Span out{static_cast<int>(std::min<long>(s.first + m, INT32_MAX / 2)), s.last};
    if (out.Empty()) {
        SetRange(a, out);
        return kOk;
    }
    // Only the m bars before each computed one are read.
    const int from = go.Start(out.first);
    go.From(from);
    const int read = static_cast<int>(from - m);
    Spread(a, s.first, s.last, n, read);
    Spread(b, s.first, s.last, n, read);
    const double* as = a.m_pData;
    const double* bd = b.m_pData;
    std::vector<double> below(static_cast<size_t>(s.last - read + 1));
    for (int k = read; k <= s.last; ++k)
        below[static_cast<size_t>(k - read)] = as[k] < bd[k] ? 1 : 0;
    double run = 0;  // bars below among the m before k
    for (int k = read; k < from; ++k) run += below[static_cast<size_t>(k - read)];
    double* ad = a.Own(n);
    for (int k = from; k <= out.last; ++k) {
        bool now = as[k] > bd[k];
        ad[k] = (now && run == static_cast<double>(m)) ? 1.0 : 0.0;
        run += below[static_cast<size_t>(k - read)] - below[static_cast<size_t>(k - m - read)];
    }
    SetRange(a, out);
    return kOk;
}

uint8_t If(CSouceEditor& ctx, int base, int rf, int rl, int n) {
    R& c = ctx.m_aStack[static_cast<size_t>(base)];
    R& a = ctx.m_aStack[static_cast<size_t>(base + 1)];
    R& b = ctx.m_aStack[static_cast<size_t>(base + 2)];
    if (!IsNumeric(c)) return kNotNumber;
    const Go go = Go::Of(ctx);
    if (IsNum(c)) {
        // The whole choice is known: the chosen branch becomes the result as it is.
        std::swap(c, c.m_dValue != 0 ? a : b);
        go.From(go.at);
        return kOk;
    }
    if (!IsNumeric(a) || !IsNumeric(b)) return kNotNumber;
    return Map3(
        c, a, b, rf, rl, n, [](double cv, double av, double bv) { return cv != 0 ? av : bv; },
        go);
}

uint8_t ValueWhen(R& c, R& x, int rf, int rl, int n, const Go& go) {
    if (!IsNumeric(c) || !IsNumeric(x)) return kNotNumber;
    if (IsNum(c)) {
        if (c.m_dValue != 0) {
            std::swap(c, x);
            go.From(go.at);
            return kOk;
        }
        SetRange(c, {rl + 1, rl});
        return kOk;
    }
    Span s = Meet(SpanOf(c, rf, rl), SpanOf(x, rf, rl));
    int first = -1;
    double held = 0;
    int from = s.first;
    // Going on: the value held is the previous result's at the bar before, when a bar
    // before had its condition; none had when the previous result was empty up to there.
    if (go.On() && go.at > s.first && go.prev && go.prev->m_nKind == R::kSeries) {
        const R& p = *go.prev;
        if (p.m_nFirst <= p.m_nLast && p.m_nFirst >= s.first && go.at - 1 <= p.m_nLast &&
            p.m_pData && p.m_nLast < p.Capacity()) {
            from = go.at;
            if (p.m_nFirst <= go.at - 1) {
                first = p.m_nFirst;
                held = p.m_pData[go.at - 1];
            }
        } else if (p.m_nFirst > p.m_nLast && go.at - 1 <= p.m_nLast) {
            from = go.at;
        }
    }
    go.From(from);
    const double* cs = c.m_pData;
    double* cd = c.Own(n);
    for (int k = from; k <= s.last; ++k) {
        if (cs[k] != 0) {
            held = IsNum(x) ? x.m_dValue : x.m_pData[k];
            if (first < 0) first = k;
        }
        cd[k] = held;
    }
    SetRange(c, first < 0 ? Span{s.last + 1, s.last} : Span{first, s.last});
    return kOk;
}

uint8_t Filter(R& x, long m, int n, const Go& go) {
    if (m < 0) return kOutOfRange;
    if (IsNum(x)) return kOk;
    long until = -1;  // bars up to here are suppressed
    int from = x.m_nFirst;
    // Going on: only a signal among the m bars before can still suppress one.
    if (go.On() && go.at > x.m_nFirst && go.Holds(x.m_nFirst, go.at - 1)) {
        from = go.at;
        for (long j = go.at - 1; j >= std::max<long>(x.m_nFirst, go.at - 1 - m); --j)
            if (go.Prev(static_cast<int>(j)) != 0) {
                until = j + m;
                break;
            }
    }
    go.From(from);
    const double* src = x.m_pData;
    double* d = x.Own(n);
    for (int k = from; k <= x.m_nLast; ++k) {
        if (k > until && src[k] != 0) {
            d[k] = 1;
            until = k + m;
        } else {
            d[k] = 0;
        }
    }
    return kOk;
}

uint8_t Backset(R& x, long m, double* scratch, int n, const Go& go) {
    if (m < 0) return kOutOfRange;
    if (IsNum(x)) return kOk;
    int f = x.m_nFirst, l = x.m_nLast;
    // A signal marks the m bars up to it: going on, the bars that a new signal can reach
    // back to are computed again.
    const int start = go.On() ? static_cast<int>(std::max<long>(f, go.at - m + 1)) : f;
    go.From(start);
    const double* src = x.m_pData;
    for (int k = start; k <= l; ++k) scratch[k] = 0;
    for (int k = start; k <= l; ++k) {
        if (src[k] != 0) {
            long from = std::max<long>(start, k - m + 1);
            for (long j = from; j <= k; ++j) scratch[j] = 1;
        }
    }
    double* d = x.Own(n);
    std::copy(scratch + start, scratch + l + 1, d + start);
    return kOk;
}

}  // namespace

uint8_t ApplyBinary(uint8_t op, CSouceEditor& ctx, int rf, int rl, int n) {
    if (ctx.m_nTop < 1) return kStackUnderflow;
    R& a = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop - 1)];
    R& b = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)];
    const Go go = Go::Of(ctx);
    uint8_t st;
    switch (static_cast<BinOp>(op)) {
        case BinOp::Add:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x + y; }, go);
            break;
        case BinOp::Sub:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x - y; }, go);
            break;
        case BinOp::Mul:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x * y; }, go);
            break;
        case BinOp::Div:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return y == 0 ? 0.0 : x / y; }, go);
            break;
        case BinOp::Lt:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x < y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Le:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x <= y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Gt:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x > y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Ge:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x >= y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Eq:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x == y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Ne:
            st = Map2(a, b, rf, rl, n, [](double x, double y) { return x != y ? 1.0 : 0.0; }, go);
            break;
        case BinOp::And:
            st = Map2(a, b, rf, rl, n,
                      [](double x, double y) { return x != 0 && y != 0 ? 1.0 : 0.0; }, go);
            break;
        case BinOp::Or:
            st = Map2(a, b, rf, rl, n,
                      [](double x, double y) { return x != 0 || y != 0 ? 1.0 : 0.0; }, go);
            break;
        default:
            return kCalcFailed;
    }
    if (st == kOk) --ctx.m_nTop;
    return st;
}

uint8_t ApplyUnary(uint8_t op, CSouceEditor& ctx, int rf, int rl, int n) {
    if (ctx.m_nTop < 0) return kStackUnderflow;
    R& x = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)];
    const Go go = Go::Of(ctx);
    if (static_cast<UnOp>(op) == UnOp::Neg)
        return Map1(x, rf, rl, n, [](double v) { return -v; }, go);
    return Map1(x, rf, rl, n, [](double v) { return v == 0 ? 1.0 : 0.0; }, go);
}

uint8_t CallCoreFunction(CoreFn fn, CSouceEditor& ctx, int base, int count, int rf, int rl, int n) {
    if (base < 0 || base + count - 1 > ctx.m_nTop) return kStackUnderflow;
    auto arg = [&](int i) -> R& { return ctx.m_aStack[static_cast<size_t>(base + i)]; };
    R& x = arg(0);
    // The result replaces the first argument. Most functions read a view of it where it is
    // and write their own array; any other works on a copy of its own.
    switch (fn) {
        case CoreFn::Ref:
        case CoreFn::Ma:
        case CoreFn::Ema:
        case CoreFn::Sma:
        case CoreFn::Wma:
        case CoreFn::Dma:
        case CoreFn::Std:
        case CoreFn::Stdp:
        case CoreFn::Var:
        case CoreFn::Varp:
        case CoreFn::Devsq:
        case CoreFn::Avedev:
        case CoreFn::Slope:
        case CoreFn::Forcast:
        case CoreFn::Const:
        case CoreFn::Not:
        case CoreFn::Abs:
        case CoreFn::Sqrt:
        case CoreFn::Ln:
        case CoreFn::Log:
        case CoreFn::Exp:
        case CoreFn::Sin:
        case CoreFn::Cos:
        case CoreFn::Tan:
        case CoreFn::Asin:
        case CoreFn::Acos:
        case CoreFn::Atan:
        case CoreFn::Ceiling:
        case CoreFn::Floor:
        case CoreFn::Intpart:
        case CoreFn::Round:
        case CoreFn::Sign:
        case CoreFn::Max:
        case CoreFn::Min:
        case CoreFn::Pow:
        case CoreFn::Mod:
        case CoreFn::If:
        case CoreFn::Cross:
        case CoreFn::LongCross:
        case CoreFn::ValueWhen:
        case CoreFn::Filter:
        case CoreFn::Backset:
        case CoreFn::Between:
        case CoreFn::Range:
        case CoreFn::Rgb:
            break;
        default:
            x.Settle(n);
            break;
    }
    const Go go = Go::Of(ctx);
    double* scratch = ctx.m_pScratch;
    long m = 0;
    auto needCount = [&](int i) -> uint8_t {
        if (!IsNumeric(arg(i))) return kNotNumber;
        if (!GetCount(arg(i), m)) return kNotNumber;
        return kOk;
    };
    uint8_t st = kOk;
    switch (fn) {
        case CoreFn::Ref:
            st = Ref(x, arg(1), rf, rl, n, scratch, go);
            break;
        case CoreFn::Ma:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk) st = Ma(x, m, scratch, n, go);
            break;
        case CoreFn::Ema:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk)
                st = m < 1 ? kOutOfRange : Smooth(x, 2.0, static_cast<double>(m) + 1, n, go);
            break;
        case CoreFn::Sma: {
            if (!IsNumeric(x) || !IsNum(arg(1)) || !IsNum(arg(2))) {
                st = kNotNumber;
                break;
            }
            double nn = arg(1).m_dValue, mm = arg(2).m_dValue;
            if (nn < 1 || mm <= 0 || mm > nn) {
                st = kOutOfRange;
                break;
            }
            st = Smooth(x, mm, nn, n, go);
            break;
        }
        case CoreFn::Wma:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk) st = Wma(x, m, n, go);
            break;
        case CoreFn::Dma:
            st = Dma(x, arg(1), rf, rl, n, go);
            break;
        case CoreFn::If:
            st = If(ctx, base, rf, rl, n);
            break;
        case CoreFn::Cross:
            st = Cross(x, arg(1), rf, rl, n, go);
            break;
        case CoreFn::LongCross:
            st = LongCross(x, arg(1), arg(2), rf, rl, n, go);
            break;
        case CoreFn::Std:
        case CoreFn::Stdp:
        case CoreFn::Var:
        case CoreFn::Varp:
        case CoreFn::Devsq: {
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) != kOk) break;
            Dispersion k = fn == CoreFn::Std    ? Dispersion::Std
                           : fn == CoreFn::Stdp ? Dispersion::Stdp
                           : fn == CoreFn::Var  ? Dispersion::Var
                           : fn == CoreFn::Varp ? Dispersion::Varp
                                                : Dispersion::Devsq;
            st = WindowDispersion(x, m, k, scratch, n, go);
            break;
        }
        case CoreFn::Avedev:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk) st = WindowDirect(x, m, scratch, n, AveDev, go);
            break;
        case CoreFn::Slope:
        case CoreFn::Forcast:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) != kOk) break;
            if (fn == CoreFn::Slope)
                st = WindowDirect(x, m, scratch, n, [](const double* w, int mm) {
                    double s, i;
                    Regression(w, mm, s, i);
                    return s;
                }, go);
            else
                st = WindowDirect(x, m, scratch, n, [](const double* w, int mm) {
                    double s, i;
                    Regression(w, mm, s, i);
                    return i + s * (mm - 1);
                }, go);
            break;
        case CoreFn::ValueWhen:
            st = ValueWhen(x, arg(1), rf, rl, n, go);
            break;
        case CoreFn::Filter:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk) st = Filter(x, m, n, go);
            break;
        case CoreFn::Backset:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if ((st = needCount(1)) == kOk) st = Backset(x, m, scratch, n, go);
            break;
        case CoreFn::Const:
            if (!IsNumeric(x)) {
                st = kNotNumber;
                break;
            }
            if (IsSer(x)) {
                if (x.m_nFirst > x.m_nLast) {
                    st = kCalcFailed;
                    break;
                }
                x.SetNumber(x.m_pData[x.m_nLast]);
            }
            break;
        case CoreFn::Not:
            st = Map1(x, rf, rl, n, [](double v) { return v == 0 ? 1.0 : 0.0; }, go);
            break;
        case CoreFn::Abs:
            st = Map1(x, rf, rl, n, [](double v) { return std::fabs(v); }, go);
            break;
        case CoreFn::Sqrt:
            st = Map1(x, rf, rl, n, [](double v) { return v < 0 ? 0.0 : std::sqrt(v); }, go);
            break;
        case CoreFn::Ln:
            st = Map1(x, rf, rl, n, [](double v) { return v <= 0 ? 0.0 : std::log(v); }, go);
            break;
        case CoreFn::Log:
            st = Map1(x, rf, rl, n, [](double v) { return v <= 0 ? 0.0 : std::log10(v); }, go);
            break;
        case CoreFn::Exp:
            st = Map1(x, rf, rl, n, [](double v) { return Finite(std::exp(v)); }, go);
            break;
        case CoreFn::Sin:
            st = Map1(x, rf, rl, n, [](double v) { return std::sin(v); }, go);
            break;
        case CoreFn::Cos:
            st = Map1(x, rf, rl, n, [](double v) { return std::cos(v); }, go);
            break;
        case CoreFn::Tan:
            st = Map1(x, rf, rl, n, [](double v) { return Finite(std::tan(v)); }, go);
            break;
        case CoreFn::Asin:
            st = Map1(x, rf, rl, n, [](double v) { return v < -1 || v > 1 ? 0.0 : std::asin(v); }, go);
            break;
        case CoreFn::Acos:
            st = Map1(x, rf, rl, n, [](double v) { return v < -1 || v > 1 ? 0.0 : std::acos(v); }, go);
            break;
        case CoreFn::Atan:
            st = Map1(x, rf, rl, n, [](double v) { return std::atan(v); }, go);
            break;
        case CoreFn::Ceiling:
            st = Map1(x, rf, rl, n, [](double v) { return std::ceil(v); }, go);
            break;
        case CoreFn::Floor:
            st = Map1(x, rf, rl, n, [](double v) { return std::floor(v); }, go);
            break;
        case CoreFn::Intpart:
            st = Map1(x, rf, rl, n, [](double v) { return std::trunc(v); }, go);
            break;
        case CoreFn::Round:
            st = Map1(x, rf, rl, n, [](double v) { return std::round(v); }, go);
            break;
        case CoreFn::Sign:
            st = Map1(x, rf, rl, n, [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }, go);
            break;
        case CoreFn::Max:
            st = Map2(x, arg(1), rf, rl, n, [](double a, double b) { return std::max(a, b); }, go);
            break;
        case CoreFn::Min:
            st = Map2(x, arg(1), rf, rl, n, [](double a, double b) { return std::min(a, b); }, go);
            break;
        case CoreFn::Pow:
            st = Map2(x, arg(1), rf, rl, n,
                      [](double a, double b) { return Finite(std::pow(a, b)); }, go);
            break;
        case CoreFn::Mod:
            st = Map2(x, arg(1), rf, rl, n,
                      [](double a, double b) { return b == 0 ? 0.0 : std::fmod(a, b); }, go);
            break;
        case CoreFn::Between:
            st = Map3(x, arg(1), arg(2), rf, rl, n, [](double a, double b, double c) {
                return ((b <= a && a <= c) || (c <= a && a <= b)) ? 1.0 : 0.0;
            }, go);
            break;
        case CoreFn::Range:
            st = Map3(x, arg(1), arg(2), rf, rl, n,
                      [](double a, double b, double c) { return b < a && a < c ? 1.0 : 0.0; }, go);
            break;
        case CoreFn::Rgb:
            st = Map3(x, arg(1), arg(2), rf, rl, n, [](double r, double g, double b) {
                auto c = [](double v) {
                    return static_cast<uint32_t>(std::clamp(IndCommonSpace::Double2Int(v), 0, 255));
                };
                return IndCommonSpace::ColorToDouble(c(r) | (c(g) << 8) | (c(b) << 16));
            }, go);
            break;
        default:
            st = kCalcFailed;
            break;
    }
    if (st == kOk) ctx.m_nTop = base;
    return st;
}

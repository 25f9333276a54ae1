// MA, STD, STDP, VAR, VARP and DEVSQ slide their windows over a series with running sums:
// every window must still give what summing it afresh gives (here in long double, mean
// first, then the squared deviations from it), over series that walk far from where they
// began, stand still for a while, start late (REF) or hold a value that is not a number.
// A window holding such a value may show anything; the windows after it may not.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FormulaTestSupport.h"

using namespace formula_test;

namespace {

constexpr int kBars = 6000;

struct Series {
    const char* name;
    std::vector<double> closes;
};

std::vector<Series> AllSeries() {
    std::vector<Series> all;
    uint32_t seed = 7;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    {
        Series s{"a random walk", {}};
        double p = 20;
        for (int i = 0; i < kBars; ++i) s.closes.push_back(p = std::max(1.0, p * (1 + 0.04 * noise())));
        all.push_back(std::move(s));
    }
    {
        // From a cent to a hundred thousand, standing still for 40 bars every 300.
        Series s{"a climb with flat stretches", {}};
        double p = 0.01;
        for (int i = 0; i < kBars; ++i) {
            if (i % 300 >= 260) {
                s.closes.push_back(s.closes.back());
                continue;
            }
            p *= 1.0033 * (1 + 0.01 * noise());
            s.closes.push_back(p);
        }
        all.push_back(std::move(s));
    }
    {
        Series s{"a walk with values that are not numbers", {}};
        double p = 300;
        for (int i = 0; i < kBars; ++i) s.closes.push_back(p = std::max(1.0, p * (1 + 0.03 * noise())));
        s.closes[40] = std::numeric_limits<double>::quiet_NaN();
        s.closes[1500] = std::numeric_limits<double>::infinity();
        s.closes[1501] = -std::numeric_limits<double>::infinity();
        s.closes[4000] = std::numeric_limits<double>::quiet_NaN();
        all.push_back(std::move(s));
    }
    return all;
}

enum Stat { kMa, kStd, kStdp, kVar, kVarp, kDevsq, kStats };
const char* const kNames[kStats] = {"MA", "STD", "STDP", "VAR", "VARP", "DEVSQ"};

struct Reference {
    bool finite = true;
    double value[kStats] = {};
    double scale = 0;  // the largest magnitude in the window
};

Reference Window(const std::vector<double>& x, int k, int m) {
    Reference r;
    long double sum = 0;
    for (int j = k - m + 1; j <= k; ++j) {
        if (!std::isfinite(x[size_t(j)])) r.finite = false;
        sum += x[size_t(j)];
        r.scale = std::max(r.scale, std::fabs(x[size_t(j)]));
    }
    if (!r.finite) return r;
    const long double mean = sum / m;
    long double dev = 0;
    for (int j = k - m + 1; j <= k; ++j) dev += (x[size_t(j)] - mean) * (x[size_t(j)] - mean);
    r.value[kMa] = double(mean);
    r.value[kDevsq] = double(dev);
    r.value[kVarp] = double(dev / m);
    r.value[kStdp] = double(std::sqrt(dev / m));
    r.value[kVar] = m > 1 ? double(dev / (m - 1)) : 0;
    r.value[kStd] = m > 1 ? double(std::sqrt(dev / (m - 1))) : 0;
    return r;
}

// What a window's figure may be off by: the mean within a few units in the last place of
// the window's values, the sum of squared deviations within a few units in the last place
// of the squares, and so a deviation (its square root) within a ten-millionth of the
// values, whatever values the series held before the window.
double Tolerance(Stat s, const Reference& r, int m) {
    const double unit = 1e-12 * r.scale;
    switch (s) {
        case kMa: return unit;
        case kStd:
        case kStdp: return 1e-7 * r.scale;
        default: return 1e-12 * r.scale * r.scale * m;
    }
}

}  // namespace

TEST(WindowStatistics, EveryWindowGivesWhatSummingItAfreshGives) {
    for (const Series& series : AllSeries()) {
        auto bars = DayBars(series.closes);
        for (int head : {0, 7}) {
            // REF(C,7) has no value on its first 7 bars.
            std::vector<double> x(series.closes.size());
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = int(i) >= head ? series.closes[i - size_t(head)] : 0;
            const std::string source = head ? "X:=REF(C," + std::to_string(head) + ");" : "X:=C;";
            for (int m : {1, 2, 20, 250, 700}) {
                std::string formula = source;
                for (int s = 0; s < kStats; ++s)
                    formula += "L" + std::to_string(s) + ":" + kNames[s] + "(X," + std::to_string(m) + ");";
                CKlineLight ind = MakeIndicator(formula);
                auto copy = bars;
                Evaluate(ind, copy);
                ASSERT_EQ(ind.m_nLastStatus, 0) << formula << ": " << ind.m_strLastError;
                for (int s = 0; s < kStats; ++s) {
                    SCOPED_TRACE(std::string(series.name) + ": " + kNames[s] + "(X," + std::to_string(m) + ")" +
                                 (head ? " of REF(C,7)" : ""));
                    int first = -1;
                    const std::vector<double> got = LineValues(ind, size_t(s), first);
                    ASSERT_EQ(first, head + m - 1);
                    ASSERT_EQ(int(got.size()), kBars - first);
                    for (int k = first; k < kBars; ++k) {
                        const Reference r = Window(x, k, m);
                        const double g = got[size_t(k - first)];
                        if (!r.finite) {
                            if (s == kMa) {
                                ASSERT_FALSE(std::isfinite(g)) << "bar " << k;
                            }
                            continue;
                        }
                        ASSERT_NEAR(g, r.value[s], Tolerance(Stat(s), r, m)) << "bar " << k;
                    }
                }
            }
        }
    }
}

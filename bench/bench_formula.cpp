// MACD, KDJ and BOLL of the shipped catalogue over 1,000, 100,000 and 1,000,000 bars through
// the formula engine, against hand-written loops of the same mathematics in the same run; and
// the time to compile the whole catalogue. Prints the engine / loop ratio of each indicator at
// each size at the end: a short chart pays the engine's fixed costs, a long one its passes
// over memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ByTurns.h"
#include "RatioReporter.h"
#include "formula/YBIndClass.h"
#include "formula_engine/KlineLight.h"
#include "marketdata/DayItem.h"

namespace {

constexpr int kMaxBars = 1000000;
constexpr int kSizes[] = {1000, 100000, kMaxBars};

const std::vector<CFloatDayItem>& Bars() {
    static const std::vector<CFloatDayItem> bars = [] {
        std::vector<CFloatDayItem> b(kMaxBars);
        uint32_t seed = 12345;
        double price = 20;
        for (int i = 0; i < kMaxBars; ++i) {
            seed = seed * 1664525u + 1013904223u;
            double move = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.04;
            double open = price;
            price = std::max(1.0, price * (1 + move));
            b[static_cast<size_t>(i)].m_nTime = 20000000 + i;
            b[static_cast<size_t>(i)].m_fOpen = open;
            b[static_cast<size_t>(i)].m_fClose = price;
            b[static_cast<size_t>(i)].m_fHigh = std::max(open, price) * 1.005;
            b[static_cast<size_t>(i)].m_fLow = std::min(open, price) * 0.995;
            b[static_cast<size_t>(i)].m_fVolume = 1000 + (seed & 0xFFFF);
        }
        return b;
    }();
    return bars;
}

void LoadCatalogue() {
    static bool done = [] {
        GetYBIndClass()->Read(std::string(TARROW_SOURCE_DIR) + "/resources/Sys.xml");
        CYBIndClass::SetUp();
        return true;
    }();
    (void)done;
}

// An indicator of the catalogue set up over the first `count` bars as a pane holds it,
// with its first calculation done: a pane computes its indicator again on every new bar and
// every change of the range, and its first calculation sizes the buffers, as the loops'
// arrays are made before timing. Null, with the state's error set, if the catalogue lacks it.
std::unique_ptr<CKlineLight> PrepareIndicator(benchmark::State& state, const char* name, int count) {
    LoadCatalogue();
    auto ind = FindInd(name);
    if (!ind) {
        state.SkipWithError("indicator missing from Sys.xml");
        return nullptr;
    }
    auto& bars = const_cast<std::vector<CFloatDayItem>&>(Bars());
    ind->InitialCalc(CIndSecuCode(1, "600000"), 4, 1);
    ind->m_pBars = bars.data();
    ind->m_nBarCount = count;
    ind->m_nCalcFirst = 0;
    ind->m_nCalcEnd = count;
    // A chart shows its last hundred bars or so; the axis range is taken over those.
    ind->m_nShowFirst = count - 120;
    ind->m_nShowEnd = count;
    ind->MakeRoom(count);
    ind->Calc(0, count);
    return ind;
}

void RunIndicator(benchmark::State& state, const char* name) {
    const int count = static_cast<int>(state.range(0));
    auto ind = PrepareIndicator(state, name, count);
    if (!ind) return;
    for (auto _ : state) {
        ind->Calc(0, count);
        benchmark::DoNotOptimize(ind->m_aExps.back().m_aValues.data());
    }
    if (ind->m_nLastStatus != 0) state.SkipWithError(ind->m_strLastError.c_str());
}

void Engine_MACD(benchmark::State& s) {
    RunIndicator(s, "MACD");
}
void Engine_KDJ(benchmark::State& s) {
    RunIndicator(s, "KDJ");
}
void Engine_BOLL(benchmark::State& s) {
    RunIndicator(s, "BOLL");
}

// The hand-written loops: each holds its output arrays, made before timing as the engine's
// buffers are, and computes the whole series at each call.
struct LoopMACD {
    int count;
    std::vector<double> dif, dea, macd;
    explicit LoopMACD(int n) : count(n), dif(n), dea(n), macd(n) {}
    void operator()() {
        const auto& bars = Bars();
        double e12 = bars[0].m_fClose, e26 = e12, d = 0;
        for (int i = 0; i < count; ++i) {
            double c = bars[static_cast<size_t>(i)].m_fClose;
            if (i) {
                e12 = (2 * c + 11 * e12) / 13;
                e26 = (2 * c + 25 * e26) / 27;
            }
            double df = e12 - e26;
            d = i ? (2 * df + 8 * d) / 10 : df;
            dif[static_cast<size_t>(i)] = df;
            dea[static_cast<size_t>(i)] = d;
            macd[static_cast<size_t>(i)] = (df - d) * 2;
        }
        benchmark::DoNotOptimize(macd.data());
    }
};

struct LoopKDJ {
    int count;
    std::vector<double> K, D, J;
    explicit LoopKDJ(int n) : count(n), K(n), D(n), J(n) {}
    void operator()() {
        const auto& bars = Bars();
        std::deque<int> hq, lq;
        double k = 0, d = 0;
        for (int i = 0; i < count; ++i) {
            const auto& b = bars[static_cast<size_t>(i)];
            while (!hq.empty() && bars[static_cast<size_t>(hq.back())].m_fHigh < b.m_fHigh)
                hq.pop_back();
            hq.push_back(i);
            while (!lq.empty() && bars[static_cast<size_t>(lq.back())].m_fLow > b.m_fLow)
                lq.pop_back();
            lq.push_back(i);
            if (hq.front() <= i - 9) hq.pop_front();
            if (lq.front() <= i - 9) lq.pop_front();
            double hh = bars[static_cast<size_t>(hq.front())].m_fHigh,
                   ll = bars[static_cast<size_t>(lq.front())].m_fLow;
            double rsv = hh == ll ? 0 : (b.m_fClose - ll) / (hh - ll) * 100;
            k = i ? (rsv + 2 * k) / 3 : rsv;
            d = i ? (k + 2 * d) / 3 : k;
            K[static_cast<size_t>(i)] = k;
            D[static_cast<size_t>(i)] = d;
            J[static_cast<size_t>(i)] = 3 * k - 2 * d;
        }
        benchmark::DoNotOptimize(J.data());
    }
};

struct LoopBOLL {
    int count;
    std::vector<double> mid, ub, lb;
    explicit LoopBOLL(int n) : count(n), mid(n), ub(n), lb(n) {}
    void operator()() {
        const auto& bars = Bars();
        double s = 0, q = 0;
        const double pivot = bars[0].m_fClose;
        for (int i = 0; i < count; ++i) {
            double c = bars[static_cast<size_t>(i)].m_fClose - pivot;
            s += c;
            q += c * c;
            if (i >= 20) {
                double o = bars[static_cast<size_t>(i - 20)].m_fClose - pivot;
                s -= o;
                q -= o * o;
            }
            if (i >= 19) {
                double m = s / 20, sd = std::sqrt(std::max(0.0, (q - s * s / 20) / 19));
                mid[static_cast<size_t>(i)] = m + pivot;
                ub[static_cast<size_t>(i)] = m + pivot + 2 * sd;
                lb[static_cast<size_t>(i)] = m + pivot - 2 * sd;
            }
        }
        benchmark::DoNotOptimize(lb.data());
    }
};

template <class Loop>
void RunLoop(benchmark::State& state) {
    Loop loop(static_cast<int>(state.range(0)));
    for (auto _ : state) loop();
}

// The engine and the loop by turns in one benchmark (see ByTurns.h): the counter
// "over_loop" is the engine's time over the loop's. Short series are timed in batches, so
// the clock's own cost stays out of the figures.
template <class Loop>
void RunPair(benchmark::State& state, const char* name) {
    const int count = static_cast<int>(state.range(0));
    auto ind = PrepareIndicator(state, name, count);
    if (!ind) return;
    Loop loop(count);
    loop();
    const int batch = std::max(1, 100000 / count);
    RunByTurns(
        state, "over_loop",
        [&] {
            return Seconds([&] {
                for (int k = 0; k < batch; ++k) {
                    ind->Calc(0, count);
                    benchmark::DoNotOptimize(ind->m_aExps.back().m_aValues.data());
                }
            });
        },
        [&] {
            return Seconds([&] {
                for (int k = 0; k < batch; ++k) loop();
            });
        });
    if (ind->m_nLastStatus != 0) state.SkipWithError(ind->m_strLastError.c_str());
}

void Loop_MACD(benchmark::State& s) { RunLoop<LoopMACD>(s); }
void Loop_KDJ(benchmark::State& s) { RunLoop<LoopKDJ>(s); }
void Loop_BOLL(benchmark::State& s) { RunLoop<LoopBOLL>(s); }
void Pair_MACD(benchmark::State& s) { RunPair<LoopMACD>(s, "MACD"); }
void Pair_KDJ(benchmark::State& s) { RunPair<LoopKDJ>(s, "KDJ"); }
void Pair_BOLL(benchmark::State& s) { RunPair<LoopBOLL>(s, "BOLL"); }

void CompileCatalogue(benchmark::State& state) {
    LoadCatalogue();
    CYBIndClass* cat = GetYBIndClass();
    for (auto _ : state) {
        for (int i = 0; i < cat->GetSize(); ++i) {
            CKlineLight copy = cat->GetAt(i);
            std::string msg;
            int f, l;
            benchmark::DoNotOptimize(copy.EvalLight(msg, f, l));
        }
    }
    state.counters["indicators"] = cat->GetSize();
}

BENCHMARK(Engine_MACD)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Loop_MACD)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Engine_KDJ)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Loop_KDJ)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Engine_BOLL)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Loop_BOLL)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Pair_MACD)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Pair_KDJ)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(Pair_BOLL)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100000)->Arg(kMaxBars);
BENCHMARK(CompileCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // Each indicator in the engine against a hand-written loop, at each chart length.
    for (const char* name : {"MACD", "KDJ", "BOLL"})
        for (int bars : kSizes) {
            const std::string size = "/" + std::to_string(bars);
            const std::string length = bars >= 1000000 ? std::to_string(bars / 1000000) + "M"
                                                        : std::to_string(bars / 1000) + "k";
            reporter.AddCounterRatio(std::string("formula.") + name + "_engine_over_loop_" + length,
                                     std::string("Pair_") + name + size, "over_loop", 1.2);
        }
    return RunBenchmarks(argc, argv, reporter);
}

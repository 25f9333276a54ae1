#pragma once
// A subject and its baseline measured by turns in one loop. Measured as two benchmarks, one
// after the other, a change of the machine's speed between them (another program's work, a
// frequency step; 15-35% between repetitions here) lands on one side of the ratio only. By
// turns, each timed on its own and right after the other, such a change weighs on both, and
// the ratio is taken over the repetition as a user counter (RatioReporter::AddCounterRatio).
//
//   RunByTurns(state, "over_copy", [&] { return Seconds([&] { subject work; }); },
//              [&] { return Seconds([&] { baseline work; }); });
//
// Each side does exactly the work it does as a benchmark of its own, fresh state and all;
// where the other side's turn changes what a side costs (a cache it keeps warm alone), its
// turn is timed after an untimed run of its own (SecondsAfterOne).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Seconds `work` takes on the steady clock.
template <class Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds `n` runs of `work` take after one untimed run. The timed runs find the caches and
// the allocator as the side's own last run left them, as they do in a loop of its own: the
// other side's turn in between would otherwise have evicted what the side keeps warm alone.
template <class Work>
double SecondsAfterOne(int n, Work&& work) {
    work();
    return Seconds([&] {
        for (int i = 0; i < n; ++i) work();
    });
}

// What a by-turns benchmark reports as its time per iteration: the subject's and the
// baseline's together, or the subject's alone.
enum class TurnTime { Both, Subject };

// Runs `baseline` then `subject` at every iteration, each returning the seconds its turn
// took, or a negative number when it failed (the benchmark stops with `failure`). The counter
// `counter` is the subject's total time over the baseline's in the repetition, and
// "subject_ms" and "baseline_ms" each side's mean time per turn; the benchmark must be
// registered with UseManualTime.
template <class Subject, class Baseline>
void RunByTurns(benchmark::State& state, const char* counter, Subject subject, Baseline baseline,
                TurnTime time = TurnTime::Both, const char* failure = "a turn failed") {
    double subjectTime = 0, baselineTime = 0;
    for (auto _ : state) {
        const double b = baseline();
        const double t = subject();
        if (b < 0 || t < 0) {
            state.SkipWithError(failure);
            break;
        }
        subjectTime += t;
        baselineTime += b;
        state.SetIterationTime(time == TurnTime::Both ? t + b : t);
    }
    const double turns = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["subject_ms"] = subjectTime * 1e3 / turns;
    state.counters["baseline_ms"] = baselineTime * 1e3 / turns;
    if (baselineTime > 0) state.counters[counter] = subjectTime / baselineTime;
}

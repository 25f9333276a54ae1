/*
 * Checks ordered_work::Run(n, make, use, helpers). make is called once for each index 0..n-1,
 * possibly on several threads, and use is called for the indices in rising order, each only after
 * its make has returned. A make that throws is rethrown from Run at that index's turn, after every
 * job still running has stopped, and the helpers can then serve later runs.
 */
#include "foundation/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Work of uneven length, so that helpers finish out of order.
double Busy(std::size_t i) {
    double x = 1;
    // The step count is 200 + (i * 7919) % 3000, between 200 and 3199. For example, i = 1 takes
    // 2119 steps and i = 2 takes 1038, so neighbouring jobs finish at different times.
    for (std::size_t k = 0; k < 200 + (i * 7919) % 3000; ++k) x = std::sqrt(x + double(k));
    return x;
}

TEST(OrderedWork, EveryJobIsMadeOnceAndUsedInOrderAfterItIsMade) {
    // Zero helpers is included, so the path with no extra threads is checked too.
    for (int helpers : {0, 1, 3, 8})
        for (std::size_t n : {0u, 1u, 2u, 7u, 500u}) {
            SCOPED_TRACE(testing::Message() << helpers << " helpers, " << n << " jobs");
            std::vector<double> made(n, 0);
            // The counters are atomic because make may run on several threads at once.
            std::vector<std::atomic<int>> times(n);
            std::vector<std::size_t> used;
            ordered_work::Run(
                n,
                [&](std::size_t i) {
                    // The + 1 keeps every made value at 1 or more, so a slot still at 0 shows a
                    // job that has not been made.
                    made[i] = Busy(i) + 1;  // (each slot written by its one job)
                    times[i].fetch_add(1);
                },
                [&](std::size_t i) {
                    EXPECT_EQ(made[i], Busy(i) + 1) << "job " << i << " used before it was made";
                    used.push_back(i);
                },
                helpers);
            ASSERT_EQ(used.size(), n);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(used[i], i);
                EXPECT_EQ(times[i].load(), 1) << "job " << i;
            }
        }
}

TEST(OrderedWork, AJobThatThrowsIsThrownAtItsTurnWithNoJobStillRunning) {
    std::atomic<int> inside{0};
    std::vector<std::size_t> used;
    try {
        ordered_work::Run(
            300,
            [&](std::size_t i) {
                inside.fetch_add(1);
                Busy(i);
                inside.fetch_sub(1);
                // The counter is lowered before the throw, so inside counts only jobs that are
                // still in progress.
                if (i == 40) throw std::runtime_error("job 40");
            },
            [&](std::size_t i) { used.push_back(i); }, 3);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 40");
    }
    // Run must wait for every helper before it rethrows.
    EXPECT_EQ(inside.load(), 0) << "a helper was still at a job when the run ended";
    // use ran for jobs 0 to 39 only: job 40 and every later one were never used.
    ASSERT_EQ(used.size(), 40u);
    for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], i);

    // The helpers serve the next run as before.
    std::size_t count = 0;
    ordered_work::Run(50, [](std::size_t i) { Busy(i); }, [&](std::size_t) { ++count; }, 3);
    EXPECT_EQ(count, 50u);
}

TEST(OrderedWork, RunsFromTwoThreadsAtOnceEachGetTheirOwnResults) {
    auto run = [](std::size_t n, std::vector<std::size_t>& out) {
        std::vector<double> made(n);
        ordered_work::Run(
            n, [&](std::size_t i) { made[i] = Busy(i) + double(n); },
            [&](std::size_t i) {
                if (made[i] == Busy(i) + double(n)) out.push_back(i);
            },
            2);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::size_t> a, b;
        std::thread other([&] { run(120, b); });
        run(90, a);
        other.join();
        ASSERT_EQ(a.size(), 90u);
        ASSERT_EQ(b.size(), 120u);
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], i);
        for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], i);
    }
}

}  // namespace

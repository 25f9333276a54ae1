// A line's range kept from one measure to the next (LineRangeMemo) against GetMaxMin over
// the line as it is, bit for bit, through the changes a live chart makes to its lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/LineRanges.h"

namespace {

// Compares the stored bits rather than using ==, so a NaN matches a NaN with the same bits, and
// 0.0 differs from -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LineRanges, AKeptRangeGoingOnFromTheChangedValuesIsAFreshMeasure) {
    constexpr int kBars = 40000;
    std::mt19937 rng(5);
    std::normal_distribution<double> step(0, 1);
    CIndicatorExp line;
    line.m_bComputed = 1;
    line.m_nKind = CValueRecord::kSeries;
    // The 100 spare slots past kBars are the room the two appending rows write into, since set
    // indexes the vector without growing it.
    line.m_aValues.resize(kBars + 100);
    double x = 0;
    // A random walk with unit normal steps; x is left holding its last value, which the rows below
    // reuse.
    for (int i = 0; i < kBars; ++i) line.m_aValues[size_t(i)] = x += step(rng);
    // Values a line may hold that are not finite, and zeros of both signs.
    line.m_aValues[500] = std::nan("");
    line.m_aValues[7000] = std::numeric_limits<double>::infinity();
    line.m_aValues[7001] = -std::numeric_limits<double>::infinity();
    line.m_nFirst = 20;
    line.m_nLast = kBars - 1;
    // Each change below is followed by ValuesWritten with the lowest index it wrote; 0 here marks
    // the whole line as new.
    line.ValuesWritten(0);
    // The span [first, end) is half-open: end starts one past m_nLast.
    int first = 0, end = kBars;
    auto set = [&](int i, double v) { line.m_aValues[size_t(i)] = v; };
    auto top = [&] { return std::fabs(x) + 1000; };
    const struct {
        const char* what;
        std::function<void()> change;
        bool fewBlocks;  // the measure reads only the blocks from the change on
    } rows[] = {
        {"measured first", [] {}, false},
        {"nothing changed", [] {}, true},
        {"the newest revised", [&] { set(line.m_nLast, x + 0.5); line.ValuesWritten(line.m_nLast); }, true},
        {"the newest the greatest of all", [&] { set(line.m_nLast, top()); line.ValuesWritten(line.m_nLast); }, true},
        {"revised back", [&] { set(line.m_nLast, x); line.ValuesWritten(line.m_nLast); }, true},
        {"appended, the range moved along", [&] {
             set(++line.m_nLast, x - 0.25);
             // Keeps end one past the new m_nLast, so the appended value falls inside the measured
             // span.
             ++end;
             line.ValuesWritten(line.m_nLast);
         }, true},
        {"appended the least of all", [&] {
             set(++line.m_nLast, -top());
             ++end;
             line.ValuesWritten(line.m_nLast);
         }, true},
        {"the newest not a number", [&] { set(line.m_nLast, std::nan("")); line.ValuesWritten(line.m_nLast); }, true},
        {"values drawn back over the last thousands", [&] {
             // Rewrites the last 5001 values as a sine of amplitude 3, from m_nLast - 5000 on.
             for (int i = line.m_nLast - 5000; i <= line.m_nLast; ++i) set(i, 3 * std::sin(i * 0.01));
             line.ValuesWritten(line.m_nLast - 5000);
         }, false},
        {"an old value the greatest of all", [&] { set(3000, 2 * top()); line.ValuesWritten(3000); }, false},
        {"it falls back", [&] { set(3000, 0); line.ValuesWritten(3000); }, false},
        {"the greatest a zero, then a negative zero", [&] {
             // Every valid value becomes -1 or less, so the 0.0 at 2000 and the -0.0 at 30000 tie
             // for greatest under ==. SameBits then shows which zero the memo keeps, and it must
             // be GetMaxMin's.
             for (int i = line.m_nFirst; i <= line.m_nLast; ++i)
                 set(i, -std::fabs(line.m_aValues[size_t(i)]) - 1);
             set(2000, 0.0);
             set(30000, -0.0);
             line.ValuesWritten(0);
         }, false},
        {"the shown range moved (a pan)", [&] { first = 9000, end = 29000; }, true},
        {"the valid values start later", [&] { line.m_nFirst = 9500; line.ValuesWritten(0); }, false},
        {"every value rewritten", [&] {
             // Writes i % 97 from index 0, below m_nFirst as well.
             for (int i = 0; i <= line.m_nLast; ++i) set(i, i % 97);
             line.ValuesWritten(0);
         }, false},
    };
    // One memo serves every row in order, so each row is measured against what the memo kept from
    // the row before.
    chart::LineRangeMemo memo;
    for (const auto& row : rows) {
        row.change();
        for (double seedMax : {0.0, 1e300}) {
            // Each row is measured twice. The first pass starts from zeros with the flag 1; the
            // second starts from 1e300 and -1e300 with the flag 0. Both must match GetMaxMin bit
            // for bit.
            double m1 = seedMax, n1 = -seedMax, m2 = seedMax, n2 = -seedMax;
            int f1 = seedMax == 0, f2 = seedMax == 0;
            const int r1 = memo.GetMaxMin(line, first, end, m1, n1, f1);
            const int r2 = line.GetMaxMin(first, end, m2, n2, f2);
            EXPECT_EQ(r1, r2) << row.what;
            EXPECT_EQ(f1, f2) << row.what;
            EXPECT_TRUE(SameBits(m1, m2) && SameBits(n1, n2))
                << row.what << ": " << m1 << ", " << n1 << " against " << m2 << ", " << n2;
        }
        // BlocksRead is checked after both passes of the row.
        if (row.fewBlocks) {
            EXPECT_LE(memo.BlocksRead(), 1) << row.what;
        }
    }
    // Another line is another line, whatever it holds.
    CIndicatorExp other = line;
    // The copy differs at 20000 and gets no ValuesWritten call. The memo must still measure it as
    // its own line, with 1e9 above every i % 97 value.
    other.m_aValues[20000] = 1e9;
    double m1 = 0, n1 = 0, m2 = 0, n2 = 0;
    int f1 = 1, f2 = 1;
    memo.GetMaxMin(other, first, end, m1, n1, f1);
    other.GetMaxMin(first, end, m2, n2, f2);
    EXPECT_TRUE(SameBits(m1, m2) && SameBits(n1, n2)) << "a copy";
}

}  // namespace

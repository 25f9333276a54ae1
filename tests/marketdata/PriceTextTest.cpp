// Number texts against printf writing the same sums: every price, quantity and sign case a
// chart shows, near the boundaries where digits carry, pad or change unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "marketdata/PriceText.h"

namespace {

// Writes one integer through snprintf into a 64-byte buffer, more than the 20 characters the
// widest long long takes, so the reference text is never cut.
std::string Printf(const char* format, long long a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string Printf(const char* format, long long a, long long b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// SplitPrice as printf writes it: the integer with "%lld", the fraction with "%0*lld".
void ReferenceSplit(int64_t v, const PriceDigits& digits, std::string& integer, std::string& fraction) {
    // Negative digit counts count as zero; s is the number of decimals held in v, and d the number
    // shown.
    const int s = digits.stored < 0 ? 0 : digits.stored, d = digits.shown < 0 ? 0 : digits.shown;
    int64_t m = 1, p = 1;
    for (int i = 0; i < s; ++i) p *= 10;
    // When fewer decimals are shown than stored, v is rounded to a step m = 10^(s-d) by adding
    // half a step and truncating: with 3 stored and 2 shown, 12345 becomes (12345 + 5) / 10 * 10 =
    // 12350.
    if (d < s) {
        for (int i = 0; i < s - d; ++i) m *= 10;
        v = (v + m / 2) / m * m;
    }
    fraction.clear();
    if (s == 0) {
        integer = Printf("%lld", v);
        return;
    }
    integer = Printf("%lld", v / p);
    if (d == 0) return;
    char buf[64];
    // The fraction drops the rounded-away digits and is zero-padded to the shown width, capped at
    // s and at 40: 5 with 3 stored and 2 shown rounds to 10, giving integer 0 and fraction 01.
    std::snprintf(buf, sizeof buf, "%0*lld", std::min(d < s ? d : s, 40), static_cast<long long>((v % p) / m));
    fraction = buf;
}

// The values around every power of ten and its half, both signs.
std::vector<int64_t> Values() {
    // Powers of ten up to 10^17, with their halves and fivefolds, each within three either way and
    // negated, so 5 * p stays inside int64; the half of 1 gives the values around zero.
    std::vector<int64_t> out;
    for (int64_t p = 1; p <= 1000000000000000000LL / 10; p *= 10)
        for (int64_t base : {p, p / 2, 5 * p})
            for (int64_t d = -3; d <= 3; ++d) {
                out.push_back(base + d);
                out.push_back(-(base + d));
            }
    // A stride-7 sweep adds dense small values; duplicates only repeat a check.
    for (int64_t v = -2000; v <= 2000; v += 7) out.push_back(v);
    return out;
}

}  // namespace

TEST(PriceText, SplitPriceWritesWhatPrintfWrites) {
    const PriceDigits digits[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {3, 3}, {3, 0}, {4, 2}, {6, 2}, {9, 2}};
    for (const PriceDigits& d : digits)
        for (int64_t v : Values()) {
            std::string integer, fraction, wantInteger, wantFraction;
            SplitPrice(v, d, integer, fraction);
            ReferenceSplit(v, d, wantInteger, wantFraction);
            ASSERT_EQ(integer + "|" + fraction, wantInteger + "|" + wantFraction)
                << v << " with " << d.stored << " stored, " << d.shown << " shown";
        }
    EXPECT_EQ(FormatPriceText(-12345, {3, 2}), "12.35");
    EXPECT_EQ(FormatPriceText(12345, {3, 0}), "12");
    EXPECT_EQ(FormatPriceText(5, {3, 2}), "0.01");
}

TEST(PriceText, BigNumbersWriteWhatPrintfWrites) {
    for (int64_t v : Values()) {
        const int64_t a = v < 0 ? -v : v;
        const std::string sign = v < 0 ? "-" : "";
        std::string want, wantUnit;
        // Below 100000 the number is written whole; above that the unit is 万 and then 亿, with
        // fewer decimals as the integer grows.
        if (a < 100000) {
            want = Printf("%lld", v);
        } else if (a < 100000000) {
            wantUnit = "万";
            // The tier is chosen by the unrounded magnitude, so a carry stays in it: 999999 rounds
            // to (999999 + 50) / 100 = 10000 and is written 100.00万, not 100.0万.
            if (a < 1000000)
                want = sign + Printf("%lld.%02lld", (a + 50) / 100 / 100, (a + 50) / 100 % 100);
            else if (a < 10000000)
                want = sign + Printf("%lld.%lld", (a + 500) / 1000 / 10, (a + 500) / 1000 % 10);
            else
                want = sign + Printf("%lld", (a + 5000) / 10000);
        } else {
            wantUnit = "亿";
            if (a < 1000000000LL)
                want = sign + Printf("%lld.%03lld", (a + 50000) / 100000 / 1000, (a + 50000) / 100000 % 1000);
            else if (a < 10000000000LL)
                want = sign + Printf("%lld.%02lld", (a + 500000) / 1000000 / 100, (a + 500000) / 1000000 % 100);
            else if (a < 100000000000LL)
                want = sign + Printf("%lld.%lld", (a + 5000000) / 10000000 / 10, (a + 5000000) / 10000000 % 10);
            else
                want = sign + Printf("%lld", (a + 50000000) / 100000000);
        }
        std::string number, unit;
        FormatBigNumber(v, number, unit);
        ASSERT_EQ(number + unit, want + wantUnit) << v;
    }
}

TEST(PriceText, PercentNumbersWriteWhatPrintfWrites) {
    std::vector<int64_t> values = Values();
    // Adds the hundredths from 99.90 to 100.10 per cent, both signs, where the reference switches
    // from two decimals to one.
    for (int64_t h = 9990; h <= 10010; ++h) {
        values.push_back(h);
        values.push_back(-h);
    }
    char buf[512];
    for (int64_t v : values) {
        const double p = static_cast<double>(v) / 100.0;
        // Up to 99.99 per cent the reference writes two decimals and above that one, always
        // signed; zero alone is expected unsigned, where %+ would write +0.00.
        std::snprintf(buf, sizeof buf, std::fabs(p) <= 99.99 ? "%+.02f" : "%+.01f", p);
        ASSERT_EQ(FormatPercentNumber(v), v == 0 ? "0.00" : buf) << v;
    }
}

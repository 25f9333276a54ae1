/*
 * Turns integer prices, percentages and large quantities into display text. DigitsOf finds how
 * many decimals a price is stored with by counting the factors of ten in the security's divisor,
 * and caps the shown decimals at that count. SplitPrice rounds half up to the shown decimals and
 * returns the integer and fraction text, which FormatPriceText joins with a dot. ShownPrice
 * applies the same two-step rounding to a double. FormatBigNumber picks the unit and the number of
 * decimals from the magnitude.
 */
#include "marketdata/PriceText.h"

#include <cmath>

#include "foundation/Format.h"
#include "marketdata/Security.h"

namespace {

int64_t Pow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::string Decimal(long long v) {
    std::string out;
    AppendZeroPadded(out, v);
    return out;
}

// "a.b" with b written in at least `width` digits.
std::string Decimals(long long a, long long b, int width) {
    std::string out;
    AppendZeroPadded(out, a);
    out += '.';
    AppendZeroPadded(out, b, width);
    return out;
}

}  // namespace

PriceDigits DigitsOf(const CSecurity* security) {
    PriceDigits d;
    // A null security gets the struct's defaults.
    if (!security) return d;
    const double divisor = security->GetPriceDivisor();
    int stored = 0;
    // Counts divisions by ten while the value is at least 10, capped at 9: 1000 gives 3, 500 gives
    // 2 (500, 50, then 5 stops), and 1 gives 0.
    for (double v = divisor; v >= 10 && stored < 9; v /= 10) ++stored;
    d.stored = stored;
    const int wanted = security->GetThreeDecimals() ? 3 : 2;
    // Shown decimals never exceed stored ones, so SplitPrice never pads zeros the integer does not
    // hold.
    d.shown = stored < wanted ? stored : wanted;
    return d;
}

PriceDigits DigitsOf(const CIndSecuCode& code, const CSecurity* security) {
    if (security) return DigitsOf(security);
    return PriceDigits{3, HasThreeDecimals(code) ? 3 : 2};
}

int64_t DivisorOf(const PriceDigits& digits) { return Pow10(digits.stored); }

void SplitPrice(int64_t v, const PriceDigits& digits, std::string& integer,
                std::string& fraction) {
    const int s = digits.stored < 0 ? 0 : digits.stored;
    const int d = digits.shown < 0 ? 0 : digits.shown;
    int64_t m = 1;
    if (d < s) {
        m = Pow10(s - d);
        // Rounds half up to a multiple of m. With (3, 2), 12005 becomes 12010.
        v = (v + m / 2) / m * m;
    }
    fraction.clear();
    if (s == 0) {
        integer = Decimal(v);
        return;
    }
    const int64_t p = Pow10(s);
    integer = Decimal(v / p);
    if (d == 0) return;
    // Padding keeps leading zeros: 12010 gives (10 / 10) = 1, written "01". The width is capped at
    // the stored decimals.
    AppendZeroPadded(fraction, (v % p) / m, d < s ? d : s);
}

std::string FormatPriceText(int64_t value, const PriceDigits& digits) {
    std::string integer, fraction;
    // The magnitude is split and no sign is written.
    SplitPrice(value < 0 ? -value : value, digits, integer, fraction);
    if (fraction.empty()) return integer;
    integer += '.';
    integer += fraction;
    return integer;
}

double ShownPrice(double price, const PriceDigits& digits) {
    if (!std::isfinite(price)) return price;
    const int s = digits.stored < 0 ? 0 : digits.stored;
    const int d = digits.shown < 0 ? 0 : digits.shown;
    const double divisor = double(Pow10(s));
    // Rounds the magnitude to stored units first, then to shown ones, and copysign puts the sign
    // back, so -6.655 gives -6.66 just as 6.655 gives 6.66.
    int64_t v = std::llround(std::fabs(price) * divisor);
    if (d < s) {
        const int64_t m = Pow10(s - d);
        v = (v + m / 2) / m * m;
    }
    return std::copysign(double(v) / divisor, price);
}

void FormatBigNumber(int64_t v, std::string& number, std::string& unit) {
    const bool negative = v < 0;
    const int64_t a = negative ? -v : v;
    const char* sign = negative ? "-" : "";
    // The tier quotients below are taken from the magnitude, so the minus sign is put back in
    // front of them.
    auto withSign = [&](const std::string& s) { return std::string(sign) + s; };
    unit.clear();
    if (a < 100000) {
        number = Decimal(v);
        return;
    }
    if (a < 100000000) {
        unit = "万";
        if (a < 1000000) {
            // 万 with two decimals: 123456 gives x = 1235, written "12.35". The top of a tier can
            // round up into the next tier's size: 999999 gives "100.00".
            const int64_t x = (a + 50) / 100;
            number = withSign(Decimals(x / 100, x % 100, 2));
        } else if (a < 10000000) {
            // 1234567 gives x = 1235, written "123.5".
            const int64_t x = (a + 500) / 1000;
            number = withSign(Decimals(x / 10, x % 10, 1));
        } else {
            number = withSign(Decimal((a + 5000) / 10000));
        }
        return;
    }
    unit = "亿";
    // 亿 tiers use three, two, one and then no decimals as the magnitude grows tenfold.
    if (a < 1000000000LL) {
        const int64_t x = (a + 50000) / 100000;
        number = withSign(Decimals(x / 1000, x % 1000, 3));
    } else if (a < 10000000000LL) {
        const int64_t x = (a + 500000) / 1000000;
        number = withSign(Decimals(x / 100, x % 100, 2));
    } else if (a < 100000000000LL) {
        const int64_t x = (a + 5000000) / 10000000;
        number = withSign(Decimals(x / 10, x % 10, 1));
    } else {
        number = withSign(Decimal((a + 50000000) / 100000000));
    }
}

std::string FormatPercentNumber(int64_t hundredths) {
    // Zero returns early and skips AppendFixed, so it carries no sign.
    if (hundredths == 0) return "0.00";
    const double p = static_cast<double>(hundredths) / 100.0;
    std::string out;
    // Magnitudes above 99.99 get one decimal: 12345 is 123.45, written with one decimal.
    AppendFixed(out, p, std::fabs(p) <= 99.99 ? 2 : 1, true);
    return out;
}

#pragma once
// How the values of one pane read as text: what the value beside its axis writes, and what
// every label a drawing tool or the chart puts on the pane writes. A pane's value axis hands
// it out (CAxeY::GetValueFormat); a label never picks its own number of decimals. It is made
// only by saying what the values are: a security's prices come with their digits.

#include <cstdint>
#include <string>

#include "marketdata/PriceText.h"

namespace chart {

struct ValueFormat {
    // Prices of a security, to the decimals they show.
    static ValueFormat Prices(const PriceDigits& digits) { return ValueFormat(digits.shown, 1); }
    // Figures that are no prices of a security (an oscillator, per cent), to that many
    // decimals.
    static ValueFormat Figures(int decimals) { return ValueFormat(decimals, 1); }
    // Quantities an axis labels divided by `multiplier` (2 or more: its 万/亿 box): they read
    // in 万 and 亿 to the precision it leaves.
    static ValueFormat Quantities(uint32_t multiplier) { return ValueFormat(0, multiplier); }

    // Digits after the point: a price's are those its security's prices show.
    int decimals;
    uint32_t multiplier;

    // "2.451", "-0.125", "1325万"; a value that rounds to zero has no sign.
    std::string Text(double value) const;
    bool operator==(const ValueFormat&) const = default;

private:
    ValueFormat(int d, uint32_t m) : decimals(d), multiplier(m) {}
};

}  // namespace chart

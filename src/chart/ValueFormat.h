#pragma once
// How the values of one pane read as text: what the value beside its axis writes, and what
// every label a drawing tool or the chart puts on the pane writes. A pane's value axis hands
// it out (CAxeY::GetValueFormat); a label never picks its own number of decimals.

#include <cstdint>
#include <string>

namespace chart {

struct ValueFormat {
    // Digits after the point: a price pane's are those its security's prices show.
    int decimals = 2;
    // 2 or more: the pane's axis writes its labels divided by it (the 万/亿 box of a volume
    // pane), and values read as quantities in 万 and 亿 to the precision it leaves.
    uint32_t multiplier = 1;

    // "2.451", "-0.125", "1325万"; a value that rounds to zero has no sign.
    std::string Text(double value) const;
    bool operator==(const ValueFormat&) const = default;
};

}  // namespace chart

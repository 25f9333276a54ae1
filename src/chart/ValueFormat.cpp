#include "chart/ValueFormat.h"

#include <cmath>

#include "foundation/Format.h"

namespace chart {

namespace {

// "-0.000" is what a small negative difference rounds to; it reads as no change at all.
void DropSignOfZero(std::string& text) {
    if (text.empty() || text[0] != '-') return;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] >= '1' && text[i] <= '9') return;
    text.erase(0, 1);
}

}  // namespace

std::string ValueFormat::Text(double value) const {
    std::string out;
    if (multiplier < 2 || !std::isfinite(value)) {
        AppendFixed(out, value, decimals);
        DropSignOfZero(out);
        return out;
    }
    // The units and thresholds of the quantity figures; as many decimals as the axis'
    // multiplier resolves in that unit, at most two.
    const double size = std::fabs(value);
    const double unit = size >= 1e8 ? 1e8 : size >= 1e5 ? 1e4 : 1;
    int shown = 0;
    for (double r = unit / multiplier; r > 1.5 && shown < 2; r /= 10) ++shown;
    AppendFixed(out, value / unit, shown);
    DropSignOfZero(out);
    out += unit == 1e8 ? "亿" : unit == 1e4 ? "万" : "";
    return out;
}

}  // namespace chart

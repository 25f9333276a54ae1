#pragma once
// Marks drawn over a price pane, checked in pixels: ten day bars (2024-01-02 .. 2024-01-11,
// lows 40.. and highs 60..) 20 pixels apart from x = 10 on a black 200 x 100 bitmap whose
// y is 100 less the value, and a count of the pixels of one colour in a rectangle.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "chart/ChartTestSupport.h"
#include "chart/PriceMarks.h"

namespace chart_test {

class MarkBars : public chart::IBarSource {
public:
    std::vector<std::array<double, 3>> v;  // low, high, time
    int16_t type = chart::kTypeDay;
    double GetOpen(int32_t i) const override { return v[i][0]; }
    double GetHigh(int32_t i) const override { return v[i][1]; }
    double GetLow(int32_t i) const override { return v[i][0]; }
    double GetClose(int32_t i) const override { return v[i][1]; }
    double GetVolume(int32_t) const override { return 1; }
    double GetTime(int32_t i) const override { return v[i][2]; }
    double GetAvgPrice(int32_t i) const override { return v[i][0]; }
    int32_t GetFirst() const override { return 0; }
    int32_t GetLast() const override { return static_cast<int32_t>(v.size()); }
    int16_t GetDataType() const override { return type; }
};

struct MarkPaneFixture {
    // The platform first: the bitmap and context below need it.
    struct Platform {
        Platform() { EnsureChartEnvironment(); }
    } platform;
    MarkBars bars;
    chart::PaneMapping map;
    CBitmap bmp;
    CDC dc;
    MarkPaneFixture() {
        for (int k = 0; k < 10; ++k) bars.v.push_back({40.0 + k, 60.0 + k, 20240102.0 + k});
        map.rect = CRect(0, 0, 200, 100);
        map.end = 10;
        map.barWidth = 20;
        map.indexToX = [](int32_t i) { return 10 + 20 * i; };
        map.valueToY = [](double v) { return std::clamp(static_cast<int>(100 - v), 0, 99); };
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, 200, 100);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, 200, 100, RGB(0, 0, 0));
    }
    // The x of the first bar at or after a key, and its index (-1 and 0 when none is).
    chart::TimeToX TimeLookup() {
        return [this](int64_t key, int32_t& index) {
            for (int32_t i = 0; i < bars.GetLast(); ++i)
                if (static_cast<int64_t>(bars.GetTime(i)) >= key) {
                    index = i;
                    return map.indexToX(i);
                }
            index = -1;
            return 0;
        };
    }
    int Count(CRect rc, COLORREF c) const {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += (dc.GetPixel(x, y) & 0xFFFFFF) == c;
        return n;
    }
};

}  // namespace chart_test

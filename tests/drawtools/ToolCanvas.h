#pragma once
// A memory bitmap the drawing-tool tests paint a chart and its tools into, and read back
// pixel by pixel to compare two paints.

#include <vector>

#include "platform/Gdi.h"

namespace tool_canvas {

constexpr int kWidth = 620, kHeight = 460;

struct Canvas {
    CDC dc;
    CBitmap bmp;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, kWidth, kHeight);
        dc.SelectObject(&bmp);
    }
    void Clear() {
        const CRect all(0, 0, kWidth, kHeight);
        dc.FillSolidRect(&all, RGB(0, 0, 0));
    }
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> out;
        out.reserve(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(bmp.GetPixel(x, y));
        return out;
    }
};

}  // namespace tool_canvas

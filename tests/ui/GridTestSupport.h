#pragma once
// A canvas to draw the grids on and read back.
#include <gtest/gtest.h>

#include <string>

#include "platform/Gdi.h"

namespace grid_test {

struct Canvas {
    CBitmap bmp;
    CDC dc;
    CBitmap* old = nullptr;
    Canvas(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bmp);
        CRect rc(0, 0, w, h);
        dc.FillSolidRect(&rc, RGB(255, 0, 255));
    }
    ~Canvas() { dc.SelectObject(old); }
    COLORREF Pixel(int x, int y) const { return dc.GetPixel(x, y); }
    // Written where TARROW_TEST_SHOTS names, for a look.
    void Save(const std::string& name) {
        dc.SelectObject(old);
        bmp.SavePng(name);
        old = dc.SelectObject(&bmp);
    }
};

}  // namespace grid_test

// The program's pictures on a screen of device-pixel ratio 2 (this suite runs with
// QT_SCALE_FACTOR=2): each is drawn from its drawing for that ratio, device pixel for
// device pixel, in the place of the plain picture; drawn shapes are drawn at the finer
// resolution, not as the plain look's pixels doubled.
#include <gtest/gtest.h>

#include <vector>

#include "common/RatioTwoWindow.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Resource.h"
#include "platform/Services.h"
#include "platform/Wnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/layout/LayoutCutter.h"

namespace {

struct UiHiDpi : RatioTwoWindow {
    CSize LogicalSize() const override { return CSize(100, 60); }
};

// The trend training set-up page's radio buttons: the strip of four looks, each drawn from
// the "@2x" drawing of the strip.
TEST_F(UiHiDpi, RadioButtonsDrawTheirStripsDrawingForRatio2) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(platform::LoadResourceVariantBytes("PNG", 224, "@2x", bytes));
    CBitmap drawing;
    ASSERT_TRUE(drawing.LoadFromBytes(bytes.data(), bytes.size()));
    ASSERT_EQ(drawing.GetSize(), CSize(32, 128));
    struct Case {
        int checked, pressed, quarter;
    };
    int x = 0;
    for (const Case& k : {Case{0, 0, 0}, Case{0, 1, 1}, Case{1, 0, 2}}) {
        SCOPED_TRACE(k.quarter);
        MyButton b;
        b.m_nType = MyButton::kRadio;
        b.m_nDrawType = MyButton::kDrawImage;
        b.m_nLook = MyButton::kLookPressed;
        ASSERT_TRUE(b.LoadImageStrip(224));
        ASSERT_TRUE(b.Create("", 0, CRect(x, 0, x + 16, 16), &w, 100 + k.quarter));
        b.m_nChecked = k.checked;
        b.m_bPressed = k.pressed;
        {
            CClientDC dc(&b);
            b.DrawButton(&dc);
        }
        CBitmap button;
        ASSERT_TRUE(platform::CaptureWindow(&b, button));
        ASSERT_EQ(button.GetSize(), CSize(32, 32));
        int differing = 0;
        for (int dy = 0; dy < 32; ++dy)
            for (int dx = 0; dx < 32; ++dx)
                if (button.GetPixel(dx, dy) != drawing.GetPixel(dx, k.quarter * 32 + dy))
                    ++differing;
        EXPECT_EQ(differing, 0);
        x += 20;
    }
}

// The split bar's arrow buttons: on a finer screen the arrows are triangles with slanted
// edges at device resolution, in the box of the plain look's steps.
TEST_F(UiHiDpi, SplitterArrowsAreDrawnAtDeviceResolution) {
    CommonColorTable& colours = GetCommonVar()->Colors();
    colours[CommonColor::uniBackGround] = RGB(0, 0, 0);
    colours[CommonColor::uniSplitter_Back] = RGB(40, 40, 40);
    colours[CommonColor::uniSplitter_Active] = RGB(40, 40, 40);
    colours[CommonColor::uniSplitter_Arrow] = RGB(250, 250, 250);
    colours[CommonColor::uniSplitter_Active_Arrow] = RGB(250, 250, 250);
    CLayoutCutter cutter(nullptr, nullptr);
    cutter.m_rcClient = CRect(0, 0, 100, 60);
    cutter.m_nSplitCtrl = 3;
    cutter.m_nStyleEx = 0;
    cutter.m_bVertical = 0;  // a horizontal bar: arrows up and down
    cutter.m_rcButton1 = CRect(10, 10, 30, 30);
    cutter.m_rcButton2 = CRect(50, 10, 70, 30);
    {
        CClientDC dc(&w);
        cutter.Draw(&dc);
    }
    Shoot();
    const COLORREF back = Dev(2 * 12, 2 * 12);
    // the up arrow's rows: the plain look's are 1, 3, 5, 7 pixels wide about x = 20
    int mixed = 0, arrow = 0;
    for (int y = 2 * 10; y < 2 * 30; y += 2)
        for (int x = 2 * 10; x < 2 * 30; x += 2) {
            const COLORREF c = Dev(x, y);
            if (c != back) ++arrow;
            if (Dev(x + 1, y) != c || Dev(x, y + 1) != c || Dev(x + 1, y + 1) != c) ++mixed;
        }
    EXPECT_GT(arrow, 6);
    EXPECT_GT(mixed, 4) << "the arrow is the plain look's steps doubled";
    // nothing of it outside the plain look's box: rows 18..21, columns 17..23
    for (int y = 2 * 10; y < 2 * 30; ++y)
        for (int x = 2 * 10; x < 2 * 30; ++x)
            if (x < 2 * 17 || x >= 2 * 24 || y < 2 * 18 || y >= 2 * 22) {
                EXPECT_EQ(Dev(x, y), back) << x << "," << y;
            }
}

}  // namespace

#pragma once
// A shown popup window on a screen of device-pixel ratio 2 (the suites that use it run with
// QT_SCALE_FACTOR=2) and a capture of its device pixels, for tests that hold a drawing to
// the pixels of the finer screen.
#include <gtest/gtest.h>

#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "platform/Wnd.h"

struct RatioTwoWindow : ::testing::Test {
    CWnd w;
    CBitmap shot;
    // The window's logical size; its capture is twice that in device pixels.
    virtual CSize LogicalSize() const = 0;
    void SetUp() override {
        const CSize size = LogicalSize();
        ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, size.cx, size.cy),
                               nullptr, 0));
        w.UpdateWindow();
        platform::ProcessPendingEvents();
    }
    void Shoot() {
        w.UpdateWindow();
        ASSERT_TRUE(platform::CaptureWindow(&w, shot));
        const CSize size = LogicalSize();
        ASSERT_EQ(shot.GetSize(), CSize(size.cx * 2, size.cy * 2)) << "not a ratio-2 screen";
    }
    COLORREF Dev(int x, int y) const { return shot.GetPixel(x, y); }
};

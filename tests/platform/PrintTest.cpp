// Printing a window: where its picture lands on a page, and the page itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Print.h"
#include "platform/Wnd.h"

// Each case expects the picture scaled by the smaller of the two page-to-picture ratios, centred
// across the page and kept at its top. A 100 x 200 picture on a 600 x 400 page scales by min(6, 2)
// = 2 to 200 x 400, placed at x (600 - 200) / 2 = 200. A 10 x 10 picture on 100 x 50 grows by 5 to
// 50 x 50, placed at x 25.
TEST(Print, APictureFillsThePageWithItsAspectKeptAtTheTop) {
    struct Case {
        const char* what;
        CSize picture;
        CRect page;
        CRect placed;
    } cases[] = {
        {"wide on portrait", {200, 100}, {0, 0, 400, 600}, {0, 0, 400, 200}},
        {"tall on landscape", {100, 200}, {0, 0, 600, 400}, {200, 0, 400, 400}},
        {"the page's own shape", {160, 90}, {10, 20, 330, 200}, {10, 20, 330, 200}},
        {"page with a margin", {300, 100}, {50, 50, 350, 550}, {50, 50, 350, 150}},
        {"smaller than the page grows", {10, 10}, {0, 0, 100, 50}, {25, 0, 75, 50}},
        {"empty picture", {0, 10}, {0, 0, 100, 100}, {}},
        {"empty page", {10, 10}, {0, 0, 0, 100}, {}},
    };
    // A zero width in either the picture or the page gives the empty rectangle.
    for (const Case& c : cases) EXPECT_EQ(platform::FitOnPage(c.picture, c.page), c.placed) << c.what;
}

// The 200 x 100 window scales by min(400 / 200, 500 / 100) = 2, so page point (x, y) shows window
// point (x / 2, y / 2). For example, (210, 70) is (105, 35) in the blue half, and (390, 10) is
// (195, 5), inside the child at 180..200 x 0..20.
TEST(Print, ThePageShowsTheWindowsPixelsScaledOnWhitePaper) {
    // Left half red, right half blue, a green child in the top right corner.
    struct Painted : CWnd {
        void OnPaint() override {
            CPaintDC dc(this);
            CRect left(0, 0, 100, 100), right(100, 0, 200, 100);
            dc.FillSolidRect(&left, RGB(220, 0, 0));
            dc.FillSolidRect(&right, RGB(0, 0, 220));
        }
    } w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(180, 0, 200, 20), &w, 1));
    // The child has no paint handler, so its pixels come only from this background colour; the
    // invalidation asks for that paint.
    child.SetBackgroundColor(RGB(0, 200, 0));
    child.Invalidate();
    CBitmap page;
    ASSERT_TRUE(platform::RenderWindowPage(&w, CSize(400, 500), page));
    EXPECT_EQ(page.GetSize(), CSize(400, 500));
    // The 200 x 100 window at twice its size: x 0..400, y 0..200.
    EXPECT_EQ(page.GetPixel(50, 100), RGB(220, 0, 0));
    EXPECT_EQ(page.GetPixel(190, 190), RGB(220, 0, 0));
    EXPECT_EQ(page.GetPixel(210, 70), RGB(0, 0, 220));
    EXPECT_EQ(page.GetPixel(390, 10), RGB(0, 200, 0));  // children are printed too
    EXPECT_EQ(page.GetPixel(350, 190), RGB(0, 0, 220));
    EXPECT_EQ(page.GetPixel(200, 300), RGB(255, 255, 255));  // the paper below
    EXPECT_EQ(page.GetPixel(5, 495), RGB(255, 255, 255));
    // A null window makes the call fail.
    EXPECT_FALSE(platform::RenderWindowPage(nullptr, CSize(400, 500), page));
}

TEST(Print, TheHookStandsInForBothDialogs) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 20, 20), nullptr, 0));
    std::vector<std::pair<std::string, bool>> asked;
    // The hook gets the window, the title and whether a preview was asked for, and its answer
    // becomes each call's result. So TRUE for the preview and FALSE for the print show which flag
    // each call passed.
    platform::SetPrintHook([&](CWnd* wnd, const std::string& title, bool preview) {
        EXPECT_EQ(wnd, &w);
        asked.emplace_back(title, preview);
        return preview ? TRUE : FALSE;
    });
    EXPECT_TRUE(platform::ShowPrintPreview(&w, "分析走势"));
    EXPECT_FALSE(platform::PrintWithDialog(&w, "分析走势"));
    // Cleared so the hook stays out of later calls.
    platform::SetPrintHook(nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"分析走势", true}, {"分析走势", false}}));
}

// Layers: a drawing kept as what it put on the image, put down again only where that is
// exactly what drawing it again would put there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Gdi.h"

namespace {

constexpr int kW = 160, kH = 90;

struct Canvas {
    CDC dc;
    CBitmap bmp;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, kW, kH);
        dc.SelectObject(&bmp);
    }
    std::vector<COLORREF> Pixels() {
        std::vector<COLORREF> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) out.push_back(bmp.GetPixel(x, y));
        return out;
    }
};

// A background with a band of the pen's own colour across the line, so that some of the
// line's pixels do not change the first time.
// (low: another colour under the lower part, which holds no label, and no band)
void Background(CDC& dc, COLORREF fill, bool low = false) {
    dc.FillSolidRect(0, 0, kW, kH, fill);
    if (low) dc.FillSolidRect(0, 50, kW, kH - 50, RGB(40, 90, 20));
    dc.FillSolidRect(0, 40, kW, 6, low ? fill : RGB(255, 255, 0));
    dc.SetBkColor(RGB(0, 0, 0));  // (a fill takes its colour for the background)
}

// Lines (solid and dotted, one along the band of its colour), a fill and a label, leaving
// the context as it found it.
void Drawing(CDC& dc) {
    const int saved = dc.SaveDC();
    static CPen solid(PS_SOLID, 1, RGB(255, 255, 0)), dotted(PS_DOT, 1, RGB(0, 255, 255));
    CPen* old = dc.SelectObject(&solid);
    const POINT lines[] = {{2, 42}, {150, 42}, {10, 5}, {140, 80}, {30, 80}, {90, 10}};
    dc.DrawSegments(lines, 3);
    dc.SelectObject(&dotted);
    const POINT dots[] = {{5, 60}, {150, 60}, {70, 2}, {70, 88}};
    dc.DrawSegments(dots, 2);
    dc.SelectObject(old);
    dc.FillSolidRect(120, 8, 20, 10, RGB(200, 0, 200));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(20, 20, "61.8%(12.40)");
    dc.RestoreDC(saved);
}

std::vector<COLORREF> Drawn(COLORREF fill) {
    Canvas c;
    Background(c.dc, fill);
    Drawing(c.dc);
    return c.Pixels();
}

}  // namespace

TEST(PixelLayer, PutDownItShowsWhatTheDrawingShowsAndOnlyThen) {
    Canvas canvas;
    // a few drawings first: the label's glyphs come through the toolkit until its mask is made
    for (int i = 0; i < 4; ++i) {
        Background(canvas.dc, RGB(0, 0, 0));
        Drawing(canvas.dc);
    }
    Background(canvas.dc, RGB(0, 0, 0));
    std::shared_ptr<const CPixelLayer> layer = canvas.dc.CaptureLayer([&] { Drawing(canvas.dc); }, CRect(0, 0, kW, kH));
    ASSERT_TRUE(layer);
    EXPECT_EQ(canvas.Pixels(), Drawn(RGB(0, 0, 0))) << "the capture draws as the drawing does";

    // Over the same background, and over one changed away from the label: exactly the drawing.
    Background(canvas.dc, RGB(0, 0, 0));
    EXPECT_TRUE(canvas.dc.PutLayer(*layer));
    EXPECT_EQ(canvas.Pixels(), Drawn(RGB(0, 0, 0)));
    Background(canvas.dc, RGB(0, 0, 0), true);
    Canvas want;
    Background(want.dc, RGB(0, 0, 0), true);
    Drawing(want.dc);
    EXPECT_TRUE(canvas.dc.PutLayer(*layer));
    EXPECT_EQ(canvas.Pixels(), want.Pixels()) << "the lines over the band of their own colour show too";

    // Changed under the label: what the glyphs blend with is not what it was; nothing drawn.
    Background(canvas.dc, RGB(0, 0, 80));
    const std::vector<COLORREF> before = canvas.Pixels();
    EXPECT_FALSE(canvas.dc.PutLayer(*layer));
    EXPECT_EQ(canvas.Pixels(), before);
}

TEST(PixelLayer, AnotherStateOfTheContextPutsNothingDown) {
    Canvas canvas;
    for (int i = 0; i < 4; ++i) {
        Background(canvas.dc, RGB(0, 0, 0));
        Drawing(canvas.dc);
    }
    canvas.dc.SetTextColor(RGB(1, 2, 3));
    canvas.dc.SetBkMode(OPAQUE);
    Background(canvas.dc, RGB(0, 0, 0));
    auto restore = [&] {
        canvas.dc.SetTextColor(RGB(1, 2, 3));
        canvas.dc.SetBkMode(OPAQUE);
        canvas.dc.SetViewportOrg(0, 0);
        canvas.dc.SelectClipRgn(nullptr);
    };
    restore();
    std::shared_ptr<const CPixelLayer> layer = canvas.dc.CaptureLayer([&] { Drawing(canvas.dc); }, CRect(0, 0, kW, kH));
    ASSERT_TRUE(layer);
    struct Case {
        const char* what;
        std::function<void(CDC&)> change;
    };
    const Case cases[] = {
        {"the origin", [](CDC& dc) { dc.SetViewportOrg(3, 1); }},
        {"the text colour", [](CDC& dc) { dc.SetTextColor(RGB(9, 9, 9)); }},
        {"the background mode", [](CDC& dc) { dc.SetBkMode(TRANSPARENT); }},
        {"a clip", [](CDC& dc) { dc.IntersectClipRect(0, 0, 100, 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        Background(canvas.dc, RGB(0, 0, 0));
        c.change(canvas.dc);
        const std::vector<COLORREF> before = canvas.Pixels();
        EXPECT_FALSE(canvas.dc.PutLayer(*layer));
        EXPECT_EQ(canvas.Pixels(), before);
    }
    restore();
    Background(canvas.dc, RGB(0, 0, 0));
    EXPECT_TRUE(canvas.dc.PutLayer(*layer));
}

// What the toolkit's painter draws may blend anywhere: such a drawing is not kept, and is
// drawn as it would be.
TEST(PixelLayer, DrawingThroughThePainterIsNotKept) {
    Canvas canvas, want;
    auto drawing = [](CDC& dc) {
        Drawing(dc);
        const int saved = dc.SaveDC();
        CPen wide(PS_SOLID, 3, RGB(255, 0, 0));
        CPen* old = dc.SelectObject(&wide);
        dc.MoveTo(5, 85);
        dc.LineTo(150, 30);
        dc.SelectObject(old);
        dc.RestoreDC(saved);
    };
    for (int i = 0; i < 4; ++i) {
        Background(canvas.dc, RGB(0, 0, 0));
        drawing(canvas.dc);
    }
    Background(canvas.dc, RGB(0, 0, 0));
    EXPECT_FALSE(canvas.dc.CaptureLayer([&] { drawing(canvas.dc); }, CRect(0, 0, kW, kH)));
    Background(want.dc, RGB(0, 0, 0));
    drawing(want.dc);
    EXPECT_EQ(canvas.Pixels(), want.Pixels());
}


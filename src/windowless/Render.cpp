/*
 * Draws the windowless UI's primitives onto a GDI device context: bitmaps cut into corners, edges
 * and a middle, colour fills, gradients, lines, frames, rounded frames and text, plus clip regions
 * and an HSL shift of one colour. CRenderClip saves the context's clip box and selects its
 * intersection with an item rectangle, which may be rounded; its destructor puts the saved box
 * back. The DrawImage overload that takes a paint manager loads the image and places it inside the
 * item, then hands it to the bitmap overload. The bitmap overload draws the image as pieces, each
 * skipped when it misses the paint rectangle. Colours are ARGB DWORDs. Fills, lines and frames
 * draw nothing when the alpha byte is zero. Text goes through CGraphics when the manager's
 * background is transparent or it asks for GDI+ text; otherwise it uses GDI DrawText, and the
 * context's mode, colour and font are restored afterwards.
 */
#include "windowless/Render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Graphics.h"
#include "windowless/ImageAttribute.h"
#include "windowless/PaintManager.h"

namespace WinlessUI {
namespace {

// Drops the alpha byte and moves red into the low byte that GDI expects: 0x80112233 becomes
// RGB(0x11, 0x22, 0x33).
COLORREF ToColorref(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Selects the bitmap into a memory context for the duration of one draw.
struct BitmapDC {
    CDC dc;
    CBitmap* old = nullptr;
    // Keeping the previously selected bitmap in old lets the destructor select it back, so bmp is
    // not left selected in the memory context when the draw ends.
    BitmapDC(CDC* compatible, CBitmap* bmp) {
        dc.CreateCompatibleDC(compatible);
        old = dc.SelectObject(bmp);
    }
    ~BitmapDC() { dc.SelectObject(old); }
};

}  // namespace

// ---------------- clips ----------------

CRenderClip::~CRenderClip() {
    // Acts only when a Generate call set hDC. It selects the saved clip-box region back, or it
    // removes clipping when nothing was saved.
    if (hDC != nullptr) {
        if (hadClip)
            hDC->SelectClipRgn(&hOldRgn);
        else
            hDC->SelectClipRgn(nullptr);
    }
}

// The new clip is rc intersected with the current clip box, so a nested clip never lets drawing
// escape its parent's clip. The saved region is the clip box, which is a rectangle, so the
// destructor restores the bounding rectangle of whatever clip came before.
void CRenderClip::GenerateClip(CDC* dc, RECT rc, CRenderClip& clip) {
    RECT rcClip{0, 0, 0, 0};
    dc->GetClipBox(&rcClip);
    clip.hOldRgn.CreateRectRgnIndirect(&rcClip);
    clip.hadClip = true;
    clip.hRgn.CreateRectRgnIndirect(&rc);
    clip.hRgn.CombineRgn(&clip.hRgn, &clip.hOldRgn, RGN_AND);
    dc->SelectClipRgn(&clip.hRgn);
    clip.hDC = dc;
    clip.rcItem = rc;
}

// Same as GenerateClip, with one more intersection: a rounded rectangle over rcItem whose corner
// ellipses are width by height. The result is rc, the rounded item shape and the earlier clip box
// all at once.
void CRenderClip::GenerateRoundClip(CDC* dc, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
    RECT rcClip{0, 0, 0, 0};
    dc->GetClipBox(&rcClip);
    clip.hOldRgn.CreateRectRgnIndirect(&rcClip);
    clip.hadClip = true;
    clip.hRgn.CreateRectRgnIndirect(&rc);
    CRgn round;
    // The rounded region is built one pixel larger on the right and bottom than rcItem's
    // coordinates.
    round.CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
    clip.hRgn.CombineRgn(&clip.hRgn, &round, RGN_AND);
    clip.hRgn.CombineRgn(&clip.hRgn, &clip.hOldRgn, RGN_AND);
    dc->SelectClipRgn(&clip.hRgn);
    clip.hDC = dc;
    clip.rcItem = rc;
}

// Lets a caller draw briefly outside the item, under the clip that was in force before this one.
// It must be paired with UseOldClipEnd, which selects the item clip again.
void CRenderClip::UseOldClipBegin(CDC* dc, CRenderClip& clip) {
    dc->SelectClipRgn(&clip.hOldRgn);
}
void CRenderClip::UseOldClipEnd(CDC* dc, CRenderClip& clip) {
    dc->SelectClipRgn(&clip.hRgn);
}

// ---------------- bitmaps ----------------

std::unique_ptr<CBitmap> CRenderEngine::CreateArgbBitmap(int width, int height, const DWORD* pixels) {
    // Builds a one-plane, 32-bit bitmap whose bits are copied from pixels. It returns nullptr
    // instead of an empty bitmap when creation fails.
    auto bmp = std::make_unique<CBitmap>();
    if (!bmp->CreateBitmap(width, height, 1, 32, pixels)) return nullptr;
    return bmp;
}

// h shifts the hue, with 180 meaning no shift. s and l are percentages that scale saturation and
// lightness, with 100 leaving them unchanged. The neutral triple returns the input exactly, alpha
// included.
DWORD CRenderEngine::AdjustColor(DWORD colour, short h, short s, short l) {
    if (h == 180 && s == 100 && l == 100) return colour;
    // The lowest byte is taken as red and the third as blue (the order of a GDI colour
    // value), in both directions, so the round trip keeps the bytes where they were.
    double r = (colour & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = ((colour >> 16) & 0xFF) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double hue = 0, sat = 0, lig = (mx + mn) / 2;
    if (mx != mn) {
        double d = mx - mn;
        // Standard RGB-to-HSL: lig is the midpoint of the extremes, and saturation divides the
        // spread by a term that depends on which half of the lightness range lig lies in.
        sat = lig > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        hue *= 60;
    }
    // Worked case: pure red (low byte 0xFF) has hue 0. With h = 300 the hue becomes 120, and the
    // conversion below yields rr 0, gg 1, bb 0, so the result is 0x0000FF00.
    hue += h - 180;
    if (hue <= 0) hue += 360;
    if (hue >= 360) hue -= 360;
    sat *= s / 100.0;
    lig *= l / 100.0;
    // Standard HSL-to-RGB helper. t is wrapped into 0..1, then mapped onto a ramp that rises from
    // p to q, holds at q, falls back to p and stays there.
    auto hueToRgb = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 1.0 / 2) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double rr, gg, bb;
    // With no saturation every channel equals the lightness, which gives a grey.
    if (sat == 0) {
        rr = gg = bb = lig;
    } else {
        double q = lig < 0.5 ? lig * (1 + sat) : lig + sat - lig * sat;
        double p = 2 * lig - q;
        double hh = hue / 360;
        rr = hueToRgb(p, q, hh + 1.0 / 3);
        gg = hueToRgb(p, q, hh);
        bb = hueToRgb(p, q, hh - 1.0 / 3);
    }
    auto byte = [](double v) { return DWORD(std::clamp(v * 255, 0.0, 255.0)); };
    // Writes red, green and blue back into the byte positions they were read from, and keeps the
    // input's alpha byte unchanged.
    return (colour & 0xFF000000) | byte(rr) | (byte(gg) << 8) | (byte(bb) << 16);
}

// rc is the destination, rcBmpPart the area of the bitmap to draw, and rcCorners the border widths
// that stay unscaled. Corners are copied at their own size, edges are stretched along one axis,
// and the middle is stretched or tiled unless hole leaves it out. When alpha is set or fade is
// below 255, every piece uses AlphaBlend with per-pixel alpha, fade being the constant alpha.
void CRenderEngine::DrawImage(CDC* dc, CBitmap* bitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool alpha, BYTE fade, bool hole, bool xtiled,
                              bool ytiled) {
    if (dc == nullptr || bitmap == nullptr || bitmap->IsNull()) return;
    BitmapDC mem(dc, bitmap);
    CDC* src = &mem.dc;
    // AlphaBlend with AC_SRC_ALPHA expects premultiplied source pixels, so a bitmap drawn with
    // alpha set must hold premultiplied values.
    const bool blend = alpha || fade < 255;
    BLENDFUNCTION bf{AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
    // HALFTONE affects only the StretchBlt path, which is used when a piece is resized without
    // blending.
    dc->SetStretchBltMode(HALFTONE);
    RECT rcTemp, rcDest;

    // One piece: dest rect d from source (sx, sy, sw, sh), stretched or copied.
    auto piece = [&](const RECT& d, int sx, int sy, int sw, int sh) {
        // A piece is skipped when it misses rcPaint, or when its source is empty (for example,
        // corners wider than the bitmap part leave a negative middle width). A piece that is drawn
        // covers all of d, and the context's clip limits the pixels.
        if (!IntersectRect(&rcTemp, rcPaint, d)) return;
        if (sw <= 0 || sh <= 0) return;
        int dw = d.right - d.left, dh = d.bottom - d.top;
        if (blend)
            dc->AlphaBlend(d.left, d.top, dw, dh, src, sx, sy, sw, sh, bf);
        else if (dw == sw && dh == sh)
            dc->BitBlt(d.left, d.top, dw, dh, src, sx, sy, SRCCOPY);
        else
            dc->StretchBlt(d.left, d.top, dw, dh, src, sx, sy, sw, sh, SRCCOPY);
    };

    // Fast path for an unscaled image with no corners and no blending. Only the visible part is
    // copied, and the source is offset by how far that part starts inside rc. For example, rc.left
    // 100 and rcPaint.left 130 start the copy 30 pixels into rcBmpPart.
    if (!blend && rc.right - rc.left == rcBmpPart.right - rcBmpPart.left &&
        rc.bottom - rc.top == rcBmpPart.bottom - rcBmpPart.top && rcCorners.left == 0 && rcCorners.right == 0 &&
        rcCorners.top == 0 && rcCorners.bottom == 0) {
        if (IntersectRect(&rcTemp, rcPaint, rc)) {
            dc->BitBlt(rcTemp.left, rcTemp.top, rcTemp.right - rcTemp.left, rcTemp.bottom - rcTemp.top, src,
                       rcBmpPart.left + rcTemp.left - rc.left, rcBmpPart.top + rcTemp.top - rc.top, SRCCOPY);
        }
        return;
    }

    // middle
    if (!hole) {
        // The middle is rc inset by the corners, drawn from the bitmap part inset the same way.
        rcDest = {rc.left + rcCorners.left, rc.top + rcCorners.top, rc.right - rcCorners.right,
                  rc.bottom - rcCorners.bottom};
        int sx = rcBmpPart.left + rcCorners.left, sy = rcBmpPart.top + rcCorners.top;
        int sw = rcBmpPart.right - rcBmpPart.left - rcCorners.left - rcCorners.right;
        int sh = rcBmpPart.bottom - rcBmpPart.top - rcCorners.top - rcCorners.bottom;
        if (IntersectRect(&rcTemp, rcPaint, rcDest)) {
            if (!xtiled && !ytiled) {
                piece(rcDest, sx, sy, sw, sh);
            } else if (sw > 0 && sh > 0) {
                // Tiles keep their size; the last one in a row or column is cut, never squeezed.
                int tileW = xtiled ? sw : rcDest.right - rcDest.left;
                int tileH = ytiled ? sh : rcDest.bottom - rcDest.top;
                if (tileW > 0 && tileH > 0) {
                    // Example: a middle 100 wide with sw 30 and xtiled gives tiles at offsets 0,
                    // 30, 60 and 90, with widths 30, 30, 30 and 10. The last tile reads only 10
                    // source pixels. Along an axis that is not tiled, one tile spans the whole
                    // middle from the full source, so it is stretched.
                    for (int y = rcDest.top; y < rcDest.bottom; y += tileH) {
                        int h = std::min(tileH, (int)rcDest.bottom - y);
                        for (int x = rcDest.left; x < rcDest.right; x += tileW) {
                            int w = std::min(tileW, (int)rcDest.right - x);
                            RECT d{x, y, x + w, y + h};
                            piece(d, sx, sy, xtiled ? w : sw, ytiled ? h : sh);
                        }
                    }
                }
            }
        }
    }
    const RECT& c = rcCorners;
    const RECT& s = rcBmpPart;
    // corners
    if (c.left > 0 && c.top > 0) piece({rc.left, rc.top, rc.left + c.left, rc.top + c.top}, s.left, s.top, c.left, c.top);
    if (c.right > 0 && c.top > 0)
        piece({rc.right - c.right, rc.top, rc.right, rc.top + c.top}, s.right - c.right, s.top, c.right, c.top);
    if (c.left > 0 && c.bottom > 0)
        piece({rc.left, rc.bottom - c.bottom, rc.left + c.left, rc.bottom}, s.left, s.bottom - c.bottom, c.left,
              c.bottom);
    if (c.right > 0 && c.bottom > 0)
        piece({rc.right - c.right, rc.bottom - c.bottom, rc.right, rc.bottom}, s.right - c.right, s.bottom - c.bottom,
              c.right, c.bottom);
    // edges
    int midSW = s.right - s.left - c.left - c.right, midSH = s.bottom - s.top - c.top - c.bottom;
    // The top and bottom edges stretch midSW source pixels across the middle width. The left and
    // right edges stretch midSH pixels down the middle height.
    if (c.top > 0)
        piece({rc.left + c.left, rc.top, rc.right - c.right, rc.top + c.top}, s.left + c.left, s.top, midSW, c.top);
    if (c.bottom > 0)
        piece({rc.left + c.left, rc.bottom - c.bottom, rc.right - c.right, rc.bottom}, s.left + c.left,
              s.bottom - c.bottom, midSW, c.bottom);
    if (c.left > 0)
        piece({rc.left, rc.top + c.top, rc.left + c.left, rc.bottom - c.bottom}, s.left, s.top + c.top, c.left, midSH);
    if (c.right > 0)
        piece({rc.right - c.right, rc.top + c.top, rc.right, rc.bottom - c.bottom}, s.right - c.right, s.top + c.top,
              c.right, midSH);
}

// Returns false only when something needed is missing or the image fails to load. A destination
// that misses the item or the paint area still counts as success. A non-zero m_rcDest is taken
// relative to rcItem's top-left and clamped on the right and bottom. Example: item
// (10,20)-(110,120) with m_rcDest (5,5,200,50) gives (15,25)-(110,70).
bool CRenderEngine::DrawImage(CDC* dc, CUIPaintManager* manager, const RECT& rcItem, const RECT& rcPaint,
                              CImageAttribute& image) {
    if (dc == nullptr || manager == nullptr || image.m_sImage.IsEmpty()) return false;
    if (!image.LoadImage(manager) || image.m_imageInfo == nullptr) return false;
    const TImageInfo* info = image.m_imageInfo;
    RECT rcDest = rcItem;
    const RECT& d = image.m_rcDest;
    if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
        rcDest = {d.left + rcItem.left, d.top + rcItem.top, d.right + rcItem.left, d.bottom + rcItem.top};
        if (rcDest.right > rcItem.right) rcDest.right = rcItem.right;
        if (rcDest.bottom > rcItem.bottom) rcDest.bottom = rcItem.bottom;
    }
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, rcDest, rcItem)) return true;
    if (!IntersectRect(&rcTemp, rcDest, rcPaint)) return true;
    // Blending is chosen when the manager paints over a transparent background or the loaded image
    // carries an alpha channel.
    DrawImage(dc, info->hBitmap.get(), rcDest, rcPaint, image.m_rcSource, image.m_rcCorner,
              manager->IsBackgroundTransparent() || info->alphaChannel, image.m_bFade, image.m_bHole,
              image.m_bTiledX, image.m_bTiledY);
    return true;
}

// ---------------- shapes ----------------

void CRenderEngine::DrawColor(CDC* dc, const RECT& rc, DWORD colour) {
    // A colour at or below 0x00FFFFFF has alpha zero and draws nothing. A partly transparent
    // colour is filled through CGraphics so that it blends.
    if (dc == nullptr || colour <= 0x00FFFFFF || IsRectEmpty(rc)) return;
    if ((colour >> 24) == 0xFF) {
        // Opaque: a plain fill gives the same pixels without the anti-aliasing machinery.
        dc->FillSolidRect(&rc, ToColorref(colour));
        return;
    }
    CGraphics g(dc);
    g.FillRectangle(colour, (float)rc.left, (float)rc.top, (float)(rc.right - rc.left), (float)(rc.bottom - rc.top));
}

// The two colours' alphas are averaged into one constant alpha for the whole area; alpha is not
// interpolated. For example, 0xFF and 0x80 give 191. TRIVERTEX channels are 16-bit, so each byte
// is shifted up by 8.
void CRenderEngine::DrawGradient(CDC* dc, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
    if (dc == nullptr || IsRectEmpty(rc)) return;
    int alpha = (int((first >> 24) & 0xFF) + int((second >> 24) & 0xFF)) / 2;
    if (alpha == 0) return;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    auto fill = [&](CDC* target, int ox, int oy) {
        TRIVERTEX v[2] = {
            {ox, oy, COLOR16(((first >> 16) & 0xFF) << 8), COLOR16(((first >> 8) & 0xFF) << 8),
             COLOR16((first & 0xFF) << 8), 0xFF00},
            {ox + w, oy + h, COLOR16(((second >> 16) & 0xFF) << 8), COLOR16(((second >> 8) & 0xFF) << 8),
             COLOR16((second & 0xFF) << 8), 0xFF00},
        };
        GRADIENT_RECT gr{0, 1};
        target->GradientFill(v, 2, &gr, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
    };
    (void)steps;
    // A translucent gradient is filled at the origin of an offscreen bitmap the size of rc. It is
    // then blended onto rc with constant alpha only (AlphaFormat 0).
    if (alpha < 255) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap bmp;
        bmp.CreateCompatibleBitmap(dc, w, h);
        CBitmap* old = mem.SelectObject(&bmp);
        fill(&mem, 0, 0);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, (BYTE)alpha, 0};
        dc->AlphaBlend(rc.left, rc.top, w, h, &mem, 0, 0, w, h, bf);
        // Selecting the old bitmap back means bmp is not left selected in mem when both go out of
        // scope.
        mem.SelectObject(old);
    } else {
        fill(dc, rc.left, rc.top);
    }
}

// rc holds the two endpoints, (left, top) to (right, bottom), not a box. A style outside the
// DashStyle range leaves the dash style as CGraphics starts it.
void CRenderEngine::DrawLine(CDC* dc, const RECT& rc, int size, DWORD colour, int style) {
    if (dc == nullptr || colour <= 0x00FFFFFF) return;
    CGraphics g(dc);
    if (style >= DashStyleSolid && style <= DashStyleDashDotDot) g.SetDashStyle(static_cast<DashStyle>(style));
    g.DrawLine(colour, (float)size, (float)rc.left, (float)rc.top, (float)rc.right, (float)rc.bottom);
}

// size is the frame's thickness. The fill path needs an opaque colour and room left inside the
// frame. Example: rc (0,0)-(20,10) with size 2 fills 20x2 at the top, 20x2 at y 8, and 2x6 at x 0
// and at x 18, both from y 2.
void CRenderEngine::DrawRect(CDC* dc, const RECT& rc, int size, DWORD colour) {
    if (dc == nullptr || colour <= 0x00FFFFFF || size <= 0) return;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if ((colour >> 24) == 0xFF && w > 2 * size && h > 2 * size) {
        // An opaque frame is the four bands the inset pen's stroke covers, pixel for pixel:
        // filled straight, without the stroker that cost a scroll bar's repaint most of its
        // time. The context keeps its background colour, as it does around a stroke.
        const COLORREF c = ToColorref(colour), keep = dc->GetBkColor();
        // FillSolidRect changes the context's background colour, which is why keep is saved first.
        dc->FillSolidRect(rc.left, rc.top, w, size, c);
        dc->FillSolidRect(rc.left, rc.bottom - size, w, size, c);
        dc->FillSolidRect(rc.left, rc.top + size, size, h - 2 * size, c);
        dc->FillSolidRect(rc.right - size, rc.top + size, size, h - 2 * size, c);
        dc->SetBkColor(keep);
        return;
    }
    // An inset pen: the whole stroke lies inside the rectangle.
    float half = size / 2.0f;
    // Shifting the rectangle by half the pen width puts the pen's centre line half a thickness
    // inside rc. For size 2 the stroke runs from left + 1, and the width drawn is the rectangle's
    // width minus 2.
    CGraphics g(dc);
    g.DrawRectangle(colour, (float)size, rc.left + half, rc.top + half, rc.right - rc.left - 1 - 2 * half + 1,
                    rc.bottom - rc.top - 1 - 2 * half + 1);
}

// width and height are the corner radii; each arc's bounding box is twice that. The right and
// bottom sides are placed at r - 1 and b - 1, so the outline sits on the last pixel row and column
// inside rc.
void CRenderEngine::DrawRoundRect(CDC* dc, const RECT& rc, int size, int width, int height, DWORD colour) {
    if (dc == nullptr || colour <= 0x00FFFFFF || size <= 0) return;
    float l = (float)rc.left, t = (float)rc.top, r = (float)rc.right, b = (float)rc.bottom;
    float rw = (float)width, rh = (float)height;
    CGraphicsPath path;
    // The outline goes up the left edge, round the top-left arc, along the top, round the
    // top-right arc, down the right edge, round the bottom-right arc, and along the bottom to the
    // bottom-left arc. CloseFigure then joins it back to the start.
    path.AddLine(l, b - rh, l, t + rh);
    path.AddArc(l, t, 2 * rw, 2 * rh, 180, 90);
    path.AddLine(l + rw, t, r - rw, t);
    path.AddArc(r - 2 * rw - 1, t, 2 * rw, 2 * rh, 270, 90);
    path.AddLine(r - 1, t + rh, r - 1, b - rh);
    path.AddArc(r - 2 * rw - 1, b - 2 * rh - 1, 2 * rw, 2 * rh, 0, 90);
    path.AddLine(r - rw, b - 1, l + rw, b - 1);
    path.AddArc(l, b - 2 * rh - 1, 2 * rw, 2 * rh, 90, 90);
    path.CloseFigure();
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.DrawPath(colour, (float)size, path);
}

// rc is in and out: with DT_CALCRECT nothing is drawn, and rc's right and bottom are set to the
// measured size. The CGraphics path adds one pixel to each. style takes DT_ flags, and the GDI
// path always adds DT_NOPREFIX so that '&' is shown as written. Null or empty text returns without
// touching rc.
void CRenderEngine::DrawText(CDC* dc, CUIPaintManager* manager, RECT& rc, const char* text, DWORD colour, int font,
                             UINT style) {
    if (dc == nullptr || manager == nullptr || text == nullptr || *text == '\0') return;
    CFont* hFont = manager->GetFont(font);
    if (manager->IsBackgroundTransparent() || manager->IsUseGdiplusText()) {
        LOGFONT lf;
        if (hFont) hFont->GetLogFont(&lf);
        CGraphics g(dc);
        if (style & DT_CALCRECT) {
            RectF m = g.MeasureString(text, lf);
            rc.bottom = rc.top + (LONG)m.Height + 1;
            rc.right = rc.left + (LONG)m.Width + 1;
            return;
        }
        // Only DT_CENTER, DT_RIGHT, DT_VCENTER and DT_BOTTOM are mapped. Centre wins over right
        // and bottom; other flags are ignored on this path.
        StringAlignment ha = (style & DT_CENTER) ? StringAlignmentCenter
                             : (style & DT_RIGHT) ? StringAlignmentFar
                                                  : StringAlignmentNear;
        StringAlignment va = (style & DT_VCENTER) ? StringAlignmentCenter
                             : (style & DT_BOTTOM) ? StringAlignmentFar
                                                   : StringAlignmentNear;
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        // The colour's own alpha byte is replaced, so text drawn here is never faded by its
        // colour.
        g.DrawString(text, lf, (colour & 0x00FFFFFF) | 0xFE000000,
                     RectF{(float)rc.left, (float)rc.top, (float)(rc.right - rc.left), (float)(rc.bottom - rc.top)}, ha,
                     va);
        return;
    }
    // Selecting a font or a mode the context already has is not free: a run of texts in one
    // font (a list's cells) selects it once.
    const int oldMode = dc->GetBkMode();
    if (oldMode != TRANSPARENT) dc->SetBkMode(TRANSPARENT);
    COLORREF oldColour = dc->SetTextColor(ToColorref(colour));
    const bool swapFont = hFont != nullptr && dc->GetCurrentFont() != hFont;
    CFont* oldFont = swapFont ? dc->SelectObject(hFont) : nullptr;
    dc->DrawText(text, &rc, style | DT_NOPREFIX);
    if (swapFont) dc->SelectObject(oldFont);
    dc->SetTextColor(oldColour);
    if (oldMode != TRANSPARENT) dc->SetBkMode(oldMode);
}

// Decodes UTF-8 into UTF-16. An invalid lead byte becomes U+FFFD and consumes one byte. A missing
// continuation byte also gives U+FFFD, and that byte starts the next character. Null input gives
// an empty string.
std::u16string CRenderEngine::WideFromMultiByte(const char* text) {
    std::u16string out;
    if (text == nullptr) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned cp;
        int extra;
        if (*p < 0x80) cp = *p, extra = 0;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, extra = 1;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, extra = 2;
        else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, extra = 3;
        else cp = 0xFFFD, extra = 0;
        ++p;
        for (int i = 0; i < extra; ++i) {
            // The terminating NUL fails this test, so a sequence cut short at the end of the
            // string never reads past it.
            if ((*p & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        // Code points above the BMP become surrogate pairs. For example, U+1F600 leaves 0xF600
        // after the subtraction, which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

}  // namespace WinlessUI

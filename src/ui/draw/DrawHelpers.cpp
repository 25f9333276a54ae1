/*
 * Provides GDI and anti-aliased drawing routines and resource loaders. Routines that select a pen
 * or brush put the previous one back through SelectGuard. The anti-aliased ones build a CGraphics
 * on the given context for one call. The only shared state is the transparency flag and colour
 * key, set by SetWindowTransparencyOptions and read by ApplyWindowTransparency. Trade arrows share
 * one point builder, so DrawTradeArrow and TradeArrowRect work from the same shape.
 */
#include "ui/draw/DrawHelpers.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/Resource.h"
#include "platform/Wnd.h"

namespace {
// Read only by ApplyWindowTransparency; off until SetWindowTransparencyOptions is called.
bool g_transparencyOn = false;
COLORREF g_transparencyKey = 0;

// Selects a pen and optionally a brush for the duration of one helper call.
class SelectGuard {
public:
    // The pen is always selected and the brush only when given; the destructor puts back only what
    // was selected.
    SelectGuard(CDC* dc, CPen* pen, CBrush* brush) : m_dc(dc) {
        m_oldPen = dc->SelectObject(pen);
        if (brush) m_oldBrush = dc->SelectObject(brush);
    }
    ~SelectGuard() {
        if (m_oldPen) m_dc->SelectObject(m_oldPen);
        if (m_oldBrush) m_dc->SelectObject(m_oldBrush);
    }

private:
    CDC* m_dc;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

// GDI gradients take 16-bit channels, so each 8-bit channel moves to the high byte: 0xCC becomes
// 0xCC00. Alpha is 0.
TRIVERTEX Vertex(LONG x, LONG y, COLORREF c) {
    return TRIVERTEX{
        x, y, COLOR16(GetRValue(c) << 8), COLOR16(GetGValue(c) << 8), COLOR16(GetBValue(c) << 8),
        0};
}
}  // namespace

void DrawTriangleLines(CDC* dc, COLORREF color, int kind, int size, const RECT& rect) {
    if (!dc || (kind != 1 && kind != 3 && kind != 4)) return;
    CPen pen(PS_SOLID, 1, color);
    SelectGuard guard(dc, &pen, nullptr);
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    // Row k is 2k + 1 pixels long. For kind 1 the one-pixel row is at cy + size/2, and rows widen
    // upward; kinds 3 and 4 turn the rows into columns from the left or right. Example: size 5,
    // kind 1 runs from 1 pixel at cy + 2 up to 9 pixels at cy - 2.
    for (int k = 0; k < size; ++k) {
        if (kind == 1) {
            int y = cy + size / 2 - k;
            dc->MoveTo(cx - k, y);
            dc->LineTo(cx + k + 1, y);
        } else {
            int x = kind == 3 ? cx - size / 2 + k : cx + size / 2 - k;
            dc->MoveTo(x, cy - k);
            dc->LineTo(x, cy + k + 1);
        }
    }
}

void DrawTriangleAA(COLORREF color, CDC* dc, int size, const RECT& rect) {
    if (!dc || size <= 0) return;
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    const float cx = float((rect.left + rect.right) / 2);
    const float cy = float((rect.top + rect.bottom) / 2);
    CGraphicsPath path;
    for (int k = 0; k < size; ++k) {
        // These are the same stacked rows as kind 1 above, each an open figure from cx - k to cx +
        // k, stroked as one path; smoothing is set back to high speed afterwards.
        float y = cy + float(size / 2 - k);
        path.StartFigure();
        path.AddLine(cx - k, y, cx + k, y);
    }
    g.DrawPath(ArgbFromColorref(color), 1.0f, path);
    g.SetSmoothingMode(SmoothingModeHighSpeed);
}

void DrawDashedLine(CDC* dc, int gap, int dash, int x1, int y1, int x2, int y2) {
    if (!dc || dash <= 0 || gap < 0) return;
    const int step = gap + dash;
    // Any other pair of end points, reversed or diagonal, draws nothing. Example: gap 2, dash 3
    // from x 0 to 7 draws 0..3 and 5..7, with the last dash cut at the end point.
    if (x1 == x2 && y1 < y2) {
        for (int y = y1; y < y2; y += step) {
            dc->MoveTo(x1, y);
            dc->LineTo(x1, std::min(y + dash, y2));
        }
    } else if (y1 == y2 && x1 < x2) {
        for (int x = x1; x < x2; x += step) {
            dc->MoveTo(x, y1);
            dc->LineTo(std::min(x + dash, x2), y1);
        }
    }
}

void DrawEllipseAA(COLORREF color, CDC* dc, int x, int y, int width, int height) {
    if (!dc) return;
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    ARGB c = ArgbFromColorref(color);
    // The outline is drawn first and then the fill, both in the same colour.
    g.DrawEllipse(c, 1.0f, (float)x, (float)y, (float)width, (float)height);
    g.FillEllipse(c, (float)x, (float)y, (float)width, (float)height);
}

void FillRightTriangle(COLORREF color, CDC* dc, int left, int top, int right, int bottom) {
    if (!dc) return;
    // The apex is at the right on the vertical midline, and the base on the left is twice the
    // width tall, so top and bottom set only the midline. Example: left 0, right 4, top 0, bottom
    // 10 gives (4,5), (0,1), (0,9).
    const int my = (top + bottom) >> 1;
    const int half = right - left;
    POINT pts[3] = {{right, my}, {left, my - half}, {left, my + half}};
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    SelectGuard guard(dc, &pen, &brush);
    dc->Polygon(pts, 3);
}

namespace {

// The outline of a trade arrow at (x, y); false for a kind without a shape.
bool TradeArrowPoints(int kind, int x, int y, double xScale, double yScale, POINT (&pts)[7], int& n) {
    // Kinds above 1 drop by 10, so 11 maps to up and 10 to diamond. Offsets are scaled by a third
    // of each scale, never below 1, and truncated toward zero. Example: xScale 9 gives sx 3, so
    // the up arrow's (-3, 3) lands at x - 9.
    const int k = kind > 1 ? kind - 10 : kind;
    static const POINT up[7] = {{0, 0}, {-3, 3}, {-1, 3}, {-1, 6}, {1, 6}, {1, 3}, {3, 3}};
    static const POINT down[7] = {{0, 6}, {3, 3}, {1, 3}, {1, 0}, {-1, 0}, {-1, 3}, {-3, 3}};
    static const POINT diamond[4] = {{0, 0}, {-3, 3}, {0, 6}, {3, 3}};
    if (k > 1) return false;
    const POINT* shape = k == 1 ? up : k == 0 ? diamond : down;
    n = k == 0 ? 4 : 7;
    const double sx = std::max(xScale / 3.0, 1.0);
    const double sy = std::max(yScale / 3.0, 1.0);
    for (int i = 0; i < n; ++i)
        pts[i] = POINT{x + (int)std::trunc(sx * shape[i].x), y + (int)std::trunc(sy * shape[i].y)};
    return true;
}

}  // namespace

void DrawTradeArrow(int kind, int x, int y, double xScale, double yScale, COLORREF color, CDC* dc) {
    if (!dc) return;
    POINT pts[7];
    int n = 0;
    if (!TradeArrowPoints(kind, x, y, xScale, yScale, pts, n)) return;
    CPen pen(PS_SOLID, 1, color);
    CBrush solid(color);
    CBrush none;
    none.CreateStockNull();
    // Kinds above 1 get the null brush, so only the outline shows; the fill mode is restored after
    // the polygon.
    SelectGuard guard(dc, &pen, kind > 1 ? &none : &solid);
    int oldMode = dc->SetPolyFillMode(ALTERNATE);
    dc->Polygon(pts, n);
    dc->SetPolyFillMode(oldMode);
}

CRect TradeArrowRect(int kind, int x, int y, double xScale, double yScale) {
    POINT pts[7];
    int n = 0;
    if (!TradeArrowPoints(kind, x, y, xScale, yScale, pts, n)) return CRect();
    // This is the bounding box of the same points DrawTradeArrow draws, grown from the first
    // point.
    CRect rc(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) {
        rc.left = std::min<int>(rc.left, pts[i].x);
        rc.top = std::min<int>(rc.top, pts[i].y);
        rc.right = std::max<int>(rc.right, pts[i].x);
        rc.bottom = std::max<int>(rc.bottom, pts[i].y);
    }
    // The 1-px outline covers the pixels right of and below its corners too.
    rc.right += 1;
    rc.bottom += 1;
    return rc;
}

void FillChevronAA(CDC* dc, int direction, int x1, int y1, int x2, int y2) {
    if (!dc || (direction != 0 && direction != 1)) return;
    const float mx = float((x1 + x2) / 2);
    PointF pts[6];
    // Six points trace a V: apex at the midline on one edge, outer and inner ends at the opposite
    // corners, and a notch 5 pixels in from the apex. Direction 1 mirrors it top to bottom.
    if (direction == 0) {
        PointF p[6] = {{mx, (float)y1},     {(float)x1, float(y2 - 4)}, {float(x1 + 4), (float)y2},
                       {mx, float(y1 + 5)}, {float(x2 - 4), (float)y2}, {(float)x2, float(y2 - 4)}};
        std::copy(p, p + 6, pts);
    } else {
        PointF p[6] = {{mx, (float)y2},     {(float)x1, float(y1 + 4)}, {float(x1 + 4), (float)y1},
                       {mx, float(y2 - 5)}, {float(x2 - 4), (float)y1}, {(float)x2, float(y1 + 4)}};
        std::copy(p, p + 6, pts);
    }
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.FillPolygon(0xFF86ABCA, pts, 6, FillModeAlternate);
}

void DrawRoundRectAA(CGraphics* g, ARGB c, int x, int y, int w, int h) {
    if (!g) return;
    const float fx = (float)x, fy = (float)y, fw = (float)w, fh = (float)h;
    // Straight edges stop 2 pixels short of each corner, and 4x4 arcs close the gaps; the right
    // and bottom edges are at x + w and y + h.
    g->DrawLine(c, 1.0f, fx + 2, fy, fx + fw - 2, fy);
    g->DrawLine(c, 1.0f, fx + fw, fy + 2, fx + fw, fy + fh - 2);
    g->DrawLine(c, 1.0f, fx + 2, fy + fh, fx + fw - 2, fy + fh);
    g->DrawLine(c, 1.0f, fx, fy + 2, fx, fy + fh - 2);
    g->DrawArc(c, 1.0f, fx, fy, 4, 4, 180, 90);
    g->DrawArc(c, 1.0f, fx + fw - 4, fy, 4, 4, 270, 90);
    g->DrawArc(c, 1.0f, fx + fw - 4, fy + fh - 4, 4, 4, 0, 90);
    g->DrawArc(c, 1.0f, fx, fy + fh - 4, 4, 4, 90, 90);
}

void FillRoundRectAA(CGraphics* g, ARGB c, int x, int y, int w, int h) {
    if (!g) return;
    const float fx = (float)x, fy = (float)y, fw = (float)w, fh = (float)h;
    // Two overlapping rectangles, one inset 2 top and bottom and one inset 2 left and right, leave
    // the corners open; 6x6 pies fill them.
    g->FillRectangle(c, fx, fy + 2, fw, fh - 4);
    g->FillRectangle(c, fx + 2, fy, fw - 4, fh);
    g->FillPie(c, fx, fy, 6, 6, 180, 90);
    g->FillPie(c, fx + fw - 6, fy, 6, 6, 270, 90);
    g->FillPie(c, fx + fw - 6, fy + fh - 6, 6, 6, 0, 90);
    g->FillPie(c, fx, fy + fh - 6, 6, 6, 90, 90);
}

void FillGradient(COLORREF endColor, const RECT& rect, CDC* dc, COLORREF startColor,
                  int direction) {
    if (!dc) return;
    // Equal colours skip the gradient for a plain fill.
    if (endColor == startColor) {
        CRect r(rect);
        dc->FillSolidRect(&r, startColor);
        return;
    }
    TRIVERTEX v[2] = {Vertex(rect.left, rect.top, startColor),
                      Vertex(rect.right, rect.bottom, endColor)};
    // One rectangle runs from vertex 0 (top-left, start colour) to vertex 1 (bottom-right, end
    // colour).
    GRADIENT_RECT g{0, 1};
    dc->GradientFill(v, 2, &g, 1, direction == 1 ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

void FillGradient3(CDC* dc, COLORREF a, const RECT& rect, COLORREF b) {
    if (!dc) return;
    // This is the point one third of the way across: left 0, right 90 gives 30. The two rectangles
    // blend a to b, then b back to a.
    const LONG third = (rect.right + 2 * rect.left) / 3;
    TRIVERTEX v[4] = {Vertex(rect.left, rect.top, a), Vertex(third, rect.bottom, b),
                      Vertex(third, rect.top, b), Vertex(rect.right, rect.bottom, a)};
    GRADIENT_RECT g[2] = {{0, 1}, {2, 3}};
    dc->GradientFill(v, 4, g, 2, GRADIENT_FILL_RECT_H);
}

// One character is one code point here (the text is UTF-8); the classic form stepped
// two bytes at a time, which split every ASCII pair into one cell.
void DrawWrappedChars(const std::string& text, RECT& rect, CDC* dc) {
    if (!dc || text.empty()) return;
    // Line height comes from a CJK glyph plus 17, so it does not depend on the text drawn.
    const int lineH = dc->GetTextExtent("国").cy + 17;
    int x = rect.left, y = rect.top;
    int lastBottom = -1;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        // Sequence length comes from the lead byte's high bits. A byte that starts no sequence
        // counts as one, and a sequence cut off at the end is shortened to what remains.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        n = std::min(n, text.size() - i);
        std::string ch = text.substr(i, n);
        i += n;
        const int w = dc->GetTextExtent(ch).cx;
        // A character wider than the whole rectangle still gets a line of its own, since wrapping
        // needs x past the left edge.
        if (x + w > rect.right && x > rect.left) {
            x = rect.left;
            y += lineH;
        }
        // The whole line must fit; the first line that would cross the bottom ends drawing.
        if (y + lineH > rect.bottom) break;
        CRect cell(x, y, x + w, y + lineH);
        dc->DrawText(ch, &cell, DT_SINGLELINE | DT_NOPREFIX);
        lastBottom = y + lineH;
        x += w;
    }
    // rect.top is left unchanged when nothing fit.
    if (lastBottom >= 0) rect.top = lastBottom;
}

void SetWindowTransparencyOptions(bool enabled, COLORREF colorKey) {
    g_transparencyOn = enabled;
    g_transparencyKey = colorKey;
}

void ApplyWindowTransparency(HWND hwnd) {
    if (!g_transparencyOn) return;
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w) return;
    // Each call flips WS_EX_LAYERED, so two calls restore the style; the attributes (alpha 242
    // plus the colour key) are set in both cases.
    const bool layered = w->GetExStyle() & WS_EX_LAYERED;
    if (layered)
        w->ModifyStyleEx(WS_EX_LAYERED, 0);
    else
        w->ModifyStyleEx(0, WS_EX_LAYERED);
    w->SetLayeredWindowAttributes(g_transparencyKey, 242, LWA_COLORKEY | LWA_ALPHA);
}

CImage* LoadImageResource(UINT id, int kind) {
    const char* type = kind == 0 ? "PNG" : kind == 1 ? "TIF" : "";
    if (!*type) return nullptr;
    // The unique_ptr frees the image on a failed load; release hands ownership to the caller.
    auto img = std::make_unique<CImage>();
    if (!img->LoadResource(type, id)) return nullptr;
    return img.release();
}

bool LoadToolBarImages(CSkinMenuIcons* toolbar) {
    if (!toolbar) return false;
    std::vector<unsigned char> bytes;
    // The resource is text: width and height, then command ids. Sizes outside 1..256 fail, entries
    // of 0 are dropped, and at most 4096 ids are kept.
    if (!platform::LoadResourceBytes("TOOLBAR", 49998, bytes)) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    int w = 0, h = 0;
    if (!(in >> w >> h) || w <= 0 || h <= 0 || w > 256 || h > 256) return false;
    std::vector<UINT> ids;
    long id;
    while (in >> id && ids.size() < 4096)
        if (id != 0) ids.push_back((UINT)id);
    return toolbar->LoadBitmap(49998, ids, w, h, RGB(0, 0, 255));
}

void LoadImageList(CImageList& list, UINT bitmapId, int cx, int cy) {
    // The list grows by 10 images at a time; a bitmap that fails to load leaves it empty.
    list.Create(cx, cy, ILC_COLORDDB, 0, 10);
    CBitmap bmp;
    if (bmp.LoadBitmap(bitmapId)) list.Add(&bmp, (CBitmap*)nullptr);
}

void LoadMaskedImageList(CImageList& list, int cx, int cy) {
    list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 0);
    CBitmap bmp;
    // Pure blue pixels become the mask.
    if (bmp.LoadBitmap(199)) list.Add(&bmp, RGB(0, 0, 255));
}

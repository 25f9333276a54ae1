/*
 * A split bar between the two panes of a layout node, plus an XOR drag line any window can use.
 * CLayoutCutter is a child of the holder's host window: a left drag moves it within the node's
 * rectangle and hands the final place to the node's MoveSplitter; its arrow buttons hide or
 * restore one pane; its right-click menu sets which panes may be hidden, or hides the bar. Every
 * change re-lays the node as needed and marks the holder's layout modified. CSplitBar draws and
 * erases an inverted line on a window's client DC while the mouse is captured. Both raise
 * ElementDragFlag for the length of a drag, and OnRButtonUp checks it to skip its menu.
 */
#include "ui/layout/LayoutCutter.h"

#include <algorithm>

#include "platform/Graphics.h"
#include "platform/SkinMenu.h"
#include "ui/element/ElementEnv.h"
#include "ui/element/ElementHost.h"
#include "ui/layout/LayoutManager.h"

namespace {
// Control ids for the bars' windows, counting up from 10000; PeekNextControlId reads the next one
// without taking it.
UINT g_nextCutterId = 10000;
constexpr int kGap = 10;
}  // namespace

CLayoutCutter::CLayoutCutter(CElementHost* holder, CLayoutManager* node)
    : m_pHolder(holder), m_pNode(node) {}

// A bar destroyed mid-drag gives the capture back, but only if it still holds it.
CLayoutCutter::~CLayoutCutter() {
    if (m_bDragging && GetCapture() == this) ReleaseCapture();
    if (m_hWnd) DestroyWindow();
}

UINT CLayoutCutter::PeekNextControlId() {
    return g_nextCutterId;
}

// A nonzero orientation makes a vertical bar. The window starts empty and the layout moves it into
// place later. The id is taken before CreateEx runs, so it is used up even when creation fails.
BOOL CLayoutCutter::Init(int orientation) {
    m_bVertical = orientation != 0;
    CWnd* parent = m_pHolder ? m_pHolder->GetHostWnd() : nullptr;
    if (!parent) return FALSE;
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent,
                    g_nextCutterId++);
}

int CLayoutCutter::OnCreate(LPCREATESTRUCT cs) {
    SetBackgroundColor(ElementColour(CommonColor::uniBackGround));
    return CWnd::OnCreate(cs);
}

// No gap while the bar is hidden (style bit 1) or while neither pane may be hidden (m_nSplitCtrl
// 0); otherwise 10 pixels, room for the buttons.
int CLayoutCutter::GetGap() const {
    return ((m_nStyleEx & 1) || m_nSplitCtrl == 0) ? 0 : kGap;
}

// How thick the bar is while dragged: for example, with a CutterSize of 4 and buttons allowed, it
// is 10.
int CLayoutCutter::DragExtent() const {
    return std::max(CutterSize(), GetGap());
}

HCURSOR CLayoutCutter::ResizeCursor() const {
    return CommonCursor(m_bVertical ? 1 : 0);
}

void CLayoutCutter::MarkModified() {
    if (m_pHolder) m_pHolder->SetLayoutModified();
}

// Bit 1 of m_nSplitCtrl lets the first pane hide and bit 2 the second; m_nHiddenSide is 1 or 2 for
// the hidden pane. When a pane is hidden, only the button that brings it back is placed: hidden
// side 1 gets button 2, and hidden side 2 gets button 1.
void CLayoutCutter::RecalcButtons() {
    m_rcButton1.SetRectEmpty();
    m_rcButton2.SetRectEmpty();
    if (m_nSplitCtrl == 0) return;
    // Work in (along, across) for a vertical bar; a horizontal one swaps the axes.
    const int length = m_bVertical ? m_rcClient.Height() : m_rcClient.Width();
    const int thickness = m_bVertical ? m_rcClient.Width() : m_rcClient.Height();
    const int half = length / 2;
    auto make = [&](int from, int to) {
        return m_bVertical ? CRect(0, from, thickness, to) : CRect(from, 0, to, thickness);
    };
    // Both bits set and nothing hidden: two buttons meet at the middle. For a vertical bar 300
    // high, half is 150 and m is 50, so the buttons cover 100..150 and 150..200.
    if (m_nSplitCtrl == 3 && m_nHiddenSide == 0) {
        const int m = std::min(half, 50);
        m_rcButton1 = make(half - m, half);
        m_rcButton2 = make(half, half + m);
        return;
    }
    // One centred button up to 50 long; at the same 300 height it covers 125..175.
    const int h = std::min(half, 25);
    if (((m_nSplitCtrl & 1) && m_nHiddenSide != 1) || m_nHiddenSide == 2)
        m_rcButton1 = make(half - h, half + h);
    else if ((m_nSplitCtrl & 2) || m_nHiddenSide == 1)
        m_rcButton2 = make(half - h, half + h);
}

void CLayoutCutter::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    m_rcClient = CRect(0, 0, cx, cy);
    RecalcButtons();
}

// With 4 rows (5 when hot), the rows are 1, 3, 5, 7 (and 9) pixels wide and step out from the tip.
// For an up arrow with k = 2, they run from cy-2 to cy+1.
void CLayoutCutter::DrawArrow(CDC* dc, const CRect& button, int direction, bool hot) {
    // direction: 0 left, 1 right, 2 up, 3 down; the first line is the one-pixel tip.
    const int n = hot ? 5 : 4;
    const int k = n / 2;
    const COLORREF c =
        ElementColour(hot ? CommonColor::uniSplitter_Active_Arrow : CommonColor::uniSplitter_Arrow);
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2;
    // The anti-aliased triangle spans n pixels from tip to base, and its base is 2n-1 wide, like
    // the widest step.
    if (dc->GetPixelRatio() > 1.0) {
        // A finer screen: the triangle the steps below outline, drawn at its resolution
        // (the steps would show as steps twice the size), inside the steps' box.
        const float x = float(cx) + 0.5f, y = float(cy) + 0.5f, m = float(n);
        const float half = m - 0.5f;  // half the base: the widest step's
        PointF tip, base;  // the apex and the middle of the base, n apart on the axis
        switch (direction) {
            case 2: tip = {x, float(cy - k)}, base = {x, tip.Y + m}; break;
            case 3: tip = {x, float(cy + k + 1)}, base = {x, tip.Y - m}; break;
            case 0: tip = {float(cx - k), y}, base = {tip.X + m, y}; break;
            default: tip = {float(cx + k + 1), y}, base = {tip.X - m, y}; break;
        }
        const bool upDown = direction >= 2;
        PointF tri[3] = {tip, upDown ? PointF{base.X - half, base.Y} : PointF{base.X, base.Y - half},
                         upDown ? PointF{base.X + half, base.Y} : PointF{base.X, base.Y + half}};
        for (PointF& p : tri) p = {p.X - 0.5f, p.Y - 0.5f};  // pixel centres are whole there
        CGraphics g(dc);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        // A COLORREF keeps red in its low byte, so the channels are moved into ARGB order, with
        // full alpha.
        g.FillPolygon(0xFF000000u | ARGB(GetRValue(c)) << 16 | ARGB(GetGValue(c)) << 8 | GetBValue(c),
                      tri, 3);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int len = 2 * i + 1;
        switch (direction) {
            case 2: dc->FillSolidRect(cx - i, cy - k + i, len, 1, c); break;
            case 3: dc->FillSolidRect(cx - i, cy + k - i, len, 1, c); break;
            case 0: dc->FillSolidRect(cx - k + i, cy - i, 1, len, c); break;
            default: dc->FillSolidRect(cx + k - i, cy - i, 1, len, c); break;
        }
    }
}

void CLayoutCutter::Draw(CDC* dc) {
    dc->FillSolidRect(&m_rcClient, ElementColour(CommonColor::uniBackGround));
    // A hidden bar shows as a plain one-pixel divider, so the panes it overlaps keep a
    // clean edge between them.
    if (m_nSplitCtrl == 0 || (m_nStyleEx & 1)) {
        const COLORREF line = ElementColour(CommonColor::uniWnd_Border);
        if (m_bVertical)
            dc->FillSolidRect(m_rcClient.Width() / 2, 0, 1, m_rcClient.Height(), line);
        else
            dc->FillSolidRect(0, m_rcClient.Height() / 2, m_rcClient.Width(), 1, line);
        return;
    }
    // On a vertical bar the arrows point left (button 1) and right; on a horizontal one they point
    // up and down.
    for (int b = 1; b <= 2; ++b) {
        const CRect& r = b == 1 ? m_rcButton1 : m_rcButton2;
        if (r.IsRectEmpty()) continue;
        const bool hot = m_nHotButton == b;
        dc->FillSolidRect(&r, ElementColour(hot ? CommonColor::uniSplitter_Active
                                                : CommonColor::uniSplitter_Back));
        int dir = m_bVertical ? (b == 1 ? 0 : 1) : (b == 1 ? 2 : 3);
        DrawArrow(dc, r, dir, hot);
    }
}

void CLayoutCutter::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc);
}

// A drag starts only off the buttons, with no pane hidden, on a bar that is not thin, and when the
// node is at least as wide as the gap across the bar's axis. m_rcDrag is kept in the host's client
// coordinates, and m_ptGrab keeps the grab offset inside the bar.
void CLayoutCutter::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_nHotButton != 0 || m_nHiddenSide != 0) return;
    if (m_pHolder && m_pHolder->IsThinSplitter()) return;
    if (!m_pNode) return;
    const int size = m_bVertical ? m_pNode->m_rect.Width() : m_pNode->m_rect.Height();
    if (size < GetGap()) return;
    CWnd* holder = m_pHolder->GetHostWnd();
    SetCapture();
    m_bDragging = 1;
    ElementDragFlag() = 1;
    GetWindowRect(&m_rcDrag);
    holder->ScreenToClient(&m_rcDrag);
    m_ptGrab = pt;
    SetCursor(ResizeCursor());
}

// The bar follows the mouse only while the mouse is inside the node, clamped so the whole bar
// stays in it. For example, with the node's x range at 0..400, d = 10 and a grab offset of 3, a
// mouse at 398 gives 395, which is clamped to 390.
void CLayoutCutter::OnMouseMove(UINT flags, CPoint pt) {
    if (m_bDragging && m_pNode && m_pHolder) {
        CPoint p = pt;
        ClientToScreen(&p);
        m_pHolder->GetHostWnd()->ScreenToClient(&p);
        const int d = DragExtent();
        const CRect& node = m_pNode->m_rect;
        if (m_bVertical) {
            if (p.x > node.left && p.x < node.right) {
                int left = std::clamp(p.x - m_ptGrab.x, (int)node.left, (int)node.right - d);
                m_rcDrag.left = left;
                m_rcDrag.right = left + d;
                MoveWindow(left, m_rcDrag.top, d, m_rcDrag.Height());
                RedrawWindow();
            }
        } else {
            if (p.y > node.top && p.y < node.bottom) {
                int top = std::clamp(p.y - m_ptGrab.y, (int)node.top, (int)node.bottom - d);
                m_rcDrag.top = top;
                m_rcDrag.bottom = top + d;
                MoveWindow(m_rcDrag.left, top, m_rcDrag.Width(), d);
                RedrawWindow();
            }
        }
    }
    // Asks for WM_MOUSELEAVE so that OnMouseLeave can clear the hot button.
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    TrackMouseEvent(&tme);
    bool overButton = false;
    // Hot tracking of the buttons runs only while m_nStyleEx is 0.
    if (m_nStyleEx == 0) {
        BYTE hot = m_rcButton1.PtInRect(pt) ? 1 : m_rcButton2.PtInRect(pt) ? 2 : 0;
        overButton = hot != 0;
        if (hot != m_nHotButton) {
            m_nHotButton = hot;
            RedrawWindow();
        }
    }
    if (overButton)
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    else if (!(m_pHolder && m_pHolder->IsThinSplitter()))
        SetCursor(ResizeCursor());
}

// Ending a drag sizes the rectangle to the drag extent before MoveSplitter takes it. Without a
// drag, a click on a button toggles its pane, unless the bar is hidden.
void CLayoutCutter::OnLButtonUp(UINT flags, CPoint pt) {
    if (m_bDragging) {
        ReleaseCapture();
        m_bDragging = 0;
        ElementDragFlag() = 0;
        const int d = DragExtent();
        if (m_bVertical)
            m_rcDrag.right = m_rcDrag.left + d;
        else
            m_rcDrag.bottom = m_rcDrag.top + d;
        if (m_pNode) m_pNode->MoveSplitter(m_rcDrag);
        MarkModified();
        RedrawWindow();
    } else if (m_nStyleEx != 1) {
        if (m_rcButton1.PtInRect(pt))
            ToggleHideSide(0);
        else if (m_rcButton2.PtInRect(pt))
            ToggleHideSide(1);
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CLayoutCutter::OnMouseLeave() {
    if (m_nHotButton != 0) {
        m_nHotButton = 0;
        RedrawWindow();
    }
}

// Over a button, or on a thin splitter, the default cursor is used; elsewhere the resize cursor
// is.
BOOL CLayoutCutter::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    if (m_nHotButton == 0 && !(m_pHolder && m_pHolder->IsThinSplitter())) {
        SetCursor(ResizeCursor());
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

// A hidden bar's menu offers only the item that shows it again; the items that let each pane hide
// are checked by the bits of m_nSplitCtrl.
void CLayoutCutter::OnRButtonUp(UINT flags, CPoint pt) {
    if (ElementDragFlag()) return;
    CSkinMenu menu;
    if (!menu.CreatePopupMenu()) return;
    const bool hidden = (m_nStyleEx & 1) != 0;
    menu.AppendMenu(MF_STRING | (hidden ? MF_CHECKED : 0), ID_CUTTER_HIDE_BAR, "隐藏分割条");
    if (!hidden) {
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING | ((m_nSplitCtrl & 1) ? MF_CHECKED : 0), ID_CUTTER_ALLOW_FIRST,
                        m_bVertical ? "允许隐藏左边" : "允许隐藏上方");
        menu.AppendMenu(MF_STRING | ((m_nSplitCtrl & 2) ? MF_CHECKED : 0), ID_CUTTER_ALLOW_SECOND,
                        m_bVertical ? "允许隐藏右边" : "允许隐藏下方");
    }
    ClientToScreen(&pt);
    UINT id = menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, this);
    if (id) HandleCommand(id);
}

BOOL CLayoutCutter::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HandleCommand(LOWORD(wParam))) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

// Flips the bit for the chosen item. The node is re-laid only when the set of bits becomes empty
// or stops being empty, because the gap then switches between 0 and 10. For example, 1 to 3 moves
// only the buttons, while 1 to 0 re-lays the node.
bool CLayoutCutter::HandleCommand(UINT id) {
    auto relayout = [this] {
        if (m_pNode) m_pNode->Recalc(m_pNode->m_rect);
        RecalcButtons();
        RedrawWindow();
    };
    switch (id) {
        case ID_CUTTER_ALLOW_FIRST:
        case ID_CUTTER_ALLOW_SECOND: {
            const BYTE old = m_nSplitCtrl;
            m_nSplitCtrl ^= id == ID_CUTTER_ALLOW_FIRST ? 1 : 2;
            if (old != 0 && m_nSplitCtrl != 0) {
                RecalcButtons();
                RedrawWindow();
            } else {
                relayout();
            }
            break;
        }
        case ID_CUTTER_HIDE_BAR:
            // Hiding or showing the bar changes the gap too, so the node is re-laid.
            m_nStyleEx = m_nStyleEx == 0 ? 1 : 0;
            relayout();
            break;
        default:
            return false;
    }
    MarkModified();
    return true;
}

// Side 0 hides the first pane and side 1 the second; a click while any pane is hidden brings it
// back (0).
void CLayoutCutter::ToggleHideSide(int side) {
    if (side == 0)
        m_nHiddenSide = m_nHiddenSide == 0 ? 1 : 0;
    else
        m_nHiddenSide = m_nHiddenSide == 0 ? 2 : 0;
    if (m_pNode) m_pNode->Recalc(m_pNode->m_rect);
    RecalcButtons();
    RedrawWindow();
    MarkModified();
}

// Passes menu measuring and pop-up setup to CSkinMenu, so that the context menu is drawn skinned.
LRESULT CLayoutCutter::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MEASUREITEM) {
        CSkinMenu::OnMeasureItem(GetCurrentMessage());
    } else if (msg == WM_INITMENUPOPUP) {
        CSkinMenu::OnInitMenuPopup(this, CMenu::FromHandle((HMENU)wParam), LOWORD(lParam),
                                   HIWORD(lParam));
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- CSplitBar ----

namespace {
// Shared by every CSplitBar: ShowLine creates the pen and saves the DC's old pen and brush, and
// HideLine puts them back and clears them.
CPen g_splitPen;
CPen* g_oldPen = nullptr;
CBrush* g_oldBrush = nullptr;
}  // namespace

CSplitBar::CSplitBar() = default;

CSplitBar::~CSplitBar() {
    if (m_pDC) EndDrag(m_pWnd);
}

// Ignored while a line is already being dragged; the client DC is kept until EndDrag.
void CSplitBar::BeginDrag(CWnd* wnd, int x, int y) {
    if (!wnd || m_pDC) return;
    ElementDragFlag() = 1;
    m_pWnd = wnd;
    wnd->SetCapture();
    m_pDC = new CClientDC(wnd);
    m_pDC->SetBkMode(TRANSPARENT);
    ShowLine(x, y);
}

// Outside m_rcBounds the line stays put and FALSE is returned.
BOOL CSplitBar::Track(int x, int y) {
    if (!m_pDC || !m_rcBounds.PtInRect(CPoint(x, y))) return FALSE;
    MoveLine(x, y);
    return TRUE;
}

// The line is erased before its DC is deleted, so the window shows no trace of it.
void CSplitBar::EndDrag(CWnd* wnd) {
    if (!m_pDC) return;
    HideLine();
    delete m_pDC;
    m_pDC = nullptr;
    m_pWnd = nullptr;
    ReleaseCapture();
    ElementDragFlag() = 0;
}

// Orientation 1 draws a horizontal line at y = m_nPos from m_x1 to m_x2; any other value draws a
// vertical one at x = m_nPos.
void CSplitBar::DrawLine(CDC* dc) {
    if (m_nOrientation == 1) {
        dc->MoveTo(m_x1, m_nPos);
        dc->LineTo(m_x2, m_nPos);
    } else {
        dc->MoveTo(m_nPos, m_y1);
        dc->LineTo(m_nPos, m_y2);
    }
}

// Both modes are reversible, so a second draw at the same place restores the pixels.
void CSplitBar::DrawXor() {
    // XOR with the pen's colour when the common switch asks for it; otherwise the
    // inverted pixels, which also vanish when drawn twice.
    m_pDC->SetROP2(ElementXorFlag() ? R2_XORPEN : R2_NOT);
    DrawLine(m_pDC);
    m_pDC->SetROP2(R2_COPYPEN);
}

void CSplitBar::ShowLine(int x, int y) {
    if (!m_pDC) return;
    g_splitPen.DeleteObject();
    g_splitPen.CreatePen(PS_SOLID, m_nPenWidth, ElementColour(CommonColor::uniWnd_Border));
    g_oldPen = m_pDC->SelectObject(&g_splitPen);
    g_oldBrush = (CBrush*)m_pDC->SelectStockObject(NULL_BRUSH);
    m_nPos = m_nOrientation == 1 ? y : x;
    DrawXor();
}

// Erases the line at its old place, then draws it at the new one.
void CSplitBar::MoveLine(int x, int y) {
    if (!m_pDC) return;
    DrawXor();
    m_nPos = m_nOrientation == 1 ? y : x;
    DrawXor();
}

void CSplitBar::HideLine() {
    if (!m_pDC) return;
    DrawXor();
    if (g_oldPen) m_pDC->SelectObject(g_oldPen);
    if (g_oldBrush) m_pDC->SelectObject(g_oldBrush);
    g_oldPen = nullptr;
    g_oldBrush = nullptr;
    g_splitPen.DeleteObject();
}

// A horizontal line is hit from m_nPos down to the pen width plus one pixel; a vertical one is hit
// within 3 pixels either side of it.
BOOL CSplitBar::HitTest(int x, int y) const {
    if (m_nOrientation == 1)
        return x >= m_rcBounds.left && x <= m_rcBounds.right && y >= m_nPos &&
               y <= m_nPos + m_nPenWidth + 1;
    return x >= m_nPos - 3 && x <= m_nPos + 3 && y >= m_rcBounds.top && y <= m_rcBounds.bottom;
}

HCURSOR CSplitBar::GetCursor() const {
    return CommonCursor(m_nOrientation == 1 ? 0 : 1);
}

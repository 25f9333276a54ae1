/*
 * Draws a flat scroll bar that keeps its own copy of SCROLLINFO and reports presses, drags and
 * repeats to its parent as WM_VSCROLL or WM_HSCROLL. It also draws a frame window that hosts a
 * control inside a clipping child sized so that the control's own bars fall outside it. The frame
 * subclasses the control: after each paint, move or SBM_SETSCROLLINFO, the control's scroll state
 * is copied into the two skinned bars (Mirror). Scroll messages from the bars are forwarded to the
 * control and read back (ScrollCtrl). Layout keeps one order: RelayoutLimit sizes the clipping
 * window, LayoutBars places the bars and the control against it, and Mirror copies the state last.
 */
#include "ui/dialog/SkinScroll.h"

#include <algorithm>

// ---------------------------------------------------------------- CSkinScrollBar

BOOL CSkinScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    m_si.cbSize = sizeof(SCROLLINFO);
    // A track position of -1 means no drag is in progress; WM_LBUTTONUP puts it back to -1 when a
    // drag ends.
    m_si.nTrackPos = -1;
    return CWnd::CreateEx(0, nullptr, "", style | WS_CHILD, rect, parent, id);
}

bool CSkinScrollBar::IsVertical() const { return m_hWnd && (GetStyle() & SBS_VERT); }

// This is the track between the two arrows, never negative; with m_nArrowLength at 0 it is the
// whole length.
int CSkinScrollBar::Usable() const { return std::max(0, m_nLength - 2 * m_nArrowLength); }

// The thumb is page over span of the track, with a 6-pixel floor and the track as its ceiling; a
// track of 5 pixels or less gets no thumb. Example: track 100, range 0..99, page 20 gives 20 * 100
// / 100 = 20 pixels. An empty span gives the full track.
int CSkinScrollBar::ThumbLength() const {
    const int usable = Usable();
    if (usable <= 5) return 0;
    const int span = m_si.nMax - m_si.nMin + 1;
    // The product is taken in 64 bits so that a large page times the track cannot overflow int.
    int len = span > 0 ? int((long long)m_si.nPage * usable / span) : usable;
    if (len <= 5) len = 6;
    return std::min(len, usable);
}

// This is the number of positions past nMin the thumb can take: range 0..99 with page 20 gives 80,
// so nPos runs 0..80.
int CSkinScrollBar::Range() const { return m_si.nMax - m_si.nMin - int(m_si.nPage) + 1; }

// Free space is the track minus the thumb, and the position maps linearly onto it. Example: track
// 100, thumb 20, range 80, nPos 40 gives 80 * 40 / 80 = 40 pixels.
int CSkinScrollBar::ThumbOffset() const {
    const int free = Usable() - ThumbLength();
    const int range = Range();
    // With nothing to scroll, the thumb sits centred in the free space.
    if (range == 0) return free / 2;
    // While dragging, the thumb follows the track position rather than the committed nPos.
    const int p = m_bDragging && m_si.nTrackPos >= 0 ? m_si.nTrackPos : m_si.nPos;
    // Offsets count from the minimum, so that a range not starting at 0 maps the same way.
    return int((long long)free * (p - m_si.nMin) / range);
}

// Maps an SB_ part to a rectangle along the bar, with the across-bar extent fixed at 6..12;
// unknown parts give an empty rectangle.
CRect CSkinScrollBar::PartRect(int part) const {
    const int off = ThumbOffset(), thumb = ThumbLength();
    int a = 0, b = 0;
    switch (part) {
        case SB_LINEUP: a = b = 0; break;
        case SB_PAGEUP: a = 1, b = off; break;
        case SB_THUMBTRACK: a = off + 1, b = off + thumb; break;
        case SB_PAGEDOWN: a = off + thumb + 1, b = m_nLength - m_nArrowLength; break;
        case SB_LINEDOWN: a = m_nLength - m_nArrowLength + 1, b = m_nLength; break;
        default: return CRect(0, 0, 0, 0);
    }
    return IsVertical() ? CRect(6, a, 12, b) : CRect(a, 6, b, 12);
}

int CSkinScrollBar::HitTest(CPoint pt) const {
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(pt)) return -1;
    const int v = Along(pt);
    if (v < 0) return -1;
    // With no usable track the split falls at the middle, so the near half counts as the up arrow
    // and the far half as the down arrow.
    const int start = Usable() == 0 ? m_nLength / 2 : m_nArrowLength;
    const int off = ThumbOffset(), thumb = ThumbLength();
    if (v < start) return SB_LINEUP;
    if (v < start + off) return SB_PAGEUP;
    if (v < start + off + thumb) return SB_THUMBTRACK;
    if (v < m_nLength - m_nArrowLength) return SB_PAGEDOWN;
    return SB_LINEDOWN;
}

// Turns a pixel delta into a position by the same ratio ThumbOffset uses, starting from the
// position at press time, then clamps it. Example: free 80, range 80, start 40, delta 50 gives 90,
// which is clamped to 80. With no free space the result is nMin.
int CSkinScrollBar::DragPosition(int delta) const {
    const int free = Usable() - ThumbLength();
    const int range = Range();
    int pos = free == 0 ? 0 : m_nDragStartPos + int((long long)delta * range / free);
    // The largest position is the minimum plus the range, not the range alone.
    pos = std::min(pos, m_si.nMin + std::max(0, range));
    pos = std::max(pos, m_si.nMin);
    return pos;
}

void CSkinScrollBar::Notify(int code, int pos) {
    // The bar's own window goes in lParam, so the receiver can tell which bar sent the message.
    if (CWnd* parent = GetParent())
        parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)m_hWnd);
}

void CSkinScrollBar::Paint(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    // WM_ERASEBKGND is swallowed, so this fill is the only background; the thumb is drawn over it
    // only when it has a length.
    dc->FillSolidRect(&rc, BackColor());
    CRect thumb = PartRect(SB_THUMBTRACK);
    if (ThumbLength() > 0) dc->FillSolidRect(&thumb, ThumbColor());
}

// Runs on each tick while a part is held. Repeating stops when a line part reaches its limit, or
// when paging has brought the thumb under the cursor. Ticks are skipped while the cursor is off
// the pressed part (m_bOutside). The timer killed is whichever one is live.
void CSkinScrollBar::OnTimerTick() {
    if (m_bOutside) return;
    if (m_nPressedPart == SB_LINEUP || m_nPressedPart == SB_LINEDOWN) {
        const int limit = m_nPressedPart == SB_LINEUP ? m_si.nMin : m_si.nMax;
        if (m_si.nPos == limit) {
            KillTimer(m_bRepeating ? kTimerRepeat : kTimerDelay);
            return;
        }
        Notify(m_nPressedPart, 0);
    } else if (m_nPressedPart == SB_PAGEUP || m_nPressedPart == SB_PAGEDOWN) {
        CPoint pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        CRect thumb = PartRect(SB_THUMBTRACK);
        // Widen to the bar's thickness: the cursor counts as on the thumb across the track.
        CRect rc;
        GetClientRect(&rc);
        if (IsVertical()) thumb.left = rc.left, thumb.right = rc.right;
        else thumb.top = rc.top, thumb.bottom = rc.bottom;
        if (thumb.PtInRect(pt)) {
            KillTimer(m_bRepeating ? kTimerRepeat : kTimerDelay);
            return;
        }
        Notify(m_nPressedPart, 0);
    }
}

LRESULT CSkinScrollBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case SBM_SETSCROLLINFO: {
            // The redraw flag arrives in wParam. Only range, page and position are stored; a track
            // position passed in is ignored.
            auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (si) {
                if (si->fMask & SIF_RANGE) m_si.nMin = si->nMin, m_si.nMax = si->nMax;
                if (si->fMask & SIF_PAGE) m_si.nPage = si->nPage;
                if (si->fMask & SIF_POS) m_si.nPos = si->nPos;
            }
            if (wParam) Invalidate(FALSE);
            return 1;
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
            if (si) {
                if (si->fMask & SIF_RANGE) si->nMin = m_si.nMin, si->nMax = m_si.nMax;
                if (si->fMask & SIF_PAGE) si->nPage = m_si.nPage;
                if (si->fMask & SIF_POS) si->nPos = m_si.nPos;
                if (si->fMask & SIF_TRACKPOS) si->nTrackPos = m_si.nTrackPos;
            }
            return 1;
        }
        // Double clicks are consumed and never reach the default procedure.
        case WM_LBUTTONDBLCLK:
            return 1;
        case WM_PAINT: {
            CPaintDC dc(this);
            Paint(&dc);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            // This is the length along the bar: the new client height for a vertical bar, the
            // width for a horizontal one.
            m_nLength = IsVertical() ? (short)HIWORD(lParam) : (short)LOWORD(lParam);
            return 0;
        case WM_LBUTTONDOWN: {
            CPoint pt((short)LOWORD(lParam), (short)HIWORD(lParam));
            const int part = HitTest(pt);
            // Arrow presses and misses go to the default procedure; this bar starts no capture or
            // repeat for them.
            if (part == SB_LINEUP || part == SB_LINEDOWN || part < 0) return CWnd::DefWindowProc(msg, wParam, lParam);
            // Capture keeps moves and the release coming here after the cursor leaves the bar.
            SetCapture();
            if (part == SB_THUMBTRACK) {
                m_bDragging = true;
                m_ptDrag = pt;
                // Later moves are measured from this press point and this start position, so
                // rounding does not build up over a drag.
                m_nDragStartPos = m_si.nTrackPos = m_si.nPos;
            } else {
                m_nPressedPart = part;
                m_bOutside = false;
                // The first repeat comes after 200 ms and then every 100 ms (see WM_TIMER).
                SetTimer(kTimerDelay, 200);
            }
            return 0;
        }
        case WM_TIMER:
            // The delay timer fires once: it is swapped for the repeat timer, and one step is done
            // at once.
            if (wParam == kTimerDelay) {
                m_bRepeating = true;
                KillTimer(kTimerDelay);
                SetTimer(kTimerRepeat, 100);
                OnTimerTick();
            } else if (wParam == kTimerRepeat) {
                OnTimerTick();
            }
            return 0;
        case WM_MOUSEMOVE: {
            CPoint pt((short)LOWORD(lParam), (short)HIWORD(lParam));
            if (m_bDragging) {
                // Only the coordinate along the bar counts, and capture keeps the drag going
                // outside the bar.
                const int pos = DragPosition(Along(pt) - Along(m_ptDrag));
                // nTrackPos changes only when the result differs from nPos; otherwise it keeps its
                // last value, and that value is what the parent is told.
                if (pos != m_si.nPos) {
                    m_si.nTrackPos = pos;
                    Invalidate(FALSE);
                }
                Notify(SB_THUMBTRACK, m_si.nTrackPos);
            } else if (m_nPressedPart >= 0) {
                // The pressed part is widened to the bar's full thickness, so sideways movement
                // within the bar does not pause repeating.
                CRect part = PartRect(m_nPressedPart);
                CRect rc;
                GetClientRect(&rc);
                if (IsVertical()) part.left = rc.left, part.right = rc.right;
                else part.top = rc.top, part.bottom = rc.bottom;
                m_bOutside = !part.PtInRect(pt);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            if (GetCapture() == this) ReleaseCapture();
            if (m_bDragging) {
                m_bDragging = false;
                // The track position is committed with SB_THUMBPOSITION and then cleared to -1, so
                // the thumb is drawn at nPos again.
                Notify(SB_THUMBPOSITION, m_si.nTrackPos);
                m_si.nTrackPos = -1;
                Invalidate(FALSE);
            } else if (m_nPressedPart >= 0) {
                // m_bRepeating decides which of the two timer ids is still running.
                KillTimer(m_bRepeating ? kTimerRepeat : kTimerDelay);
                m_bRepeating = false;
                m_nPressedPart = -1;
            }
            return 0;
        default:
            return CWnd::DefWindowProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- CSkinScrollWnd

CSkinScrollWnd::CSkinScrollWnd() = default;

CSkinScrollWnd::~CSkinScrollWnd() {
    // The control's hook captures this frame, so the old window procedure is restored before the
    // frame goes away.
    if (m_pCtrl && m_pCtrl->m_hWnd && m_nHookCookie) m_pCtrl->RestoreWindowProc(m_nHookCookie);
    if (m_hWnd) DestroyWindow();
}

BOOL CSkinScrollWnd::AttachCtrl(CWnd* control) {
    // Refuses a missing or windowless control, and a frame that already has a window, so a frame
    // attaches only once.
    if (!control || !control->m_hWnd || m_hWnd) return FALSE;
    m_pCtrl = control;
    CWnd* parent = control->GetParent();
    if (!parent) return FALSE;
    // The frame takes over the control's ID, position and border styles, and the control loses its
    // border so only the frame draws one.
    const UINT id = control->GetDlgCtrlID();
    const DWORD style = control->GetStyle();
    const DWORD exStyle = control->GetExStyle();
    DWORD frameStyle = WS_CHILD | WS_VISIBLE, frameEx = 0;
    // This ex-style bit on the control puts the vertical bar on the left; it is cleared from the
    // frame's own ex-style at creation.
    if (exStyle & 0x80) {
        frameEx = 0x88;
        m_bLeftBar = true;
    }
    if (style & WS_BORDER) {
        frameStyle |= WS_BORDER;
        control->ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        frameEx |= WS_EX_CLIENTEDGE;
        control->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    }
    CRect rc;
    control->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    m_rcCtrl = rc;
    // Creating the frame runs OnCreate, which makes the clipping window the control is moved into
    // on the next line.
    if (!CreateEx(frameEx & ~0x80u, nullptr, "SkinScrollBarFrame", frameStyle, rc, parent, id)) return FALSE;
    control->SetParent(&m_wndLimit);
    ::SetWindowLongPtr(control->m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
    // The hook lets the control handle each message first and then reacts, so Mirror reads the
    // state the control just settled. A frame change sends UM_RELAYOUT, which resizes only the
    // clipping window.
    m_nHookCookie = control->SubclassWindowProc(
        [this](UINT msg, WPARAM wp, LPARAM lp, const CWnd::WndProcPrevious& previous) -> LRESULT {
            LRESULT r = previous(msg, wp, lp);
            switch (msg) {
                case WM_PAINT:
                case WM_ERASEBKGND:
                case WM_WINDOWPOSCHANGING:
                case WM_WINDOWPOSCHANGED:
                case SBM_SETSCROLLINFO:
                    Mirror();
                    break;
                case WM_NCCALCSIZE:
                    if (m_hWnd) SendMessage(UM_RELAYOUT, 0, 0);
                    break;
                default:
                    break;
            }
            return r;
        });
    // Initial layout follows the usual order: clipping window, then bars and control, then the
    // mirrored state.
    RelayoutLimit();
    LayoutBars();
    Mirror();
    return TRUE;
}

int CSkinScrollWnd::OnCreate(LPCREATESTRUCT cs) {
    int r = CWnd::OnCreate(cs);
    CRect none(0, 0, 0, 0);
    // The bars start empty and are placed by LayoutBars; the clipping window starts at the full
    // client area and is narrowed by RelayoutLimit.
    m_sbHorz.Create(SBS_HORZ, none, this, kHorzId);
    m_sbVert.Create(SBS_VERT, none, this, kVertId);
    CRect rc;
    GetClientRect(&rc);
    m_wndLimit.Create(nullptr, "limit", WS_CHILD | WS_VISIBLE, rc, this, kLimitId);
    return r;
}

void CSkinScrollWnd::MirrorBar(int bar, DWORD styleBit, CSkinScrollBar& sb) {
    if (!sb.m_hWnd) return;
    // When the control lacks this bar's style bit, the skinned bar's state is reset to empty and
    // the bar is hidden.
    if (!(m_pCtrl->GetStyle() & styleBit)) {
        sb.m_si = SCROLLINFO{};
        sb.m_si.cbSize = sizeof(SCROLLINFO);
        sb.m_si.nTrackPos = -1;
        if (sb.IsWindowVisible()) sb.ShowWindow(SW_HIDE);
        return;
    }
    SCROLLINFO si{};
    si.cbSize = sizeof(SCROLLINFO);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    if (!m_pCtrl->GetScrollInfo(bar, &si, si.fMask)) return;
    const SCROLLINFO& old = sb.m_si;
    // The bar is updated only when range, page or position changed, so mirrored paint messages do
    // not repaint it each time; during ScrollCtrl its redraw flag is off.
    if (si.nMin != old.nMin || si.nMax != old.nMax || si.nPos != old.nPos || si.nPage != old.nPage) {
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        sb.SetScrollInfo(&si, !m_bSuspended);
    }
    // The bar is shown only while there is something to scroll.
    const bool show = si.nMax >= int(si.nPage) && si.nMax - si.nMin + 1 > int(si.nPage);
    // Example: range 0..99 with page 100 gives a span of 100, not above the page, so the bar
    // hides; page 50 shows it.
    if (show != bool(sb.IsWindowVisible())) sb.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void CSkinScrollWnd::Mirror() {
    if (!m_pCtrl || !m_pCtrl->m_hWnd || !m_hWnd) return;
    // A control shows a bar of its own once its scroll range passes its page (a page
    // element made lower than its content): the clipping moves in to hide it.
    if (const DWORD bars = m_pCtrl->GetStyle() & (WS_VSCROLL | WS_HSCROLL); bars != m_dwBarsLaidOut) {
        m_dwBarsLaidOut = bars;
        RelayoutLimit();
        LayoutBars();  // mirrors again, with the bits laid out
        return;
    }
    MirrorBar(SB_VERT, WS_VSCROLL, m_sbVert);
    MirrorBar(SB_HORZ, WS_HSCROLL, m_sbHorz);
}

void CSkinScrollWnd::RelayoutLimit() {
    if (!m_pCtrl || !m_wndLimit.m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    const DWORD style = m_pCtrl->GetStyle();
    // Recording the laid-out bits here is what lets the next Mirror find them equal and go on to
    // mirror, instead of laying out again.
    m_dwBarsLaidOut = style & (WS_VSCROLL | WS_HSCROLL);
    // Removes 19 pixels for each bar the control has, at the bottom and at the right, or at the
    // left with m_bLeftBar; the size is clamped at zero.
    if (style & WS_HSCROLL) rc.bottom -= 19;
    if (style & WS_VSCROLL) {
        if (m_bLeftBar) rc.left += 19;
        else rc.right -= 19;
    }
    m_wndLimit.MoveWindow(rc.left, rc.top, std::max(0, rc.Width()), std::max(0, rc.Height()));
    Invalidate(FALSE);
}

void CSkinScrollWnd::LayoutBars() {
    if (!m_pCtrl || !m_pCtrl->m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    const DWORD style = m_pCtrl->GetStyle();
    const bool h = style & WS_HSCROLL, v = style & WS_VSCROLL;
    if (h) {
        // The horizontal bar stops 18 pixels short on the vertical bar's side, leaving the corner
        // square that OnPaint fills.
        int left = m_bLeftBar && v ? rc.left + 18 : rc.left;
        int right = !m_bLeftBar && v ? rc.right - 18 : rc.right;
        m_sbHorz.MoveWindow(left, rc.bottom - 19, right - left, 19, FALSE);
    }
    if (v) {
        // On the right the vertical bar is 18 + m_nExtraWidth wide (19 by default); on the left it
        // is 19, matching what RelayoutLimit removes.
        int left = m_bLeftBar ? rc.left : rc.right - 18 - m_nExtraWidth;
        int right = m_bLeftBar ? rc.left + 19 : rc.right;
        int bottom = h ? rc.bottom - 18 : rc.bottom;
        m_sbVert.MoveWindow(left, rc.top, right - left, bottom - rc.top, FALSE);
    }
    // The control as large as the whole frame: its own bars lie past the clipping edge.
    CRect limit;
    m_wndLimit.GetWindowRect(&limit);
    ScreenToClient(&limit);
    // Example: a 200x100 frame with a right-hand vertical bar clips at x 181, so control columns
    // 181..199 are hidden behind the skinned bar.
    m_pCtrl->MoveWindow(-limit.left, -limit.top, rc.Width(), rc.Height(), FALSE);
    // A rich edit lays its lines out to its own width whenever its own bar is hidden (there
    // is nothing to scroll): they would run on under the clipping edge. They wrap at it.
    if (auto* rich = dynamic_cast<CRichEditCtrl*>(m_pCtrl); rich && v && !m_bLeftBar)
        rich->SetWrapWidth(limit.right);
    // Mirror runs last, so the bars show or hide against the final layout.
    Mirror();
}

void CSkinScrollWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RelayoutLimit();
    LayoutBars();
}

void CSkinScrollWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The fill covers the whole client area, including the space of a hidden bar; CLR_NONE falls
    // back to the vertical bar's background.
    dc.FillSolidRect(&rc, m_clrFill != CLR_NONE ? m_clrFill : m_sbVert.BackColor());
    if (m_pCtrl && m_pCtrl->m_hWnd) {
        const DWORD style = m_pCtrl->GetStyle();
        if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) {
            // The corner square matches the bars beside it.
            CRect corner = m_bLeftBar ? CRect(rc.left, rc.bottom - 18, rc.left + 18, rc.bottom)
                                      : CRect(rc.right - 18, rc.bottom - 18, rc.right, rc.bottom);
            dc.FillSolidRect(&corner, m_sbVert.BackColor());
        }
    }
}

void CSkinScrollWnd::ScrollCtrl(UINT msg, UINT code, UINT pos, int bar, CSkinScrollBar& sb) {
    if (!m_pCtrl || !m_pCtrl->m_hWnd) return;
    // While the control scrolls, its hook runs Mirror with redraw off; the state is then read back
    // and set with redraw on, so the bar repaints once.
    m_bSuspended = true;
    m_pCtrl->SendMessage(msg, MAKEWPARAM(code, pos), 0);
    m_bSuspended = false;
    SCROLLINFO si{};
    si.cbSize = sizeof(SCROLLINFO);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (m_pCtrl->GetScrollInfo(bar, &si, si.fMask)) sb.SetScrollInfo(&si, TRUE);
}

void CSkinScrollWnd::OnHScroll(UINT code, UINT pos, CWnd*) { ScrollCtrl(WM_HSCROLL, code, pos, SB_HORZ, m_sbHorz); }
void CSkinScrollWnd::OnVScroll(UINT code, UINT pos, CWnd*) { ScrollCtrl(WM_VSCROLL, code, pos, SB_VERT, m_sbVert); }

LRESULT CSkinScrollWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sent by the control's hook on WM_NCCALCSIZE; only the clipping window is resized, and the
    // bars stay put.
    if (msg == UM_RELAYOUT) {
        RelayoutLimit();
        return 1;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

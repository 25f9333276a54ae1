// A window's procedure: messages cracked into the virtual handlers, and the default
// handling of what a handler leaves to it.
#include <QWindow>
#include <cstring>

#include "platform/PlatformPrivate.h"
#include "platform/Services.h"

using namespace platform;

// The point comes from lParam's signed low and high words. It means something only for the mouse
// messages (client coordinates) and for WM_NCHITTEST and WM_CONTEXTMENU (screen coordinates).
// Messages not listed go to DefWindowProc. Most cracked messages answer 0 whatever the handler
// did.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    switch (msg) {
        case WM_CREATE:
            return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp));
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_NCDESTROY:
            OnNcDestroy();
            return 0;
        case WM_SIZE:
            // Width and height come from lParam's unsigned low and high words.
            OnSize((UINT)wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_MOVE:
            OnMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return OnEraseBkgnd(reinterpret_cast<CDC*>(wp));
        case WM_TIMER:
            OnTimer((UINT_PTR)wp);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SHOWWINDOW:
            OnShowWindow((BOOL)wp, (UINT)lp);
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown((UINT)wp, pt);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp((UINT)wp, pt);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk((UINT)wp, pt);
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown((UINT)wp, pt);
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp((UINT)wp, pt);
            return 0;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk((UINT)wp, pt);
            return 0;
        case WM_MBUTTONDOWN:
            OnMButtonDown((UINT)wp, pt);
            return 0;
        case WM_MBUTTONUP:
            OnMButtonUp((UINT)wp, pt);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove((UINT)wp, pt);
            return 0;
        case WM_MOUSEWHEEL:
            // The wheel delta is the signed high word, and the key state is the low word. The
            // handler's BOOL is returned.
            return OnMouseWheel(LOWORD(wp), (short)HIWORD(wp), pt);
        case WM_MOUSEHOVER:
            OnMouseHover((UINT)wp, pt);
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_KEYDOWN:
            OnKeyDown((UINT)wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_KEYUP:
            OnKeyUp((UINT)wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_CHAR:
            OnChar((UINT)wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_SYSKEYDOWN:
            OnSysKeyDown((UINT)wp, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_SETFOCUS:
            // The other window's handle is in wParam; a handle that maps to no window reaches the
            // handler as null.
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(wp)));
            return 0;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(wp)));
            return 0;
        case WM_SETCURSOR:
            return OnSetCursor(FromHandle(reinterpret_cast<HWND>(wp)), LOWORD(lp), HIWORD(lp));
        case WM_NCHITTEST:
            return OnNcHitTest(pt);
        case WM_CAPTURECHANGED:
            // lParam is the window that takes capture, or 0 from ReleaseCapture, which becomes
            // null.
            OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lp)));
            return 0;
        case WM_CONTEXTMENU:
            OnContextMenu(FromHandle(reinterpret_cast<HWND>(wp)), pt);
            return 0;
        case WM_HSCROLL:
            OnHScroll(LOWORD(wp), (short)HIWORD(wp), FromHandle(reinterpret_cast<HWND>(lp)));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wp), (short)HIWORD(wp), FromHandle(reinterpret_cast<HWND>(lp)));
            return 0;
        case WM_MEASUREITEM:
            OnMeasureItem((int)wp, reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
            // TRUE tells the sender the item was measured, whether or not the handler set
            // anything.
            return TRUE;
        case WM_DRAWITEM:
            OnDrawItem((int)wp, reinterpret_cast<DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_INITMENUPOPUP: {
            CMenu* m = nullptr;
            extern CMenu* PlatformMenuFromHandle(HMENU);
            // wParam is the popup's menu handle, turned into the layer's CMenu object.
            m = PlatformMenuFromHandle(reinterpret_cast<HMENU>(wp));
            OnInitMenuPopup(m, LOWORD(lp), HIWORD(lp));
            return 0;
        }
        case WM_ACTIVATE:
            OnActivate(LOWORD(wp), FromHandle(reinterpret_cast<HWND>(lp)), HIWORD(wp));
            return 0;
        case WM_SYSCOMMAND:
            OnSysCommand((UINT)wp, lp);
            return 0;
        case WM_COMMAND:
            if (OnCommand(wp, lp)) return 0;
            // Unhandled commands and notifications go to Default() rather than straight to
            // DefWindowProc.
            return Default();
        case WM_NOTIFY: {
            LRESULT r = 0;
            if (OnNotify(wp, lp, &r)) return r;
            return Default();
        }
        default:
            return DefWindowProc(msg, wp, lp);
    }
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
    UINT code = HIWORD(wp);
    // plain commands (menus, accelerators, buttons that send code 0/1) are routed
    if (code == 0 || code == 1 || lp == 0) return OnCmdMsg(LOWORD(wp), CN_COMMAND, nullptr);
    return FALSE;
}
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) {
    // The base answers FALSE, so WM_NOTIFY reaches Default unless a subclass handles it.
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE:
            // TRUE lets window creation go on.
            return TRUE;
        case WM_CLOSE:
            // By default, closing a window destroys it.
            DestroyWindow();
            return 0;
        case WM_ERASEBKGND: {
            auto* dc = reinterpret_cast<CDC*>(wp);
            if (!dc) return 0;
            RECT rc;
            dc->GetClipBox(&rc);
            // With erasing off, 0 tells the caller the background was not erased.
            if (!d->eraseBackground) return 0;
            COLORREF keep = dc->GetBkColor();
            dc->FillSolidRect(&rc, d->background);
            // FillSolidRect can leave the DC's background colour set to the fill colour, so the
            // caller's colour is put back.
            dc->SetBkColor(keep);
            return 1;
        }
        case WM_PAINT: {
            // The default paint only begins and ends a paint through the paint DC's constructor
            // and destructor, drawing nothing.
            CPaintDC dc(this);
            return 0;
        }
        case WM_SETCURSOR: {
            // A child first lets its parent choose the cursor; a parent answering TRUE ends it
            // here.
            if ((d->style & WS_CHILD) && d->parent && d->parent->SendMessage(WM_SETCURSOR, wp, lp))
                return TRUE;
            // Over a non-client part the message counts as handled, but the cursor is left
            // unchanged.
            if (LOWORD(lp) != HTCLIENT) return TRUE;
            HCURSOR c = d->cls ? d->cls->cursor : nullptr;
            // The class cursor is used. The arrow is a fallback only with no class or a predefined
            // one, so a registered class with no cursor keeps whatever cursor is showing.
            if (!c && (!d->cls || d->cls->predefined)) c = ::LoadCursor(nullptr, IDC_ARROW);
            if (c) ::SetCursor(c);
            return TRUE;
        }
        case WM_NCHITTEST: {
            // a frameless window the user may size has its sizing edges inside it
            const LRESULT edge = OwnSizingHit(this, QPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            // Everything else in the window counts as client area.
            return edge != HTNOWHERE ? edge : HTCLIENT;
        }
        case WM_NCLBUTTONDOWN: {
            // the point of the press, or where the pointer is when none is given
            const QPoint at = lp ? QPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) : QCursor::pos();
            // wParam is the hit-test code that chooses between moving and sizing.
            MoveOrSizeFrame(this, (LRESULT)wp, at);
            return 0;
        }
        case WM_SYSCOMMAND: {
            // The low four bits of a system command are masked off before it is compared.
            UINT cmd = (UINT)wp & 0xFFF0;
            // A move goes the way a press on the caption goes, from lParam's point or the pointer.
            if (cmd == SC_MOVE) return DefWindowProc(WM_NCLBUTTONDOWN, HTCAPTION, lp);
            if (cmd == SC_CLOSE) {
                // Posted rather than sent, so the close runs after the current message returns.
                PostMessage(WM_CLOSE);
                return 0;
            }
            if (cmd == SC_MINIMIZE) ShowWindow(SW_MINIMIZE);
            if (cmd == SC_MAXIMIZE) ShowWindow(SW_MAXIMIZE);
            if (cmd == SC_RESTORE) ShowWindow(SW_RESTORE);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // Wheel messages a child does not handle climb to its parent; a top-level window drops
            // them.
            if ((d->style & WS_CHILD) && d->parent) return d->parent->SendMessage(msg, wp, lp);
            return 0;
        case WM_RBUTTONUP: {
            CPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            ClientToScreen(&p);
            // The right-button release becomes a WM_CONTEXTMENU in screen coordinates, from this
            // window. Through the case below, it climbs to the parents of a child.
            SendMessage(WM_CONTEXTMENU, (WPARAM)m_hWnd, MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
            if ((d->style & WS_CHILD) && d->parent) return d->parent->SendMessage(msg, wp, lp);
            return 0;
        case WM_SETTEXT:
            // A null lParam empties the text. Only a top-level widget shows it as its title.
            d->text = lp ? reinterpret_cast<const char*>(lp) : "";
            platform::NoteShownText(d->text);
            if (d->widget && !(d->style & WS_CHILD)) d->widget->setWindowTitle(ToQ(d->text));
            return TRUE;
        case WM_GETTEXTLENGTH:
            return (LRESULT)d->text.size();
        case WM_GETTEXT: {
            if (!wp || !lp) return 0;
            // wParam is the buffer size including the terminator, and the count copied is
            // returned. Example: text "Hello" with wParam 4 copies "Hel", ends it with 0 and
            // returns 3.
            size_t n = std::min<size_t>(d->text.size(), (size_t)wp - 1);
            memcpy(reinterpret_cast<char*>(lp), d->text.data(), n);
            reinterpret_cast<char*>(lp)[n] = 0;
            return (LRESULT)n;
        }
        case WM_DRAWITEM: {
            // an owner-drawn control the parent does not draw draws itself
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            // Menu items are not handed on, since they have no window to reflect to.
            if (!dis || dis->CtlType == ODT_MENU) return 0;
            CWnd* item = FromHandle(dis->hwndItem);
            // The item window gets the reflected message. Reflecting to this window itself is
            // skipped, so the message cannot come back here.
            return item && item != this ? Dispatch(item, OCM__BASE + WM_DRAWITEM, wp, lp) : 0;
        }
        case WM_SETFONT:
            // Only the pointer is kept; the CFont is neither copied nor owned.
            d->font = reinterpret_cast<CFont*>(wp);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(d->font);
        default:
            return 0;
    }
}

// Maps the eight sizing hit-test codes to the toolkit's edge bits as an int, e.g. HTTOPLEFT gives
// TopEdge | LeftEdge. Any other code gives 0, meaning no edge.
int HitTestToResizeEdges(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
            return Qt::LeftEdge;
        case HTRIGHT:
            return Qt::RightEdge;
        case HTTOP:
            return Qt::TopEdge;
        case HTBOTTOM:
            return Qt::BottomEdge;
        case HTTOPLEFT:
            return Qt::TopEdge | Qt::LeftEdge;
        case HTTOPRIGHT:
            return Qt::TopEdge | Qt::RightEdge;
        case HTBOTTOMLEFT:
            return Qt::BottomEdge | Qt::LeftEdge;
        case HTBOTTOMRIGHT:
            return Qt::BottomEdge | Qt::RightEdge;
        default:
            return 0;
    }
}

// Window input state: capture, focus, cursors and mouse tracking.
#include <QApplication>

#include "platform/PlatformPrivate.h"
#include "platform/Resource.h"

using namespace platform;

namespace {
// Handle of the window that holds mouse capture, or null when none does. SetCapture and
// ReleaseCapture change it, and OnWindowDestroyed clears it when that window goes.
HWND g_capture = nullptr;
// Handle of the window the layer treats as focused. It changes only in SetFocusWnd and is cleared
// by OnWindowDestroyed.
HWND g_focus = nullptr;
// An HCURSOR is a pointer to one of these, owned by LoadCursor's cache. Nothing here removes cache
// entries, so a returned handle stays valid.
struct CursorData {
    QCursor cursor;
};
// The cursor last set by SetCursor, or null, in which case ApplyCursorTo unsets the widget's
// cursor.
CursorData* g_cursor = nullptr;
}  // namespace

namespace platform {
void SetFocusWnd(CWnd* wnd) {
    HWND now = wnd ? wnd->m_hWnd : nullptr;
    // Asking for the current focus again sends no messages.
    if (now == g_focus) return;
    HWND old = g_focus;
    // The global changes before any message goes out, so both handlers already see the new focus.
    g_focus = now;
    if (CWnd* o = CWnd::FromHandle(old)) Dispatch(o, WM_KILLFOCUS, (WPARAM)now, 0);
    // A WM_KILLFOCUS handler may move focus itself. Then g_focus no longer equals now, and the
    // window is not told of a focus it has already lost.
    if (wnd && g_focus == now) Dispatch(wnd, WM_SETFOCUS, (WPARAM)old, 0);
}

void ApplyCursorTo(CWnd* wnd) {
    if (!wnd || !wnd->d || !wnd->d->widget) return;
    if (g_cursor)
        wnd->d->widget->setCursor(g_cursor->cursor);
    else
        wnd->d->widget->unsetCursor();
}

void OnWindowDestroyed(CWnd* wnd) {
    CaretWindowGone(wnd);
    // Leaving a destroyed window's handle here would keep GetCapture and GetFocus pointing at it.
    if (g_capture == wnd->m_hWnd) g_capture = nullptr;
    if (g_focus == wnd->m_hWnd) g_focus = nullptr;
}
}  // namespace platform

// ---- input ----
CWnd* CWnd::SetCapture() {
    CWnd* old = FromHandle(g_capture);
    // Capturing again while already holding capture sends no WM_CAPTURECHANGED.
    if (old == this) return old;
    g_capture = m_hWnd;
    // The losing window is told after g_capture changes; lParam carries the window that now holds
    // capture.
    if (old) Dispatch(old, WM_CAPTURECHANGED, 0, (LPARAM)m_hWnd);
    return old;
}
// Always TRUE. With no capture held it sends nothing; otherwise the loser gets lParam 0, which
// WindowProc passes on as a null window.
BOOL ReleaseCapture() {
    CWnd* old = CWnd::FromHandle(g_capture);
    g_capture = nullptr;
    if (old) Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}
CWnd* CWnd::GetCapture() {
    return FromHandle(g_capture);
}
HWND GetCapture() {
    // A handle that no longer maps to a window reads as no capture.
    return CWnd::FromHandle(g_capture) ? g_capture : nullptr;
}
CWnd* CWnd::SetFocus() {
    CWnd* old = FromHandle(g_focus);
    // Without a handle nothing changes, but the current focus is still returned.
    if (!m_hWnd) return old;
    // Toolkit focus moves first; the layer's WM_KILLFOCUS and WM_SETFOCUS follow in SetFocusWnd.
    if (d->widget) d->widget->setFocus(Qt::OtherFocusReason);
    SetFocusWnd(this);
    return old;
}
CWnd* CWnd::GetFocus() {
    return FromHandle(g_focus);
}
HWND GetFocus() {
    return CWnd::FromHandle(g_focus) ? g_focus : nullptr;
}
CWnd* CWnd::GetActiveWindow() {
    // Taken from the toolkit's active window, not from g_focus.
    return WndFromWidget(QApplication::activeWindow());
}
CWnd* CWnd::WindowFromPoint(POINT screen) {
    return WndFromWidget(QApplication::widgetAt(QPoint(screen.x, screen.y)));
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme) return FALSE;
    CWnd* w = CWnd::FromHandle(tme->hwndTrack);
    if (!w) return FALSE;
    WndPrivate* d = w->d.get();
    if (tme->dwFlags & TME_CANCEL) {
        // A cancel clears only the hover and leave bits named in dwFlags; other flags in the same
        // call are ignored.
        d->trackFlags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
        return TRUE;
    }
    if (tme->dwFlags & TME_HOVER) {
        d->hoverTime =
            tme->dwHoverTime == HOVER_DEFAULT ? 400 : std::max<DWORD>(1, tme->dwHoverTime);
        d->trackFlags |= TME_HOVER;
        // The hover timer starts only while the pointer is over the window.
        if (d->inside) d->StartHoverTimer();
    }
    if (tme->dwFlags & TME_LEAVE) {
        d->trackFlags |= TME_LEAVE;
        if (!d->inside) {
            // the pointer is not over the window: the leave comes at once
            d->trackFlags &= ~(TME_LEAVE | TME_HOVER);
            w->PostMessage(WM_MOUSELEAVE);
        }
    }
    return TRUE;
}

HCURSOR LoadCursor(void*, UINT id) {
    // One entry per id, so the same id returns the same handle each time. The first argument is
    // not used.
    static std::map<UINT, std::unique_ptr<CursorData>> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return reinterpret_cast<HCURSOR>(it->second.get());
    Qt::CursorShape shape;
    switch (id) {
        case IDC_ARROW:
            shape = Qt::ArrowCursor;
            break;
        case IDC_IBEAM:
            shape = Qt::IBeamCursor;
            break;
        case IDC_WAIT:
            shape = Qt::WaitCursor;
            break;
        case IDC_CROSS:
            shape = Qt::CrossCursor;
            break;
        case IDC_UPARROW:
            shape = Qt::UpArrowCursor;
            break;
        case IDC_SIZENWSE:
            shape = Qt::SizeFDiagCursor;
            break;
        case IDC_SIZENESW:
            shape = Qt::SizeBDiagCursor;
            break;
        case IDC_SIZEWE:
            shape = Qt::SizeHorCursor;
            break;
        case IDC_SIZENS:
            shape = Qt::SizeVerCursor;
            break;
        case IDC_SIZEALL:
            shape = Qt::SizeAllCursor;
            break;
        case IDC_NO:
            shape = Qt::ForbiddenCursor;
            break;
        case IDC_HAND:
            shape = Qt::PointingHandCursor;
            break;
        default: {
            // a cursor resource: an image whose hot spot is its centre
            QImage img;
            // A missing resource returns null and caches nothing, so a later call tries the load
            // again.
            if (!LoadResourceImage("CURSOR", id, img)) return nullptr;
            auto c = std::make_unique<CursorData>();
            c->cursor = QCursor(QPixmap::fromImage(img));
            HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
            cache[id] = std::move(c);
            return h;
        }
    }
    auto c = std::make_unique<CursorData>();
    c->cursor = QCursor(shape);
    HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
    cache[id] = std::move(c);
    return h;
}
// Only the capturing window's widget takes the new cursor here; other windows are not touched. The
// previous handle is returned, null if none was set.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = reinterpret_cast<HCURSOR>(g_cursor);
    g_cursor = reinterpret_cast<CursorData*>(cursor);
    if (CWnd* cap = CWnd::GetCapture()) ApplyCursorTo(cap);
    return old;
}
HCURSOR GetCursor() {
    return reinterpret_cast<HCURSOR>(g_cursor);
}

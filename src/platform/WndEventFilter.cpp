// A window's widget events as the window's messages (see WndEventFilter.h).
#include "platform/WndEventFilter.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include "platform/NativeInput.h"

namespace platform {

namespace {

void SendPosChanged(CWnd* wnd) {
    QWidget* w = wnd->d->widget;
    WINDOWPOS wp{wnd->m_hWnd, nullptr, w->x(), w->y(), w->width(), w->height(), 0};
    Dispatch(wnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
}

// The colours of a native control, asked for the classic way: reflected to the control
// first, then from its parent. A brush answer sets the background, the DC's text colour
// the text.
void NativeColors(CWnd* wnd) {
    QWidget* w = wnd->d->widget;
    // disabled means the control's own state, not that of a window around it
    const bool stat = !wnd->IsWindowEnabled() || (wnd->GetStyle() & ES_READONLY);
    const UINT msg = stat ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    CDC dc;
    dc.SetTextColor(FromQRgb(w->palette().color(QPalette::Text).rgb()));
    auto alive = wnd->d->alive;
    LRESULT r = Dispatch(wnd, OCM__BASE + msg, (WPARAM)&dc, (LPARAM)wnd->m_hWnd);
    if (!*alive) return;
    if (!r)
        if (CWnd* parent = wnd->GetParent())
            r = parent->SendMessage(msg, (WPARAM)&dc, (LPARAM)wnd->m_hWnd);
    if (!r || !*alive || !wnd->d->widget) return;
    auto* brush = reinterpret_cast<CBrush*>(r);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, ToQColor(brush->m_color));
    pal.setColor(QPalette::Window, ToQColor(brush->m_color));
    pal.setColor(QPalette::Text, ToQColor(dc.GetTextColor()));
    pal.setColor(QPalette::WindowText, ToQColor(dc.GetTextColor()));
    if (pal != w->palette()) w->setPalette(pal);
}

}  // namespace

// Non-client insets of a native control: what WM_NCCALCSIZE takes off the window
// rectangle becomes the widget's content margins.
void NativeNcCalc(CWnd* wnd) {
    QWidget* w = wnd->d->widget;
    RECT rc{0, 0, w->width(), w->height()};
    Dispatch(wnd, WM_NCCALCSIZE, FALSE, (LPARAM)&rc);
    if (!wnd->d || !wnd->d->widget) return;
    QMargins m(std::max<int>(0, rc.left), std::max<int>(0, rc.top),
               std::max<int>(0, w->width() - rc.right), std::max<int>(0, w->height() - rc.bottom));
    if (m == wnd->d->ncMargins) return;
    wnd->d->ncMargins = m;
    w->setContentsMargins(m);
}

bool WndEventFilter::eventFilter(QObject* obj, QEvent* e) {
    if (!wnd || !wnd->d || !wnd->m_hWnd) return false;
    WndPrivate* d = wnd->d.get();
    if (obj != d->widget) {
        // a native control's inner widgets (a scroll area's viewport, say): only the mouse
        // is the control's, in its client coordinates
        return d->native && IsNativeMouseEvent(e) && NativeMouseEvent(wnd, obj, e);
    }
    if (d->native && IsNativeMouseEvent(e)) return NativeMouseEvent(wnd, obj, e);
    switch (e->type()) {
        case QEvent::MouseMove:
            return MouseMoveEvent(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonPress:
            return MousePressEvent(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonRelease:
            return MouseReleaseEvent(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonDblClick:
            return MouseDoubleClickEvent(static_cast<QMouseEvent*>(e));
        case QEvent::Wheel:
            return WheelEvent(static_cast<QWheelEvent*>(e));
        case QEvent::Leave:
            return LeaveEvent();
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return KeyEvent(static_cast<QKeyEvent*>(e));
        case QEvent::InputMethod:
            return InputMethodEvent(static_cast<QInputMethodEvent*>(e));
        case QEvent::FocusIn:
            return FocusInEvent();
        case QEvent::Paint:
            return PaintEvent(static_cast<QPaintEvent*>(e));
        case QEvent::Resize:
            return ResizeEvent(static_cast<QResizeEvent*>(e));
        case QEvent::Move:
            return MoveEvent();
        case QEvent::Close:
            return CloseEvent(e);
        case QEvent::WindowActivate:
            return ActivateEvent(true);
        case QEvent::WindowDeactivate:
            return ActivateEvent(false);
        default:
            return false;
    }
}

bool WndEventFilter::MouseMoveEvent(QMouseEvent* me) {
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    const QPoint pos = me->position().toPoint();
    const bool outside = !QRect(QPoint(0, 0), d->widget->size()).contains(pos);
    if (!outside) d->inside = true;
    Dispatch(wnd, WM_SETCURSOR, (WPARAM)wnd->m_hWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    if (!*alive) return true;
    ApplyCursorTo(wnd);
    // over the sizing edge of a frameless top-level window the pointer shows the size arrows
    if (!d->native && !(me->buttons() & Qt::LeftButton)) {
        const LRESULT edge = OwnSizingHit(wnd->GetTopLevelParent(), me->globalPosition().toPoint());
        if (edge != HTNOWHERE) d->widget->setCursor(SizingCursor(edge));
    }
    Dispatch(wnd, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(pos.x(), pos.y()), me);
    if (!*alive) return true;
    if (d->lastMouse != pos && (d->trackFlags & TME_HOVER)) d->StartHoverTimer();
    d->lastMouse = pos;
    // under capture the pointer can leave without a leave event
    if (outside && d->inside) {
        d->inside = false;
        if (d->trackFlags & TME_LEAVE) {
            d->trackFlags &= ~(TME_LEAVE | TME_HOVER);
            Dispatch(wnd, WM_MOUSELEAVE, 0, 0);
        }
    }
    return true;
}

bool WndEventFilter::MousePressEvent(QMouseEvent* me) {
    WndPrivate* d = wnd->d.get();
    // The sizing edges of a frameless top-level window lie over its children: a press there
    // sizes the window, as one on the system's sizing border would.
    if (me->button() == Qt::LeftButton && (d->style & WS_CHILD)) {
        CWnd* top = wnd->GetTopLevelParent();
        const QPoint g = me->globalPosition().toPoint();
        if (OwnSizingHit(top, g) != HTNOWHERE) {
            auto alive = top->d->alive;
            const LRESULT hit = Dispatch(top, WM_NCHITTEST, 0, MAKELPARAM(g.x(), g.y()));
            if (*alive && HitTestToResizeEdges(hit)) {
                Dispatch(top, WM_NCLBUTTONDOWN, (WPARAM)hit, MAKELPARAM(g.x(), g.y()));
                return true;
            }
            if (!*alive) return true;
        }
    }
    // a frameless top-level window moves and sizes by what its WM_NCHITTEST answers
    if (me->button() == Qt::LeftButton && !(d->style & WS_CHILD) && !(d->style & WS_CAPTION) &&
        !d->menuPopup) {
        auto alive = d->alive;
        const QPoint g = me->globalPosition().toPoint();
        const LRESULT hit = Dispatch(wnd, WM_NCHITTEST, 0, MAKELPARAM(g.x(), g.y()));
        if (!*alive) return true;
        if (hit != HTCLIENT && hit > 0) {
            Dispatch(wnd, WM_NCLBUTTONDOWN, (WPARAM)hit, MAKELPARAM(g.x(), g.y()));
            return true;
        }
    }
    return ButtonMessage(me->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                         : me->button() == Qt::RightButton ? WM_RBUTTONDOWN
                                                           : WM_MBUTTONDOWN,
                         me);
}

bool WndEventFilter::MouseReleaseEvent(QMouseEvent* me) {
    return ButtonMessage(me->button() == Qt::LeftButton    ? WM_LBUTTONUP
                         : me->button() == Qt::RightButton ? WM_RBUTTONUP
                                                           : WM_MBUTTONUP,
                         me);
}

bool WndEventFilter::MouseDoubleClickEvent(QMouseEvent* me) {
    // a class without CS_DBLCLKS sees the second click as another press
    const bool dbl = wnd->d->cls && (wnd->d->cls->style & CS_DBLCLKS);
    UINT msg;
    if (me->button() == Qt::LeftButton)
        msg = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    else if (me->button() == Qt::RightButton)
        msg = dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    else
        msg = dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
    return ButtonMessage(msg, me);
}

bool WndEventFilter::ButtonMessage(UINT msg, QMouseEvent* me) {
    const QPoint pos = me->position().toPoint();
    wnd->d->inside = true;
    Dispatch(wnd, msg, MouseKeyFlags(), MAKELPARAM(pos.x(), pos.y()), me);
    return true;
}

bool WndEventFilter::WheelEvent(QWheelEvent* we) {
    const QPoint g = we->globalPosition().toPoint();
    const int delta = we->angleDelta().y();
    Dispatch(wnd, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), (short)delta),
             MAKELPARAM(g.x(), g.y()));
    return true;
}

bool WndEventFilter::LeaveEvent() {
    WndPrivate* d = wnd->d.get();
    d->inside = false;
    d->StopHoverTimer();
    if (d->trackFlags & TME_LEAVE) {
        d->trackFlags &= ~(TME_LEAVE | TME_HOVER);
        Dispatch(wnd, WM_MOUSELEAVE, 0, 0);
    }
    return !d->native;  // a native widget still sees it (its hover look)
}

bool WndEventFilter::KeyEvent(QKeyEvent* ke) {
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    bool down = ke->type() == QEvent::KeyPress;
    bool alt = ke->modifiers() & Qt::AltModifier;
    UINT vk = KeyToVk(ke->key(), ke->modifiers());
    DWORD lp = std::max(1, ke->count()) & 0xffff;
    if (ke->isAutoRepeat() || !down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    if (alt) lp |= 1u << 29;
    UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    QString text = ke->text();
    // a native control types text on WM_CHAR, and handles the other keys on WM_KEYDOWN
    const bool typesText = down && !text.isEmpty() && !alt;
    if (vk) {
        if (d->native && typesText) d->curEventDone = true;
        QEvent* ev = (d->native && typesText) ? nullptr : ke;
        Dispatch(wnd, msg, vk, (LPARAM)lp, ev);
        if (!*alive) return true;
    }
    if (down && alt && !text.isEmpty()) {
        for (char32_t c : text.toUcs4()) {
            Dispatch(wnd, WM_SYSCHAR, (WPARAM)c, (LPARAM)lp);
            if (!*alive) return true;
        }
    }
    if (typesText) {
        const auto ucs = text.toUcs4();
        for (char32_t c : ucs) {
            Dispatch(wnd, WM_CHAR, (WPARAM)c, (LPARAM)(lp & 0xffff), d->native ? ke : nullptr);
            if (!*alive) return true;
        }
    }
    return true;
}

bool WndEventFilter::InputMethodEvent(QInputMethodEvent* im) {
    if (wnd->d->native) return platform::NativeInputMethodEvent(wnd, im);
    platform::InputMethodEvent(wnd, im->preeditString(), im->commitString());
    return true;
}

bool WndEventFilter::FocusInEvent() {
    if (::GetFocus() != wnd->m_hWnd) SetFocusWnd(wnd);
    return false;
}

// A native control paints itself inside WM_PAINT's default; what its handlers draw with a
// window DC (WM_NCPAINT first, then after the default painting) lies over it. The layer's
// own windows paint in their widget's paint event.
bool WndEventFilter::PaintEvent(QPaintEvent* pe) {
    WndPrivate* d = wnd->d.get();
    if (!d->native) return false;
    auto alive = d->alive;
    NativeColors(wnd);
    if (!*alive) return true;
    d->EnsureBuffer(d->widget->size());
    d->buffer->End();
    d->buffer->image.fill(0);
    d->inPaint = true;
    d->paintRegion = pe->region();
    Dispatch(wnd, WM_NCPAINT, 1, 0);
    if (!*alive) return true;
    Dispatch(wnd, WM_PAINT, 0, 0, pe);
    if (!*alive) return true;
    d->inPaint = false;
    if (!d->widget || !d->buffer) return true;
    d->buffer->End();
    QPainter p(d->widget);
    p.drawImage(0, 0, d->buffer->image);
    return true;
}

void WndEventFilter::InvalidateResized(const QSize& now, const QSize& old) {
    WndPrivate* d = wnd->d.get();
    const QRect area(QPoint(0, 0), now);
    const UINT cs = d->cls ? (UINT)d->cls->style : (CS_HREDRAW | CS_VREDRAW);
    const bool whole = !old.isValid() || ((cs & CS_HREDRAW) && old.width() != now.width()) ||
                       ((cs & CS_VREDRAW) && old.height() != now.height());
    const QRegion uncovered =
        whole ? QRegion(area) : QRegion(area) - QRegion(QRect(QPoint(0, 0), old));
    if (!uncovered.isEmpty()) {
        d->invalid += uncovered;
        d->erase = true;
    }
}

bool WndEventFilter::ResizeEvent(QResizeEvent* re) {
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    if (d->native) {
        NativeNcCalc(wnd);
        if (!*alive) return true;
    } else {
        // A window that never drew has no buffer yet; the first paint or DC makes it at the
        // size of that moment (sizing at start-up costs nothing then).
        if (d->buffer) d->EnsureBuffer(re->size());
        InvalidateResized(re->size(), re->oldSize());
    }
    SendPosChanged(wnd);
    if (!*alive || !d->widget) return true;
    const UINT kind = d->widget->isMaximized()   ? SIZE_MAXIMIZED
                      : d->widget->isMinimized() ? SIZE_MINIMIZED
                                                 : SIZE_RESTORED;
    // the client size: less the scroll bars and the insets of a native control
    const QSize client = re->size().shrunkBy(d->ncMargins).expandedTo(QSize(0, 0));
    Dispatch(wnd, WM_SIZE, kind, MAKELPARAM(client.width(), client.height()));
    return false;
}

bool WndEventFilter::MoveEvent() {
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    if (d->widget->isWindow()) {
        // the frame has moved already: the rectangle carried is where it is now
        RECT rc;
        wnd->GetWindowRect(&rc);
        Dispatch(wnd, WM_MOVING, 0, (LPARAM)&rc);
        if (!*alive || !d->widget) return true;
    }
    SendPosChanged(wnd);
    if (!*alive || !d->widget) return true;
    const QPoint p = d->widget->pos();
    Dispatch(wnd, WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
    return false;
}

bool WndEventFilter::CloseEvent(QEvent* e) {
    e->ignore();
    // The window system's request to close a window that a modal run covers (the window
    // manager's close button or Alt+F4, a task bar's close) is held as a click there is: the
    // dialog comes forward and what was typed into it stays. The program's own closes are
    // not the window system's and go on: a signal posts WM_CLOSE, and the end of the desktop
    // session closes each window through the toolkit.
    if (e->spontaneous() && InputHeldByModal(wnd->d->widget)) {
        ActivateInnermostModal();
        return true;
    }
    Dispatch(wnd, WM_CLOSE, 0, 0);
    return true;
}

bool WndEventFilter::ActivateEvent(bool active) {
    Dispatch(wnd, WM_ACTIVATE, active ? 1 : 0, 0);
    return false;
}

}  // namespace platform

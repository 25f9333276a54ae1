// Synthetic input through the application's own delivery path.
#include "platform/Input.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>
#include <optional>

#include "platform/PlatformPrivate.h"

// The toolkit's window-system entry, as the platform plugins hand it their events: exported
// by the toolkit, its declarations are in headers it does not install (its test library
// declares the first two itself).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers mods, const QString& text, bool autorep,
                                    ushort count);
class Q_GUI_EXPORT QWindowSystemInterface {
public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers mods,
                                 Qt::ScrollPhase phase, Qt::MouseEventSource source);
    static bool flushWindowSystemEvents(QEventLoop::ProcessEventsFlags flags);
    struct SynchronousDelivery {};
    template <typename Delivery>
    static bool handleCloseEvent(QWindow* window);
};
QT_END_NAMESPACE

namespace platform {
namespace {
Qt::MouseButtons g_down;
Qt::KeyboardModifiers Mods(UINT keys) {
    Qt::KeyboardModifiers m;
    if (keys & MK_SHIFT) m |= Qt::ShiftModifier;
    if (keys & MK_CONTROL) m |= Qt::ControlModifier;
    if (keys & 0x20) m |= Qt::AltModifier;
    return m;
}

// The focus a press of the user's gives before anything sees it (the toolkit does it only for
// the window system's events): the innermost enabled widget under the point that takes focus
// by click, up to its window, unless one on the way has it already.
void GiveClickFocus(QWidget* w, QPoint local) {
    for (QWidget* f = w; f; f = f->parentWidget()) {
        QWidget* proxy = f;
        while (proxy->focusProxy()) proxy = proxy->focusProxy();
        const bool takes = (f->focusPolicy() & Qt::ClickFocus) && (proxy->focusPolicy() & Qt::ClickFocus);
        if (f->isEnabled() && f->rect().contains(local) && takes) {
            f->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (f->isWindow() || proxy->hasFocus()) return;
        local += f->pos();
    }
}
}  // namespace

void InjectMouse(CWnd* wnd, UINT msg, int x, int y, UINT keys, int wheelDelta) {
    if (!wnd || !wnd->d || !wnd->d->widget) return;
    QWidget* w = wnd->d->widget;
    QPointF local(x + wnd->d->ncMargins.left(), y + wnd->d->ncMargins.top());
    QPointF global = w->mapToGlobal(local.toPoint());
    // the event goes to the innermost widget under the point that is part of this window,
    // as the user's would (a native control's viewport, a window's scroll bar); a child
    // window there does not get it
    if (QWidget* inner = w->childAt(local.toPoint());
        inner && !inner->isWindow() && WndFromWidget(inner) == wnd) {
        local = inner->mapFrom(w, local.toPoint());
        w = inner;
    }
    Qt::MouseButton b = Qt::NoButton;
    QEvent::Type t = QEvent::MouseMove;
    switch (msg) {
        case WM_LBUTTONDOWN:
            t = QEvent::MouseButtonPress;
            b = Qt::LeftButton;
            g_down |= b;
            break;
        case WM_LBUTTONUP:
            t = QEvent::MouseButtonRelease;
            b = Qt::LeftButton;
            g_down &= ~b;
            break;
        case WM_LBUTTONDBLCLK:
            t = QEvent::MouseButtonDblClick;
            b = Qt::LeftButton;
            g_down |= b;
            break;
        case WM_RBUTTONDOWN:
            t = QEvent::MouseButtonPress;
            b = Qt::RightButton;
            g_down |= b;
            break;
        case WM_RBUTTONUP:
            t = QEvent::MouseButtonRelease;
            b = Qt::RightButton;
            g_down &= ~b;
            break;
        case WM_MOUSEWHEEL: {
            QWheelEvent we(local, global, QPoint(), QPoint(0, wheelDelta), g_down, Mods(keys),
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &we);
            return;
        }
        default:
            break;
    }
    // (a window a modal run covers takes neither the press nor the focus)
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && !InputHeldByModal(w))
        GiveClickFocus(w, local.toPoint());
    QPointer<QWidget> alive = w;
    if (!alive) return;
    QMouseEvent me(t, local, global, b, g_down, Mods(keys));
    QApplication::sendEvent(w, &me);
}

void MovePointer(int x, int y) { QCursor::setPos(x, y); }

void InjectMouseLeave(CWnd* wnd) {
    if (!wnd || !wnd->d || !wnd->d->widget) return;
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(wnd->d->widget, &e);
}

namespace {
Qt::KeyboardModifiers KeyMods(UINT vk, UINT modifiers) {
    Qt::KeyboardModifiers m = Mods(modifiers);
    // the keypad's keys come with the toolkit's keypad mark, as the user's do
    if ((vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) || (vk >= VK_MULTIPLY && vk <= VK_DIVIDE))
        m |= Qt::KeypadModifier;
    return m;
}
}  // namespace

void InjectKey(UINT vk, const std::string& text, UINT modifiers, bool autoRepeat, CWnd* wnd) {
    QPointer<QWidget> w;
    // A message box or file dialog over the program's windows has the keyboard: the key is
    // its, as the user's would be.
    if (QWidget* focus = QApplication::focusWidget(); !wnd && focus && IsForeignOwnedWindow(focus->window())) {
        w = focus;
    } else {
        if (!wnd) wnd = CWnd::GetFocus();
        if (!wnd || !wnd->d || !wnd->d->widget) return;
        w = wnd->d->widget.data();
    }
    const int key = VkToQtKey(vk);
    const Qt::KeyboardModifiers m = KeyMods(vk, modifiers);
    QString t = QString::fromUtf8(text.c_str());
    NewKeyDelivery();
    QKeyEvent press(QEvent::KeyPress, key, m, t, autoRepeat);
    QApplication::sendEvent(w, &press);
    if (!autoRepeat && w) {
        NewKeyDelivery();
        QKeyEvent release(QEvent::KeyRelease, key, m, t, false);
        QApplication::sendEvent(w, &release);
    }
}

bool InjectSystemKey(UINT vk, const std::string& text, UINT modifiers) {
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->windowHandle()) return false;
    QPointer<QWindow> window = active->windowHandle();
    const int key = VkToQtKey(vk);
    const Qt::KeyboardModifiers m = KeyMods(vk, modifiers);
    const QString t = QString::fromUtf8(text.c_str());
    // The press and the release lie in one place, one after the other, as the system's do.
    std::optional<QKeyEvent> event;
    event.emplace(QEvent::KeyPress, key, m, t);
    QApplication::sendEvent(window, &*event);
    event.reset();
    if (!window) return true;
    event.emplace(QEvent::KeyRelease, key, m, t);
    QApplication::sendEvent(window, &*event);
    return true;
}

namespace {
// The window system's view of the buttons, and its clock: presses a double-click interval
// apart, unless a double-click is asked for.
Qt::MouseButtons g_systemButtons;
int g_systemTime = 0;
}  // namespace

bool DeliverSystemMouse(CWnd* wnd, UINT msg, int x, int y, UINT keys, int wheelDelta) {
    if (!wnd || !wnd->d || !wnd->d->widget) return false;
    QWidget* w = wnd->d->widget;
    QWidget* top = w->window();
    QPointer<QWindow> window = top->windowHandle();
    if (!window) return false;
    const QPoint local =
        w->mapTo(top, QPoint(x + wnd->d->ncMargins.left(), y + wnd->d->ncMargins.top()));
    const QPointF global = top->mapToGlobal(local);
    const Qt::KeyboardModifiers mods = Mods(keys);
    if (msg == WM_MOUSEWHEEL) {
        QWindowSystemInterface::handleWheelEvent(window, local, global, QPoint(),
                                                 QPoint(0, wheelDelta), mods, Qt::NoScrollPhase,
                                                 Qt::MouseEventNotSynthesized);
        QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents);
        return true;
    }
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    Qt::MouseButton b = Qt::NoButton;
    QEvent::Type t = QEvent::MouseMove;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            b = Qt::LeftButton;
            t = QEvent::MouseButtonPress;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            b = Qt::RightButton;
            t = QEvent::MouseButtonPress;
            break;
        case WM_LBUTTONUP:
            b = Qt::LeftButton;
            t = QEvent::MouseButtonRelease;
            break;
        case WM_RBUTTONUP:
            b = Qt::RightButton;
            t = QEvent::MouseButtonRelease;
            break;
        default:
            break;
    }
    const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
    g_systemTime += t == QEvent::MouseButtonPress && !dbl ? apart : 1;
    if (t == QEvent::MouseButtonPress)
        g_systemButtons |= b;
    else if (t == QEvent::MouseButtonRelease)
        g_systemButtons &= ~b;
    qt_handleMouseEvent(window, local, global, g_systemButtons, b, t, mods, g_systemTime);
    return true;
}

bool DeliverSystemKey(CWnd* wnd, UINT vk, const std::string& text, UINT modifiers) {
    if (!wnd || !wnd->d || !wnd->d->widget) return false;
    QPointer<QWindow> window = wnd->d->widget->window()->windowHandle();
    if (!window) return false;
    const int key = VkToQtKey(vk);
    const Qt::KeyboardModifiers m = KeyMods(vk, modifiers);
    const QString t = QString::fromUtf8(text.c_str());
    qt_handleKeyEvent(window, QEvent::KeyPress, key, m, t, false, 1);
    if (window) qt_handleKeyEvent(window, QEvent::KeyRelease, key, m, t, false, 1);
    return true;
}

bool DeliverSystemClose(CWnd* wnd) {
    QWidget* top = nullptr;
    if (wnd) {
        if (!wnd->d || !wnd->d->widget) return false;
        top = wnd->d->widget->window();
    } else {
        top = QApplication::activeWindow();
    }
    QWindow* window = top ? top->windowHandle() : nullptr;
    if (!window) return false;
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window);
    return true;
}

void InjectInputMethod(const std::string& preedit, const std::string& commit, CWnd* wnd) {
    if (!wnd) wnd = CWnd::GetFocus();
    if (!wnd || !wnd->d || !wnd->d->widget) return;
    QInputMethodEvent e(ToQ(preedit), {});
    e.setCommitString(ToQ(commit));
    QApplication::sendEvent(wnd->d->widget, &e);
}

void InjectText(const std::string& text, CWnd* wnd) {
    for (char32_t c : QString::fromUtf8(text.c_str()).toUcs4()) {
        QString s = QString::fromUcs4(&c, 1);
        UINT vk = 0;
        if (c < 128 && isalpha((int)c))
            vk = (UINT)toupper((int)c);
        else if (c >= '0' && c <= '9')
            vk = (UINT)c;
        else if (c == ' ')
            vk = VK_SPACE;
        InjectKey(vk, FromQ(s), 0, false, wnd);
    }
}
}  // namespace platform

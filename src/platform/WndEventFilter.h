#pragma once
// The translation of a window's widget events into the window's messages: one handler per
// kind of event, named after it.
#include <QObject>

#include "platform/PlatformPrivate.h"

class QCloseEvent;
class QInputMethodEvent;
class QMouseEvent;
class QMoveEvent;
class QPaintEvent;
class QResizeEvent;
class QWheelEvent;

namespace platform {

class WndEventFilter : public QObject {
public:
    explicit WndEventFilter(CWnd* w) : wnd(w) {}
    CWnd* wnd;  // null once the window is gone
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // Each returns whether the event was taken (the widget does not see it then).
    bool MouseMoveEvent(QMouseEvent* me);
    bool MousePressEvent(QMouseEvent* me);
    bool MouseReleaseEvent(QMouseEvent* me);
    bool MouseDoubleClickEvent(QMouseEvent* me);
    bool WheelEvent(QWheelEvent* we);
    bool LeaveEvent();
    bool KeyEvent(QKeyEvent* ke);
    bool InputMethodEvent(QInputMethodEvent* im);
    bool FocusInEvent();
    bool PaintEvent(QPaintEvent* pe);
    bool ResizeEvent(QResizeEvent* re);
    bool MoveEvent();
    bool CloseEvent(QEvent* e);
    bool ActivateEvent(bool active);
    // a button's press, release or double-click as its message at the pointer
    bool ButtonMessage(UINT msg, QMouseEvent* me);
    // what a resize leaves to paint again: all of the window, or with neither redraw style
    // what it uncovered
    void InvalidateResized(const QSize& now, const QSize& old);
};

}  // namespace platform

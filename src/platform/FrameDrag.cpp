// Moving and sizing top-level windows that have no system frame: their own sizing edges,
// and the move or resize itself where the window system cannot do it.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "platform/PlatformPrivate.h"

namespace platform {

namespace {

// Follows the pointer until the left button goes up, moving (edges 0) or sizing the window
// from the edges given. It watches the whole application's mouse: while the button is
// held the pointer may be over any of the window's children, or beyond the window.
class FrameDrag : public QObject {
public:
    FrameDrag(QWidget* top, int edges, QPoint start)
        : m_top(top), m_edges(edges), m_start(start), m_from(top->geometry()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    static QPointer<FrameDrag>& Current() {
        static QPointer<FrameDrag> current;
        return current;
    }
    void Finish() {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (!m_top) {
            Finish();
            return false;
        }
        if (e->type() == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton)) {
            Finish();  // the release went elsewhere
            return false;
        }
        if (e->type() == QEvent::MouseButtonRelease && me->button() != Qt::LeftButton) return true;
        Follow(me->globalPosition().toPoint());
        if (e->type() == QEvent::MouseButtonRelease) Finish();
        return true;
    }

private:
    void Follow(QPoint at) {
        const QPoint delta = at - m_start;
        if (m_edges == 0) {
            m_top->move(m_from.topLeft() + delta);
            return;
        }
        const QSize least = m_top->minimumSize(), most = m_top->maximumSize();
        QRect r = m_from;
        if (m_edges & (Qt::LeftEdge | Qt::RightEdge)) {
            const int w = std::clamp(m_from.width() + ((m_edges & Qt::LeftEdge) ? -delta.x() : delta.x()),
                                     std::max(1, least.width()), most.width());
            if (m_edges & Qt::LeftEdge) r.setLeft(m_from.right() + 1 - w);
            else r.setWidth(w);
        }
        if (m_edges & (Qt::TopEdge | Qt::BottomEdge)) {
            const int h = std::clamp(m_from.height() + ((m_edges & Qt::TopEdge) ? -delta.y() : delta.y()),
                                     std::max(1, least.height()), most.height());
            if (m_edges & Qt::TopEdge) r.setTop(m_from.bottom() + 1 - h);
            else r.setHeight(h);
        }
        m_top->setGeometry(r);
    }

    QPointer<QWidget> m_top;
    int m_edges;
    QPoint m_start;
    QRect m_from;
};

}  // namespace

bool SizesByOwnEdges(const CWnd* top) {
    if (!top || !top->d) return false;
    const WndPrivate* d = top->d.get();
    const QWidget* w = d->widget;
    return w && w->isWindow() && !d->native && !d->menuPopup && !(d->style & WS_CHILD) &&
           !(d->style & WS_CAPTION) && (d->style & WS_THICKFRAME) &&
           !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

LRESULT OwnSizingHit(const CWnd* top, QPoint global) {
    if (!SizesByOwnEdges(top)) return HTNOWHERE;
    const QRect r(top->d->widget->mapToGlobal(QPoint(0, 0)), top->d->widget->size());
    if (!r.contains(global)) return HTNOWHERE;
    // the corners take a longer stretch of both edges, as the system's do
    const bool left = global.x() < r.left() + kSizingBand, right = global.x() > r.right() - kSizingBand;
    const bool top_ = global.y() < r.top() + kSizingBand, bottom = global.y() > r.bottom() - kSizingBand;
    const bool nearLeft = global.x() < r.left() + kSizingCorner, nearRight = global.x() > r.right() - kSizingCorner;
    const bool nearTop = global.y() < r.top() + kSizingCorner, nearBottom = global.y() > r.bottom() - kSizingCorner;
    if ((top_ && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top_ && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top_) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTNOWHERE;
}

Qt::CursorShape SizingCursor(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return Qt::SizeHorCursor;
        case HTTOP:
        case HTBOTTOM:
            return Qt::SizeVerCursor;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return Qt::SizeFDiagCursor;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            return Qt::SizeBDiagCursor;
        default:
            return Qt::ArrowCursor;
    }
}

void MoveOrSizeFrame(CWnd* wnd, LRESULT hit, QPoint at) {
    QWidget* top = wnd && wnd->d->widget ? wnd->d->widget->window() : nullptr;
    if (!top) return;
    const int edges = HitTestToResizeEdges(hit);
    if (hit != HTCAPTION && !edges) return;
    if (top->isMaximized() || top->isFullScreen()) return;  // a maximised window stays put
    top->winId();
    QWindow* win = top->windowHandle();
    if (win && (hit == HTCAPTION ? win->startSystemMove() : win->startSystemResize(Qt::Edges(edges))))
        return;
    // No window manager that moves windows for us: the layer follows the pointer itself.
    if (FrameDrag::Current()) FrameDrag::Current()->Finish();
    FrameDrag::Current() = new FrameDrag(top, hit == HTCAPTION ? 0 : edges, at);
}

}  // namespace platform

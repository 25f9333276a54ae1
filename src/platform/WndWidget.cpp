// The widget that shows a window's back buffer (see WndWidget.h).
#include "platform/WndWidget.h"

#include <QPaintEvent>

namespace platform {

WndWidget::WndWidget(CWnd* w, QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f), wnd(w) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void WndWidget::paintEvent(QPaintEvent* e) {
    if (!wnd || !wnd->d) return;
    WndPrivate* d = wnd->d.get();
    if (!d->buffer || d->buffer->Ratio() != devicePixelRatioF()) d->EnsureBuffer(size());
    if (!d->invalid.isEmpty()) {
        auto alive = d->alive;
        d->BeginPaintMessage();
        Dispatch(wnd, WM_PAINT, 0, 0);
        if (!*alive) return;
        d->EndPaintMessage();
    }
    QPainter p(this);
    if (!d->layered.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect(), d->layered, e->rect());
        return;
    }
    if (!d->buffer) return;
    if (d->colorKeyOn) {
        QImage part = d->buffer->image.copy(d->buffer->Device(e->rect()).toRect())
                          .convertToFormat(QImage::Format_ARGB32);
        part.setDevicePixelRatio(d->buffer->Ratio());
        const QRgb key = ToQColor(d->colorKey).rgb() & 0xffffff;
        for (int y = 0; y < part.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((line[x] & 0xffffff) == key) line[x] = 0;
        }
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), part);
    } else {
        // device pixels to device pixels: nothing is scaled
        p.drawImage(QRectF(e->rect()), d->buffer->image, d->buffer->Device(e->rect()));
    }
    PaintCaret(wnd, p);
}

QVariant WndWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (wnd && wnd->d && (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)) {
        QRect r;
        if (ImeCursorRect(wnd, r)) return r;
    }
    if (query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(query);
}

}  // namespace platform

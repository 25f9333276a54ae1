// The widget that shows a window's back buffer (see WndWidget.h).
#include "platform/WndWidget.h"

#include <QPaintEvent>

#include <cmath>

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
    // Only the rectangles of the dirty region are copied: a crosshair's few thin lines
    // would otherwise copy the whole rectangle around them, and a copy that large is split
    // over the toolkit's worker threads, whose hand-overs cost more than the pixels. On a
    // fractional device-pixel ratio the rectangles' edges fall inside device pixels, which
    // two neighbouring copies would each round their own way: there it is one rectangle.
    const qreal ratio = devicePixelRatioF();
    const QRegion region = ratio == std::floor(ratio) ? e->region() : QRegion(e->rect());
    QPainter p(this);
    if (!d->layered.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) p.drawImage(r, d->layered, r);
        return;
    }
    if (!d->buffer) return;
    if (d->colorKeyOn) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QRgb key = ToQColor(d->colorKey).rgb() & 0xffffff;
        for (const QRect& r : region) {
            QImage part = d->buffer->image.copy(d->buffer->Device(r).toRect())
                              .convertToFormat(QImage::Format_ARGB32);
            part.setDevicePixelRatio(d->buffer->Ratio());
            for (int y = 0; y < part.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y));
                for (int x = 0; x < part.width(); ++x)
                    if ((line[x] & 0xffffff) == key) line[x] = 0;
            }
            p.drawImage(r.topLeft(), part);
        }
    } else {
        // device pixels to device pixels: nothing is scaled
        for (const QRect& r : region)
            p.drawImage(QRectF(r), d->buffer->image, d->buffer->Device(r));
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

// The widget that shows a window's back buffer (see WndWidget.h).
#include "platform/WndWidget.h"

#include <QPaintEvent>

#include <cmath>
#include <cstring>

#include <QBackingStore>
#include <QPaintEngine>
#include <QWindow>

namespace platform {

WndWidget::WndWidget(CWnd* w, QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f), wnd(w) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

namespace {

// The rectangles of region (logical, `at` being where the source's top left is) copied row
// by row from an opaque 32-bit source into a 32-bit image whose device pixels start at
// `offset`, at the source's whole device-pixel ratio. False where the formats or the ratio
// do not allow it.
bool CopyRows(QImage& dst, QPoint offset, const QImage& src, const QRegion& region, QPoint at) {
    const QImage::Format f = dst.format();
    const qreal ratio = src.devicePixelRatio();
    if (src.format() != QImage::Format_RGB32 ||
        (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) || !dst.isDetached() ||
        ratio != std::floor(ratio))
        return false;
    const int k = int(ratio), dx = offset.x(), dy = offset.y();
    const QRect srcBounds = src.rect(), dstBounds = dst.rect();
    uchar* dstBits = dst.bits();
    const uchar* srcBits = src.constBits();
    const qsizetype dstStride = dst.bytesPerLine(), srcStride = src.bytesPerLine();
    for (const QRect& piece : region) {
        const QRect r = piece.translated(-at);  // in the source
        const QRect from = QRect(r.x() * k, r.y() * k, r.width() * k, r.height() * k) & srcBounds;
        const QRect to = from.translated(dx + at.x() * k, dy + at.y() * k) & dstBounds;
        if (to.isEmpty()) continue;
        const QPoint in = to.topLeft() - QPoint(dx + at.x() * k, dy + at.y() * k);  // in the source
        for (int y = 0; y < to.height(); ++y)
            std::memcpy(dstBits + qsizetype(to.y() + y) * dstStride + qsizetype(to.x()) * 4,
                        srcBits + qsizetype(in.y() + y) * srcStride + qsizetype(in.x()) * 4,
                        size_t(to.width()) * 4);
    }
    return true;
}

// Copies the rectangles of an opaque back buffer straight into the image the widget's
// painter paints on, where that is a 32-bit image reached through a whole-pixel translation
// and scale: what drawing the buffer there gives, pixel for pixel, without the toolkit's
// span machinery, which hands a tall, thin rectangle (a crosshair's line, a pane's edge) to
// its worker threads row by row. `at` is where the source's top left shows, in the widget.
// False where the painter's device is anything else.
bool CopyStraight(QPainter& p, const QImage& src, const QRegion& region, QPoint at = QPoint(0, 0)) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || p.opacity() != 1.0) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QTransform t = p.deviceTransform();
    const qreal ratio = src.devicePixelRatio();
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    return CopyRows(*static_cast<QImage*>(device), QPoint(int(t.dx()), int(t.dy())), src, region, at);
}

// The window's overlays over what was just shown of region.
void PaintOverlays(QPainter& p, const WndPrivate& d, const QRegion& region) {
    for (const WndPrivate::Overlay& o : d.overlays) {
        const QRegion part = region.intersected(o.at);
        if (part.isEmpty() || !o.picture) continue;
        if (CopyStraight(p, o.picture->image, part, o.at.topLeft())) continue;
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setClipRegion(part);
        p.drawImage(QRectF(o.at), o.picture->image);
        p.restore();
    }
}

}  // namespace

bool ShowBufferNow(WndPrivate& d, const QRegion& region) {
    QWidget* w = d.widget;
    if (!w || !w->isWindow() || !d.buffer || !d.layered.isNull() || d.colorKeyOn || !d.overlays.empty() ||
        !d.invalid.isEmpty() || CaretShownIn(d.q))
        return false;
    const qreal ratio = w->devicePixelRatioF();
    if (ratio != std::floor(ratio) || d.buffer->Ratio() != ratio) return false;
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && c->isVisible() && region.intersects(c->geometry()))
            return false;
    QBackingStore* store = w->backingStore();
    QWindow* win = w->windowHandle();
    if (!store || !win || store->size() != w->size()) return false;
    store->beginPaint(region);
    QPaintDevice* device = store->paintDevice();
    bool copied = false;
    if (device && device->devType() == QInternal::Image) {
        QImage& image = *static_cast<QImage*>(device);
        copied = image.devicePixelRatio() == ratio && CopyRows(image, QPoint(0, 0), d.buffer->image, region, QPoint(0, 0));
    }
    if (!copied && device) {
        QPainter p(device);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) p.drawImage(QRectF(r), d.buffer->image, d.buffer->Device(r));
    }
    store->endPaint();
    store->flush(region, win);
    return true;
}

void WndWidget::paintEvent(QPaintEvent* e) {
    if (!wnd || !wnd->d) return;
    WndPrivate* d = wnd->d.get();
    // the toolkit's dirty region is painted now: what is drawn from here on is handed over
    d->Painted();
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
    } else if (!CopyStraight(p, d->buffer->image, region)) {
        // device pixels to device pixels: nothing is scaled
        for (const QRect& r : region)
            p.drawImage(QRectF(r), d->buffer->image, d->buffer->Device(r));
    }
    PaintOverlays(p, *d, region);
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

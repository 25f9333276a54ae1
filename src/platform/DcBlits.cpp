// Blits between device contexts and gradient fills.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PlatformPrivate.h"

using namespace platform;

static QPainter::CompositionMode BltMode(DWORD rop, bool& fill, QColor& fillColor, bool& valid) {
    fill = false;
    valid = true;
    switch (rop) {
        case SRCCOPY:
            return QPainter::CompositionMode_Source;
        case SRCAND:
            return QPainter::RasterOp_SourceAndDestination;
        case SRCPAINT:
            return QPainter::RasterOp_SourceOrDestination;
        case SRCINVERT:
            return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY:
            return QPainter::RasterOp_NotSource;
        case DSTINVERT:
            fill = true;
            fillColor = Qt::black;
            return QPainter::RasterOp_NotDestination;
        case BLACKNESS:
            fill = true;
            fillColor = Qt::black;
            return QPainter::CompositionMode_Source;
        case WHITENESS:
            fill = true;
            fillColor = Qt::white;
            return QPainter::CompositionMode_Source;
        case PATCOPY:
            fill = true;
            return QPainter::CompositionMode_Source;
        default:
            valid = false;
            return QPainter::CompositionMode_Source;
    }
}

// A straight copy under a clip of many rectangles (a panel repainting a few of its items)
// is copied rectangle by rectangle, each under a clip of that rectangle alone: the toolkit
// copies such pieces as rows of memory, while under the whole clip it fills span after
// span and hands a tall copy to its worker threads, whose hand-overs cost more than the
// pixels. The pixels are the same either way. False where the copy is anything else.
static bool CopyByRectangles(DCState& dst, QPainter* p, const QRect& to, const DCState& src,
                             const QPoint& from, int ws, int hs, QPainter::CompositionMode mode) {
    if (mode != QPainter::CompositionMode_Source || !DrawingShortcuts()) return false;
    if (to.width() <= 0 || to.height() <= 0 || to.width() != ws || to.height() != hs) return false;
    const Surface& ssf = *src.surface;
    const qreal ratio = ssf.Ratio();
    if (ratio != dst.surface->Ratio() || ratio != std::floor(ratio) || !dst.Clipped()) return false;
    const QRegion clip = dst.EffectiveClip();
    if (clip.rectCount() <= 1) return false;
    const QRect target = to.translated(dst.org);  // in the image, as the clip is
    const QPoint shift = from + src.org - target.topLeft();
    p->resetTransform();
    for (const QRect& r : clip.intersected(target)) {
        p->setClipRect(r);
        p->drawImage(QRectF(r), ssf.image, ssf.Device(r.translated(shift)));
    }
    dst.ApplyClip(*p);
    return true;
}

// A straight copy between two images of one 32-bit format at one pixel per logical pixel,
// as rows of memory under the destination's clip: what the toolkit's copy writes, without
// setting its painter up, which is most of the cost of the small copies windows make from
// their memory contexts (a label composed off the window, a strip of a chart). The source
// rectangle must lie within the source image (past it the toolkit has rules of its own).
// False where the copy is anything else.
static bool CopyRows(DCState& dst, const QRect& to, const DCState& src, const QPoint& from) {
    if (!DrawingShortcuts() || !dst.surface || !src.surface || dst.surface == src.surface) return false;
    Surface& dsf = *dst.surface;
    const Surface& ssf = *src.surface;
    const QImage::Format f = dsf.image.format();
    if (dsf.Ratio() != 1.0 || ssf.Ratio() != 1.0 || ssf.image.format() != f ||
        (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) || !dsf.image.isDetached())
        return false;
    const QRect source(from + src.org, to.size());
    if (!ssf.image.rect().contains(source)) return false;
    const QRect target = to.translated(dst.org);
    const QPoint shift = source.topLeft() - target.topLeft();
    uchar* bits = dsf.image.bits();
    const uchar* sbits = ssf.image.constBits();
    const qsizetype stride = dsf.image.bytesPerLine(), sstride = ssf.image.bytesPerLine();
    ++dsf.version;
    for (const QRect& c : dst.ClipInImage().rects) {
        const QRect r = c & target;
        if (r.isEmpty()) continue;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(bits + qsizetype(y) * stride + qsizetype(r.left()) * 4,
                        sbits + qsizetype(y + shift.y()) * sstride + qsizetype(r.left() + shift.x()) * 4,
                        size_t(r.width()) * 4);
    }
    return true;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    if (rop == SRCCOPY && src && w > 0 && h > 0 && CopyRows(*d, QRect(x, y, w, h), *src->d, QPoint(xs, ys))) {
        d->MarkDirty(QRect(x, y, w, h).translated(d->org));
        return TRUE;
    }
    return StretchBlt(x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                     DWORD rop) {
    bool fill, valid;
    QColor fillColor;
    QPainter::CompositionMode mode = BltMode(rop, fill, fillColor, valid);
    if (!valid) return FALSE;
    QPainter* p = d->P();
    if (!p) return FALSE;
    QRect dst = QRect(x, y, w, h).normalized();
    p->setCompositionMode(mode);
    if (fill) {
        if (rop == PATCOPY)
            p->fillRect(dst, d->qbrush);
        else
            p->fillRect(dst, fillColor);
    } else {
        if (!src || !src->d->surface) {
            p->setCompositionMode(d->Composition());
            return FALSE;
        }
        const Surface& ssf = *src->d->surface;
        const QRectF sr = ssf.Device(QRect(xs, ys, ws, hs).translated(src->d->org));
        const QImage& simg = ssf.image;
        p->setRenderHint(QPainter::SmoothPixmapTransform, d->stretchMode == HALFTONE);
        if (src->d->surface == d->surface) {
            // overlapping source and destination: the source as it was before the blit
            QImage copy = simg.copy(sr.toRect());
            p->drawImage(QRectF(x, y, w, h), copy);
        } else if (!CopyByRectangles(*d, p, QRect(x, y, w, h), *src->d, QPoint(xs, ys), ws, hs, mode)) {
            p->drawImage(QRectF(x, y, w, h), simg, sr);
        }
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    p->setCompositionMode(d->Composition());
    d->MarkDirty(dst.translated(d->org));
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                         UINT transparent) {
    if (!src || !src->d->surface || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
    Surface& ssf = *src->d->surface;
    // the source with its key colour cleared, made once per source picture and key: the
    // same sprite drawn again and again is not copied each time
    const QRgb key = ToQColor(transparent).rgb() & 0xffffff;
    Surface::Keyed& k = ssf.keyed;
    if (k.image.isNull() || k.key != key || k.version != ssf.version ||
        k.cacheKey != ssf.image.cacheKey()) {
        k.image = ssf.image.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < k.image.height(); ++yy) {
            QRgb* line = reinterpret_cast<QRgb*>(k.image.scanLine(yy));
            for (int xx = 0; xx < k.image.width(); ++xx)
                if ((line[xx] & 0xffffff) == key) line[xx] = 0;
        }
        k.image.setDevicePixelRatio(ssf.Ratio());
        k.key = key;
        k.version = ssf.version;
        k.cacheKey = ssf.image.cacheKey();
    }
    QPainter* p = d->P();  // after the source was read: the source may be this surface
    if (!p) return FALSE;
    const QRectF sr = ssf.Device(QRect(xs, ys, ws, hs).translated(src->d->org));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(QRectF(x, y, w, h), k.image, sr);
    p->setCompositionMode(d->Composition());
    d->MarkDirty(QRect(x, y, w, h).translated(d->org));
    return TRUE;
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                     BLENDFUNCTION blend) {
    if (!src || !src->d->surface || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
    QPainter* p = d->P();
    if (!p) return FALSE;
    const Surface& ssf = *src->d->surface;
    const QRectF sr = ssf.Device(QRect(xs, ys, ws, hs).translated(src->d->org));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setOpacity(blend.SourceConstantAlpha / 255.0);
    // drawn straight from the source; a copy only where the source must be changed first
    // (its alpha to be ignored) or is the destination itself
    if (src->d->surface == d->surface || (!(blend.AlphaFormat & AC_SRC_ALPHA) &&
                                           ssf.image.hasAlphaChannel())) {
        QImage part = ssf.image.copy(sr.toRect());
        if (!(blend.AlphaFormat & AC_SRC_ALPHA)) part = part.convertToFormat(QImage::Format_RGB32);
        p->drawImage(QRectF(x, y, w, h), part);
    } else {
        p->drawImage(QRectF(x, y, w, h), ssf.image, sr);
    }
    p->setOpacity(1.0);
    p->setCompositionMode(d->Composition());
    d->MarkDirty(QRect(x, y, w, h).translated(d->org));
    return TRUE;
}

// Colour i of n steps is start + (end - start) * i / n, each channel from its 16-bit value.
BOOL CDC::GradientFill(TRIVERTEX* v, ULONG nv, void* mesh, ULONG nMesh, ULONG mode) {
    if (!v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
    QPainter* p = d->P();
    if (!p) return FALSE;
    auto* rects = static_cast<GRADIENT_RECT*>(mesh);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    for (ULONG m = 0; m < nMesh; ++m) {
        if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) continue;
        const TRIVERTEX& a = v[rects[m].UpperLeft];
        const TRIVERTEX& b = v[rects[m].LowerRight];
        QRect r = QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1)).normalized();
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        const TRIVERTEX& s = horizontal ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
        const TRIVERTEX& e = &s == &a ? b : a;
        int n = horizontal ? r.width() : r.height();
        for (int i = 0; i < n; ++i) {
            auto ch = [&](COLOR16 c0, COLOR16 c1) {
                return (int(c0) + (int(c1) - int(c0)) * i / n) >> 8;
            };
            QColor c(ch(s.Red, e.Red), ch(s.Green, e.Green), ch(s.Blue, e.Blue));
            if (horizontal)
                p->fillRect(QRect(r.left() + i, r.top(), 1, r.height()), c);
            else
                p->fillRect(QRect(r.left(), r.top() + i, r.width(), 1), c);
        }
        d->MarkDirty(r.translated(d->org));
    }
    p->setCompositionMode(d->Composition());
    return TRUE;
}

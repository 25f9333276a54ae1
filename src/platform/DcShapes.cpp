// Lines, shapes, fills and pixels of the device context.
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ArcStamps.h"
#include "platform/PolygonStamps.h"
#include "platform/PlatformPrivate.h"
#include "platform/TextWriter.h"
#include "platform/ThinLineWriter.h"

using namespace platform;

// the angle, counter-clockwise from the x axis in degrees, of the radial through (x, y)
static double RadialAngle(double cx, double cy, int x, int y) {
    double a = std::atan2(-(y - cy), x - cx) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint o(d->cur.x(), d->cur.y());
    d->cur = QPoint(x, y);
    return o;
}
CPoint CDC::GetCurrentPosition() const {
    return CPoint(d->cur.x(), d->cur.y());
}

// On a back buffer of device-pixel ratio above 1, a one-pixel pen must cover whole logical
// pixels (a cosmetic pen would draw one device pixel, off the logical pixel's middle): it is
// drawn one logical pixel wide along the pixel centres.
static bool ThinPenOnHiDpi(const DCState& s) {
    return s.qpen.style() != Qt::NoPen && s.qpen.width() == 0 && s.surface &&
           s.surface->Ratio() > 1.0;
}
static QPen LogicalPixelPen(const QPen& pen) {
    QPen q(pen);
    q.setWidth(1);
    return q;
}

BOOL CDC::LineTo(int x, int y) {
    QPoint from = d->cur;
    d->cur = QPoint(x, y);
    if (d->rop == R2_NOP || d->qpen.style() == Qt::NoPen || from == d->cur) return TRUE;
    QPainter* p = d->P();
    if (!p) return FALSE;
    d->Background(*p, &d->qpen, nullptr);
    if (ThinPenOnHiDpi(*d)) {
        // from the start pixel's leading edge to the end pixel's: the end point stays out
        p->setPen(LogicalPixelPen(d->qpen));
        const QPointF a(from), b(d->cur), dir = b - a;
        const qreal len = std::hypot(dir.x(), dir.y());
        const QPointF shift = QPointF(0.5, 0.5) - dir / len * 0.5;
        p->drawLine(QLineF(a + shift, b + shift));
    } else {
        p->setPen(d->qpen);
        p->drawLine(from, d->cur);
    }
    d->MarkDirty(QRect(from, d->cur)
                     .normalized()
                     .adjusted(-d->qpen.width() - 1, -d->qpen.width() - 1, d->qpen.width() + 1,
                               d->qpen.width() + 1)
                     .translated(d->org));
    return TRUE;
}

BOOL CDC::DrawSegments(const POINT* ends, int count, uint64_t stamp) {
    if (!ends || count < 0) return FALSE;
    if (count == 0 || d->rop == R2_NOP || d->qpen.style() == Qt::NoPen) return TRUE;
    if (!DrawingShortcuts() || ThinPenOnHiDpi(*d)) {
        const QPoint cur = d->cur;
        BOOL ok = TRUE;
        for (int i = 0; i < count; ++i) {
            MoveTo(ends[2 * i].x, ends[2 * i].y);
            ok = LineTo(ends[2 * i + 1].x, ends[2 * i + 1].y) && ok;
        }
        d->cur = cur;
        return ok;
    }
    if (!d->surface) return FALSE;
    // the painter is made ready only for lines left to it; an image no painter has begun
    // on yet may still share its pixels, so that one begins first
    if (!d->surface->painter.isActive()) d->P();
    ThinLineWriter writer(*d);
    ++d->surface->version;
    // a run drawn before is written again from what was kept of it
    if (!LineRuns::Draw(ends, count, stamp, writer)) {
        QPainter* p = nullptr;
        for (int i = 0; i < count; ++i) {
            const QPoint a(ends[2 * i].x, ends[2 * i].y), b(ends[2 * i + 1].x, ends[2 * i + 1].y);
            if (a == b) continue;
            // in order (the gaps of a dashed pen in opaque mode cover what lies under them),
            // and one stroke per line: a stroke of several lines carries the dash pattern and
            // the last pixel from one line to the next
            if (writer.Draw(a, b)) continue;
            if (!p) {
                p = d->P();
                d->Background(*p, &d->qpen, nullptr);
                p->setPen(d->qpen);
            }
            p->drawLine(a, b);
        }
    }
    if (d->wnd) {  // only a window's DC marks what it drew: the box of the lines of some length
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int i = 0; i < count; ++i) {
            const POINT &a = ends[2 * i], &b = ends[2 * i + 1];
            if (a.x == b.x && a.y == b.y) continue;
            left = std::min({left, int(a.x), int(b.x)});
            right = std::max({right, int(a.x), int(b.x)});
            top = std::min({top, int(a.y), int(b.y)});
            bottom = std::max({bottom, int(a.y), int(b.y)});
        }
        if (left <= right) {
            const int m = d->qpen.width() + 1;
            d->MarkDirty(QRect(QPoint(left, top), QPoint(right, bottom))
                             .adjusted(-m, -m, m, m)
                             .translated(d->org));
        }
    }
    return TRUE;
}

// Strokes one shape with the selected pen (and, when filled, fills it with the selected
// brush), then marks what it may have touched, with room for a wide pen.
template <class Draw>
static BOOL PaintShape(DCState& s, bool filled, const QRect& bounds, Draw draw) {
    QPainter* p = s.P();
    if (!p) return FALSE;
    s.Background(*p, &s.qpen, filled ? &s.qbrush : nullptr);
    if (ThinPenOnHiDpi(s)) {
        // the fill where it is, the outline along the pixel centres
        if (filled && s.qbrush.style() != Qt::NoBrush) {
            p->setPen(Qt::NoPen);
            p->setBrush(s.qbrush);
            draw(*p);
        }
        p->setPen(LogicalPixelPen(s.qpen));
        p->setBrush(Qt::NoBrush);
        p->translate(0.5, 0.5);
        draw(*p);
        p->translate(-0.5, -0.5);
    } else {
        p->setPen(s.qpen);
        if (filled) p->setBrush(s.qbrush);
        draw(*p);
    }
    s.MarkDirty(bounds.adjusted(-8, -8, 8, 8).translated(s.org));
    return TRUE;
}

BOOL CDC::Polyline(const POINT* pts, int n) {
    if (!pts || n < 2) return FALSE;
    if (d->rop == R2_NOP || d->qpen.style() == Qt::NoPen) return TRUE;
    QPolygon poly(n);
    for (int i = 0; i < n; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    return PaintShape(*d, false, poly.boundingRect(), [&](QPainter& p) { p.drawPolyline(poly); });
}

BOOL CDC::Polygon(const POINT* pts, int n) {
    if (!pts || n < 2) return FALSE;
    if (d->rop == R2_NOP) return TRUE;
    if (PolygonFromStamp(*d, pts, n)) return TRUE;
    QPolygon poly(n);
    for (int i = 0; i < n; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    const Qt::FillRule rule = d->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    return PaintShape(*d, true, poly.boundingRect(),
                      [&](QPainter& p) { p.drawPolygon(poly, rule); });
}

BOOL CDC::PolyPolygon(const POINT* pts, const int* counts, int polys) {
    if (!pts || !counts || polys <= 0) return FALSE;
    QPainterPath path;
    path.setFillRule(d->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    int k = 0;
    for (int i = 0; i < polys; ++i) {
        QPolygonF poly;
        for (int j = 0; j < counts[i]; ++j, ++k) poly << QPointF(pts[k].x, pts[k].y);
        if (!poly.isEmpty()) poly << poly.first();
        path.addPolygon(poly);
    }
    return PaintShape(*d, true, path.boundingRect().toAlignedRect(),
                      [&](QPainter& p) { p.drawPath(path); });
}

// GDI fills a shape's interior and frames it inside the half-open rectangle. Without a
// pen the filled area is one pixel smaller on the right and bottom, as it always was.
BOOL CDC::Rectangle(int l, int t, int r, int b) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (d->rop == R2_NOP || rc.Width() < 1 || rc.Height() < 1) return TRUE;
    // A one-pixel solid frame in its colour, over a solid fill or none, is four bands and
    // the inside, written straight into the image: the stroker cost a chart's drawing tools
    // (their value boxes come by the hundred) most of their repaint. Only a frame wholly in
    // the image: the toolkit leaves out the corner at the bottom right of one that is not.
    if (d->rop == R2_COPYPEN && d->qpen.style() == Qt::SolidLine && d->qpen.width() <= 1 &&
        d->qpen.color().alpha() == 255 &&
        d->qpen.brush().style() == Qt::SolidPattern &&
        (d->qbrush.style() == Qt::NoBrush ||
         (d->qbrush.style() == Qt::SolidPattern && d->qbrush.color().alpha() == 255)) &&
        rc.Width() > 2 && rc.Height() > 2 && d->surface &&
        d->surface->image.rect().contains(ToQRect(rc).translated(d->org))) {
        if (TextWriter writer(*d); writer) {
            const COLORREF pen = FromQRgb(d->qpen.color().rgb());
            const int w = rc.Width(), h = rc.Height();
            if (d->qbrush.style() == Qt::SolidPattern)
                writer.Fill(QRect(rc.left + 1, rc.top + 1, w - 2, h - 2), FromQRgb(d->qbrush.color().rgb()));
            writer.Fill(QRect(rc.left, rc.top, w, 1), pen);
            writer.Fill(QRect(rc.left, rc.bottom - 1, w, 1), pen);
            writer.Fill(QRect(rc.left, rc.top + 1, 1, h - 2), pen);
            writer.Fill(QRect(rc.right - 1, rc.top + 1, 1, h - 2), pen);
            d->MarkDirty(ToQRect(rc).translated(d->org));
            return TRUE;
        }
    }
    QPainter* p = d->P();
    if (!p) return FALSE;
    QRect inner(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1);
    const bool hasPen = d->qpen.style() != Qt::NoPen;
    d->Background(*p, &d->qpen, &d->qbrush);
    if (!hasPen) {
        if (d->qbrush.style() != Qt::NoBrush) p->fillRect(inner, d->qbrush);
    } else if (ThinPenOnHiDpi(*d)) {
        if (rc.Width() > 2 && rc.Height() > 2 && d->qbrush.style() != Qt::NoBrush)
            p->fillRect(QRect(rc.left + 1, rc.top + 1, rc.Width() - 2, rc.Height() - 2), d->qbrush);
        p->setPen(LogicalPixelPen(d->qpen));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(inner).translated(0.5, 0.5));
    } else if (d->rop == R2_COPYPEN || d->qbrush.style() == Qt::NoBrush) {
        p->setPen(d->qpen);
        p->setBrush(d->qbrush);
        p->drawRect(inner);
    } else {
        // other raster operations must touch each pixel once
        if (rc.Width() > 2 && rc.Height() > 2)
            p->fillRect(QRect(rc.left + 1, rc.top + 1, rc.Width() - 2, rc.Height() - 2), d->qbrush);
        p->setPen(d->qpen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(inner);
    }
    d->MarkDirty(ToQRect(rc).adjusted(-8, -8, 8, 8).translated(d->org));
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    return PaintShape(*d, true, ToQRect(rc), [&](QPainter& p) {
        p.drawRoundedRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), w / 2.0,
                          h / 2.0);
    });
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    return PaintShape(*d, true, ToQRect(rc), [&](QPainter& p) {
        p.drawEllipse(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    });
}

static bool ArcAngles(int l, int t, int r, int b, int x3, int y3, int x4, int y4, int& start16,
                      int& span16) {
    double cx = (double(l) + r) / 2.0, cy = (double(t) + b) / 2.0;  // far-off boxes: no int sum
    double a0 = RadialAngle(cx, cy, x3, y3), a1 = RadialAngle(cx, cy, x4, y4);
    double span = a1 - a0;
    if (span <= 0) span += 360.0;
    start16 = qRound(a0 * 16);
    span16 = qRound(span * 16);
    return true;
}

// Arc, pie and chord: the part of the ellipse in (l, t, r, b) from the ray through
// (x3, y3) counter-clockwise to the ray through (x4, y4); only the arc is not filled.
enum class ArcShape { Arc, Pie, Chord };
static BOOL PaintArc(DCState& s, ArcShape shape, int l, int t, int r, int b, int x3, int y3, int x4,
                     int y4) {
    int start, span;
    ArcAngles(l, t, r, b, x3, y3, x4, y4, start, span);
    if (shape == ArcShape::Arc && ArcFromStamp(s, l, t, r, b, start, span)) return TRUE;
    const QRect box(l, t, r - l - 1, b - t - 1);
    return PaintShape(s, shape != ArcShape::Arc, QRect(l, t, r - l, b - t).normalized(),
                      [&](QPainter& p) {
                          switch (shape) {
                              case ArcShape::Arc:
                                  p.drawArc(box, start, span);
                                  break;
                              case ArcShape::Pie:
                                  p.drawPie(box, start, span);
                                  break;
                              case ArcShape::Chord:
                                  p.drawChord(box, start, span);
                                  break;
                          }
                      });
}

BOOL CDC::Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
    return PaintArc(*d, ArcShape::Arc, l, t, r, b, x3, y3, x4, y4);
}
BOOL CDC::Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
    return PaintArc(*d, ArcShape::Pie, l, t, r, b, x3, y3, x4, y4);
}
BOOL CDC::Chord(int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
    return PaintArc(*d, ArcShape::Chord, l, t, r, b, x3, y3, x4, y4);
}

// Fills ignore the raster mode: they copy the brush, as pattern blits do.
void CDC::FillRect(LPCRECT rc, CBrush* brush) {
    if (!rc || !brush) return;
    QPainter* p = d->P();
    if (!p) return;
    CRect r(*rc);
    if (r.IsRectEmpty()) return;
    QBrush qb;
    switch (brush->m_style) {
        case BS_NULL:
            return;
        case BS_HATCHED:
            qb = QBrush(ToQColor(brush->m_color), HatchStyle(brush->m_hatch));
            break;
        case BS_PATTERN:
            if (!brush->m_pattern) return;
            qb = QBrush(brush->m_pattern->image);
            break;
        default:
            qb = QBrush(ToQColor(brush->m_color));
            break;
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    d->Background(*p, nullptr, &qb);
    p->fillRect(ToQRect(r), qb);
    p->setCompositionMode(d->Composition());
    d->MarkDirty(ToQRect(r).translated(d->org));
}
void CDC::FillSolidRect(LPCRECT rc, COLORREF c) {
    if (!rc) return;
    d->bk = c;
    d->Invalidate();
    CRect r(*rc);
    if (r.IsRectEmpty()) return;
    // An opaque colour stored in every pixel of the rectangle the clip lets through: what
    // the toolkit's fill writes, without setting the painter up for it (labels and their
    // backgrounds come by the hundred, each a few pixels)
    if (TextWriter writer(*d); writer) {
        writer.Fill(ToQRect(r), c);
        d->MarkDirty(ToQRect(r).translated(d->org));
        return;
    }
    QPainter* p = d->P();
    if (!p) return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(ToQRect(r), ToQColor(c));
    p->setCompositionMode(d->Composition());
    d->MarkDirty(ToQRect(r).translated(d->org));
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, c);
}
void CDC::FrameRect(LPCRECT rc, CBrush* brush) {
    if (!rc || !brush) return;
    CRect r(*rc);
    if (r.IsRectEmpty()) return;
    CRect e;
    e = CRect(r.left, r.top, r.right, r.top + 1);
    FillRect(&e, brush);
    e = CRect(r.left, r.bottom - 1, r.right, r.bottom);
    FillRect(&e, brush);
    e = CRect(r.left, r.top, r.left + 1, r.bottom);
    FillRect(&e, brush);
    e = CRect(r.right - 1, r.top, r.right, r.bottom);
    FillRect(&e, brush);
}
void CDC::Draw3dRect(LPCRECT rc, COLORREF tl, COLORREF br) {
    if (!rc) return;
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, tl, br);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
    COLORREF keep = d->bk;
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    FillSolidRect(x + cx, y, -1, cy, br);
    FillSolidRect(x, y + cy, cx, -1, br);
    d->bk = keep;
    d->Invalidate();
}
void CDC::InvertRect(LPCRECT rc) {
    if (!rc) return;
    QPainter* p = d->P();
    if (!p) return;
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(ToQRect(*rc), Qt::black);
    p->setCompositionMode(d->Composition());
    d->MarkDirty(ToQRect(*rc).translated(d->org));
}
BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush) {
    if (!rgn || !rgn->m_data || !brush) return FALSE;
    for (const QRect& r : rgn->m_data->region) {
        RECT rc = FromQRect(r);
        FillRect(&rc, brush);
    }
    return TRUE;
}
BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) {
    if (!rgn || !rgn->m_data || !brush) return FALSE;
    const QRegion& reg = rgn->m_data->region;
    QRegion inner = reg.intersected(reg.translated(w, 0))
                        .intersected(reg.translated(-w, 0))
                        .intersected(reg.translated(0, h))
                        .intersected(reg.translated(0, -h));
    CRgn frame;
    frame.m_data = std::make_unique<RegionData>();
    frame.m_data->region = reg.subtracted(inner);
    return FillRgn(&frame, brush);
}
BOOL CDC::InvertRgn(CRgn* rgn) {
    if (!rgn || !rgn->m_data) return FALSE;
    for (const QRect& r : rgn->m_data->region) {
        RECT rc = FromQRect(r);
        InvertRect(&rc);
    }
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    if (!d->surface) return CLR_INVALID;
    QPoint dp = QPoint(x, y) + d->org;
    Surface& sf = *d->surface;
    if (!QRect(QPoint(0, 0), sf.Size()).contains(dp)) return CLR_INVALID;
    if (d->Clipped() && !d->EffectiveClip().contains(dp)) return CLR_INVALID;
    // one logical pixel: ratio x ratio device pixels
    const QRect dev = sf.Device(QRect(dp, QSize(1, 1))).toAlignedRect() &
                      QRect(QPoint(0, 0), sf.image.size());
    ++sf.version;
    for (int yy = dev.top(); yy <= dev.bottom(); ++yy)
        for (int xx = dev.left(); xx <= dev.right(); ++xx)
            sf.image.setPixel(xx, yy, 0xff000000u | ToQColor(c).rgb());
    d->MarkDirty(QRect(dp, QSize(1, 1)));
    return c;
}
COLORREF CDC::GetPixel(int x, int y) const {
    if (!d->surface) return CLR_INVALID;
    QPoint dp = QPoint(x, y) + d->org;
    const Surface& sf = *d->surface;
    if (!QRect(QPoint(0, 0), sf.Size()).contains(dp)) return CLR_INVALID;
    const QPoint dev = sf.DevicePoint(dp);  // the top left device pixel of the logical one
    if (!sf.image.valid(dev)) return CLR_INVALID;
    return FromQRgb(sf.image.pixel(dev));
}

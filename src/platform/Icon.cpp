// Icons and DrawState.
#include "platform/IconPrivate.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/PlatformPrivate.h"
#include "platform/Resource.h"

using namespace platform;

namespace {
// The object an HICON points to; shared marks icons owned by LoadIcon's cache, which DestroyIcon
// leaves alive.
struct IconData {
    QImage image;  // premultiplied ARGB
    bool shared = false;
};
// Handles are checked against the live set, so a stale one is refused, never used.
std::mutex g_iconLock;
// A function-local static, so it exists before the first icon is registered; every read or change
// of it happens under g_iconLock.
std::set<IconData*>& LiveIcons() {
    static std::set<IconData*> live;
    return live;
}
// A handle is accepted only while it is in the live set, so null and already destroyed handles
// give nullptr instead of a dangling pointer.
IconData* Lookup(HICON h) {
    auto* p = reinterpret_cast<IconData*>(h);
    std::lock_guard<std::mutex> lock(g_iconLock);
    return p && LiveIcons().count(p) ? p : nullptr;
}
HICON Register(IconData* data) {
    std::lock_guard<std::mutex> lock(g_iconLock);
    LiveIcons().insert(data);
    return reinterpret_cast<HICON>(data);
}

const QColor kHighlight(0, 120, 215);
const QColor kShadow(128, 128, 128);

// The shape of an image as coverage: alpha where the pixel is dark enough to show in a
// one-colour rendering, nothing where it is light (the classic monochrome conversion
// drops light pixels).
QImage Shape(const QImage& image, QColor colour, bool dropLight) {
    // Works on unpremultiplied pixels so that qGray sees the real colour and not one darkened by
    // alpha; the result is premultiplied again to match the other images drawn here.
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            int a = qAlpha(in[x]);
            // With dropLight, a pixel of grey 200 gets alpha 0 and one of grey 100 keeps its
            // alpha, so only the darker parts of the picture form the shape.
            if (dropLight && qGray(in[x]) >= 192) a = 0;
            o[x] = qRgba(colour.red(), colour.green(), colour.blue(), a);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Icons keep the pixels of the picture they come from; a picture of ratio 2 (a resource's
// "@2x" variant, a strip cut from one) covers half its pixels in logical units.
QSize LogicalSize(const QImage& image) {
    // The pixel size divided by the ratio: a 32x32 picture of ratio 2 gives 16x16.
    return image.deviceIndependentSize().toSize();
}

// Draws with SourceOver, then puts back the context's own composition mode so later drawing is
// unaffected. The dirty rectangle is shifted by org into device coordinates. Returns false when
// the context has no painter.
bool Blit(CDC* dc, const QImage& image, const QRect& target) {
    QPainter* p = dc ? dc->d->P() : nullptr;
    if (!p) return false;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(target, image);
    p->setCompositionMode(dc->d->Composition());
    dc->d->MarkDirty(target.translated(dc->d->org));
    return true;
}
}  // namespace

namespace platform {
// Each call makes a new, non-shared icon holding its own copy of the pixels; it stays valid until
// DestroyIcon. A null image gives a null handle.
HICON MakeIcon(const QImage& image) {
    if (image.isNull()) return nullptr;
    auto* data = new IconData;
    data->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return Register(data);
}
// The pointer stays valid only until the icon is destroyed.
const QImage* IconImage(HICON icon) {
    IconData* data = Lookup(icon);
    return data ? &data->image : nullptr;
}
// Each pixel's colour becomes its grey value and its alpha is kept; the work is done
// unpremultiplied so the grey is not darkened by alpha.
QImage Saturated(const QImage& image) {
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(src.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
void DrawImageState(CDC* dc, const QImage& image, const QRect& target, UINT state,
                    QColor colour) {
    // Disabled draws a white shape one pixel down and right, then a grey shape over it, for an
    // embossed look. Monochrome uses the whole alpha as coverage, and union tints only where the
    // picture is opaque.
    if (state & DSS_DISABLED) {
        Blit(dc, Shape(image, Qt::white, true), target.translated(1, 1));
        Blit(dc, Shape(image, kShadow, true), target);
    } else if (state & DSS_MONO) {
        Blit(dc, Shape(image, colour, false), target);
    } else if (state & DSS_UNION) {
        QImage mixed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&mixed);
        // SourceAtop keeps the picture's alpha, so the half-opacity fill colours its opaque parts
        // and leaves the transparent ones clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.setOpacity(0.5);
        p.fillRect(mixed.rect(), colour);
        p.end();
        Blit(dc, mixed, target);
    } else {
        Blit(dc, image, target);
    }
}
}  // namespace platform

// Icons are cached per id and shared, so repeated calls return the same handle. The lock is
// released while the resource loads, so two threads may load the same id; the one that comes
// second discards its copy.
HICON LoadIcon(void*, UINT id) {
    static std::map<UINT, HICON> cache;
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        auto it = cache.find(id);
        if (it != cache.end()) return it->second;
    }
    QImage img;
    if (!LoadResourceImage("ICON", id, img)) return nullptr;
    auto* data = new IconData;
    data->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    data->shared = true;
    HICON h = Register(data);
    std::lock_guard<std::mutex> lock(g_iconLock);
    // When the id is already present, emplace leaves the map unchanged and it points at the
    // existing entry.
    auto [it, added] = cache.emplace(id, h);
    if (!added) {
        // another thread loaded it meanwhile: keep theirs
        LiveIcons().erase(data);
        delete data;
    }
    return it->second;
}

// When a mask colour is given, pixels whose RGB equals it become fully transparent whatever their
// alpha; only the low 24 bits are compared.
HICON CreateIconFromBitmap(CBitmap* bitmap, COLORREF mask) {
    if (!bitmap || !bitmap->m_surface) return nullptr;
    bitmap->m_surface->End();
    QImage img = bitmap->m_surface->image.convertToFormat(QImage::Format_ARGB32);
    if (mask != CLR_NONE) {
        const QRgb key = ToQColor(mask).rgb() & 0xffffff;
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xffffff) == key) line[x] = 0;
        }
    }
    return MakeIcon(img);
}

// The copy is a separate, non-shared icon even when the source came from LoadIcon, so it needs its
// own DestroyIcon.
HICON CopyIcon(HICON icon) {
    const QImage* img = IconImage(icon);
    return img ? MakeIcon(*img) : nullptr;
}

// Unknown handles give FALSE. A shared icon reports TRUE but is kept, because LoadIcon's cache
// still hands it out.
BOOL DestroyIcon(HICON icon) {
    auto* p = reinterpret_cast<IconData*>(icon);
    std::lock_guard<std::mutex> lock(g_iconLock);
    if (!p || !LiveIcons().count(p)) return FALSE;
    if (p->shared) return TRUE;
    LiveIcons().erase(p);
    delete p;
    return TRUE;
}

BOOL GetIconSize(HICON icon, SIZE* size) {
    const QImage* img = IconImage(icon);
    if (!img || !size) return FALSE;
    const QSize s = LogicalSize(*img);
    *size = SIZE{s.width(), s.height()};
    return TRUE;
}

// The coordinates are logical and are scaled to the top-left device pixel: at ratio 2, (3,5) reads
// device pixel (6,10). The colour is returned unpremultiplied. A point outside gives 0, the same
// value as a fully transparent black pixel.
ARGB GetIconPixel(HICON icon, int x, int y) {
    const QImage* img = IconImage(icon);
    if (!img || !QRect(QPoint(0, 0), LogicalSize(*img)).contains(x, y)) return 0;
    const qreal r = img->devicePixelRatio();
    const QPoint dev(int(x * r), int(y * r));
    if (!img->valid(dev)) return 0;
    const QRgb p = qUnpremultiply(img->pixel(dev));
    return (ARGB)p;
}

// Drawn at the icon's logical size, so a ratio-2 picture covers half its pixel count.
BOOL DrawIcon(CDC* dc, int x, int y, HICON icon) {
    const QImage* img = IconImage(icon);
    return img && Blit(dc, *img, QRect(QPoint(x, y), LogicalSize(*img)));
}

// A cx or cy of zero or less takes the logical width or height. The flicker-free brush fills the
// target before the icon is drawn. The mask flag alone draws a black silhouette, and the image
// flag alone draws over opaque black. Both flags, or neither, draw the icon alpha-blended.
BOOL DrawIconEx(CDC* dc, int x, int y, HICON icon, int cx, int cy, UINT, CBrush* flickerFree,
                UINT flags) {
    const QImage* img = IconImage(icon);
    if (!img || !dc) return FALSE;
    if (cx <= 0) cx = LogicalSize(*img).width();
    if (cy <= 0) cy = LogicalSize(*img).height();
    const QRect target(x, y, cx, cy);
    if (flickerFree) {
        RECT rc = FromQRect(target);
        dc->FillRect(&rc, flickerFree);
    }
    switch (flags & DI_NORMAL) {
        case DI_MASK:
            return Blit(dc, Shape(*img, Qt::black, false), target);
        case DI_IMAGE: {
            QImage opaque(img->size(), QImage::Format_RGB32);
            // The copy keeps the source's ratio, so drawing the source at (0,0) covers it exactly;
            // at ratio 1 a ratio-2 source would fill only a quarter of it.
            opaque.setDevicePixelRatio(img->devicePixelRatio());
            opaque.fill(Qt::black);
            QPainter p(&opaque);
            p.drawImage(0, 0, *img);
            p.end();
            return Blit(dc, opaque, target);
        }
        default:
            return Blit(dc, *img, target);
    }
}

namespace {
// Only a created brush whose style is not BS_NULL supplies its colour; otherwise the fallback is
// used.
QColor BrushColour(CBrush* brush, QColor fallback) {
    return brush && brush->m_created && brush->m_style != BS_NULL ? ToQColor(brush->m_color)
                                                                   : fallback;
}
}  // namespace

// The low four bits must say DST_ICON, and the remaining bits carry the state. A missing size
// takes the icon's logical size. Monochrome defaults to black, and the union tint defaults to the
// highlight colour.
BOOL DrawState(CDC* dc, CPoint pt, CSize size, HICON icon, UINT flags, CBrush* brush) {
    const QImage* img = IconImage(icon);
    if (!img || !dc || (flags & 0xF) != DST_ICON) return FALSE;
    QSize s = size.cx > 0 && size.cy > 0 ? QSize(size.cx, size.cy) : LogicalSize(*img);
    const bool mono = flags & DSS_MONO;
    DrawImageState(dc, *img, QRect(QPoint(pt.x, pt.y), s), flags & 0xFFF0,
                   BrushColour(brush, mono ? QColor(Qt::black) : kHighlight));
    return TRUE;
}

// Same as the icon form, but the bitmap's surface image is converted to premultiplied first, and
// the kind must be DST_BITMAP.
BOOL DrawState(CDC* dc, CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush) {
    if (!dc || !bitmap || !bitmap->m_surface || (flags & 0xF) != DST_BITMAP) return FALSE;
    bitmap->m_surface->End();
    const QImage& img = bitmap->m_surface->image;
    QSize s = size.cx > 0 && size.cy > 0 ? QSize(size.cx, size.cy) : LogicalSize(img);
    const bool mono = flags & DSS_MONO;
    DrawImageState(dc, img.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                   QRect(QPoint(pt.x, pt.y), s), flags & 0xFFF0,
                   BrushColour(brush, mono ? QColor(Qt::black) : kHighlight));
    return TRUE;
}

// DST_TEXT draws '&' as it is, while DST_PREFIXTEXT leaves prefix handling to DrawText. A missing
// size takes the text's extent. The previous text colour and background mode are put back
// afterwards.
BOOL DrawState(CDC* dc, CPoint pt, CSize size, const std::string& text, UINT flags,
               CBrush* brush) {
    const UINT kind = flags & 0xF;
    if (!dc || (kind != DST_TEXT && kind != DST_PREFIXTEXT)) return FALSE;
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP |
                        (kind == DST_TEXT ? DT_NOPREFIX : 0) | ((flags & DSS_RIGHT) ? DT_RIGHT : 0);
    CSize s = size;
    if (s.cx <= 0 || s.cy <= 0) s = dc->GetTextExtent(text);
    const COLORREF oldText = dc->GetTextColor();
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    auto draw = [&](int dx, int dy, COLORREF c) {
        dc->SetTextColor(c);
        CRect r(pt.x + dx, pt.y + dy, pt.x + dx + s.cx, pt.y + dy + s.cy);
        dc->DrawText(text, &r, format);
    };
    if (flags & DSS_DISABLED) {
        draw(1, 1, RGB(255, 255, 255));
        draw(0, 0, RGB(128, 128, 128));
    } else if (flags & DSS_MONO) {
        QColor c = BrushColour(brush, Qt::black);
        draw(0, 0, RGB(c.red(), c.green(), c.blue()));
    } else {
        // The normal state draws in the context's current text colour.
        draw(0, 0, oldText);
    }
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    return TRUE;
}

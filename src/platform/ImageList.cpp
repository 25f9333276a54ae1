// Image lists and their drawing styles.
#include "platform/IconPrivate.h"
#include "platform/PlatformPrivate.h"

using namespace platform;

namespace {
const QColor kHighlight(0, 120, 215);

// The image at index i of a strip, in the strip's own pixels: a strip loaded at ratio 2 (a
// resource's "@2x" variant) gives images of ratio 2, drawn sharp on a window of that ratio.
QImage Cell(const QImage& strip, int x, int y, int cx, int cy) {
    const qreal r = strip.devicePixelRatio();
    QImage img = strip.copy(qRound(x * r), qRound(y * r), qRound(cx * r), qRound(cy * r))
                     .convertToFormat(QImage::Format_ARGB32);
    img.setDevicePixelRatio(r);
    return img;
}

// Takes the image by value and changes that copy. Pixels whose RGB matches the key become fully
// transparent.
QImage Transparent(QImage img, COLORREF mask) {
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToQColor(mask).rgb() & 0xffffff;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffff) == key) line[x] = 0;
    }
    return img;
}
}  // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() = default;
// Non-positive sizes are refused. Creating again empties the list, and the growth arguments are
// ignored.
BOOL CImageList::Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_flags = flags;
    m_created = true;
    m_images.clear();
    return TRUE;
}
// Cuts as many whole cells as fit across the strip, each taken from the top; any leftover columns
// are ignored. Returns the index of the first added image, or -1 when the strip is narrower than
// one cell. The key colour is applied only when the list was created with ILC_MASK.
int CImageList::Add(CBitmap* strip, COLORREF mask) {
    if (!m_created || !strip || !strip->m_surface) return -1;
    strip->m_surface->End();
    const QImage& src = strip->m_surface->image;
    int first = (int)m_images.size();
    int count = strip->m_surface->Size().width() / m_cx;
    if (count <= 0) return -1;
    const bool useMask = (m_flags & ILC_MASK) && mask != CLR_NONE;
    for (int i = 0; i < count; ++i) {
        QImage img = Cell(src, i * m_cx, 0, m_cx, m_cy);
        if (useMask) img = Transparent(img, mask);
        m_images.push_back(
            std::make_shared<Surface>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    return first;
}
// The images are added without a colour key, and then every pixel where the mask is white is
// cleared.
int CImageList::Add(CBitmap* strip, CBitmap* maskBitmap) {
    if (!maskBitmap || !maskBitmap->m_surface) return Add(strip, (COLORREF)CLR_NONE);
    int first = Add(strip, (COLORREF)CLR_NONE);
    if (first < 0) return first;
    // white in the mask is transparent; a mask of another ratio than the strip is read
    // at the logical pixel each image pixel lies in
    maskBitmap->m_surface->End();
    const QImage& m = maskBitmap->m_surface->image;
    const qreal mr = m.devicePixelRatio();
    for (size_t i = first; i < m_images.size(); ++i) {
        QImage img = m_images[i]->image.convertToFormat(QImage::Format_ARGB32);
        const qreal r = img.devicePixelRatio();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Maps an image pixel to its logical position in the whole strip, then to mask
                // pixels. At r=2, mr=1, the second image and x=5: (16 + 2.5) * 1 gives 18.
                const int mx = int((int(i - first) * m_cx + x / r) * mr), my = int(y / r * mr);
                if (m.valid(mx, my) && (m.pixel(mx, my) & 0xffffff) == 0xffffff)
                    img.setPixel(x, y, 0);
            }
        m_images[i]->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return first;
}
// An icon whose logical size differs from the cell is scaled to exactly m_cx by m_cy pixels at
// ratio 1. An icon that already matches keeps its pixels and its ratio.
int CImageList::Add(HICON icon) {
    const QImage* img = IconImage(icon);
    if (!m_created || !img) return -1;
    QImage scaled = *img;
    if (img->deviceIndependentSize().toSize() != QSize(m_cx, m_cy)) {
        scaled = img->scaled(m_cx, m_cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(1.0);
    }
    m_images.push_back(
        std::make_shared<Surface>(scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    return (int)m_images.size() - 1;
}
// Takes the top-left cell of the bitmap. Out-of-range indexes give -1.
int CImageList::Replace(int image, CBitmap* bitmap, COLORREF mask) {
    if (image < 0 || image >= (int)m_images.size() || !bitmap || !bitmap->m_surface) return -1;
    bitmap->m_surface->End();
    QImage img = Cell(bitmap->m_surface->image, 0, 0, m_cx, m_cy);
    if ((m_flags & ILC_MASK) && mask != CLR_NONE) img = Transparent(img, mask);
    m_images[(size_t)image] =
        std::make_shared<Surface>(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return image;
}
int CImageList::GetImageCount() const {
    return (int)m_images.size();
}
COLORREF CImageList::SetBkColor(COLORREF c) {
    COLORREF old = m_bk;
    m_bk = c;
    return old;
}
// Returns a new icon that the caller must destroy.
HICON CImageList::ExtractIcon(int image) const {
    if (image < 0 || image >= (int)m_images.size()) return nullptr;
    return MakeIcon(m_images[(size_t)image]->image);
}
BOOL CImageList::Draw(CDC* dc, int image, POINT pt, UINT style) {
    return DrawEx(dc, image, pt, SIZE{0, 0}, CLR_DEFAULT, CLR_DEFAULT, style);
}
BOOL CImageList::DrawEx(CDC* dc, int image, POINT pt, SIZE size, COLORREF bk, COLORREF fg,
                        UINT style) {
    return DrawIndirect(dc, image, pt, size, POINT{0, 0}, style, SRCCOPY, bk, fg);
}
// Origin and size crop the stored image, and a size of zero uses the cell size. ILD_MASK turns
// every covered pixel black and keeps its alpha. The blend styles tint by 25 or 50 percent, by
// default in the highlight colour.
BOOL CImageList::DrawIndirect(CDC* dc, int image, POINT pt, SIZE size, POINT origin, UINT style,
                              DWORD, COLORREF bk, COLORREF fg, DWORD state, DWORD frame,
                              COLORREF) {
    if (!dc || image < 0 || image >= (int)m_images.size()) return FALSE;
    QPainter* p = dc->d->P();
    if (!p) return FALSE;
    const int w = size.cx > 0 ? size.cx : m_cx, h = size.cy > 0 ? size.cy : m_cy;
    QImage img = Cell(m_images[(size_t)image]->image, origin.x, origin.y, w, h);
    if (state & ILS_SATURATE) img = Saturated(img);
    if (style & ILD_MASK) {
        QPainter mp(&img);
        mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mp.fillRect(img.rect(), Qt::black);
    } else if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        const QColor with = fg == CLR_DEFAULT || fg == CLR_NONE ? kHighlight : ToQColor(fg);
        QPainter mp(&img);
        mp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        mp.setOpacity((style & ILD_BLEND50) ? 0.5 : 0.25);
        mp.fillRect(img.rect(), with);
    }
    const QRect target(pt.x, pt.y, w, h);
    // CLR_DEFAULT takes the list's own background colour. The background is filled unless
    // ILD_TRANSPARENT is set or the colour is CLR_NONE.
    const COLORREF under = bk == CLR_DEFAULT ? m_bk : bk;
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(style & ILD_TRANSPARENT) && under != CLR_NONE) p->fillRect(target, ToQColor(under));
    // The frame value is the opacity out of 255 and is capped there: 128 gives about 0.5.
    if (state & ILS_ALPHA) p->setOpacity(std::min<DWORD>(frame, 255) / 255.0);
    p->drawImage(target, img);
    p->setOpacity(1.0);
    p->setCompositionMode(dc->d->Composition());
    dc->d->MarkDirty(target.translated(dc->d->org));
    return TRUE;
}
// Passing -1 empties the list. Removing one image shifts every later index down by one.
BOOL CImageList::Remove(int image) {
    if (image == -1) {
        m_images.clear();
        return TRUE;
    }
    if (image < 0 || image >= (int)m_images.size()) return FALSE;
    m_images.erase(m_images.begin() + image);
    return TRUE;
}
// Returns whether the list had been created; after this, each Add fails until Create is called
// again.
BOOL CImageList::DeleteImageList() {
    BOOL was = m_created;
    m_images.clear();
    m_created = false;
    return was;
}

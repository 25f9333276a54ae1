// The device context over QPainter: its state (objects, colours, modes, origin, clip) and
// the window DCs. Drawing is in DcShapes.cpp, DcText.cpp and DcBlits.cpp; what is written
// straight into images in ThinLineWriter.h, ArcStamps.cpp and TextWriter.cpp.
#include <QGuiApplication>
#include <QScreen>

#include "platform/PlatformPrivate.h"

using namespace platform;

namespace {
CPen g_stockBlackPen(PS_SOLID, 1, RGB(0, 0, 0));
CPen g_stockWhitePen(PS_SOLID, 1, RGB(255, 255, 255));
CPen g_stockNullPen(PS_NULL, 0, 0);
CBrush g_stockWhiteBrush(RGB(255, 255, 255));
CBrush g_stockBlackBrush(RGB(0, 0, 0));
CBrush g_stockLtGrayBrush(RGB(192, 192, 192));
CBrush g_stockGrayBrush(RGB(128, 128, 128));
CBrush g_stockDkGrayBrush(RGB(64, 64, 64));
// Built on first call rather than at static initialization, so the stock null brush exists
// whenever it is first selected.
CBrush& StockNullBrush() {
    static CBrush b;
    static bool init = (b.CreateStockNull(), true);
    (void)init;
    return b;
}
// Created lazily, since DefaultLogFont is not called until the first DC or stock selection needs
// it.
CFont& StockFont() {
    static CFont f;
    static bool init = [] {
        LOGFONT lf = DefaultLogFont();
        f.CreateFontIndirect(&lf);
        return true;
    }();
    (void)init;
    return f;
}
}  // namespace

Qt::BrushStyle platform::HatchStyle(int hatch) {
    switch (hatch) {
        case HS_HORIZONTAL:
            return Qt::HorPattern;
        case HS_VERTICAL:
            return Qt::VerPattern;
        case HS_FDIAGONAL:
            return Qt::BDiagPattern;  // "\\\\" in screen coordinates
        case HS_BDIAGONAL:
            return Qt::FDiagPattern;
        case HS_CROSS:
            return Qt::CrossPattern;
        default:
            // HS_DIAGCROSS and any unknown hatch value both fall here.
            return Qt::DiagCrossPattern;
    }
}

// ---- DCState ----
DCState::~DCState() {
    // A surface can be shared by several DCs. Only the DC that last began painting on it (its
    // owner) ends the painter.
    if (surface && surface->owner == this) surface->End();
}

void DCState::SetSurface(std::shared_ptr<Surface> s) {
    if (surface && surface->owner == this) surface->End();
    surface = std::move(s);
}

// Raster modes not listed here, among them R2_COPYPEN, R2_BLACK and R2_WHITE, draw normally; black
// and white come through PenColor instead.
QPainter::CompositionMode DCState::Composition() const {
    switch (rop) {
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

QColor DCState::PenColor(COLORREF c) const {
    // R2_BLACK and R2_WHITE force the colour of every pen and hatched or solid brush, whatever
    // colour was asked for.
    if (rop == R2_BLACK) return Qt::black;
    if (rop == R2_WHITE) return Qt::white;
    return ToQColor(c);
}

void DCState::SetPen(const CPen& p) {
    // This is a four-slot round-robin cache. The raster mode is part of the key because PenColor
    // depends on it. NoPen entries never match, which also keeps default slots out of the cache.
    for (const PenKey& k : penCache)
        if (k.style == p.m_style && k.width == p.m_width && k.color == p.m_color && k.rop == rop &&
            k.pen.style() != Qt::NoPen) {
            qpen = k.pen;
            return;
        }
    BuildPen(p);
    if (qpen.style() != Qt::NoPen) {
        penCache[penNext] = PenKey{p.m_style, p.m_width, p.m_color, rop, qpen};
        penNext = (penNext + 1) % 4;
    }
}

void DCState::BuildPen(const CPen& p) {
    if (p.m_style == PS_NULL) {
        qpen = QPen(Qt::NoPen);
        return;
    }
    QPen q(PenColor(p.m_color));
    if (p.m_width <= 1) {
        // Dash lengths are multiples of the pen width, which counts as one pixel for a cosmetic
        // pen. So PS_DASH draws 18 pixels on and 6 off.
        q.setWidth(0);  // one pixel whatever the transform; the end point is left out
        q.setCapStyle(Qt::FlatCap);
        q.setJoinStyle(Qt::MiterJoin);
        switch (p.m_style) {
            case PS_DASH:
                q.setDashPattern({18, 6});
                break;
            case PS_DOT:
                q.setDashPattern({3, 3});
                break;
            case PS_DASHDOT:
                q.setDashPattern({9, 6, 3, 6});
                break;
            case PS_DASHDOTDOT:
                q.setDashPattern({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
        }
    } else {
        // wide pens are solid with round ends, whatever style was asked
        q.setWidth(p.m_width);
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
    }
    qpen = q;
}

void DCState::SetBrush(const CBrush& b) {
    // Entries are stored with a null pattern and pattern brushes are never stored, so only brushes
    // without a pattern image can hit the cache.
    for (const BrushKey& k : brushCache)
        if (k.style == b.m_style && k.hatch == b.m_hatch && k.color == b.m_color && k.rop == rop &&
            k.pattern == b.m_pattern.get() && k.brush.style() != Qt::NoBrush) {
            qbrush = k.brush;
            return;
        }
    BuildBrush(b);
    if (qbrush.style() != Qt::NoBrush && b.m_style != BS_PATTERN) {
        brushCache[brushNext] = BrushKey{b.m_style, b.m_hatch, b.m_color, rop, nullptr, qbrush};
        brushNext = (brushNext + 1) % 4;
    }
}

void DCState::BuildBrush(const CBrush& b) {
    switch (b.m_style) {
        case BS_NULL:
            qbrush = QBrush(Qt::NoBrush);
            break;
        case BS_HATCHED:
            qbrush = QBrush(PenColor(b.m_color), HatchStyle(b.m_hatch));
            break;
        case BS_PATTERN:
            // A pattern brush with no image paints nothing.
            qbrush = b.m_pattern ? QBrush(b.m_pattern->image) : QBrush(Qt::NoBrush);
            break;
        default:
            qbrush = QBrush(PenColor(b.m_color));
            break;
    }
}

// The painter is not told: every text call that has the painter lay text out gives it the
// font first.
void DCState::SetFont(const LOGFONT& lf) {
    if (logFontKnown && SameFont(lf, logFont)) return;  // selected already
    const LogFontChoice& choice = FontForLogFont(lf);
    qfont = choice.font;
    shapes = choice.shapes;
    // An existing metrics object is assigned to rather than allocated again.
    if (metrics)
        *metrics = shapes->Metrics();
    else
        metrics = std::make_unique<QFontMetrics>(shapes->Metrics());
    fontAscent = shapes->Ascent();
    fontHeight = shapes->Height();
    logFont = lf;
    logFontKnown = true;
}

// Used after qfont was replaced directly, without a LOGFONT. Clearing logFontKnown makes the next
// SetFont rebuild even for a LOGFONT equal to the last one.
void DCState::FontChanged() {
    metrics = std::make_unique<QFontMetrics>(qfont);
    shapes = ShapesForFont(qfont);
    fontAscent = shapes->Ascent();
    fontHeight = shapes->Height();
    logFontKnown = false;
}

FontShapes& DCState::Shapes() {
    // Shapes made on another thread are not reused; a set for this thread is looked up instead.
    if (!shapes || !shapes->OnThisThread()) shapes = ShapesForFont(qfont);
    return *shapes;
}

void DCState::SetRectClip(const QRect& r) {
    if (r.isEmpty()) {
        clip = QRegion();
    } else if (r == lastRectClip.boundingRect() && lastRectClip.rectCount() == 1) {
        clip = lastRectClip;  // shared: nothing made, and ClipInImage finds it at once
    } else {
        clip = lastRectClip = QRegion(r);
    }
}

QRegion DCState::EffectiveClip() const {
    // base is the window's part (its paint region or client area), and clip is the selected clip.
    // Both are in device pixels.
    if (hasBase && hasClip) return base.intersected(clip);
    if (hasBase) return base;
    return clip;
}

void DCState::ApplyClip(QPainter& p) {
    // The transform is cleared first so the clip region is taken in device pixels. The origin is
    // then applied as a translation: with org (10,5), drawing at (0,0) lands on pixel (10,5).
    p.resetTransform();
    if (Clipped())
        p.setClipRegion(EffectiveClip());
    else
        p.setClipping(false);
    p.setTransform(QTransform::fromTranslate(org.x(), org.y()));
}

// The painter is set up from this DC's state only when this DC takes the surface from another one.
// While it keeps ownership, the painter's state carries over between calls.
QPainter* DCState::P() {
    if (!surface) return nullptr;
    QPainter& p = surface->Begin();
    if (surface->owner != this) {
        surface->owner = this;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        ApplyClip(p);
        p.setFont(qfont);
        p.setBackground(QBrush(ToQColor(bk)));
        p.setBackgroundMode(Qt::TransparentMode);
        p.setCompositionMode(Composition());
    }
    return &p;
}

void DCState::Background(QPainter& p, const QPen* pen, const QBrush* brush) const {
    // Only dashed pens and hatch brushes have gaps. Solid, texture and empty styles have none to
    // fill, so OPAQUE matters only for the styled ones.
    bool styled = (pen && pen->style() == Qt::CustomDashLine) ||
                  (brush && brush->style() != Qt::SolidPattern && brush->style() != Qt::NoBrush &&
                   brush->style() != Qt::TexturePattern);
    p.setBackgroundMode(styled && bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
}

void DCState::MarkDirty(const QRect& r) {
    // Skipped while the window is inside its own paint, whose region will be shown anyway.
    if (wnd && wnd->d && wnd->d->widget && !wnd->d->inPaint) wnd->d->MarkDirty(r);
}

// ---- CDC ----
CDC::CDC() : d(std::make_unique<DCState>()) {
    d->pen = &g_stockBlackPen;
    d->penSpec = g_stockBlackPen;
    d->SetPen(g_stockBlackPen);
    d->brush = &g_stockWhiteBrush;
    d->brushSpec = g_stockWhiteBrush;
    d->SetBrush(g_stockWhiteBrush);
    d->font = &StockFont();
    d->SetFont(StockFont().m_lf);
}
CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    d->memory = true;
    // A 1x1 surface at the other DC's pixel ratio. Setting memory is what allows
    // SelectObject(CBitmap*) to work.
    d->SetSurface(MakeSurfaceAt(1, 1, dc ? dc->GetPixelRatio() : 1.0));
    return TRUE;
}
BOOL CDC::DeleteDC() {
    d->SetSurface(nullptr);
    d->bitmap = nullptr;
    return TRUE;
}

void CDC::AttachWindowSurface(CWnd* wnd, bool paint) {
    d->wnd = wnd;
    if (!wnd || !wnd->d) return;
    // Without a widget the buffer starts at 1x1.
    if (!wnd->d->buffer)
        wnd->d->EnsureBuffer(wnd->d->widget ? wnd->d->widget->size() : QSize(1, 1));
    d->SetSurface(wnd->d->buffer);
    d->hasBase = true;
    QRect client(QPoint(0, 0), wnd->d->buffer->Size());
    // A paint DC is limited to the pending paint region inside the client area; a client DC may
    // draw anywhere in the client area.
    d->base = paint ? wnd->d->paintRegion.intersected(client) : QRegion(client);
}

CPen* CDC::SelectObject(CPen* pen) {
    // A null pen returns null and leaves the selection as it was. The comparison below ignores the
    // raster mode, because SetROP2 rebuilds the pen itself.
    if (!pen) return nullptr;
    CPen* old = d->pen;
    d->pen = pen;
    // the toolkit's pen is made from the pen's style, width and colour and the raster mode
    // alone: a pen made as the selected one was (each tool paints with pens of its own, mostly
    // alike) keeps it
    const bool same = pen->m_style == d->penSpec.m_style && pen->m_width == d->penSpec.m_width &&
                      pen->m_color == d->penSpec.m_color;
    d->penSpec = *pen;
    if (!same) d->SetPen(*pen);
    return old;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    if (!brush) return nullptr;
    CBrush* old = d->brush;
    d->brush = brush;
    // Pattern brushes match only when they share the same pattern image object.
    const bool same = brush->m_style == d->brushSpec.m_style &&
                      brush->m_hatch == d->brushSpec.m_hatch &&
                      brush->m_color == d->brushSpec.m_color &&
                      brush->m_pattern == d->brushSpec.m_pattern;
    d->brushSpec = *brush;
    if (!same) d->SetBrush(*brush);
    return old;
}
CFont* CDC::SelectObject(CFont* font) {
    if (!font) return nullptr;
    CFont* old = d->font;
    d->font = font;
    // A font never created selects the default LOGFONT.
    d->SetFont(font->m_created ? font->m_lf : DefaultLogFont());
    return old;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // Only memory DCs take bitmaps, and only bitmaps that have a surface. Any other case returns
    // null and changes nothing.
    if (!d->memory || !bitmap || !bitmap->m_surface) return nullptr;
    CBitmap* old = d->bitmap;
    d->bitmap = bitmap;
    d->SetSurface(bitmap->m_surface);
    // A bitmap has no window paint region, so only the selected clip limits drawing.
    d->hasBase = false;
    return old;
}
// The previously selected object of the same kind is returned. An unknown index returns null and
// selects nothing.
CGdiObject* CDC::SelectStockObject(int index) {
    switch (index) {
        case WHITE_PEN:
            return SelectObject(&g_stockWhitePen);
        case BLACK_PEN:
            return SelectObject(&g_stockBlackPen);
        case NULL_PEN:
            return SelectObject(&g_stockNullPen);
        case WHITE_BRUSH:
            return SelectObject(&g_stockWhiteBrush);
        case BLACK_BRUSH:
            return SelectObject(&g_stockBlackBrush);
        case LTGRAY_BRUSH:
            return SelectObject(&g_stockLtGrayBrush);
        case GRAY_BRUSH:
            return SelectObject(&g_stockGrayBrush);
        case DKGRAY_BRUSH:
            return SelectObject(&g_stockDkGrayBrush);
        case NULL_BRUSH:
            return SelectObject(&StockNullBrush());
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
            return SelectObject(&StockFont());
        default:
            return nullptr;
    }
}
CPen* CDC::GetCurrentPen() const {
    return d->pen;
}
CBrush* CDC::GetCurrentBrush() const {
    return d->brush;
}
CFont* CDC::GetCurrentFont() const {
    return d->font;
}
CBitmap* CDC::GetCurrentBitmap() const {
    return d->bitmap;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    COLORREF o = d->text;
    d->text = c;
    return o;
}
COLORREF CDC::GetTextColor() const {
    return d->text;
}
COLORREF CDC::SetBkColor(COLORREF c) {
    COLORREF o = d->bk;
    d->bk = c;
    d->Invalidate();
    return o;
}
COLORREF CDC::GetBkColor() const {
    return d->bk;
}
int CDC::SetBkMode(int mode) {
    int o = d->bkMode;
    // Values other than OPAQUE and TRANSPARENT are ignored, and the old mode is still returned.
    if (mode == OPAQUE || mode == TRANSPARENT) {
        d->bkMode = mode;
        d->Invalidate();
    }
    return o;
}
int CDC::GetBkMode() const {
    return d->bkMode;
}
int CDC::SetROP2(int rop) {
    int o = d->rop;
    if (rop >= R2_BLACK && rop <= R2_WHITE) {
        d->rop = rop;
        // Pen and brush colours depend on the raster mode (PenColor), so both are rebuilt from
        // their specs.
        d->SetPen(d->penSpec);
        d->SetBrush(d->brushSpec);
        d->Invalidate();
    }
    return o;
}
int CDC::GetROP2() const {
    return d->rop;
}
int CDC::SetPolyFillMode(int mode) {
    int o = d->fillMode;
    // Stored without checking the value.
    d->fillMode = mode;
    return o;
}
int CDC::GetPolyFillMode() const {
    return d->fillMode;
}
UINT CDC::SetTextAlign(UINT a) {
    UINT o = d->textAlign;
    d->textAlign = a;
    return o;
}
int CDC::SetStretchBltMode(int m) {
    int o = d->stretchMode;
    d->stretchMode = m;
    return o;
}

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint o(d->org.x(), d->org.y());
    d->org = QPoint(x, y);
    d->Invalidate();
    return o;
}
// Example: origin (10,5) offset by (3,-2) becomes (13,3), and (10,5) is returned.
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(d->org.x() + dx, d->org.y() + dy);
}
CPoint CDC::GetViewportOrg() const {
    return CPoint(d->org.x(), d->org.y());
}

// Saved states stay in their slots when restored, to be written over by the next save:
// tools save and restore around every paint, and a slot made anew each time costs more than
// what it holds.
int CDC::SaveDC() {
    // A slot is added only when every existing one is in use, so the vector grows only up to the
    // deepest nesting reached.
    if (d->savedCount == d->saved.size()) d->saved.emplace_back();
    // field by field into the slot: no whole state made and dropped in between
    DCState::Saved& s = d->saved[d->savedCount];
    s.pen = d->pen;
    s.brush = d->brush;
    s.font = d->font;
    s.penSpec = d->penSpec;
    s.brushSpec = d->brushSpec;
    s.qpen = d->qpen;
    s.qbrush = d->qbrush;
    s.qfont = d->qfont;
    s.text = d->text;
    s.bk = d->bk;
    s.bkMode = d->bkMode;
    s.rop = d->rop;
    s.fillMode = d->fillMode;
    s.textAlign = d->textAlign;
    s.org = d->org;
    s.cur = d->cur;
    s.hasClip = d->hasClip;
    s.clip = d->clip;
    // Levels count from 1: the first save returns 1. base and hasBase are not saved; they stay
    // with the attached window.
    return int(++d->savedCount);
}
BOOL CDC::RestoreDC(int level) {
    const int n = int(d->savedCount);
    // A negative level counts back from the newest save. With three saves, -1 becomes 3 and
    // restores slot index 2, leaving savedCount 2. Level 0 or a level past the newest fails.
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return FALSE;
    DCState::Saved& s = d->saved[size_t(level - 1)];
    d->savedCount = size_t(level - 1);
    d->pen = s.pen;
    d->brush = s.brush;
    d->font = s.font;
    d->penSpec = s.penSpec;
    d->brushSpec = s.brushSpec;
    s.brushSpec.m_pattern.reset();  // a pattern's image is not kept alive by the slot
    // The slot's pen, brush and clip are moved out. The slot is written over on the next save
    // anyway.
    d->qpen = std::move(s.qpen);
    d->qbrush = std::move(s.qbrush);
    // the same font back (a save around drawing that kept to it) needs no new metrics or
    // shapes: looking them up again costs more than most shapes drawn in between
    if (!(d->qfont == s.qfont)) {
        d->qfont = std::move(s.qfont);
        d->FontChanged();
    }
    d->text = s.text;
    d->bk = s.bk;
    d->bkMode = s.bkMode;
    d->rop = s.rop;
    d->fillMode = s.fillMode;
    d->textAlign = s.textAlign;
    d->org = s.org;
    d->cur = s.cur;
    d->hasClip = s.hasClip;
    d->clip = std::move(s.clip);
    d->Invalidate();
    return TRUE;
}

const ImageClip& DCState::ClipInImage() {
    const QSize size = surface->image.size();
    ImageClip& t = imageClip;
    // The rectangle list is rebuilt only when the image size, base, clip or their flags change, so
    // repeated figures under the same clip reuse it.
    if (!t.valid || t.hasBase != hasBase || t.hasClip != hasClip || t.size != size ||
        (hasBase && t.base != base) || (hasClip && t.clip != clip)) {
        t.valid = true;
        t.hasBase = hasBase;
        t.hasClip = hasClip;
        t.size = size;
        t.base = hasBase ? base : QRegion();
        t.clip = hasClip ? clip : QRegion();
        t.rects.clear();
        t.bounds = QRect();
        const QRect image(QPoint(0, 0), size);
        if (Clipped()) {
            // Rectangles are in image pixels, cut to the image. Without any clip, the whole image
            // is one rectangle.
            for (const QRect& r : EffectiveClip().intersected(image)) t.rects.push_back(r);
        } else {
            t.rects.push_back(image);
        }
        for (const QRect& r : t.rects) t.bounds |= r;
    }
    return t;
}

// ---- clipping ----
int CDC::SelectClipRgn(CRgn* rgn) {
    // A null region, or one without data, removes the selected clip. The region is used as given
    // in device pixels and is not shifted by the origin, unlike the rectangle calls below.
    if (!rgn || !rgn->m_data) {
        d->hasClip = false;
        d->clip = QRegion();
    } else {
        d->hasClip = true;
        d->clip = rgn->m_data->region;
    }
    d->Invalidate();
    if (!d->Clipped()) return SIMPLEREGION;
    QRegion e = d->EffectiveClip();
    return e.isEmpty() ? NULLREGION : (e.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}
int CDC::SelectClipRgn(CRgn* rgn, int mode) {
    if (mode == RGN_COPY) return SelectClipRgn(rgn);
    if (!rgn || !rgn->m_data) return ERROR;
    // Without a clip, the combination starts from the whole surface.
    QRegion current =
        d->hasClip ? d->clip
                   : QRegion(QRect(QPoint(0, 0), d->surface ? d->surface->Size() : QSize()));
    const QRegion& r = rgn->m_data->region;
    switch (mode) {
        case RGN_AND:
            current = current.intersected(r);
            break;
        case RGN_OR:
            current = current.united(r);
            break;
        case RGN_XOR:
            current = current.xored(r);
            break;
        case RGN_DIFF:
            current = current.subtracted(r);
            break;
        default:
            return ERROR;
    }
    d->hasClip = true;
    d->clip = current;
    d->Invalidate();
    // The result is reported only as empty or simple, even when the combined region has several
    // rectangles.
    return current.isEmpty() ? NULLREGION : SIMPLEREGION;
}
int CDC::IntersectClipRect(int l, int t, int r, int b) {
    // Logical coordinates are shifted by the origin into device pixels. Example: origin (10,0) and
    // rect (0,0,50,20) give device rect x 10..59, y 0..19.
    QRect dr = QRect(l, t, r - l, b - t).translated(d->org);
    if (!d->hasClip || d->clip.rectCount() == 1) {
        // a rectangle cut from a rectangle (the image's without a clip): tools clip to their
        // pane between a save and a restore, one after the other
        const QRect current = d->hasClip ? d->clip.boundingRect()
                                         : QRect(QPoint(0, 0), d->surface ? d->surface->Size() : QSize());
        d->SetRectClip(current & dr);
    } else {
        d->clip = d->clip.intersected(dr);
    }
    d->hasClip = true;
    d->Invalidate();
    return d->clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}
int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    QRect dr = QRect(l, t, r - l, b - t).translated(d->org);
    QRegion current =
        d->hasClip ? d->clip
                   : QRegion(QRect(QPoint(0, 0), d->surface ? d->surface->Size() : QSize()));
    d->clip = current.subtracted(dr);
    d->hasClip = true;
    d->Invalidate();
    // Any non-empty result is reported as complex.
    return d->clip.isEmpty() ? NULLREGION : COMPLEXREGION;
}
int CDC::GetClipBox(LPRECT rc) const {
    if (!rc) return ERROR;
    // (without a region made for it: every figure painted asks)
    QRect box;
    if (!d->Clipped())
        box = QRect(QPoint(0, 0), d->surface ? d->surface->Size() : QSize());
    else if (!d->hasBase || !d->hasClip)
        box = (d->hasBase ? d->base : d->clip).boundingRect();
    else if (d->base.rectCount() == 1 && d->clip.rectCount() == 1)
        box = d->base.boundingRect() & d->clip.boundingRect();
    else
        box = d->EffectiveClip().boundingRect();
    *rc = FromQRect(box.translated(-d->org));
    return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}
BOOL CDC::PtVisible(int x, int y) const {
    QPoint dp = QPoint(x, y) + d->org;
    // A point outside the surface is never visible, even with no clip.
    if (!d->surface || !QRect(QPoint(0, 0), d->surface->Size()).contains(dp)) return FALSE;
    return !d->Clipped() || d->EffectiveClip().contains(dp);
}
BOOL CDC::RectVisible(LPCRECT rc) const {
    if (!rc || !d->surface) return FALSE;
    // The rect is cut to the surface in logical coordinates, then shifted into device pixels for
    // the clip test.
    const QRect r = (ToQRect(*rc) & QRect(-d->org, d->surface->Size())).translated(d->org);
    if (r.isEmpty()) return FALSE;
    return !d->Clipped() || d->EffectiveClip().intersects(r);
}

int CDC::GetDeviceCaps(int index) const {
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            // The resolution is fixed at 96 dpi, whatever the screen reports.
            return 96;
        case HORZRES:
        case VERTRES: {
            const QScreen* screen = QGuiApplication::primaryScreen();
            // Without a primary screen both sizes are 0.
            if (!screen) return 0;
            const QSize s = screen->geometry().size();
            return index == HORZRES ? s.width() : s.height();
        }
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        default:
            return 0;
    }
}
double CDC::GetPixelRatio() const {
    return d->surface ? d->surface->Ratio() : 1.0;
}
CSize CDC::GetSurfaceSize() const {
    if (!d->surface) return CSize();
    const QSize s = d->surface->Size();
    return CSize(s.width(), s.height());
}

// ---- window DCs ----
CPaintDC::CPaintDC(CWnd* wnd) : m_pWnd(wnd) {
    m_ps = PAINTSTRUCT{this, FALSE, RECT{0, 0, 0, 0}};
    if (!wnd || !wnd->d) return;
    WndPrivate* w = wnd->d.get();
    // Inside WM_PAINT the caller has already set paintRegion.
    if (!w->inPaint) {
        // painting outside WM_PAINT: the whole pending region, as BeginPaint would take it
        w->paintRegion = w->invalid;
    }
    // Once this DC exists, the window has no pending invalid region left.
    w->invalid = QRegion();
    w->paintBegun = true;
    AttachWindowSurface(wnd, true);
    m_ps.rcPaint = FromQRect(w->paintRegion.boundingRect());
    m_ps.fErase = w->erase;
    // erase is cleared before WM_ERASEBKGND is sent. The handler gets this DC, and a nonzero
    // return means it erased, leaving fErase false.
    if (w->erase) {
        w->erase = false;
        m_ps.fErase = !platform::Dispatch(wnd, WM_ERASEBKGND, (WPARAM)this, 0);
    }
}
CPaintDC::~CPaintDC() {
    // Painting done outside WM_PAINT goes only into the buffer, so the widget is asked to repaint
    // the region to show it.
    if (m_pWnd && m_pWnd->d && !m_pWnd->d->inPaint && m_pWnd->d->widget)
        m_pWnd->d->widget->update(m_pWnd->d->paintRegion);
}

CClientDC::CClientDC(CWnd* wnd) : m_pWnd(wnd) {
    // Not limited to any paint region, and the window's invalid region is left alone.
    AttachWindowSurface(wnd, false);
}
CClientDC::~CClientDC() = default;

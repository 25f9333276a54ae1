/*
 * Gives the anchor-based drawing tools their shared behaviour. Placing works like this:
 * OnMouseDown captures the mouse, opens one client DC held in a file-wide context and calls
 * BeginPlace. Each move calls DragPlace, which erases and redraws the rubber band with an
 * inverting raster op. OnMouseUp calls EndPlace and releases the DC and the capture. Each anchor
 * is kept twice: as pixels (x1..y2) and as data (time and value). PixelsToData and DataToPixels
 * convert between the two through the owner chart. Paint rebuilds the figure only when a key over
 * everything DrawShape reads has changed, and PaneFigureStamp lets that key stand for a whole
 * pane's inputs with one number.
 */
#include "drawtools/AssistLines.h"
#include "drawtools/ToolXml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawtools/DrawGeometry.h"
#include "drawtools/ToolSettings.h"
#include "foundation/XmlAttr.h"
#include "platform/Wnd.h"
#include "ui/CommonVar.h"

namespace {

// Holds the DC and window of the placing in progress. Placing() hands out one function-static
// instance, so attaching for a new placement drops the earlier DC.
struct PlacingContext {
    std::unique_ptr<CClientDC> dc;
    CWnd* window = nullptr;
};

PlacingContext& Placing() {
    static PlacingContext ctx;
    return ctx;
}

}  // namespace

// Painting the same figure twice with either op restores the pixels underneath, which is how
// HideRubberBand undoes ShowRubberBand. The common flag chooses XOR with the pen colour over plain
// inversion.
int RubberBandRop() {
    return GetCommonVar()->m_nFlag ? R2_XORPEN : R2_NOT;
}

// ---- CAssistLines ----

CRect CAssistLines::PaneRect() const {
    return m_pOwner ? m_pOwner->GetPaneRect(m_nPaneIndex, m_strChart) : CRect();
}

bool CAssistLines::InPane(int x, int y) const {
    return PaneRect().PtInRect(CPoint(x, y));
}

CDC* CAssistLines::DrawingDC() {
    return Placing().dc.get();
}

// Any earlier DC is dropped first. A window without a handle gets no DC, and the rubber-band calls
// then skip their drawing.
void CAssistLines::AttachDrawingDC(CWnd* window) {
    PlacingContext& ctx = Placing();
    ctx.dc.reset();
    ctx.window = window;
    if (window && window->GetSafeHwnd()) {
        ctx.dc = std::make_unique<CClientDC>(window);
        ctx.dc->SetBkMode(TRANSPARENT);
    }
}

void CAssistLines::ReleaseDrawingDC() {
    Placing().dc.reset();
    Placing().window = nullptr;
}

void CAssistLines::SetGlobalDragFlag(int on) {
    GetCommonVar()->m_nDragFlag = on;
}

// Ends a placement without EndPlace, so the anchors stay where the last drag left them. The
// capture is released only when this window holds it.
void CAssistLines::AbandonPlacing(CWnd* window) {
    ReleaseDrawingDC();
    if (window && window->GetSafeHwnd() && CWnd::GetCapture() == window) ReleaseCapture();
    SetGlobalDragFlag(0);
}

// The DC must be attached before BeginPlace, because its first rubber band is drawn through it.
void CAssistLines::OnMouseDown(CWnd* window, int x, int y, int snapKind) {
    SetGlobalDragFlag(1);
    if (window && window->GetSafeHwnd()) window->SetCapture();
    AttachDrawingDC(window);
    BeginPlace(x, y, snapKind);
}

// Moves outside the pane are ignored, so anchor 2 stays at the last point inside it.
void CAssistLines::OnMouseMove(int x, int y, int snapKind) {
    if (InPane(x, y)) DragPlace(x, y, snapKind);
}

void CAssistLines::OnMouseUp(CWnd* window) {
    // EndPlace runs while the DC is still attached, so it can erase the last rubber band before
    // the DC goes.
    EndPlace();
    ReleaseDrawingDC();
    if (window && window->GetSafeHwnd()) ReleaseCapture();
    SetGlobalDragFlag(0);
}

// ---- CRecRgnLines ----

CRecRgnLines::CRecRgnLines() {
    // A new tool starts with the user's line width and style and the common default drawing
    // colour, and its background colour is the chart's.
    const ToolSettings& s = GetToolSettings();
    m_nLineWidth = s.lineWidth;
    m_nLineStyle = s.lineType;
    CommonVar* cv = GetCommonVar();
    m_color = cv->m_clrDrawDefault;
    m_colorBK = cv->GetColor(CommonColor::uniPic_BackGround);
}

CRecRgnLines::~CRecRgnLines() = default;

// Copies placement, style, data anchors and recorded segments. The built figure and its key are
// not among them.
void CRecRgnLines::CopyBaseTo(CRecRgnLines& o) const {
    o.m_pOwner = m_pOwner;
    o.m_strChart = m_strChart;
    o.m_nPaneIndex = m_nPaneIndex;
    o.m_nMultiFlag = m_nMultiFlag;
    o.m_nLineWidth = m_nLineWidth;
    o.m_nLineStyle = m_nLineStyle;
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    o.m_rcLabel = m_rcLabel;
    o.m_lLeft = m_lLeft;
    o.m_lRight = m_lRight;
    o.m_fTop = m_fTop;
    o.m_fBottom = m_fBottom;
    o.m_color = m_color;
    o.m_nLeftXF = m_nLeftXF;
    o.m_nRightXF = m_nRightXF;
    o.m_segments = m_segments;
}

std::shared_ptr<CRecRgnLines> CRecRgnLines::Clone() const {
    // Makes a plain CRecRgnLines; a tool type that overrides Clone, as the arc tools do, copies
    // itself whole.
    auto copy = std::make_shared<CRecRgnLines>();
    CopyBaseTo(*copy);
    return copy;
}

CSize CRecRgnLines::MeasureText(const std::string& text, int font) const {
    // One per thread: figures are made on helper threads too.
    thread_local CDC* measure = [] {
        // Made on a thread's first call and kept for the thread's life. A memory DC compatible
        // with the screen needs no window.
        auto* dc = new CDC;
        dc->CreateCompatibleDC(nullptr);
        return dc;
    }();
    CommonVar* cv = GetCommonVar();
    CFont* f = nullptr;
    switch (font) {
    case FigureItem::ToolFont:
        f = const_cast<CRecRgnLines*>(this)->ToolFont();
        break;
    case FigureItem::SymbolFont:
        f = cv->GetFont(CommonVar::Font::Symbol);
        break;
    case FigureItem::PriceTagFont:
        f = cv->GetFont(CommonVar::Font::PriceTag);
        break;
    default:
        break;
    }
    // An unknown kind, or a kind whose font is missing, is measured in the chart font.
    if (!f) f = cv->GetFont(CommonVar::Font::Chart);
    // The DC takes the font by its description and keeps it selected: selecting the same
    // description again (most labels of a chart) costs a comparison. Nothing selected before
    // is put back: that would read a font object of an earlier call, maybe a tool's own that
    // is gone since.
    measure->SelectObject(f);
    return measure->GetTextExtent(text);
}

void CRecRgnLines::ShowRubberBand(DrawMode mode) {
    // The key is cleared because m_figure now holds the placing shape, so the next BuildFigure
    // cannot mistake it for the kept figure.
    m_figureKey.Clear();
    m_figure.Clear();
    DrawShape(mode);
    CDC* dc = DrawingDC();
    // The band is marked shown even without a DC, so the next Hide clears the mark; with no DC
    // neither call touches the screen.
    m_bRubberShown = true;
    if (!dc) return;
    CommonVar* cv = GetCommonVar();
    CPen pen(PS_SOLID, 1, cv->m_clrDrawDefault);
    CPen dot(PS_DOT, 1, cv->m_clrDrawDefault);
    const int saved = dc->SaveDC();
    const CRect pane = PaneRect();
    dc->IntersectClipRect(&pane);
    dc->SetROP2(RubberBandRop());
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.chartFont = cv->GetFont(CommonVar::Font::Chart);
    paint.toolFont = ToolFont();
    paint.textColor = m_color;
    PaintFigure(dc, m_figure, paint);
    dc->RestoreDC(saved);
}

// Paints m_figure again with the same op, which undoes the last ShowRubberBand. It must run before
// the figure or the anchors change; otherwise a different shape is painted and the old outline
// stays on screen.
void CRecRgnLines::HideRubberBand() {
    if (!m_bRubberShown) return;
    m_bRubberShown = false;
    CDC* dc = DrawingDC();
    if (!dc) return;
    CommonVar* cv = GetCommonVar();
    CPen pen(PS_SOLID, 1, cv->m_clrDrawDefault);
    CPen dot(PS_DOT, 1, cv->m_clrDrawDefault);
    const int saved = dc->SaveDC();
    const CRect pane = PaneRect();
    dc->IntersectClipRect(&pane);
    dc->SetROP2(RubberBandRop());
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.erase = true;
    paint.background = cv->GetColor(CommonColor::uniPic_BackGround);
    PaintFigure(dc, m_figure, paint);
    dc->RestoreDC(saved);
}

void CRecRgnLines::BeginPlace(int x, int y, int snapKind) {
    // Both anchors start at the press. Anchor 1 goes to data and back so it lands on the snapped
    // time and value. Anchor 2 then copies it, pixels and data, so the first band is a zero-size
    // shape at that point.
    x1 = x2 = x;
    y1 = y2 = y;
    m_nLeftXF = snapKind;
    PixelsToData(1);
    DataToPixels(1);
    x2 = x1;
    y2 = y1;
    m_lRight = m_lLeft;
    m_fBottom = m_fTop;
    ShowRubberBand(DrawMode::Placing);
}

void CRecRgnLines::DragPlace(int x, int y, int snapKind) {
    // The old band is erased first. Anchor 2 then goes through data and back, so a snap kind from
    // 1 to 4 in pane 0 puts it on that bar price's pixel whatever the cursor's height.
    HideRubberBand();
    x2 = x;
    y2 = y;
    m_nRightXF = snapKind;
    PixelsToData(2);
    DataToPixels(2);
    ShowRubberBand(DrawMode::Placing);
}

void CRecRgnLines::EndPlace() {
    HideRubberBand();
    // The label rectangle that DrawValueLabel set while placing is emptied. Anchor 2 is converted
    // once more so its pixels follow its kept data.
    m_rcLabel.SetRectEmpty();
    PixelsToData(2);
    DataToPixels(2);
}

namespace {

void AddFont(FigureKey& key, const CFont* font) {
    // The pointer and the description are both added, so a font object at the same address that
    // gets another look still changes the key.
    key.Add(font);
    if (!font) return;
    const LOGFONT& lf = font->m_lf;
    key.Add(font->m_created);
    key.Add(lf.lfHeight), key.Add(lf.lfWidth), key.Add(lf.lfWeight), key.Add(lf.lfItalic);
    key.Add(lf.lfUnderline), key.Add(lf.lfStrikeOut), key.Add(lf.lfFaceName);
}

// The inputs every figure of one pane reads from outside its tool: the pane's mapping and
// the fonts all labels are measured in.
void AddPaneInputs(FigureKey& key, const IDrawChart* owner, int index, const std::string& name, bool bars) {
    key.Add(owner);
    if (owner) {
        const DrawMapping m = owner->GetMapping(index, name);
        key.Add(m.pane), key.Add(m.top), key.Add(m.middle), key.Add(m.bottom);
        // (labels write the pane's values as it does: a security's decimals that change,
        // with another security or a code table that says otherwise, make them anew)
        key.Add(m.values);
        key.Add(m.first), key.Add(m.count), key.Add(m.barWidth), key.Add(m.firstX), key.Add(m.range);
        // (a figure that reads no bar is drawn from its pixel anchors, which the tool's own
        // key holds, and the mapping)
        key.Add(bars);
        if (bars) key.Add(m.data);
    }
    key.Add(name), key.Add(index);
    CommonVar* cv = GetCommonVar();
    AddFont(key, cv->GetFont(CommonVar::Font::Chart));
    AddFont(key, cv->GetFont(CommonVar::Font::Symbol));
    AddFont(key, cv->GetFont(CommonVar::Font::PriceTag));
}

}  // namespace

// Returns a stamp for the pane (owner, index, name, bars) that is renewed whenever that pane's
// inputs change. The key is rebuilt on every call, and a new stamp is issued only when it differs
// from the kept one. issued is atomic, so no two threads hand out the same stamp.
uint64_t PaneFigureStamp(const IDrawChart* owner, int index, const std::string& name, bool bars) {
    // Stamps are never given twice, so a stamp names one set of inputs for good: a figure
    // kept under it was built from inputs equal to those it stands for now. A pane pushed
    // out of the table gets a new stamp when it comes back, which builds its figures again.
    struct Pane {
        const IDrawChart* owner = nullptr;
        int index = 0;
        bool bars = false;
        std::string name;
        FigureKey key;
        uint64_t stamp = 0, used = 0;
    };
    thread_local std::vector<Pane> panes;  // tools are painted on the UI thread
    thread_local uint64_t clock = 0;
    static std::atomic<uint64_t> issued{0};
    ++clock;
    Pane* pane = nullptr;
    // The last match wins. Entries are unique anyway, since one is added only when none matches.
    for (Pane& p : panes)
        if (p.owner == owner && p.index == index && p.bars == bars && p.name == name) pane = &p;
    if (!pane) {
        // The per-thread table holds at most 32 panes. Once it is full, the entry with the
        // smallest used clock, the least recently asked for, is reset and reused.
        constexpr size_t kPanes = 32;
        if (panes.size() < kPanes) {
            pane = &panes.emplace_back();
        } else {
            pane = &*std::min_element(panes.begin(), panes.end(),
                                      [](const Pane& a, const Pane& b) { return a.used < b.used; });
            *pane = Pane();
        }
        pane->owner = owner, pane->index = index, pane->bars = bars, pane->name = name;
    }
    pane->used = clock;
    pane->key.Begin();
    AddPaneInputs(pane->key, owner, index, name, bars);
    if (!pane->key.End()) {
        pane->stamp = ++issued;
        pane->key.Keep();
    }
    return pane->stamp;
}

void CRecRgnLines::BuildFigure() {
    BuildFigure(0);
}

void CRecRgnLines::BuildFigure(uint64_t paneStamp) {
    // Both pixel anchors are first recomputed from the kept data, so a scrolled or rescaled pane
    // moves the tool before the key is read.
    DataToPixels(0);
    // Everything DrawShape reads: the pane's mapping and the fonts its labels are measured
    // in (or the stamp that stands for them), the pixel anchors it computes from, this
    // class's fields, the tool's own font and its own part.
    FigureKey& key = m_figureKey;
    key.Begin();
    key.Add(paneStamp);
    // A nonzero paneStamp stands for the pane's inputs. With zero, the mapping and three fonts are
    // added to this tool's key directly.
    if (!paneStamp) AddPaneInputs(key, m_pOwner, m_nPaneIndex, m_strChart, FigureReadsBars());
    key.Add(m_pOwner), key.Add(m_strChart), key.Add(m_nPaneIndex);
    key.Add(x1), key.Add(y1), key.Add(x2), key.Add(y2);
    key.Add(m_nMultiFlag), key.Add(m_nReserved), key.Add(m_nLineWidth), key.Add(m_nLineStyle);
    key.Add(m_lLeft), key.Add(m_lRight), key.Add(m_fTop), key.Add(m_fBottom);
    key.Add(m_nLeftXF), key.Add(m_nRightXF), key.Add(m_fTopOriginal), key.Add(m_fBottomOriginal);
    key.Add(m_color), key.Add(m_colorBK);
    AddFont(key, ToolFont());
    AppendFigureKey(key);
    // When the inputs are unchanged, the figure built last time is kept.
    if (key.End()) return;
    // (the key holds nothing while the figure is built, should the figure code throw)
    m_figure.Clear();
    DrawShape(DrawMode::Kept);
    ++m_nFigureBuilds;
    key.Keep();
}

void CRecRgnLines::Paint(CDC* dc, int inverted) {
    // Paint passes no stamp, so each call reads the pane inputs itself. PaintInPane then paints
    // whatever figure was last built, with no clipping of its own.
    BuildFigure();
    if (!dc) return;
    const int saved = dc->SaveDC();
    const CRect pane = PaneRect();
    dc->IntersectClipRect(&pane);
    PaintInPane(dc, inverted);
    dc->RestoreDC(saved);
}

void CRecRgnLines::PaintInPane(CDC* dc, int inverted) {
    if (!dc) return;
    // The inverted colour is the RGB complement: 0x0000FF becomes 0xFFFF00. The top byte of
    // m_color is dropped.
    const COLORREF color = inverted ? 0xFFFFFF - (m_color & 0xFFFFFF) : m_color;
    CPen pen(m_nLineStyle, m_nLineWidth, color);
    CPen dot(PS_DOT, 1, color);
    FigurePaint paint;
    paint.pen = &pen;
    paint.dotPen = &dot;
    paint.chartFont = GetCommonVar()->GetFont(CommonVar::Font::Chart);
    paint.toolFont = ToolFont();
    paint.textColor = color;
    PaintFigure(dc, m_figure, paint);
}

bool CRecRgnLines::IsBigEnough() const {
    // The shape counts as big enough when it spans more than 5 pixels in either direction.
    return std::abs(x2 - x1) > 5 || std::abs(y2 - y1) > 5;
}

void CRecRgnLines::InvertHandle(CDC* dc, int x, int y) {
    // Makes a 5-by-5 square from x-2 to x+2, inverted only where it touches the pane. Inverting
    // again restores it, so painting the handles a second time hides them.
    RECT sq{x - 2, y - 2, x + 3, y + 3};
    const CRect pane = PaneRect();
    if (dc && RectTouchesRect(sq, pane)) dc->InvertRect(&sq);
}

void CRecRgnLines::PaintHandles(CDC* dc) {
    InvertHandle(dc, x1, y1);
    // Coinciding anchors get one square, because a second inversion at the same spot would cancel
    // the first.
    if (x1 != x2 || y1 != y2) InvertHandle(dc, x2, y2);
}

// Returns 1 or 2 for a point in the 6-by-6 box around anchor 1 or 2, 3 for the shape's body and 0
// for a miss. Anchor 1 is tested first, so coinciding anchors give 1. A box lying wholly outside
// the pane cannot be hit.
int CRecRgnLines::HitTest(int x, int y) {
    const CRect pane = PaneRect();
    const CPoint p(x, y);
    RECT a{x1 - 3, y1 - 3, x1 + 3, y1 + 3};
    if (RectTouchesRect(a, pane) && CRect(a).PtInRect(p)) return 1;
    RECT b{x2 - 3, y2 - 3, x2 + 3, y2 + 3};
    if (RectTouchesRect(b, pane) && CRect(b).PtInRect(p)) return 2;
    return HitSegments(x, y) ? 3 : 0;
}

bool CRecRgnLines::HitSegments(int x, int y) {
    constexpr int tol = static_cast<int>(kPickTolerance);
    // Walks m_segments as start and end pairs, in the order DrawSegment recorded them. An unpaired
    // last point is ignored.
    for (size_t i = 0; i + 1 < m_segments.size(); i += 2) {
        const CPoint& a = m_segments[i];
        const CPoint& b = m_segments[i + 1];
        // A point within the tolerance of a segment lies within its box grown by as much;
        // most segments are ruled out here without a distance.
        if (x < std::min(a.x, b.x) - tol || x > std::max(a.x, b.x) + tol ||
            y < std::min(a.y, b.y) - tol || y > std::max(a.y, b.y) + tol)
            continue;
        if (IsNearSegment(a.x, a.y, b.x, b.y, x, y)) return true;
    }
    return false;
}

int CRecRgnLines::SetAnchor(const AnchorDrag& drag) {
    // which 1 or 2 moves that anchor to drag.to. Any other value moves the whole tool by shifting
    // drag.start's corners: start (10,20,50,60) with offset (5,-5) gives (15,15) and (55,55). Only
    // pixels change here.
    if (drag.which == 1) {
        x1 = drag.to.x;
        y1 = drag.to.y;
    } else if (drag.which == 2) {
        x2 = drag.to.x;
        y2 = drag.to.y;
    } else {
        x1 = drag.start.left + drag.offset.cx;
        y1 = drag.start.top + drag.offset.cy;
        x2 = drag.start.right + drag.offset.cx;
        y2 = drag.start.bottom + drag.offset.cy;
    }
    return 1;
}

CRect CRecRgnLines::GetAnchorRect(int, int) {
    return CRect(x1, y1, x2, y2);
}

void CRecRgnLines::DrawSegment(int xa, int ya, int xb, int yb, int pen) {
    // A segment added here is drawn and also kept for HitSegments. Lines added straight to
    // m_figure are drawn but cannot be hit.
    m_figure.AddLine(xa, ya, xb, yb, pen);
    m_segments.emplace_back(xa, ya);
    m_segments.emplace_back(xb, yb);
}

void CRecRgnLines::DrawShape(DrawMode mode) {
    // The base shape is the rectangle spanned by the anchors. m_segments is cleared here, while
    // clearing m_figure is left to the caller.
    m_segments.clear();
    DrawSegment(x1, y1, x2, y1);
    DrawSegment(x1, y1, x1, y2);
    DrawSegment(x1, y2, x2, y2);
    DrawSegment(x2, y2, x2, y1);
}

void CRecRgnLines::DrawRay(int xa, int ya, int xb, int yb, int pen, DrawMode mode) {
    // Extends from a through b to the pane edge on b's side: (0,0) through (10,5) with pane.right
    // 100 ends at (100,50). A vertical ray always runs down to the pane bottom. While placing, the
    // slope label is added as well.
    const CRect pane = PaneRect();
    int ex, ey;
    if (xa == xb) {
        ex = xb;
        ey = pane.bottom;
    } else {
        ex = xb < xa ? pane.left : pane.right;
        ey = static_cast<int>(ya + int64_t(ex - xa) * (yb - ya) / (xb - xa));
    }
    DrawSegment(xa, ya, ex, ey, pen);
    if (mode == DrawMode::Placing) DrawValueLabel();
}

void CRecRgnLines::DrawLine(int xa, int ya, int xb, int yb, int pen) {
    // The line through both points is drawn across the pane. It ends on the left and right edges,
    // or on the top or bottom edge where its height there falls outside the pane. Horizontal or
    // vertical input draws nothing, which keeps xAt and yAt from dividing by zero.
    if (xa == xb || ya == yb) return;
    const CRect pane = PaneRect();
    auto yAt = [&](int x) { return static_cast<int>(ya + int64_t(x - xa) * (yb - ya) / (xb - xa)); };
    auto xAt = [&](int y) { return static_cast<int>(xa + int64_t(y - ya) * (xb - xa) / (yb - ya)); };
    int lx = pane.left, ly = yAt(pane.left);
    int rx = pane.right, ry = yAt(pane.right);
    if (ly < pane.top) ly = pane.top, lx = xAt(pane.top);
    else if (ly > pane.bottom) ly = pane.bottom, lx = xAt(pane.bottom);
    if (ry < pane.top) ry = pane.top, rx = xAt(pane.top);
    else if (ry > pane.bottom) ry = pane.bottom, rx = xAt(pane.bottom);
    m_figure.AddLine(lx, ly, rx, ry, pen);
}

std::string CRecRgnLines::ValueText(double value) const {
    // Without an owner, values are written with two decimals.
    const chart::ValueFormat format =
        m_pOwner ? m_pOwner->GetValueFormat(m_nPaneIndex, m_strChart) : chart::ValueFormat::Figures(2);
    return format.Text(value);
}

double CRecRgnLines::AxisPosition(double value) const {
    // On a log axis values map to their natural log. Anything below 0.0001, including zero and
    // negatives, is clamped so the log stays finite, and AxisValue undoes the mapping with exp.
    if (!m_pOwner || !m_pOwner->IsLogAxis(m_nPaneIndex, m_strChart)) return value;
    return std::log(std::max(value, 0.0001));
}

double CRecRgnLines::AxisValue(double position) const {
    if (!m_pOwner || !m_pOwner->IsLogAxis(m_nPaneIndex, m_strChart)) return position;
    return std::exp(position);
}

double CRecRgnLines::PriceAtX(int kind, int x) const {
    // Kinds 1 to 4 pick a price of the bar under x; any other kind, or no owner, gives 0.
    if (!m_pOwner || kind < 1 || kind > 4) return 0.0;
    return m_pOwner->GetBarPrice(m_pOwner->XToIndex(x), kind);
}

void CRecRgnLines::SetSnapKind(int which, int kind) {
    // A which other than 1 or 2 clears both snap kinds.
    if (which == 1) m_nLeftXF = kind;
    else if (which == 2) m_nRightXF = kind;
    else m_nLeftXF = m_nRightXF = 0;
}

void CRecRgnLines::PixelsToData(int which) {
    // which 1 or 2 converts that anchor, and 0 converts both. In pane 0 a positive snap kind
    // replaces the value under the cursor with that kind of price of the bar under x; otherwise
    // the y pixel is read as an axis value.
    if (!m_pOwner) return;
    // Kept from the moment it is placed as the drawing file keeps it: every label worked
    // out from it reads the same after the file is read back.
    auto value = [&](int x, int y, int snap) {
        if (m_nPaneIndex == 0 && snap >= 1) return KeptValue(PriceAtX(snap, x));
        return KeptValue(m_pOwner->YToValue(m_nPaneIndex, m_strChart, y));
    };
    if (which == 0 || which == 1) {
        m_lLeft = m_pOwner->GetTimeAtX(x1);
        m_fTop = value(x1, y1, m_nLeftXF);
    }
    if (which == 0 || which == 2) {
        m_lRight = m_pOwner->GetTimeAtX(x2);
        m_fBottom = value(x2, y2, m_nRightXF);
    }
}

void CRecRgnLines::DataToPixels(int which) {
    // This is the inverse of PixelsToData with the same choice of anchors. Because BuildFigure
    // calls it with 0, the painted pixels always follow the data.
    if (!m_pOwner) return;
    if (which == 0 || which == 1) {
        x1 = m_pOwner->TimeToX(m_lLeft);
        y1 = m_pOwner->ValueToY(m_nPaneIndex, m_strChart, m_fTop);
    }
    if (which == 0 || which == 2) {
        x2 = m_pOwner->TimeToX(m_lRight);
        y2 = m_pOwner->ValueToY(m_nPaneIndex, m_strChart, m_fBottom);
    }
}

double CRecRgnLines::CloseAtTime(int64_t timeKey) const {
    return m_pOwner ? m_pOwner->CloseAtTime(timeKey) : 0.0;
}

void CRecRgnLines::DrawValueLabel() {
    if (!m_pOwner) return;
    const int a = m_pOwner->XToIndex(x1);
    const int b = m_pOwner->XToIndex(x2);
    char text[96];
    // Within one bar, or for a vertical line, the text is 90' when anchor 2's value is higher and
    // 270' otherwise.
    if (a == b || x1 == x2) {
        std::snprintf(text, sizeof text, "%s", m_fTop < m_fBottom ? "90'" : "270'");
    } else {
        const double perBar = (m_fBottom - m_fTop) / (b - a);
        // Gives the value change per bar and the pixel angle, with y flipped so rising is
        // positive: anchors (0,100) and (100,0) give 45'.
        const int angle = static_cast<int>(std::atan(double(y1 - y2) / double(x2 - x1)) * 180 /
                                           3.1415926);
        std::snprintf(text, sizeof text, "%.03f/D,%d'", perBar, angle);
    }
    const CSize size = MeasureText(text, FigureItem::ChartFont);
    // The label sits just to the upper left of anchor 1, with a 2-pixel gap.
    m_rcLabel = CRect(x1 - 2 - size.cx, y1 - 2 - size.cy, x1 - 2, y1 - 2);
    m_figure.AddText(text, m_rcLabel, DT_CENTER | DT_SINGLELINE);
}

int CRecRgnLines::loadFromXml(const tinyxml2::XMLElement* e) {
    // In the order saveToXml writes them: each look-up is then one comparison.
    ToolAttrReader a(e);
    // Only the chart name, data anchors, style and snap kinds are read. The pixel anchors come
    // from these data on the next BuildFigure.
    m_strChart = a.Text("strChart");
    m_lLeft = a.Key("lLeft");
    m_lRight = a.Key("lRight");
    m_fTop = a.Number("fTop");
    m_fBottom = a.Number("fBottom");
    m_color = static_cast<COLORREF>(a.Int("color"));
    m_colorBK = static_cast<COLORREF>(a.Int("colorBK"));
    m_nLineStyle = a.Int("linetype");
    m_nLineWidth = a.Int("linewidth");
    m_fTopOriginal = a.Number("fTopOriginal");
    m_fBottomOriginal = a.Number("fBottomOriginal");
    m_nLeftXF = a.Int("iLeftXF");
    m_nRightXF = a.Int("iRightXF");
    return 1;
}

int CRecRgnLines::saveToXml(ToolXmlOut e) const {
    // A null element writes nothing but still returns 1. Values are written with three decimals.
    if (!e) return 1;
    e.Text("strChart", m_strChart);
    e.Key("lLeft", m_lLeft);
    e.Key("lRight", m_lRight);
    e.Fixed3("fTop", m_fTop);
    e.Fixed3("fBottom", m_fBottom);
    e.Int("color", static_cast<int>(m_color));
    e.Int("colorBK", static_cast<int>(m_colorBK));
    e.Int("linetype", m_nLineStyle);
    e.Int("linewidth", m_nLineWidth);
    e.Fixed3("fTopOriginal", m_fTopOriginal);
    e.Fixed3("fBottomOriginal", m_fBottomOriginal);
    e.Int("iLeftXF", m_nLeftXF);
    e.Int("iRightXF", m_nRightXF);
    return 1;
}

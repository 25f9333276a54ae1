#pragma once
// The drawing-tool family's base classes. `CAssistLines` is the root (mouse capture and
// the three placing steps); `CRecRgnLines` is the two-anchor tool: anchors in pixels and
// in chart data (bar time key and value), rubber-band placing, painting, handles, hit
// testing and the tool's XML attributes. It is also the rectangle tool itself.
//
// A tool remembers its anchors in data terms; pixels are recomputed from them at every
// paint, so a tool follows scrolling, zooming and value-scale changes. DrawShape builds
// the tool's figure (CToolFigure) and records the segments it drew for hit testing;
// painting the figure is a separate step.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "drawtools/DrawChart.h"
#include "drawtools/ToolFigure.h"
#include "drawtools/ToolXml.h"
#include "platform/Gdi.h"

namespace tinyxml2 {
class XMLElement;
}
class CWnd;

// What a tool's figure is built for: a kept tool (with its labels), the rubber band while
// an anchor is being placed (with the value label), or the rubber band while the whole
// tool or one of its items is dragged.
enum class DrawMode { Kept, Placing, Dragging };

// A drag of a tool: `which` 1 or 2 moves that anchor to `to`; anything else moves the
// whole tool by `offset` from where its anchors were when the drag began (`start`: the
// rectangle (x1, y1, x2, y2) of GetAnchorRect then).
struct AnchorDrag {
    CPoint to;
    int which = 0;
    CRect start;
    CSize offset;
};

// The inputs a tool's stored figure was built from, as bytes: equal keys build equal
// figures. Fields go in one by one (never whole structures, whose padding is not theirs).
// A key is gone through at every repaint of every tool, nearly always to find the same
// inputs: between Begin and End each field is compared with the bytes kept at its place,
// and only from the first that differs on are the bytes written anew.
class FigureKey {
public:
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>)
    void Add(const T& v) {
        Put(&v, sizeof v);
    }
    void Add(const RECT& r) {
        Add(r.left), Add(r.top), Add(r.right), Add(r.bottom);
    }
    void Add(const POINT& p) {
        Add(p.x), Add(p.y);
    }
    void Add(const chart::ValueFormat& f) {
        Add(f.decimals), Add(f.multiplier);
    }
    void Add(const std::string& text) {
        Add(text.size());
        Put(text.data(), text.size());
    }
    template <class T>
    void Add(const std::vector<T>& values) {
        Add(values.size());
        for (const T& v : values) Add(v);
    }
    // Starts going through the inputs: they are compared with the key's bytes while they
    // agree (a key that holds none agrees with nothing).
    void Begin() {
        m_pos = 0;
        m_same = m_valid;
        m_valid = false;  // until End, should the inputs' code throw
    }
    // Whether the inputs since Begin were those the key held, which it holds again; if not,
    // it holds none until Keep says a figure was built from the new ones.
    bool End() {
        const bool same = m_same && m_pos == m_size;
        m_size = m_pos;
        m_valid = same;
        return same;
    }
    void Keep() { m_valid = true; }
    // Holds no inputs: the next Begin ... End finds them changed.
    void Clear() { m_valid = false; }
    bool Empty() const { return !m_valid; }

private:
    void Put(const void* p, size_t n) {
        if (m_same) {
            if (m_pos + n <= m_size && std::memcmp(m_bytes.data() + m_pos, p, n) == 0) {
                m_pos += n;
                return;
            }
            m_same = false;
        }
        if (m_pos + n > m_bytes.size()) m_bytes.resize(std::max<size_t>(2 * m_bytes.size(), m_pos + n + 256));
        std::memcpy(m_bytes.data() + m_pos, p, n);
        m_pos += n;
    }
    std::vector<unsigned char> m_bytes;
    size_t m_size = 0;  // of the inputs last held
    size_t m_pos = 0;   // of the inputs gone through since Begin
    bool m_same = false, m_valid = false;
};

class CAssistLines {
public:
    CAssistLines() = default;
    virtual ~CAssistLines() = default;

    // Capture, the shared drawing context, then BeginPlace.
    virtual void OnMouseDown(CWnd* window, int x, int y, int snapKind);
    // DragPlace, only inside the plot rectangle of the tool's pane.
    virtual void OnMouseMove(int x, int y, int snapKind);
    // EndPlace, then the context and the capture are released.
    virtual void OnMouseUp(CWnd* window);
    virtual bool IsMultiClick() const { return false; }
    virtual bool IsComplete() const { return true; }
    virtual void BeginPlace(int x, int y, int snapKind) {}
    virtual void DragPlace(int x, int y, int snapKind) {}
    virtual void EndPlace() {}

    IDrawChart* m_pOwner = nullptr;
    std::string m_strChart;   // pane name; empty for the main pane
    int32_t m_nPaneIndex = -1;  // a real position only for a tool placed since the last load

    // Ends a placing that will not be finished: the shared context, the capture and the
    // drag flag are released (a multi-point tool keeps them between its clicks).
    static void AbandonPlacing(CWnd* window);

    // The plot rectangle of the tool's pane (an empty rectangle without an owner).
    CRect PaneRect() const;
    bool InPane(int x, int y) const;

protected:
    // The one placing or dragging operation of the process: the window's client context
    // that rubber bands are drawn on (null when the tool's chart has no window).
    static CDC* DrawingDC();
    static void AttachDrawingDC(CWnd* window);
    static void ReleaseDrawingDC();
    static void SetGlobalDragFlag(int on);
};

class CRecRgnLines : public CAssistLines {
public:
    CRecRgnLines();
    ~CRecRgnLines() override;

    bool IsMultiClick() const override { return (m_nMultiFlag & 0xFF) != 0; }
    bool IsComplete() const override { return true; }
    void BeginPlace(int x, int y, int snapKind) override;
    void DragPlace(int x, int y, int snapKind) override;
    void EndPlace() override;

    // A copy of the tool (base fields; derived tools copy their own).
    virtual std::shared_ptr<CRecRgnLines> Clone() const;
    // Paints a stored tool; inverted paints in the complementary colour.
    virtual void Paint(CDC* dc, int inverted);
    // Whether Paint builds the figure and paints it clipped to the tool's pane (PaneRect)
    // and nothing else: the overlay then paints such tools of one pane one after another
    // under one clip (BuildFigure, then PaintInPane). A tool whose Paint does otherwise says
    // no.
    virtual bool PaintsInItsPane() const { return true; }
    // Whether DrawShape reads the bars themselves (prices, a fit over them) rather than only
    // the pane's mapping and the tool's pixel anchors: only such figures are made again when
    // the bars change and the mapping stays (a new quote inside the value range).
    virtual bool FigureReadsBars() const { return false; }
    // The built figure painted as Paint paints it, on a DC already clipped to the tool's pane;
    // the DC is left as it was but for its current position.
    void PaintInPane(CDC* dc, int inverted);
    // A two-anchor tool must span more than 5 pixels in x or y to be kept.
    virtual bool IsBigEnough() const;
    // Inverts the handle squares (twice restores the pixels).
    virtual void PaintHandles(CDC* dc);
    // 1 anchor 1, 2 anchor 2, 3 body, 0 nothing.
    virtual int HitTest(int x, int y);
    virtual bool HitSegments(int x, int y);
    // Moves an anchor or the whole tool (AnchorDrag).
    virtual int SetAnchor(const AnchorDrag& drag);
    // The anchors as (x1, y1, x2, y2); (x, y) is the drag start point (multi-point tools
    // pick the item under it).
    virtual CRect GetAnchorRect(int x, int y);
    // The tool's figure from its pixel anchors, for that mode.
    virtual void DrawShape(DrawMode mode);
    virtual double PriceAtX(int kind, int x) const;
    virtual void SetSnapKind(int which, int kind);
    virtual void PixelsToData(int which);
    virtual void DataToPixels(int which);
    virtual double CloseAtTime(int64_t timeKey) const;
    virtual const char* GetTypeName() const { return "BoxTool"; }
    virtual const char* GetDisplayName() const { return "矩形"; }
    virtual int loadFromXml(const tinyxml2::XMLElement* element);
    virtual int saveToXml(ToolXmlOut out) const;

    // Pixels from data, then the figure (what Paint draws, without a device context); the
    // figure of the last build is kept while its key (see AppendFigureKey) stays the same.
    void BuildFigure();
    // The same with the pane's inputs given as PaneFigureStamp's stamp for the tool's owner,
    // pane index and pane name, worked out once for all the tools of a pane.
    void BuildFigure(uint64_t paneStamp);
    // How many times BuildFigure has built the figure anew rather than kept it.
    int FigureBuilds() const { return m_nFigureBuilds; }
    // The figure from the pixel anchors as they stand.
    void MakeFigure(DrawMode mode) {
        m_figureKey.Clear();
        m_figure.Clear();
        DrawShape(mode);
    }
    const CToolFigure& Figure() const { return m_figure; }
    const std::vector<CPoint>& Segments() const { return m_segments; }

    // ---- fields ----
    int32_t m_nMultiFlag = 0;
    int32_t m_nReserved = 0;
    int32_t m_nLineWidth = 1;
    int32_t m_nLineStyle = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    CRect m_rcLabel;
    int64_t m_lLeft = 0, m_lRight = 0;
    double m_fTop = 0, m_fBottom = 0;
    int32_t m_nLeftXF = 0, m_nRightXF = 0;
    double m_fTopOriginal = 0, m_fBottomOriginal = 0;
    COLORREF m_color = 0;
    COLORREF m_colorBK = 0;

protected:
    friend class CEncircleLines;
    // Line drawn and recorded for hit testing.
    void DrawSegment(int xa, int ya, int xb, int yb, int pen = FigureItem::ToolPen);
    // A step of a sampled curve, recorded for hit testing, and drawn unless it lies wholly
    // beyond one side of `shows` (CurveShows): the figure is always painted clipped to the
    // pane, where such a line sets no pixel, and curves run far out of the pane in
    // hundreds of steps.
    void DrawCurveSegment(const CRect& shows, int xa, int ya, int xb, int yb) {
        m_segments.emplace_back(xa, ya);
        m_segments.emplace_back(xb, yb);
        if (std::max(xa, xb) < shows.left || std::min(xa, xb) > shows.right ||
            std::max(ya, yb) < shows.top || std::min(ya, yb) > shows.bottom)
            return;
        m_figure.AddLine(xa, ya, xb, yb);
    }
    // The pane grown by what a line of the tool's pen may set beyond the box of its ends
    // (half its width, a pixel of rounding where a line is cut), with room to spare.
    CRect CurveShows() const {
        const int margin = LineReach(m_nLineWidth);
        CRect r = PaneRect();
        r.InflateRect(margin, margin);
        return r;
    }
    // From (xa, ya) through (xb, yb) to the pane border (straight down when xa = xb),
    // recorded; the value label while placing.
    void DrawRay(int xa, int ya, int xb, int yb, int pen, DrawMode mode);
    // The part of the infinite line through both points inside the pane (not recorded).
    void DrawLine(int xa, int ya, int xb, int yb, int pen);
    // The slope label beside anchor 1 while a line is placed.
    void DrawValueLabel();
    // A value of the tool's pane as the pane writes it (a price to the decimals its
    // security's prices show, a volume in 万): every price or value a label shows, and the
    // difference of two of them, is written with it.
    std::string ValueText(double value) const;
    // Where the pane's value axis puts a value, as a position that rows follow in proportion:
    // the value itself, or its logarithm on a logarithmic axis; and the value at a position.
    double AxisPosition(double value) const;
    double AxisValue(double position) const;
    // The value `part` of the way from `from` to `to` as the pane's axis maps them (a part
    // beyond 0..1 lies beyond them): a level worked out from a tool's kept values, the same
    // at every zoom and window size.
    double AxisValueAt(double from, double to, double part) const {
        const double a = AxisPosition(from);
        return AxisValue(a + (AxisPosition(to) - a) * part);
    }
    // The row of a value on the tool's pane (pixel rounding only); `fallback` without an owner.
    int RowOf(double value, int fallback) const {
        return m_pOwner ? m_pOwner->ValueToY(m_nPaneIndex, m_strChart, value) : fallback;
    }
    void CopyBaseTo(CRecRgnLines& other) const;

    // The rubber band: the figure is drawn on the shared context with the inverting raster
    // mode, and erased by drawing the same figure again.
    void ShowRubberBand(DrawMode mode);
    void HideRubberBand();
    // Inverts the 5 x 5 handle square at (x, y) when it touches the pane.
    void InvertHandle(CDC* dc, int x, int y);
    // Text measured in one of the figure fonts (CDC-free callers).
    CSize MeasureText(const std::string& text, int font) const;
    virtual CFont* ToolFont() { return nullptr; }

    // What a stored figure (and the segments recorded with it) follows of the tool besides
    // the fields of this class, its pixel anchors and its pane's mapping, which every key
    // holds: each tool adds whatever else of its own its DrawShape reads (texts, ratios,
    // fonts, its points), so that a repaint keeps the figure while none of it changes.
    virtual void AppendFigureKey(FigureKey& key) const {}

    CToolFigure m_figure;
    std::vector<CPoint> m_segments;
    bool m_bRubberShown = false;

private:
    // What the kept stored figure was built from; empty when the figure is not a stored one
    // (a rubber band's, or none yet).
    FigureKey m_figureKey;
    int m_nFigureBuilds = 0;
};

// A stamp for what every figure of one pane reads beyond its tool (the pane's mapping, the
// common fonts, and with `bars` the bars' data stamp), as they stand now: equal stamps stand
// for equal inputs. Never 0.
uint64_t PaneFigureStamp(const IDrawChart* owner, int index, const std::string& name, bool bars);

// The raster mode rubber bands use: XOR when the common switch is on, otherwise the
// inverting mode (either way drawing a figure twice restores the screen).
int RubberBandRop();

#pragma once
// A tool's figure: what its last DrawShape produced (lines, rectangles, fills, texts,
// arrows), kept apart from painting so that the geometry can be checked without pixels
// and a rubber band can be erased by painting the very figure it drew before.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CommonColors.h"
#include "platform/Gdi.h"

// A label's text: one of its figure's texts (CToolFigure keeps them, and reuses their
// storage when the figure is built again), so that an item holds no string of its own and
// a figure of thousands of lines is made and cleared without constructing or destroying one
// per line. Reads as a std::string.
class FigureText {
public:
    FigureText() = default;
    explicit FigureText(const std::string* text) : m_text(text) {}
    const std::string& str() const { return m_text ? *m_text : Empty(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }
    template <class... Args>
    size_t find(Args&&... args) const {
        return str().find(std::forward<Args>(args)...);
    }
    template <class... Args>
    size_t rfind(Args&&... args) const {
        return str().rfind(std::forward<Args>(args)...);
    }
    friend bool operator==(const FigureText& a, const FigureText& b) { return a.str() == b.str(); }
    friend bool operator==(const FigureText& a, std::string_view b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const FigureText& t) { return out << t.str(); }

private:
    friend class CToolFigure;
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    const std::string* m_text = nullptr;
};

struct FigureItem {
    enum Kind : uint8_t {
        Line,        // a to b with the pen
        Outline,     // rect's four sides with the pen, hollow
        Fill,        // rect filled with color
        Invert,      // rect inverted
        Text,        // text in rect with DrawText flags
        TradeArrow,  // DrawTradeArrow(arrowKind, a.x, a.y, scale, scale, color)
        Arc,         // the ellipse in rect, counter-clockwise from the radial through a
                     // to the one through b, with the pen
    };
    enum Pen { ToolPen = 0, DottedPen = 1, SolidPen = 2 };  // SolidPen: 1 pixel of `color`
    enum Font { ChartFont = 0, ToolFont = 1, SymbolFont = 2, PriceTagFont = 3 };

    // (laid out to fill one cache line: curves' figures hold thousands, which are made and
    // planned at every change of the view)
    CPoint a, b;
    CRect rect;
    FigureText text;
    double scale = 0;
    COLORREF color = CLR_INVALID;  // CLR_INVALID: the tool's text colour for texts
    UINT format = 0;
    int16_t pen = ToolPen;
    int16_t font = ChartFont;
    int16_t arrowKind = 0;
    Kind kind = Line;
};
static_assert(sizeof(FigureItem) <= 64);

class CToolFigure {
public:
    std::vector<FigureItem> items;

    CToolFigure() = default;
    // A copy holds the texts of its own items (the items' texts are the copy's).
    CToolFigure(const CToolFigure& other);
    CToolFigure& operator=(const CToolFigure& other);
    CToolFigure(CToolFigure&&) = default;  // (the texts stay where they are)
    CToolFigure& operator=(CToolFigure&&) = default;

    void Clear() {
        items.clear();
        m_textCount = 0;  // their strings are kept, to be written over
        m_planned = false;
        m_rows.clear();
        m_rowItems = 0;
        m_rowsFirstText = -1;
        m_ends.clear();
    }
    bool Empty() const { return items.empty(); }
    void AddLine(int xa, int ya, int xb, int yb, int pen = FigureItem::ToolPen,
                 COLORREF color = CLR_INVALID) {
        FigureItem& it = items.emplace_back();  // made in place: figures hold thousands
        it.kind = FigureItem::Line;
        it.a = CPoint(xa, ya);
        it.b = CPoint(xb, yb);
        it.pen = int16_t(pen);
        it.color = color;
        NoteLine(pen, xa, ya, xb, yb);
    }
    void AddOutline(const RECT& rc, int pen = FigureItem::ToolPen);
    void AddFill(const RECT& rc, COLORREF color);
    void AddInvert(const RECT& rc);
    void AddText(const std::string& text, const RECT& rc, UINT format,
                 int font = FigureItem::ChartFont, COLORREF color = CLR_INVALID);
    void AddTradeArrow(int kind, int x, int y, double scale, COLORREF color);
    // The bounding rectangle may come in any corner order; it is kept in order.
    void AddArc(const RECT& rc, int xs, int ys, int xe, int ye, int pen = FigureItem::ToolPen);

    // Counts by kind, for tests and for tools that ask what they drew.
    int Count(FigureItem::Kind kind) const;
    const FigureItem* FindText(const std::string& text) const;

    // What painting walks, made at the first painting of the figure as it stands: each run
    // of lines in a row with one pen (its ends side by side, and the box around them), and
    // every other item by its index. A kept figure is painted many times; its curves hold
    // thousands of short lines, which painting then reads as a few arrays of points
    // instead of item by item.
    struct PaintStep {
        int item = -1;  // the item, or -1 for a run of lines
        int pen = 0;    // a run's pen (FigureItem::ToolPen or DottedPen)
        size_t first = 0, count = 0;  // a run's lines: ends [2 first, 2 (first + count))
        CRect box;
    };
    //
    // With reach >= 0 (how far a line's pixels may lie outside the box of its ends), a line
    // also joins the last run of its pen past labels and fills painted after that run began
    // that lie wholly apart from it, as they would come out the same in either order: labels
    // clipped to their rectangles, after the figure's first label (from which on the
    // background mode is transparent, so neither the mode nor a fill's colour reaches a
    // dashed line's gaps). Labels often sit between the lines of one pen, one each.
    //
    // The figure notes its lines in a row with one pen while they are added (Add...), so that
    // the plan goes through those rows instead of through every item again; items put into
    // `items` directly are planned from the items alone.
    const std::vector<PaintStep>& PaintSteps(int reach = -1) const;
    // The plan made from the items alone, as if none had been noted while added (for tests:
    // PaintSteps' plan is the same).
    std::vector<PaintStep> PaintStepsFromItems(int reach, std::vector<POINT>* ends = nullptr) const;
    const std::vector<POINT>& LineEnds() const { return m_ends; }
    // Stands for the line ends as they are (CDC::DrawSegments): new whenever the plan is made.
    uint64_t LineEndsStamp() const { return m_endsStamp; }
    // The first label's item, or -1.
    int FirstText() const {
        if (!m_planned || m_plannedItems != items.size()) PaintSteps(m_plannedReach);
        return m_firstText;
    }

private:
    // The texts of the items, in the order they were added; those past m_textCount are left
    // from an earlier build (a deque: a text stays where it is while more are added).
    std::deque<std::string> m_texts;
    size_t m_textCount = 0;
    const std::string* KeepText(std::string_view text);
    // The lines of the tool's pens (ToolPen, DottedPen) one after another with one pen, as
    // they were added: their items, their ends in m_ends from `end` on and the box around
    // them. Items between rows are painted by themselves. The rows stand for the first
    // m_rowItems items; m_ends holds the ends of those items' lines while m_rowItems is the
    // item count.
    struct Row {
        uint32_t first = 0, count = 0;  // items
        int pen = 0;
        uint32_t end = 0;  // the first line's ends: m_ends[2 end], m_ends[2 end + 1]
        CRect box;
    };
    std::vector<Row> m_rows;
    size_t m_rowItems = 0;
    int m_rowsFirstText = -1;  // the first label among those items, or -1
    // Notes the item just added (the last), while the rows stand for all before it. (What it
    // is comes as given rather than read back from the item, whose memory is as a rule still
    // on its way in.) A line of `pen` from a to b:
    void NoteLine(int pen, int xa, int ya, int xb, int yb) {
        if (m_rowItems + 1 != items.size()) return;
        const uint32_t index = uint32_t(m_rowItems++);
        if (pen == FigureItem::SolidPen) return;
        if (m_rows.empty() || m_rows.back().pen != pen || m_rows.back().first + m_rows.back().count != index) {
            BeginRow(pen, index, xa, ya, xb, yb);
        } else {
            Row& row = m_rows.back();
            ++row.count;
            row.box.left = std::min({row.box.left, xa, xb}), row.box.top = std::min({row.box.top, ya, yb});
            row.box.right = std::max({row.box.right, xa, xb}), row.box.bottom = std::max({row.box.bottom, ya, yb});
        }
        m_ends.push_back(POINT{xa, ya});
        m_ends.push_back(POINT{xb, yb});
    }
    // or any other item:
    void NoteItem(bool text) {
        if (m_rowItems + 1 != items.size()) return;
        if (text && m_rowsFirstText < 0) m_rowsFirstText = int(m_rowItems);
        ++m_rowItems;
    }
    // A row of the line just added (its ends are added after).
    void BeginRow(int pen, uint32_t index, int xa, int ya, int xb, int yb);
    mutable std::vector<PaintStep> m_steps;
    mutable std::vector<POINT> m_ends;
    mutable bool m_planned = false;
    mutable size_t m_plannedItems = 0;
    mutable int m_plannedReach = -1;
    mutable int m_firstText = -1;
    mutable uint64_t m_endsStamp = 0;
};

// What a figure is painted with. The pens are built from the tool's style, width and
// colour (or its complement when the tool is painted inverted).
struct FigurePaint {
    CPen* pen = nullptr;
    CPen* dotPen = nullptr;
    CFont* chartFont = nullptr;
    CFont* toolFont = nullptr;
    COLORREF textColor = 0;
    // Erasing a rubber band: lines and rectangles are painted again under the inverting
    // raster mode (which restores them), texts are covered with the background colour.
    bool erase = false;
    COLORREF background = 0;
};

// How far the pixels of a line drawn in a pen of this width may lie outside the box of its
// ends (round caps included): the reach PaintFigure plans the figure's lines with.
inline int LineReach(int penWidth) { return std::max(penWidth, 1) + 2; }

// Paints the figure; the DC is left as it was (objects, colours, modes) but for its current
// position.
void PaintFigure(CDC* dc, const CToolFigure& figure, const FigurePaint& paint);

#include "drawtools/ToolFigure.h"

#include <algorithm>
#include <vector>

#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"

void CToolFigure::BeginRow(int pen, uint32_t index, int xa, int ya, int xb, int yb) {
    m_rows.push_back(Row{index, 1, pen, uint32_t(m_ends.size() / 2),
                         CRect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb))});
}

const std::string* CToolFigure::KeepText(std::string_view text) {
    if (m_textCount == m_texts.size()) m_texts.emplace_back();
    std::string& kept = m_texts[m_textCount++];
    kept.assign(text);  // (within what the string held before, if it was long enough)
    return &kept;
}

CToolFigure::CToolFigure(const CToolFigure& other) {
    *this = other;
}

CToolFigure& CToolFigure::operator=(const CToolFigure& other) {
    if (this == &other) return *this;
    items = other.items;
    m_textCount = 0;
    for (FigureItem& it : items)
        if (it.text.m_text) it.text = FigureText(KeepText(*it.text.m_text));
    m_rows = other.m_rows;
    m_rowItems = other.m_rowItems;
    m_rowsFirstText = other.m_rowsFirstText;
    m_ends = other.m_ends;
    m_planned = false;  // planned again at its first painting, under a stamp of its own
    return *this;
}

void CToolFigure::AddOutline(const RECT& rc, int pen) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Outline;
    it.rect = rc;
    it.pen = pen;
    NoteItem(false);
}

void CToolFigure::AddFill(const RECT& rc, COLORREF color) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Fill;
    it.rect = rc;
    it.color = color;
    NoteItem(false);
}

void CToolFigure::AddInvert(const RECT& rc) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Invert;
    it.rect = rc;
    NoteItem(false);
}

void CToolFigure::AddText(const std::string& text, const RECT& rc, UINT format, int font,
                          COLORREF color) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Text;
    it.text = FigureText(KeepText(text));
    it.rect = rc;
    it.format = format;
    it.font = font;
    it.color = color;
    NoteItem(true);
}

void CToolFigure::AddTradeArrow(int kind, int x, int y, double scale, COLORREF color) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::TradeArrow;
    it.arrowKind = kind;
    it.a = CPoint(x, y);
    it.scale = scale;
    it.color = color;
    NoteItem(false);
}

void CToolFigure::AddArc(const RECT& rc, int xs, int ys, int xe, int ye, int pen) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Arc;
    it.rect = rc;
    it.rect.NormalizeRect();
    it.a = CPoint(xs, ys);
    it.b = CPoint(xe, ye);
    it.pen = pen;
    NoteItem(false);
}

int CToolFigure::Count(FigureItem::Kind kind) const {
    int n = 0;
    for (const FigureItem& it : items) n += it.kind == kind;
    return n;
}

const FigureItem* CToolFigure::FindText(const std::string& text) const {
    for (const FigureItem& it : items)
        if (it.kind == FigureItem::Text && it.text == text) return &it;
    return nullptr;
}

namespace {

// Makes a figure's plan (see CToolFigure::PaintSteps) a step at a time.
struct Planner {
    using PaintStep = CToolFigure::PaintStep;
    const std::vector<FigureItem>& items;
    std::vector<PaintStep>& steps;
    const int reach;
    int lastRun = -1;        // the step of the last run
    int firstText = -1;      // the step of the first label
    int firstTextItem = -1;  // and its item

    static CRect Box(const POINT& a, const POINT& b) {
        return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    }
    static void Grow(CRect& box, const CRect& by) {
        box.left = std::min(box.left, by.left), box.top = std::min(box.top, by.top);
        box.right = std::max(box.right, by.right), box.bottom = std::max(box.bottom, by.bottom);
    }
    // Whether a line of the pen goes on the last run, the last step: the bulk of a curve.
    bool GoesOn(int pen) const {
        return reach >= 0 && lastRun >= 0 && size_t(lastRun) + 1 == steps.size() && steps[size_t(lastRun)].pen == pen;
    }
    // Whether the line may be painted before the steps after the last run instead of after
    // them: each is a label clipped to its rectangle or a fill, wholly apart from the line,
    // and the run began after the first label.
    bool Joins(const CRect& line, int pen) const {
        if (reach < 0 || lastRun < 0 || steps[size_t(lastRun)].pen != pen) return false;
        if (size_t(lastRun) + 1 == steps.size()) return true;
        if (firstText < 0 || lastRun < firstText) return false;
        const CRect near(line.left - reach, line.top - reach, line.right + reach + 1, line.bottom + reach + 1);
        for (size_t k = size_t(lastRun) + 1; k < steps.size(); ++k) {
            const FigureItem& other = items[size_t(steps[k].item)];
            if (other.kind != FigureItem::Fill &&
                (other.kind != FigureItem::Text || (other.format & DT_NOCLIP)))
                return false;
            CRect rc = other.rect;
            rc.NormalizeRect();
            if (rc.left < near.right && near.left < rc.right && rc.top < near.bottom && near.top < rc.bottom)
                return false;
        }
        return true;
    }
    // An item painted by itself (anything but a line of the tool's pens).
    void Item(size_t i, bool text) {
        if (text && firstText < 0) {
            firstText = int(steps.size());
            firstTextItem = int(i);
        }
        steps.push_back(PaintStep{int(i), 0, 0, 0, CRect()});
    }
    // A line of the pen, whose ends are the figure's `end`th.
    void Line(const CRect& line, int pen, size_t end) {
        if (GoesOn(pen) || Joins(line, pen)) {
            Grow(steps[size_t(lastRun)].box, line);
        } else {
            lastRun = int(steps.size());
            steps.push_back(PaintStep{-1, pen, end, 0, line});
        }
        ++steps[size_t(lastRun)].count;
    }
    // `count` lines in a row of the pen, `box` around them, the first one's ends the
    // figure's `end`th (`ends` the figure's ends): all go on one run when the first goes
    // on the last run or begins one (then the rest go on it), else each is planned alone.
    void Lines(const std::vector<POINT>& ends, size_t end, size_t count, int pen, const CRect& box) {
        if (GoesOn(pen)) {
            Grow(steps[size_t(lastRun)].box, box);
            steps[size_t(lastRun)].count += count;
            return;
        }
        if (reach >= 0 && !Joins(Box(ends[2 * end], ends[2 * end + 1]), pen)) {
            lastRun = int(steps.size());
            steps.push_back(PaintStep{-1, pen, end, count, box});
            return;
        }
        for (size_t k = end; k < end + count; ++k) Line(Box(ends[2 * k], ends[2 * k + 1]), pen, k);
    }
};

}  // namespace

std::vector<CToolFigure::PaintStep> CToolFigure::PaintStepsFromItems(int reach, std::vector<POINT>* ends) const {
    std::vector<PaintStep> steps;
    std::vector<POINT> kept;
    std::vector<POINT>& out = ends ? *ends : kept;
    out.clear();
    Planner plan{items, steps, reach};
    for (size_t i = 0; i < items.size(); ++i) {
        const FigureItem& it = items[i];
        if (it.kind != FigureItem::Line || it.pen == FigureItem::SolidPen) {
            plan.Item(i, it.kind == FigureItem::Text);
            continue;
        }
        const POINT a{it.a.x, it.a.y}, b{it.b.x, it.b.y};
        plan.Line(Planner::Box(a, b), it.pen, out.size() / 2);
        out.push_back(a);
        out.push_back(b);
    }
    return steps;
}

const std::vector<CToolFigure::PaintStep>& CToolFigure::PaintSteps(int reach) const {
    if (m_planned && m_plannedItems == items.size() && m_plannedReach == reach) return m_steps;
    if (m_rowItems == items.size()) {
        // (the ends are those noted while the lines were added)
        m_steps.clear();
        Planner plan{items, m_steps, reach};
        size_t next = 0;  // the first item not planned
        auto itemsUpTo = [&](size_t end) {
            for (; next < end; ++next) plan.Item(next, int(next) == m_rowsFirstText);
        };
        for (const Row& row : m_rows) {
            itemsUpTo(row.first);
            plan.Lines(m_ends, row.end, row.count, row.pen, row.box);
            next = size_t(row.first) + row.count;
        }
        itemsUpTo(items.size());
        m_firstText = plan.firstTextItem;
    } else {
        m_steps = PaintStepsFromItems(reach, &m_ends);
        m_firstText = -1;
        for (const PaintStep& step : m_steps)
            if (step.item >= 0 && items[size_t(step.item)].kind == FigureItem::Text) {
                m_firstText = step.item;
                break;
            }
    }
    m_endsStamp = platform::NewSegmentsStamp();
    m_planned = true;
    m_plannedItems = items.size();
    m_plannedReach = reach;
    return m_steps;
}

namespace {

CFont* FigureFont(const FigureItem& it, const FigurePaint& paint) {
    CommonVar* cv = GetCommonVar();
    switch (it.font) {
    case FigureItem::ToolFont:
        return paint.toolFont ? paint.toolFont : paint.chartFont;
    case FigureItem::SymbolFont:
        return cv->GetFont(CommonVar::Font::Symbol);
    case FigureItem::PriceTagFont:
        return cv->GetFont(CommonVar::Font::PriceTag);
    default:
        return paint.chartFont ? paint.chartFont : cv->GetFont(CommonVar::Font::Chart);
    }
}

}  // namespace

void PaintFigure(CDC* dc, const CToolFigure& figure, const FigurePaint& paint) {
    if (!dc) return;
    CBrush hollow;
    hollow.CreateStockNull();
    // Pens and text state stay selected from one item to the next while they do not
    // change: figures of many lines or labels select them once.
    CPen* selectedPen = nullptr;
    CPen* oldPen = nullptr;
    CFont* selectedFont = nullptr;
    CFont* oldFont = nullptr;
    COLORREF textColor = CLR_INVALID, oldColor = CLR_INVALID;
    COLORREF oldBk = CLR_INVALID;  // (a solid fill takes its colour for the background)
    auto fill = [&](const RECT& rc, COLORREF c) {
        if (oldBk == CLR_INVALID) oldBk = dc->GetBkColor();
        dc->FillSolidRect(&rc, c);
    };
    int oldMode = -1;
    // What lies wholly outside the clip shows nothing (a text is clipped to its own
    // rectangle); lines keep a margin for wide pens.
    CRect clip;
    const bool clipped = dc->GetClipBox(&clip) != ERROR;
    auto outside = [&](int l, int t, int r, int b, int margin) {
        return clipped && (std::max(l, r) + margin < clip.left || std::min(l, r) - margin > clip.right ||
                           std::max(t, b) + margin < clip.top || std::min(t, b) - margin > clip.bottom);
    };
    auto selectPen = [&](CPen* pen) {
        if (pen && pen != selectedPen) {
            CPen* previous = dc->SelectObject(pen);
            if (!selectedPen) oldPen = previous;
            selectedPen = pen;
        }
    };
    // Lines in a row with one pen go to the DC together: figures are mostly many lines
    // (levels, fans, curves of short steps), and one call for them all saves a call per line.
    // A run wholly outside the clip shows nothing and is passed over; a run that shows is
    // drawn whole (its lines outside the clip draw nothing).
    // Lines join runs past labels apart from them (see PaintSteps) but when erasing, where a
    // label's cover is a fill in the DC's background mode. A line of a wide pen reaches half
    // its width past its ends, round caps included.
    // The plan takes the background mode to be transparent from the figure's first label on,
    // which painting that label makes it: when the label shows nothing (outside the clip),
    // lines are not moved past labels.
    auto textShows = [&](const FigureItem& it) {
        return (it.format & DT_NOCLIP) ||
               (it.rect.right > it.rect.left && it.rect.bottom > it.rect.top &&
                !outside(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom, 0));
    };
    int reach = paint.erase ? -1 : LineReach(paint.pen ? paint.pen->m_width : 1);
    if (reach >= 0) {
        const int first = figure.FirstText();
        if (first >= 0 && !textShows(figure.items[size_t(first)])) reach = -1;
    }
    const std::vector<CToolFigure::PaintStep>& steps = figure.PaintSteps(reach);
    const std::vector<POINT>& ends = figure.LineEnds();
    for (const CToolFigure::PaintStep& step : steps) {
        if (step.item < 0) {
            if (outside(step.box.left, step.box.top, step.box.right, step.box.bottom, 32)) continue;
            selectPen(step.pen == FigureItem::DottedPen ? paint.dotPen : paint.pen);
            const POINT* run = ends.data() + 2 * step.first;
            dc->DrawSegments(run, int(step.count), figure.LineEndsStamp());
            dc->MoveTo(run[2 * step.count - 1].x, run[2 * step.count - 1].y);
            continue;
        }
        const FigureItem& it = figure.items[size_t(step.item)];
        if ((it.kind == FigureItem::Arc || it.kind == FigureItem::Outline) &&
            outside(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom, 32))
            continue;
        if (it.kind == FigureItem::Line && outside(it.a.x, it.a.y, it.b.x, it.b.y, 32)) continue;
        if (it.kind == FigureItem::Text && !textShows(it)) continue;
        switch (it.kind) {
        case FigureItem::Line:
        case FigureItem::Arc:
        case FigureItem::Outline: {
            auto draw = [&] {
                if (it.kind == FigureItem::Line) {
                    dc->MoveTo(it.a.x, it.a.y);
                    dc->LineTo(it.b.x, it.b.y);
                } else if (it.kind == FigureItem::Arc) {
                    dc->Arc(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom, it.a.x,
                            it.a.y, it.b.x, it.b.y);
                } else {
                    CBrush* oldBrush = dc->SelectObject(&hollow);
                    dc->Rectangle(&it.rect);
                    dc->SelectObject(oldBrush);
                }
            };
            if (it.pen == FigureItem::SolidPen) {  // a pen of this item alone
                CPen solid(PS_SOLID, 1, it.color);
                CPen* previous = dc->SelectObject(&solid);
                draw();
                if (previous) dc->SelectObject(previous);
                break;
            }
            selectPen(it.pen == FigureItem::DottedPen ? paint.dotPen : paint.pen);
            draw();
            break;
        }
        case FigureItem::Fill:
            if (!paint.erase) fill(it.rect, it.color);
            break;
        case FigureItem::Invert:
            dc->InvertRect(&it.rect);
            break;
        case FigureItem::Text: {
            CRect rc = it.rect;
            if (paint.erase) {
                fill(rc, paint.background);
                break;
            }
            CFont* font = FigureFont(it, paint);
            if (font && font != selectedFont) {
                CFont* previous = dc->SelectObject(font);
                if (!selectedFont) oldFont = previous;
                selectedFont = font;
            }
            const COLORREF color = it.color == CLR_INVALID ? paint.textColor : it.color;
            if (color != textColor) {
                const COLORREF previous = dc->SetTextColor(color);
                if (textColor == CLR_INVALID) oldColor = previous;
                textColor = color;
            }
            if (oldMode < 0) oldMode = dc->SetBkMode(TRANSPARENT);
            dc->DrawText(it.text, &rc, it.format);
            break;
        }
        case FigureItem::TradeArrow:
            if (!paint.erase)
                DrawTradeArrow(it.arrowKind, it.a.x, it.a.y, it.scale, it.scale, it.color, dc);
            break;
        }
    }
    if (oldMode >= 0) dc->SetBkMode(oldMode);
    if (oldBk != CLR_INVALID) dc->SetBkColor(oldBk);
    if (textColor != CLR_INVALID) dc->SetTextColor(oldColor);
    if (oldFont) dc->SelectObject(oldFont);
    if (oldPen) dc->SelectObject(oldPen);
}

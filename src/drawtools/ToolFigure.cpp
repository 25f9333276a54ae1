#include "drawtools/ToolFigure.h"

#include <algorithm>
#include <vector>

#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"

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
    m_planned = false;  // planned again at its first painting, under a stamp of its own
    return *this;
}

void CToolFigure::AddLine(int xa, int ya, int xb, int yb, int pen, COLORREF color) {
    FigureItem& it = items.emplace_back();  // made in place: figures hold thousands
    it.kind = FigureItem::Line;
    it.a = CPoint(xa, ya);
    it.b = CPoint(xb, yb);
    it.pen = pen;
    it.color = color;
}

void CToolFigure::AddOutline(const RECT& rc, int pen) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Outline;
    it.rect = rc;
    it.pen = pen;
}

void CToolFigure::AddFill(const RECT& rc, COLORREF color) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Fill;
    it.rect = rc;
    it.color = color;
}

void CToolFigure::AddInvert(const RECT& rc) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Invert;
    it.rect = rc;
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
}

void CToolFigure::AddTradeArrow(int kind, int x, int y, double scale, COLORREF color) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::TradeArrow;
    it.arrowKind = kind;
    it.a = CPoint(x, y);
    it.scale = scale;
    it.color = color;
}

void CToolFigure::AddArc(const RECT& rc, int xs, int ys, int xe, int ye, int pen) {
    FigureItem& it = items.emplace_back();
    it.kind = FigureItem::Arc;
    it.rect = rc;
    it.rect.NormalizeRect();
    it.a = CPoint(xs, ys);
    it.b = CPoint(xe, ye);
    it.pen = pen;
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

const std::vector<CToolFigure::PaintStep>& CToolFigure::PaintSteps(int reach) const {
    if (m_planned && m_plannedItems == items.size() && m_plannedReach == reach) return m_steps;
    m_steps.clear();
    m_ends.clear();
    m_firstText = -1;
    int lastRun = -1;    // the step of the last run
    int firstText = -1;  // the step of the first label
    // Whether the line may be painted before the steps after the last run instead of after
    // them: each is a label clipped to its rectangle or a fill, wholly apart from the line,
    // and the run began after the first label.
    auto joins = [&](const CRect& line, int pen) {
        if (reach < 0 || lastRun < 0 || m_steps[size_t(lastRun)].pen != pen) return false;
        if (size_t(lastRun) + 1 == m_steps.size()) return true;
        if (firstText < 0 || lastRun < firstText) return false;
        const CRect near(line.left - reach, line.top - reach, line.right + reach + 1, line.bottom + reach + 1);
        for (size_t k = size_t(lastRun) + 1; k < m_steps.size(); ++k) {
            const FigureItem& other = items[size_t(m_steps[k].item)];
            if (other.kind != FigureItem::Fill &&
                (other.kind != FigureItem::Text || (other.format & DT_NOCLIP)))
                return false;
            CRect rc = other.rect;
            rc.NormalizeRect();
            if (rc.left < near.right && near.left < rc.right && rc.top < near.bottom && near.top < rc.bottom)
                return false;
        }
        return true;
    };
    m_ends.reserve(2 * items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const FigureItem& it = items[i];
        if (reach >= 0 && lastRun >= 0 && size_t(lastRun) + 1 == m_steps.size() && it.kind == FigureItem::Line &&
            it.pen == m_steps[size_t(lastRun)].pen) {
            // the next line of the run going on (as joins has it): the bulk of a curve
            PaintStep& run = m_steps[size_t(lastRun)];
            run.box.left = std::min({run.box.left, it.a.x, it.b.x});
            run.box.right = std::max({run.box.right, it.a.x, it.b.x});
            run.box.top = std::min({run.box.top, it.a.y, it.b.y});
            run.box.bottom = std::max({run.box.bottom, it.a.y, it.b.y});
            m_ends.push_back(POINT{it.a.x, it.a.y});
            m_ends.push_back(POINT{it.b.x, it.b.y});
            ++run.count;
            continue;
        }
        if (it.kind != FigureItem::Line || it.pen == FigureItem::SolidPen) {
            if (it.kind == FigureItem::Text && firstText < 0) {
                firstText = int(m_steps.size());
                m_firstText = int(i);
            }
            m_steps.push_back(PaintStep{int(i), 0, 0, 0, CRect()});
            continue;
        }
        const CRect line(std::min(it.a.x, it.b.x), std::min(it.a.y, it.b.y), std::max(it.a.x, it.b.x),
                         std::max(it.a.y, it.b.y));
        if (!joins(line, it.pen)) {
            lastRun = int(m_steps.size());
            m_steps.push_back(PaintStep{-1, it.pen, m_ends.size() / 2, 0, line});
        } else {
            // (the last run's lines are the last ends)
            CRect& box = m_steps[size_t(lastRun)].box;
            box.left = std::min(box.left, line.left), box.top = std::min(box.top, line.top);
            box.right = std::max(box.right, line.right), box.bottom = std::max(box.bottom, line.bottom);
        }
        m_ends.push_back(POINT{it.a.x, it.a.y});
        m_ends.push_back(POINT{it.b.x, it.b.y});
        ++m_steps[size_t(lastRun)].count;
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
    const int width = std::max(paint.pen ? paint.pen->m_width : 1, 1);
    int reach = paint.erase ? -1 : width + 2;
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

/*
 * Implements the one-point tools. The text tool measures its text line by line and sizes a box, at
 * most kWrapWidth wide, whose bottom-left corner is anchor 2. It then draws a leader from anchor 1
 * to the box corner facing it. Its font lives in m_font and is saved to XML and loaded back with
 * height, face, weight and italic. The symbol tool draws according to m_nVariant: trade arrows
 * sized from the owner's bar width, a price tag set beside the point, or one character from a
 * 40-entry table. Both hit tests read geometry stored by the latest DrawShape, so they match what
 * was last drawn.
 */
#include "drawtools/TextTools.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drawtools/DrawGeometry.h"
#include "foundation/XmlAttr.h"
#include "ui/CommonVar.h"

#ifndef DT_EDITCONTROL
// Defined only when the headers lack it, for the format of the kept text.
#define DT_EDITCONTROL 0x00002000
#endif

void CPointAssistor::PaintHandles(CDC* dc) {
    InvertHandle(dc, x2, y2);
}

// ---- text tool ----

CTextAssistor::CTextAssistor() {
    // Creates a 14-pixel, weight 400, upright font, so the tool has a font before any XML load.
    SetFont(14, "宋体", 400, false);
}

void CTextAssistor::SetFont(int height, const std::string& face, int weight, bool italic) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = 134;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 2;
    // An empty face falls back to the default face, so a file without FontFace still yields a
    // usable font.
    lf.lfFaceName = face.empty() ? "宋体" : face;
    // Each call deletes the old font before creating the new one, so repeated calls replace it.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    // The height is kept apart from the LOGFONT so the figure key and saving can read it directly.
    m_nFontHeight = height;
}

std::shared_ptr<CRecRgnLines> CTextAssistor::Clone() const {
    auto copy = std::make_shared<CTextAssistor>();
    CopyBaseTo(*copy);
    copy->m_strText = m_strText;
    // The copy's font is built again from the source's LOGFONT fields, giving the copy its own
    // font object.
    copy->SetFont(m_nFontHeight, m_font.m_lf.lfFaceName, m_font.m_lf.lfWeight,
                  m_font.m_lf.lfItalic != 0);
    return copy;
}

// Example: "a\n\nb\n" gives "a", "", "b". The empty middle part is a line and the trailing empty
// part is not; an empty text gives no lines.
std::vector<std::string> CTextAssistor::SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

CSize CTextAssistor::TextBoxSize(const std::vector<CSize>& extents) {
    CSize box;
    for (const CSize& e : extents) {
        box.cx = std::max<LONG>(box.cx, std::min<LONG>(e.cx, kWrapWidth));
        // A line at least the wrap width wide adds its height width/341+1 times. A 700-pixel line
        // adds 3 heights, a 341-pixel one 2, and each caps the box width at 341.
        box.cy += e.cx < kWrapWidth ? e.cy : (e.cx / kWrapWidth + 1) * e.cy;
    }
    return box;
}

void CTextAssistor::DrawShape(DrawMode mode) {
    // The height of a one-character sample stands in for empty lines and for lines measured with
    // no positive height.
    const int lineHeight = MeasureText("国", FigureItem::ToolFont).cy;
    std::vector<CSize> extents;
    for (const std::string& line : SplitLines(m_strText)) {
        CSize e = line.empty() ? CSize(0, lineHeight) : MeasureText(line, FigureItem::ToolFont);
        if (e.cy <= 0) e.cy = lineHeight;
        extents.push_back(e);
    }
    const CSize box = TextBoxSize(extents);
    // The box's bottom-left corner is anchor 2, so the text grows upward from the point.
    m_rcText = CRect(x2, y2 - box.cy, x2 + box.cx, y2);
    m_leaderStart = CPoint(x1, y1);
    // The leader ends on the right edge only when the box lies wholly left of x1, and on the top
    // edge when y1 is above the box bottom. Example: anchor 1 at (100,50) and box
    // (200,80)-(300,120) give the end (200,80).
    m_leaderEnd = CPoint(m_rcText.right < x1 ? m_rcText.right : m_rcText.left,
                         y1 < m_rcText.bottom ? m_rcText.top : m_rcText.bottom);
    m_figure.AddLine(x1, y1, m_leaderEnd.x, m_leaderEnd.y);
    RECT mark{x1 - 2, y1 - 2, x1 + 3, y1 + 3};
    // The 5-by-5 inverted mark at anchor 1 is added only when it touches the pane.
    if (RectTouchesRect(mark, PaneRect())) m_figure.AddInvert(mark);
    // A kept note gets a filled background and wrapped text; while placing only the box outline
    // shows.
    if (mode == DrawMode::Kept) {
        m_figure.AddFill(m_rcText, m_colorBK);
        m_figure.AddText(m_strText, m_rcText, DT_WORDBREAK | DT_BOTTOM | DT_EDITCONTROL,
                         FigureItem::ToolFont);
    } else {
        m_figure.AddOutline(m_rcText);
    }
}

// Returns 1 for anchor 1's square, 2 for a square at the box's bottom-left corner (anchor 2 as
// drawn), 3 inside the box and 0 otherwise.
int CTextAssistor::HitTest(int x, int y) {
    const CRect pane = PaneRect();
    const CPoint p(x, y);
    RECT a{x1 - 3, y1 - 3, x1 + 3, y1 + 3};
    if (RectTouchesRect(a, pane) && CRect(a).PtInRect(p)) return 1;
    RECT b{m_rcText.left - 3, m_rcText.bottom - 3, m_rcText.left + 3, m_rcText.bottom + 3};
    if (RectTouchesRect(b, pane) && CRect(b).PtInRect(p)) return 2;
    return m_rcText.PtInRect(p) ? 3 : 0;
}

bool CTextAssistor::HitSegments(int x, int y) {
    return IsNearSegment(m_leaderStart.x, m_leaderStart.y, m_leaderEnd.x, m_leaderEnd.y, x, y) ||
           m_rcText.PtInRect(CPoint(x, y));
}

int CTextAssistor::loadFromXml(const tinyxml2::XMLElement* e) {
    CRecRgnLines::loadFromXml(e);
    m_strText = GetXmlAttrString(e, "TextContent");
    // A FontH of zero falls back to 14.
    int height = GetXmlAttrInt(e, "FontH");
    if (height == 0) height = 14;
    // Face, weight and italic are ours: older files without them get the default font.
    std::string face = GetXmlAttrString(e, "FontFace");
    int weight = GetXmlAttrInt(e, "FontWeight");
    // Weights outside 1 to 1000 fall back to 400.
    if (weight <= 0 || weight > 1000) weight = 400;
    const bool italic = GetXmlAttrInt(e, "FontItalic") != 0;
    SetFont(height, face, weight, italic);
    return 1;
}

int CTextAssistor::saveToXml(ToolXmlOut e) const {
    if (!e) return 1;
    CRecRgnLines::saveToXml(e);
    e.Text("TextContent", m_strText);
    // A font never created is saved with height 18 instead of m_nFontHeight.
    e.Int("FontH", m_font.m_created ? m_nFontHeight : 18);
    e.Text("FontFace", m_font.m_lf.lfFaceName);
    e.Int("FontWeight", static_cast<int>(m_font.m_lf.lfWeight));
    e.Int("FontItalic", m_font.m_lf.lfItalic ? 1 : 0);
    return 1;
}

// ---- symbol tool ----

namespace {

const char* const kSymbols[40] = {
    "Ⅰ", "Ⅱ", "Ⅲ", "Ⅳ", "Ⅴ", "Ⅵ", "Ⅶ", "Ⅷ", "Ⅸ", "Ⅹ", "①", "②", "③", "④",
    "⑤", "⑥", "⑦", "⑧", "⑨", "⑩", "■", "□", "▲", "△", "▼", "▽", "◆", "◇",
    "●", "○", "★", "☆", "←", "→", "↓", "↑", "↗", "↖", "↙", "↘",
};

}  // namespace

std::string CBMPPaster::SymbolText(int variant) {
    // Variants outside 0 to 39, the arrow and price-tag codes among them, give an empty string.
    return variant >= 0 && variant < 40 ? kSymbols[variant] : std::string();
}

std::shared_ptr<CRecRgnLines> CBMPPaster::Clone() const {
    // The variant goes to the constructor and CopyBaseTo copies the rest; the symbol tool holds no
    // other state.
    auto copy = std::make_shared<CBMPPaster>(m_nVariant);
    CopyBaseTo(*copy);
    return copy;
}

int CBMPPaster::ArrowSize() const {
    // The bar width rounded to the nearest pixel, so 7.6 gives 8; with no owner the size is 0.
    return m_pOwner ? static_cast<int>(m_pOwner->GetBarWidth() + 0.5) : 0;
}

void CBMPPaster::AppendFigureKey(FigureKey& key) const {
    CommonVar* cv = GetCommonVar();
    // The arrow colours come from shared settings, not the tool, so they join the variant in the
    // key.
    key.Add(m_nVariant), key.Add(cv->GetColor(CommonColor::uniPic_Fall));
    key.Add(cv->GetColor(CommonColor::uniPic_Rise));
}

void CBMPPaster::DrawShape(DrawMode mode) {
    m_segments.clear();
    const int e = ArrowSize();
    // e / 2 divides integers before the conversion: e = 9 gives h = 4.0.
    const double h = e / 2;
    CommonVar* cv = GetCommonVar();
    if (m_nVariant == kDownArrow) {
        m_figure.AddTradeArrow(-1, x2, y2 - e, h, cv->GetColor(CommonColor::uniPic_Fall));
    } else if (m_nVariant == kUpArrow) {
        m_figure.AddTradeArrow(1, x2, y2, h, cv->GetColor(CommonColor::uniPic_Rise));
    } else if (m_nVariant == kPriceTag) {
        // The price tag appears only once kept; while placing nothing is drawn and m_segments
        // stays empty.
        if (mode != DrawMode::Kept) return;
        const std::string text = ValueText(m_fBottom);
        m_figure.AddFill(CRect(x2 - 2, y2 - 2, x2 + 2, y2 + 2), kPriceTagColor);
        const CSize size = MeasureText(text, FigureItem::PriceTagFont);
        const CRect pane = PaneRect();
        // The label box goes up and to the left of the point. It moves to x2+20 when it would pass
        // the pane's left edge and to y2+24 when it would pass the top. Example: x2 = 30 and a
        // text width of 40 give left = -34, so in a pane starting at 0 it becomes 50.
        int left = x2 - size.cx - 24;
        if (left < pane.left) left = x2 + 20;
        int top = y2 - size.cy - 28;
        if (top < pane.top) top = y2 + 24;
        const CRect box(left, top, left + size.cx + 4, top + size.cy + 4);
        const CPoint c = box.CenterPoint();
        m_figure.AddLine(c.x, c.y, x2, y2, FigureItem::SolidPen, kPriceTagColor);
        // The connector and the box's four edges go into m_segments as pairs of ends, which
        // HitSegments hands to the base test for this variant.
        m_segments.emplace_back(c.x, c.y);
        m_segments.emplace_back(x2, y2);
        m_figure.AddFill(box, kPriceTagColor);
        const CPoint corners[5] = {{box.left, box.top}, {box.right, box.top},
                                   {box.right, box.bottom}, {box.left, box.bottom},
                                   {box.left, box.top}};
        for (int i = 0; i < 4; ++i) {
            m_segments.push_back(corners[i]);
            m_segments.push_back(corners[i + 1]);
        }
        m_figure.AddText(text, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                         FigureItem::PriceTagFont, RGB(0, 0, 0));
    } else if (m_nVariant >= 0 && m_nVariant < 40) {
        if (mode != DrawMode::Kept) return;
        const std::string s = SymbolText(m_nVariant);
        const CSize size = MeasureText(s, FigureItem::SymbolFont);
        m_figure.AddText(s, CRect(x2, y2 - size.cy - 1, x2 + size.cx + 1, y2),
                         DT_CENTER | DT_SINGLELINE, FigureItem::SymbolFont);
    }
}

int CBMPPaster::HitTest(int x, int y) {
    // A 4-pixel square at anchor 2 counts as the handle (2) when it touches the pane; any other
    // hit on the drawn shape gives 3.
    RECT sq{x2 - 2, y2 - 2, x2 + 2, y2 + 2};
    if (RectTouchesRect(sq, PaneRect()) && CRect(sq).PtInRect(CPoint(x, y))) return 2;
    return HitSegments(x, y) ? 3 : 0;
}

bool CBMPPaster::HitSegments(int x, int y) {
    if (m_nVariant == kPriceTag) return CRecRgnLines::HitSegments(x, y);
    const int e = ArrowSize();
    const CPoint p(x, y);
    // The arrow areas follow the arrows as drawn: the down arrow above the point, the up
    // arrow below it.
    if (m_nVariant == kDownArrow)
        return CRect(x2 - (e + 1) / 2, y2 - e, x2 + (e + 1) / 2, y2).PtInRect(p);
    if (m_nVariant == kUpArrow)
        return CRect(x2 - (e + 1) / 2, y2, x2 + (e + 1) / 2, y2 + e).PtInRect(p);
    // Table symbols use a fixed 20-by-20 area centred on the point, not their measured text size.
    return CRect(x2 - 10, y2 - 10, x2 + 10, y2 + 10).PtInRect(p);
}

int CBMPPaster::loadFromXml(const tinyxml2::XMLElement* e) {
    CRecRgnLines::loadFromXml(e);
    // Without a BMP attribute the variant set at construction stays.
    if (e && e->Attribute("BMP")) m_nVariant = GetXmlAttrInt(e, "BMP");
    return 1;
}

int CBMPPaster::saveToXml(ToolXmlOut e) const {
    if (!e) return 1;
    CRecRgnLines::saveToXml(e);
    e.Int("BMP", m_nVariant);
    return 1;
}

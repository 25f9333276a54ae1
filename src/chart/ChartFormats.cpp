/*
 * Turns integer quote values into text and draws it into a device context's rectangle, usually
 * returning the width it used. The font, text colour and background mode it changes are set back
 * before each function returns. DrawUtils::Draw looks up its security, chooses a FieldKind for its
 * field id, and sends the value to the matching drawer. A zero value is drawn as kNoValueText.
 * FigureValue instead carries an already scaled number and a kind from the panels, which
 * DrawFigure sends to the same drawers and Shown turns into plain text.
 */
#include "chart/ChartFormats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"

namespace chart {

// Draws the formatted price in the given alignment and measures the same text after drawing, with
// the caller's font still selected, so the width matches what was drawn.
int DrawPriceText(CDC& dc, int64_t value, COLORREF color, const PriceDigits& digits,
                  bool leftAligned, const CRect& rect, CFont* font) {
    const std::string text = FormatPriceText(value, digits);
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const COLORREF oldColor = dc.SetTextColor(color);
    CRect rc = rect;
    dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | (leftAligned ? DT_LEFT : DT_RIGHT));
    const int width = dc.GetTextExtent(text).cx;
    dc.SetTextColor(oldColor);
    if (old) dc.SelectObject(old);
    return width;
}

// Measures without drawing, so a caller can size a column before it draws anything into it.
int MeasurePriceText(CDC& dc, int64_t value, CFont* font, const PriceDigits& digits) {
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const int width = dc.GetTextExtent(FormatPriceText(value, digits)).cx;
    if (old) dc.SelectObject(old);
    return width;
}

namespace {

// Right-aligned single-line text ending at `right`; its width.
int DrawRightAligned(CDC& dc, const std::string& text, CFont* font, const CRect& rect, int right) {
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    // Only the right edge moves, to `right`; the text is drawn only while that leaves some room,
    // but its full width is returned either way.
    CRect rc(rect.left, rect.top, right, rect.bottom);
    if (rc.right > rc.left) dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    const int width = static_cast<int>(dc.GetTextExtent(text).cx);
    if (old) dc.SelectObject(old);
    return width;
}

// A number and its unit right-aligned at the rectangle's right edge, the unit last, each in
// its font; their width. In one font, where the two written as one text are as wide as
// written apart, they are written as one text: the same pixels in one drawing.
int DrawNumberAndUnit(CDC& dc, const std::string& number, CFont* numberFont, const std::string& unit,
                      CFont* unitFont, const CRect& rect) {
    if (unit.empty()) return DrawRightAligned(dc, number, numberFont, rect, rect.right);
    // The number and unit are drawn together only when the two fonts are the same object. With
    // different fonts, or when a text measured as a whole differs from its parts, the two pieces
    // are drawn apart below.
    if (numberFont == unitFont) {
        CFont* old = numberFont ? dc.SelectObject(numberFont) : nullptr;
        const std::string both = number + unit;
        const int width = static_cast<int>(dc.GetTextExtent(both).cx);
        const bool asOne =
            width == static_cast<int>(dc.GetTextExtent(number).cx + dc.GetTextExtent(unit).cx);
        if (asOne) {
            CRect rc(rect);
            if (rc.right > rc.left) dc.DrawText(both, &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        }
        if (old) dc.SelectObject(old);
        if (asOne) return width;
    }
    // The unit is drawn first against the right edge; the number then ends where the unit begins.
    // For example, with a unit 12 px wide, the number's right edge is rect.right - 12 and the
    // width returned is 12 plus the number's width.
    const int u = DrawRightAligned(dc, unit, unitFont, rect, rect.right);
    return u + DrawRightAligned(dc, number, numberFont, rect, rect.right - u);
}

}  // namespace

// The hundredths are formatted by FormatPercentNumber, and the "%" sign is drawn in signFont as
// the unit.
int DrawPercentValue(CDC& dc, int64_t hundredths, COLORREF color, const CRect& rect,
                     CFont* numberFont, CFont* signFont) {
    const COLORREF oldColor = dc.SetTextColor(color);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const int width = DrawNumberAndUnit(dc, FormatPercentNumber(hundredths), numberFont, "%", signFont, rect);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    return width;
}

int DrawBigNumber(CDC& dc, int64_t value, CFont* numberFont, CFont* unitFont, COLORREF color,
                  const CRect& rect) {
    const COLORREF oldColor = dc.SetTextColor(color);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    int width = 0;
    // Zero is never scaled into a unit; it shows kNoValueText right-aligned in the number font.
    if (value == 0) {
        width = DrawRightAligned(dc, kNoValueText, numberFont, rect, rect.right);
    } else {
        std::string number, unit;
        FormatBigNumber(value, number, unit);
        width = DrawNumberAndUnit(dc, number, numberFont, unit, unitFont, rect);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    return width;
}

int DrawPriceValue(CDC& dc, int64_t value, COLORREF color, const PriceDigits& digits, bool withArrow,
                   UINT align, const CRect& rect, CFont* numberFont, CFont*) {
    const bool negative = value < 0;
    std::string text = FormatPriceText(value, digits);
    // With an arrow, the arrow alone carries the sign. Without one, a minus is put in front of the
    // text that FormatPriceText returns.
    if (!withArrow && negative) text = "-" + text;
    CFont* old = numberFont ? dc.SelectObject(numberFont) : nullptr;
    const COLORREF oldColor = dc.SetTextColor(color);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const int width = static_cast<int>(dc.GetTextExtent(text).cx);
    // a digit's width sizes the arrow and its room; a figure without one needs none
    const int digit = withArrow ? static_cast<int>(dc.GetTextExtent("0").cx) : 0;
    const UINT across = align & (DT_CENTER | DT_RIGHT);
    // The arrow's room, a digit and a half wide (half pixels kept until its centre is taken).
    double roomLeft = 0, roomRight = 0;
    CRect rc = rect;
    // Left-aligned, the room takes the space from one digit to 2.5 digits past the left edge, and
    // the text starts after it. With an 8 px digit, the room runs from left+8 to left+20, the text
    // starts at left+20, and the arrow is centred at left+14.
    if (withArrow && across == DT_LEFT) {
        roomLeft = rect.left + digit;
        roomRight = rect.left + 2.5 * digit;
        rc.left = static_cast<int>(roomRight);
        dc.DrawText(text, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
        dc.DrawText(text, &rc, across | DT_VCENTER | DT_SINGLELINE);
        // For right or centred text, the room is the 1.5 digits just before where the text starts.
        // Right-aligned with an 8 px digit, it runs from textLeft-12 to textLeft, so the arrow is
        // centred at textLeft-6.
        const int textLeft = across == DT_RIGHT    ? rect.right - width
                             : across == DT_CENTER ? rect.left + (rect.Width() - width) / 2
                                                   : rect.left;
        roomRight = textLeft;
        roomLeft = textLeft - 1.5 * digit;
    }
    // A zero value gets no arrow, and then no arrow width is added to the result.
    const bool arrow = withArrow && value != 0;
    if (arrow) DrawSignArrow(dc, roomLeft, roomRight, rect.top, rect.bottom, digit, negative, color);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    if (old) dc.SelectObject(old);
    // The width adds two digits for the arrow whenever one is drawn, whatever the alignment.
    return width + (arrow ? 2 * digit : 0);
}

void DrawSignArrow(CDC& dc, double roomLeft, double roomRight, int top, int bottom, int digit, bool negative,
                   COLORREF color) {
    // The triangle spans 2*half+1 pixels each way. A digit of 8 gives half = 3: a 7 px wide
    // triangle with its apex 3 px above the vertical centre for a rise, or 3 px below it for a
    // fall.
    const int half = (digit - 1) / 2;
    // The centre is truncated only here, so a room edge at half pixels (such as 2.5 digits) does
    // not shift the arrow twice.
    const int cx = static_cast<int>((roomLeft + roomRight) / 2);
    const int cy = (top + bottom) / 2;
    const int apex = negative ? cy + half : cy - half;
    const int base = negative ? cy - half : cy + half;
    const POINT pts[3] = {{cx, apex}, {cx - half, base}, {cx + half, base}};
    // The pen and brush are both in the text colour, so the outline and the fill are one solid
    // triangle.
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Polygon(pts, 3);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void DrawNoValue(CDC& dc, const CRect& rect, COLORREF color, CFont* font, UINT align) {
    // Only the horizontal bits of align are kept; the result is always centred vertically on a
    // single line.
    DrawTextInRect(dc, rect, color, font, (align & (DT_CENTER | DT_RIGHT)) | DT_VCENTER | DT_SINGLELINE, kNoValueText);
}

void DrawTextInRect(CDC& dc, const CRect& rect, COLORREF color, CFont* font, UINT format,
                    const std::string& text) {
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const COLORREF oldColor = dc.SetTextColor(color);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    // DrawText takes a non-const rectangle, so it gets a copy and the caller's rect is left
    // unchanged.
    CRect rc = rect;
    dc.DrawText(text, &rc, format);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    if (old) dc.SelectObject(old);
}

FieldKind GetFieldKind(int16_t id) {
    // The listed ids are matched first and fall into none of the two ranges below.
    switch (id) {
    case 12:
    case -3: return FieldKind::kText;
    case 1006: return FieldKind::kPrice;
    case 1004: return FieldKind::kVolume;
    case 1003: return FieldKind::kAmount;
    case -147:
    case -146: return FieldKind::kSignedChange;
    case -149:
    case -144: return FieldKind::kPercentChange;
    case -145: return FieldKind::kHundredths;
    case 1012: return FieldKind::kFallInteger;
    case -148: return FieldKind::kRiseInteger;
    case -2: return FieldKind::kCodeText;
    case 1005: return FieldKind::kDate;
    case 1008:
    case 1015:
    case 1018: return FieldKind::kInteger;
    default: break;
    }
    // Any other id from -123 to -100 is drawn as a price and from -143 to -124 as a volume; every
    // remaining id is kNone, which Draw leaves blank.
    if (id >= -123 && id <= -100) return FieldKind::kPrice;
    if (id >= -143 && id <= -124) return FieldKind::kVolume;
    return FieldKind::kNone;
}

std::string GetFieldName(int16_t id) { return QuoteFieldName(id); }

void DrawUtils::SetRect(int left, int top, int right, int bottom) { m_rect.SetRect(left, top, right, bottom); }

void DrawUtils::Draw(CDC* dc, bool fillBackground) {
    if (!dc) return;
    CommonVar* var = GetCommonVar();
    const CommonColorTable& colors = var->Colors();
    // The background is filled before the security is looked up, so a code with no security still
    // clears its rectangle.
    if (fillBackground) dc->FillSolidRect(&m_rect, colors[CommonColor::uniBackGround]);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    struct Restore {
        CDC* dc;
        int mode;
        ~Restore() { dc->SetBkMode(mode); }
    } restore{dc, oldMode};
    CSecurity* security = GetDataCenter()->FindSecurity(m_code);
    if (!security) return;
    const CommonVar::FontSet fonts =
        var->GetFontSet(m_bLargeFont ? CommonVar::kSetLarge : m_bChartFont ? CommonVar::kSetChart : CommonVar::kSetStandard);
    // A set m_clrText overrides every table colour; CLR_INVALID means the colour table is used.
    auto own = [&](int index) { return m_clrText != CLR_INVALID ? m_clrText : colors[static_cast<size_t>(index)]; };
    const UINT across = static_cast<UINT>(m_nAlign) & (DT_CENTER | DT_RIGHT);
    const UINT line = across | DT_VCENTER | DT_SINGLELINE;
    // Field 1016 is checked before the kind table. It draws its field name in the label font,
    // right-aligned, rising or falling by sign, and draws nothing at all when the value is zero.
    if (m_nFieldId == 1016) {
        // A mark shown only while the field holds something, coloured by its sign.
        const int64_t v = security->GetQuoteValue(m_nFieldId);
        if (v == 0) return;
        DrawTextInRect(*dc, m_rect, own(v < 0 ? CommonColor::uniFall : CommonColor::uniRise), fonts.label,
                       DT_RIGHT | DT_VCENTER | DT_SINGLELINE, GetFieldName(m_nFieldId));
        return;
    }
    const FieldKind kind = GetFieldKind(m_nFieldId);
    if (kind == FieldKind::kNone) return;
    if (kind == FieldKind::kText) {
        // The record keeps no text of its own for field 12: nothing is written for it.
        const std::string text = m_nFieldId == 12 ? std::string() : security->GetName();
        DrawTextInRect(*dc, m_rect, own(m_nFieldId == 12 ? CommonColor::uniValue_Explain : CommonColor::uniName),
                       fonts.label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, text);
        return;
    }
    // A non-zero m_nValue is drawn instead of the security's quote. Zero means the value is read
    // from the security, so a forced zero cannot be shown this way.
    const int64_t v = m_nValue != 0 ? m_nValue : security->GetQuoteValue(m_nFieldId);
    auto bySign = [&](int64_t x) {
        return own(x < 0 ? CommonColor::uniFall : x > 0 ? CommonColor::uniRise : CommonColor::uniEqual);
    };
    char buf[64];
    auto quantity = [&](int64_t q, COLORREF color, const char* unitWord) {
        // Unit style 1 writes the plain integer in the caller's alignment. Every other style uses
        // FormatBigNumber and is always right-aligned, and style 2 adds the unit word after the
        // unit.
        if (m_nUnitStyle == 1) {
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(q));
            DrawTextInRect(*dc, m_rect, color, fonts.number, line, buf);
            return;
        }
        std::string number, unit;
        FormatBigNumber(q, number, unit);
        if (m_nUnitStyle == 2) unit += unitWord;
        CFont* old = dc->SelectObject(fonts.number);
        // The unit is measured in the number font because it is also drawn in that font. The
        // number's rectangle then ends where the unit begins.
        const int unitWidth = unit.empty() ? 0 : static_cast<int>(dc->GetTextExtent(unit).cx);
        if (old) dc->SelectObject(old);
        DrawTextInRect(*dc, m_rect, color, fonts.number, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, unit);
        CRect left = m_rect;
        left.right -= unitWidth;
        DrawTextInRect(*dc, left, color, fonts.number, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, number);
    };
    const PriceDigits digits = DigitsOf(security);
    switch (kind) {
    case FieldKind::kPrice:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniEqual), fonts.number, across);
        DrawPriceValue(*dc, v, own(CommonColor::uniEqual), digits, false, across, m_rect, fonts.number, fonts.unit);
        return;
    case FieldKind::kSignedChange:
        if (v == 0) return DrawNoValue(*dc, m_rect, bySign(0), fonts.number, across);
        DrawPriceValue(*dc, v, bySign(v), digits, true, across, m_rect, fonts.number, fonts.unit);
        return;
    case FieldKind::kPercentChange:
        if (v == 0) return DrawNoValue(*dc, m_rect, bySign(0), fonts.number, across);
        DrawPercentValue(*dc, v, bySign(v), m_rect, fonts.number, fonts.unit);
        return;
    case FieldKind::kVolume:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniVolume), fonts.number, across);
        quantity(security->VolumeToHands(v), own(CommonColor::uniVolume), "手");
        return;
    case FieldKind::kAmount:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniTurnover), fonts.number, across);
        // Rounds to the nearest thousand for values at or above zero: 1499 gives 1 and 1500 gives
        // 2.
        quantity((v + 500) / 1000, own(CommonColor::uniTurnover), "元");
        return;
    case FieldKind::kHundredths:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniCur_Volume), fonts.number, across);
        // With 1234 hundredths, this writes "12.34".
        std::snprintf(buf, sizeof buf, "%.02f", static_cast<double>(v) / 100.0);
        DrawTextInRect(*dc, m_rect, own(CommonColor::uniCur_Volume), fonts.number, line, buf);
        return;
    case FieldKind::kFallInteger:
    case FieldKind::kRiseInteger: {
        const COLORREF color = own(kind == FieldKind::kFallInteger ? CommonColor::uniFall : CommonColor::uniRise);
        if (v == 0) return DrawNoValue(*dc, m_rect, color, fonts.number, across);
        // These two kinds take a fixed fall or rise colour regardless of sign, and pass the value
        // through VolumeToHands before it is written as a whole number.
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(security->VolumeToHands(v)));
        DrawTextInRect(*dc, m_rect, color, fonts.number, line, buf);
        return;
    }
    case FieldKind::kCodeText:
        DrawTextInRect(*dc, m_rect, own(CommonColor::uniCode), fonts.number, line, security->GetCode().m_strCode);
        return;
    case FieldKind::kDate:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniDate_Time), fonts.number, across);
        // The value is split into digit groups: all digits above the last four, then the next two,
        // then the last two, each of the last two groups padded to two digits.
        std::snprintf(buf, sizeof buf, "%d/%02d/%02d", static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100),
                      static_cast<int>(v % 100));
        DrawTextInRect(*dc, m_rect, own(CommonColor::uniDate_Time), fonts.number, line, buf);
        return;
    case FieldKind::kInteger:
        if (v == 0) return DrawNoValue(*dc, m_rect, own(CommonColor::uniValue_Explain), fonts.number, across);
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        DrawTextInRect(*dc, m_rect, own(CommonColor::uniValue_Explain), fonts.number, line, buf);
        return;
    default:
        return;
    }
}

// ---- figures of the panels ----

FigureValue FigureValue::Text(std::string text) {
    FigureValue f;
    f.text = std::move(text);
    return f;
}

namespace {
FigureValue Scaled(FigureValue::Kind kind, double v, double scale) {
    // A NaN or infinite input becomes the text "-" instead of a number, so llround never sees it.
    if (!std::isfinite(v)) return FigureValue::Text("-");
    FigureValue f;
    f.kind = kind;
    f.value = std::llround(v * scale);
    return f;
}
}  // namespace

FigureValue FigureValue::Price(double price, const PriceDigits& digits) {
    // The price is multiplied by its digits' divisor and rounded to the nearest integer, which is
    // the form FormatPriceText and DrawPriceValue take.
    FigureValue f = Scaled(kPrice, price, static_cast<double>(DivisorOf(digits)));
    f.digits = digits;
    return f;
}

FigureValue FigureValue::Change(double change, const PriceDigits& digits) {
    FigureValue f = Scaled(kChange, change, static_cast<double>(DivisorOf(digits)));
    f.digits = digits;
    return f;
}

// A ratio of 0.1234 becomes 1234, which DrawPercentValue receives as its hundredths.
FigureValue FigureValue::Percent(double ratio) { return Scaled(kPercent, ratio, 10000.0); }

FigureValue FigureValue::Quantity(double quantity) { return Scaled(kQuantity, quantity, 1.0); }

std::string FigureValue::Shown() const {
    switch (kind) {
    // A price gets an explicit minus here; a change does not, because DrawFigure draws changes
    // with a sign arrow.
    case kPrice: return (value < 0 ? "-" : "") + FormatPriceText(value, digits);
    case kChange: return FormatPriceText(value, digits);
    case kPercent: return FormatPercentNumber(value) + "%";
    case kQuantity: {
        // Zero gives kNoValueText, the same as DrawBigNumber draws for it.
        if (value == 0) return kNoValueText;
        std::string number, unit;
        FormatBigNumber(value, number, unit);
        return number + unit;
    }
    default: return text;
    }
}

void DrawFigure(CDC& dc, const FigureValue& f, COLORREF color, const CRect& rect, UINT align, CFont* numberFont,
                CFont* unitFont) {
    switch (f.kind) {
    case FigureValue::kPrice:
    case FigureValue::kChange:
        // Only changes get the sign arrow. Prices are drawn with a minus when negative, as in
        // Shown.
        DrawPriceValue(dc, f.value, color, f.digits, f.kind == FigureValue::kChange, align, rect, numberFont, unitFont);
        break;
    case FigureValue::kPercent: DrawPercentValue(dc, f.value, color, rect, numberFont, unitFont); break;
    case FigureValue::kQuantity: DrawBigNumber(dc, f.value, numberFont, unitFont, color, rect); break;
    default:
        DrawTextInRect(dc, rect, color, numberFont, (align & (DT_CENTER | DT_RIGHT)) | DT_VCENTER | DT_SINGLELINE, f.text);
        break;
    }
}

}  // namespace chart

#pragma once
// The chart's house style for numbers: integer prices with stored and shown decimals,
// big quantities in 万 and 亿 (their text is marketdata/PriceText.h), and the routines
// that draw them.

#include <cstdint>
#include <string>

#include "foundation/IndSecuCode.h"
#include "marketdata/PriceText.h"
#include "platform/Gdi.h"

class CSecurity;

namespace chart {

// The house style's text routines (marketdata/PriceText.h), under the chart's names.
using ::PriceDigits;
using ::DigitsOf;
using ::DivisorOf;
using ::SplitPrice;
using ::FormatPriceText;
using ::FormatBigNumber;
using ::FormatPercentNumber;
using ::kNoValueText;

// Writes the price text single line, vertically centred, left- or right-aligned in the
// rectangle with the font (null: the context's own); returns its width.
int DrawPriceText(CDC& dc, int64_t value, COLORREF color, const PriceDigits& digits,
                  bool leftAligned, const CRect& rect, CFont* font);
int MeasurePriceText(CDC& dc, int64_t value, CFont* font, const PriceDigits& digits);

// Writes "%" right-aligned in the rectangle in the sign font and the number right-aligned
// just left of it in the number font (null fonts: the context's own). Returns the width
// of both.
int DrawPercentValue(CDC& dc, int64_t hundredths, COLORREF color, const CRect& rect,
                     CFont* numberFont, CFont* signFont);
// A quantity right-aligned: the unit (万/亿) in the unit font, the number just left of it in
// the number font; 0 writes " — ". Returns the width of what was written.
int DrawBigNumber(CDC& dc, int64_t value, CFont* numberFont, CFont* unitFont, COLORREF color,
                  const CRect& rect);

// A price in the colour, aligned in the rectangle (DT_LEFT, DT_CENTER or DT_RIGHT) in the
// number font. Without the arrow a negative price reads "-..."; with it the sign is an
// arrow beside the text, pointing up above 0 and down below (none at 0): right of the
// rectangle's left edge for left alignment (from one to two and a half digit widths, the
// text after it), else in the digit and a half just left of the text. Returns the text's
// width, plus two digit widths when an arrow was drawn.
int DrawPriceValue(CDC& dc, int64_t value, COLORREF color, const PriceDigits& digits, bool withArrow,
                   UINT align, const CRect& rect, CFont* numberFont, CFont* secondFont);
// The arrow of a price's sign, as DrawPriceValue draws it: centred in the room between roomLeft
// and roomRight (half pixels kept until the centre is taken) and between top and bottom, a
// digit wide, pointing down when negative, in the colour.
void DrawSignArrow(CDC& dc, double roomLeft, double roomRight, int top, int bottom, int digit, bool negative,
                   COLORREF color);
// " — " with the alignment, vertically centred on one line.
void DrawNoValue(CDC& dc, const CRect& rect, COLORREF color, CFont* font, UINT align);
// Any text with DrawText's format flags.
void DrawTextInRect(CDC& dc, const CRect& rect, COLORREF color, CFont* font, UINT format,
                    const std::string& text);

// The label of the amplitude figure of the value panel.
inline constexpr const char* kAmplitudeText = "振幅";

// How a quote field is written, by its id; kNone for an id outside the table (nothing is
// drawn for it).
enum class FieldKind : int {
    kNone = -1,
    kText = 0,
    kPrice = 1,
    kVolume = 2,
    kAmount = 3,
    kSignedChange = 5,
    kPercentChange = 6,
    kHundredths = 9,
    kFallInteger = 10,
    kRiseInteger = 11,
    kCodeText = 20,
    kDate = 26,
    kInteger = 35,
};
FieldKind GetFieldKind(int16_t fieldId);
// The data centre's name of the field (QuoteFieldName).
std::string GetFieldName(int16_t fieldId);

// Draws one quote field of one security into a rectangle, choosing format, colour and font
// from the field's kind. The value is read from the data centre's record unless one is
// given; nothing is drawn for a security the data centre does not know.
class DrawUtils {
public:
    virtual ~DrawUtils() = default;
    // fillBackground: the rectangle is filled with the background colour first.
    virtual void Draw(CDC* dc, bool fillBackground);
    virtual void SetRect(int left, int top, int right, int bottom);

    CRect m_rect;
    COLORREF m_clrText = CLR_INVALID;  // CLR_INVALID: the field's own colour
    int16_t m_nUnitStyle = 0;          // 0 none, 1 a plain integer, 2 a unit word appended
    CIndSecuCode m_code;
    int16_t m_nFieldId = -1;
    int m_bLargeFont = 0;
    int m_bChartFont = 0;
    int64_t m_nValue = 0;  // 0: read the field from the data centre
    int m_nAlign = DT_RIGHT;
};

// One figure of the value panel and the intraday popup, as it is drawn: a price, a signed
// change (with its arrow), a percentage, a quantity in 万/亿, or plain text.
struct FigureValue {
    enum Kind { kText, kPrice, kChange, kPercent, kQuantity };
    Kind kind = kText;
    int64_t value = 0;  // integer price, hundredths of a percent or quantity
    PriceDigits digits;
    std::string text;   // kText only

    static FigureValue Text(std::string text);
    // Non-finite numbers become the text "-".
    static FigureValue Price(double price, const PriceDigits& digits);
    static FigureValue Change(double change, const PriceDigits& digits);
    static FigureValue Percent(double ratio);  // 0.0123 is +1.23 %
    static FigureValue Quantity(double quantity);
    // The text the figure reads as (the arrow of a change is not text).
    std::string Shown() const;
};
// Draws the figure aligned in the rectangle through the routines above; numberFont and
// unitFont null: the context's own.
void DrawFigure(CDC& dc, const FigureValue& figure, COLORREF color, const CRect& rect, UINT align,
                CFont* numberFont, CFont* unitFont);

}  // namespace chart

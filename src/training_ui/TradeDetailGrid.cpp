/*
 * Builds the cells of the ten-column trade grid and draws its titles and fields.
 * MakeTradeDetailCell turns one trade and one column into a text, a colour, a selected colour and
 * a font choice; the page fill copies these into TradeDetailField objects, which
 * TradeDetailField::Draw paints over the grid's background. Column titles and widths come from one
 * table indexed by column, with an empty title and a zero width for any column outside it.
 */
#include "training_ui/TradeDetailGrid.h"

#include <cstdio>

#include "training/TradeAnalysis.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailWnd.h"
#include "ui/CommonVar.h"

namespace {

constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kGreen = RGB(77, 255, 77);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kDate = RGB(208, 177, 120);

struct Column {
    const char* title;
    int width;
};
// Indexed by column number, in the same order as the switch cases of MakeTradeDetailCell, so a
// column added here needs its case there as well.
const Column kColumns[kTradeDetailColumns] = {
    {"成交日期", 86}, {"操作", 48},     {"成交价", 53},   {"平均成本价", 100}, {"成交股数", 96},
    {"盈亏", 80},     {"盈亏比", 69},   {"成交金额", 68}, {"手续费", 68},      {"交易理由", 100},
};

// Formats one value into a 64-byte buffer; snprintf cuts any longer output.
std::string Printf(const char* format, auto value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

const char* TradeDetailColumnTitle(int column) {
    return column >= 0 && column < kTradeDetailColumns ? kColumns[column].title : "";
}

int TradeDetailColumnWidth(int column) {
    return column >= 0 && column < kTradeDetailColumns ? kColumns[column].width : 0;
}

TradeDetailCell MakeTradeDetailCell(const CTrainingRecord& record, const TradeDetailItem& t, int column) {
    TradeDetailCell c;
    c.colour = c.selectedColour = kWhite;
    c.timesFont = true;
    // bsdir 1 marks an opening trade, which has no gain yet, so columns 5 and 6 show "-" for it.
    const bool opening = t.bsdir == 1;
    switch (column) {
        case 0:
            c.text = record.Concealed().dates ? kConcealedText : Printf("%d", t.TradeDate);
            c.colour = kDate;
            break;
        case 1:
            c.text = TradeActionText(t);
            c.colour = c.selectedColour = opening ? kRed : kGreen;
            c.timesFont = false;
            break;
        case 2: c.text = FormatTradePrice(t.TradePrice, record.PricesHaveThreeDecimals()); break;
        case 3: c.text = FormatTradePrice(t.cost, record.PricesHaveThreeDecimals()); break;
        case 4: c.text = Printf("%d", t.vol); break;
        case 5:
            if (!opening) {
                c.text = FormatTradeMoney(t.GainLoss);  // a break-even close: "0.00"
                c.colour = c.selectedColour = t.GainLoss > 0 ? kRed : kGreen;
            } else {
                c.text = "-";
            }
            break;
        case 6:
            if (!opening) {
                // GLPercent is a fraction: 0.0523 shows as "5.23%" in red, while zero or less is
                // green.
                c.text = FormatUnsignedZero(t.GLPercent * 100, 2) + "%";
                c.colour = c.selectedColour = t.GLPercent > 0 ? kRed : kGreen;
            } else {
                c.text = "-";
            }
            c.timesFont = false;
            break;
        case 7: c.text = FormatTradeMoney(t.Turnover); break;
        case 8: c.text = FormatTradeMoney(t.commit); break;
        case 9:
            c.text = t.comment;
            c.colour = kDate;
            break;
        default: break;
    }
    return c;
}

void TradeDetailTitle::Draw(CDC* dc) {
    if (!m_pGrid) return;
    CFont* old = m_pGrid->m_titleFont.m_created ? dc->SelectObject(&m_pGrid->m_titleFont) : nullptr;
    // Sort mark 1 draws red, -1 draws green, and any other value uses the grid's title colour.
    dc->SetTextColor(m_nSort == 1 ? kRed : m_nSort == -1 ? kGreen : m_pGrid->m_gridTitle);
    CRect rc = m_rect;
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

void TradeDetailField::Draw(CDC* dc) {
    const CGridUI* grid = m_pLine ? m_pLine->m_pGrid : nullptr;
    if (!grid) return;
    CRect inner = m_rect;
    // One pixel is left unfilled on each side so neighbouring cells stay apart; the text is still
    // centred in the full rect.
    inner.DeflateRect(1, 1);
    const bool selected = IsSelected();
    if (inner.Width() > 0 && inner.Height() > 0)
        dc->FillSolidRect(&inner, selected ? grid->m_gridhighbk : grid->m_gridbk);
    dc->SetTextColor(selected ? m_clrSelText : m_clrText);
    CFont* font = m_pFont ? m_pFont : GetCommonVar()->GetFont(CommonVar::kFontSong14);
    CFont* old = font && font->m_created ? dc->SelectObject(font) : nullptr;
    CRect rc = m_rect;
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

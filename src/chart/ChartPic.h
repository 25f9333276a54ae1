#pragma once
// One horizontal pane of a K-line chart (price, volume or indicator) and its drawing.
//
// Paint order of ChartPic::Draw, each step skipped when its condition fails:
//  1 empty the flag-text lists        8 main pane: marks (ex-rights, highest/lowest,
//  2 background                          then the data layer's PriceMarkSource)
//  3 shaded areas (now-x, session-x)  9 volume bars (volume pane without indicator)
//  4 price-gap boxes                 10 crosshair (XOR)
//  5 frame, axes and grid            11 title band
//  6 indicator curves                12 drawing tools of the pane (PaneDrawHook)
//  7 price series                    13 limit-price box (intraday)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartPicProp.h"
#include "chart/ColumnFigures.h"
#include "chart/GapBoxes.h"
#include "platform/Gdi.h"

namespace chart {

class ChartOverlay;

// A horizontal or vertical dashed line exactly as DrawDashedLine draws it with the DC's pen
// (gap and dash in pixels from the start; the end point left out) of that width and colour,
// the pen being selected by the caller. Lines of the one-pixel pen are copied from a
// pattern strip made once.
void DrawGridLine(CDC* dc, int width, COLORREF color, int gap, int dash, int x1, int y1, int x2,
                  int y2);

// One piece of the title's value texts: "MA5=10.25" in its line's colour, or a rise/fall
// arrow after a line that asks for one (arrow 1 up, -1 down, drawn in the rise/fall colour).
struct TitleValue {
    std::string text;
    COLORREF color = 0;
    int arrow = 0;
};
// The value texts of bar for the lines of ind (colour table from entry firstColour on), then
// the value texts of its tick-line draw functions, each as the engine writes it for a title
// (CIndicatorExp::TitleDecimals: "DIF=0.344, DEA=-1.61"), but that a value that is a price
// of the security, with `priceDecimals` of 0 or more (the decimals its prices show), has at
// least that many: a fund's BOLL reads 2.451. A price is a line the engine finds to be one
// (CIndicatorExp::m_bPrices) or, with `allPrices` (the price pane's lines, read against its
// prices), every line.
std::vector<TitleValue> TitleValues(const CKlineLight& ind, int32_t bar, int firstColour,
                                    int priceDecimals = -1, bool allPrices = false);

// Which of `places` (tried in order) a text of `size`, centred in it, reads best in: the
// first that no visible bar (its candle's width from high to low) and no rectangle of
// `keepClear` touches; else the one the fewest of them touch (the earlier on a tie).
size_t ClearestPlace(const IBarSource& bars, const PaneMapping& map, const std::vector<CRect>& places,
                     CSize size, const std::vector<CRect>& keepClear);

// Step 12: draws the tools of the pane with this indicator name (empty: the price pane).
using PaneDrawHook = std::function<void(CDC* dc, const std::string& paneName)>;

class ChartPic {
public:
    explicit ChartPic(ChartOverlay* overlay);
    virtual ~ChartPic();

    void Draw(CDC* dc);
    // Title band for bar index (negative: the last bar); erase first when asked.
    void DrawTitle(CDC* dc, int32_t index, bool erase);
    void DrawCrosshair(CDC* dc, int32_t index, int y);

    ChartPicProp& Prop() { return *m_prop; }
    const ChartPicProp& Prop() const { return *m_prop; }
    ChartOverlay* Overlay() const { return m_pOverlay; }
    bool IsMainPane() const { return m_prop->m_bPricePane != 0; }
    // Where the pane puts bars and values of its main axis (or its indicator axis).
    PaneMapping Mapping(bool indicatorAxis) const;
    // What the candles and volume bars of a zoomed-out pane keep by column (ColumnFigures.h).
    const ColumnKeep& ColumnsKept() const { return m_keep; }

    // The icons of the indicators' icon functions: square, black and white, in one row.
    static constexpr UINT kIconStripId = 223;

    int m_nReserved = 0;
    int m_nIndex = -1;
    int m_bVisible = 1;
    COLORREF m_clrCaption1 = RGB(0, 26, 48);
    COLORREF m_clrCaption2 = RGB(0, 81, 123);

    // The gaps found at the last paint are dropped: the next paint scans every shown bar
    // (the tests' reference).
    void ForgetKeptGaps() { m_gaps = GapMemo{}; }
    // The same for the candles and volume bars kept by column: the next paint finds every
    // column.
    void ForgetKeptColumns() {
        m_keep.candles.Clear();
        m_keep.volume.Clear();
    }

private:
    void DrawFrame(CDC* dc);
    void DrawIndicator(CDC* dc);
    void DrawPrice(CDC* dc);
    // The security's name in a top corner of the main pane in the trend workspace, the right
    // one unless the newest bars or a gap's label run there; under the curves and candles.
    void DrawTrendName(CDC* dc, const std::vector<CTKLine_Data>& gaps);
    void DrawMarks(CDC* dc);
    void DrawLimitBox(CDC* dc);

    ChartOverlay* m_pOverlay;
    std::shared_ptr<ChartPicProp> m_prop;
    GapMemo m_gaps;
    ColumnKeep m_keep;
};

}  // namespace chart

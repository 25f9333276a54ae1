#pragma once
// The two chart panels of the trade-analysis page, drawn from the page's data object:
//  - TradeAnalysisOverlay, "交易K线预览": daily candles of the training period with a
//    yellow arrow for every trade (up under the low for a purchase, down over the high for
//    a sale, stacked when a day has several);
//  - SamePeriodAnalysisOverlay, "同期盈亏分析": the index's daily ratios as a line with a
//    translucent gradient towards 1.0, the account's asset ratio as a second line, and a
//    legend of both names.
// The page sets their rectangles after each layout; each axis column takes the width its
// labels need (at least the page's kAxisWidth), and the plot starts right of it.
#include <optional>

#include "chart/AxeY.h"
#include "platform/Gdi.h"
#include "training/TradeAnalysis.h"

class CTrainingRecord;
class TradeAnalysisWnd;

// The width the page gives an axis column; labels that need more widen it.
inline constexpr int kAxisWidth = 40;

class TradeAnalysisOverlay {
public:
    static constexpr COLORREF kArrowColour = RGB(255, 255, 0);
    static constexpr int kArrowStep = 22;  // between stacked arrows of one day
    static constexpr double kArrowScaleX = 5.0;
    static constexpr double kArrowScaleY = 10.0;

    explicit TradeAnalysisOverlay(TradeAnalysisWnd* owner);
    // The session the preview shows (null: none): its axis is made for it, reading the prices
    // of the session's security to their decimals.
    void ShowSession(const CTrainingRecord* record);
    // The range over the training period's bars (unchanged without bars), then FitRange.
    void CalcRange();
    // The axis takes the range widened for the plot's height as it is now, so that the
    // arrows over the highest sale and under the lowest purchase stay on the plot. The room
    // is in rows: the page calls this again after every layout. Then the axis column takes
    // the width its labels need.
    void FitRange();
    void DrawAxis(CDC* dc);
    void Draw(CDC* dc);
    int IndexToX(size_t index) const;  // index into the data object's bars
    // Where a mark's arrow goes for a bar whose high and low are at rows yH and yL: its
    // tip's point for DrawTradeArrow, and the pixels it covers.
    static CPoint ArrowPoint(const TradeMark& mark, int x, int yH, int yL);
    static CRect ArrowRect(const TradeMark& mark, int x, int yH, int yL);

    TradeAnalysisWnd* m_pOwner;
    CRect m_rcPlot;
    CRect m_rcArea;
    CRect m_rcAxis;  // the axis column as the page lays it out (kAxisWidth wide)
    std::optional<chart::CAxeY> m_axis;  // while a session is shown
    ValueRange m_range;  // the bars' own range; the axis holds it widened for the arrows
};

class SamePeriodAnalysisOverlay {
public:
    static constexpr COLORREF kIndexColour = RGB(77, 166, 255);
    static constexpr COLORREF kAssetColour = RGB(221, 221, 221);

    explicit SamePeriodAnalysisOverlay(TradeAnalysisWnd* owner);
    void CalcRange();
    // The scale for the axis's rectangle, and the column as wide as its labels need.
    void FitAxis();
    void Draw(CDC* dc);
    int IndexToX(size_t index) const;  // index into the ratio arrays

    TradeAnalysisWnd* m_pOwner;
    CRect m_rcPlot;
    CRect m_rcArea;
    CRect m_rcAxis;  // the axis column as the page lays it out (kAxisWidth wide)
    chart::CAxeY m_axis;  // the account's and the index's ratios: no prices
    ValueRange m_range;

private:
    void DrawCurves(CDC* dc);
};

#pragma once
// The two chart panels of the trade-analysis page, drawn from the page's data object:
//  - TradeAnalysisOverlay, "交易K线预览": daily candles of the training period with a
//    yellow arrow for every trade (up under the low for a purchase, down over the high for
//    a sale, stacked when a day has several);
//  - SamePeriodAnalysisOverlay, "同期盈亏分析": the index's daily ratios as a line with a
//    translucent gradient towards 1.0, the account's asset ratio as a second line, and a
//    legend of both names.
// The page sets their rectangles after each layout.
#include "chart/AxeY.h"
#include "platform/Gdi.h"
#include "training/TradeAnalysis.h"

class TradeAnalysisWnd;

class TradeAnalysisOverlay {
public:
    static constexpr COLORREF kArrowColour = RGB(255, 255, 0);
    static constexpr int kArrowStep = 22;  // between stacked arrows of one day
    static constexpr double kArrowScaleX = 5.0;
    static constexpr double kArrowScaleY = 10.0;

    explicit TradeAnalysisOverlay(TradeAnalysisWnd* owner);
    // The range over the training period's bars (unchanged without bars), then FitRange.
    void CalcRange();
    // The axis takes the range widened for the plot's height as it is now, so that the
    // arrows over the highest sale and under the lowest purchase stay on the plot. The room
    // is in rows: the page calls this again after every layout.
    void FitRange();
    void Draw(CDC* dc);
    int IndexToX(size_t index) const;  // index into the data object's bars
    // Where a mark's arrow goes for a bar whose high and low are at rows yH and yL: its
    // tip's point for DrawTradeArrow, and the pixels it covers.
    static CPoint ArrowPoint(const TradeMark& mark, int x, int yH, int yL);
    static CRect ArrowRect(const TradeMark& mark, int x, int yH, int yL);

    TradeAnalysisWnd* m_pOwner;
    CRect m_rcPlot;
    CRect m_rcArea;
    chart::CAxeY m_axis;
    ValueRange m_range;  // the bars' own range; the axis holds it widened for the arrows
};

class SamePeriodAnalysisOverlay {
public:
    static constexpr COLORREF kIndexColour = RGB(77, 166, 255);
    static constexpr COLORREF kAssetColour = RGB(221, 221, 221);

    explicit SamePeriodAnalysisOverlay(TradeAnalysisWnd* owner);
    void CalcRange();
    void Draw(CDC* dc);
    int IndexToX(size_t index) const;  // index into the ratio arrays

    TradeAnalysisWnd* m_pOwner;
    CRect m_rcPlot;
    CRect m_rcArea;
    chart::CAxeY m_axis;
    ValueRange m_range;

private:
    void DrawCurves(CDC* dc);
};

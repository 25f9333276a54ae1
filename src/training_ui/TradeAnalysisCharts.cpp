/*
 * Draws the two chart panels of the trade-analysis page from the owning window's data object. The
 * preview overlay builds a price axis for each session (ShowSession) and takes the bars' range
 * (CalcRange). FitRange then widens that range so the trade arrows stay on the plot; the page
 * reruns it after every layout. Draw paints candles and arrows, moving any arrow that still
 * overhangs back onto the plot. The same-period overlay keeps one percent axis, refits it when its
 * range or layout changes, and draws the index line with a gradient fill toward the 1.0 row, the
 * asset line and a legend. Neither overlay paints series data while the data object's record
 * differs from the window's current record.
 */
#include "training_ui/TradeAnalysisCharts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "platform/Graphics.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "training_ui/TradeAnyalysisData.h"
#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"

namespace {

// Packs a COLORREF into ARGB with the alpha in the top byte. COLORREF keeps red in its low byte,
// so the channels are reordered: RGB(255, 0, 0) with alpha 128 becomes 0x80FF0000.
ARGB WithAlpha(COLORREF c, uint8_t alpha) {
    return (ARGB(alpha) << 24) | (ARGB(GetRValue(c)) << 16) | (ARGB(GetGValue(c)) << 8) | GetBValue(c);
}

void ApplyRange(chart::CAxeY& axis, const ValueRange& range) {
    axis.m_fMax = range.max;
    axis.m_fMin = range.min;
    axis.m_fBaseValue = range.base;
    axis.m_fBasePrice = range.reference;
    // CalcScale must follow every change to max or min; the axis draws and maps values from the
    // scale it computes here.
    axis.CalcScale();
}

// The column from the page's left edge as wide as the labels need, at least kAxisWidth: a
// label cut at the panel's edge reads as another number (a loss without its minus sign
// reads as a gain). The plot starts right of it.
void FitColumn(chart::CAxeY& axis, const CRect& laidOut, CRect& plot) {
    // A memory DC compatible with the screen, used only to measure label text and never drawn on.
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // If the page lays out a 40-pixel column and the labels need 52, the column becomes 52 wide
    // and the plot starts at left + 53.
    const int width = std::max(laidOut.Width(), axis.GetLabelWidth(&measure));
    axis.m_rcValue = CRect(laidOut.left, laidOut.top, laidOut.left + width, laidOut.bottom);
    // This overwrites the plot's left edge that the page's layout set, so wide labels narrow the
    // plot.
    plot.left = axis.m_rcValue.right + 1;
}

// The prices of the session's security: its record's decimals, or those the session kept.
chart::AxisValues SessionPrices(const CTrainingRecord& r) {
    // Uses the record's cached security, or else looks the security up by code; only when neither
    // exists does it fall back to fixed digits.
    if (const CSecurity* security = r.security ? r.security : GetDataCenter()->FindSecurity(r.code))
        return chart::AxisValues::PricesOf(r.code, security);
    // The second digit count is 3 when the record says its prices have three decimals, otherwise
    // 2.
    return chart::AxisValues::Prices(PriceDigits{3, r.PricesHaveThreeDecimals() ? 3 : 2});
}

}  // namespace

// ---------------------------------------------------------------- K-line preview

TradeAnalysisOverlay::TradeAnalysisOverlay(TradeAnalysisWnd* owner) : m_pOwner(owner) {
    // The range used until CalcRange first succeeds for loaded bars.
    m_range.max = 1.5;
    m_range.min = 0.5;
}

void TradeAnalysisOverlay::ShowSession(const CTrainingRecord* record) {
    // With no axis, DrawAxis and Draw paint nothing for the preview.
    if (!record) {
        m_axis.reset();
        return;
    }
    // A new axis for each session, so its label decimals follow that session's security. m_range
    // still holds the previous range until CalcRange runs, and FitRange below applies it to the
    // current m_rcAxis.
    m_axis.emplace(SessionPrices(*record));
    m_axis->m_clrBack = GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK);
    m_axis->m_clrLine = RGB(84, 85, 86);
    m_axis->m_nType = chart::kAxisNormal;
    m_axis->m_bAllowTopLabels = 1;
    FitRange();
}

void TradeAnalysisOverlay::CalcRange() {
    const TradeAnyalysisData& data = *m_pOwner->m_pData;
    // If CalcPreviewRange returns false, both the stored range and the axis stay as they were.
    if (!CalcPreviewRange(data.m_bars, data.m_preview, m_range)) return;
    FitRange();
}

void TradeAnalysisOverlay::DrawAxis(CDC* dc) {
    if (m_axis) m_axis->Draw(dc);
}

void TradeAnalysisOverlay::FitRange() {
    if (!m_axis) return;
    chart::CAxeY& axis = *m_axis;
    // The rectangle is set before ApplyRange, because CalcScale measures the plot's height from it
    // and the arrow room below is counted in those rows.
    axis.m_rcValue = m_rcAxis;
    // A flat range comes back from the axis a tick wider: the arrows fit around that one.
    ApplyRange(axis, m_range);
    // With an invalid scale the function stops here, and the column width is not refitted either.
    if (!axis.m_bScaleValid) return;
    const CTrainingRecord* record = m_pOwner->m_pRecord;
    const TradeAnyalysisData& data = *m_pOwner->m_pData;
    // Arrows are measured only while the loaded data belongs to the record the page shows.
    if (!record || data.Record() != record) return;
    const std::vector<AnalysisBar>& bars = data.m_bars;
    std::vector<MarkReach> up, down, firstUp, firstDown;
    // The end is clamped to the bars actually loaded.
    for (size_t i = data.m_preview.begin; i < std::min(data.m_preview.end, bars.size()); ++i) {
        for (const TradeMark& mark : TradeMarksOfDay(record->trades, bars[i].date)) {
            // Placing the arrow at x 0 with the high and low both on row 0 gives its extent
            // relative to the bar's own high or low row.
            const CRect rc = ArrowRect(mark, 0, 0, 0);
            const bool under = mark.kind > 0;
            // A mark with positive kind hangs under the low and records the pixels below it
            // (rc.bottom - 1). Any other mark sits over the high and records the pixels above it
            // (-rc.top, since rc.top is negative there).
            const MarkReach reach{under ? bars[i].low : bars[i].high, under ? rc.bottom - 1 : -rc.top};
            (under ? down : up).push_back(reach);
            // Only the first arrow of each day's stack goes into these lists. They are the
            // fallback when the whole stacks cannot fit.
            if (mark.stack == 0) (under ? firstDown : firstUp).push_back(reach);
        }
    }
    double max = axis.m_fMax, min = axis.m_fMin;
    const int rows = axis.GetHeight();
    // A plot too short for a day's stacked arrows makes room for the first of each side;
    // Draw keeps the others on the plot's edge.
    if (FitRangeToMarks(max, min, up, down, rows) || FitRangeToMarks(max, min, firstUp, firstDown, rows)) {
        axis.m_fMax = max;
        axis.m_fMin = min;
        axis.CalcScale();
    }
    // The column is fitted last, because the label widths depend on the final range.
    FitColumn(axis, m_rcAxis, m_rcPlot);
}

CPoint TradeAnalysisOverlay::ArrowPoint(const TradeMark& mark, int x, int yH, int yL) {
    // A positive-kind arrow's tip sits 5 pixels below the low row, and each stack level moves it
    // 22 further down. Other arrows sit 25 above the high and move 22 further up per level: stack
    // 2 with yH at 100 gives row 31.
    return CPoint(x, mark.kind > 0 ? yL + 5 + kArrowStep * mark.stack : yH - 25 - kArrowStep * mark.stack);
}

CRect TradeAnalysisOverlay::ArrowRect(const TradeMark& mark, int x, int yH, int yL) {
    const CPoint at = ArrowPoint(mark, x, yH, yL);
    return TradeArrowRect(mark.kind, at.x, at.y, kArrowScaleX, kArrowScaleY);
}

int TradeAnalysisOverlay::IndexToX(size_t index) const {
    const BarSpan span = m_pOwner->m_pData->m_preview;
    // The slot is counted from the preview span's start; an index below span.begin would wrap the
    // size_t subtraction.
    return SlotCentreX(m_rcPlot.left, m_rcPlot.right, SlotCount(span.size()), index - span.begin);
}

void TradeAnalysisOverlay::Draw(CDC* dc) {
    const CTrainingRecord* record = m_pOwner->m_pRecord;
    const TradeAnyalysisData& data = *m_pOwner->m_pData;
    if (!record || data.Record() != record) return;
    const std::vector<AnalysisBar>& bars = data.m_bars;
    const BarSpan span{data.m_preview.begin, std::min(data.m_preview.end, bars.size())};
    if (span.empty() || !m_axis) return;
    const chart::CAxeY& axis = *m_axis;
    CommonVar* common = GetCommonVar();
    // The pen is at least 1 pixel wide, whatever the shared setting holds.
    const int width = std::max(1, int(common->m_nLineWidth));
    const COLORREF riseColour = common->GetColor(CommonColor::uniPic_Rise);
    const COLORREF fallColour = common->GetColor(CommonColor::uniPic_Fall);
    CPen risePen(PS_SOLID, width, riseColour), fallPen(PS_SOLID, width, fallColour);
    CPen* oldPen = dc->SelectObject(&risePen);
    // When the half-width is 0 the slots are too narrow for a body, and each bar is drawn as a
    // single high-to-low line.
    const int hw = CandleHalfWidth(m_rcPlot.left, m_rcPlot.right, SlotCount(span.size()));
    for (size_t i = span.begin; i < span.end; ++i) {
        const AnalysisBar& bar = bars[i];
        const int x = IndexToX(i);
        const int yO = axis.ValueToPixel(bar.open, true), yH = axis.ValueToPixel(bar.high, true);
        const int yL = axis.ValueToPixel(bar.low, true), yC = axis.ValueToPixel(bar.close, true);
        // IsFallingBar receives the whole bars vector and the index, and its result picks the
        // colour, the pen and which body end each wick starts from.
        const bool falling = IsFallingBar(bars, i);
        dc->SelectObject(falling ? &fallPen : &risePen);
        if (hw > 0) {
            // The bottom gets one extra pixel because FillSolidRect excludes its right and bottom
            // edges; a flat bar still gets a one-row body.
            CRect body(x - hw, std::min(yO, yC), x + hw + 1, std::max(yO, yC) + 1);
            dc->FillSolidRect(&body, falling ? fallColour : riseColour);
            // Wicks from the body's ends.
            const int top = falling ? yO : yC, bottom = falling ? yC : yO;
            dc->MoveTo(x, top);
            dc->LineTo(x, yH);
            dc->MoveTo(x, bottom);
            dc->LineTo(x, yL);
        } else {
            dc->MoveTo(x, yH);
            dc->LineTo(x, yL);
        }
        for (const TradeMark& mark : TradeMarksOfDay(record->trades, bar.date)) {
            // The range leaves room for every arrow; what it cannot (a plot too short for a
            // day's stack, a slot narrower than an arrow at the plot's side) moves onto the
            // plot rather than over the titles and panels around it.
            const CRect rc = ArrowRect(mark, x, yH, yL);
            // An arrow larger than the plot in either direction is not drawn at all.
            if (rc.Width() > m_rcPlot.Width() || rc.Height() > m_rcPlot.Height()) continue;
            // The shift clamps the arrow's rectangle inside the plot: a rectangle starting 3
            // pixels left of the plot gets a shift of +3. That shift then moves the tip point,
            // because DrawTradeArrow is given the tip and not the rectangle.
            const CPoint shift(std::clamp(rc.left, int(m_rcPlot.left), int(m_rcPlot.right) - rc.Width()) - rc.left,
                               std::clamp(rc.top, int(m_rcPlot.top), int(m_rcPlot.bottom) - rc.Height()) - rc.top);
            const CPoint at = ArrowPoint(mark, x, yH, yL) + shift;
            DrawTradeArrow(mark.kind, at.x, at.y, kArrowScaleX, kArrowScaleY, kArrowColour, dc);
        }
    }
    dc->SelectObject(oldPen);
}

// ---------------------------------------------------------------- same period

SamePeriodAnalysisOverlay::SamePeriodAnalysisOverlay(TradeAnalysisWnd* owner)
    : m_pOwner(owner), m_axis(chart::AxisValues::Figures(2)) {
    // Ratios are shown on a percent axis. The range starts as a default-constructed ValueRange
    // until CalcRatioRange succeeds.
    m_axis.m_nType = chart::kAxisPercent;
    m_axis.m_clrBack = RGB(20, 29, 37);
    m_axis.m_clrLine = RGB(58, 85, 112);
    ApplyRange(m_axis, m_range);
}

void SamePeriodAnalysisOverlay::CalcRange() {
    // A false result leaves both the range and the axis unchanged.
    if (!CalcRatioRange(m_pOwner->m_pData->m_ratios, m_range)) return;
    ApplyRange(m_axis, m_range);
    FitAxis();
}

void SamePeriodAnalysisOverlay::FitAxis() {
    // The page calls this after each layout: rectangle, then scale, then the column width that the
    // labels of this scale need.
    m_axis.m_rcValue = m_rcAxis;
    m_axis.CalcScale();
    FitColumn(m_axis, m_rcAxis, m_rcPlot);
}

int SamePeriodAnalysisOverlay::IndexToX(size_t index) const {
    // The slots are counted from the asset series, and index 0 is the first ratio.
    const int slots = SlotCount(m_pOwner->m_pData->m_ratios.asset.size());
    return SlotCentreX(m_rcPlot.left, m_rcPlot.right, slots, index);
}

void SamePeriodAnalysisOverlay::Draw(CDC* dc) {
    CommonVar* common = GetCommonVar();
    // The background, axis and baseline are always painted; the curves are added only when both
    // series hold data and belong to the record the page shows.
    dc->FillSolidRect(&m_rcArea, common->GetColor(CommonColor::uniBenefitWndBK));
    m_axis.Draw(dc);
    CPen pen(PS_SOLID, 1, RGB(58, 85, 112));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(m_rcPlot.left, m_rcPlot.bottom);
    dc->LineTo(m_rcPlot.right, m_rcPlot.bottom);
    dc->SelectObject(old);
    const SamePeriodRatios& r = m_pOwner->m_pData->m_ratios;
    if (!r.asset.empty() && !r.index.empty() && m_pOwner->m_pData->Record() == m_pOwner->m_pRecord)
        DrawCurves(dc);
}

void SamePeriodAnalysisOverlay::DrawCurves(CDC* dc) {
    const TradeAnyalysisData& data = *m_pOwner->m_pData;
    // Both the security and the index objects are needed, since the legend and the curves depend
    // on them.
    if (!data.m_pSecurity || !data.m_pIndex) return;
    const SamePeriodRatios& r = data.m_ratios;
    // Draw calls this only when both series are non-empty, so n is at least 1 and IndexToX(n - 1)
    // below does not wrap.
    const size_t n = std::min(r.asset.size(), r.index.size());
    CommonVar* common = GetCommonVar();
    // The legend is anchored to the area's top-right corner: a swatch and a name for the asset,
    // then the same for the index, at fixed offsets. The second name's box reaches 11 pixels past
    // the right edge.
    const int A = m_rcArea.right, T = m_rcArea.top;
    CFont* oldFont = dc->SelectObject(common->GetFont(CommonVar::kFontSong14));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(141, 183, 216));
    dc->FillSolidRect(CRect(A - 153, T + 5, A - 143, T + 15), kAssetColour);
    CRect name1(A - 137, T, A - 72, T + 15);
    dc->DrawText(m_pOwner->SecurityLegend(), &name1, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->FillSolidRect(CRect(A - 70, T + 5, A - 60, T + 15), kIndexColour);
    CRect name2(A - 54, T, A + 11, T + 15);
    dc->DrawText(m_pOwner->IndexLegend(), &name2, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(oldFont);

    CPen indexPen(PS_SOLID, 1, kIndexColour);
    CPen* oldPen = dc->SelectObject(&indexPen);
    // The fill polygon starts on the 1.0 row at the first x, follows the index line one pixel
    // below it, and ends on the 1.0 row at the last x. That is n + 2 points, which the reserve
    // covers exactly.
    std::vector<PointF> area;
    area.reserve(n + 2);
    const int one = m_axis.ValueToPixel(1.0, false);
    for (size_t i = 0; i < n; ++i) {
        const int x = IndexToX(i), y = m_axis.ValueToPixel(r.index[i], false);
        if (i == 0) {
            dc->MoveTo(x, y);
            area.push_back({float(x), float(one)});
        } else {
            dc->LineTo(x, y);
        }
        // The extra pixel keeps the fill just under the drawn line.
        area.push_back({float(x), float(y + 1)});
    }
    area.push_back({float(IndexToX(n - 1)), float(one)});
    {
        CGraphics g(dc);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        CGraphicsPath path;
        path.AddLines(area.data(), int(area.size()));
        const ARGB top = WithAlpha(common->GetColor(CommonColor::uniPic_CurPicBack_Begin), 128);
        const ARGB bottom = WithAlpha(common->GetColor(CommonColor::uniPic_CurPicBack_End), 128);
        // The gradient runs vertically from the plot's top to its bottom, with both end colours at
        // half opacity, whatever the polygon's own extent.
        g.FillPathGradient(path, PointF{float(m_rcPlot.left), float(m_rcPlot.top)},
                           PointF{float(m_rcPlot.left), float(m_rcPlot.bottom)}, top, bottom);
    }
    // The asset line is drawn last, so it lies over the index fill.
    CPen assetPen(PS_SOLID, 1, kAssetColour);
    dc->SelectObject(&assetPen);
    for (size_t i = 0; i < n; ++i) {
        const int x = IndexToX(i), y = m_axis.ValueToPixel(r.asset[i], false);
        if (i == 0)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
    }
    // Restoring the original pen before returning releases both local pens from the DC before they
    // are destroyed.
    dc->SelectObject(oldPen);
}

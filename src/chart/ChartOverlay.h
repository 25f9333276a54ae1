#pragma once
// The overlay that holds the chart itself: the stack of panes with the split bars between
// them, the value-axis and time-axis bands, the visible bar range with the index <-> x
// mapping, the crosshair cursor, the time labels with the vertical grid the panes draw,
// and the chart part of the window's settings.
//
// The visible range, the cursor bar and the mapping live in the overlay's TimeScale
// (chart/TimeScale.h), over the plot rectangle; XToIndex clamps its index into the valid
// bars. ClampRange and Layout are the scale's rules over the data's bar count, slots a
// training overlay fills with rules of its own.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartFlags.h"
#include "chart/ChartView.h"
#include "chart/ColumnFigures.h"
#include "chart/LayerBars.h"
#include "chart/PicOverlay.h"
#include "chart/TimeAxis.h"
#include "chart/TimeScale.h"
#include "marketdata/PicDataLayer.h"
#include "platform/Gdi.h"
#include "ui/layout/LayoutCutter.h"

namespace tinyxml2 {
class XMLElement;
}

namespace chart {

class ChartPic;
class PriceMarkSource;

// The floating value panel's width and where a chart first shows it (client coordinates):
// inside the plot, right of the price axis, near its top.
inline constexpr int kValuePanelWidth = 64;
CPoint ValuePanelAnchor(const CRect& plot, int panelWidth);

// The snap among the rows of a bar's prices (index 0 close, 1 high, 2 low, 3 open; -1 when
// absent): the nearest row above from (up) or below it. The price kind (1 close, 2 high,
// 3 low, 4 open) goes to kind; -1 when none lies that way.
int NearestSnapRow(const int rows[4], int from, bool up, int& kind);

// Shown in the price pane while a chart has no bars.
inline constexpr const char* kWaitingForData = "正在等待数据…";
// Shown instead while the chart shows no security at all: nothing is on its way, and a new
// user learns how to open one.
inline constexpr const char* kNoSecurityChosen = "键入股票代码或拼音首字母，按回车打开图表";
// Shown instead once the server has answered an intraday chart with no minutes: the
// newest session (type 2), or the day asked for (type 5).
inline constexpr const char* kNoIntradayData = "没有分时数据";
inline constexpr const char* kNoMinutesOfDay = "该日没有分时数据";

class ChartOverlay : public PicOverlay, public IChartOverlay, public IChartView {
public:
    explicit ChartOverlay(CKlineChartWnd* owner);
    ~ChartOverlay() override;

    // --- PicOverlay ---
    void Reset() override;
    void CreateActions() override;
    // End of the data layer's valid bars.
    virtual int32_t GetDataEnd() const;
    // First bar that may be shown (0 here; a training overlay hides earlier bars).
    virtual int32_t GetDataBegin() const { return 0; }
    virtual void BindDataLayer();
    virtual void OnBound() {}
    // Time axis and grid positions.
    virtual void Draw(CDC* dc, bool fill);
    virtual void ClampRange();
    void Layout() override;

    // --- data ---
    // The layer whose bars are shown (not owned; the window owns it).
    void SetDataLayer(PicDataLayer* layer);
    // What the price pane says while the chart has no bars.
    const char* EmptyChartText() const;
    PicDataLayer* GetDataLayer() const { return m_pLayer; }
    // The bars drawn are the data layer's (no other source set).
    bool DrawsLayerBars() const { return m_pLayer && !m_pBarsOverride; }
    // The marks another module draws over the price pane for this layer (null: none).
    PriceMarkSource* GetPriceMarks() const { return m_pPriceMarks.get(); }
    // Bars read from another source (tests, benchmarks); null returns to the layer's.
    void SetBarSource(const IBarSource* bars) {
        m_pBarsOverride = bars;
        m_minuteMarksKey = {};
        m_nMinuteMarksRevision = 0;
        ++m_nDataStamp;
    }
    int16_t GetDataType() const;
    int16_t GetPeriod() const;

    // --- panes ---
    std::vector<std::shared_ptr<ChartPic>> m_aPanes;
    std::vector<CSplitBar> m_aSplitBars;
    int m_nDragSplit = -1;
    ChartPic* FindPane(int index, const std::string& name) const;
    int FindPaneByName(const std::string& name) const;
    // A new indicator pane (share 200) at the bottom, with its title band.
    ChartPic* AddPane();
    // The price pane on top (share 500) when there is none yet.
    ChartPic* AddMainPane();
    void RemovePane(int index);
    void ClampSelectedPane();
    void LayoutPanes();
    void CalcRects();
    void CalcAxisRects();
    void RelayoutAxes();
    void FitAxisWidth();
    void RecalcPanes() override;
    bool CalcIndicators(int32_t first, int32_t last) override;
    // Counts the recomputations of the panes and their indicators, which follow every change
    // of the bars or of the range: what drawn on the chart from the bars holds while it stays.
    uint64_t GetDataStamp() const { return m_nDataStamp; }
    void ResizePaneResults();
    // A long series' indicator lines take tens of megabytes their panes never held (a year
    // of minute bars: about 20 MB), which the system hands over page by page as they are
    // first written: CalcIndicators then shows the bars at once and makes that room in
    // posted steps, each writing at most GetGrowthStep() new values, and computes the lines
    // once it is all there (about 4 ms for a year of minute bars). Up to GetInlineGrowth()
    // new values are made at once.
    int64_t GetInlineGrowth() const { return m_nInlineGrowth; }
    int64_t GetGrowthStep() const { return m_nGrowthStep; }
    void SetGrowth(int64_t inlineValues, int64_t stepValues) {
        m_nInlineGrowth = inlineValues;
        m_nGrowthStep = std::max<int64_t>(stepValues, 1);
    }
    // True while the lines wait for their room: the panes' indicators hold no values.
    bool LinesPending() const { return m_bLinesPending; }
    void ClearPaneComputed();
    void DrawPaneTitles(CDC* dc);
    void RelayoutKeepCursor() override;
    // The whole chart: time axis, panes and the lines between them.
    void Paint(CDC* dc);

    // --- cursor ---
    // True when the cursor moved; erases the old crosshair and draws the new one (both by
    // XOR, so the chart under them comes back unchanged). dc null: the window's.
    bool MoveCursor(int32_t index, int y, CDC* dc = nullptr);
    void ExitCursorMode(bool hideValueBar);
    // Up (true) or Down while a drawing tool is being placed: the pointer jumps to the
    // nearest price row of the bar under it above or below the last snap (close, high, low
    // or open in the price pane); the drawing-tool overlay keeps the row and the price
    // kind, and the tool being placed takes the kind with the pointer's move. False when
    // nothing was snapped.
    bool SnapPointer(bool up);
    void DrawCrosshairs(CDC* dc);

    // --- IChartOverlay (the data layer's view of the range) ---
    // Placements: they hold until the next Layout or ClampRange.
    int32_t GetStartIndex() const override { return m_timeScale.GetStart(); }
    void SetStartIndex(int32_t index) override { m_timeScale.SetStart(index); }
    int32_t GetEndIndex() const override { return m_timeScale.GetEnd(); }
    void SetEndIndex(int32_t index) override { m_timeScale.SetEnd(index); }
    int32_t GetVisibleCount() const override { return m_timeScale.GetVisibleCount(); }
    void SetVisibleCount(int32_t count) override { m_timeScale.SetVisibleCount(count); }
    int32_t IndexAtX(int x) const override { return XToIndex(x); }
    int XOfIndex(int32_t index) const override { return IndexToX(index); }

    // --- time scale ---
    const TimeScale& GetTimeScale() const { return m_timeScale; }
    TimeScale& GetTimeScale() { return m_timeScale; }
    // The cursor bar (-1: none).
    int32_t GetCursorIndex() const { return m_timeScale.GetCursor(); }
    void SetCursorIndex(int32_t index) { m_timeScale.SetCursor(index); }

    // --- IChartView (what drawing tools use) ---
    int GetPaneCount() const override { return static_cast<int>(m_aPanes.size()); }
    int FindPaneIndex(int index, const std::string& name) const override;
    CRect GetPaneRect(int index, const std::string& name) const override;
    int ValueToY(int index, const std::string& name, double value) const override;
    double YToValue(int index, const std::string& name, int y) const override;
    ValueFormat GetValueFormat(int index, const std::string& name) const override;
    double GetValueOffset(int index) const override;
    void SetValueOffset(int index, double offset) override;
    int HitTestPane(int index, CPoint pt) const override;
    std::string GetPaneName(int index) const override;
    int IndexToX(int32_t i) const override;
    int32_t XToIndex(int x) const override;
    int32_t XToIndexUnclamped(int x) const override;
    double GetBarWidth() const override;
    void SetVisibleRange(int32_t start, int32_t end) override;
    CRect GetPlotRect() const override { return m_rcPlot; }
    CRect GetTimeBand() const override { return m_rcTimeBand; }
    const IBarSource* GetBars() const override;
    int TimeToX(int64_t key, int32_t& index) const override;
    int64_t GetTimeAtX(int x) const override;
    void Invalidate() override;

    // --- settings ---
    void LoadXml(const tinyxml2::XMLElement* node);
    void SaveXml(tinyxml2::XMLElement* node) const;

    // --- fields ---
    // The display switches; a layout keeps some of them (chart/ChartFlags.h).
    ChartFlags m_flags;
    int m_nReserved1 = 0;  // non-zero: limit prices widen the price range
    int m_nReserved2 = 0;
    CRect m_rcLeftAxis, m_rcRightAxis, m_rcPlot, m_rcChart, m_rcOuter, m_rcTimeBand, m_rcValuePanel;
    int m_nWidthAxeY = 0;
    int m_nPendingWidth = 0;
    int m_nWidthAxeRight = 0;
    int m_nHeightAxeTime = 0;
    int m_nSelectedPane = -1;
    int m_nPaneCount = 0;
    uint64_t m_nDataStamp = 0;
    int m_bCursorMode = 0;
    int m_bPointerMoved = 0;
    int m_nCursorY = -1;
    CPoint m_ptValueBarAnchor;
    int m_nKLineType = 0;
    int m_nHoverFlags = 0;
    int m_nLastMouseX = -1;
    int m_nLastMouseY = -1;
    std::vector<CAxeGrid> m_aGrid;
    int m_nNowX = -1;
    int m_nSessionX = -1;
    // Set by the drawing tools while their pan tool moves the panes: ranges stay as they are.
    int m_bPanMode = 0;
    // The chart window painted on (not owned); null in tests without a window.
    CWnd* m_pWindow = nullptr;
    // Width of the main frame's floating value panel (0 without one).
    int m_nValueBarWidth = 0;
    // Step 12 of every pane's paint: the drawing tools of that pane (set by the window).
    std::function<void(CDC*, const std::string&)> m_paneDrawHook;
    // The crosshair is shown while this is true (the chart under the mouse or in cursor
    // mode); set by the window.
    std::function<bool()> m_isCurrentChart;
    // The security's name shown over the price in the trend workspace (empty elsewhere).
    std::function<std::string()> m_trendName;
    // Room left at the start of the price pane's title for the security's name.
    std::function<int()> m_reserveNameRoom;

    // Width of one character of the common axis font (6 characters make a value axis).
    int CharWidth() const;
    // The pixel columns of the visible bars, for the panes' figures that draw them a column
    // at a time; found again only when the visible range or the plot's width moves.
    const ColumnTable& Columns() const;

protected:
    // Start, end, visible count (100 at first) and cursor.
    TimeScale m_timeScale;
    PicDataLayer* m_pLayer = nullptr;
    std::shared_ptr<PriceMarkSource> m_pPriceMarks;
    const IBarSource* m_pBarsOverride = nullptr;
    LayerBars m_layerBars;
    TimeAxisResult m_lastAxis;
    // The minute marks of the bars (FindMinuteMarks) and the bars they were found for.
    std::vector<int32_t> m_minuteMarks;
    std::vector<int32_t> m_yearMarks;  // (TimeAxisSource::yearMarks, found with them)
    std::array<uint64_t, 5> m_minuteMarksKey{};
    // The layer's items revision the marks were found at (0: not the layer's bars), so that
    // only the bars written since are scanned again.
    uint64_t m_nMinuteMarksRevision = 0;
    mutable ColumnTable m_columns;
    mutable std::vector<int64_t> m_columnsKey;  // what m_columns were found for
    std::shared_ptr<ChartPic> NewPane(bool mainPane);

private:
    // The new values the panes' indicators still lack to compute over the loaded bars.
    int64_t MissingIndicatorStorage();
    void PostGrowthStep(uint64_t chain, int32_t first, int32_t last);
    // 1 MB at once, 512 KB a step: 128 pages, each of which took 13-30 µs to be handed over
    // on a loaded virtual machine.
    int64_t m_nInlineGrowth = int64_t(1) << 17;
    int64_t m_nGrowthStep = int64_t(1) << 16;
    bool m_bLinesPending = false;
    // Moves with every calculation and reset: a step of an older chain does nothing.
    uint64_t m_nGrowthChain = 0;
    // Posted steps hold it weakly: none runs after the overlay is gone.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};

}  // namespace chart

#pragma once
// What the drawing tools need of the chart they are drawn on. The chart window implements
// it; tests implement it with a fake chart. Panes are addressed by their position and by
// their name (empty for the main price pane); a position below 0 means "find it by name".
//
// All coordinates are client pixels of the chart window. Called on the UI thread only.

#include <cstdint>
#include <string>

#include "chart/ValueFormat.h"
#include "foundation/IndSecuCode.h"
#include "platform/Geometry.h"

class CWnd;

// The least-squares line of the closes over a range of bars and how far the extremes
// stray from it.
struct RegressionChannel {
    double lineFirst = 0;  // the line's value at the range's first bar
    double lineLast = 0;   // and at its last bar
    double maxAbove = 0;   // the largest distance of a high above the line
    double maxBelow = 0;   // the most negative distance of a low below it
    int32_t highestIndex = -1;  // the bar of the highest high
    int32_t lowestIndex = -1;   // the bar of the lowest low
};

// What a tool's figure follows of its chart for one pane: the pane's plot rectangle, its
// value mapping (sampled at the pane's top, middle and bottom rows, which also tells a
// linear axis from a logarithmic one), how its values read as text, the time scale (first
// visible bar, bar count, bar width and the first bar's x) and the chart's data stamp. A
// tool painted again under an equal mapping draws the same pixels.
struct DrawMapping {
    CRect pane;
    double top = 0, middle = 0, bottom = 0;
    chart::ValueFormat values = chart::ValueFormat::Figures(2);
    int32_t first = 0, count = 0;
    double barWidth = 0;
    int firstX = 0;
    uint64_t data = 0;
    uint64_t range = 0;  // GetBarRangeStamp
    bool operator==(const DrawMapping&) const = default;
};

class IDrawChart {
public:
    virtual ~IDrawChart() = default;

    // The window the tools capture the mouse for and draw rubber bands on; null when the
    // chart has no window (geometry only).
    virtual CWnd* GetChartWindow() = 0;

    // ---- panes ----
    virtual int GetPaneCount() const = 0;
    virtual std::string GetPaneName(int index) const = 0;
    // The plot rectangle of the pane; the whole chart rectangle for a pane that does not
    // exist (a tool whose pane went away still clips somewhere sensible).
    virtual CRect GetPaneRect(int index, const std::string& name) const = 0;
    // The pane under the point (what the pane's own hit test reports); -1 for none.
    virtual int PaneAtPoint(int x, int y) const = 0;
    // Through the pane's left value axis.
    virtual double YToValue(int index, const std::string& name, int y) const = 0;
    virtual int ValueToY(int index, const std::string& name, double value) const = 0;
    // Whether the pane's value axis maps values by their logarithm (values below 0.0001
    // taken as 0.0001). A level a given part of the way between two values lies that part of
    // the way between their rows: on such an axis, between their logarithms.
    virtual bool IsLogAxis(int index, const std::string& name) const { return false; }
    // How the pane's values read as text, as its value axis writes them: a price pane's to
    // the decimals its security's prices show. Every price or value a tool writes on its
    // pane goes through it. A chart without value axes has no prices: two decimals.
    virtual chart::ValueFormat GetValueFormat(int index, const std::string& name) const {
        return chart::ValueFormat::Figures(2);
    }
    // The offset a pane adds to its value range (moved by the pan tool); a chart without
    // offsets reads 0 and ignores a new one.
    virtual double GetValueOffset(int index) const { return 0; }
    virtual void SetValueOffset(int index, double offset) {}
    // The rectangle of the time axis (presses there pan the chart).
    virtual CRect GetTimeAxisRect() const = 0;

    // ---- the horizontal mapping ----
    virtual int32_t XToIndex(int x) const = 0;
    virtual int IndexToX(int32_t index) const = 0;
    virtual double GetBarWidth() const = 0;
    virtual int32_t GetFirstVisibleIndex() const = 0;
    virtual int32_t GetVisibleCount() const = 0;
    // Scrolls the chart so that the given bar is the first visible one (clamped, data
    // refreshed and panes recomputed by the chart).
    virtual void ScrollToFirstIndex(int32_t index) = 0;

    // ---- the data layer ----
    // Key of the bar under x (the index clamped to the visible range).
    virtual int64_t GetTimeAtX(int x) = 0;
    // x of the first visible bar whose key is not below `key`; 0 when none qualifies.
    virtual int TimeToX(int64_t key) = 0;
    // Close (1), high (2), low (3), open (4) or volume (5) of bar `index`; 0 for another
    // kind or a bar outside the data.
    virtual double GetBarPrice(int32_t index, int kind) const = 0;
    // The regression channel of bars first..last (first <= last); false without data or
    // when the range leaves the bars held. Charts whose data layer fits the channel itself
    // answer from it; this one fits the closes, highs and lows that GetBarPrice reads.
    virtual bool CalcRegressionChannel(int32_t first, int32_t last,
                                       RegressionChannel& channel) const;
    // The unadjusted close of the first bar at or after `key`; 0 when there is none.
    virtual double CloseAtTime(int64_t key) const = 0;
    // Changes whenever the bars the tools read may have changed (bars added, revised or
    // loaded, another range computed); a chart whose bars never change may answer 0.
    virtual uint64_t GetDataStamp() const { return 0; }
    // Stands for what the x mapping reads of the bars beyond the visible range (XToIndex
    // keeps to the bars held): equal while the same bars are held, however their prices
    // change (a new quote). A chart that cannot tell answers its data stamp.
    virtual uint64_t GetBarRangeStamp() const { return GetDataStamp(); }
    virtual int16_t GetDataType() const = 0;
    virtual int16_t GetPeriod() const = 0;
    virtual CIndSecuCode GetSecurity() const = 0;

    // The mapping of one pane as it stands now.
    DrawMapping GetMapping(int index, const std::string& name) const;

    // ---- the window ----
    virtual void Invalidate() = 0;
    // The chart window's own drag flag: cleared while a tool holds the mouse, set after.
    virtual void SetDragFlag(bool on) = 0;
};

#pragma once
// The chart's display switches, held by the chart overlay. Seven of them live in a layout's
// "ChartOverlay" element ("AxeShowY", "AxeShowRight", "AxeShowPer", "AxeShowX", "AxeRight",
// "ShowMaxMin", "DrawMA", written 0 or 1 by ChartOverlay::SaveXml); the others are the
// window's to set. No switch constrains another.

namespace chart {

struct ChartFlags {
    // Gap boxes on the price pane of day and minute bars.
    bool gapBoxes = true;
    // The panes' horizontal and vertical grid lines.
    bool grid = true;
    // The floating value panel follows cursor mode; ExitCursorMode sets it again, which
    // records that the main window was not minimised then.
    bool valuePanel = true;
    // "DrawMA": the moving averages over the price pane (Space toggles it).
    bool drawMA = false;
    // "ShowMaxMin": the highest and lowest price labels.
    bool showMaxMin = false;
    // Tick lines on intraday time axes, and the separator of the axis corner.
    bool tickLines = false;
    // While set, hovering does not move the cursor.
    bool cursorLock = false;
    // "AxeShowX": the time axis.
    bool axeShowX = true;
    // "AxeShowPer": the percent axis is shown (CalcAxisRects recomputes it).
    bool axeShowPer = false;
    // "AxeShowRight": the percent axis is allowed (intraday charts only).
    bool axeShowRight = false;
    // "AxeShowY": the main value axis.
    bool axeShowY = true;
    // "AxeRight": the main value axis on the right instead of the left.
    bool axeRight = false;
    // Day and minute labels of the time axis (their marks stay either way).
    bool drawLabels = true;
    // Every bar drawn on its own, also where several share a pixel column (which otherwise
    // are drawn a column at a time, to the same pixels): the reference for comparisons.
    bool everyBar = false;
};

}  // namespace chart

#pragma once
// The hover tips of a chart: two small labels shown over the window - the time of the bar
// under the mouse on the time band and the value of the row under the mouse on the
// value-axis column - and the main window's multi-line tip filled with what the pane under
// the mouse has to say. The labels are overlays of the window, never drawn into the chart's
// picture, so moving the mouse never repaints the chart.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/PicOverlay.h"
#include "platform/Gdi.h"

class CWnd;
class PicDataLayer;
struct CFloatDayItem;

namespace chart {

class ChartOverlay;
struct CTipArray;

// The hover label's time text for a bar's time key, by data type: 2 "hh:mm", 3
// "mm/dd/hh:mm", 4 "yyyy/mm/dd,<weekday>", 5 "dd/hh:mm", 13 "hh:mm:ss". A day whose date
// is not a calendar date has no weekday to show: the date alone. Empty for other types.
std::string FormatTipTime(int16_t dataType, int64_t key);

// Width of a text in chart characters as the chart's fonts set it: a Chinese character is
// two columns, anything else one.
int TextColumns(const std::string& text);

// Record i of a layer's item buffer, null outside its loaded items; bar i copied out of a
// 124-byte buffer (false otherwise).
const uint8_t* LayerRecord(const PicDataLayer& layer, int32_t i);
bool LayerBar(const PicDataLayer& layer, int32_t i, CFloatDayItem& bar);

// Whether two fonts are asked for alike (what was drawn in one looks as drawn in the other).
bool SameLogFont(const LOGFONT& a, const LOGFONT& b);

// One label shown over the chart as an overlay of its window (CWnd::SetOverlay): the chart's
// pixels under it are never touched, so moving or removing it repaints only where it was
// and where it goes, and what is drawn on the chart in place (the XORed crosshair) goes
// under it.
class ChartSnapshotLayer {
public:
    ChartSnapshotLayer(CWnd* owner, int overlayId) : m_pOwner(owner), m_nOverlay(overlayId) {}
    ChartSnapshotLayer(const ChartSnapshotLayer&) = delete;
    ChartSnapshotLayer& operator=(const ChartSnapshotLayer&) = delete;

    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    void SetText(const std::string& text) { m_strText = text; }
    const std::string& GetText() const { return m_strText; }
    // Shows the label at rc now; an empty rc removes it.
    void Update(const CRect& rc);
    // Only asks for a place (shown by the next Place).
    void Request(const CRect& rc) { m_rcRequested = rc; }
    // Shows the label as it stands at the place asked for (none: removes it).
    void Place();
    bool IsShown() const { return !m_rcShown.IsRectEmpty(); }
    const CRect& GetShownRect() const { return m_rcShown; }
    const CRect& GetRequestedRect() const { return m_rcRequested; }
    // The label's picture as shown (its fill, frame and text), for tests.
    CDC* Picture();

private:
    // Composes the label of size into its picture unless the picture holds it already; true
    // when the picture changed.
    bool Compose(const CSize& size);
    // The fill, frame and text of the label in rc of its own context, which keeps the font
    // selected from one label to the next.
    void PaintLabel(const CRect& rc);

    // What the composed label was drawn with: the same again is shown as it is.
    struct Look {
        std::string text;
        CSize size;
        COLORREF back = 0, border = 0, ink = 0;
        LOGFONT font{};
        double ratio = 0;  // device pixels per logical pixel
        bool operator==(const Look& o) const;
    };

    CWnd* m_pOwner;
    int m_nOverlay;
    std::string m_strText;
    CRect m_rcShown;
    CRect m_rcRequested;
    CDC m_labelDC;
    bool m_bLabelDC = false;
    double m_labelRatio = 0;  // the pixel ratio m_labelDC was made at
    bool m_bComposed = false;
    Look m_look;  // what m_pictures[m_nShown] shows
    // The label shown and the one drawn next: a picture on screen is never drawn over.
    CBitmap m_pictures[2];
    int m_nShown = 0;
    LOGFONT m_labelFont;  // selected into m_labelDC
    bool m_bLabelFont = false;
};

// Overlay 2 of every chart window.
class PicTipOverlay : public PicOverlay {
public:
    explicit PicTipOverlay(CKlineChartWnd* owner);
    void CreateActions() override;
    // Subclasses may refuse tips (a training chart without its session). Whatever this
    // answers, a chart whose data layer keeps its dates hidden shows no time label.
    virtual bool IsTipEnabled() const { return true; }

    // Places or removes both labels for the point (client coordinates). dc: where the
    // crosshair is redrawn when the value label comes to stop it (null: the window's).
    void UpdateTip(bool show, CPoint pt, CDC* dc = nullptr);
    // The mouse moved to pt: the labels and the main tip follow it. Inside a chart change
    // (the chart's actions handling the same move) the work waits for the change's end, and
    // a cursor-moved message meanwhile replaces it: in cursor mode the move takes the cursor
    // to a new bar, the value panel tells the chart, and working the labels out for the
    // mouse first would only be done again for the cursor.
    void FollowMouse(CPoint pt);
    // The chart's keyboard cursor moved: the labels follow the cursor bar.
    void OnCursorMoved();
    // Fills the main window's multi-line tip with what the pane under pt offers.
    void CollectTips(CPoint pt);
    // Removes both labels (mouse leave, another security); they stay off until the mouse
    // or the cursor moves again.
    void HideLabels();
    // The chart was painted anew (a training step, new or re-scaled bars, a zoom): labels
    // on screen name what the chart shows now at the point they were worked out for, or at
    // the cursor in cursor mode. Called inside the paint's chart change, with its context.
    void FollowChart(CDC* dc);
    // Around a paint of the whole chart and around anything that may draw on it in place
    // (the crosshair is XORed): labels asked for meanwhile are shown at the end, once. Nests.
    void BeginChartChange();
    void EndChartChange();

    // Overlay ids of the two labels on the chart's window.
    static constexpr int kTimeLabel = 1, kValueLabel = 2;
    ChartSnapshotLayer m_timeLayer;
    ChartSnapshotLayer m_valueLayer;

private:
    ChartOverlay* Chart() const;
    void ShowForMouse(CPoint pt);
    // Whether pt lies in the plot of a shown pane (where the mouse shows labels).
    bool OverPlot(CPoint pt) const;
    // The labels were worked out for m_ptFollowed and have not been taken off since.
    bool m_bFollowing = false;
    CPoint m_ptFollowed;
    // A mouse move waiting for the end of the chart change, with its point.
    void RunPendingMouse();
    int m_nChanging = 0;
    bool m_bMousePending = false;
    CPoint m_ptMouse;
    // Where the value label's text is measured: a text's extent is its font's alone, and the
    // font is selected anew at each measure (at once when it is the same), so a context kept
    // from one move to the next measures as one made for the window each time would.
    CDC m_measureDC;
    // The width of a value label's text in the chart's font of the moment.
    int ValueTextWidth(const std::string& text);
};

// The lines a pane offers the hover tip at pt (ChartPicProp::GetTipText): the flag texts
// within 8 rows of the point, the ex-rights mark under it, else, in the price pane, the tip
// line of the mark the data layer's PriceMarkSource drew under the point. 1 when it added lines.
int GetPaneTipText(const ChartOverlay& chart, int paneIndex, CTipArray& tips, CPoint pt);

}  // namespace chart

#pragma once
// The floating value panel: a narrow window (64 pixels) beside the chart that shows the
// values of the bar, minute or tick under the chart cursor - date and time, prices,
// change, volume and amount. One panel serves the whole application; its position is
// process-wide ("system"/"ValueBar" Left and Top of the settings, read once). The chart's
// pane title drawing feeds it as the cursor moves; showing it puts the chart into cursor
// mode (0x806C to the chart) and hiding it takes the chart out (0x806D). It never keeps
// the keyboard: a focus it gets goes back to its chart.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartFormats.h"
#include "marketdata/Concealment.h"
#include "marketdata/DayItem.h"
#include "ui/dialog/DlgTemplate.h"

class CSecurity;
class CElementWnd;

namespace chart {

inline constexpr uint32_t kMsgPanelShown = 0x806C;
inline constexpr uint32_t kMsgPanelHiding = 0x806D;

class CDlgValueBar : public CDlgTemplate {
public:
    static constexpr int kFactoryId = 0;
    static constexpr int kWidth = 64;
    static constexpr int kRowPitch = 16;

    // One painted line: a label on the left, or a value on the right in a colour, drawn
    // through the chart's number routines (`figure`); `text` is what it reads as.
    struct Line {
        std::string text;
        bool right = false;
        int color = 0;  // CommonColor index
        FigureValue figure;
    };

    CDlgValueBar();
    ~CDlgValueBar() override;
    static CDlgTemplate* Make(CWnd* parent);

    // Height by data type: 248 intraday, 253 historical intraday, 153 ticks, 373 K-lines.
    static int PanelHeight(int16_t dataType);
    // A saved position brought back on screen: Top 253 when less than 50 pixels of the
    // panel's top would show, Left 1000 likewise.
    static CPoint ClampPosition(int left, int top, int screenWidth, int screenHeight);
    // The process-wide position (read from the settings when the first panel is made).
    static CPoint GetPosition();
    static void SetPosition(CPoint pt);

    // The tick record (40 bytes), the intraday minute record (61 bytes), a K-line bar.
    // Each stores what changed and repaints only then. A bar whose four prices are all 0.1
    // is a placeholder: the figures and the reference become 0.
    void SetTickValues(double reference, const uint8_t* record, int16_t dataType, CSecurity* security);
    void SetMinuteValues(const uint8_t* record, double reference, int16_t dataType, CSecurity* security);
    void SetBarValues(const CFloatDayItem& bar, double reference, int16_t dataType, CSecurity* security);
    // What the chart the panel follows keeps from the screen: its dates leave the panel's
    // date row (the time of day stays), its name the caption. Repaints when it changed.
    void SetConcealment(const Concealment& concealed);
    const Concealment& GetConcealment() const { return m_concealed; }

    // Places the panel and shows it without taking the keyboard; the owner chart goes into
    // cursor mode.
    void ShowPanel();
    // reason 0: hidden by the program, 1: the close box. The owner chart leaves cursor mode.
    void HidePanel(int reason);
    void SetOwnerChart(CElementWnd* chart) { m_pOwnerChart = chart; }
    CElementWnd* GetOwnerChart() const { return m_pOwnerChart; }

    // The lines the panel paints, in order (empty without a security).
    std::vector<Line> Lines() const;
    // The same into out, over the lines it holds.
    void FillLines(std::vector<Line>& out) const;

    // --- CDlgTemplate ---
    void LoadSkin() override;
    void BuildControls() override;
    void OnChartWndClosing(CWnd* window) override;
    void HidePopup() override;
    void DrawTitle(CDC* dc) override;
    // The security's name between the left edge and the close box, never under it: in the
    // title font when it fits, else the smaller row font, else cut short with an ellipsis.
    void DrawCaption(CDC* dc) override;
    void DrawBorder(CDC* dc) override;
    void DrawCloseButton(int state, CDC* dc) override;
    void OnCancel() override { HidePanel(1); }
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int16_t m_nDataType = 2;
    CSecurity* m_pSecurity = nullptr;
    double m_fReference = 1.0;
    uint8_t m_tick[40] = {};
    uint8_t m_minute[61] = {};
    CFloatDayItem m_bar{};
    int m_nRequestedWidth = 100;
    int m_nRequestedHeight = 100;
    // The caption without a security, and in place of a hidden name.
    static constexpr const char* kPlainCaption = "查价";

protected:
    // The close box sits in the top right corner, leaving the narrow panel's caption as much
    // of the title band as it can.
    void PlaceClose(int cx) override;

private:
    void ApplyPlacement(bool show);
    void Changed(bool placement, bool tellOwner);
    // Where the rows of figures are painted (inside the border), for lines rows.
    CRect RowsRect(size_t lines) const;
    // Row i of lines in the client rectangle, and its line drawn there.
    CRect RowRect(const CRect& client, size_t i, size_t lines) const;
    // In the font the context has; a figure is written from its characters where it can be
    // (CDC::DrawTextByCharacters). ink: set to where its pixels lie when that is known,
    // else to row.
    void DrawLine(CDC* dc, const Line& line, const CRect& row, CRect* ink = nullptr) const;
    // Where each row's pixels other than the background lie, as its last drawing left them:
    // a row drawn anew at a move clears only that and what its new figure covers, and only
    // those are shown anew. Known from a drawing of the row at a move alone, in the band
    // and background colour recorded; a paint of the panel forgets it.
    static constexpr size_t kMostRows = 32;  // a panel has at most 20 lines
    struct RowInk {
        bool known = false;
        CRect band, ink;
        COLORREF back = 0;
    };
    RowInk m_rowInk[kMostRows];
    // Asks for the rows whose line differs from what was asked for before; all of them when
    // their number changed.
    void InvalidateChangedRows();
    // Builds the lines into out and notes what they were built from.
    void BuildLines(std::vector<Line>& out);
    // Whether the figures and the security are still those the shown lines were built from
    // (the fields are open to the program; a paint after a change made behind the setters'
    // backs builds the lines anew).
    bool ShownLinesCurrent() const;
    CElementWnd* m_pOwnerChart = nullptr;
    Concealment m_concealed;
    // The lines the rows show once the pending paints are done, and what they were built
    // from: the paint that follows new figures draws these instead of building them again.
    std::vector<Line> m_shownLines;
    // The lines of the move before the shown ones, over which the next move's are built.
    std::vector<Line> m_spareLines;
    struct Source {
        int16_t dataType = -1;
        CSecurity* security = nullptr;
        Concealment concealed;
        int digitsStored = 0, digitsShown = 0;
        double reference = 0;
        uint8_t tick[40] = {};
        uint8_t minute[61] = {};
        CFloatDayItem bar{};
    };
    Source m_shownFrom;
};

class ChartOverlay;

// The pane title of the price pane was drawn for bar index (negative: the last bar). In
// cursor mode the panel follows this chart: shown beside it when it was hidden or showed
// another chart, then filled with the bar's record; a historical intraday chart fills the
// intraday popup's query box instead. Outside cursor mode a panel that follows this chart
// is hidden.
void FeedValuePanel(ChartOverlay& chart, int32_t index);

// The main window moved by delta (screen pixels): a shown panel moves with it, so it stays
// beside the chart it serves, and the process-wide position follows; a hidden one keeps its
// place (a chart anchors it beside itself before showing it).
void MoveValuePanelWithFrame(CPoint delta);

// The application's one panel; made through the dialog factory on first use (owned by the
// main window when there is one). create false: null while none exists.
CDlgValueBar* GetValueBar(bool create = true);

}  // namespace chart

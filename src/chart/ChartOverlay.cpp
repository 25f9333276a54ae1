/*
 * Keeps the shared time scale, the plot and axis rectangles and the panes (ChartPic) of one chart
 * window, and maps bar indices, times and pixels between them. Bars come from the data layer
 * through m_layerBars unless an override source is set, which then wins everywhere bars are read.
 * CalcRects places the time band, the axis columns and the plot, then lays out the panes and fits
 * the price axis width, which can lay the axes out again. A range change goes SetVisibleRange,
 * ClampRange, RecalcPanes, Invalidate; new bars go through CalcIndicators, which may grow the
 * indicators' storage in posted steps tied to a chain number and a weak liveness token. Paint
 * draws the time band through Draw, then the visible panes, their separators and the empty-chart
 * text; SaveXml and LoadXml keep the settings as attributes with one "Chart" child per pane.
 */
#include "chart/ChartOverlay.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

#include "chart/ChartActions.h"
#include "chart/ChartPic.h"
#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "chart/PriceMarkSource.h"
#include "foundation/Format.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Wnd.h"
#include "ui/CommonVar.h"

namespace chart {

// The data layers fit a new period's zoom against the count a chart starts with.
static_assert(TimeScale::kDefaultVisibleCount == IChartOverlay::kDefaultVisibleCount);

namespace {

// Both the day's intraday and a past day's intraday count, for the axis layout, the percent column
// and the time ticks alike.
bool IsIntradayType(int16_t t) { return t == kTypeIntraday || t == kTypeHistoryIntraday; }

// A layout keeps a switch as 0 or 1; any other number reads as set.
void SaveFlag(tinyxml2::XMLElement* node, const char* name, bool on) {
    node->SetAttribute(name, on ? 1 : 0);
}

void LoadFlag(const tinyxml2::XMLElement* node, const char* name, bool& on) {
    // The current value is the default, so a missing attribute leaves the switch as it was.
    on = node->IntAttribute(name, on ? 1 : 0) != 0;
}

}  // namespace

ChartOverlay::ChartOverlay(CKlineChartWnd* owner) : PicOverlay(owner, kOverlayChart) {}

ChartOverlay::~ChartOverlay() = default;

// Switching layers rebuilds the bar adapter and the price mark source for the new layer, and moves
// the data stamp so that whatever is keyed on it counts as stale.
void ChartOverlay::SetDataLayer(PicDataLayer* layer) {
    m_pLayer = layer;
    // The marks are found again over all the bars: the revisions they were found at are
    // another layer's.
    m_minuteMarksKey = {};
    m_nMinuteMarksRevision = 0;
    m_layerBars.SetLayer(layer);
    m_pPriceMarks = MakePriceMarkSource(layer);
    ++m_nDataStamp;
}

// An override source wins over the layer; with neither there are no bars at all and callers get
// null, which every caller here checks.
const IBarSource* ChartOverlay::GetBars() const {
    if (m_pBarsOverride) return m_pBarsOverride;
    return m_pLayer ? &m_layerBars : nullptr;
}

// Without any source the chart reads as a day chart.
int16_t ChartOverlay::GetDataType() const {
    if (m_pBarsOverride) return m_pBarsOverride->GetDataType();
    return m_pLayer ? m_pLayer->GetDataType() : kTypeDay;
}

// The period always comes from the layer, even while an override supplies the bars; 1 without a
// layer.
int16_t ChartOverlay::GetPeriod() const { return m_pLayer ? m_pLayer->GetPeriod() : 1; }

// GetLast is one past the last loaded bar (the clamps below stop at GetLast() - 1), so this is the
// end of the data, or 0 without bars.
int32_t ChartOverlay::GetDataEnd() const {
    const IBarSource* bars = GetBars();
    return bars ? bars->GetLast() : 0;
}

// A width not yet set (0 or below) falls back to 7 pixels, so sizes built from it stay positive:
// six characters for the price axis make 42 pixels.
int ChartOverlay::CharWidth() const {
    const int w = GetCommonVar()->m_nChartCharWidth;
    return w > 0 ? w : 7;
}

// The list is rebuilt on each call, in a fixed order of three actions.
void ChartOverlay::CreateActions() {
    m_aActions.clear();
    auto first = std::make_shared<ChartOverlayAction1>(this);
    // On the plain chart PgUp and PgDn page through the window's group (or its
    // workspace's quote list), and Ctrl with the paging keys scrolls the range. Training
    // charts make their own actions with both off: either would take the user past the
    // session's security or its clock.
    first->m_bSecurityStep = 1;
    first->m_bPanKeys = 1;
    m_aActions.push_back(first);
    m_aActions.push_back(std::make_shared<ChartOverlayAction2>(this));
    auto third = std::make_shared<ChartOverlayAction3>(this);
    third->m_bTimeBandCursor = 1;
    m_aActions.push_back(third);
}

// Does nothing without a layer; the layer's answer arrives later through its own notifications.
void ChartOverlay::BindDataLayer() {
    if (m_pLayer) m_pLayer->RequestData();
}

// ---- mapping ----

double ChartOverlay::GetBarWidth() const { return m_timeScale.GetBarWidth(m_rcPlot.Width()); }

// Every pane maps through this one scale over the plot's width, so a bar sits at the same x in all
// panes.
int ChartOverlay::IndexToX(int32_t i) const {
    return m_timeScale.IndexToX(i, m_rcPlot.left, m_rcPlot.Width());
}

// The table is rebuilt only when one of the six inputs changes: scrolling changes the start,
// resizing changes the plot's left or width, and anything else returns the cached table.
const ColumnTable& ChartOverlay::Columns() const {
    // what IndexToX and the visible range are made of
    const std::vector<int64_t> key{GetStartIndex(), GetEndIndex(), m_timeScale.GetStart(),
                                   m_timeScale.GetVisibleCount(), m_rcPlot.left, m_rcPlot.Width()};
    if (key != m_columnsKey) {
        PaneMapping m;
        m.start = GetStartIndex();
        m.end = GetEndIndex();
        m.barWidth = GetBarWidth();
        m.indexToX = [this](int32_t i) { return IndexToX(i); };
        m_columns.Build(m);
        m_columnsKey = key;
    }
    return m_columns;
}

// Floor only, no clamp: the result can lie outside the loaded bars, for instance left of the first
// one.
int32_t ChartOverlay::XToIndexUnclamped(int x) const {
    return m_timeScale.XToIndexFloor(x, m_rcPlot.left, m_rcPlot.Width());
}

// With at least one bar the index is clamped into the loaded bars: bars 0 to 99 (GetLast 100) and
// a pointer right of them all gives 99; with none the scale's own index is returned.
int32_t ChartOverlay::XToIndex(int x) const {
    const int32_t i = m_timeScale.XToIndex(x, m_rcPlot.left, m_rcPlot.Width());
    const IBarSource* bars = GetBars();
    if (!bars || bars->GetLast() <= bars->GetFirst()) return i;
    return std::clamp(i, bars->GetFirst(), bars->GetLast() - 1);
}

// Order matters: the range is placed, clamped to the data's end, the panes measured again for it,
// and only then repainted.
void ChartOverlay::SetVisibleRange(int32_t start, int32_t end) {
    m_timeScale.Place(start, end);
    ClampRange();
    RecalcPanes();
    Invalidate();
}

// Finds the first loaded bar whose time is at or after the key, stores its index and returns its
// x; times 900, 901, 903 and key 902 give the bar of 903. Without bars, or with every bar earlier,
// index stays -1 and 0 is returned.
int ChartOverlay::TimeToX(int64_t key, int32_t& index) const {
    index = -1;
    const IBarSource* bars = GetBars();
    if (!bars) return 0;
    // Binary search over the loaded bars: keys ascend.
    int32_t lo = bars->GetFirst(), hi = bars->GetLast();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (static_cast<int64_t>(bars->GetTime(mid)) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The key is later than every loaded bar.
    if (lo >= bars->GetLast()) return 0;
    index = lo;
    return IndexToX(lo);
}

// A pointer left of the first bar reads the first bar's time, one right of the last reads the last
// bar's; 0 without bars.
int64_t ChartOverlay::GetTimeAtX(int x) const {
    const IBarSource* bars = GetBars();
    if (!bars || bars->GetLast() <= bars->GetFirst()) return 0;
    const int32_t i = std::clamp(XToIndexUnclamped(x), bars->GetFirst(), bars->GetLast() - 1);
    return static_cast<int64_t>(bars->GetTime(i));
}

// Does nothing until the window exists; FALSE leaves the background unerased.
void ChartOverlay::Invalidate() {
    if (m_pWindow && m_pWindow->m_hWnd) m_pWindow->Invalidate(FALSE);
}

// ---- range ----

void ChartOverlay::Layout() {
    // The scale is laid out over the loaded bars, with the intraday flag passed so it can treat
    // those charts in its own way.
    const IBarSource* bars = GetBars();
    m_timeScale.Layout(bars ? bars->GetFirst() : 0, bars ? bars->GetLast() : 0,
                       IsIntradayType(GetDataType()));
}

void ChartOverlay::ClampRange() { m_timeScale.Clamp(GetDataEnd()); }

// The cursor is taken off while Layout runs and put back after, then clamped, so a cursor past the
// new range is pulled back into it rather than lost.
void ChartOverlay::RelayoutKeepCursor() {
    const int32_t cursor = m_timeScale.GetCursor();
    m_timeScale.SetCursor(-1);
    Layout();
    m_timeScale.SetCursor(cursor);
    m_timeScale.ClampCursor();
}

// ---- panes ----

std::shared_ptr<ChartPic> ChartOverlay::NewPane(bool mainPane) {
    // The price pane's share of 500 against 200 for the others gives it 500/900 of the plot with
    // two lower panes.
    auto pane = std::make_shared<ChartPic>(this);
    ChartPicProp& p = pane->Prop();
    p.m_bPricePane = mainPane ? 1 : 0;
    p.m_nHeightPer = mainPane ? 500 : 200;
    p.m_bShowTitle = 1;
    return pane;
}

// A valid index wins; otherwise an empty name means the first pane and a name the first pane whose
// indicator has it. Null with no panes or no match.
ChartPic* ChartOverlay::FindPane(int index, const std::string& name) const {
    if (index >= 0 && index < GetPaneCount()) return m_aPanes[static_cast<size_t>(index)].get();
    if (m_aPanes.empty()) return nullptr;
    if (name.empty()) return m_aPanes.front().get();
    for (const auto& pane : m_aPanes)
        if (pane->Prop().m_strIndicatorName == name) return pane.get();
    return nullptr;
}

// The place of what FindPane finds, so the same fallbacks apply; -1 when it finds nothing.
int ChartOverlay::FindPaneIndex(int index, const std::string& name) const {
    const ChartPic* pane = FindPane(index, name);
    for (size_t k = 0; k < m_aPanes.size(); ++k)
        if (m_aPanes[k].get() == pane) return static_cast<int>(k);
    return -1;
}

// By name only, with no index or first-pane fallback; the first match wins.
int ChartOverlay::FindPaneByName(const std::string& name) const {
    for (size_t k = 0; k < m_aPanes.size(); ++k)
        if (m_aPanes[k]->Prop().m_strIndicatorName == name) return static_cast<int>(k);
    return -1;
}

ChartPic* ChartOverlay::AddMainPane() {
    // The price pane is always kept at the front; with one there already, that one is returned and
    // nothing is added.
    if (!m_aPanes.empty() && m_aPanes.front()->IsMainPane()) return m_aPanes.front().get();
    auto pane = NewPane(true);
    pane->Prop().ResetSecurity();
    m_aPanes.insert(m_aPanes.begin(), pane);
    // Inserting at the front moves every pane down one place, so each pane's index and its
    // property's index are rewritten to its position.
    for (size_t k = 0; k < m_aPanes.size(); ++k) m_aPanes[k]->m_nIndex = m_aPanes[k]->Prop().m_nIndex = static_cast<int>(k);
    m_nPaneCount = GetPaneCount();
    CalcRects();
    return pane.get();
}

ChartPic* ChartOverlay::AddPane() {
    auto pane = NewPane(false);
    pane->Prop().ResetSecurity();
    // Appended at the end, so its index is the old count.
    pane->m_nIndex = pane->Prop().m_nIndex = GetPaneCount();
    m_aPanes.push_back(pane);
    m_nPaneCount = GetPaneCount();
    // The selection moves to the new pane only when no valid pane was selected.
    if (m_nSelectedPane < 0 || m_nSelectedPane >= m_nPaneCount) m_nSelectedPane = m_nPaneCount - 1;
    CalcRects();
    return pane.get();
}

void ChartOverlay::RemovePane(int index) {
    // An index out of range is ignored.
    if (index < 0 || index >= GetPaneCount()) return;
    m_aPanes.erase(m_aPanes.begin() + index);
    // Later panes move up one place, so indices are rewritten as on insert.
    for (size_t k = 0; k < m_aPanes.size(); ++k) m_aPanes[k]->m_nIndex = m_aPanes[k]->Prop().m_nIndex = static_cast<int>(k);
    m_nPaneCount = GetPaneCount();
    ClampSelectedPane();
    CalcRects();
}

void ChartOverlay::ClampSelectedPane() {
    // With no panes left the selection becomes -1.
    if (m_nSelectedPane < 0 || m_nSelectedPane >= m_nPaneCount) m_nSelectedPane = m_nPaneCount - 1;
}

// Splits the plot's height among the visible panes by their shares: plot 450 high with shares 500,
// 200, 200 gives 250, 100, and the last pane the remaining 100. Hidden panes' shares still count
// in the sum, and the last visible pane always takes whatever is left down to the bottom.
void ChartOverlay::LayoutPanes() {
    // A plot of 9 pixels or less keeps the panes as they were.
    if (m_rcPlot.Height() <= 9) return;
    int sum = 0;
    std::vector<ChartPic*> visible;
    for (const auto& pane : m_aPanes) {
        sum += std::max(0, pane->Prop().m_nHeightPer);
        if (pane->m_bVisible) visible.push_back(pane.get());
    }
    // All shares zero: the sum becomes 1 so nothing divides by zero, every pane but the last gets
    // no height and the last gets the whole plot.
    if (sum <= 0) sum = 1;
    int top = m_rcPlot.top;
    for (size_t k = 0; k < visible.size(); ++k) {
        ChartPicProp& p = visible[k]->Prop();
        int bottom;
        if (k + 1 == visible.size()) {
            bottom = m_rcPlot.bottom;
        } else {
            // The product is taken in 64 bits so a large share times the height cannot overflow
            // int.
            bottom = top + static_cast<int>(static_cast<int64_t>(p.m_nHeightPer) * m_rcPlot.Height() / sum);
        }
        p.m_rcPane = CRect(m_rcPlot.left, top, m_rcPlot.right, bottom);
        p.Layout();
        top = bottom;
    }
    // One split bar lies between each pair of adjacent visible panes, spanning both panes' heights
    // across the chart's full width, positioned at the lower pane's top.
    m_aSplitBars.clear();
    for (size_t k = 1; k < visible.size(); ++k) {
        CSplitBar bar;
        bar.m_nOrientation = 1;
        bar.m_nSpare = 2;
        const CRect& upper = visible[k - 1]->Prop().m_rcPane;
        const CRect& lower = visible[k]->Prop().m_rcPane;
        bar.m_rcBounds = CRect(m_rcChart.left, upper.top, m_rcChart.right, lower.bottom);
        bar.m_nPos = lower.top;
        bar.m_x1 = m_rcChart.left;
        bar.m_x2 = m_rcChart.right;
        bar.m_y1 = bar.m_y2 = lower.top;
        bar.m_nSpare = static_cast<int>(k) - 1;  // the upper pane's place in the visible list
        m_aSplitBars.push_back(bar);
    }
    // Any drag under way is dropped, since the bars it referred to were just rebuilt.
    m_nDragSplit = -1;
}

// The panel sits 2 pixels in, or moves left so its right edge meets the plot's: plot 0 to 300 with
// a 200-wide panel gives x 2; plot 0 to 150 gives -50, raised back to 0.
CPoint ValuePanelAnchor(const CRect& plot, int panelWidth) {
    // Just inside the plot, clear of the price axis; a plot narrower than the panel keeps
    // its left edge.
    const int x = std::max(plot.left, std::min(plot.left + 2, plot.right - panelWidth));
    return CPoint(x, plot.top + 10);
}

// Among the close, high, low and open rows, finds the nearest one strictly above from (smaller y)
// when up, else strictly below; rows of -1 are skipped. Kind is the row's place plus one: rows
// 120, 100, 150, 130 from 125 up give 120, kind 1. Returns -1 with kind 0 when none qualifies.
int NearestSnapRow(const int rows[4], int from, bool up, int& kind) {
    int best = -1;
    kind = 0;
    for (int k = 0; k < 4; ++k) {
        const int y = rows[k];
        if (y < 0 || (up ? y >= from : y <= from)) continue;
        if (best < 0 || (up ? y > best : y < best)) best = y, kind = k + 1;
    }
    return best;
}

// Moves the pointer onto the hovered bar's nearest price row in the chosen direction; only while
// the drawing tools' mode is 4 or above, with the pointer over the price pane's plot and on a
// loaded bar. Returns whether it moved.
bool ChartOverlay::SnapPointer(bool up) {
    CKlineChartWnd* wnd = GetOwner();
    const IBarSource* bars = GetBars();
    if (!wnd || !wnd->m_hWnd || !bars || m_aPanes.empty()) return false;
    auto tools = wnd->GetDrawToolOverlay();
    if (!tools || tools->GetMode() < 4) return false;
    CPoint pt;
    if (!GetCursorPos(&pt)) return false;
    wnd->ScreenToClient(&pt);
    const ChartPicProp& price = m_aPanes.front()->Prop();
    if (!price.m_rcPlot.PtInRect(pt)) return false;
    const int32_t bar = XToIndex(pt.x);
    if (bar < bars->GetFirst() || bar >= bars->GetLast()) return false;
    // The order fixes the snap kinds: 1 close, 2 high, 3 low, 4 open.
    const int rows[4] = {price.PriceToY(bars->GetClose(bar), false), price.PriceToY(bars->GetHigh(bar), false),
                         price.PriceToY(bars->GetLow(bar), false), price.PriceToY(bars->GetOpen(bar), false)};
    // A snap the pointer has since left counts no more: the walk starts from the pointer.
    const int from = tools->m_nSnapY >= 0 && tools->m_nSnapY == pt.y ? tools->m_nSnapY : pt.y;
    int kind = 0;
    const int y = NearestSnapRow(rows, from, up, kind);
    if (y < 0) return false;
    // The row and kind are stored on the tools so the pending point lands on the same price.
    tools->m_nSnapY = y;
    tools->m_nSnapKind = kind;
    tools->SetPendingSnap(kind);
    CPoint screen(IndexToX(bar), y);
    wnd->ClientToScreen(&screen);
    platform::MovePointer(screen.x, screen.y);
    m_bPointerMoved = 1;
    return true;
}

// Carves the price axis and the percent column off the plot's sides within the chart. The price
// axis takes its width on the right when axeRight is set; on the left it takes the larger of that
// width and the value bar's width less 10, or nothing while the axis is hidden.
void ChartOverlay::CalcAxisRects() {
    // An empty chart rectangle leaves every rectangle as it was.
    if (m_rcChart.IsRectEmpty()) return;
    const int16_t type = GetDataType();
    // The percent column is recomputed here on each layout: only on intraday charts with the right
    // axis shown, whatever a layout loaded.
    m_flags.axeShowPer = m_flags.axeShowRight && IsIntradayType(type);
    m_rcPlot.left = m_rcChart.left;
    m_rcPlot.right = m_rcChart.right;
    m_rcLeftAxis = m_rcRightAxis = CRect();
    int c = 0;
    if (m_flags.axeShowY) {
        // The width is set lazily on first use, 6 characters (42 pixels at the default width).
        if (m_nWidthAxeY <= 0) m_nWidthAxeY = 6 * CharWidth();
        c = m_nWidthAxeY;
    }
    // Top and bottom come from the plot, which CalcRects sets before calling this.
    const int top = m_rcPlot.top, bottom = m_rcPlot.bottom;
    if (m_flags.axeRight) {
        m_rcRightAxis = CRect(m_rcChart.right - c, top, m_rcChart.right, bottom);
        m_rcPlot.right -= c;
    } else {
        c = std::max(c, m_nValueBarWidth - 10);
        if (!m_flags.axeShowY) c = 0;
        m_rcLeftAxis = CRect(m_rcChart.left, top, m_rcChart.left + c, bottom);
        m_rcPlot.left += c;
        if (m_nWidthAxeRight <= 0) m_nWidthAxeRight = 6 * CharWidth();
    }
    if (m_flags.axeShowPer) {
        // A pending width wins; otherwise 5 characters plus 10, 45 pixels at the default width. It
        // goes on the side opposite the price axis.
        const int w = m_nPendingWidth > 0 ? m_nPendingWidth : 5 * CharWidth() + 10;
        if (m_flags.axeRight) {
            m_rcLeftAxis = CRect(m_rcChart.left, top, m_rcChart.left + w, bottom);
            m_rcPlot.left += w;
        } else {
            m_rcRightAxis = CRect(m_rcChart.right - w, top, m_rcChart.right, bottom);
            m_rcPlot.right -= w;
        }
    }
    // Columns wider than the chart leave the plot with zero width rather than a negative one.
    if (m_rcPlot.right < m_rcPlot.left) m_rcPlot.right = m_rcPlot.left;
}

// All rectangles start as the whole chart. The time band is the bottom strip, its height set once
// from the common time axis height (14 when unset) plus 2, never reaching above the chart's top.
void ChartOverlay::CalcRects() {
    m_rcPlot = m_rcLeftAxis = m_rcRightAxis = m_rcTimeBand = m_rcChart;
    if (m_flags.axeShowX) {
        if (m_nHeightAxeTime == 0) {
            const int h = GetCommonVar()->m_nTimeAxisHeight;
            m_nHeightAxeTime = (h > 0 ? h : 14) + 2;
        }
        m_rcTimeBand.top = std::max(m_rcChart.top, m_rcTimeBand.bottom - m_nHeightAxeTime);
    } else {
        m_rcTimeBand = CRect();
    }
    // CalcAxisRects reads the plot's top and bottom, so the bottom must already stop at the time
    // band.
    m_rcPlot.bottom = m_flags.axeShowX ? m_rcTimeBand.top : m_rcChart.bottom;
    CalcAxisRects();
    m_rcPlot.bottom = m_flags.axeShowX ? m_rcTimeBand.top : m_rcChart.bottom;
    // The axis columns stop at the plot's bottom so they do not run into the time band.
    m_rcLeftAxis.bottom = std::min(m_rcLeftAxis.bottom, m_rcPlot.bottom);
    m_rcRightAxis.bottom = std::min(m_rcRightAxis.bottom, m_rcPlot.bottom);
    // Order matters: the panes are laid out first, then the axis width is fitted to their labels
    // (which can lay the axes out again), and the value panel is anchored to the final plot.
    LayoutPanes();
    FitAxisWidth();
    m_ptValueBarAnchor = ValuePanelAnchor(m_rcPlot, kValuePanelWidth);
}

// Used once the axis width changes: the axes are carved again and only the panes' left and right
// edges follow; their heights stay.
void ChartOverlay::RelayoutAxes() {
    CalcAxisRects();
    m_rcLeftAxis.bottom = std::min(m_rcLeftAxis.bottom, m_rcPlot.bottom);
    m_rcRightAxis.bottom = std::min(m_rcRightAxis.bottom, m_rcPlot.bottom);
    for (const auto& pane : m_aPanes) {
        ChartPicProp& p = pane->Prop();
        p.m_rcPane.left = m_rcPlot.left;
        p.m_rcPane.right = m_rcPlot.right;
        p.Layout();
    }
}

// The axis needs room for the period name in the corner cell: each three bytes of the name count
// as two character widths and the leftover bytes one each, so a 7-byte name at 7 pixels is 2×2×7 +
// 7 = 35, plus the band's height.
void ChartOverlay::FitAxisWidth() {
    int needed = 0;
    if (m_flags.axeShowX) {
        const std::string name = GetPeriodName(GetPeriod(), GetDataType(), false, false);
        const int w = static_cast<int>(name.size()) / 3 * 2 * CharWidth() +
                      static_cast<int>(name.size()) % 3 * CharWidth();
        needed = m_rcTimeBand.Height() + w;
        if (needed < 0) needed = 0;
    }
    // Every pane's labels need their own width too (an oscillator's "-0.0015", a volume
    // pane's): a label cut at the column's edge reads as another number, and the axis leaves
    // out what does not fit.
    CDC measure;
    // A memory context compatible with the screen, used only to measure label text.
    measure.CreateCompatibleDC(nullptr);
    for (const auto& pane : m_aPanes) {
        const ChartPicProp& p = pane->Prop();
        if (p.m_axeMain.m_bScaleValid) needed = std::max(needed, p.m_axeMain.GetLabelWidth(&measure));
        if (pane->IsMainPane() && m_flags.axeShowPer && p.m_axePercent.m_bScaleValid)
            needed = std::max(needed, p.m_axePercent.GetLabelWidth(&measure));
    }
    // The width is applied when it differs, or on an intraday chart while a pending width is still
    // set; the pending width is consumed so it is applied only once.
    if (needed > 0 && (needed != m_nWidthAxeY || (IsIntradayType(GetDataType()) && m_nPendingWidth))) {
        m_nWidthAxeY = needed;
        m_nPendingWidth = 0;
        RelayoutAxes();
    }
}

// Called after the visible range moves; the stamp moves so any cache keyed on it is refreshed.
void ChartOverlay::RecalcPanes() {
    ++m_nDataStamp;
    // A start before the first loaded bar: the layer asks for the older bars.
    if (m_pLayer && !m_pBarsOverride) m_pLayer->OnVisibleStart(m_timeScale.GetStart());
    // Marks every pane's range as not computed, so each is measured again for the new range.
    ClearPaneComputed();
    const IBarSource* bars = GetBars();
    const int32_t first = bars ? bars->GetFirst() : 0;
    const int32_t last = bars ? bars->GetLast() : 0;
    bool changed = false;
    for (const auto& pane : m_aPanes) {
        ChartPicProp& p = pane->Prop();
        const double mx = p.m_fMax, mn = p.m_fMin;
        // A new visible range: results already computed for these bars are kept.
        if (p.m_pIndicator)
            changed |= p.UpdateIndicator(first, last) != 0;
        else
            p.CalcRange();
        // A pane whose minimum or maximum moved may need wider or narrower labels, hence the width
        // fit below.
        changed |= mx != p.m_fMax || mn != p.m_fMin;
    }
    if (changed) FitAxisWidth();
}

// Returns true when any pane's result changed, and also when the lines were deferred, since the
// bars and ranges still need a repaint.
bool ChartOverlay::CalcIndicators(int32_t first, int32_t last) {
    ++m_nDataStamp;
    // New bars: a pan under way measures its range again too (the layer keeps its buffer,
    // and with it the panes' results, across notifications).
    ClearPaneComputed();
    // A new chain number makes any step posted for an earlier calculation stop when it runs.
    ++m_nGrowthChain;
    m_bLinesPending = false;
    // When more storage is missing than may be grown inline, only the ranges are computed now and
    // the growth continues in posted steps.
    if (MissingIndicatorStorage() > m_nInlineGrowth) {
        // The bars now; the lines when their room is made. Ranges come from the prices
        // meanwhile, and the caller repaints.
        m_bLinesPending = true;
        for (const auto& pane : m_aPanes) pane->Prop().CalcRange();
        FitAxisWidth();
        PostGrowthStep(m_nGrowthChain, first, last);
        return true;
    }
    bool changed = false;
    for (const auto& pane : m_aPanes) changed |= pane->Prop().CalcIndicator(first, last) != 0;
    if (changed) FitAxisWidth();
    return changed;
}

// With a zero budget each pane grows nothing and reports what it still lacks; the total is the sum
// over the panes.
int64_t ChartOverlay::MissingIndicatorStorage() {
    int64_t missing = 0;
    for (const auto& pane : m_aPanes) {
        int64_t nothing = 0;
        missing += pane->Prop().GrowIndicatorStorage(nothing);
    }
    return missing;
}

// Each posted step hands one budget to the panes in turn; while storage is still missing it posts
// itself again, and once none is missing it runs the calculation and repaints.
void ChartOverlay::PostGrowthStep(uint64_t chain, int32_t first, int32_t last) {
    // The task holds the overlay by raw pointer, so the weak token is what tells it the overlay is
    // gone.
    std::weak_ptr<int> alive = m_pAlive;
    platform::PostTask([this, alive, chain, first, last] {
        // Another calculation, a reset or the overlay's end since: nothing of this chain.
        if (alive.expired() || chain != m_nGrowthChain) return;
        int64_t budget = m_nGrowthStep, missing = 0;
        for (const auto& pane : m_aPanes) missing += pane->Prop().GrowIndicatorStorage(budget);
        if (missing > 0) {
            PostGrowthStep(chain, first, last);
            return;
        }
        CalcIndicators(first, last);
        if (m_pWindow && m_pWindow->m_hWnd) m_pWindow->Invalidate(FALSE);
    });
}

// Each pane sizes its result buffers to its bars.
void ChartOverlay::ResizePaneResults() {
    for (const auto& pane : m_aPanes) pane->Prop().ResizeResults();
}

void ChartOverlay::ClearPaneComputed() {
    for (const auto& pane : m_aPanes) pane->Prop().m_bRangeComputed = 0;
}

// Prepares for a new security: stops any growth chain, clears the scale, binds each named
// indicator again with the chart's period, sizes the results, measures the ranges and drops the
// cursor.
void ChartOverlay::Reset() {
    ++m_nGrowthChain;
    m_bLinesPending = false;
    m_timeScale.Clear();
    for (const auto& pane : m_aPanes) {
        ChartPicProp& p = pane->Prop();
        p.ResetSecurity();
        if (!p.m_strIndicatorName.empty()) {
            p.BindIndicatorByName(p.m_strIndicatorName);
            p.SetIndicatorPeriod(GetDataType(), GetPeriod());
        }
        p.ResizeResults();
        p.CalcRange();
    }
    m_bCursorMode = 0;
    m_timeScale.SetCursor(-1);
    m_nCursorY = -1;
}

// ---- painting ----

void ChartOverlay::Draw(CDC* dc, bool fill) {
    // Draws the time band: the separator line, the period name in the corner cell, the tick lines
    // and the date labels; the panes draw themselves in Paint.
    const CommonColorTable& colors = GetCommonVar()->Colors();
    if (m_flags.axeShowX && fill && !m_rcTimeBand.IsRectEmpty())
        dc->FillSolidRect(&m_rcTimeBand, colors[CommonColor::uniBackGround]);
    // The grid and the now and session positions are rebuilt on each draw; -1 means none.
    m_aGrid.clear();
    m_nNowX = m_nSessionX = -1;
    CPen border(PS_SOLID, 1, colors[CommonColor::uniWnd_Border]);
    CPen* oldPen = dc->SelectObject(&border);
    CFont* oldFont = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const CRect band = m_rcTimeBand;
    if (m_flags.axeShowX && !band.IsRectEmpty()) {
        dc->MoveTo(band.left, band.top);
        dc->LineTo(band.right, band.top);
    }
    // The corner cell holds the period name, under the price axis column when it is on the right,
    // else at the band's left.
    if (m_flags.axeShowX && m_flags.axeShowY && !band.IsRectEmpty()) {
        const std::string name = GetPeriodName(GetPeriod(), GetDataType(), false, false);
        const int w = static_cast<int>(dc->GetTextExtent(name).cx) + 4;
        CRect corner = m_flags.axeRight
                           ? CRect(m_rcPlot.right, band.top + 1, m_rcPlot.right + w, band.bottom)
                           : CRect(band.left, band.top + 1, band.left + w, band.bottom);
        // Centred over the axis column: a 60-pixel axis and 30-pixel text shift it by 15.
        if (m_flags.axeRight) corner.OffsetRect(std::max(0, (m_rcRightAxis.Width() - w) / 2), 0);
        dc->SetTextColor(colors[CommonColor::uniTitle]);
        dc->DrawText(name, &corner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (m_flags.axeRight && m_flags.tickLines) {
            dc->MoveTo(m_rcPlot.right, band.top);
            dc->LineTo(m_rcPlot.right, band.bottom);
        }
    }
    // The axis labels use the smaller chart font.
    dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartSmall));
    const IBarSource* bars = GetBars();
    if (bars && bars->GetLast() > bars->GetFirst()) {
        TimeAxisSource src;
        src.dataType = bars->GetDataType();
        src.period = GetPeriod();
        src.userMinutes = GetCommonVar()->m_nMinuteCount;
        src.start = m_timeScale.GetStart();
        src.end = m_timeScale.GetEnd();
        src.visibleCount = m_timeScale.GetVisibleCount();
        // Count is GetLast, one past the last loaded bar, not the number of bars.
        src.count = bars->GetLast();
        src.first = bars->GetFirst();
        src.indexToX = [this](int32_t i) { return IndexToX(i); };
        src.xToIndex = [this](int x) { return XToIndex(x); };
        // (asked of every visible bar: read from the records where the bars keep them)
        src.timeAt = [bars, records = bars->GetRecords(), first = bars->GetFirst(),
                      last = bars->GetLast()](int32_t i) -> int64_t {
            if (i < first || i >= last) return 0;
            return records.base ? records.Time(i) : static_cast<int64_t>(bars->GetTime(i));
        };
        if (const BarRecords records = bars->GetRecords(); records.base) {
            src.times = records.base + records.time;
            src.timeStride = records.stride;
        }
        src.textWidth = [dc](const std::string& t) { return static_cast<int>(dc->GetTextExtent(t).cx); };
        src.charWidth = CharWidth();
        src.showX = m_flags.axeShowX && !band.IsRectEmpty();
        // The labels are dates: a layer that keeps its dates hidden keeps them off the axis.
        src.drawLabels = m_flags.drawLabels && !(m_pLayer && m_pLayer->GetConcealment().dates);
        if (m_pLayer && m_pLayer->GetSecurity()) src.sessions = m_pLayer->GetSecurity()->GetSessions();
        // A minute chart zoomed out scans tens of thousands of bars: where it may stop is
        // found once for the bars as they are (their stamp).
        if (const uint64_t stamp = bars->GetStamp(); stamp != 0 && src.dataType == kTypeMinute) {
            const std::array<uint64_t, 5> key{stamp, static_cast<uint64_t>(src.first), static_cast<uint64_t>(src.count),
                                              static_cast<uint64_t>(src.dataType),
                                              static_cast<uint64_t>(static_cast<uint16_t>(src.period))};
            if (key != m_minuteMarksKey) {
                // A live chart writes its newest bars: the marks of the bars the layer vouches
                // nobody wrote since the last scan stay (a bar's mark reads it and the one
                // before), the rest are found again.
                int32_t from = src.first;
                const bool layerBars = m_pLayer && !m_pBarsOverride;
                // With a previous scan of the layer's own bars at the same first bar, type and
                // period, scanning restarts at the smallest of the layer's unchanged count, the
                // old count and the new count, never before the first bar: old count 1000, new
                // 1003, layer answering 998 gives 998.
                if (layerBars && m_nMinuteMarksRevision != 0 && m_minuteMarksKey[1] == key[1] &&
                    m_minuteMarksKey[3] == key[3] && m_minuteMarksKey[4] == key[4])
                    from = std::max(src.first,
                                    std::min({m_pLayer->UnchangedItemsSince(m_nMinuteMarksRevision),
                                              static_cast<int32_t>(m_minuteMarksKey[2]), src.count}));
                FindMinuteMarksFrom(src, from, m_minuteMarks, &m_yearMarks);
                m_minuteMarksKey = key;
                // A revision of 0 makes the next scan a full one, as it is for override bars.
                m_nMinuteMarksRevision = layerBars ? m_pLayer->GetItemsRevision() : 0;
            }
            src.minuteMarks = &m_minuteMarks;
            src.yearMarks = &m_yearMarks;
        }
        // The scan's grid is kept on the overlay along with the whole result.
        m_lastAxis = ScanTimeAxis(src);
        m_aGrid = m_lastAxis.grid;
        if (src.showX) {
            // With the price axis on the right the labels stop at the plot's edge so they do not
            // run into the axis column.
            const int labelRight = m_flags.axeRight ? m_rcPlot.right : m_rcChart.right;
            const bool intraday = IsIntradayType(src.dataType);
            CPen grid(PS_SOLID, std::max(1, GetCommonVar()->m_nGridLineWidth), colors[CommonColor::uniPic_GridLine]);
            dc->SelectObject(&grid);
            // Intraday charts draw tick lines only with tickLines set; other charts always do.
            if (!intraday || m_flags.tickLines)
                for (int x : m_lastAxis.ticks)
                    if (x < labelRight) {
                        dc->MoveTo(x, band.top);
                        dc->LineTo(x, band.bottom);
                    }
            dc->SelectObject(&border);
            dc->SetTextColor(colors[CommonColor::uniPic_Text]);
            for (const TimeLabel& label : m_lastAxis.labels) {
                CRect rc(label.x + 1, band.top + 1, labelRight, band.bottom);
                // A label starting at or past the right limit is left out rather than drawn
                // clipped.
                if (rc.left >= labelRight) continue;
                dc->DrawText(label.text, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            }
        }
    }
    // The mode, font and pen selected above are restored.
    dc->SetBkMode(oldMode);
    if (oldFont) dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// The time band first, then each visible pane in order; every visible pane after the first gets a
// border line at its top across the chart's width.
void ChartOverlay::Paint(CDC* dc) {
    if (!dc) return;
    const CommonColorTable& colors = GetCommonVar()->Colors();
    CPen border(PS_SOLID, 1, colors[CommonColor::uniWnd_Border]);
    CPen* old = dc->SelectObject(&border);
    Draw(dc, true);
    bool first = true;
    for (const auto& pane : m_aPanes) {
        if (!pane->m_bVisible) continue;
        pane->Draw(dc);
        if (!first) {
            dc->SelectObject(&border);
            dc->MoveTo(m_rcChart.left, pane->Prop().m_rcPane.top);
            dc->LineTo(m_rcChart.right, pane->Prop().m_rcPane.top);
        }
        first = false;
    }
    // A chart without bars says so until they come (offline: after the next login).
    const IBarSource* bars = GetBars();
    // Only a layer-backed chart without override bars shows the text, in the first pane's plot,
    // while it has no bars.
    if (m_pLayer && !m_pBarsOverride && !m_aPanes.empty() &&
        (!bars || bars->GetLast() <= bars->GetFirst())) {
        CRect rc = m_aPanes.front()->Prop().m_rcPlot;
        if (!rc.IsRectEmpty()) {
            CFont* oldFont = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
            const int oldMode = dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(colors[CommonColor::uniPic_Text]);
            dc->DrawText(EmptyChartText(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc->SetBkMode(oldMode);
            if (oldFont) dc->SelectObject(oldFont);
        }
    }
    dc->SelectObject(old);
}

// No code means no security chosen; with no layer or no empty answer yet the chart is still
// waiting, and an empty answer reads by type: no minutes for a past day, else no intraday data.
const char* ChartOverlay::EmptyChartText() const {
    if (m_pLayer && m_pLayer->GetCode().m_strCode.empty()) return kNoSecurityChosen;
    // An answer with nothing to show must not read as one still to come.
    if (!m_pLayer || !m_pLayer->IsAnsweredEmpty()) return kWaitingForData;
    return m_pLayer->GetDataType() == kTypeHistoryIntraday ? kNoMinutesOfDay : kNoIntradayData;
}

void ChartOverlay::DrawPaneTitles(CDC* dc) {
    if (!dc) return;
    for (const auto& pane : m_aPanes)
        if (pane->m_bVisible) pane->DrawTitle(dc, m_timeScale.GetCursor(), true);
}

// Draws each visible pane's crosshair at the cursor bar; nothing while no cursor is set.
void ChartOverlay::DrawCrosshairs(CDC* dc) {
    const int32_t cursor = m_timeScale.GetCursor();
    if (!dc || cursor < 0) return;
    for (const auto& pane : m_aPanes)
        if (pane->m_bVisible) pane->DrawCrosshair(dc, cursor, m_nCursorY);
}

// Returns false, drawing nothing, when neither the bar nor y changes. The crosshair is XOR-drawn,
// so drawing it at the old place erases it before the new one is drawn; without a context or a
// window only the state moves.
bool ChartOverlay::MoveCursor(int32_t index, int y, CDC* dc) {
    if (index == m_timeScale.GetCursor() && y == m_nCursorY) return false;
    std::unique_ptr<CClientDC> own;
    if (!dc && m_pWindow && m_pWindow->m_hWnd) {
        own = std::make_unique<CClientDC>(m_pWindow);
        dc = own.get();
    }
    if (dc) DrawCrosshairs(dc);  // XOR: erases the old one
    const bool changed = index != m_timeScale.GetCursor();
    m_timeScale.SetCursor(index);
    m_nCursorY = y;
    if (dc) DrawCrosshairs(dc);
    (void)changed;
    return true;
}

// The value panel is turned back on in either case; without a window only the state is cleared.
void ChartOverlay::ExitCursorMode(bool hideValueBar) {
    m_flags.valuePanel = true;
    if (!m_pWindow || !m_pWindow->m_hWnd) {
        m_bCursorMode = 0;
        MoveCursor(-1, -1);
        return;
    }
    CClientDC dc(m_pWindow);
    // The time and price labels go with the cursor.
    CKlineChartWnd* wnd = GetOwner();
    if (auto tip = wnd ? wnd->TipOverlay() : nullptr) tip->HideLabels();
    // Erased while still in cursor mode: a chart that is not the current one draws its
    // crosshair only in that mode, so the erase would draw nothing.
    MoveCursor(-1, -1, &dc);
    m_bCursorMode = 0;
    DrawPaneTitles(&dc);
}

// ---- IChartView over panes ----

CRect ChartOverlay::GetPaneRect(int index, const std::string& name) const {
    // Falls back to the overall plot with no pane; the pane's rectangle starts just below its
    // title.
    const ChartPic* pane = FindPane(index, name);
    if (!pane) return m_rcPlot;
    CRect rc = pane->Prop().m_rcPlot;
    rc.top = pane->Prop().m_rcPane.top + pane->Prop().m_nTitleHeight + 1;
    return rc;
}

int ChartOverlay::ValueToY(int index, const std::string& name, double value) const {
    const ChartPic* pane = FindPane(index, name);
    // 0 when no pane is found.
    return pane ? pane->Prop().m_axeMain.ValueToPixel(value, false) : 0;
}

double ChartOverlay::YToValue(int index, const std::string& name, int y) const {
    const ChartPic* pane = FindPane(index, name);
    return pane ? pane->Prop().m_axeMain.PixelToValue(y) : 0;
}

ValueFormat ChartOverlay::GetValueFormat(int index, const std::string& name) const {
    const ChartPic* pane = FindPane(index, name);
    // No such pane: nothing of it is a price.
    return pane ? pane->Prop().m_axeMain.GetValueFormat() : ValueFormat::Figures(2);
}

double ChartOverlay::GetValueOffset(int index) const {
    // The empty name means an index out of range reads the first pane's offset, and 0 without
    // panes.
    const ChartPic* pane = FindPane(index, std::string());
    return pane ? pane->Prop().m_fOffset : 0;
}

void ChartOverlay::SetValueOffset(int index, double offset) {
    if (index < 0 || index >= GetPaneCount()) return;
    ChartPicProp& p = m_aPanes[static_cast<size_t>(index)]->Prop();
    // A non-finite offset is stored as 0; the axes are rebuilt to show the new offset.
    p.m_fOffset = std::isfinite(offset) ? offset : 0;
    p.UpdateAxes();
}

int ChartOverlay::HitTestPane(int index, CPoint pt) const {
    // An index out of range hits nothing.
    if (index < 0 || index >= GetPaneCount()) return kHitNone;
    return m_aPanes[static_cast<size_t>(index)]->Prop().HitTest(pt);
}

std::string ChartOverlay::GetPaneName(int index) const {
    if (index < 0 || index >= GetPaneCount()) return {};
    const ChartPic& pane = *m_aPanes[static_cast<size_t>(index)];
    // The price pane reads as the empty name even when it carries an indicator name.
    return pane.IsMainPane() ? std::string() : pane.Prop().m_strIndicatorName;
}

// ---- settings ----

void ChartOverlay::SaveXml(tinyxml2::XMLElement* node) const {
    // Attribute names are the layout's keys; the axis type is the price pane's, and each pane
    // writes one "Chart" child in order.
    if (!node) return;
    node->SetAttribute("HeightAxeTime", m_nHeightAxeTime);
    node->SetAttribute("WidthAxeRight", m_nWidthAxeRight);
    node->SetAttribute("WidthAxeY", m_nWidthAxeY);
    SaveFlag(node, "AxeShowY", m_flags.axeShowY);
    SaveFlag(node, "AxeShowRight", m_flags.axeShowRight);
    SaveFlag(node, "AxeShowPer", m_flags.axeShowPer);
    SaveFlag(node, "AxeShowX", m_flags.axeShowX);
    SaveFlag(node, "AxeRight", m_flags.axeRight);
    node->SetAttribute("KLineType", m_nKLineType);
    SaveFlag(node, "ShowMaxMin", m_flags.showMaxMin);
    SaveFlag(node, "DrawMA", m_flags.drawMA);
    // Without panes neither the axis type nor any child is written.
    if (m_aPanes.empty()) return;
    node->SetAttribute("AxeType", static_cast<int>(m_aPanes.front()->Prop().m_nAxisType));
    for (const auto& pane : m_aPanes) pane->Prop().Save(node->InsertNewChildElement("Chart"));
}

void ChartOverlay::LoadXml(const tinyxml2::XMLElement* node) {
    if (!node) return;
    // Missing attributes keep the current values; sizes are clamped to 0 to 200 and 0 to 400
    // pixels, and the line type to 0 to 6.
    m_nHeightAxeTime = std::clamp(node->IntAttribute("HeightAxeTime", m_nHeightAxeTime), 0, 200);
    m_nWidthAxeRight = std::clamp(node->IntAttribute("WidthAxeRight", m_nWidthAxeRight), 0, 400);
    m_nWidthAxeY = std::clamp(node->IntAttribute("WidthAxeY", m_nWidthAxeY), 0, 400);
    LoadFlag(node, "AxeShowY", m_flags.axeShowY);
    LoadFlag(node, "AxeShowRight", m_flags.axeShowRight);
    LoadFlag(node, "AxeShowPer", m_flags.axeShowPer);
    LoadFlag(node, "AxeShowX", m_flags.axeShowX);
    LoadFlag(node, "AxeRight", m_flags.axeRight);
    m_nKLineType = std::clamp(node->IntAttribute("KLineType", m_nKLineType), 0, 6);
    LoadFlag(node, "ShowMaxMin", m_flags.showMaxMin);
    LoadFlag(node, "DrawMA", m_flags.drawMA);
    // The axis type defaults to 0, not to the current pane's, and is clamped to 0 to 4.
    const int16_t axisType = static_cast<int16_t>(std::clamp(node->IntAttribute("AxeType", 0), 0, 4));
    const tinyxml2::XMLElement* child = node->FirstChildElement("Chart");
    // Without any "Chart" child the current panes are kept.
    if (!child) return;
    m_aPanes.clear();
    const int16_t type = GetDataType();
    for (; child; child = child->NextSiblingElement("Chart")) {
        const bool main = m_aPanes.empty();
        auto pane = NewPane(main);
        ChartPicProp& p = pane->Prop();
        p.m_bShowTitle = 0;
        // The first child always becomes the price pane; a saved change axis is loaded as the
        // normal one.
        if (main) {
            p.SetAxisType(axisType == kAxisChange ? kAxisNormal : axisType);
        } else if (m_aPanes.size() == 1 && IsIntradayType(type)) {
            p.m_bVolumePane = 1;
        }
        p.Load(child);
        p.ResetSecurity();
        if (p.m_pIndicator) p.SetIndicatorPeriod(type, GetPeriod());
        // Each pane's index is its place in the loaded order.
        pane->m_nIndex = p.m_nIndex = static_cast<int>(m_aPanes.size());
        m_aPanes.push_back(pane);
    }
    m_nPaneCount = GetPaneCount();
    // The selection is pulled into the new count, -1 when no pane was loaded.
    ClampSelectedPane();
}

}  // namespace chart

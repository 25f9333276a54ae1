#include "training_ui/TrainingDetailAndBenefitWnd.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "training/TotalTrainingRecord.h"
#include "training/TradeAnalysis.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailGrid.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/draw/DrawHelpers.h"
#include "ui/element/ElementHost.h"
#include "ui/layout/LayoutCutter.h"
#include "ui/layout/LayoutManager.h"

namespace {

constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kGreen = RGB(77, 255, 77);
constexpr COLORREF kStatLabel = RGB(142, 183, 216);
constexpr COLORREF kLossCount = RGB(92, 255, 38);
constexpr COLORREF kAxisText = RGB(143, 183, 216);
constexpr COLORREF kPanelBack = RGB(20, 29, 37);
constexpr UINT kLeftLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr int kLabelGap = 4;  // least room between two x numbers

// The statistics column: its labels start this far right of its dividing line, a figure
// this far right of its label's measure, and every figure ends this far from the edge.
constexpr int kStatInset = 10;
constexpr int kStatValueGap = 10;
constexpr int kStatRightMargin = 8;
// A row's value starts after the width of this text (in the window's own font), whatever
// its label reads.
const char* const kStatMeasure[7] = {"平均资产", "盈利", "盈亏率", "训练次数", "盈损", "最大盈利", "最大亏损"};
constexpr int kLeastCountWidth = 30;  // the boxes of the 盈 and 亏 counts

// Items of the statistics column.
enum StatItem {
    kTotalValue = 7,
    kProfitValue = 8,
    kRateValue = 9,
    kCountValue = 10,
    kWinsValue = 11,
    kLossesValue = 13,
    kBestValue = 14,
    kWorstValue = 15
};

// The value item of a statistics row but the 盈损 row (which has three).
int StatValueItem(int row) {
    return row <= 3 ? kTotalValue + row : row == 5 ? kBestValue : kWorstValue;
}

int StatRowTop(int top, int row) {
    return row <= 2 ? top + 78 + 26 * row : top + 82 + 26 * row;
}

int TextWidth(CDC& dc, const StaticEx& item) {
    CFont* old = item.m_pFont ? dc.SelectObject(item.m_pFont) : nullptr;
    const int width = dc.GetTextExtent(item.m_strText).cx;
    if (old) dc.SelectObject(old);
    return width;
}

// The box of a 盈 or 亏 count.
int CountWidth(CDC& dc, const StaticEx& item) {
    return std::max(kLeastCountWidth, TextWidth(dc, item));
}

std::string Printf(const char* format, auto... args) {
    char text[96];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// "+12.3" for a positive value; a value that rounds to zero carries no sign.
std::string Signed(double value, int decimals, const char* suffix = "") {
    std::string text = FormatUnsignedZero(value, decimals);
    if (value > 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(0, "+");
    return text + suffix;
}

}  // namespace

TrainingDetailAndBenefitWnd::TrainingDetailAndBenefitWnd() {
    SetTypeName("TrainingDetailAndBenefitWnd");
    for (chart::CAxeY* axis : {&m_leftAxis, &m_rightAxis}) {
        axis->m_clrBack = kPanelBack;
        axis->m_clrLine = kAxisText;
        axis->m_fMax = m_fMax;
        axis->m_fMin = m_fMin;
    }
    m_rightAxis.m_bLeftAligned = 1;
    m_pageFont.CreateFont(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "宋体");
}

TrainingDetailAndBenefitWnd::~TrainingDetailAndBenefitWnd() = default;

int TrainingDetailAndBenefitWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    OnCreated(0);
    CreatePeriodButtons();
    CreateDetailGrid();
    CreateStatisticItems();
    m_watch.Watch();
    return 0;
}

void TrainingDetailAndBenefitWnd::OnDestroy() {
    m_watch.Stop();
    for (auto& b : m_periodButtons)
        if (b && b->m_hWnd) b->DestroyWindow();
    CElementWnd::OnDestroy();
}

void TrainingDetailAndBenefitWnd::CreatePeriodButtons() {
    CommonVar* common = GetCommonVar();
    const COLORREF title = common->GetColor(CommonColor::uniMenuBar_Title);
    const COLORREF active = common->GetColor(CommonColor::uniMenuBar_Active);
    static const char* const kTexts[3] = {"周", "月", "年"};
    m_periodButtons.clear();
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<MyButton>();
        b->m_nType = MyButton::kRadio;
        b->m_nDrawType = MyButton::kDrawColors;
        b->m_bGroup = i == 0;
        b->m_colors = {{title, kAxisText}, {active, RGB(0, 0, 0)}, {active, RGB(0, 0, 0)}};
        b->m_strText = kTexts[i];
        b->m_nCommandId = kFirstPeriodId + i;
        b->Create("", 0, CRect(), this, UINT(kFirstPeriodId + i));
        m_periodButtons.push_back(std::move(b));
    }
    if (m_periodButtons[0]->m_hWnd) m_periodButtons[0]->SetCheck(1);
}

void TrainingDetailAndBenefitWnd::CreateDetailGrid() {
    std::vector<std::shared_ptr<GridTitle>> titles;
    for (int c = 0; c < kTradeDetailColumns; ++c)
        titles.push_back(std::make_shared<TradeDetailTitle>(&m_grid, TradeDetailColumnTitle(c), TradeDetailColumnWidth(c)));
    m_grid.SetTitles(std::move(titles));
    m_grid.m_nColumnCount = kTradeDetailColumns;
    m_grid.m_fnFillPage = [this] { FillDetailPage(); };
    CommonVar* common = GetCommonVar();
    m_grid.m_gridbk = kPanelBack;
    m_grid.m_gridhighbk = RGB(49, 106, 197);
    m_grid.m_gridline = common->GetColor(CommonColor::uniWnd_Border);
    m_grid.m_gridTitleBK = common->GetColor(CommonColor::uniMenuBar_Title);
    m_grid.m_gridTitle = RGB(133, 145, 157);
    m_grid.m_bShowGridline = 0;
    m_grid.m_bDashedRowLines = 1;
    m_grid.m_bCanDrag = 1;
    m_grid.m_nFontSize = m_grid.m_nTitleFontSize = 14;
    m_grid.m_strFontName = m_grid.m_strTitleFontName = "宋体";
    m_grid.m_bShowTitle = 1;
    m_grid.m_nLineHeight = 35;
    m_grid.m_bNeedVScroll = 1;
    m_grid.m_bNeedHScroll = 1;
    m_grid.m_vScroll.SetColors(kPanelBack, RGB(35, 51, 67));
    m_grid.m_hScroll.SetColors(kPanelBack, RGB(35, 51, 67));
    m_grid.Attach(this);
}

void TrainingDetailAndBenefitWnd::CreateStatisticItems() {
    CommonVar* common = GetCommonVar();
    CFont* times = common->GetFont(CommonVar::kFontTimes16);
    const struct {
        const char* text;
        bool times;
        COLORREF colour;
    } kItems[kStatisticItems] = {
        {"总资产", false, kStatLabel}, {"盈利", false, kStatLabel},   {"盈亏率", false, kStatLabel},
        {"训练次数", false, kStatLabel}, {"盈损", false, kStatLabel}, {"最大盈利", false, kStatLabel},
        {"最大亏损", false, kStatLabel}, {"", true, kStatLabel},      {"", true, kRed},
        {"", true, kRed},               {"", true, kStatLabel},       {"", false, kRed},
        {"/", false, kStatLabel},       {"", false, kLossCount},      {"", true, kRed},
        {"", true, kRed},
    };
    m_items.clear();
    for (const auto& look : kItems) {
        auto item = std::make_shared<StaticEx>();
        item->m_strText = look.text;
        item->m_pFont = look.times ? times : &m_pageFont;
        item->m_nFormat = kLeftLine;
        item->m_clrText = look.colour;
        m_items.push_back(std::move(item));
    }
}

// ---------------------------------------------------------------- layout

void TrainingDetailAndBenefitWnd::RecalcLayout() {
    CElementWnd::RecalcLayout();
    // A strip is folded however it came to be (folded here, or saved so); a strip dragged
    // open again by its divider shows its content. One that grew with its view stays folded.
    const int extent = FoldExtent();
    if (extent >= 0 && extent <= kCollapsedHeight) {
        m_bCollapsed = true;
    } else if (m_bCollapsed && (extent < 0 || extent > 2 * kCollapsedHeight)) {
        m_bCollapsed = false;
        ForgetFold();
    }
    const int L = m_rcContent.left, T = m_rcContent.top, R = m_rcContent.right;
    m_rcTab1 = CRect(L + 10, T, L + 120, T + 22);
    m_rcTab2 = CRect(L + 130, T, L + 240, T + 22);
    // The mark sits at the top centre, but never on the tabs: over 交易明细 it would hide
    // the text, and a click there would go to the tab. A pane too narrow for both (folded
    // beside another pane) shows the mark alone, in its middle.
    int M = std::max(L + (R - L) / 2, int(m_rcTab2.right) + kToggleGap);
    if (M + 12 > R) {
        m_rcTab1.SetRectEmpty();
        m_rcTab2.SetRectEmpty();
        M = L + std::max(0, (R - L - 12) / 2);
    }
    m_rcToggle = CRect(M, T, M + 12, T + 16);
    if (m_nTab == 1)
        LayoutBenefitTab();
    else
        LayoutDetailTab();
}

void TrainingDetailAndBenefitWnd::LayoutBenefitTab() {
    const int L = m_rcContent.left, T = m_rcContent.top, R = m_rcContent.right, B = m_rcContent.bottom;
    m_leftAxis.m_rcValue = CRect(L, T + 34, L + 70, B - 30);
    m_leftAxis.CalcScale();
    m_nStatColumn = StatColumnWidth();
    // The first fit that leaves the points their least span; the last fit when none does.
    auto chartRight = [R, this](const ChartFit& fit) { return fit.statistics ? R - m_nStatColumn - 15 : R; };
    for (const ChartFit& fit : kChartFits) {
        m_fit = fit;
        const int span = chartRight(fit) - (L + 70) - (fit.rightAxis ? 70 : 0) - fit.leftPad - fit.rightPad;
        if (span >= kLeastPointSpan) break;
    }
    const int right = chartRight(m_fit);
    m_rcChart = CRect(L + 70, T + 34, right, B - 30);
    m_rightAxis.m_rcValue = CRect(m_fit.rightAxis ? right - 70 : right, T + 34, right, B - 30);
    m_rightAxis.CalcScale();
    // The period buttons belong to the statistics column, and a folded pane shows neither.
    if (m_fit.statistics && !m_bCollapsed)
        LayoutPeriodButtons();
    else
        HidePeriodButtons();
    LayoutStatisticItems();
}

void TrainingDetailAndBenefitWnd::LayoutPeriodButtons() {
    if (m_periodButtons.size() != 3) return;
    const int R = m_rcContent.right, T = m_rcContent.top;
    for (int i = 0; i < 3; ++i)
        if (m_periodButtons[size_t(i)]->m_hWnd) m_periodButtons[size_t(i)]->MoveWindow(R - 73 + 24 * i, T + 25, 21, 23, TRUE);
}

void TrainingDetailAndBenefitWnd::HidePeriodButtons() {
    for (auto& b : m_periodButtons)
        if (b && b->m_hWnd) b->MoveWindow(0, 0, 0, 0, TRUE);
}

// Every figure whole: the column is as wide as its widest row needs, and never narrower than
// its usual width.
int TrainingDetailAndBenefitWnd::StatColumnWidth() {
    if (m_items.size() != size_t(kStatisticItems) || !m_hWnd) return kStatColumnWidth;
    CClientDC dc(this);
    int width = kStatColumnWidth;
    for (int r = 0; r < 7; ++r) {
        // The 盈损 row: the two counts with the "/" between them.
        const int values = r == 4 ? CountWidth(dc, *m_items[kWinsValue]) + 15 + CountWidth(dc, *m_items[kLossesValue])
                                  : TextWidth(dc, *m_items[size_t(StatValueItem(r))]);
        width = std::max(width, kStatInset + dc.GetTextExtent(kStatMeasure[r]).cx + kStatValueGap + values +
                                    kStatRightMargin);
    }
    return width;
}

void TrainingDetailAndBenefitWnd::LayoutStatisticItems() {
    if (m_items.size() != size_t(kStatisticItems) || !m_hWnd) return;
    const int T = m_rcContent.top, R = m_rcContent.right;
    const int x0 = R - m_nStatColumn + kStatInset;
    CClientDC dc(this);
    for (int r = 0; r < 7; ++r) {
        const int y = StatRowTop(T, r);
        m_items[size_t(r)]->m_rect = CRect(x0, y, R - 65, y + 16);
        const int left = x0 + dc.GetTextExtent(kStatMeasure[r]).cx + kStatValueGap;
        if (r == 4) {
            CRect& wins = m_items[kWinsValue]->m_rect;
            wins = CRect(left, y, left + CountWidth(dc, *m_items[kWinsValue]), y + 16);
            CRect& slash = m_items[12]->m_rect;
            slash = CRect(wins.right + 5, y, wins.right + 15, y + 16);
            m_items[kLossesValue]->m_rect = CRect(slash.right, y, slash.right + CountWidth(dc, *m_items[kLossesValue]), y + 16);
        } else {
            // To the column's edge: the column is as wide as the figure needs.
            m_items[size_t(StatValueItem(r))]->m_rect = CRect(left, y, std::max(left + 60, R - kStatRightMargin), y + 16);
        }
    }
}

void TrainingDetailAndBenefitWnd::LayoutDetailTab() {
    // Folded, the grid keeps no room: its scroll bars would stand in the strip.
    const CRect area(m_rcContent.left, m_rcContent.top + 22, m_bCollapsed ? m_rcContent.left : m_rcContent.right,
                     m_bCollapsed ? m_rcContent.top + 22 : m_rcContent.bottom);
    m_grid.SetRect(area);
    m_grid.RecalcPage();
    if (m_grid.m_hScroll.m_hWnd || m_grid.m_vScroll.m_hWnd) {
        m_grid.UpdateHScroll();
        m_grid.UpdateVScroll();
    }
}

// ---------------------------------------------------------------- data

int TrainingDetailAndBenefitWnd::SetContextObject(void* object) {
    m_pContext = static_cast<const CTrainingRecord*>(object);
    return 1;
}

void TrainingDetailAndBenefitWnd::SetRecord(CTrainingRecord* record) {
    if (!record) return;
    m_pRecord = record;
    m_grid.m_nTopRow = 0;
    m_grid.m_nRowCount = int16_t(std::min<size_t>(record->trades.size(), INT16_MAX));
    m_grid.UpdateVScroll();
}

// What the details show is the list's choice, however it was made, so that they never list
// one session beside a list that highlights another. The layout's record (the choice when
// the workspace opened) stands in only while the list has none.
bool TrainingDetailAndBenefitWnd::FollowChosenRecord(const CTotalTrainingRecord& list) {
    std::shared_ptr<CTrainingRecord> shown = list.GetSelectedRecord();
    if (!shown && m_pContext) {
        for (const auto& record : list.records)
            if (record.get() == m_pContext) shown = record;
    }
    const bool changed = shown.get() != m_pRecord;
    m_pShown = shown;
    if (!changed) return false;
    if (shown) {
        SetRecord(shown.get());
    } else {
        m_pRecord = nullptr;
        m_grid.m_nTopRow = 0;
        m_grid.m_nRowCount = 0;
        m_grid.UpdateVScroll();
    }
    return true;
}

void TrainingDetailAndBenefitWnd::OnRecordsChanged() {
    AttachData();
    if (m_hWnd) Invalidate(TRUE);
}

void TrainingDetailAndBenefitWnd::AttachData() {
    const auto list = m_watch.Watch();
    if (!list || list->records.empty()) return;
    FollowChosenRecord(*list);
    if (m_nTab == 1) {
        m_finalAssets.clear();
        m_signs.clear();
        m_nChosenPoint = -1;
        for (const auto& record : list->records) {
            if (!record) continue;
            if (record.get() == m_pRecord) m_nChosenPoint = int(m_finalAssets.size());
            m_finalAssets.push_back(FinalAsset(*record));
            m_signs.push_back(RecordResultSign(*record));
        }
        CalcAssetRange();
        UpdateStatistics();
    } else if (m_pRecord) {
        m_grid.m_nRowCount = int16_t(std::min<size_t>(m_pRecord->trades.size(), INT16_MAX));
        m_grid.UpdateVScroll();
    }
}

void TrainingDetailAndBenefitWnd::CalcAssetRange() {
    if (!::CalcAssetRange(m_finalAssets, m_fMax, m_fMin)) return;
    m_leftAxis.m_nType = chart::kAxisPercent;
    for (chart::CAxeY* axis : {&m_leftAxis, &m_rightAxis}) {
        axis->m_fMax = m_fMax;
        axis->m_fMin = m_fMin;
        axis->m_fBaseValue = BenefitBaseCapital;
        axis->CalcScale();
    }
}

void TrainingDetailAndBenefitWnd::UpdateStatistics() {
    const auto list = GetDataCenter()->GetTrainingRecords();
    if (!list || m_items.size() != size_t(kStatisticItems)) return;
    CTotalTrainingRecord::RecordList chosen;
    if (m_nPeriod == 0)
        list->SelectThisWeek(chosen);
    else if (m_nPeriod == 1)
        list->SelectThisMonth(chosen);
    else
        list->SelectThisYear(chosen);
    const PeriodStatistics s = CalcPeriodStatistics(chosen);
    m_nWinCount = s.wins;
    m_nLossCount = s.losses;
    auto set = [this](int item, std::string text, double value, bool colour = true) {
        StaticEx& i = *m_items[size_t(item)];
        i.m_strText = std::move(text);
        if (colour) i.m_clrText = value > 0 ? kRed : kLossCount;
    };
    m_items[kTotalValue]->m_strText = FormatUnsignedZero(s.totalAssets, 1);
    set(kProfitValue, Signed(s.profit, 1), s.profit);
    set(kRateValue, Signed(s.profitRate * 100, 1, "%"), s.profitRate);
    set(kCountValue, Printf("%d", s.count), 0, false);
    set(kWinsValue, Printf("%d盈", s.wins), 0, false);
    set(kLossesValue, Printf("%d亏", s.losses), 0, false);
    set(kBestValue, Signed(s.bestRate * 100, 2, "%"), s.bestRate);
    set(kWorstValue, Signed(s.worstRate * 100, 2, "%"), s.worstRate);
    // New figures may need another width of the column, and so another chart.
    if (m_hWnd && m_nTab == 1) {
        if (StatColumnWidth() != m_nStatColumn) {
            LayoutBenefitTab();
            Invalidate(TRUE);
        } else {
            LayoutStatisticItems();
        }
    }
}

const std::string& TrainingDetailAndBenefitWnd::StatisticText(int item) const {
    static const std::string none;
    return item >= 0 && size_t(item) < m_items.size() ? m_items[size_t(item)]->m_strText : none;
}

COLORREF TrainingDetailAndBenefitWnd::StatisticColour(int item) const {
    return item >= 0 && size_t(item) < m_items.size() ? m_items[size_t(item)]->m_clrText : 0;
}

BOOL TrainingDetailAndBenefitWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= kFirstPeriodId && id < kFirstPeriodId + 3) {
        m_nPeriod = id - kFirstPeriodId;
        UpdateStatistics();
        if (m_hWnd) {
            CRect column(m_rcContent.right - m_nStatColumn + 3, m_rcContent.top + 54, m_rcContent.right,
                         m_rcContent.bottom);
            InvalidateRect(&column, FALSE);
        }
        return TRUE;
    }
    return CElementWnd::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- details tab

void TrainingDetailAndBenefitWnd::FillDetailPage() {
    const int total = m_grid.m_nRowCount;
    const int top = m_grid.m_nTopRow;
    if (top >= total || !m_pRecord || total != int(std::min<size_t>(m_pRecord->trades.size(), INT16_MAX))) {
        if (total == 0) m_grid.ResizePage(0, kTradeDetailColumns, [] { return std::make_shared<TradeDetailField>(); });
        return;
    }
    const int n = std::min<int>(m_grid.m_nRowsPerPage, total - top);
    m_grid.ResizePage(n, kTradeDetailColumns, [] { return std::make_shared<TradeDetailField>(); });
    CommonVar* common = GetCommonVar();
    for (int i = 0; i < n; ++i) {
        const TradeDetailItem& trade = m_pRecord->trades[size_t(top + i)];
        auto& cells = m_grid.m_rows[size_t(i)]->m_cells;
        for (size_t c = 0; c < cells.size() && c < size_t(kTradeDetailColumns); ++c) {
            const TradeDetailCell cell = MakeTradeDetailCell(*m_pRecord, trade, int(c));
            auto& field = static_cast<TradeDetailField&>(*cells[c]);
            field.m_strText = cell.text;
            field.m_clrText = cell.colour;
            field.m_clrSelText = cell.selectedColour;
            field.m_pFont = common->GetFont(cell.timesFont ? CommonVar::kFontTimes16 : CommonVar::kFontSong14);
        }
    }
}

void TrainingDetailAndBenefitWnd::OnElementLButtonDown(UINT flags, int x, int y) {
    if (m_nTab == 2) m_grid.OnLButtonDown(flags, x, y);
}

void TrainingDetailAndBenefitWnd::OnElementMouseMove(UINT flags, int x, int y) {
    if (m_nTab == 2) m_grid.OnMouseMove(flags, x, y);
}

int TrainingDetailAndBenefitWnd::OnElementMouseWheel(UINT, int delta, int, int) {
    if (m_nTab == 1) return 1;
    if (!m_grid.m_bNeedVScroll || !m_grid.m_bVScrollShown) return 0;
    if (m_grid.SetTopRow(m_grid.m_nTopRow - int16_t(delta) / 120)) {
        m_grid.UpdateVScroll();
        m_grid.InvalidateHost();
    }
    if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
    return 1;
}

int TrainingDetailAndBenefitWnd::GetTipText(int x, int y, std::vector<std::string>& lines) {
    if (m_nTab != 2) return 0;
    for (const auto& row : m_grid.m_rows) {
        if (!row || row->m_cells.size() < size_t(kTradeDetailColumns)) continue;
        const auto& reason = static_cast<const TradeDetailField&>(*row->m_cells[kTradeDetailColumns - 1]);
        if (reason.m_rect.PtInRect(CPoint(x, y)) && !reason.m_strText.empty()) {
            lines.push_back(reason.m_strText);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- clicks

void TrainingDetailAndBenefitWnd::ShowTab(int tab) {
    m_nTab = tab == 2 ? 2 : 1;
    if (m_nTab == 1) {
        LayoutBenefitTab();
        AttachData();
    } else {
        LayoutDetailTab();
        if (m_pRecord) SetRecord(m_pRecord);
        HidePeriodButtons();
    }
    if (m_hWnd) {
        Invalidate(TRUE);
        UpdateWindow();
    }
}

int TrainingDetailAndBenefitWnd::FoldExtent() const {
    const CLayoutManager* node = m_pLayoutNode;
    const CLayoutManager* split = node ? node->m_pParent : nullptr;
    // A node not laid out yet (or whose side its split hides) tells nothing.
    if (!split || split->GetOrientation() < 0 || node->m_rect.IsRectEmpty()) return -1;
    return split->GetOrientation() == 1 ? node->m_rect.Width() : node->m_rect.Height();
}

bool TrainingDetailAndBenefitWnd::CanFoldBy(CLayoutManager* split) const {
    if (!split || !split->m_pFirst || !split->m_pSecond || !split->m_pCutter || !split->m_pCutter->m_hWnd)
        return false;
    // A hidden side, or a side of fixed size, is placed by the split whatever its divider says.
    if (split->m_pCutter->m_nHiddenSide != 0 || split->m_pFirst->GetFixedExtent() > 0 ||
        split->m_pSecond->GetFixedExtent() > 0)
        return false;
    const int extent = split->GetOrientation() == 1 ? split->m_rect.Width() : split->m_rect.Height();
    return extent - split->GetGap() > 2 * kCollapsedHeight;
}

// The sizes of every split under `node`, itself included.
void TrainingDetailAndBenefitWnd::CollectSizes(const CLayoutManager* node, std::vector<SplitSizes>& sizes) {
    if (!node || node->IsLeaf()) return;
    sizes.push_back({node, node->m_nFirstSize, node->m_nSecondSize});
    CollectSizes(node->m_pFirst, sizes);
    CollectSizes(node->m_pSecond, sizes);
}

// Gives back their sizes to the splits under `node` that were there when they were taken.
void TrainingDetailAndBenefitWnd::RestoreSizes(CLayoutManager* node, const std::vector<SplitSizes>& sizes) {
    if (!node || node->IsLeaf()) return;
    for (const auto& s : sizes)
        if (s.node == node) {
            node->m_nFirstSize = s.first;
            node->m_nSecondSize = s.second;
        }
    RestoreSizes(node->m_pFirst, sizes);
    RestoreSizes(node->m_pSecond, sizes);
}

void TrainingDetailAndBenefitWnd::MoveDividerFor(CLayoutManager* split, int extent) {
    const int room = (split->GetOrientation() == 1 ? split->m_rect.Width() : split->m_rect.Height()) - split->GetGap();
    split->MoveDivider(split->m_pFirst == m_pLayoutNode ? extent : room - extent);
}

void TrainingDetailAndBenefitWnd::ForgetFold() {
    m_pFoldSplit = nullptr;
    m_unfoldedSizes.clear();
}

void TrainingDetailAndBenefitWnd::Unfold(CLayoutManager* split) {
    m_bCollapsed = false;
    if (split == m_pFoldSplit && !m_unfoldedSizes.empty()) {
        // Every divider of the split goes back to its place before the fold; laid out from
        // the same sizes over the same rectangle, the split places them where they were.
        RestoreSizes(split, m_unfoldedSizes);
        ForgetFold();
        split->Recalc(split->m_rect);
        return;
    }
    // Found folded (a layout kept so): half the view along the split.
    ForgetFold();
    CElementHost* host = GetHost();
    CWnd* view = host ? host->GetHostWnd() : nullptr;
    CRect client;
    if (view) view->GetClientRect(&client);
    MoveDividerFor(split, (split->GetOrientation() == 1 ? client.Width() : client.Height()) / 2);
}

void TrainingDetailAndBenefitWnd::ToggleCollapsed() {
    CLayoutManager* split = m_pLayoutNode ? m_pLayoutNode->m_pParent : nullptr;
    if (!m_hWnd || !CanFoldBy(split)) {
        // Nothing to fold by: the pane stays whole rather than blank.
        m_bCollapsed = false;
        ForgetFold();
        return;
    }
    if (m_bCollapsed) {
        Unfold(split);
    } else {
        // The fold moves only the divider of the split that holds the pane, to the pane's
        // strip: down to its bottom under another pane, to its outer edge beside one.
        std::vector<SplitSizes> before;
        CollectSizes(split, before);
        m_unfoldedSizes = before;
        m_pFoldSplit = split;
        m_bCollapsed = true;
        MoveDividerFor(split, kCollapsedHeight);
        if (!m_bCollapsed) {
            // The other side would not give up the room (its least extent): nothing moves.
            RestoreSizes(split, before);
            split->Recalc(split->m_rect);
        }
    }
    Invalidate(TRUE);
}

void TrainingDetailAndBenefitWnd::OnElementLButtonUp(UINT flags, int x, int y) {
    const CPoint pt(x, y);
    if (m_rcTab1.PtInRect(pt)) {
        ShowTab(1);
    } else if (m_rcTab2.PtInRect(pt)) {
        ShowTab(2);
    } else if (m_rcToggle.PtInRect(pt)) {
        ToggleCollapsed();
    }
    if (m_nTab == 2 && m_grid.OnLButtonUp(flags, x, y) && m_hWnd) {
        CRect below(m_rcContent.left, m_rcContent.top + 22, m_rcContent.right, m_rcContent.bottom);
        InvalidateRect(&below, TRUE);
    }
}

// ---------------------------------------------------------------- painting

int TrainingDetailAndBenefitWnd::PointSpan() const {
    return m_rcChart.Width() - m_rightAxis.m_rcValue.Width() - m_fit.leftPad - m_fit.rightPad;
}

int TrainingDetailAndBenefitWnd::PointX(size_t i, size_t n) const {
    const double step = n > 1 ? double(PointSpan()) / double(n - 1) : 1.0;
    return m_rcChart.left + m_fit.leftPad + int(step * double(i));
}

std::vector<size_t> TrainingDetailAndBenefitWnd::ShownPointLabels(CDC* dc, size_t n) const {
    std::vector<size_t> shown;
    if (!dc || PointSpan() < 0) return shown;
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::kFontTimes14));
    int clearFrom = INT_MIN;
    for (size_t i = 0; i < n; ++i) {
        // Centred in the 10-px box that starts at the point.
        const int width = dc->GetTextExtent(Printf("%d", int(i + 1))).cx;
        const int left = PointX(i, n) + (10 - width) / 2;
        if (left < clearFrom) continue;
        shown.push_back(i);
        clearFrom = left + width + kLabelGap;
    }
    dc->SelectObject(old);
    return shown;
}

void TrainingDetailAndBenefitWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended) return;
    CElementWnd::DrawClient(dc);
    dc->FillSolidRect(&m_rcContent, GetCommonVar()->GetColor(CommonColor::uniBenefitWndBK));
    dc->SetBkMode(TRANSPARENT);
    DrawTabs(dc);
    DrawTriangleAA(RGB(195, 195, 195), dc, 6, m_rcToggle);
    if (m_bCollapsed) return;
    if (m_nTab == 1)
        DrawBenefitTab(dc);
    else
        m_grid.Draw(dc);
}

void TrainingDetailAndBenefitWnd::DrawTabs(CDC* dc) {
    const CRect& c = m_rcContent;
    dc->FillSolidRect(CRect(c.left, c.top, c.right, c.top + 22), GetCommonVar()->GetColor(CommonColor::uniBackGround));
    CFont* old = dc->SelectObject(&m_pageFont);
    const struct {
        const CRect* rect;
        const char* text;
        int tab;
    } tabs[2] = {{&m_rcTab1, "资金收益分析", 1}, {&m_rcTab2, "交易明细", 2}};
    for (const auto& t : tabs) {
        if (t.rect->IsRectEmpty()) continue;  // a strip beside another pane has no room for them
        CRect rc = *t.rect;
        if (t.tab == m_nTab) dc->FillSolidRect(&rc, RGB(255, 191, 0));
        dc->SetTextColor(t.tab == m_nTab ? RGB(0, 0, 0) : kStatLabel);
        dc->DrawText(t.text, &rc, kCentred);
    }
    dc->SelectObject(old);
}

void TrainingDetailAndBenefitWnd::DrawBenefitTab(CDC* dc) {
    // Before the first session there is no asset to scale an axis by.
    if (m_finalAssets.empty()) return;
    DrawAxes(dc);
    DrawAssetCurve(dc);
    if (!m_fit.statistics) return;
    CPen border(PS_SOLID, 1, GetCommonVar()->GetColor(CommonColor::uniWnd_Border));
    CPen* old = dc->SelectObject(&border);
    dc->MoveTo(m_rcContent.right - m_nStatColumn, m_rcContent.top + 22);
    dc->LineTo(m_rcContent.right - m_nStatColumn, m_rcContent.bottom);
    dc->SelectObject(old);
    DrawStatistics(dc);
}

void TrainingDetailAndBenefitWnd::DrawAxes(CDC* dc) {
    m_leftAxis.Draw(dc);
    if (m_fit.rightAxis) m_rightAxis.DrawScaledLabels(dc);
    DrawXAxis(dc);
    CPen pen(PS_SOLID, 1, RGB(58, 85, 112));
    CPen* old = dc->SelectObject(&pen);
    for (int y : m_leftAxis.m_aGridRows) DrawDashedLine(dc, 2, 2, m_rcChart.left, y, m_rcChart.right, y);
    dc->SelectObject(old);
}

void TrainingDetailAndBenefitWnd::DrawXAxis(CDC* dc) {
    CPen pen(PS_SOLID, 1, kAxisText);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(m_rcChart.left, m_rcChart.bottom);
    dc->LineTo(m_rcChart.right, m_rcChart.bottom);
    dc->SelectObject(oldPen);
    dc->SetTextColor(kAxisText);
    CommonVar* common = GetCommonVar();
    CFont* oldFont = dc->SelectObject(common->GetFont(CommonVar::kFontSong14));
    CRect caption(m_rcChart.left - 60, m_rcChart.bottom, m_rcChart.left + 10, m_rcChart.bottom + 16);
    dc->DrawText("交易次数：", &caption, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const size_t n = m_finalAssets.size();
    const std::vector<size_t> shown = ShownPointLabels(dc, n);
    dc->SelectObject(common->GetFont(CommonVar::kFontTimes14));
    for (size_t i : shown) {
        const int x = PointX(i, n);
        CRect label(x, m_rcChart.bottom + 9, x + 10, m_rcChart.bottom + 19);
        dc->DrawText(Printf("%d", int(i + 1)), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc->SelectObject(oldFont);
}

void TrainingDetailAndBenefitWnd::DrawAssetCurve(CDC* dc) {
    const size_t n = m_finalAssets.size();
    // Points on a chart narrower than its margins, even with the room the fits give up,
    // would run from right to left over the axis: a chart without room shows none.
    if (n == 0 || PointSpan() < 0) return;
    CPen pen(PS_SOLID, 1, RGB(180, 183, 186));
    CPen* old = dc->SelectObject(&pen);
    std::vector<CPoint> points;
    for (size_t i = 0; i < n; ++i) points.emplace_back(PointX(i, n), m_leftAxis.ValueToPixel(m_finalAssets[i], true));
    dc->MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < n; ++i) dc->LineTo(points[i].x, points[i].y);
    dc->SelectObject(old);
    // The chosen session's point stands in a ring, under the dots beside it.
    if (m_nChosenPoint >= 0 && size_t(m_nChosenPoint) < n) {
        const CPoint& p = points[size_t(m_nChosenPoint)];
        DrawEllipseAA(kChosenRing, dc, p.x - 9, p.y - 9, 18, 18);
    }
    // Dots over the line, each session against its own capital, coloured as the report
    // list's 盈亏 beside it.
    for (size_t i = 0; i < n; ++i)
        DrawEllipseAA(PointColour(i < m_signs.size() ? m_signs[i] : 0), dc, points[i].x - 6, points[i].y - 6, 12, 12);
}

COLORREF TrainingDetailAndBenefitWnd::PointColour(int sign) {
    return sign > 0 ? kRed : sign < 0 ? kGreen : kFlatResultColour;
}

void TrainingDetailAndBenefitWnd::DrawStatistics(CDC* dc) {
    if (m_nWinCount == 0 && m_nLossCount == 0) return;
    const int R = m_rcContent.right, T = m_rcContent.top;
    const int x0 = R - m_nStatColumn + 4, x1 = R - kStatRightMargin;
    const int split = x0 + int(double(x1 - x0) * m_nLossCount / (m_nWinCount + m_nLossCount));
    dc->FillSolidRect(CRect(x0, T + 54, split, T + 74), RGB(77, 166, 255));
    dc->FillSolidRect(CRect(split, T + 54, x1, T + 74), kRed);
    CPen pen(PS_SOLID, 1, GetCommonVar()->GetColor(CommonColor::uniWnd_Border));
    CPen* old = dc->SelectObject(&pen);
    DrawDashedLine(dc, 3, 1, R - m_nStatColumn + 5, T + 154, R - 5, T + 154);
    dc->SelectObject(old);
    for (const auto& item : m_items) item->Draw(dc);
}

#pragma once
// The training asset report beside the report list, in two tabs:
//  - "资金收益分析": the final asset of every stored session as a curve over a percent axis,
//    and a column of statistics over the newest session's week, month or year;
//  - "交易明细": every trade of the session chosen in the report list, in a virtual grid
//    (cells in TradeDetailGrid.h).
// Both follow the record list's choice, however it was made (a click in the list, a new
// session, a start-up), and the list's changes (a session ended, resumed or traded): the
// details list the chosen session's trades, and the chart rings its point.
// A mark at the top centre folds the pane to a strip by moving the divider of the split that
// holds it, along that split: down to its bottom under a pane above, to its outer edge beside
// another pane. Unfolding puts every divider of that split back where it was. It never owns
// a record; the one chosen in the list is held here only as long as it is shown.
#include <memory>
#include <string>
#include <vector>

#include "chart/AxeY.h"
#include "training/AssetStatistics.h"
#include "training_ui/RecordListWatch.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/element/ElementWnd.h"
#include "ui/grid/GridUI.h"

class CTrainingRecord;
class MyButton;
class StaticEx;

class TrainingDetailAndBenefitWnd : public CElementWnd {
public:
    static constexpr int kFirstPeriodId = 100;  // 100 week, 101 month, 102 year
    static constexpr int kStatisticItems = 16;
    // The statistics column, from its dividing line to the pane's right edge, when its
    // figures fit; wider figures widen it.
    static constexpr int kStatColumnWidth = 175;
    // The ring around the chosen session's point.
    static constexpr COLORREF kChosenRing = RGB(255, 191, 0);
    static constexpr int kCollapsedHeight = 28;  // the folded strip, across its split
    static constexpr int kToggleGap = 6;  // least room between the tabs and the fold mark
    // The least room a chart fit leaves from its first point to its last.
    static constexpr int kLeastPointSpan = 60;

    // How the asset chart fits its pane: the room before the first point and after the last,
    // the right axis (the left one's values in yuan) and the statistics column. A narrow
    // pane gives these up, in the order of kChartFits, before its points.
    struct ChartFit {
        int leftPad;
        int rightPad;
        bool rightAxis;
        bool statistics;
    };
    static constexpr ChartFit kChartFits[] = {
        {35, 50, true, true}, {16, 20, true, true}, {16, 20, false, true}, {16, 20, false, false}};

    TrainingDetailAndBenefitWnd();
    ~TrainingDetailAndBenefitWnd() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void DrawClient(CDC* dc) override;
    void RecalcLayout() override;
    void OnElementLButtonDown(UINT flags, int x, int y) override;
    void OnElementLButtonUp(UINT flags, int x, int y) override;
    void OnElementMouseMove(UINT flags, int x, int y) override;
    int OnElementMouseWheel(UINT flags, int delta, int x, int y) override;
    int GetTipText(int x, int y, std::vector<std::string>& lines) override;
    int SetContextObject(void* object) override;
    void AttachData() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The session of the details tab; null does nothing.
    void SetRecord(CTrainingRecord* record);
    // Reads the list again (its choice and its sessions) and repaints.
    void OnRecordsChanged();
    void FillDetailPage();
    void UpdateStatistics();
    void CalcAssetRange();
    // x of the asset curve's point i of n. The points take the chart less its right axis and
    // the fit's room on either side: PointSpan from the first to the last, negative when the
    // chart is narrower than that even in the last fit (then no point is drawn).
    int PointX(size_t i, size_t n) const;
    int PointSpan() const;
    // The x numbers under the points that are drawn: every one whose text keeps clear of the
    // one before it (all of them while there is room).
    std::vector<size_t> ShownPointLabels(CDC* dc, size_t n) const;
    // The dot of a session whose result has this sign: red a gain, green a loss, and the
    // list's 平 colour for a session at 0.00 %.
    static COLORREF PointColour(int sign);
    const std::string& StatisticText(int item) const;
    COLORREF StatisticColour(int item) const;

    void ShowTab(int tab);
    // Folds or unfolds. Without a split that can fold it (none, one side hidden, a side of
    // fixed size, or no room), the pane stays as it is: never blank and unfolded.
    void ToggleCollapsed();

    CGridUI m_grid;
    CTrainingRecord* m_pRecord = nullptr;
    std::shared_ptr<CTrainingRecord> m_pShown;  // keeps m_pRecord while it is shown
    // The layout's record: shown while the list has no choice, if it is one of its sessions.
    const CTrainingRecord* m_pContext = nullptr;
    // The chosen session's point on the chart (an index of m_finalAssets); -1 for none.
    int m_nChosenPoint = -1;
    // The width of the statistics column as laid out.
    int m_nStatColumn = kStatColumnWidth;
    CRect m_rcTab1, m_rcTab2, m_rcToggle;
    CRect m_rcChart;
    int m_nWinCount = 0;
    int m_nLossCount = 0;
    // The sessions' final assets: money, to the fen, and per cent of the capital.
    chart::CAxeY m_leftAxis{chart::AxisValues::Figures(2)};
    chart::CAxeY m_rightAxis{chart::AxisValues::Figures(2)};
    std::vector<double> m_finalAssets;
    // Per final asset, its session's result as the report list shows it (RecordResultSign).
    std::vector<int> m_signs;
    CFont m_pageFont;
    double m_fMax = 1.5;
    double m_fMin = 1.0;
    int m_nPeriod = 0;
    std::vector<std::shared_ptr<MyButton>> m_periodButtons;
    std::vector<std::shared_ptr<StaticEx>> m_items;
    int m_nTab = 1;
    bool m_bCollapsed = false;
    ChartFit m_fit = kChartFits[0];

private:
    // The split as it was before the fold: the sizes of every split of its subtree.
    struct SplitSizes {
        const CLayoutManager* node;
        int first, second;
    };
    // The extent of the pane's layout node along the split that holds it; -1 without one, or
    // before the node is laid out.
    int FoldExtent() const;
    bool CanFoldBy(CLayoutManager* split) const;
    static void CollectSizes(const CLayoutManager* node, std::vector<SplitSizes>& sizes);
    static void RestoreSizes(CLayoutManager* node, const std::vector<SplitSizes>& sizes);
    // Moves the divider of `split` so that the pane's node gets `extent` along it.
    void MoveDividerFor(CLayoutManager* split, int extent);
    void Unfold(CLayoutManager* split);
    void ForgetFold();
    CLayoutManager* m_pFoldSplit = nullptr;
    std::vector<SplitSizes> m_unfoldedSizes;

    CRecordListWatch m_watch{[this] { OnRecordsChanged(); }};
    // Shows the list's choice in the details (see m_pContext); true when that is another
    // session than they showed.
    bool FollowChosenRecord(const CTotalTrainingRecord& list);
    // The statistics column's width for its figures as they read now.
    int StatColumnWidth();

    void CreatePeriodButtons();
    void CreateDetailGrid();
    void CreateStatisticItems();
    void LayoutBenefitTab();
    void LayoutPeriodButtons();
    void LayoutStatisticItems();
    void LayoutDetailTab();
    void HidePeriodButtons();
    void DrawTabs(CDC* dc);
    void DrawBenefitTab(CDC* dc);
    void DrawAxes(CDC* dc);
    void DrawXAxis(CDC* dc);
    void DrawAssetCurve(CDC* dc);
    void DrawStatistics(CDC* dc);
};

#include "training_ui/TrainingReportWnd.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "training/TotalTrainingRecord.h"
#include "training/TradeAnalysis.h"
#include "training/TrainingRecord.h"
#include "training_ui/MultiTrainingKlineWnd.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/TrendTrainingSetWnd.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "training_ui/TrainingDetailAndBenefitWnd.h"
#include "platform/CommonDialogs.h"
#include "ui/CommonVar.h"
#include "training/AssetStatistics.h"

namespace {

constexpr COLORREF kGain = RGB(196, 63, 63);
constexpr COLORREF kLoss = RGB(72, 241, 72);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);

// The 盈亏 column: a session at 0.00 % is neither.
const char* ResultText(int sign) {
    return sign > 0 ? "盈" : sign < 0 ? "亏" : "平";
}

std::function<void(const std::shared_ptr<CTrainingRecord>&)>& SessionOpener() {
    static std::function<void(const std::shared_ptr<CTrainingRecord>&)> opener;
    return opener;
}

double EndFunds(const CTrainingRecord& r) {
    return FinalAsset(r);
}

std::string Printf(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

void SetTrainingSessionOpener(std::function<void(const std::shared_ptr<CTrainingRecord>&)> opener) {
    SessionOpener() = std::move(opener);
}

void OpenTrainingSession(const std::shared_ptr<CTrainingRecord>& record) {
    if (record && SessionOpener()) SessionOpener()(record);
}

std::vector<std::string> TrainingReportRowTexts(const CTrainingRecord& r) {
    std::string name;
    if (r.Concealed().name) {
        name = kConcealedText;
    } else {
        for (char c : r.name)
            if (c != ' ' && c != '\t') name += c;
    }
    const int b = r.BeginTrainDate, e = r.EndTrainDate;
    // A running session with hidden dates keeps them hidden here too.
    const bool hideDates = r.Concealed().dates;
    const double end = EndFunds(r);
    const double profit = end - r.InitCapital;
    // A record whose capital is 0 (a damaged file) shows no return rather than a NaN.
    const double rate = r.InitCapital != 0 ? profit * 100 / r.InitCapital : 0.0;
    return {Printf("%d", r.TrainingDate),
            name,
            hideDates ? std::string(kConcealedText)
                      : Printf("%d.%d.%d-%d.%d.%d", b / 10000, b / 100 % 100, b % 100, e / 10000, e / 100 % 100,
                               e % 100),
            Printf("%d", r.TrainDays),
            Printf("%.02f", r.InitCapital),
            Printf("%.02f", end),
            ResultText(RecordResultSign(r)),
            FormatUnsignedZero(rate, 2) + "%",  // a loss of a few yuan: "0.00%"
            r.GetStatusText()};
}

COLORREF CTradeReportField::SelectedBack() const {
    const CGridUI* grid = m_pLine ? m_pLine->m_pGrid : nullptr;
    return m_clrSelMark ? *m_clrSelMark : grid ? grid->m_gridhighbk : RGB(0, 0, 0);
}

void CTradeReportField::Draw(CDC* dc) {
    const CGridUI* grid = m_pLine ? m_pLine->m_pGrid : nullptr;
    if (!grid) return;
    CRect rc = m_rect;
    rc.DeflateRect(1, 1);
    const bool selected = IsSelected();
    if (rc.Width() > 0 && rc.Height() > 0) dc->FillSolidRect(&rc, selected ? grid->m_gridhighbk : grid->m_gridbk);
    CFont* font = m_pFont ? m_pFont : GetCommonVar()->GetFont(CommonVar::kFontSong14);
    CFont* old = font && font->m_created ? dc->SelectObject(font) : nullptr;
    m_rcMark.SetRectEmpty();
    if (selected && m_clrSelMark && !m_strText.empty()) {
        // A patch a little larger than the text, within the cell.
        const CSize text = dc->GetTextExtent(m_strText);
        const CPoint centre = rc.CenterPoint();
        m_rcMark = CRect(centre.x - text.cx / 2 - 6, centre.y - text.cy / 2 - 3, centre.x + (text.cx + 1) / 2 + 6,
                         centre.y + (text.cy + 1) / 2 + 3);
        if (m_rcMark.IntersectRect(m_rcMark, rc)) dc->FillSolidRect(&m_rcMark, *m_clrSelMark);
    }
    dc->SetTextColor(selected ? m_clrSelText : m_clrText);
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

TrainingReportWnd::TrainingReportWnd() {
    SetTypeName("TrainingReportWnd");
}

CTotalTrainingRecord* TrainingReportWnd::Records() const {
    return GetDataCenter()->GetTrainingRecords().get();
}

int TrainingReportWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    OnCreated(0);
    static const struct {
        const char* text;
        int width;
    } kTitles[kColumns] = {{"训练日期", 86}, {"股票名称", 86}, {"K线周期", 150}, {"交易天数", 86}, {"初始资金", 86},
                           {"结束资金", 86}, {"盈亏", 40},     {"盈亏收益", 86}, {"训练状态", 80}};
    std::vector<std::shared_ptr<GridTitle>> titles;
    for (const auto& t : kTitles) titles.push_back(std::make_shared<TradeReportTitle>(&m_grid, t.text, t.width));
    m_grid.SetTitles(std::move(titles));
    m_grid.m_nColumnCount = kColumns;
    m_grid.m_fnFillPage = [this] { FillPage(); };
    CommonVar* common = GetCommonVar();
    m_grid.m_gridbk = RGB(20, 29, 37);
    m_grid.m_gridhighbk = RGB(49, 106, 197);
    m_grid.m_gridline = common->GetColor(CommonColor::uniPic_GridLine);
    m_grid.m_gridTitleBK = common->GetColor(CommonColor::uniMenuBar_Title);
    m_grid.m_gridTitle = RGB(133, 145, 157);
    m_grid.m_bShowGridline = 0;
    m_grid.m_bCanDrag = 1;
    m_grid.m_strFontName = m_grid.m_strTitleFontName = "宋体";
    m_grid.m_nFontSize = m_grid.m_nTitleFontSize = 14;
    m_grid.m_nLineHeight = 35;
    m_grid.m_bShowTitle = 1;
    m_grid.m_bNeedVScroll = 1;
    m_grid.m_bNeedHScroll = 1;
    m_grid.m_vScroll.SetColors(RGB(20, 29, 37), RGB(35, 51, 67));
    m_grid.m_hScroll.SetColors(RGB(20, 29, 37), RGB(35, 51, 67));
    m_grid.Attach(this);
    m_watch.Watch();
    return 0;
}

void TrainingReportWnd::OnDestroy() {
    m_watch.Stop();
    CElementWnd::OnDestroy();
}

void TrainingReportWnd::FillPage() {
    CTotalTrainingRecord* list = Records();
    if (!list) return;
    const int total = m_grid.m_nRowCount;
    const int top = m_grid.m_nTopRow;
    if (top >= total || total != int(list->records.size())) return;
    ShowSelectedRow();
    const int n = std::min<int>(m_grid.m_nRowsPerPage, total - top);
    m_grid.ResizePage(n, kColumns, [] { return std::make_shared<CTradeReportField>(); });
    CommonVar* common = GetCommonVar();
    for (int i = 0; i < n; ++i) {
        const CTrainingRecord& record = *list->records[size_t(total - top - i - 1)];
        const std::vector<std::string> texts = TrainingReportRowTexts(record);
        const int sign = RecordResultSign(record);
        auto& cells = m_grid.m_rows[size_t(i)]->m_cells;
        for (size_t c = 0; c < cells.size() && c < texts.size(); ++c) {
            auto& cell = static_cast<CTradeReportField&>(*cells[c]);
            cell.m_strText = texts[c];
            cell.m_clrSelMark.reset();
            if (c == 6 || c == 7) {
                cell.m_clrText = sign > 0 ? kGain : sign < 0 ? kLoss : kFlatResultColour;
                // Red and green do not read on the highlight's blue: in the chosen row the
                // text stands on a patch of its own colour, in black or white.
                if (sign != 0) cell.m_clrSelMark = cell.m_clrText;
                cell.m_clrSelText = sign != 0 ? ReadableTextOn(cell.m_clrText) : kSelectedText;
            } else {
                cell.m_clrText = RGB(208, 177, 120);
                cell.m_clrSelText = kSelectedText;
            }
            cell.m_pFont = common->GetFont(c == 0 || c == 7 || c == 8 ? CommonVar::kFontTimes16
                                                                      : CommonVar::kFontSong14);
        }
    }
}

// The highlight is the list's choice, not a place on the page: a new session comes in at the
// top (and becomes the choice) and pushes the others down; a restart reads the choice back.
void TrainingReportWnd::ShowSelectedRow() {
    CTotalTrainingRecord* list = Records();
    const int count = list ? int(std::min<size_t>(list->records.size(), INT16_MAX)) : 0;
    const int selected = list ? list->GetSelected() : -1;
    m_grid.m_nSelectedRow = int16_t(selected >= 0 && selected < count ? count - 1 - selected : -1);
}

void TrainingReportWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended) return;
    CElementWnd::DrawClient(dc);
    dc->FillSolidRect(&m_rcContent, GetCommonVar()->GetColor(CommonColor::uniBackGround));
    m_grid.Draw(dc);
}

void TrainingReportWnd::RecalcLayout() {
    CElementWnd::RecalcLayout();
    m_grid.SetRect(m_rcContent);  // inside the pane's border
    // The window is laid out after its rows are read at a program's start (or first shown
    // at no size at all): only now is there a page to bring the chosen session into.
    BringChosenIntoSight();
}

void TrainingReportWnd::AttachData() {
    m_watch.Watch();
    // The rows are read afresh every time the list is shown: a session traded, ended or
    // resumed elsewhere meanwhile shows as it is now, not as the list last read it.
    Refresh();
}

void TrainingReportWnd::Refresh() {
    CTotalTrainingRecord* list = Records();
    const int count = list ? int(std::min<size_t>(list->records.size(), INT16_MAX)) : 0;
    m_grid.m_nRowCount = int16_t(count);
    m_grid.UpdateVScroll();
    BringChosenIntoSight();
    ShowSelectedRow();
    if (m_hWnd) Invalidate(FALSE);
}

bool TrainingReportWnd::HasPage() const {
    const CGridUI& g = m_grid;
    if (g.m_nLineHeight <= 0 || g.m_rcOuter.Width() <= CXScrollBar::kThickness) return false;
    const int rows = g.m_rcOuter.Height() / g.m_nLineHeight - (g.m_bShowTitle ? 1 : 0) -
                     (g.m_bNeedHScroll ? 1 : 0);
    return rows >= 1;
}

void TrainingReportWnd::BringChosenIntoSight() {
    CTotalTrainingRecord* list = Records();
    const std::shared_ptr<CTrainingRecord> chosen = list ? list->GetSelectedRecord() : nullptr;
    if (chosen == m_pChosenShown.lock()) return;  // the user's own scrolling stays
    if (chosen) {
        const int row = int(list->records.size()) - 1 - list->GetSelected();
        // Without a page, or before the grid holds the row, there is nowhere to scroll to
        // yet: the session is brought into sight by the layout or the reading that follows.
        if (!HasPage() || row >= m_grid.m_nRowCount) return;
        if (row < m_grid.m_nTopRow)
            m_grid.SetTopRow(row);
        else if (row >= m_grid.m_nTopRow + m_grid.m_nPageRows)
            m_grid.SetTopRow(row - m_grid.m_nPageRows + 1);
        m_grid.UpdateVScroll();
    }
    m_pChosenShown = chosen;
}

int TrainingReportWnd::RecordIndexAt(int x, int y) const {
    CTotalTrainingRecord* list = Records();
    const int row = m_grid.HitTestRow(x, y);
    if (!list || row < 0) return -1;
    const int index = int(list->records.size()) - row - 1;
    return index >= 0 && index < int(list->records.size()) ? index : -1;
}

void TrainingReportWnd::OnElementLButtonDown(UINT flags, int x, int y) {
    m_grid.OnLButtonDown(flags, x, y);
}

void TrainingReportWnd::OnElementMouseMove(UINT flags, int x, int y) {
    m_grid.OnMouseMove(flags, x, y);
}

void TrainingReportWnd::ChooseRecord(int index) {
    CTotalTrainingRecord* list = Records();
    if (!list || index < 0) return;
    list->Select(index);  // the list, the details and the centre follow the choice
}

void TrainingReportWnd::OnElementLButtonUp(UINT flags, int x, int y) {
    const int taken = m_grid.OnLButtonUp(flags, x, y);
    ChooseRecord(RecordIndexAt(x, y));
    if (taken && m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void TrainingReportWnd::OnElementLButtonDblClk(UINT, int x, int y) {
    CTotalTrainingRecord* list = Records();
    const int index = RecordIndexAt(x, y);
    if (!list || index < 0) return;
    ChooseRecord(index);
    if (std::shared_ptr<CTrainingRecord> record = list->GetSelectedRecord())
        if (SessionOpener()) SessionOpener()(record);
}

void TrainingReportWnd::ScrollTo(int top) {
    if (m_grid.SetTopRow(top)) {
        m_grid.UpdateVScroll();
        m_grid.InvalidateHost();
    }
}

int TrainingReportWnd::OnElementMouseWheel(UINT, int delta, int, int) {
    if (!m_grid.m_bNeedVScroll || !m_grid.m_bVScrollShown) return 0;
    ScrollTo(m_grid.m_nTopRow - delta / 120);
    if (m_hWnd) Invalidate(FALSE);
    return 1;
}

int TrainingReportWnd::OnElementKeyDown(UINT key, UINT, UINT) {
    if (!m_grid.m_bNeedVScroll || m_grid.m_nRowCount < 1) return 0;
    const int top = m_grid.m_nTopRow, page = m_grid.m_nRowsPerPage;
    switch (key) {
        case VK_PRIOR: ScrollTo(top - page); break;
        case VK_NEXT: ScrollTo(top + page); break;
        case VK_HOME: ScrollTo(0); break;
        case VK_END: ScrollTo(m_grid.m_nMaxTopRow); break;
        case VK_UP: m_grid.OnScroll(SB_LINEUP, 0, FALSE); break;
        case VK_DOWN: ScrollTo(top + 1); break;
        default: return 0;
    }
    return 1;
}

int TrainingReportWnd::BuildContextMenu(CMenu* menu, int x, int y) {
    // The menu stops or resumes the session under the pointer: that row is chosen first, as
    // a click would, so the command cannot reach a session chosen earlier elsewhere in the
    // list. Away from the rows there is nothing to offer.
    CTotalTrainingRecord* list = Records();
    const int index = RecordIndexAt(x, y);
    if (!list || index < 0) return 0;
    ChooseRecord(index);
    ShowSelectedRow();
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();  // the row stands highlighted under the menu
    }
    const std::shared_ptr<CTrainingRecord> chosen = list->GetSelectedRecord();
    if (!chosen) return 0;
    const CTrainingRecord& r = *chosen;
    const bool resumable = r.TrainStatus == kTrainStatusEnded && r.EndTrainDate != r.EndDate;
    menu->AppendMenu(MF_STRING, kStopResumeCommand, resumable ? "恢复训练" : "停止训练");
    return 1;
}

int TrainingReportWnd::OnUpdateLayoutCommand(CCmdUI* cmdUI) {
    if (cmdUI->m_nID != kStopResumeCommand) return CElementWnd::OnUpdateLayoutCommand(cmdUI);
    cmdUI->Enable(TRUE);
    return 1;
}

int TrainingReportWnd::OnLayoutCommand(UINT id, UINT code) {
    if (id != kStopResumeCommand) return CElementWnd::OnLayoutCommand(id, code);
    CTotalTrainingRecord* list = Records();
    const std::shared_ptr<CTrainingRecord> chosen = list ? list->GetSelectedRecord() : nullptr;
    if (!chosen) return 1;
    CTrainingRecord& r = *chosen;
    bool resumed = false;
    if (r.TrainStatus != kTrainStatusEnded) {
        list->EndSession(r);  // saved at once: a stopped session stays stopped after a crash
    } else if (r.EndTrainDate != r.EndDate) {
        if (const SessionRefusal refusal = list->ResumeSession(r);
            refusal != SessionRefusal::kNone) {
            ::MessageBox(m_hWnd, SessionRefusalText(refusal), "提示", MB_OK | MB_ICONINFORMATION);
            return 1;
        }
        resumed = true;
    } else {
        return 1;  // the period is over: nothing to resume
    }
    m_grid.UpdateVScroll();
    if (m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
    // A session is resumed to be traded: the trend-training workspace comes forward with it,
    // in place of the session it showed.
    if (resumed) OpenTrainingSession(chosen);
    return 1;
}

void RegisterTrainingElementTypes() {
    RegisterSelStockBoardTypes();
    RegisterElementType("TrainingReportWnd", [] { return std::make_unique<TrainingReportWnd>(); });
    RegisterElementType("AnalysisAndTrainingWnd", [] { return std::make_unique<AnalysisAndTrainingWnd>(); });
    RegisterElementType("TrendTrainingSetWnd", [] { return std::make_unique<TrendTrainingSetWnd>(); });
    RegisterElementType("TrainingDetailAndBenefitWnd", [] { return std::make_unique<TrainingDetailAndBenefitWnd>(); });
    RegisterElementType("TradeAnalysisWnd", [] { return std::make_unique<TradeAnalysisWnd>(); });
}

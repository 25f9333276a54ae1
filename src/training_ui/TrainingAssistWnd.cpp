// The panel's behaviour: what the chart hands over, the commands and their refusals,
// auto-play, the stops, ending and resuming. Its look is in TrainingAssistPaint.cpp.
#include "training_ui/TrainingAssistWnd.h"

#include "platform/ToolTip.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/Format.h"
#include "foundation/TextCodec.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "net/Report.h"
#include "platform/CommonDialogs.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/BackTraceWnd.h"
#include "training_ui/DlgTrainingBS.h"
#include "training_ui/TradeDetailWnd.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"
#include "ui/dialog/SkinScroll.h"
#include "ui/element/ElementEnv.h"
#include "ui/layout/LayoutManager.h"

namespace {
// A function-local static, so the hook exists on first use from any caller; it stays empty until
// SetTrainingEndedHook installs one, and EndOrResume calls it only when it is set.
std::function<void()>& EndedHook() {
    static std::function<void()> hook;
    return hook;
}

// Climbs m_pParent links to the topmost layout node; a null node gives null.
CLayoutManager* RootOf(CLayoutManager* node) {
    while (node && node->m_pParent) node = node->m_pParent;
    return node;
}
}  // namespace

void SetTrainingEndedHook(std::function<void()> hook) {
    EndedHook() = std::move(hook);
}

// Searches from the root of the given node, so any node of the same workspace finds the same
// panel.
CTrainingAssistWnd* FindTrainingAssist(CLayoutManager* node) {
    CLayoutManager* root = RootOf(node);
    // Leaf 2 may hold the scroll wrapper or the bare panel; either dynamic_cast yields null for
    // any other type.
    CElementWnd* leaf = root ? root->FindLeafById(2) : nullptr;
    // The panel in its scroll wrapper, or a layout that names the panel itself.
    if (auto* wrapper = dynamic_cast<TraningAssitWrapper*>(leaf)) return wrapper->GetPanel();
    return dynamic_cast<CTrainingAssistWnd*>(leaf);
}

CTrainingAssistWnd::CTrainingAssistWnd() {
    SetTypeName("CTrainingAssistWnd");
    m_nContentHeight = kContentHeight;
    CreateItems();
}

CTrainingAssistWnd::~CTrainingAssistWnd() {
    // The chart's timer must not outlive the panel that handles its ticks' results.
    if (m_bPlaying) StopAutoPlay();
}

// A chart set through SetChart wins; otherwise it is looked up again on each call as leaf 1 of the
// layout root, and is null before a layout node is set.
ITrainingChartControl* CTrainingAssistWnd::FindChart() {
    if (m_pChart) return m_pChart;
    CLayoutManager* root = RootOf(m_pLayoutNode);
    return root ? dynamic_cast<ITrainingChartControl*>(root->FindLeafById(1)) : nullptr;
}

void CTrainingAssistWnd::Tell(const char* text) {
    MessageBox(m_hWnd, text, "提示", MB_OK | MB_ICONINFORMATION);
}

// Two refusals: when EndTrainDate equals EndDate the period has run out and cannot go on;
// otherwise the session was only stopped and can be resumed with the end item.
void CTrainingAssistWnd::TellEnded() {
    if (m_pRecord->EndTrainDate == m_pRecord->EndDate)
        Tell("训练周期结束，无法继续训练");
    else
        Tell("目前处于终止状态请点击\"继续\"恢复训练");
}

void CTrainingAssistWnd::SaveRecords() {
    // The order's session alone goes to the record file's journal; the file follows behind.
    if (std::shared_ptr<CTotalTrainingRecord> list = GetDataCenter()->GetTrainingRecords()) {
        // Without a record, the whole list is saved instead of one session.
        if (m_pRecord)
            list->SaveSession(*m_pRecord);
        else
            list->Save();
    }
}

// Index securities trade in single units, everything else in lots of 100.
int32_t CTrainingAssistWnd::HandUnit() const {
    return m_pRecord && IsIndexSecurity(m_pRecord->code) ? 1 : 100;
}

double CTrainingAssistWnd::CurrentAsset() const {
    if (!m_pRecord) return 0;
    // The newest asset entry is the current value; before any entry exists, the starting capital
    // stands in.
    return m_pRecord->assets.empty() ? m_pRecord->InitCapital : m_pRecord->assets.back().asset;
}

TrainingOrderMaxima CTrainingAssistWnd::OrderMaxima() const {
    TrainingOrderMaxima m;
    if (!m_pRecord) return m;
    const bool index = IsIndexSecurity(m_pRecord->code);
    m.buyable = BuyableHands(*m_pRecord, m_pRecord->price, index);
    // Closable hands come from the books themselves, not from the texts shown (which
    // differ with and without short selling), and under T+1 leave out what was opened on
    // the revealed bar's date: the dialog offers only what the record will take.
    const int32_t unit = SharesPerHand(index);
    // Integer division drops odd shares: 250 closable shares with a unit of 100 give 2 hands.
    m.closableLong = m_pRecord->GetClosableVolume(true) / unit;
    // Without short selling (CanPut false), nothing can be closed on the short side.
    m.closableShort = m_pRecord->CanPut ? m_pRecord->GetClosableVolume(false) / unit : 0;
    return m;
}

// ---------------------------------------------------------------------------------------
// Context and hand-over

int CTrainingAssistWnd::SetContextObject(void* object) {
    // The pointer is not owned; the record must outlive the panel or be replaced through this
    // call.
    m_pRecord = static_cast<CTrainingRecord*>(object);
    if (m_pJournal) m_pJournal->SetRecord(m_pRecord);
    // Before the window exists there are no controls to place; OnCreate is left to lay them out.
    if (m_hWnd) {
        LayoutButtons();
        RepositionControls();
    }
    return 1;
}

// Refreshes every box from the current record, typically after SetContextObject.
void CTrainingAssistWnd::AttachData() {
    UpdateQuoteBox();
    UpdateAccountBox();
    UpdateButtons();
    RefreshJournal();
}

void CTrainingAssistWnd::SetQuote(double open, double high, double low, double close,
                                  double preclose, double volume, int16_t dataType,
                                  int16_t period, int64_t time) {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    r.open = open;
    r.high = high;
    r.low = low;
    // The close becomes the record's price, which OrderMaxima uses to count buyable hands.
    r.price = close;
    r.preclose = preclose;
    r.volume = volume;
    r.dataType = dataType;
    r.period = period;
    r.quoteTime = time;
    UpdateQuoteBox();
}

// Settles the newly revealed bar; the journal, buttons and saved file change only when SettleBar
// reports a change.
void CTrainingAssistWnd::OnBarAdvanced() {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    // For dataType 3 the last four digits of quoteTime are dropped, e.g. 1234567890 gives 123456;
    // other types use quoteTime as it is.
    const uint32_t date = uint32_t(r.dataType == 3 ? r.quoteTime / 10000 : r.quoteTime);
    if (r.SettleBar(date)) {
        RefreshJournal();
        UpdateButtons();
        SaveRecords();
    }
}

void CTrainingAssistWnd::RefreshJournal() {
    if (m_pJournal) m_pJournal->SetRecord(m_pRecord);
    // The review jumps to the newest trade, the one just made.
    if (m_pReview) m_pReview->ShowRecord(m_pRecord);
}

// ---------------------------------------------------------------------------------------
// Commands

NextBarButton::NextBarButton() = default;
NextBarButton::~NextBarButton() = default;

LRESULT NextBarButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MOUSEHOVER) ShowTip(true);
    if (msg == WM_MOUSELEAVE || msg == WM_LBUTTONDOWN || msg == WM_DESTROY) ShowTip(false);
    return MyButton::WindowProc(msg, wParam, lParam);
}

// Does nothing until the button has a window.
void NextBarButton::ShowTip(bool show) {
    if (!m_hWnd) return;
    TOOLINFO ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = kNextBarTip;
    // The tooltip is created lazily on the first show; a hide request before that returns at once,
    // and if creation fails no tip is kept, so the next hover tries again.
    if (!m_pTip) {
        if (!show) return;
        auto tip = std::make_unique<CToolTipCtrl>();
        if (!tip->Create(this, TTS_NOPREFIX | TTS_ALWAYSTIP)) return;
        tip->SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
        m_pTip = std::move(tip);
    }
    // TTM_TRACKACTIVATE turns the tip on or off for this button's tool.
    if (m_pTip->m_hWnd)
        m_pTip->SendMessage(TTM_TRACKACTIVATE, show ? TRUE : FALSE, reinterpret_cast<LPARAM>(&ti));
}

// Empty unless a tip window exists and reports a shown tool.
std::string NextBarButton::ShownTip() const {
    return m_pTip && m_pTip->m_hWnd && m_pTip->GetShownTool() >= 0 ? m_pTip->GetShownText()
                                                                    : std::string();
}

BOOL CTrainingAssistWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The tabs are radio buttons, which send their check state in the high word.
    const bool tab = id == kTabJournal || id == kTabReview;
    // IDs 100 through 116 are the panel's buttons; anything else in that range that is not a tab
    // must be a plain click to count.
    if (id >= 100 && id <= 116 && (code == BN_CLICKED || tab)) {
        OnButtonCommand(id);
        return TRUE;
    }
    // Only changes to the two stop boxes are handled here; every other notification goes to the
    // base class.
    if (code == EN_CHANGE && (id == kStopProfitEdit || id == kStopLossEdit)) {
        OnStopLevelChange(id == kStopProfitEdit);
        return TRUE;
    }
    return ScrollElementWnd::OnCommand(wParam, lParam);
}

void CTrainingAssistWnd::OnButtonCommand(UINT id) {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    // The tabs just swap which of journal and review is visible, and they work even after the
    // session has ended, because they are checked before the ended refusal.
    if (id == kTabJournal || id == kTabReview) {
        const bool review = id == kTabReview;
        if (m_pJournal && m_pJournal->m_hWnd) m_pJournal->ShowWindow(review ? SW_HIDE : SW_SHOW);
        if (m_pReview && m_pReview->m_hWnd) m_pReview->ShowWindow(review ? SW_SHOW : SW_HIDE);
        return;
    }
    if (r.TrainStatus == kTrainStatusEnded) {
        TellEnded();
        return;
    }
    ITrainingChartControl* chart = FindChart();
    if (id == kNextBar) {
        if (!chart) return;
        // Scrolls to the newest bar first, so the step always reveals the bar after the last one
        // shown.
        chart->ScrollToLastBar();
        // If the step itself ended the session, the Ended status is kept rather than overwritten
        // with Running.
        if (chart->StepNextBar(false) && r.TrainStatus != kTrainStatusEnded)
            r.TrainStatus = kTrainStatusRunning;
        return;
    }
    // Only the four order IDs, 102 to 105, open the dialog.
    if (id < kFirstOrder || id > kFirstOrder + 3) return;
    // IDs 102 and 104 are refused when the chart reports a rights issue before the next bar.
    if ((id == kFirstOrder || id == kFirstOrder + 2) && chart &&
        chart->HasRightsIssueBeforeNextBar()) {
        Tell("即将配股，只能卖出不能买入");
        return;
    }
    // No orders while auto-play runs, since the timer would move the price under the open dialog.
    if (m_bPlaying) {
        Tell("请先停止自动播放");
        return;
    }
    CDlgTrainingBS dialog(this);
    // The side passed depends on short selling: ID 103 gives 3 when CanPut is true and 1 when it
    // is false; ID 102 gives 2 or 0.
    dialog.SetOrder(m_pRecord, r.CanPut ? int(id) - 100 : int(id) - 102, OrderMaxima());
    // Only a confirmed order refreshes the panel and chart and saves the session; a cancelled
    // dialog changes nothing.
    if (dialog.DoModal() == IDOK) {
        UpdateAccountBox();
        UpdateButtons();
        if (chart) chart->RepaintChart();
        RefreshJournal();
        SaveRecords();
    }
}

void CTrainingAssistWnd::OnStopLevelChange(bool profit) {
    CMyEditCtrl* edit = StopEdit(profit);
    // m_bFilling is set while the box is being rewritten below, because setting an edit's text
    // raises EN_CHANGE again and would re-enter here.
    if (!m_pRecord || !edit || m_bFilling) return;
    // The level is kept as a fraction and shown as a percentage: typing 5 stores 0.05.
    double& level = profit ? m_pRecord->zy : m_pRecord->zs;
    const std::string text = edit->GetWindowText();
    // While playing, the typed text is refused and the stored level is written back, e.g. 0.05
    // shows as 5.0.
    if (m_bPlaying) {
        Tell("输入价格前请关闭自动播放");
        m_bFilling = true;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.01f", level * 100);
        edit->SetWindowText(shown);
        m_bFilling = false;
        return;
    }
    // An empty box clears the level to 0.
    if (text.empty()) {
        level = 0;
        return;
    }
    if (!IsNumericText(text)) {
        Tell("请输入数字");
        return;
    }
    const double value = std::strtod(text.c_str(), nullptr);
    // Values above 99 are refused and leave the stored level unchanged.
    if (value > 99) {
        Tell("请输入合法数值");
        return;
    }
    level = value / 100;
}

// ---------------------------------------------------------------------------------------
// Auto-play, end and resume

bool CTrainingAssistWnd::StartAutoPlay() {
    ITrainingChartControl* chart = FindChart();
    if (!chart || m_bPlaying) return false;
    // Auto-play starts with one step of its own; if that step fails, neither the timer nor the
    // playing state is set.
    if (!chart->StepNextBar(true)) return false;
    // Button 6 stays disabled while the timer runs and is enabled again in StopAutoPlay.
    if (m_buttons[6] && m_buttons[6]->m_hWnd) m_buttons[6]->EnableWindow(FALSE);
    chart->StartAutoPlayTimer();
    m_bPlaying = true;
    InvalidateContent(m_rcSwitch);
    return true;
}

void CTrainingAssistWnd::StopAutoPlay() {
    // Safe to call when not playing, which the destructor, OnPeriodEnded and EndOrResume rely on.
    if (!m_bPlaying) return;
    if (m_buttons[6] && m_buttons[6]->m_hWnd) m_buttons[6]->EnableWindow(TRUE);
    if (ITrainingChartControl* chart = FindChart()) chart->StopAutoPlayTimer();
    m_bPlaying = false;
    InvalidateContent(m_rcSwitch);
}

void CTrainingAssistWnd::EnsureAutoPlay() {
    if (!m_bPlaying) StartAutoPlay();
}

void CTrainingAssistWnd::ToggleAutoPlay() {
    if (!m_pRecord) return;
    if (m_pRecord->TrainStatus == kTrainStatusEnded) {
        TellEnded();
        return;
    }
    // Scrolls to the newest bar before starting or stopping, so play continues from the end.
    if (ITrainingChartControl* chart = FindChart()) chart->ScrollToLastBar();
    if (m_bPlaying)
        StopAutoPlay();
    else
        StartAutoPlay();
}

void CTrainingAssistWnd::SendResult() {
    CTrainingRecord& r = *m_pRecord;
    const double asset = CurrentAsset();
    // The return is a percentage: a capital of 100000 grown to 110000 gives 10; a zero capital
    // gives 0.
    const double rate = r.InitCapital != 0 ? (asset - r.InitCapital) / r.InitCapital * 100 : 0;
    // Queued on the network thread; the UI never waits for the post.
    SendTrainingResult(uint32_t(r.BeginTrainDate), uint32_t(r.EndTrainDate), r.TrainDays,
                       r.InitCapital, asset, rate, r.name);
}

void CTrainingAssistWnd::OnPeriodEnded() {
    // Stops the timer even when there is no record.
    StopAutoPlay();
    if (!m_pRecord) return;
    SendResult();
    // What a hidden session kept from the screen shows now, all of it at once.
    UpdateQuoteBox();
    RefreshJournal();
    UpdateButtons();
    SaveRecords();
    RepaintPanel();
}

void CTrainingAssistWnd::EndOrResume() {
    if (!m_pRecord) return;
    CTrainingRecord& r = *m_pRecord;
    std::shared_ptr<CTotalTrainingRecord> list = GetDataCenter()->GetTrainingRecords();
    // Resume applies only to a session that was ended early; one whose EndTrainDate reached
    // EndDate falls through to the end path.
    if (r.TrainStatus == kTrainStatusEnded && r.EndTrainDate != r.EndDate) {
        if (!list) {
            r.TrainStatus = kTrainStatusRunning;  // a session of no list: the only one
        } else if (const SessionRefusal refusal = list->ResumeSession(r);
                   refusal != SessionRefusal::kNone) {
            Tell(SessionRefusalText(refusal));
            return;
        }
        SetItem(kEndItem, "结束交易");
        UpdateQuoteBox();
        RefreshJournal();
        RepaintPanel();
        if (ITrainingChartControl* chart = FindChart()) chart->RepaintChart();
        return;
    }
    StopAutoPlay();
    // One report per session end: a session that ended already was reported then.
    if (r.TrainStatus != kTrainStatusEnded) {
        SendResult();
        if (list)
            list->EndSession(r);
        else
            r.TrainStatus = kTrainStatusEnded;
        // An early end labels the item for resuming; a finished period keeps the end label.
        SetItem(kEndItem, r.EndTrainDate != r.EndDate ? "继续交易" : "结束交易");
    }
    UpdateQuoteBox();
    RefreshJournal();
    RepaintPanel();
    if (ITrainingChartControl* chart = FindChart()) chart->RepaintChart();  // its time axis's dates
    // The main-frame hook runs on every pass through the end path, including repeated ends.
    if (EndedHook()) EndedHook()();
}

// ---------------------------------------------------------------------------------------
// The wrapper

TraningAssitWrapper::TraningAssitWrapper()
    : m_pPanel(std::make_shared<CTrainingAssistWnd>()),
      m_pFrame(std::make_unique<CSkinScrollWnd>()) {
    SetTypeName("TraningAssitWrapper");
}

TraningAssitWrapper::~TraningAssitWrapper() = default;

int TraningAssitWrapper::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    OnCreated(0);
    // The panel is a child of the wrapper and the skinned frame wraps it; if creation fails the
    // frame is left unattached, yet creation still succeeds.
    if (m_pPanel->Create(this)) {
        m_pFrame->AttachCtrl(m_pPanel.get());
        m_pFrame->m_sbVert.m_clrBk = RGB(35, 51, 67);
        m_pFrame->m_sbVert.m_clrThumb = RGB(20, 29, 37);
    }
    return 0;
}

// The frame fills the wrapper's content rectangle, and the panel scrolls inside it.
void TraningAssitWrapper::RecalcLayout() {
    CElementWnd::RecalcLayout();
    if (m_pFrame->m_hWnd)
        m_pFrame->MoveWindow(m_rcContent.left, m_rcContent.top, m_rcContent.Width(),
                             m_rcContent.Height());
}

// The panel needs the layout node too, since FindChart climbs from it to reach leaf 1.
void TraningAssitWrapper::SetLayoutNode(CLayoutManager* node) {
    CElementWnd::SetLayoutNode(node);
    m_pPanel->SetLayoutNode(node);
}

void TraningAssitWrapper::AttachData() {
    m_pPanel->AttachData();
}

// Without a panel, 0 is returned where the panel itself returns 1.
int TraningAssitWrapper::SetContextObject(void* object) {
    return m_pPanel ? m_pPanel->SetContextObject(object) : 0;
}

// Both type names are registered, so a layout may name the wrapper or the bare panel;
// FindTrainingAssist accepts either.
void RegisterTrainingPanelTypes() {
    RegisterElementType("TraningAssitWrapper", [] { return std::make_unique<TraningAssitWrapper>(); });
    RegisterElementType("CTrainingAssistWnd", [] { return std::make_unique<CTrainingAssistWnd>(); });
}

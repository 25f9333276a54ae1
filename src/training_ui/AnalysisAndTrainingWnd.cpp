/*
 * Hosts three tabbed pages, one per radio button, each inside its own scroll wrapper, and keeps
 * only the shown page bound to its data. The constructor builds the pages. OnCreate creates the
 * buttons, the page windows and the wrappers, then starts the record-list watch. ShowTab,
 * AttachData and DetachData decide which page holds data. FollowChosenRecord, OnRecordsChanged and
 * ShowRecord keep page 0's context object in step with the list's selected record, which m_pRecord
 * holds for as long as the page uses it.
 */
#include "training_ui/AnalysisAndTrainingWnd.h"

#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/SelStockTraining.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinScroll.h"

AnalysisAndTrainingWnd::AnalysisAndTrainingWnd() {
    SetTypeName("AnalysisAndTrainingWnd");
    for (auto& w : m_wrappers) w = std::make_unique<CSkinScrollWnd>();
    // Pages 0 and 1 come from the element factory by type name, and page 2 is built directly;
    // later code dereferences every m_pages entry without a null check.
    m_pages[0] = CreateElementByType("TradeAnalysisWnd");
    m_pages[1] = CreateElementByType("TrendTrainingSetWnd");
    m_pages[2] = std::make_unique<SelStockSetWnd>();
}

AnalysisAndTrainingWnd::~AnalysisAndTrainingWnd() = default;

int AnalysisAndTrainingWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    OnCreated(0);
    static const char* const kTexts[kTabs] = {"交易分析", "趋势训练", "选股训练"};
    const COLORREF common = GetCommonVar()->GetColor(CommonColor::uniSmallTitle);
    for (int i = 0; i < kTabs; ++i) {
        auto b = std::make_shared<MyButton>();
        b->m_nType = MyButton::kRadio;
        // Only the first button starts the radio group, so checking one tab unchecks the other
        // two.
        b->m_bGroup = i == 0;
        b->m_nDrawType = MyButton::kDrawColors;
        b->m_colors = {{RGB(30, 92, 255), RGB(255, 255, 255)}, {common, RGB(0, 0, 0)},
                       {RGB(255, 191, 0), RGB(0, 0, 0)}};
        b->m_strText = kTexts[i];
        b->m_nCommandId = kFirstTabId + i;
        // Buttons are 99 pixels wide at a 101-pixel step, leaving a 2-pixel gap: tab 2 spans x 203
        // to 302.
        b->m_rcPlace = CRect(1 + 101 * i, 2, 1 + 101 * i + 99, 34);
        b->Create(kTexts[i], 0, b->m_rcPlace, this, UINT(kFirstTabId + i));
        m_tabs[size_t(i)] = b;
    }
    // Tab 1 is lit to match m_nTab's initial value of 1; ShowTab itself never sets a button's
    // check.
    if (m_tabs[1]->m_hWnd) m_tabs[1]->SetCheck(1);
    for (int i = 0; i < kTabs; ++i) {
        CElementWnd& page = *m_pages[size_t(i)];
        // A page whose window fails to create is not attached to its wrapper and is not shown or
        // hidden here.
        if (!page.Create(this)) continue;
        CSkinScrollWnd& wrapper = *m_wrappers[size_t(i)];
        wrapper.AttachCtrl(&page);
        if (wrapper.m_hWnd) wrapper.ShowWindow(i == m_nTab ? SW_SHOW : SW_HIDE);
    }
    // Starts watching the record list with OnRecordsChanged as the callback, which is why
    // OnDestroy stops the watch before the base class tears down.
    m_watch.Watch();
    return 0;
}

void AnalysisAndTrainingWnd::OnDestroy() {
    m_watch.Stop();
    CElementWnd::OnDestroy();
}

void AnalysisAndTrainingWnd::RecalcLayout() {
    CElementWnd::RecalcLayout();
    // The last tab button stands for all of them: until OnCreate has built it there is nothing to
    // place.
    if (!m_tabs[2] || !m_tabs[2]->m_hWnd) return;
    // Measured from the content rectangle, inside the pane's border.
    const CRect& c = m_rcContent;
    for (int i = 0; i < kTabs; ++i) m_tabs[size_t(i)]->MoveWindow(c.left + 1 + 101 * i, c.top + 2, 99, 32);
    for (auto& w : m_wrappers)
        if (w->m_hWnd) w->MoveWindow(c.left, c.top + 36, c.Width(), std::max(0, c.Height() - 36));
}

void AnalysisAndTrainingWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended) return;
    CElementWnd::DrawClient(dc);
    const CRect& c = m_rcContent;
    CommonVar* common = GetCommonVar();
    dc->FillSolidRect(&c, common->GetColor(CommonColor::uniBackGround));
    dc->FillSolidRect(CRect(c.left, c.top + 35, c.right, c.top + 36), common->GetColor(CommonColor::uniPic_GridLine));
}

void AnalysisAndTrainingWnd::ShowTab(int tab) {
    if (tab < 0 || tab >= kTabs) return;
    m_nTab = tab;
    for (int i = 0; i < kTabs; ++i)
        if (m_wrappers[size_t(i)]->m_hWnd) m_wrappers[size_t(i)]->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    // Every other page drops its data, so only the shown one holds any.
    for (int i = 0; i < kTabs; ++i)
        if (i != tab) m_pages[size_t(i)]->DetachData();
    // The analysis page catches up with a choice made in the list while it was hidden, before it
    // attaches.
    if (tab == 0) FollowChosenRecord();
    m_pages[size_t(tab)]->AttachData();
}

bool AnalysisAndTrainingWnd::FollowChosenRecord() {
    const auto list = m_watch.Watch();
    std::shared_ptr<CTrainingRecord> chosen = list ? list->GetSelectedRecord() : nullptr;
    // No list, no selection or the same record: nothing changes and the page is not reset.
    if (!chosen || chosen == m_pRecord) return false;
    m_pRecord = chosen;
    m_pages[0]->SetContextObject(chosen.get());
    return true;
}

void AnalysisAndTrainingWnd::OnRecordsChanged() {
    if (m_nTab != 0) return;  // the page follows when its tab is shown
    // Only a record that differs from the current one is pushed, and only while this workspace is
    // attached.
    if (FollowChosenRecord() && m_bAttached) ShowRecord(m_pRecord);
}

void AnalysisAndTrainingWnd::ShowTrendTrainingTab() {
    if (MyButton* b = m_tabs[1].get(); b && b->m_hWnd) {
        b->UpdateCheck();
        b->Invalidate(FALSE);
        b->UpdateWindow();
    }
    ShowTab(1);
}

void AnalysisAndTrainingWnd::ShowRecord(const std::shared_ptr<CTrainingRecord>& record) {
    if (m_nTab != 0) return;
    m_pRecord = record;  // the page keeps a plain pointer: the host keeps the record alive
    CElementWnd& page = *m_pages[0];
    page.SetContextObject(record.get());
    // Detaching and then attaching makes the page reload for the new context object.
    page.DetachData();
    page.AttachData();
    if (page.m_hWnd) {
        page.Invalidate(FALSE);
        page.UpdateWindow();
    }
}

int AnalysisAndTrainingWnd::SetContextObject(void* object) {
    return m_pages[0] ? m_pages[0]->SetContextObject(object) : 0;
}

void AnalysisAndTrainingWnd::DetachData() {
    m_bAttached = false;
    // Only the shown page holds data, so only it needs detaching.
    m_pages[size_t(m_nTab)]->DetachData();
}

void AnalysisAndTrainingWnd::AttachData() {
    m_bAttached = true;
    if (m_nTab == 0) FollowChosenRecord();
    m_pages[size_t(m_nTab)]->AttachData();
}

BOOL AnalysisAndTrainingWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // Command ids 100 to 102 map to tabs 0 to 2, so id 101 shows tab 1.
    if (id >= kFirstTabId && id < kFirstTabId + kTabs) {
        ShowTab(id - kFirstTabId);
        return TRUE;
    }
    return CElementWnd::OnCommand(wParam, lParam);
}

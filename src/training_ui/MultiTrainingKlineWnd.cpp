/*
 * Runs the stock-selection board: a grid of chart cells, each a MultiKlineItemWnd whose
 * MultiItemKlinePicData layer loads one candidate's hidden window, plus the reveal and judge
 * buttons and two paging arrows. The board asks the connected channel for a page of candidates,
 * keeps them in its model m_board, and shows each in a cell. Cells report clicks and hovering back
 * to the board synchronously through UM_SELSTOCK_CELL. The reveal button uncovers every shown
 * cell, and the judge button fills a verdict dialog from the selected cell's rise. Replies that
 * arrive after a detach or after the board is gone are dropped by a generation counter and a weak
 * self pointer.
 */
#include "training_ui/MultiTrainingKlineWnd.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>

#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "foundation/Buffer.h"
#include "foundation/CommonColors.h"
#include "foundation/FileName.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "marketdata/DataCenter.h"
#include "marketdata/RequestChannel.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Graphics.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"
#include "training_ui/MultiItemKlinePicData.h"
#include "training_ui/SelStockTraining.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"

namespace {

// Bars a cell's chart has room for: the fifty of history fill half of it, so the hidden
// days show as the empty half until the reveal.
constexpr int32_t kCellVisibleBars = 100;

// COLORREF keeps red in its low byte, while ARGB wants it at bits 16..23 under a full alpha. For
// example, RGB(134, 171, 202) becomes 0xFF86ABCA.
ARGB Opaque(COLORREF c) {
    return 0xFF000000u | (ARGB(GetRValue(c)) << 16) | (ARGB(GetGValue(c)) << 8) | GetBValue(c);
}

// Drops every space from the text; the name strip uses it to print security names without their
// padding.
std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// A paging arrow: a rounded box with a pointer above (side 0, the previous page) or below
// (side 1, the next page), filled anti-aliased.
void FillCallout(CDC* dc, const CRect& rc, int side) {
    // tip is half the box's height, so the pointer takes one half and the rounded box the other.
    // For the 22x13 arrow rectangles, tip is 6.5 and the pointer spans 13 pixels centred on mid.
    const float l = float(rc.left), r = float(rc.right), t = float(rc.top), b = float(rc.bottom);
    const float mid = (l + r) / 2, tip = float(rc.Height()) / 2;
    std::vector<PointF> shape;
    if (side == 0)
        shape = {{l, t + tip}, {mid - tip, t + tip}, {mid, t}, {mid + tip, t + tip}, {r, t + tip}, {r, b}, {l, b}};
    else
        shape = {{l, t}, {r, t}, {r, b - tip}, {mid + tip, b - tip}, {mid, b}, {mid - tip, b - tip}, {l, b - tip}};
    // The smoothing mode is set on a CGraphics of this DC, so it affects only this fill.
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.FillPolygon(Opaque(RGB(134, 171, 202)), shape.data(), int(shape.size()));
}

// The skin's draw callback for both board buttons: a one-pixel black frame, with the reveal button
// filled red and any other button filled blue.
void DrawBoardButton(CDC* dc, int, MyButton* button) {
    CRect rc;
    button->GetClientRect(&rc);
    CBrush frame(RGB(0, 0, 0));
    dc->FrameRect(&rc, &frame);
    CRect inside = rc;
    inside.DeflateRect(1, 1);
    dc->FillSolidRect(&inside, button->m_nCommandId == int(MultiTrainingKlineWnd::kRevealId) ? RGB(203, 76, 76)
                                                                                           : RGB(134, 171, 202));
    // The previous font is put back after drawing, so the DC leaves as it came.
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::kFontSong14));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(button->m_strText, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

}  // namespace

// Crosshair tips are allowed unless the layer conceals dates; with no owner or layer they stay on.
bool MultiItemKlineTipOverlay::IsTipEnabled() const {
    const PicDataLayer* layer = m_pOwner ? m_pOwner->m_pDataLayer.get() : nullptr;
    return !layer || !layer->GetConcealment().dates;
}

// ---------------------------------------------------------------- a cell

MultiKlineItemWnd::MultiKlineItemWnd(int index) : m_nIndex(index) {
    SetTypeName("MultiKlineItemWnd");
    // A cell draws its own name strip in place of a title bar.
    m_bShowTitleBar = 0;
}

MultiKlineItemWnd::~MultiKlineItemWnd() {
    // The layer reaches back through the interfaces of this object: it goes while they last.
    if (m_hWnd) DestroyWindow();
    if (m_pDataLayer) m_pDataLayer->Detach();
    m_pDataLayer.reset();
}

// The panes are built only when the chart has none, so panes loaded from the layout are kept. Each
// pane is set to day bars of period 1, as the layer asks for.
BOOL MultiKlineItemWnd::Create(CWnd* parent) {
    if (!TrainingKlineWnd::Create(parent)) return FALSE;
    // A small chart: the prices with their averages over the volume.
    if (auto chart = GetChartOverlayPtr(); chart && chart->m_aPanes.empty()) {
        chart->AddMainPane()->Prop().BindIndicatorByName("MA");
        chart->m_flags.drawMA = true;
        chart->AddPane()->Prop().BindIndicatorByName("VOL");
        for (const auto& pane : chart->m_aPanes) {
            pane->Prop().ResetSecurity();
            pane->Prop().SetIndicatorPeriod(PicDataLayer::kDay, 1);
        }
        chart->m_nSelectedPane = 0;
        // 100 bars against roughly 50 of history leaves the right half empty until the reveal.
        chart->SetVisibleCount(kCellVisibleBars);
    }
    return TRUE;
}

void MultiKlineItemWnd::CreateDataLayer() {
    // The layer reaches back through this owner interface for ResetSeries, GetChartOverlay and
    // Repaint.
    m_pDataLayer = std::make_shared<MultiItemKlinePicData>(static_cast<ITrainingChartOwner*>(this));
}

// Slot 2 of m_aOverlays holds the tip overlay; IsTipEnabled reads this cell's layer through its
// owner pointer.
void MultiKlineItemWnd::CreateTipOverlay() { m_aOverlays[2] = std::make_shared<MultiItemKlineTipOverlay>(this); }

MultiItemKlinePicData* MultiKlineItemWnd::Layer() const {
    // Returns null when the layer is of another type; every caller here checks for that.
    return dynamic_cast<MultiItemKlinePicData*>(m_pDataLayer.get());
}

CSecurity* MultiKlineItemWnd::Security() const {
    // Returns null while no code is set; otherwise the layer's own security, falling back to a
    // code-table lookup before the layer has resolved one.
    if (!m_pDataLayer || m_pDataLayer->GetCode().IsEmpty()) return nullptr;
    if (CSecurity* s = m_pDataLayer->GetSecurity()) return s;
    return GetDataCenter()->FindSecurity(m_pDataLayer->GetCode());
}

void MultiKlineItemWnd::RecalcLayout() {
    TrainingKlineWnd::RecalcLayout();
    // The chart is pushed down only when the name is shown and the content is taller than the
    // strip; otherwise the base layout stands.
    if (!m_pDataLayer || m_pDataLayer->GetConcealment().name) return;
    auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr;
    if (!chart || m_rcContent.Height() <= kNameStrip) return;
    // The name strip above the chart.
    chart->m_rcChart.top = m_rcContent.top + kNameStrip;
    chart->m_rcOuter.top = chart->m_rcChart.top;
    chart->CalcRects();
}

void MultiKlineItemWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended || !dc) return;
    // Paints in layers: the base chart first, then the name strip over its top, then the mode
    // label, and, once revealed, the rise box.
    TrainingKlineWnd::DrawClient(dc);
    CommonVar* common = GetCommonVar();
    if (m_pDataLayer && !m_pDataLayer->GetConcealment().name) {
        CRect strip(m_rcContent.left, m_rcContent.top, m_rcContent.right, m_rcContent.top + kNameStrip);
        dc->FillSolidRect(&strip, common->GetColor(CommonColor::uniSmallTitle));
        if (CSecurity* s = Security()) {
            CFont* old = dc->SelectObject(common->GetFont(CommonVar::kFontSong14));
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(RGB(255, 255, 255));
            dc->DrawText(WithoutSpaces(s->GetName()), &strip, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc->SelectObject(old);
        }
    }
    auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr;
    if (!chart || chart->m_aPanes.empty()) return;
    const CRect pane = chart->m_aPanes.front()->Prop().m_rcPane;
    // The rise box is 102x46, inset 10 from the right and 12 from the top of the first pane; the
    // mode label sits 16 pixels high just below it.
    const CRect box(pane.right - 112, pane.top + 12, pane.right - 10, pane.top + 58);
    if (m_pDataLayer && !m_pDataLayer->GetCode().IsEmpty()) {
        // The prices' ex-rights mode under the rise: the rise is measured in it, so the
        // trader can check it against the closes the chart shows.
        CRect mode(box.left, box.bottom + 2, box.right, box.bottom + 18);
        CFont* old = dc->SelectObject(common->GetFont(CommonVar::kFontSong12));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(140, 183, 216));
        dc->DrawText(AdjustModeName(m_pDataLayer->GetAdjustMode()), &mode, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SelectObject(old);
    }
    if (!m_bRevealed) return;
    // The rise is in tenths of a percent. An unpriced window gives 0, which is not above 0 and so
    // draws green.
    const double rise = GetRise();
    {
        CGraphics g(dc);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.FillRectangle(Opaque(rise > 0 ? RGB(255, 0, 0) : RGB(35, 140, 0)), float(box.left), float(box.top),
                        float(box.Width()), float(box.Height()));
        g.DrawRectangle(Opaque(rise > 0 ? RGB(139, 0, 0) : RGB(0, 66, 0)), 1.0f, float(box.left), float(box.top),
                        float(box.Width()), float(box.Height()));
    }
    char text[48];
    // Tenths to percent: a rise of 123 prints as "12.30%".
    std::snprintf(text, sizeof text, "%.02f%%", rise / 10);
    CRect label = box;
    CFont* old = dc->SelectObject(common->GetFont(CommonVar::kFontSong16));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->DrawText(text, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

void MultiKlineItemWnd::TellBoard(CellEvent event) {
    // Only a board parent is told. SendMessage returns after the board has handled the event, with
    // the event in wParam and this cell's index in lParam.
    CWnd* parent = GetParent();
    if (!parent || !dynamic_cast<MultiTrainingKlineWnd*>(parent)) return;
    parent->SendMessage(UM_SELSTOCK_CELL, WPARAM(event), LPARAM(m_nIndex));
}

void MultiKlineItemWnd::OnElementLButtonUp(UINT flags, int x, int y) {
    TrainingKlineWnd::OnElementLButtonUp(flags, x, y);
    TellBoard(kReleased);
}

void MultiKlineItemWnd::OnElementMouseMove(UINT flags, int x, int y) {
    TrainingKlineWnd::OnElementMouseMove(flags, x, y);
    TellBoard(kMovedOver);
}

void MultiKlineItemWnd::OnElementMouseLeave() {
    TrainingKlineWnd::OnElementMouseLeave();
    TellBoard(kLeft);
}

void MultiKlineItemWnd::ShowCandidate(const CIndSecuCode& code) {
    // Showing a candidate hides the rise box and restores the 100-bar view before loading.
    m_bRevealed = 0;
    if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr) chart->SetVisibleCount(kCellVisibleBars);
    // The market is compared before the code. For the same security, detaching and attaching keep
    // the layer's window, because its window code still matches, so the same future is hidden
    // again; a different code goes through SetSecurity and gets a new window.
    if (m_pDataLayer && code.m_nMarket == m_pDataLayer->GetCode().m_nMarket &&
        CompareSecuCode(code, m_pDataLayer->GetCode()) == 0) {
        // The same security again: the same window, hidden again.
        DetachData();
        AttachData();
    } else {
        SetSecurity(code, nullptr);
    }
    Repaint(false);
}

void MultiKlineItemWnd::Clear() {
    m_bRevealed = 0;
    DetachData();
    // An empty code leaves the layer nothing to request; ResetLayers then clears what the chart
    // still holds.
    if (m_pDataLayer) m_pDataLayer->SetCode(CIndSecuCode());
    m_code = CIndSecuCode();
    ResetLayers();  // the overlay's reveal too
    Repaint(false);
}

void MultiKlineItemWnd::Reveal() {
    // The flag is set before the layer reveals, so the repaint that follows already draws the rise
    // box.
    m_bRevealed = 1;
    if (MultiItemKlinePicData* layer = Layer()) layer->RevealWindow();
    Repaint(true);
}

double MultiKlineItemWnd::GetRise() {
    // 0 when the layer is not a MultiItemKlinePicData, so such a cell draws and judges as
    // unpriced.
    MultiItemKlinePicData* layer = Layer();
    return layer ? layer->GetWindowRise() : 0;
}

// ---------------------------------------------------------------- the board

MultiTrainingKlineWnd::MultiTrainingKlineWnd() : m_pSelf(std::make_shared<MultiTrainingKlineWnd*>(this)) {
    SetTypeName("MultiTrainingKlineWnd");
}

// The box is nulled before the pending replies are cancelled, so a task already posted finds null
// and returns.
MultiTrainingKlineWnd::~MultiTrainingKlineWnd() {
    *m_pSelf = nullptr;
    if (CRequestChannel* channel = GetRequestChannel()) channel->CancelPending(OwnerTag(this));
    if (m_hWnd) DestroyWindow();
}

BOOL MultiTrainingKlineWnd::Create(CWnd* parent) {
    if (!CElementWnd::Create(parent)) return FALSE;
    // Every cell shares the board's owner and layout node; a cell that fails to create fails the
    // whole board.
    for (int i = 0; i < kCells; ++i) {
        auto cell = std::make_shared<MultiKlineItemWnd>(i);
        cell->m_pOwner = m_pOwner;
        cell->SetLayoutNode(m_pLayoutNode);
        if (!cell->Create(this)) return FALSE;
        m_cells[size_t(i)] = std::move(cell);
    }
    static const char* const kTexts[2] = {"选择", "提示"};
    for (int i = 0; i < 2; ++i) {
        auto b = std::make_unique<MyButton>();
        b->m_nType = MyButton::kPush;
        b->m_nDrawType = MyButton::kDrawCallback;
        b->m_fnDraw = DrawBoardButton;
        b->m_strText = kTexts[i];
        // The button ids follow kRevealId in text order, and the board's OnCommand acts only on
        // kRevealId and kJudgeId. The empty rectangle is replaced in RecalcLayout.
        b->m_nCommandId = int(kRevealId) + i;
        b->Create(kTexts[i], 0, CRect(0, 0, 0, 0), this, kRevealId + UINT(i));
        m_buttons[size_t(i)] = std::move(b);
    }
    return TRUE;
}

void MultiTrainingKlineWnd::SetLayoutNode(CLayoutManager* node) {
    CElementWnd::SetLayoutNode(node);
    for (auto& cell : m_cells)
        if (cell) cell->SetLayoutNode(node);
}

void MultiTrainingKlineWnd::RecalcLayout() {
    CElementWnd::RecalcLayout();
    const CRect& c = m_rcContent;
    // A 49-pixel strip on the right is kept for paging and buttons, and cells sit in three columns
    // with a 7-pixel margin. For content 649x410, a = 200 and b = 200, so cells start at
    // left+7/207/407 and top+7/207, each 193x193.
    const int a = (c.Width() - 49) / 3, b = (c.Height() - 10) / 2;
    for (int i = 0; i < kCells; ++i) {
        MultiKlineItemWnd* cell = m_cells[size_t(i)].get();
        if (cell && cell->m_hWnd)
            cell->MoveWindow(c.left + a * (i % 3) + 7, c.top + (i / 3) * b + 7, std::max(0, a - 7), std::max(0, b - 7));
    }
    // The right strip is laid out top-down in fixed offsets: paging panel 139..272 with the
    // previous arrow at 179..192 and the next arrow at 236..249, reveal button at 277..373, judge
    // button at 379..401.
    if (m_buttons[0] && m_buttons[0]->m_hWnd) m_buttons[0]->MoveWindow(c.right - 47, c.top + 277, 46, 96);
    if (m_buttons[1] && m_buttons[1]->m_hWnd) m_buttons[1]->MoveWindow(c.right - 47, c.top + 379, 46, 22);
    m_rcPrev = CRect(c.right - 36, c.top + 179, c.right - 14, c.top + 192);
    m_rcNext = CRect(c.right - 36, c.top + 236, c.right - 14, c.top + 249);
}

void MultiTrainingKlineWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended || !dc) return;
    CommonVar* common = GetCommonVar();
    dc->FillSolidRect(&m_rcClient, kBackground);
    const COLORREF line = common->GetColor(CommonColor::uniPic_GridLine);
    for (int i = 0; i < kCells; ++i) {
        MultiKlineItemWnd* cell = m_cells[size_t(i)].get();
        if (!cell || !cell->m_hWnd) continue;
        CRect frame;
        cell->GetWindowRect(&frame);
        ScreenToClient(&frame);
        // The frame is drawn one pixel outside each cell's window, on the board's own surface.
        frame.InflateRect(1, 1);
        // The selected and the hovered cell both get kChosenFrame; the rest get the grid line
        // colour.
        CBrush brush(i == m_board.Selected() || i == m_board.Hovered() ? kChosenFrame : line);
        dc->FrameRect(&frame, &brush);
    }
    const CRect& c = m_rcContent;
    dc->FillSolidRect(CRect(c.right - 49, c.top + 139, c.right, c.top + 272), kPagingPanel);
    FillCallout(dc, m_rcPrev, 0);
    FillCallout(dc, m_rcNext, 1);
}

void MultiTrainingKlineWnd::RedrawFrames() {
    if (!m_hWnd) return;
    // Invalidating without erase and then UpdateWindow repaints the frames at once, without
    // waiting for the message queue.
    Invalidate(FALSE);
    UpdateWindow();
}

LRESULT MultiTrainingKlineWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The cells' notification is taken here, before the base procedure sees it.
    if (msg == UM_SELSTOCK_CELL) {
        OnCellNotify(int(wParam), int(lParam));
        return 0;
    }
    return CElementWnd::WindowProc(msg, wParam, lParam);
}

void MultiTrainingKlineWnd::OnCellNotify(int event, int cell) {
    // The model returns whether the selection or hover changed, so mouse moves within one cell
    // cause no repaint.
    bool changed = false;
    switch (event) {
        case MultiKlineItemWnd::kReleased: changed = m_board.Select(cell); break;
        case MultiKlineItemWnd::kMovedOver: changed = m_board.Hover(cell); break;
        case MultiKlineItemWnd::kLeft: changed = m_board.Leave(); break;
        default: break;
    }
    if (changed) RedrawFrames();
}

BOOL MultiTrainingKlineWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The command id is the low word of wParam.
    const UINT id = LOWORD(wParam);
    if (id == kRevealId || id == kJudgeId) {
        OnBoardCommand(id);
        return TRUE;
    }
    return CElementWnd::OnCommand(wParam, lParam);
}

void MultiTrainingKlineWnd::Tell(const char* text) {
    ::MessageBox(nullptr, text, "提示", MB_OK | MB_ICONINFORMATION);
}

void MultiTrainingKlineWnd::OnBoardCommand(UINT id) {
    if (id == kRevealId) {
        // An empty refusal from the model means the reveal is allowed; any other text is shown and
        // nothing is revealed.
        const std::string refusal = m_board.Reveal();
        if (!refusal.empty()) {
            Tell(refusal.c_str());
            return;
        }
        for (int i = 0; i < m_board.ShownCells(); ++i) m_cells[size_t(i)]->Reveal();
        RedrawFrames();
        return;
    }
    if (id != kJudgeId) return;
    const std::string refusal = m_board.CanJudge();
    if (!refusal.empty()) {
        Tell(refusal.c_str());
        return;
    }
    // Once CanJudge returns empty, the selected index is taken to address a cell.
    MultiKlineItemWnd& cell = *m_cells[size_t(m_board.Selected())];
    CDlgSelStockTip dialog(this);
    dialog.m_fRise = cell.GetRise();
    // The pass uses the same tenths-of-a-percent rise against the set-up page's riseTenths.
    dialog.m_bPassed = SelStockBoard::Passes(dialog.m_fRise, GetSelStockSettings().riseTenths) ? 1 : 0;
    if (CSecurity* s = cell.Security()) {
        dialog.m_strName = s->GetName();
        dialog.m_strCode = s->GetCode().m_strCode;
    }
    // When set, m_showVerdict receives the filled dialog instead of DoModal running.
    if (m_showVerdict)
        m_showVerdict(dialog);
    else
        dialog.DoModal();
}

void MultiTrainingKlineWnd::OnElementLButtonUp(UINT, int x, int y) {
    const CPoint pt(x, y);
    // PreviousPage and NextPage move the local copy of the offset and report whether it moved.
    // Only then is it stored and the page requested, so a click outside the arrows or past the
    // last page does nothing.
    int16_t offset = m_board.Offset();
    bool moved = false;
    if (m_rcPrev.PtInRect(pt))
        moved = m_board.PreviousPage(offset);
    else if (m_rcNext.PtInRect(pt))
        moved = m_board.NextPage(offset);
    if (!moved) return;
    m_board.SetOffset(offset);
    RequestCandidates();
}

bool MultiTrainingKlineWnd::RequestCandidates() {
    // Returns false when no channel is connected or the head cannot be written; true means only
    // that the request was sent.
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel) return false;
    wire::CandidatesRequest request;
    // A negative offset is sent as page 0.
    request.offset = uint16_t(std::max<int16_t>(0, m_board.Offset()));
    request.pageSize = uint16_t(kCells);
    CBuffer message;
    // Room for the head is reserved before the body is encoded, and the head is then written into
    // it.
    CDataHead::ReservePlaceholder(message);
    request.Encode(message);
    CDataHead head = CDataHead::NewRequest();
    if (!head.WriteToBuffer(message, wire::kCandidates)) return false;
    std::weak_ptr<MultiTrainingKlineWnd*> weak = m_pSelf;
    const uint64_t generation = m_nGeneration;
    // The body is decoded inside the channel callback, but the board is touched only in the posted
    // task. That task drops the reply if the board is gone or a DetachData has bumped the
    // generation since the request.
    channel->RegisterReply(head.m_nSerial, OwnerTag(this), [weak, generation](const CDataHead&, CBuffer& body) {
        auto reply = std::make_shared<wire::CandidatesReply>();
        try {
            reply->Decode(body);
        } catch (const CParseError&) {
            return true;  // nothing usable will follow for this serial
        }
        platform::PostTask([weak, generation, reply] {
            auto self = weak.lock();
            if (!self || !*self || (*self)->m_nGeneration != generation) return;
            (*self)->OnCandidates(*reply);
        });
        return true;
    });
    channel->Send(message.GetData(), message.GetLength());
    return true;
}

void MultiTrainingKlineWnd::OnCandidates(const wire::CandidatesReply& reply) {
    // A candidate the code table lacks has no series to fetch: its cell would wait for
    // ever. It is left out of the page, and said in the log.
    std::vector<CIndSecuCode> refused;
    // Only codes the data center can resolve go on the page; the rest come back in refused.
    const bool changed = m_board.ApplyCandidates(
        reply, [](const CIndSecuCode& code) { return GetDataCenter()->FindSecurity(code) != nullptr; },
        &refused);
    for (const CIndSecuCode& code : refused)
        GetAppLog().WriteLog("stock-selection candidate refused: market %d, code %s is not in the code table",
                             code.m_nMarket, QuoteForLog(code.m_strCode).c_str());
    if (!changed) return;
    for (int i = 0; i < kCells; ++i) {
        MultiKlineItemWnd& cell = *m_cells[size_t(i)];
        // Cells past the shown count are cleared, so a short page leaves none showing a stale
        // candidate.
        if (i < m_board.ShownCells())
            cell.ShowCandidate(m_board.CellSecurity(i));
        else
            cell.Clear();
    }
    RedrawFrames();
}

void MultiTrainingKlineWnd::AttachData() {
    // With no candidates held, a page is requested and the cells are filled when it arrives.
    if (m_board.Candidates().empty()) {
        RequestCandidates();
        return;
    }
    for (int i = 0; i < m_board.ShownCells(); ++i) m_cells[size_t(i)]->ShowCandidate(m_board.CellSecurity(i));
    // Rehide runs after the cells are shown again, so the model also treats the windows as hidden.
    m_board.Rehide();
    RedrawFrames();
}

void MultiTrainingKlineWnd::DetachData() {
    // Bumping the generation makes any reply already on its way drop itself, while CancelPending
    // drops those not yet answered.
    ++m_nGeneration;
    if (CRequestChannel* channel = GetRequestChannel()) channel->CancelPending(OwnerTag(this));
    for (auto& cell : m_cells)
        if (cell) cell->DetachData();
}

int MultiTrainingKlineWnd::LoadFromXml(const tinyxml2::XMLElement* element) {
    CElementWnd::LoadFromXml(element);
    // The TrainingKline child element configures every cell alike; the result is -1 whatever the
    // XML holds.
    if (const tinyxml2::XMLElement* node = element ? element->FirstChildElement("TrainingKline") : nullptr)
        for (auto& cell : m_cells)
            if (cell) cell->LoadFromXml(node);
    return -1;
}

void MultiTrainingKlineWnd::OnDestroying() {
    // The cells are told first, then the two buttons still holding windows are destroyed.
    for (auto& cell : m_cells)
        if (cell) cell->OnDestroying();
    for (auto& b : m_buttons)
        if (b && b->m_hWnd) b->DestroyWindow();
}

void RegisterSelStockBoardTypes() {
    // Both types are registered by name so layout files can create them.
    RegisterElementType("MultiTrainingKlineWnd", [] { return std::make_unique<MultiTrainingKlineWnd>(); });
    RegisterElementType("MultiKlineItemWnd", [] { return std::make_unique<MultiKlineItemWnd>(); });
}

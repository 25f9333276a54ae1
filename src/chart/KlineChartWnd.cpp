/*
 * Hosts a chart window built from a data layer and three overlays in fixed slots: drawing tools in
 * slot 0, the chart in slot 1 and hover labels in slot 2. Create builds the two child bars, then
 * the data layer, then the overlays, and the chart overlay gets raw pointers and hooks back to
 * both the window and the layer. Mouse, key, command and user messages go through Dispatch to the
 * overlays first and fall back to CElementWnd when none claims them; SavedStateWatch compares the
 * serialized XML before and after a user action to mark the workspace layout changed. Changing the
 * period, adjust mode or security closes the intraday popup, hides the labels, resets every layer,
 * reloads the drawing tools and requests data again. CBlockPicCur reuses all of this for one day's
 * intraday data with two fixed panes.
 */
#include "chart/KlineChartWnd.h"

#include <tinyxml2.h>

#include <algorithm>
#include <optional>

#include "chart/ChartActions.h"
#include "chart/ChartElementBar.h"
#include "chart/ChartPic.h"
#include "chart/DlgCurPic.h"
#include "chart/DlgValueBar.h"
#include "chart/TipPopups.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementHost.h"

namespace chart {

namespace {

// A function-local static, so the factory exists on first use and stays empty until
// SetDrawToolOverlayFactory fills it.
DrawToolOverlayFactory& ToolFactory() {
    static DrawToolOverlayFactory factory;
    return factory;
}

}  // namespace

// Only overlays created after this call use the new factory; windows already created keep the tool
// overlay they have.
void SetDrawToolOverlayFactory(DrawToolOverlayFactory factory) { ToolFactory() = std::move(factory); }

}  // namespace chart

using namespace chart;

CKlineChartWnd::CKlineChartWnd() {
    SetTypeName("CKlineChartWnd");
    m_nElementBarKind = 1;  // the title bar with periods, settings and modes
}

CKlineChartWnd::~CKlineChartWnd() {
    // The layer lets go of its series first: a reply arriving on the network thread
    // meanwhile would read the window's handle while DestroyWindow clears it. Once detached,
    // no callback of the layer runs or is running.
    if (m_pDataLayer) m_pDataLayer->Detach();
    if (m_hWnd) DestroyWindow();
    // The overlays and panes point back at the window and the layer; they go first.
    for (auto& overlay : m_aOverlays)
        if (auto chart = std::dynamic_pointer_cast<ChartOverlay>(overlay)) {
            chart->m_paneDrawHook = nullptr;
            chart->m_pWindow = nullptr;
            chart->m_aPanes.clear();
        }
    m_aOverlays.clear();
    m_pDataLayer.reset();
}

// ---- factories ----

void CKlineChartWnd::CreateDataLayer() {
    // Every new chart starts on kDay with period 1; LoadFromXml and SetPeriod change this later.
    m_pDataLayer = std::make_shared<PicDataLayer>(this);
    m_pDataLayer->SetDataType(PicDataLayer::kDay, 1);
}

// The factory's overlay is used only when a factory is set and it returns non-null; otherwise a
// plain DrawToolOverlay. It writes slot 0, so CreateOverlays must have sized m_aOverlays first.
void CKlineChartWnd::CreateDrawToolOverlay() {
    std::shared_ptr<DrawToolOverlay> tools;
    if (ToolFactory()) tools = ToolFactory()(this);
    if (!tools) tools = std::make_shared<DrawToolOverlay>(this);
    m_aOverlays[0] = tools;
}

// Slot 1; CBlockPicCur overrides this to set its own axis flags.
void CKlineChartWnd::CreateChartOverlay() { m_aOverlays[1] = std::make_shared<ChartOverlay>(this); }

void CKlineChartWnd::CreateTipOverlay() { m_aOverlays[2] = std::make_shared<PicTipOverlay>(this); }

// at() throws when fewer than two slots exist; a slot 1 overlay of another type gives null.
std::shared_ptr<ChartOverlay> CKlineChartWnd::GetChartOverlayPtr() {
    return std::dynamic_pointer_cast<ChartOverlay>(m_aOverlays.at(1));
}

std::shared_ptr<PicDataLayer> CKlineChartWnd::GetDataLayer() { return m_pDataLayer; }

std::shared_ptr<DrawToolOverlay> CKlineChartWnd::GetDrawToolOverlay() {
    return std::dynamic_pointer_cast<DrawToolOverlay>(m_aOverlays.at(0));
}

// Returns slot 2 as stored, with no type check, unlike TipOverlay.
std::shared_ptr<PicOverlay> CKlineChartWnd::GetTipOverlay() { return m_aOverlays.at(2); }

// Checks the slot count first, so this gives null before CreateOverlays instead of throwing.
std::shared_ptr<IChartOverlay> CKlineChartWnd::GetChartOverlay() {
    if (m_aOverlays.size() < 2) return nullptr;
    return std::dynamic_pointer_cast<ChartOverlay>(m_aOverlays[1]);
}

// mode is left untouched when slot 0 is empty and set to 0 when slot 0 holds another type; the
// return value says whether mode is meaningful.
bool CKlineChartWnd::GetDrawToolMode(uint16_t& mode) {
    if (m_aOverlays.empty() || !m_aOverlays[0]) return false;
    auto tools = std::dynamic_pointer_cast<DrawToolOverlay>(m_aOverlays[0]);
    mode = tools ? tools->GetMode() : 0;
    return tools != nullptr;
}

void CKlineChartWnd::CreateOverlays() {
    // Fixes three empty slots before the virtual Create functions fill them by index.
    m_aOverlays.assign(3, nullptr);
    CreateDrawToolOverlay();
    CreateChartOverlay();
    CreateTipOverlay();
    if (auto chart = GetChartOverlayPtr()) {
        // A raw pointer, so the data layer must already exist and must outlive the overlay; the
        // destructor releases the layer last.
        chart->SetDataLayer(m_pDataLayer.get());
        chart->m_pWindow = this;
        // The hook looks up slot 0 on each call, so a replaced tool overlay is the one drawn. The
        // lambdas capture this, which is why the destructor clears them.
        chart->m_paneDrawHook = [this](CDC* dc, const std::string& name) {
            if (m_aOverlays.empty()) return;
            if (auto tools = std::dynamic_pointer_cast<DrawToolOverlay>(m_aOverlays[0]))
                tools->DrawPane(dc, name);
        };
        chart->m_isCurrentChart = [this] {
            return GetCommonVar()->GetCurrentElement() == this;
        };
        // Non-empty only in the "trend" workspace, with a security present and the name not
        // concealed.
        chart->m_trendName = [this]() -> std::string {
            if (GetWorkspaceKey() != "trend" || !m_pDataLayer || m_pDataLayer->GetConcealment().name) return {};
            CSecurity* s = m_pDataLayer->GetSecurity();
            return s ? s->GetName() : std::string();
        };
    }
    // Actions are created only after every slot is filled and the hooks are set.
    for (auto& overlay : m_aOverlays)
        if (overlay) overlay->CreateActions();
}

// ---- window ----

BOOL CKlineChartWnd::Create(CWnd* parent) {
    // The bars need the parent's handle, so the base window must be created first.
    if (!CElementWnd::Create(parent)) return FALSE;
    for (CElementBarMenu* bar : {static_cast<CElementBarMenu*>(&m_drawToolBar),
                                 static_cast<CElementBarMenu*>(&m_indicatorBar)}) {
        bar->m_pOwnerElement = this;
        // A zero rect: RecalcLayout gives the bars their real places.
        bar->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, (UINT)-1);
    }
    m_indicatorBar.m_nPosition = 3;
    // This height matches the 24 pixels RecalcLayout takes from the bottom for this bar.
    m_indicatorBar.m_nHeight = 24;
    // The layer comes before the overlays, because CreateOverlays hands its pointer to the chart
    // overlay.
    CreateDataLayer();
    CreateOverlays();
    return TRUE;
}

void CKlineChartWnd::AddDefaultPanes() {
    auto chart = GetChartOverlayPtr();
    // Runs only on a chart with no panes, so panes loaded from a layout are kept.
    if (!chart || !chart->m_aPanes.empty()) return;
    ChartPic* main = chart->AddMainPane();
    main->Prop().BindIndicatorByName("MA");
    chart->m_flags.drawMA = true;
    for (const char* name : {"VOL", "MACD"}) chart->AddPane()->Prop().BindIndicatorByName(name);
    // Each pane takes the chart's data type and period, so its indicator computes on the current
    // bars.
    for (const auto& pane : chart->m_aPanes) {
        pane->Prop().ResetSecurity();
        pane->Prop().SetIndicatorPeriod(chart->GetDataType(), chart->GetPeriod());
    }
    // Index 0 is the main pane added first.
    chart->m_nSelectedPane = 0;
}

void CKlineChartWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended || !dc) return;
    // The whole client area is cleared before the chart paints over it.
    dc->FillSolidRect(&m_rcClient, GetCommonVar()->Colors()[CommonColor::uniBackGround]);
    // Labels asked for while the chart paints are shown once, when it is done.
    auto tip = TipOverlay();
    // Labels are held back from here until EndChartChange, after FollowChart has placed them on
    // the new picture.
    if (tip) tip->BeginChartChange();
    if (m_aOverlays.size() > 1)
        if (auto chart = GetChartOverlayPtr()) chart->Paint(dc);
    if (tip) {
        tip->FollowChart(dc);
        tip->EndChartChange();
    }
}

void CKlineChartWnd::RecalcLayout() {
    // The title bar cannot show without the picture menu bar.
    if (!m_bShowPicMenuBar) m_bShowTitleBar = 0;
    m_elementBar.m_bShow = m_bShowTitleBar;
    CElementWnd::RecalcLayout();
    // Content is carved from the top and bottom: for example, a 600-pixel-high content area with
    // both bars shown leaves 600 - 26 - 24 = 550 for the chart.
    CRect rc = m_rcContent;
    if (m_drawToolBar.m_hWnd) {
        if (m_bShowTitleBar && m_bDrawLineMode) {
            m_drawToolBar.Layout(rc.Width());
            m_drawToolBar.MoveWindow(rc.left, rc.top, rc.Width(), 26);
            rc.top += 26;
        } else {
            // A hidden bar is moved to zero size instead of being hidden.
            m_drawToolBar.MoveWindow(0, 0, 0, 0);
        }
    }
    if (m_indicatorBar.m_hWnd) {
        if (m_bShowBarInd) {
            m_indicatorBar.Layout(rc.Width());
            m_indicatorBar.MoveWindow(rc.left, rc.bottom - 24, rc.Width(), 24);
            rc.bottom -= 24;
        } else {
            m_indicatorBar.MoveWindow(0, 0, 0, 0);
        }
    }
    // Nothing is left for the chart, or the chart overlay is not there yet.
    if (rc.IsRectEmpty() || m_aOverlays.size() < 2) return;
    if (auto chart = GetChartOverlayPtr()) {
        chart->m_rcChart = rc;
        chart->m_rcOuter = rc;
        chart->CalcRects();
        // The panes are laid out again only while there is no visible bar range yet; otherwise
        // CalcRects alone resizes them.
        if (chart->GetEndIndex() <= chart->GetStartIndex()) {
            chart->Layout();
            chart->RecalcPanes();
        }
    }
}

// Around a user action: when what the chart keeps in the layout file changed (a pane added
// or removed, another indicator, period, style, the drawing-tool bar), the workspace's
// layout is marked changed. Only the outermost action compares.
class CKlineChartWnd::SavedStateWatch {
public:
    // Only the watch built at depth 0 snapshots, so nested actions (a wheel turned into a key
    // press, for example) compare once. There is no snapshot without a host.
    explicit SavedStateWatch(CKlineChartWnd& wnd) : m_wnd(wnd), m_outer(wnd.m_nWatchDepth++ == 0) {
        if (m_outer && wnd.GetHost()) m_before = wnd.SavedState();
    }
    ~SavedStateWatch() {
        // The depth always drops, even for inner watches, so it returns to 0 after the outer
        // action.
        --m_wnd.m_nWatchDepth;
        // Skipped after the window lost its handle, since SavedState then would describe a
        // destroyed window.
        if (!m_outer || !m_wnd.m_hWnd) return;
        CElementHost* host = m_wnd.GetHost();
        if (host && m_wnd.SavedState() != m_before) host->SetLayoutModified();
    }
    SavedStateWatch(const SavedStateWatch&) = delete;
    SavedStateWatch& operator=(const SavedStateWatch&) = delete;

private:
    CKlineChartWnd& m_wnd;
    bool m_outer;
    std::string m_before;
};

// Serializes through SaveToXml into a "Window" element and prints it compact, so two states
// compare as exact strings.
std::string CKlineChartWnd::SavedState() {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* e = doc.NewElement("Window");
    doc.InsertEndChild(e);
    SaveToXml(e);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

bool CKlineChartWnd::Dispatch(int type, OverlayMsgArgs& args) {
    // Actions may destroy nothing but may replace overlays; hold them for the call.
    const std::vector<std::shared_ptr<PicOverlay>> overlays = m_aOverlays;
    // The hover labels come off while the actions draw in place (the crosshair is XORed)
    // and go back on top afterwards.
    auto tip = TipOverlay();
    if (tip) tip->BeginChartChange();
    // True when an overlay claimed the message; the callers then skip their own handling.
    const bool claimed = DispatchOverlayMessage(overlays, type, args);
    if (tip) tip->EndChartChange();
    return claimed;
}

namespace {
// Fills only the mouse fields; the others keep their defaults.
OverlayMsgArgs Mouse(UINT flags, int x, int y) {
    OverlayMsgArgs a;
    a.flags = static_cast<int>(flags);
    a.x = x;
    a.y = y;
    return a;
}
}  // namespace

// Press and move go without a SavedStateWatch; only the actions that finish something (release,
// double click, keys, typed text, commands, button releases) compare saved state.
void CKlineChartWnd::OnElementLButtonDown(UINT flags, int x, int y) {
    OverlayMsgArgs a = Mouse(flags, x, y);
    Dispatch(kMsgLButtonDown, a);
}

void CKlineChartWnd::OnElementLButtonDblClk(UINT flags, int x, int y) {
    SavedStateWatch watch(*this);
    OverlayMsgArgs a = Mouse(flags, x, y);
    Dispatch(kMsgLButtonDblClk, a);
}

void CKlineChartWnd::OnElementLButtonUp(UINT flags, int x, int y) {
    SavedStateWatch watch(*this);
    OverlayMsgArgs a = Mouse(flags, x, y);
    Dispatch(kMsgLButtonUp, a);
}

void CKlineChartWnd::OnElementMouseMove(UINT flags, int x, int y) {
    OverlayMsgArgs a = Mouse(flags, x, y);
    Dispatch(kMsgMouseMove, a);
    // m_nHoverTimer is -1 while no timer runs; the 200 ms timer starts only when the chart overlay
    // sets bit 0 of m_nHoverFlags, and WindowProc clears that bit when it fires.
    if (m_nHoverTimer < 0 && m_hWnd) {
        auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr;
        if (chart && (chart->m_nHoverFlags & 1)) {
            SetTimer(kHoverTimerId, 200);
            m_nHoverTimer = static_cast<int>(kHoverTimerId);
        }
    }
}

void CKlineChartWnd::OnElementMouseHover() {
    // The previous current element is kept to repaint only when this chart just became current.
    CElementWnd* before = GetCommonVar()->GetCurrentElement();
    GetCommonVar()->SetCurrentElement(this);
    OverlayMsgArgs a;
    Dispatch(kMsgMouseHover, a);
    if (before != this && m_hWnd) Repaint(true);
}

void CKlineChartWnd::OnElementMouseLeave() {
    CElementWnd::OnElementMouseLeave();
    OverlayMsgArgs a;
    Dispatch(kMsgMouseLeave, a);
    // The timer is killed only if running, but the marker is reset to -1 either way.
    if (m_nHoverTimer >= 0 && m_hWnd) KillTimer(static_cast<UINT_PTR>(m_nHoverTimer));
    m_nHoverTimer = -1;
    if (auto tip = TipOverlay()) tip->HideLabels();
    if (m_hWnd) Repaint(true);
}

int CKlineChartWnd::OnElementRButtonUp(UINT flags, int x, int y) {
    SavedStateWatch watch(*this);
    // claimed by an overlay: a drawing tool ended, or a pane's own menu
    OverlayMsgArgs a = Mouse(flags, x, y);
    return Dispatch(kMsgRButtonUp, a) ? 1 : 0;
}

int CKlineChartWnd::OnElementMouseWheel(UINT flags, int delta, int x, int y) {
    // A zero delta does nothing; the key path brings its own SavedStateWatch.
    if (delta == 0) return 0;
    // The wheel zooms like the Up and Down keys: forward zooms in.
    return OnElementKeyDown(delta > 0 ? 0x26 : 0x28, 1, 0) ? 1 : 0;
}

int CKlineChartWnd::OnTypedText(int kind, const std::string& text) {
    SavedStateWatch watch(*this);
    // With no overlays the base handles the text directly.
    if (m_aOverlays.empty()) return CElementWnd::OnTypedText(kind, text);
    OverlayMsgArgs a;
    a.value = kind;
    a.SetText(text);
    if (Dispatch(kMsgTypedText, a)) return static_cast<int>(a.result);
    return CElementWnd::OnTypedText(kind, text);
}

int CKlineChartWnd::OnElementKeyDown(UINT key, UINT count, UINT flags) {
    // The intraday popup shows without the keyboard: Escape on the chart that opened it is
    // its Escape, before the cursor's.
    if (key == VK_ESCAPE && CloseIntradayPicture()) return 1;
    SavedStateWatch watch(*this);
    OverlayMsgArgs a;
    a.key = static_cast<int>(key);
    // A repeat count of 0 is raised to 1.
    a.count = std::max<int>(1, static_cast<int>(count));
    // GetKeyState is negative while the key is held down.
    a.modifiers = (GetKeyState(VK_CONTROL) < 0 ? kModCtrl : 0) | (GetKeyState(VK_MENU) < 0 ? kModAlt : 0) |
                  (GetKeyState(VK_SHIFT) < 0 ? kModShift : 0);
    if (Dispatch(kMsgKeyDown, a)) return static_cast<int>(a.result);
    return CElementWnd::OnElementKeyDown(key, count, flags);
}

int CKlineChartWnd::OnLayoutCommand(UINT id, UINT code) {
    SavedStateWatch watch(*this);
    OverlayMsgArgs a;
    a.commandId = static_cast<int>(id);
    a.commandArg = static_cast<int>(code);
    if (Dispatch(kMsgCommand, a)) return static_cast<int>(a.result);
    // Reached only when no overlay claimed the command; draw-line mode makes RecalcLayout show the
    // drawing-tool bar, provided the title bar shows.
    if (id == static_cast<UINT>(kCmdDrawLine)) {
        m_bDrawLineMode = 1;
        RecalcLayout();
        Repaint(true);
        return 1;
    }
    return CElementWnd::OnLayoutCommand(id, code);
}

// A state query changes nothing, so no watch is built.
int CKlineChartWnd::OnUpdateLayoutCommand(CCmdUI* cmdUI) {
    OverlayMsgArgs a;
    a.cmdUI = cmdUI;
    if (Dispatch(kMsgUpdateCommand, a)) return static_cast<int>(a.result);
    return CElementWnd::OnUpdateLayoutCommand(cmdUI);
}

LRESULT CKlineChartWnd::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A button of the bars let go (an indicator's pane removed, the drawing-tool bar closed).
    std::optional<SavedStateWatch> watch;
    if (msg == kMsgButtonReleased) watch.emplace(*this);
    OverlayMsgArgs a;
    a.message = msg;
    a.wParam = wParam;
    a.lParam = lParam;
    if (Dispatch(kMsgUserMessage, a)) return static_cast<LRESULT>(a.result);
    // An unclaimed release of the draw-line button leaves draw-line mode, resets the eraser item
    // and gives the bar's space back to the chart.
    if (msg == kMsgButtonReleased && wParam == static_cast<WPARAM>(kCmdDrawLine)) {
        m_bDrawLineMode = 0;
        m_drawToolBar.ResetItem(chart::kCmdEraser);
        RecalcLayout();
        Repaint(true);
        return 0;
    }
    return CElementWnd::OnUserMessage(msg, wParam, lParam);
}

LRESULT CKlineChartWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        // The hover timer fires once: it is killed, its marker reset and the hover bit cleared
        // before an invalidate without erasing.
        if (wParam == kHoverTimerId) {
            KillTimer(kHoverTimerId);
            m_nHoverTimer = -1;
            if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr) chart->m_nHoverFlags &= ~1;
            Invalidate(FALSE);
        }
        break;
    case kMsgCommandState: {
        // The overlays answer first through OnUserMessage; any non-zero answer wins.
        const LRESULT r = OnUserMessage(msg, wParam, lParam);
        if (r) return r;
        // For the draw-line command the answer depends on draw-line mode; other commands go to
        // QueryCommandState.
        if (wParam == static_cast<WPARAM>(kCmdDrawLine)) return m_bDrawLineMode ? 3 : 1;
        return QueryCommandState(static_cast<UINT>(wParam));
    }
    case kMsgButtonReleased:
        // Button releases go only through OnUserMessage and never reach the base WindowProc.
        return OnUserMessage(msg, wParam, lParam);
    default:
        break;
    }
    return CElementWnd::WindowProc(msg, wParam, lParam);
}

void CKlineChartWnd::OnDestroying() {
    // The layer lets go of its series while the window still has its handle: a reply
    // arriving on the network thread reads the handle to post its notice, which the end of
    // DestroyWindow clears. Once detached, no callback of the layer runs or is running. (A
    // window made again is given its data again, as every new chart is.)
    if (m_pDataLayer) m_pDataLayer->Detach();
    if (m_drawToolBar.m_hWnd) m_drawToolBar.DestroyWindow();
    if (m_indicatorBar.m_hWnd) m_indicatorBar.DestroyWindow();
    // The shared state drops its pointers to this window.
    GetCommonVar()->ForgetElement(this);
    // The popups that follow this chart let go of it.
    if (CDlgValueBar* panel = GetValueBar(false)) panel->OnChartWndClosing(this);
    // The multi tip is hidden only when this window owns it.
    if (CTipMulti* tip = GetTipMulti(false); tip && tip->m_pOwner == this) tip->ShowTip(nullptr, false, false);
    // The popup stays open but no longer points at this window.
    if (CDlgCurPic* popup = GetIntradayPopup(false); popup && popup->m_pSource == this) popup->m_pSource = nullptr;
}

// Null with fewer than three slots or when slot 2 is not a PicTipOverlay.
std::shared_ptr<PicTipOverlay> CKlineChartWnd::TipOverlay() const {
    return m_aOverlays.size() > 2 ? std::dynamic_pointer_cast<PicTipOverlay>(m_aOverlays[2]) : nullptr;
}

void CKlineChartWnd::RefreshTipAtCursor() {
    auto tip = TipOverlay();
    if (!tip || !m_hWnd) return;
    // In cursor mode the labels stand on the chart's cursor, which a zoom or a new bar moves
    // across the screen while the mouse stays: at the mouse they would name another bar than
    // the crosshair and the panel, with the cursor's close at the mouse's height.
    if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr;
        chart && chart->m_bCursorMode && chart->GetCursorIndex() >= 0) {
        tip->OnCursorMoved();
        return;
    }
    // Otherwise the labels follow the mouse, converted from screen to client coordinates.
    POINT pt{0, 0};
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    tip->UpdateTip(true, CPoint(pt));
}

bool CKlineChartWnd::CloseIntradayPicture() {
    CDlgCurPic* popup = GetIntradayPopup(false);
    // Closes only a visible popup that this chart opened; the result tells OnElementKeyDown
    // whether Escape was used.
    if (!popup || popup->m_pSource != this || !popup->IsWindowVisible()) return false;
    popup->DestroyWindow();
    return true;
}

void CKlineChartWnd::ShowIntradayPicture(const CIndSecuCode& code, uint32_t date, const CFloatDayItem& bar,
                                         double referencePrice) {
    // The popup is one named, dated day: a chart that keeps either hidden opens none.
    if (m_pDataLayer && m_pDataLayer->GetConcealment().Any()) return;
    // A linear scan over the loaded range for the bar with the same time; when none matches, the
    // popup is still shown with index -1.
    int32_t index = -1;
    if (m_pDataLayer)
        for (int32_t i = m_pDataLayer->GetBegin(); i < m_pDataLayer->GetEnd(); ++i)
            if (static_cast<int64_t>(m_pDataLayer->GetTime(i)) == bar.m_nTime) {
                index = i;
                break;
            }
    if (CDlgCurPic* popup = GetIntradayPopup(true))
        popup->ShowDay(this, index, static_cast<int32_t>(date), referencePrice, code, bar);
}

void CKlineChartWnd::OnDataChanged() {
    // Both bars are refilled for the new data before the chart is touched.
    if (m_bShowTitleBar) RecreateElementBar();
    m_drawToolBar.AddToolItems();
    m_drawToolBar.Relayout();
    if (m_bShowBarInd) {
        m_indicatorBar.AddIndicatorItems();
        m_indicatorBar.Relayout();
    }
    if (m_aOverlays.size() < 2) return;
    auto chart = GetChartOverlayPtr();
    if (!chart) return;
    // A chart loaded without panes gets the default MA, VOL and MACD set.
    if (chart->m_aPanes.empty()) AddDefaultPanes();
    chart->SetDataLayer(m_pDataLayer.get());
    chart->ClampSelectedPane();
    FitVisibleCountToDataType();
    // An independent block takes the shared period; SetPeriod returns early when it is already in
    // use.
    if (m_bIndependentBlock)
        SetPeriod(GetCommonVar()->m_nSharedDataType, GetCommonVar()->m_nSharedPeriod);
}

void CKlineChartWnd::OnDataNotify(WPARAM wParam, LPARAM lParam) {
    if (m_pDataLayer) m_pDataLayer->OnDataNotify(wParam, lParam);
}

void CKlineChartWnd::ResetSeries() {
    if (m_pDataLayer) m_pDataLayer->Reserve();
    // Pane results are resized after the layer reserves its series.
    if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr) chart->ResizePaneResults();
}

void CKlineChartWnd::Repaint(bool updateNow) {
    if (!m_hWnd) return;
    // Invalidated without erasing; DrawClient fills the background itself.
    Invalidate(FALSE);
    // The bars draw their pressed buttons from the chart's answers: a period, style or
    // indicator chosen from a list shows on its button with the chart's next paint.
    for (CWnd* bar : {static_cast<CWnd*>(&m_elementBar), static_cast<CWnd*>(&m_drawToolBar),
                      static_cast<CWnd*>(&m_indicatorBar)})
        if (bar->m_hWnd) bar->Invalidate(FALSE);
    // Only with updateNow is the paint forced before returning.
    if (updateNow) UpdateWindow();
}

void CKlineChartWnd::ResetLayers() {
    if (m_pDataLayer) m_pDataLayer->Reset();
    for (auto& overlay : m_aOverlays)
        if (overlay) overlay->Reset();
}

void CKlineChartWnd::SetPeriod(int16_t dataType, int16_t period) {
    // All three overlays and the layer are needed; the same data type and period is a no-op.
    if (m_aOverlays.size() < 3 || !m_aOverlays[0] || !m_aOverlays[1] || !m_pDataLayer) return;
    if (m_pDataLayer->GetDataType() == dataType && m_pDataLayer->GetPeriod() == period) return;
    auto chart = GetChartOverlayPtr();
    // The popup is a day of the bars going away.
    CloseIntradayPicture();
    m_pDataLayer->SetPeriod(dataType, period);
    m_pDataLayer->SetDataType(dataType, period);
    // Run after the layer has the new type, so the switch between intraday and K-line widths is
    // seen.
    FitVisibleCountToDataType();
    if (m_bIndependentBlock) {
        // An independent block publishes its period for others to take in OnDataChanged.
        GetCommonVar()->m_nSharedDataType = dataType;
        GetCommonVar()->m_nSharedPeriod = period;
    }
    chart->LayoutPanes();
    // The hover labels name a price and a date of the old picture: they come off, as for
    // a new security, until the pointer moves again.
    if (auto tip = TipOverlay()) tip->HideLabels();
    // Layers are reset before CalcRects and before the tools reload for the new bars.
    ResetLayers();
    chart->CalcRects();
    if (auto tools = GetDrawToolOverlay()) tools->LoadTools();
    // Data is requested only after every layer is reset, so the reply lands on empty series.
    m_pDataLayer->RequestData();
    RelayoutTitleBar();
    Repaint(false);
}

void CKlineChartWnd::RelayoutTitleBar() {
    if (!m_bShowTitleBar || !m_elementBar.m_hWnd) return;
    // Walks items until GetItem returns null, syncing every item but separators.
    for (int i = 0; auto item = m_elementBar.GetItem(i); ++i)
        if (!item->IsSeparator()) m_elementBar.SyncItemState(*item);
    m_elementBar.Relayout();
}

void CKlineChartWnd::FitVisibleCountToDataType() {
    auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr;
    if (!chart || !m_pDataLayer) return;
    // The intraday line spans one session day, a minute a slot, however many bars the
    // K-lines showed (a chart made from a layout starts with the K-line default); those
    // come back with the K-lines.
    if (m_pDataLayer->IsIntraday() && !m_bIntradayWidth) {
        m_nKlineVisibleCount = chart->GetVisibleCount();
        chart->SetVisibleCount(kIntradaySlots);
        m_bIntradayWidth = true;
    } else if (!m_pDataLayer->IsIntraday() && m_bIntradayWidth) {
        chart->SetVisibleCount(m_nKlineVisibleCount);
        m_bIntradayWidth = false;
    }
}

void CKlineChartWnd::SetRightsMode(uint8_t mode) {
    // The same adjust mode is a no-op; unlike SetPeriod, the intraday popup stays and CalcRects is
    // not called.
    if (m_aOverlays.size() < 3 || !m_pDataLayer || m_pDataLayer->GetAdjustMode() == mode) return;
    m_pDataLayer->SetAdjustMode(mode);
    GetChartOverlayPtr()->LayoutPanes();
    if (auto tip = TipOverlay()) tip->HideLabels();
    ResetLayers();
    if (auto tools = GetDrawToolOverlay()) tools->LoadTools();
    m_pDataLayer->RequestData();
    Repaint(false);
}

int CKlineChartWnd::SetSecurity(const CIndSecuCode& code, const CGroup* group) {
    // The same market and code returns 0 with nothing changed; every other path returns 1.
    if (m_pDataLayer && code.m_nMarket == m_pDataLayer->GetCode().m_nMarket &&
        CompareSecuCode(code, m_pDataLayer->GetCode()) == 0)
        return 0;
    CElementWnd::SetSecurity(code, group);
    CloseIntradayPicture();
    if (m_pDataLayer) m_pDataLayer->SetCode(code);
    RecreateElementBar();
    // Without all three overlays the code is set but no data is requested.
    if (m_aOverlays.size() < 3) return 1;
    if (auto tools = GetDrawToolOverlay()) tools->LoadTools();
    if (auto tip = TipOverlay()) tip->HideLabels();
    ResetLayers();
    if (m_pDataLayer) m_pDataLayer->RequestData();
    return 1;
}

void CKlineChartWnd::DetachData() {
    // AttachData is its pair: it requests data again for the layer's current code.
    if (m_pDataLayer) m_pDataLayer->Detach();
}

void CKlineChartWnd::AttachData() {
    if (m_pDataLayer) m_pDataLayer->RequestData();
}

void CKlineChartWnd::RecreateElementBar() {
    // With the menu bar off the title bar is cleared and turned off, so it shows nothing.
    if (!m_bShowPicMenuBar) {
        m_bShowTitleBar = 0;
        m_elementBar.RemoveAllItems();
        return;
    }
    CElementWnd::RecreateElementBar();
    m_bShowTitleBar = 1;
    chart::FillChartTitleBar(m_elementBar, GetDataCenter()->GetFreqPeriods());
    RelayoutTitleBar();
}

int CKlineChartWnd::LoadFromXml(const tinyxml2::XMLElement* element) {
    CElementWnd::LoadFromXml(element);
    if (!element) return -1;
    // Each missing attribute keeps the current value as its default.
    m_bShowPicMenuBar = element->IntAttribute("ShowPicMenuBar", m_bShowPicMenuBar);
    m_bIndependentBlock = element->IntAttribute("IndependentBlock", m_bIndependentBlock);
    m_bShowBarInd = element->IntAttribute("ShowBarInd", m_bShowBarInd);
    m_bDrawLineMode = element->IntAttribute("DrawLineMode", m_bDrawLineMode) != 0;
    if (const tinyxml2::XMLElement* data = element->FirstChildElement("DataLayer"); data && m_pDataLayer) {
        int type = data->IntAttribute("DataType", m_pDataLayer->GetDataType());
        int period = data->IntAttribute("Period", m_pDataLayer->GetPeriod());
        static const int kTypes[] = {2, 3, 4, 5, 13};
        // A type outside the list becomes 4, and the period is clamped to [-1, 1440]: for example,
        // type 7 with period 5000 loads as type 4 with period 1440.
        if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) type = 4;
        period = std::clamp(period, -1, 1440);
        m_pDataLayer->SetDataType(static_cast<int16_t>(type), static_cast<int16_t>(period));
        CIndSecuCode code = m_pDataLayer->GetCode();
        code.Read(data);
        m_pDataLayer->SetCode(code);
        // The window's own code is kept in step with the layer's.
        m_code = code;
    }
    if (const tinyxml2::XMLElement* node = element->FirstChildElement("ChartOverlay"))
        if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr) chart->LoadXml(node);
    // Applies the loaded state: bars, panes and visible count; both paths return -1.
    OnDataChanged();
    return -1;
}

void CKlineChartWnd::SaveToXml(tinyxml2::XMLElement* element) {
    CElementWnd::SaveToXml(element);
    if (!element) return;
    element->SetAttribute("ShowPicMenuBar", m_bShowPicMenuBar);
    // IndependentBlock is the layout file's to say; a saved window never writes it.
    element->SetAttribute("ShowBarInd", m_bShowBarInd);
    element->SetAttribute("DrawLineMode", m_bDrawLineMode);
    if (m_pDataLayer) {
        // Written as a child element that LoadFromXml reads back, including the code.
        tinyxml2::XMLElement* data = element->InsertNewChildElement("DataLayer");
        data->SetAttribute("DataType", static_cast<int>(m_pDataLayer->GetDataType()));
        data->SetAttribute("Period", static_cast<int>(m_pDataLayer->GetPeriod()));
        m_pDataLayer->GetCode().Write(data);
    }
    if (auto chart = m_aOverlays.size() > 1 ? GetChartOverlayPtr() : nullptr)
        chart->SaveXml(element->InsertNewChildElement("ChartOverlay"));
}

// ---- the intraday chart of one day ----

CBlockPicCur::CBlockPicCur() {
    // The single-day chart shows no title bar.
    SetTypeName("CBlockPicCur");
    m_bShowTitleBar = 0;
}

// A history intraday layer with no data type set here, unlike the base chart.
void CBlockPicCur::CreateDataLayer() {
    m_pDataLayer = std::make_shared<HistoryIntradayPicData>(this);
}

// Null when the layer is of another type.
HistoryIntradayPicData* CBlockPicCur::GetDayLayer() const {
    return dynamic_cast<HistoryIntradayPicData*>(m_pDataLayer.get());
}

void CBlockPicCur::CreateChartOverlay() {
    // Flags are set before the overlay enters slot 1, so CreateOverlays wires it like the base
    // chart.
    auto chart = std::make_shared<ChartOverlay>(this);
    chart->m_flags.showMaxMin = false;
    chart->m_flags.axeShowX = true;
    chart->m_flags.axeShowPer = true;
    chart->m_flags.axeShowRight = true;
    chart->m_flags.axeRight = false;
    m_aOverlays[1] = chart;
}

// Does not call the base: the bars are left alone and the panes are rebuilt from scratch on every
// data change.
void CBlockPicCur::OnDataChanged() {
    if (m_aOverlays.size() < 2) return;
    auto chart = GetChartOverlayPtr();
    if (!chart) return;
    chart->SetDataLayer(m_pDataLayer.get());
    // One slot per visible bar, fixed at 240 whatever the data holds.
    chart->SetVisibleCount(240);
    chart->m_aPanes.clear();
    ChartPic* main = chart->AddMainPane();
    // The main pane gets a height share of 500 and the volume pane 250.
    main->Prop().m_nHeightPer = 500;
    main->Prop().SetAxisType(kAxisNormal);
    ChartPic* volume = chart->AddPane();
    volume->Prop().m_nHeightPer = 250;
    volume->Prop().m_bVolumePane = 1;
    for (const auto& pane : chart->m_aPanes) {
        pane->Prop().m_bShowTitle = 1;
        pane->Prop().ResetSecurity();
        pane->Prop().CalcRange();
    }
    // The count is stored after the two panes are in place.
    chart->m_nPaneCount = chart->GetPaneCount();
    chart->ClampSelectedPane();
    chart->FitAxisWidth();
}

int CBlockPicCur::SetSecurity(const CIndSecuCode& code, const CGroup* group) {
    // The main pane's indicator binding is cleared even when the base returns 0 for an unchanged
    // security.
    const int r = CKlineChartWnd::SetSecurity(code, group);
    if (m_aOverlays.size() > 1)
        if (auto chart = GetChartOverlayPtr(); chart && !chart->m_aPanes.empty())
            chart->m_aPanes.front()->Prop().BindIndicatorByName("");
    return r;
}

void RegisterChartElementTypes() {
    // Tips are installed before the two element types are registered by name.
    chart::InstallElementTips();
    RegisterElementType("CKlineChartWnd", [] { return std::make_unique<CKlineChartWnd>(); });
    RegisterElementType("CBlockPicCur", [] { return std::make_unique<CBlockPicCur>(); });
}

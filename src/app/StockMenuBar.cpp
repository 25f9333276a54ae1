/*
 * Runs the main frame's top bar: it lays out its tabs, the window buttons, a menu button and three
 * text links, paints them, and turns mouse input into tab switches, tab closes, window commands,
 * web pages or a drag of the frame. Items keep one fixed order: tabs occupy item indices 0 to
 * m_nTabCount-1, with mode tabs first and closable layout tabs after them, and the window buttons
 * follow. m_tabFrames runs parallel to the tabs, so every insert or erase of a tab must touch both
 * at the same index. CalcLayout places the items and then LayoutRightBlock places the menu button
 * and links from the leftmost window button, and painting and hit tests read those rectangles.
 * m_hot holds an item index and m_nPressedCode a hit code, which together let a release act only
 * on the item that was pressed.
 */
#include "app/StockMenuBar.h"

#include <strings.h>

#include <algorithm>

#include "ui/WebLinks.h"
#include "marketdata/AppInfo.h"
#include "net/LoginSession.h"
#include "platform/App.h"
#include "platform/Graphics.h"
#include "platform/Print.h"
#include "platform/Services.h"
#include "ui/CommonVar.h"
#include "ui/SkinResManager.h"
#include "ui/draw/DrawHelpers.h"

namespace {

constexpr int kFirstTabX = 8;
// Each tab is as wide as its text plus 40 pixels but never under 96: a 70-pixel title gives 110, a
// 40-pixel one gives 96.
constexpr int kMinTabWidth = 96;
constexpr int kTabPadding = 40;
constexpr int kCloseRoom = 24;   // extra width of a closable tab for its X
constexpr int kButtonWidth = 40;  // window buttons
// The links at the right end, right to left, and what each takes beside its text.
constexpr const char* kLinkTexts[3] = {"使用说明", "培训", "邀请好友赢好礼"};
constexpr int kLinkPadding = 30;
constexpr int kMenuButtonRoom = 33;  // from the menu button's left edge to the window buttons
constexpr int kRightBlockGap = 16;   // at the least, between the last mode tab and the links
constexpr COLORREF kLinkColor = RGB(255, 0, 0);
constexpr COLORREF kMenuGlyph = RGB(172, 172, 172);

// Even entries are a tab's normal colour and odd entries its hover colour, for four tabs;
// ApplySkin fills m_tabColors in this order.
constexpr const char* kTabKeys[8] = {"Tab1", "HoverTab1", "Tab2", "HoverTab2",
                                     "Tab3", "HoverTab3", "Tab4", "HoverTab4"};

// The lengths must match before strcasecmp compares the bytes without regard to letter case.
bool SameTitle(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

CFont* TabFont() {
    return GetCommonVar()->GetFont(CommonVar::kFontSong14Bold);
}

COLORREF Common(int index) {
    return GetCommonVar()->GetColor(index);
}

}  // namespace

// ---- window buttons ----

CCaptionButtonItem::CCaptionButtonItem(UINT sysCommand, CSkinMenuBar* bar, const std::string& text)
    : CSkinIconBarItem(sysCommand, bar, text) {}

// Draws the minimise, maximise or restore, and close glyphs with anti-aliased lines centred in the
// item; any other id falls back to the library's icon drawing.
void CCaptionButtonItem::DrawBarItem(CDC* dc, BOOL hot, BOOL pressed) {
    if (!dc) return;
    CRect rc = m_rect;
    rc.bottom -= 1;  // keep the bar's bottom line
    if (hot || pressed) {
        // Only the close button turns red under the mouse; the other buttons use the skin's
        // menu-bar hover colour.
        COLORREF bk = m_nID == SC_CLOSE ? RGB(196, 43, 28) : Common(CommonColor::uniMenuBar_Mouse);
        dc->FillSolidRect(&rc, bk);
    }
    const COLORREF ink = hot && m_nID == SC_CLOSE ? RGB(255, 255, 255) : RGB(200, 200, 200);
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    CGraphics g(dc);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    // Repacks the COLORREF's red, green and blue bytes as opaque ARGB, so RGB(200,200,200) becomes
    // 0xFFC8C8C8.
    const ARGB argb = 0xFF000000u | (ARGB(GetRValue(ink)) << 16) | (ARGB(GetGValue(ink)) << 8) |
                      GetBValue(ink);
    switch (m_nID) {
        case SC_MINIMIZE:
            g.DrawLine(argb, 1.0f, float(cx - 5), float(cy + 1), float(cx + 5), float(cy + 1));
            break;
        case SC_MAXIMIZE: {
            CWnd* frame = ::AfxGetMainWnd();
            // The glyph is chosen from the main window's zoom state at the time of painting.
            if (frame && frame->IsZoomed()) {  // restore: two overlapping squares
                g.DrawRectangle(argb, 1.0f, float(cx - 5), float(cy - 3), 8, 8);
                g.DrawLine(argb, 1.0f, float(cx - 3), float(cy - 5), float(cx + 5), float(cy - 5));
                g.DrawLine(argb, 1.0f, float(cx + 5), float(cy - 5), float(cx + 5), float(cy + 3));
            } else {
                g.DrawRectangle(argb, 1.0f, float(cx - 5), float(cy - 5), 10, 10);
            }
            break;
        }
        case SC_CLOSE:
            g.DrawLine(argb, 1.2f, float(cx - 5), float(cy - 5), float(cx + 5), float(cy + 5));
            g.DrawLine(argb, 1.2f, float(cx + 5), float(cy - 5), float(cx - 5), float(cy + 5));
            break;
        default:
            CSkinIconBarItem::DrawBarItem(dc, hot, pressed);
    }
}

// ---- the bar ----

CStockMenuBar::CStockMenuBar() : m_tabColors(8, 0) {}

// Unregisters only when OnDestroy has not already done so, since OnDestroy zeroes the id.
CStockMenuBar::~CStockMenuBar() {
    if (m_skinListener) GetSkinResManager()->RemoveSkinListener(m_skinListener);
}

BOOL CStockMenuBar::Create(CWnd* parent, DWORD style, UINT id) {
    // Rebuilds from nothing, so all the title tabs come first and the window buttons after them,
    // and the frame list matches the tabs one to one with no frames yet.
    RemoveAllItems();
    m_tabFrames.clear();
    const std::vector<std::string>& titles = GetCommonVar()->m_titles;
    for (size_t i = 0; i < titles.size(); ++i) {
        AddItem(std::make_unique<CSkinMenuBarItem>(nullptr, UINT(i), titles[i], kTabStyle, this));
        m_tabFrames.push_back(nullptr);
    }
    for (const IconItem& icon : GetIconItemList())
        AddItem(std::make_unique<CCaptionButtonItem>(icon.id, this, icon.text));
    // At creation every tab is a mode tab; closable tabs only come later through AddTab.
    m_nTabCount = m_nModeTabs = (int)titles.size();
    m_selTab = -1;
    ApplySkin();
    // The listener is registered once, even when Create runs again.
    if (!m_skinListener) m_skinListener = GetSkinResManager()->AddSkinListener([this] { ApplySkin(); });
    SetBarHeight(kBarHeight);
    return CSkinMenuBar::Create(parent, style, id);
}

// Any result from the base other than -1 is reported as 0.
int CStockMenuBar::OnCreate(LPCREATESTRUCT cs) {
    return CSkinMenuBar::OnCreate(cs) == -1 ? -1 : 0;
}

void CStockMenuBar::OnDestroy() {
    if (m_skinListener) {
        GetSkinResManager()->RemoveSkinListener(m_skinListener);
        m_skinListener = 0;
    }
    CSkinMenuBar::OnDestroy();
}

void CStockMenuBar::ApplySkin() {
    CSkinResManager* skin = GetSkinResManager();
    // Eight lookups, one per entry of kTabKeys; the repaint only happens once the window exists.
    for (int i = 0; i < 8; ++i) m_tabColors[i] = skin->GetColor("FrameTitle", kTabKeys[i]);
    if (m_hWnd) Invalidate(FALSE);
}

COLORREF CStockMenuBar::GetTabColor(int index, bool hot) const {
    if (index < 0) return 0;
    // The skin colours four tabs; later layout tabs repeat the two pairs of layout tabs.
    int pair = index < 4 ? index : 2 + (index - 2) % 2;
    // For example, index 4 maps to pair 2 (entries 4 and 5) and index 5 to pair 3 (entries 6 and
    // 7), while index 6 goes back to pair 2.
    return m_tabColors[size_t(2 * pair + (hot ? 1 : 0))];
}

std::string CStockMenuBar::GetTabText(int index) const {
    // Window-button items are excluded, so asking for their index gives an empty string.
    CSkinBarItem* item = index >= 0 && index < m_nTabCount ? GetBarItem(index) : nullptr;
    return item ? item->GetText() : std::string();
}

HWND CStockMenuBar::GetTabFrame(int index) const {
    if (index < 0 || index >= (int)m_tabFrames.size()) return nullptr;
    HWND h = m_tabFrames[size_t(index)];
    // A stored handle whose window no longer exists reads as null, so callers never see a dead
    // frame.
    return h && ::IsWindow(h) ? h : nullptr;
}

int CStockMenuBar::FindTab(const std::string& title) const {
    for (int i = 0; i < m_nTabCount; ++i)
        if (SameTitle(GetBarItem(i)->GetText(), title)) return i;
    return -1;
}

void CStockMenuBar::AddTab(const std::string& title, HWND frame) {
    int existing = FindTab(title);
    if (existing >= 0) {
        // A tab that already exists keeps any live frame it has; the new frame is ignored.
        if (!GetTabFrame(existing)) m_tabFrames[size_t(existing)] = frame;
        return;
    }
    auto item = std::make_unique<CSkinMenuBarItem>(nullptr, UINT(m_nTabCount), title, kTabStyle, this);
    // The new tab goes after every tab and before the window buttons, with its frame at the same
    // index in m_tabFrames.
    m_tabFrames.insert(m_tabFrames.begin() + m_nTabCount, frame);
    ++m_nTabCount;  // before the insertion lays the bar out
    InsertItem(m_nTabCount - 1, std::move(item));
    CRect rc;
    // When the main frame and the bar both have windows, the bar is sized to the main client width
    // at bar height; otherwise only the item layout is recomputed.
    if (CWnd* main = MainFrame(); main && main->m_hWnd && m_hWnd) {
        main->GetClientRect(&rc);
        rc.bottom = rc.top + kBarHeight;
        SizeMenuBar(rc);
    } else {
        CalcLayout(0);
    }
    if (m_hWnd) Invalidate(FALSE);
}

void CStockMenuBar::SelectTab(const std::string& title) {
    int i = FindTab(title);
    if (i >= 0) ActivateTab(i, false);
}

void CStockMenuBar::SelectTabByIndex(int index) {
    ActivateTab(index, true);
}

void CStockMenuBar::ActivateTab(int index, bool analysisFollowsTraining) {
    // Out-of-range indices and the tab that is already selected do nothing, so reselecting never
    // reopens a layout.
    if (index < 0 || index >= m_nTabCount || index == m_selTab) return;
    const int previous = m_selTab;
    m_selTab = index;
    const std::string text = GetTabText(index);
    std::optional<CIndSecuCode> security;
    // Only a click by index (SelectTabByIndex) on the tab titled 分析走势 takes the security from the
    // trend-training hook; SelectTab by title never does.
    if (analysisFollowsTraining && text == "分析走势" && m_hooks.trendTrainingSecurity)
        security = m_hooks.trendTrainingSecurity();
    if (HWND frame = GetTabFrame(index)) {
        if (security && m_hooks.giveSecurity) m_hooks.giveSecurity(frame, *security);
        // A workspace frame comes to the top by becoming the active child frame.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(frame)))
            child->MDIActivate();
        else if (CWnd* w = CWnd::FromHandle(frame))
            w->BringWindowToTop();
    } else {
        // With no live frame, the layout file is found from the tab's key, for example key k gives
        // the data path plus layout/k.xlay, and the openLayout hook opens it.
        std::string key = GetCommonVar()->GetKeyByTitle(text);
        std::string path = GetAppInfo()->GetDataPath() + "layout/" + key + ".xlay";
        if (m_hooks.openLayout) m_hooks.openLayout(path, security ? &*security : nullptr);
    }
    // previous may be -1, which RedrawTab ignores.
    RedrawTab(previous);
    RedrawTab(index);
}

void CStockMenuBar::RemoveTab(int index) {
    RemoveTabAt(index, true);
}

void CStockMenuBar::OnFrameClosed(HWND frame) {
    if (!frame) return;
    for (int i = 0; i < m_nTabCount; ++i) {
        if (m_tabFrames[size_t(i)] != frame) continue;
        if (IsClosableTab(i))
            RemoveTabAt(i, false);
        else
            m_tabFrames[size_t(i)] = nullptr;
        return;
    }
}

void CStockMenuBar::RemoveTabAt(int index, bool closeFrame) {
    if (index < 0 || index >= m_nTabCount) return;
    HWND frame = GetTabFrame(index);
    // The selection keeps pointing at the same tab, or at its left neighbour when it was
    // the one removed (the frame that becomes active selects its own tab afterwards).
    int selected = m_selTab;
    // For example, with five tabs and tab 3 selected, removing tab 1 gives 2 and removing tab 3
    // also gives 2; removing the only tab gives -1.
    if (selected > index)
        --selected;
    else if (selected == index)
        selected = m_nTabCount > 1 ? std::max(0, index - 1) : -1;
    m_tabFrames.erase(m_tabFrames.begin() + index);
    m_nTabCount = std::max(0, m_nTabCount - 1);
    // Removing a mode tab shrinks the mode range, so the tabs after it keep their closable state.
    if (index < m_nModeTabs) --m_nModeTabs;
    m_nPressedCode = -1;
    RemoveItem(index);
    m_selTab = selected;
    m_hot = -1;
    // The close request is posted, so the frame closes after this returns; OnFrameClosed then
    // finds no tab for it.
    if (closeFrame && frame) ::PostMessage(frame, WM_CLOSE, 0, 0);
    if (m_hWnd) Invalidate(TRUE);
}

CWnd* CStockMenuBar::MainFrame() const {
    // Falls back to the parent window when the application has no main window.
    if (CWnd* main = ::AfxGetMainWnd()) return main;
    return GetParent();
}

// ---- geometry ----

CSize CStockMenuBar::CalcLayout(DWORD, int) {
    // Tabs are measured in the tab font on a memory DC and laid left to right from x=8 over the
    // full client height; a closable tab gets 24 extra pixels.
    CRect client(0, 0, 0, kBarHeight);
    if (m_hWnd) GetClientRect(&client);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(TabFont());
    int x = kFirstTabX;
    for (int i = 0; i < m_nTabCount; ++i) {
        CSkinBarItem* item = GetBarItem(i);
        int w = std::max(kMinTabWidth, int(dc.GetTextExtent(item->GetText()).cx) + kTabPadding);
        if (IsClosableTab(i)) w += kCloseRoom;
        item->SetRect(CRect(x, 0, x + w, client.Height()));
        x += w;
    }
    int icons = GetItemCount() - m_nTabCount;
    // When the tabs overflow the client width, the buttons are pushed past it rather than over the
    // tabs.
    int right = std::max(client.Width(), x + icons * kButtonWidth);
    // The window buttons sit at the right edge, the first rightmost.
    for (int i = m_nTabCount; i < GetItemCount(); ++i) {
        GetBarItem(i)->SetRect(CRect(right - kButtonWidth, 0, right, client.Height()));
        right -= kButtonWidth;
    }
    dc.SelectObject(old);
    LayoutRightBlock();
    // The reported height is always kBarHeight.
    return CSize(32767, kBarHeight);
}

void CStockMenuBar::LayoutRightBlock() {
    // Anchored on the leftmost window button, so the links stay put however many tabs open.
    CSkinBarItem* anchor = m_nTabCount < GetItemCount() ? GetBarItem(GetItemCount() - 1) : nullptr;
    CRect client(0, 0, 0, kBarHeight);
    if (m_hWnd) GetClientRect(&client);
    // Without window buttons there is nothing to anchor to, so the menu button and links get empty
    // rectangles and are neither drawn nor hit.
    if (!anchor) {
        m_rcMenuButton = m_rcInvite = m_rcTraining = m_rcHelp = CRect();
        return;
    }
    CRect a = anchor->GetRect();
    // The menu button is 10 pixels wide and sits 33 pixels left of the leftmost window button's
    // left edge, starting 4 pixels below the top.
    m_rcMenuButton = CRect(a.left - kMenuButtonRoom, a.top + 4, a.left - kMenuButtonRoom + 10, a.bottom);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(TabFont());
    int right = m_rcMenuButton.left;
    // Help is placed nearest the menu button, then training, then invite; each link is its text
    // width plus 30, so a 56-pixel text takes 86.
    CRect* rects[3] = {&m_rcHelp, &m_rcTraining, &m_rcInvite};
    for (int i = 0; i < 3; ++i) {
        int w = dc.GetTextExtent(kLinkTexts[i]).cx + kLinkPadding;
        *rects[i] = CRect(right - w, client.top, right, client.bottom);
        right -= w;
    }
    dc.SelectObject(old);
}

// Only mode tabs are counted, because closable tabs may be squeezed out of view, and they are
// measured with the same rule as CalcLayout.
int CStockMenuBar::GetLeastWidth() const {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(TabFont());
    int width = kFirstTabX;
    for (int i = 0; i < m_nModeTabs && i < m_nTabCount; ++i)
        width += std::max(kMinTabWidth, int(dc.GetTextExtent(GetBarItem(i)->GetText()).cx) + kTabPadding);
    width += kRightBlockGap;
    for (const char* text : kLinkTexts) width += int(dc.GetTextExtent(text).cx) + kLinkPadding;
    dc.SelectObject(old);
    return width + kMenuButtonRoom + (GetItemCount() - m_nTabCount) * kButtonWidth;
}

CRect CStockMenuBar::GetTabRect(int index) const {
    CSkinBarItem* item = index >= 0 && index < m_nTabCount ? GetBarItem(index) : nullptr;
    if (!item) return CRect();
    CRect rc = item->GetRect();
    // The drawn tab leaves a 3-pixel gap to its neighbour, and an unselected tab also starts 6
    // pixels lower, so the selected one stands taller.
    rc.right -= 3;
    rc.bottom -= 2;
    if (index != m_selTab) rc.top += 6;
    return rc;
}

CRect CStockMenuBar::GetCloseBoxRect(int index) const {
    if (!IsClosableTab(index)) return CRect();
    CRect item = GetBarItem(index)->GetRect();
    // The X is 8 by 8 and ends 13 pixels from the item's right edge; on the selected tab it sits 3
    // pixels higher.
    int top = item.top + (index == m_selTab ? 14 : 17);
    return CRect(item.right - 21, top, item.right - 13, top + 8);
}

CRect CStockMenuBar::GetCloseBoxHitRect(int index) const {
    CRect box = GetCloseBoxRect(index);
    if (box.IsRectEmpty()) return box;
    box.InflateRect(3, 3);  // a little slack around the 8-pixel X
    return box;
}

int CStockMenuBar::HitTestCode(CPoint pt) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!GetBarItem(i)->GetRect().PtInRect(pt)) continue;
        // i is the item index in both ranges, so window button item 5 gives 205, not 200.
        return i < m_nTabCount ? kHitTab + i : kHitIcon + i;
    }
    return -1;
}

// ---- drawing ----

void CStockMenuBar::OnPaint() {
    // The background, including the bottom border line, is painted before the items.
    CPaintDC dc(this);
    DrawBackground(&dc);
    DrawBarItems(&dc);
}

void CStockMenuBar::DrawBackground(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, Common(CommonColor::uniBackGround));
    CRect line(rc.left, rc.bottom - 1, rc.right, rc.bottom);
    dc->FillSolidRect(&line, Common(CommonColor::uniWnd_Border));
}

void CStockMenuBar::DrawBorder(const CRect& rc) {
    if (!m_hWnd) return;
    CClientDC dc(this);
    CBrush brush;
    brush.CreateSolidBrush(Common(CommonColor::uniWnd_Border));
    CRect r = rc;
    dc.FrameRect(&r, &brush);
}

// Window buttons draw themselves with their hover state and are never shown pressed here; tabs are
// drawn by the rest of this method.
void CStockMenuBar::DrawTab(CDC* dc, int index) {
    if (!dc || index < 0 || index >= GetItemCount()) return;
    CSkinBarItem* item = GetBarItem(index);
    if (index >= m_nTabCount) {
        item->DrawBarItem(dc, index == m_hot, FALSE);
        return;
    }
    CRect itemRect = item->GetRect();
    CRect tab = GetTabRect(index);
    // An unselected tab is shorter, so the strip above it is filled with background to clear what
    // the selected look left behind.
    if (index != m_selTab) {
        CRect gap(tab.left, itemRect.top, tab.right, tab.top);
        dc->FillSolidRect(&gap, Common(CommonColor::uniBackGround));
    }
    const bool hot = index == m_hot;
    // The fill starts one pixel inside the left and top edges, where the border lines are then
    // drawn.
    CRect inside(tab.left + 1, tab.top + 1, tab.right, tab.bottom);
    dc->FillSolidRect(&inside, GetTabColor(index, hot));
    CPen pen(PS_SOLID, 1, Common(CommonColor::uniMenuBar_ButtonBorder));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(tab.left, tab.bottom);
    dc->LineTo(tab.left, tab.top);
    dc->LineTo(tab.right, tab.top);
    dc->MoveTo(tab.right, tab.top);
    dc->LineTo(tab.right, tab.bottom + 1);
    dc->MoveTo(tab.left, tab.bottom);
    dc->LineTo(tab.right, tab.bottom);
    dc->SelectObject(oldPen);

    CFont* oldFont = dc->SelectObject(TabFont());
    dc->SetBkMode(TRANSPARENT);
    CRect text = tab;
    // A closable tab centres its text 20 pixels short of the right edge, keeping it clear of the
    // X.
    if (IsClosableTab(index)) text.right -= kCloseRoom - 4;
    // The text is drawn twice: first in the shadow colour, then one pixel up and to the left in
    // the text colour.
    dc->SetTextColor(Common(CommonColor::uniTextShadow));
    dc->DrawText(item->GetText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    text.OffsetRect(-1, -1);
    dc->SetTextColor(Common(CommonColor::uniText));
    dc->DrawText(item->GetText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(oldFont);

    if (IsClosableTab(index)) {
        CRect x = GetCloseBoxRect(index);
        CPen black(PS_SOLID, 2, RGB(0, 0, 0));
        oldPen = dc->SelectObject(&black);
        dc->MoveTo(x.left, x.top);
        dc->LineTo(x.right, x.bottom);
        dc->MoveTo(x.right, x.top);
        dc->LineTo(x.left, x.bottom);
        dc->SelectObject(oldPen);
    }
}

void CStockMenuBar::DrawBarItems(CDC* dc) {
    for (int i = 0; i < GetItemCount(); ++i) DrawTab(dc, i);
    // The menu button and the links are drawn only when LayoutRightBlock gave them rectangles.
    if (m_rcMenuButton.IsRectEmpty()) return;
    // The menu button: two short bars over a small triangle.
    const CRect& b = m_rcMenuButton;
    // Two adjacent one-pixel rows make a single bar 11 pixels wide and 2 pixels high.
    CRect bar1(b.left, b.top + 4, b.left + 11, b.top + 5);
    CRect bar2(b.left, b.top + 5, b.left + 11, b.top + 6);
    dc->FillSolidRect(&bar1, kMenuGlyph);
    dc->FillSolidRect(&bar2, kMenuGlyph);
    RECT tri{b.left, b.top + 8, b.left + 11, b.top + 16};
    DrawTriangleAA(kMenuGlyph, dc, 5, tri);

    CFont* oldFont = dc->SelectObject(TabFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kLinkColor);
    const struct {
        const CRect* rc;
        const char* text;
    } links[] = {{&m_rcHelp, "使用说明"}, {&m_rcTraining, "培训"}, {&m_rcInvite, "邀请好友赢好礼"}};
    for (const auto& l : links) {
        CRect r = *l.rc;
        dc->DrawText(l.text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(oldFont);
}

void CStockMenuBar::RedrawTab(int index) {
    // Invalidates only the item's rectangle, without erasing it.
    if (!m_hWnd || index < 0 || index >= GetItemCount()) return;
    CRect rc = GetBarItem(index)->GetRect();
    InvalidateRect(&rc, FALSE);
}

// ---- messages ----

BOOL CStockMenuBar::PreTranslateMessage(MSG* msg) {
    // Commands are not pretranslated by the bar; they are dispatched normally.
    if (msg && msg->message == WM_COMMAND) return FALSE;
    return CSkinMenuBar::PreTranslateMessage(msg);
}

BOOL CStockMenuBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CSkinMenuBar::OnCommand(wParam, lParam);
}

void CStockMenuBar::OnLButtonDown(UINT flags, CPoint pt) {
    const int code = HitTestCode(pt);
    const bool inRects = m_rcMenuButton.PtInRect(pt) || m_rcInvite.PtInRect(pt) ||
                         m_rcTraining.PtInRect(pt) || m_rcHelp.PtInRect(pt);
    CWnd* main = MainFrame();
    // A press on empty bar space drags the main frame, as a caption would; a maximised frame is
    // not dragged.
    if (!inRects && code < 0 && main && main->m_hWnd && !main->IsZoomed()) {
        ::ReleaseCapture();
        CPoint screen = pt;
        ClientToScreen(&screen);
        // Capture is released first so that the system move loop can take over the mouse.
        main->SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(screen.x, screen.y));
        return;
    }
    // The hit code is recorded and the mouse captured so that the release arrives here even off
    // the bar; OnLButtonUp compares the two codes.
    m_nPressedCode = code;
    if (code >= 0) SetCapture();
}

void CStockMenuBar::OnLButtonDblClk(UINT flags, CPoint pt) {
    // Only a double-click on empty space toggles between maximised and restored.
    if (HitTestCode(pt) >= 0) return;
    CWnd* main = MainFrame();
    if (main && main->m_hWnd)
        main->PostMessage(WM_SYSCOMMAND, main->IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void CStockMenuBar::OnLButtonUp(UINT flags, CPoint pt) {
    // The pressed code and the capture are cleared before any branch, so every release ends the
    // press.
    const int pressed = m_nPressedCode;
    m_nPressedCode = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // The menu button and links act on release position alone, without a matching press.
    if (m_rcMenuButton.PtInRect(pt)) {
        OnMenuButton(pt);
        return;
    }
    if (m_rcInvite.PtInRect(pt)) {
        OnInviteLink();
        return;
    }
    if (m_rcTraining.PtInRect(pt)) {
        OpenWebPage(GetHomePageUrl(), "培训", OwnerHandle());
        return;
    }
    if (m_rcHelp.PtInRect(pt)) {
        OpenWebPage(GetHelpPageUrl(), "使用说明", OwnerHandle());
        return;
    }
    const int code = HitTestCode(pt);
    // A release over a different item than the press, or over nothing, does nothing.
    if (code < 0 || code != pressed) return;
    if (int tab = TabAtCode(code); tab >= 0) {
        // A release inside the close box's enlarged hit area closes the tab; anywhere else on the
        // tab selects it.
        if (IsClosableTab(tab) && GetCloseBoxHitRect(tab).PtInRect(pt)) {
            RemoveTab(tab);
            if (m_hWnd) {
                // After a removal the whole bar is repainted at once, because every item to the
                // right has moved.
                InvalidateRect(nullptr, TRUE);
                UpdateWindow();
            }
        } else {
            SelectTabByIndex(tab);
        }
        return;
    }
    // code - kHitIcon is the item index, and the item's id is the SC_* command it carries.
    CSkinBarItem* item = GetBarItem(code - kHitIcon);
    CWnd* main = MainFrame();
    if (!item || !main || !main->m_hWnd) return;
    // The skinned frame carries out the window buttons' system commands.
    main->SendMessage(WM_COMMAND, item->GetMenuItemID(), (LPARAM)m_hWnd);
}

void CStockMenuBar::OnMenuButton(CPoint pt) {
    CSkinMenu menu;
    menu.CreatePopupMenu();
    // The commands are handled by the main frame, which owns the popup; the bar owns it only when
    // there is no main frame.
    menu.AppendMenuA(MF_STRING, kCmdHomePage, "访问官网", -1);
    menu.AppendMenuA(MF_STRING, kCmdAbout, "关于", -1);
    menu.AppendMenuA(MF_STRING, kCmdHelp, "使用说明", -1);
    // Printing goes to the active workspace through the frame's command routing.
    menu.AppendMenuA(MF_SEPARATOR, 0, "", -1);
    menu.AppendMenuA(MF_STRING, ID_FILE_PRINT_PREVIEW, "打印预览", -1);
    menu.AppendMenuA(MF_STRING, ID_FILE_PRINT, "打印...", -1);
    CPoint screen = pt;
    ClientToScreen(&screen);
    CWnd* owner = MainFrame();
    menu.TrackPopupMenu(TPM_VERTICAL, screen.x, screen.y, owner ? owner : this);
    menu.DestroyMenu();
}

void CStockMenuBar::OnInviteLink() {
    // The accountName hook, when set, takes the place of the login session's account name.
    std::string account = m_hooks.accountName ? m_hooks.accountName() : GetAccountName();
    std::string link = GetInviteLink(account);
    // An empty link goes to OpenWebPage under the invite title; a non-empty one goes to the
    // share-dialog hook or, failing that, to the shell.
    if (link.empty()) {
        OpenWebPage(link, "邀请好友赢好礼", OwnerHandle());
        return;
    }
    if (m_hooks.shareDialog)
        m_hooks.shareDialog(link);
    else
        platform::ShellOpen(link);
}

void CStockMenuBar::OnMouseMove(UINT flags, CPoint pt) {
    // The hand cursor marks the menu button and links, which are not items and so never become
    // hot.
    m_cursorHand = m_rcMenuButton.PtInRect(pt) || m_rcTraining.PtInRect(pt) ||
                   m_rcHelp.PtInRect(pt) || m_rcInvite.PtInRect(pt);
    ::SetCursor(::LoadCursor(nullptr, m_cursorHand ? IDC_HAND : IDC_ARROW));
    int code = HitTestCode(pt);
    // Both ranges map back to the item index, matching the indices used by DrawTab and RedrawTab.
    int hot = code < 0 ? -1 : code >= kHitIcon ? code - kHitIcon : code - kHitTab;
    if (hot != m_hot) {
        int old = m_hot;
        m_hot = hot;
        RedrawTab(old);
        RedrawTab(hot);
        // The leave notice is requested again on each hot change, because one is sent only once
        // per request.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&tme);
    }
}

void CStockMenuBar::OnMouseLeave() {
    m_cursorHand = false;
    // Clears the hover once the mouse leaves the bar, redrawing the item that was hot.
    if (m_hot != -1) {
        int old = m_hot;
        m_hot = -1;
        RedrawTab(old);
    }
}

BOOL CStockMenuBar::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    ::SetCursor(::LoadCursor(nullptr, m_cursorHand ? IDC_HAND : IDC_ARROW));
    // Returning TRUE keeps the cursor set by OnMouseMove from being replaced by the class cursor.
    return TRUE;
}

// The skinned menu pieces: icons, menus, the menu bar and its items.
#include "platform/SkinMenu.h"

#include "platform/PlatformPrivate.h"
#include "platform/Resource.h"

namespace platform {
void SetMenuIconDrawer(std::function<bool(CDC*, UINT, POINT, bool)> fn);
}

// ---- CSkinMenuIcons ----
CSkinMenuIcons::CSkinMenuIcons() : m_images(std::make_unique<CImageList>()) {}
CSkinMenuIcons::~CSkinMenuIcons() = default;

// The "TOOLBAR" resource is text: "<width> <height>" then the command id of each button
// in the bitmap strip, 0 standing for a separator (no image).
int CSkinMenuIcons::LoadToolBar(UINT toolBarId, COLORREF mask) {
    int w = 0, h = 0;
    std::vector<UINT> all, ids;
    if (!platform::LoadToolBarResource(toolBarId, w, h, all)) return 0;
    for (UINT id : all)
        if (id) ids.push_back(id);
    return LoadBitmap(toolBarId, ids, w, h, mask) ? (int)ids.size() : 0;
}
BOOL CSkinMenuIcons::LoadBitmap(UINT bitmapId, const std::vector<UINT>& ids, int cx, int cy,
                                COLORREF mask) {
    CBitmap bmp;
    if (!bmp.LoadBitmap(bitmapId)) return FALSE;
    // The image list holds one icon size only: a bitmap of a new size rebuilds it and clears
    // m_ids, so icons loaded earlier at another size are dropped.
    if (!m_images->IsCreated() || m_size != CSize(cx, cy)) {
        m_images->Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 10);
        m_ids.clear();
        m_size = CSize(cx, cy);
    }
    int first = m_images->Add(&bmp, mask);
    if (first < 0) return FALSE;
    // Add slices the strip into as many images as fit; each new image is paired in order with ids,
    // and images beyond the ids get 0, which MatchIcon never matches. For example, a strip of 5
    // images with 3 ids yields ids {a, b, c, 0, 0}.
    int added = m_images->GetImageCount() - first;
    for (int i = 0; i < added; ++i) m_ids.push_back(i < (int)ids.size() ? ids[i] : 0);
    return TRUE;
}
int CSkinMenuIcons::MatchIcon(UINT id) const {
    // A linear search that returns the first index whose id matches; id 0 always gives -1.
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id && id) return (int)i;
    return -1;
}
void CSkinMenuIcons::DrawIcon(CDC* dc, UINT id, POINT pt, BOOL grey) const {
    int i = MatchIcon(id);
    if (i < 0 || !dc) return;
    m_images->Draw(dc, i, pt, ILD_TRANSPARENT);
    if (grey) {
        // a disabled command's icon is washed out towards the menu background
        CDC* d = dc;
        for (int y = 0; y < m_size.cy; ++y)
            for (int x = 0; x < m_size.cx; ++x) {
                COLORREF c = d->GetPixel(pt.x + x, pt.y + y);
                if (c == CLR_INVALID) continue;
                // Weighted grey, then halfway to white. For example, RGB(200,100,0) gives
                // (600+600+0)/10 = 120, then 255 - 135/2 = 188.
                int g = (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
                g = 255 - (255 - g) / 2;
                d->SetPixel(pt.x + x, pt.y + y, RGB(g, g, g));
            }
    }
}
CSize CSkinMenuIcons::GetIconSize() const {
    return m_size;
}
int CSkinMenuIcons::GetCount() const {
    return m_images->GetImageCount();
}

// ---- CSkinMenu ----
CSkinMenu::CSkinMenu() = default;
CSkinMenu::~CSkinMenu() = default;
// The new item is the last one, so its position is count - 1; the image is attached by position
// only after AppendMenu succeeded.
BOOL CSkinMenu::AppendMenuA(UINT flags, UINT_PTR idOrMenu, const char* text, int image) {
    if (!CMenu::AppendMenu(flags, idOrMenu, text)) return FALSE;
    if (image >= 0) SetItemImage((UINT)GetMenuItemCount() - 1, MF_BYPOSITION, image);
    return TRUE;
}
CSkinMenuIcons* CSkinMenu::SharedIcons() {
    // A function-local static: one icon set shared by every skinned menu and bar icon item, built
    // on first use.
    static CSkinMenuIcons icons;
    return &icons;
}
BOOL CSkinMenu::LoadToolBar(UINT toolBarId, UINT, COLORREF mask, void*) {
    int n = SharedIcons()->LoadToolBar(toolBarId, mask);
    if (n > 0) {
        // The drawer answers false for ids without an icon, so those items are drawn without an
        // icon image.
        platform::SetMenuIconDrawer([](CDC* dc, UINT id, POINT pt, bool grey) {
            if (SharedIcons()->MatchIcon(id) < 0) return false;
            SharedIcons()->DrawIcon(dc, id, pt, grey);
            return true;
        });
    }
    return n > 0;
}
LRESULT CSkinMenu::OnMeasureItem(const MSG* msg) {
    // Nonzero only for a WM_MEASUREITEM message; a null msg gives 0.
    return msg && msg->message == WM_MEASUREITEM;
}
BOOL CSkinMenu::OnInitMenuPopup(CWnd*, CMenu* menu, UINT, BOOL) {
    return menu != nullptr;
}

// ---- bar items ----
CSkinBarItem::CSkinBarItem(UINT id, CSkinMenuBar* bar, const std::string& text)
    : m_nID(id), m_pBar(bar), m_strText(text) {}
CSkinBarItem::~CSkinBarItem() = default;
void CSkinBarItem::DrawBarItem(CDC* dc, BOOL hot, BOOL pressed) {
    if (!dc || !m_pBar) return;
    if (hot || pressed) dc->FillSolidRect(&m_rect, m_pBar->m_clrHot);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_pBar->m_clrText);
    CRect r = m_rect;
    dc->DrawText(m_strText, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
CSkinMenuBarItem::CSkinMenuBarItem(HMENU menu, UINT id, const std::string& text, UINT flags,
                                   CSkinMenuBar* bar)
    : CSkinBarItem(id, bar, text), m_hMenu(menu) {
    m_nFlags = flags;
}
CSkinIconBarItem::CSkinIconBarItem(UINT id, CSkinMenuBar* bar, const std::string& text)
    : CSkinBarItem(id, bar, text) {}
void CSkinIconBarItem::DrawBarItem(CDC* dc, BOOL hot, BOOL pressed) {
    if (!dc) return;
    // Hot or pressed fills the item's rectangle first; the icon, or the glyph, is then drawn
    // centred over it.
    if (hot || pressed) dc->FillSolidRect(&m_rect, m_pBar->m_clrHot);
    CSize s = CSkinMenu::SharedIcons()->GetIconSize();
    POINT pt{m_rect.left + (m_rect.Width() - s.cx) / 2, m_rect.top + (m_rect.Height() - s.cy) / 2};
    if (CSkinMenu::SharedIcons()->MatchIcon(m_nID) >= 0) {
        CSkinMenu::SharedIcons()->DrawIcon(dc, m_nID, pt, FALSE);
        return;
    }
    // the caption buttons draw their glyphs
    const CPoint c = m_rect.CenterPoint();
    CPen pen(PS_SOLID, 1, m_pBar->m_clrText);
    CPen* old = dc->SelectObject(&pen);
    switch (m_nID) {
        case SC_MINIMIZE:
            dc->MoveTo(c.x - 5, c.y + 3);
            dc->LineTo(c.x + 5, c.y + 3);
            break;
        case SC_MAXIMIZE: {
            CGdiObject* ob = dc->SelectStockObject(NULL_BRUSH);
            dc->Rectangle(c.x - 5, c.y - 4, c.x + 5, c.y + 5);
            if (auto* b = dynamic_cast<CBrush*>(ob)) dc->SelectObject(b);
            break;
        }
        case SC_CLOSE:
            dc->MoveTo(c.x - 4, c.y - 4);
            dc->LineTo(c.x + 5, c.y + 5);
            dc->MoveTo(c.x + 4, c.y - 4);
            dc->LineTo(c.x - 5, c.y + 5);
            break;
        // Any other id without an icon falls back to the base drawing of its text, after restoring
        // the pen, and is shown neither hot nor pressed.
        default:
            dc->SelectObject(old);
            CSkinBarItem::DrawBarItem(dc, FALSE, FALSE);
            return;
    }
    dc->SelectObject(old);
}

// ---- the menu bar ----
namespace {
bool g_commonInit = false;
}
CSkinMenuBar::CSkinMenuBar()
    : m_clrBk(RGB(38, 41, 46)), m_clrText(RGB(230, 230, 230)), m_clrHot(RGB(70, 90, 120)) {}
CSkinMenuBar::~CSkinMenuBar() = default;
void CSkinMenuBar::InitCommonResource() {
    g_commonInit = true;
}
const std::vector<CSkinMenuBar::IconItem>& CSkinMenuBar::GetIconItemList() {
    static const std::vector<IconItem> items{
        {SC_CLOSE, "关闭"}, {SC_MAXIMIZE, "最大化"}, {SC_MINIMIZE, "最小化"}};
    return items;
}

BOOL CSkinMenuBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!parent) return FALSE;
    // No CBRS_ALIGN bit given means the bar docks at the top.
    if (!(style & CBRS_ALIGN_ANY)) style |= CBRS_ALIGN_TOP;
    return CreateBar(style, CRect(0, 0, 100, m_cyBar), parent, id);
}
BOOL CSkinMenuBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT id) {
    return Create(parent, style, id);
}

BOOL CSkinMenuBar::LoadMenuBar(CMenu* menu) {
    if (!menu || !menu->GetSafeHmenu()) return FALSE;
    RemoveAllItems();
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        const platform::MenuItemData* it = menu->ItemAt(i);
        if (!it || (it->flags & MF_SEPARATOR)) continue;
        // A popup entry carries its submenu handle and id 0; a plain command carries its id and no
        // menu. Separators get no bar item.
        AddItem(std::make_unique<CSkinMenuBarItem>(it->sub, it->sub ? 0 : (UINT)it->id, it->text,
                                                   it->flags, this));
    }
    return TRUE;
}
void CSkinMenuBar::AddItem(std::unique_ptr<CSkinBarItem> item) {
    InsertItem((int)m_items.size(), std::move(item));
}
void CSkinMenuBar::InsertItem(int index, std::unique_ptr<CSkinBarItem> item) {
    if (!item) return;
    // Out-of-range indexes are clamped, so -5 inserts first and a too-large index appends.
    index = std::clamp(index, 0, (int)m_items.size());
    m_items.insert(m_items.begin() + index, std::move(item));
    // the states follow the items they name
    for (int* state : {&m_hot, &m_pressed, &m_selTab})
        if (*state >= index) ++*state;
    CalcLayout(0);
    if (m_hWnd) Invalidate();
}
void CSkinMenuBar::RemoveItem(int index) {
    if (index < 0 || index >= (int)m_items.size()) return;
    m_items.erase(m_items.begin() + index);
    for (int* state : {&m_hot, &m_pressed, &m_selTab}) {
        // The removed item's state becomes -1 and later indexes move down by one. For example,
        // removing 1 turns hot 1 into -1 and hot 3 into 2.
        if (*state == index)
            *state = -1;
        else if (*state > index)
            --*state;
    }
    CalcLayout(0);
    if (m_hWnd) Invalidate();
}
void CSkinMenuBar::RemoveAllItems() {
    m_items.clear();
    m_hot = m_pressed = m_selTab = -1;
    if (m_hWnd) Invalidate();
}
void CSkinMenuBar::SetSelectedTab(int index) {
    // Any index outside -1..count-1 clears the selection; an unchanged value skips the repaint.
    if (index < -1 || index >= (int)m_items.size()) index = -1;
    if (index == m_selTab) return;
    m_selTab = index;
    if (m_hWnd) Invalidate(FALSE);
}
CSkinBarItem* CSkinMenuBar::GetBarItem(const std::vector<std::unique_ptr<CSkinBarItem>>& items,
                                       int index) {
    return index >= 0 && index < (int)items.size() ? items[index].get() : nullptr;
}
CSkinIconBarItem* CSkinMenuBar::GetIconBarItem(UINT id) const {
    for (auto& it : m_items)
        if (auto* icon = dynamic_cast<CSkinIconBarItem*>(it.get()))
            if (icon->GetMenuItemID() == id) return icon;
    return nullptr;
}
CSize CSkinMenuBar::CalcLayout(DWORD mode, int) {
    CRect client(0, 0, 0, m_cyBar);
    if (m_hWnd) GetClientRect(&client);
    // Before the window exists, the client rectangle is 0 wide and m_cyBar high.
    const int h = client.Height() > 0 ? client.Height() : m_cyBar;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (GetFont()) dc.SelectObject(GetFont());
    int x = 4;
    int right = client.right;
    for (auto& it : m_items) {
        if (dynamic_cast<CSkinIconBarItem*>(it.get())) {
            // icon items sit at the right edge, the first rightmost
            it->SetRect(CRect(right - 28, 0, right, h));
            right -= 28;
            continue;
        }
        // Text items are their text width plus 20, laid out from x = 4 in order.
        const int w = dc.GetTextExtent(it->GetText()).cx + 20;
        it->SetRect(CRect(x, 0, x + w, h));
        x += w;
    }
    // The width needed is the text run, 4 pixels of margin and the icon slots. With texts ending
    // at 200 and two icons on a 500-wide bar, that is 200 + 4 + 56 = 260; with LM_STRETCH the bar
    // asks for 32767 and so fills the row.
    const int need = x + 4 + (client.right - right);
    return CSize((mode & LM_STRETCH) ? 32767 : need, m_cyBar);
}
void CSkinMenuBar::SizeMenuBar(const CRect& rc) {
    if (m_hWnd) MoveWindow(&rc);
    CalcLayout(0);
}
void CSkinMenuBar::DrawBackground(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, m_clrBk);
}
void CSkinMenuBar::DrawBorder(const CRect&) {}
void CSkinMenuBar::DrawTab(CDC* dc, int index) {
    CSkinBarItem* item = GetBarItem(index);
    if (!item || !dc) return;
    item->DrawBarItem(dc, index == m_hot, index == m_pressed || index == m_selTab);
}
void CSkinMenuBar::DrawBarItems(CDC* dc) {
    for (int i = 0; i < (int)m_items.size(); ++i) DrawTab(dc, i);
}
int CSkinMenuBar::HitTest(CPoint pt) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->HitTest(pt))
            return (dynamic_cast<CSkinIconBarItem*>(m_items[i].get()) ? 200 : 100) + (int)i;
    return -1;
}
void CSkinMenuBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    if (!target) return;
    // menus are brought up to date when they open; bar items reflect enabled commands
    for (auto& it : m_items) {
        // Popup items and id-0 items are skipped; only plain command items take a greyed state.
        if (it->GetMenu() || !it->GetMenuItemID()) continue;
        CCmdUI ui = target->QueryCommandState(it->GetMenuItemID());
        // Only a handled, disabled command greys the item; a command nobody handles stays enabled.
        it->m_nFlags =
            (it->m_nFlags & ~MF_GRAYED) | (ui.m_bHandled && !ui.m_bEnabled ? MF_GRAYED : 0);
    }
}
UINT CSkinMenuBar::TrackItem(int index) {
    CSkinBarItem* item = GetBarItem(index);
    if (!item) return 0;
    if (!item->GetMenu()) return item->GetMenuItemID();
    CMenu* menu = CMenu::FromHandle(item->GetMenu());
    if (!menu) return 0;
    CPoint pt(item->GetRect().left, item->GetRect().bottom);
    ClientToScreen(&pt);
    // While the modal popup runs, m_tracking keeps mouse moves and leaves from changing the hot
    // item, which stays on the tracked item.
    m_tracking = true;
    m_hot = index;
    Invalidate(FALSE);
    CWnd* owner = GetParent() ? GetParent() : this;
    // TPM_RETURNCMD makes the popup return the chosen id (0 on cancel) instead of sending it, so
    // the caller decides where the command goes.
    UINT id = (UINT)menu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, pt.x, pt.y, owner);
    m_tracking = false;
    if (m_hWnd) Invalidate(FALSE);
    return id;
}
int CSkinMenuBar::OnCreate(LPCREATESTRUCT cs) {
    SetBackgroundColor(m_clrBk);
    CalcLayout(0);
    return CWnd::OnCreate(cs);
}
BOOL CSkinMenuBar::OnCommand(WPARAM wp, LPARAM lp) {
    UINT id = LOWORD(wp);
    std::string text;
    for (auto& it : m_items)
        if (it->GetMenuItemID() == id) text = it->GetText();
    // A nonzero callback result consumes the command; otherwise it is forwarded to the parent, and
    // only a bar without a parent reports it unhandled.
    if (m_callback && m_callback((int)id, text)) return TRUE;
    if (CWnd* p = GetParent()) {
        p->SendMessage(WM_COMMAND, wp, lp);
        return TRUE;
    }
    return FALSE;
}
void CSkinMenuBar::OnLButtonDown(UINT, CPoint pt) {
    const int i = ItemFromHit(HitTest(pt));
    // m_pressed is set even on a miss (-1), so a release that follows does nothing.
    m_pressed = i;
    if (i < 0) return;
    Invalidate(FALSE);
    CSkinBarItem* item = m_items[(size_t)i].get();
    if (dynamic_cast<CSkinIconBarItem*>(item)) return;     // acts on release
    if (!item->GetMenu() && (item->GetStyle() & MF_POPUP)) return;  // a tab
    // alive is read before the modal popup and tested after it, so a bar destroyed while TrackItem
    // ran is not touched again.
    auto alive = d->alive;
    UINT id = TrackItem(i);
    if (!*alive) return;
    // A popup item's press ends with the popup; a plain command item keeps m_pressed until the
    // button goes up.
    if (item->GetMenu()) m_pressed = -1;
    // The chosen id goes through this bar's own OnCommand, so the callback sees it before the
    // parent.
    if (id) SendMessage(WM_COMMAND, id, 0);
}
void CSkinMenuBar::OnLButtonUp(UINT, CPoint pt) {
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed < 0) return;
    Invalidate(FALSE);
    const int i = ItemFromHit(HitTest(pt));
    // Only a release over the same item counts, and only icon items act on it; tabs are left to
    // subclasses.
    if (i != pressed) return;
    auto* icon = dynamic_cast<CSkinIconBarItem*>(m_items[(size_t)i].get());
    if (!icon) return;
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, icon->GetMenuItemID(), (LPARAM)m_hWnd);
}
void CSkinMenuBar::OnMouseMove(UINT, CPoint pt) {
    int i = ItemFromHit(HitTest(pt));
    if (i != m_hot && !m_tracking) {
        m_hot = i;
        Invalidate(FALSE);
        // Asks for one WM_MOUSELEAVE each time the hot item changes, so leaving the bar clears the
        // highlight.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&tme);
    }
}
void CSkinMenuBar::OnMouseLeave() {
    if (!m_tracking && m_hot != -1) {
        m_hot = -1;
        Invalidate(FALSE);
    }
}
void CSkinMenuBar::OnPaint() {
    CPaintDC dc(this);
    // Background first, then items, then the border, so each layer paints over the one before.
    DrawBackground(&dc);
    DrawBarItems(&dc);
    CRect rc;
    GetClientRect(&rc);
    DrawBorder(rc);
}
void CSkinMenuBar::OnSize(UINT, int, int) {
    CalcLayout(0);
}

BOOL CSkinMDIFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Without WS_CAPTION the window manager draws no title bar; the menu bar stands in for it.
    cs.style &= ~WS_CAPTION;
    return TRUE;
}

BOOL CSkinMDIFrameWnd::OnCommand(WPARAM wp, LPARAM lp) {
    switch (LOWORD(wp)) {
        case SC_MINIMIZE:
        case SC_CLOSE:
            SendMessage(WM_SYSCOMMAND, LOWORD(wp), 0);
            return TRUE;
        case SC_MAXIMIZE:
            // The maximise button toggles: a maximised frame is restored instead.
            SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
            return TRUE;
        default:
            return CMDIFrameWnd::OnCommand(wp, lp);
    }
}

void CSkinMultiDocTemplate::LoadTemplate() {
    // The shared menu is created empty once; later calls keep the existing one.
    if (!m_sharedMenu.GetSafeHmenu()) m_sharedMenu.CreateMenu();
}

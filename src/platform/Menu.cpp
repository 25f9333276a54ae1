// Menus and the popup window that runs them.
#include "platform/Menu.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <set>

#include "platform/PlatformPrivate.h"

using namespace platform;

namespace platform {
// Holds one menu's items in display order; the address of this record is the menu's HMENU. The
// wrapper, when present, is the one CMenu that FromHandle returns for this handle, and it is owned
// here. popup records whether CreatePopupMenu or CreateMenu made the menu.
struct MenuData {
    std::vector<MenuItemData> items;
    CImageList* images = nullptr;
    std::unique_ptr<CMenu> wrapper;  // what FromHandle hands out
    bool popup = true;
};
}  // namespace platform

namespace {
// Every live menu record is listed here. Data trusts a handle only if it is in this set, so a
// null, freed or foreign handle yields null instead of being dereferenced.
std::set<MenuData*> g_menus;

MenuData* Data(HMENU h) {
    auto* m = reinterpret_cast<MenuData*>(h);
    return g_menus.count(m) ? m : nullptr;
}
// Allocates and registers a record, then hands out its address as the handle.
HMENU MakeMenuHandle(bool popup) {
    auto* m = new MenuData;
    m->popup = popup;
    g_menus.insert(m);
    return reinterpret_cast<HMENU>(m);
}
// The record leaves the registry before its sub-menus are freed, so a sub-menu listed twice, or a
// loop of menus, is freed only once. The wrapper's handle is cleared before the record is deleted,
// so the wrapper's destructor finds no menu and does not free this one again.
void FreeMenu(HMENU h) {
    MenuData* m = Data(h);
    if (!m) return;
    g_menus.erase(m);
    for (auto& it : m->items)
        if (it.sub) FreeMenu(it.sub);
    if (m->wrapper) m->wrapper->m_hMenu = nullptr;
    delete m;
}
// index of item by command id (searching sub-menus) or by position
MenuItemData* Find(HMENU h, UINT item, UINT flags, HMENU* owner = nullptr, int* index = nullptr) {
    MenuData* m = Data(h);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = h;
        if (index) *index = (int)item;
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItemData& it = m->items[i];
        if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = h;
            if (index) *index = (int)i;
            return &it;
        }
        if (it.sub)
            if (MenuItemData* f = Find(it.sub, item, flags, owner, index)) return f;
    }
    return nullptr;
}
// MF_BYPOSITION only says how a call addresses an item, so it is stripped before the flags are
// stored. A pop-up item keeps its sub-menu handle in place of an id. An owner-drawn item keeps the
// text pointer as its itemData, which is how AppendOwnerDraw passes that value through.
MenuItemData MakeItem(UINT flags, UINT_PTR idOrMenu, const char* text) {
    MenuItemData it;
    it.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(idOrMenu);
    else
        it.id = idOrMenu;
    if (flags & MF_OWNERDRAW)
        it.itemData = reinterpret_cast<ULONG_PTR>(text);
    else if (text)
        it.text = text;
    return it;
}
}  // namespace

CMenu* PlatformMenuFromHandle(HMENU h) {
    return CMenu::FromHandle(h);
}

CMenu::CMenu() = default;
// A CMenu that holds a handle destroys that menu when it dies, unless it is the handle's own
// wrapper or the handle was detached first.
CMenu::~CMenu() {
    MenuData* m = Data(m_hMenu);
    if (m && m->wrapper.get() == this) return;  // a handle's own wrapper never destroys it
    DestroyMenu();
}
// Fails when this object already holds a menu.
BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = MakeMenuHandle(true);
    return TRUE;
}
BOOL CMenu::CreateMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = MakeMenuHandle(false);
    return TRUE;
}
// Only a registered handle can be attached, and only to an empty CMenu.
BOOL CMenu::Attach(HMENU h) {
    if (m_hMenu || !Data(h)) return FALSE;
    m_hMenu = h;
    return TRUE;
}
// Gives up the handle without freeing the menu, so the caller now owns it.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}
// The member is cleared before FreeMenu runs, so this object no longer refers to the freed record.
BOOL CMenu::DestroyMenu() {
    if (!Data(m_hMenu)) {
        m_hMenu = nullptr;
        return FALSE;
    }
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    FreeMenu(h);
    return TRUE;
}
// The wrapper is created on first request and stays the same object for each later call, until the
// menu is freed. Callers must not delete it.
CMenu* CMenu::FromHandle(HMENU h) {
    MenuData* m = Data(h);
    if (!m) return nullptr;
    if (!m->wrapper) {
        m->wrapper = std::make_unique<CMenu>();
        m->wrapper->m_hMenu = h;
    }
    return m->wrapper.get();
}
// A pop-up entry is refused unless its sub-menu handle is registered.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrMenu, const char* text) {
    MenuData* m = Data(m_hMenu);
    if (!m) return FALSE;
    if ((flags & MF_POPUP) && !Data(reinterpret_cast<HMENU>(idOrMenu))) return FALSE;
    m->items.push_back(MakeItem(flags, idOrMenu, text));
    return TRUE;
}
BOOL CMenu::AppendOwnerDraw(UINT flags, UINT_PTR id, ULONG_PTR itemData) {
    return AppendMenu(flags | MF_OWNERDRAW, id, reinterpret_cast<const char*>(itemData));
}
// By position, a position of 0xFFFFFFFF or one past the end appends: with 3 items, position 7
// inserts at 3. By command, the new item goes before the matching item only if that item sits
// directly in this menu; a match inside a sub-menu, or no match, appends here.
BOOL CMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR idOrMenu, const char* text) {
    MenuData* m = Data(m_hMenu);
    if (!m) return FALSE;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        if (pos != 0xFFFFFFFF && pos < m->items.size()) at = pos;
    } else {
        int index = -1;
        HMENU owner = nullptr;
        if (Find(m_hMenu, pos, 0, &owner, &index) && owner == m_hMenu) at = (size_t)index;
    }
    m->items.insert(m->items.begin() + (long)at, MakeItem(flags, idOrMenu, text));
    return TRUE;
}
// The whole item is replaced, including a pop-up's sub-menu reference. Only the image index
// carries over. A by-command lookup may hit an item inside a sub-menu.
BOOL CMenu::ModifyMenu(UINT pos, UINT flags, UINT_PTR idOrMenu, const char* text) {
    MenuItemData* it = Find(m_hMenu, pos, flags);
    if (!it) return FALSE;
    int image = it->image;
    *it = MakeItem(flags, idOrMenu, text);
    it->image = image;
    return TRUE;
}
// The item is unlinked, but a sub-menu it held is not freed, so the caller keeps that handle.
// DeleteMenu frees it.
BOOL CMenu::RemoveMenu(UINT pos, UINT flags) {
    HMENU owner = nullptr;
    int index = -1;
    if (!Find(m_hMenu, pos, flags, &owner, &index)) return FALSE;
    MenuData* m = Data(owner);
    m->items.erase(m->items.begin() + index);
    return TRUE;
}
BOOL CMenu::DeleteMenu(UINT pos, UINT flags) {
    HMENU owner = nullptr;
    int index = -1;
    MenuItemData* it = Find(m_hMenu, pos, flags, &owner, &index);
    if (!it) return FALSE;
    // The sub-menu handle is copied first because erasing the item invalidates the pointer Find
    // returned.
    HMENU sub = it->sub;
    Data(owner)->items.erase(Data(owner)->items.begin() + index);
    if (sub) FreeMenu(sub);
    return TRUE;
}
// Returns -1 for an invalid handle.
int CMenu::GetMenuItemCount() const {
    MenuData* m = Data(m_hMenu);
    return m ? (int)m->items.size() : -1;
}
// A pop-up entry or a bad position gives (UINT)-1, and a separator gives 0.
UINT CMenu::GetMenuItemID(int pos) const {
    MenuData* m = Data(m_hMenu);
    if (!m || pos < 0 || pos >= (int)m->items.size()) return (UINT)-1;
    const MenuItemData& it = m->items[pos];
    if (it.sub) return (UINT)-1;
    if (it.flags & MF_SEPARATOR) return 0;
    return (UINT)it.id;
}
// A plain item has no sub-menu, so FromHandle returns null for it.
CMenu* CMenu::GetSubMenu(int pos) const {
    MenuData* m = Data(m_hMenu);
    if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
    return FromHandle(m->items[pos].sub);
}
// An unknown item gives empty text. The return value is the byte length of the UTF-8 text.
int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const {
    MenuItemData* it = Find(m_hMenu, item, flags);
    text = it ? it->text : std::string();
    return (int)text.size();
}
// A pop-up entry reports MF_POPUP plus its sub-menu's item count shifted into bits 8 and up: 3
// items add 0x300. An unknown item gives 0xFFFFFFFF.
UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    MenuItemData* it = Find(m_hMenu, item, flags);
    if (!it) return 0xFFFFFFFF;
    UINT s = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW);
    if (it->sub) s |= MF_POPUP | ((UINT)Data(it->sub)->items.size() << 8);
    return s;
}
// One argument does two jobs: it chooses by-position or by-command lookup, and its MF_CHECKED bit
// becomes the new state. The return is the previous MF_CHECKED bit, or 0xFFFFFFFF when no item
// matches.
UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    MenuItemData* it = Find(m_hMenu, item, check);
    if (!it) return 0xFFFFFFFF;
    UINT prev = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return prev;
}
// Works like CheckMenuItem, but for the MF_GRAYED and MF_DISABLED pair, returning the previous
// pair.
UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    MenuItemData* it = Find(m_hMenu, item, enable);
    if (!it) return 0xFFFFFFFF;
    UINT prev = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return prev;
}
BOOL CMenu::SetItemImage(UINT item, UINT flags, int image) {
    MenuItemData* it = Find(m_hMenu, item, flags);
    if (!it) return FALSE;
    it->image = image;
    return TRUE;
}
// Only the pointer is stored, so the image list must outlive any drawing of this menu.
void CMenu::SetImageList(CImageList* images) {
    if (MenuData* m = Data(m_hMenu)) m->images = images;
}
const MenuItemData* CMenu::ItemAt(int pos) const {
    MenuData* m = Data(m_hMenu);
    if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
    return &m->items[pos];
}

// ---- the popup window ----
namespace {
// Row height for ordinary items, and the column left of each label where icons and check marks go.
constexpr int kItemHeight = 24;
constexpr int kSeparatorHeight = 9;
constexpr int kIconColumn = 28;

// Icons that skinned menus draw beside items, looked up by command id; installed by
// the skinned-menu code.
std::function<bool(CDC*, UINT, POINT, bool)> g_iconDrawer;

class MenuWindow;
// State for one TrackPopupMenu run, living on that call's stack. stack lists the open levels from
// the root outward. chosen stays 0 unless an item is activated.
struct Tracker {
    CWnd* owner = nullptr;
    UINT chosen = 0;
    bool done = false;
    std::vector<MenuWindow*> stack;
    MenuWindow* root = nullptr;
};
// Non-null only while a menu is tracked. TrackPopupMenu refuses to start while it is set.
Tracker* g_tracker = nullptr;

// One open level of the menu. m_hot is the highlighted index, or -1 for none. m_child is the open
// sub-menu level, which this level deletes in CloseChild. m_rects holds each item's row, in client
// coordinates, as Layout set it.
class MenuWindow : public CWnd {
public:
    MenuWindow(Tracker* t, HMENU menu) : m_tracker(t), m_menu(menu) { d->menuPopup = true; }
    Tracker* m_tracker;
    HMENU m_menu;
    int m_hot = -1;
    MenuWindow* m_child = nullptr;
    std::vector<CRect> m_rects;
    CFont m_font;

    MenuData* M() const { return Data(m_menu); }

    // Width is the widest item, but at least 120. A text item needs the icon column, its label, 30
    // pixels, and its accelerator plus 20 when there is text after a tab. Owner-drawn items ask
    // the owner through WM_MEASUREITEM, and a height of 0 falls back to 24. Rows stack from y=2,
    // so two items and one separator end at 59 and the window is 61 high. Rows are widened only
    // after the loop, once the final width is known.
    CSize Layout() {
        LOGFONT lf = DefaultLogFont();
        m_font.CreateFontIndirect(&lf);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&m_font);
        int width = 120, y = 2;
        m_rects.clear();
        for (size_t i = 0; i < M()->items.size(); ++i) {
            const MenuItemData& it = M()->items[i];
            int h = kItemHeight, w = 0;
            if (it.flags & MF_SEPARATOR) {
                h = kSeparatorHeight;
            } else if (it.flags & MF_OWNERDRAW) {
                MEASUREITEMSTRUCT mis{ODT_MENU, 0, (UINT)it.id, 0, 0, it.itemData};
                if (m_tracker->owner)
                    m_tracker->owner->SendMessage(WM_MEASUREITEM, 0, (LPARAM)&mis);
                h = mis.itemHeight ? (int)mis.itemHeight : kItemHeight;
                w = (int)mis.itemWidth + kIconColumn;
            } else {
                std::string label = it.text, accel;
                size_t tab = label.find('\t');
                if (tab != std::string::npos) {
                    accel = label.substr(tab + 1);
                    label = label.substr(0, tab);
                }
                w = kIconColumn + dc.GetTextExtent(label).cx + 30 +
                    (accel.empty() ? 0 : dc.GetTextExtent(accel).cx + 20);
            }
            width = std::max(width, w);
            m_rects.emplace_back(0, y, 0, y + h);
            y += h;
        }
        for (CRect& r : m_rects) {
            r.left = 2;
            r.right = width - 2;
        }
        return CSize(width, y + 2);
    }

    // Owner-drawn rows go entirely to the owner through WM_DRAWITEM. For other rows the icon comes
    // first from the image list, then from the skinned-menu drawer. A check mark is drawn only
    // when neither gave an icon. Text after a tab is right-aligned as the accelerator, and pop-up
    // entries get an arrow at the right edge.
    void OnPaint() override {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(252, 252, 252));
        CBrush frame(RGB(160, 160, 160));
        dc.FrameRect(&rc, &frame);
        dc.SelectObject(&m_font);
        dc.SetBkMode(TRANSPARENT);
        for (size_t i = 0; i < m_rects.size() && i < M()->items.size(); ++i) {
            const MenuItemData& it = M()->items[i];
            CRect r = m_rects[i];
            bool hot = (int)i == m_hot;
            bool grey = it.flags & (MF_GRAYED | MF_DISABLED);
            if (it.flags & MF_SEPARATOR) {
                dc.FillSolidRect(r.left + kIconColumn, r.top + 4, r.Width() - kIconColumn - 4, 1,
                                 RGB(210, 210, 210));
                continue;
            }
            if (it.flags & MF_OWNERDRAW) {
                UINT state = (hot ? ODS_SELECTED : 0) | (grey ? ODS_GRAYED : 0) |
                             ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
                DRAWITEMSTRUCT dis{ODT_MENU, 0,   (UINT)it.id, ODA_DRAWENTIRE, state,
                                   m_hWnd,   &dc, r,           it.itemData};
                if (m_tracker->owner) m_tracker->owner->SendMessage(WM_DRAWITEM, 0, (LPARAM)&dis);
                continue;
            }
            if (hot && !grey) dc.FillSolidRect(&r, RGB(204, 228, 247));
            POINT ip{r.left + 4, r.top + (r.Height() - 16) / 2};
            bool drewIcon = false;
            if (it.image >= 0 && M()->images)
                drewIcon = M()->images->Draw(&dc, it.image, ip, ILD_TRANSPARENT);
            if (!drewIcon && g_iconDrawer) drewIcon = g_iconDrawer(&dc, (UINT)it.id, ip, grey);
            if ((it.flags & MF_CHECKED) && !drewIcon) {
                CPen pen(PS_SOLID, 2, RGB(40, 40, 40));
                CPen* old = dc.SelectObject(&pen);
                int cx = r.left + 12, cy = r.top + r.Height() / 2;
                dc.MoveTo(cx - 4, cy);
                dc.LineTo(cx - 1, cy + 3);
                dc.LineTo(cx + 5, cy - 4);
                dc.SelectObject(old);
            }
            dc.SetTextColor(grey ? RGB(160, 160, 160) : RGB(20, 20, 20));
            std::string label = it.text, accel;
            size_t tab = label.find('\t');
            if (tab != std::string::npos) {
                accel = label.substr(tab + 1);
                label = label.substr(0, tab);
            }
            CRect tr(r.left + kIconColumn, r.top, r.right - 8, r.bottom);
            dc.DrawText(label, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            if (!accel.empty())
                dc.DrawText(accel, &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (it.sub) {
                POINT tri[3] = {{r.right - 12, r.top + 8},
                                {r.right - 12, r.bottom - 8},
                                {r.right - 8, r.top + r.Height() / 2}};
                CBrush b(RGB(80, 80, 80));
                CPen pn(PS_SOLID, 1, RGB(80, 80, 80));
                CBrush* ob = dc.SelectObject(&b);
                CPen* op = dc.SelectObject(&pn);
                dc.Polygon(tri, 3);
                dc.SelectObject(ob);
                dc.SelectObject(op);
            }
        }
    }

    // Points in the 2-pixel margins or below the last row give -1.
    int ItemAt(CPoint pt) const {
        for (size_t i = 0; i < m_rects.size(); ++i)
            if (m_rects[i].PtInRect(pt)) return (int)i;
        return -1;
    }
    // Disabled items can still be highlighted; Activate refuses to run them.
    bool Selectable(int i) const {
        if (i < 0 || i >= (int)M()->items.size()) return false;
        return !(M()->items[i].flags & MF_SEPARATOR);
    }
    void SetHot(int i) {
        if (i == m_hot) return;
        m_hot = i;
        Invalidate(FALSE);
    }
    // Wraps around and skips separators. With nothing highlighted, the walk starts just outside
    // the list: for 4 items and dir +1, i=-1 becomes (−1+1+4)%4=0, and from row 0 with dir -1 it
    // becomes 3. If every item is a separator, nothing changes.
    void Move(int dir) {
        int n = (int)M()->items.size();
        if (n == 0) return;
        int i = m_hot < 0 ? (dir > 0 ? -1 : n) : m_hot;
        for (int k = 0; k < n; ++k) {
            i = (i + dir + n) % n;
            if (i < 0) i = n - 1;
            if (Selectable(i)) {
                SetHot(i);
                return;
            }
        }
    }
    void Activate(int i);
    void OpenSub(int i);
    // Closes from the innermost level outward, takes each level off the tracker's stack, and
    // deletes it. Focus then returns here so the keys that follow reach this level.
    void CloseChild() {
        if (!m_child) return;
        m_child->CloseChild();
        MenuWindow* c = m_child;
        m_child = nullptr;
        auto& st = m_tracker->stack;
        st.erase(std::remove(st.begin(), st.end(), c), st.end());
        c->DestroyWindow();
        delete c;
        SetFocus();
    }

    // Hovering a pop-up entry opens its sub-menu only when no child is open. Hovering a plain item
    // closes an open child.
    void OnMouseMove(UINT, CPoint pt) override {
        int i = ItemAt(pt);
        if (i >= 0 && Selectable(i)) {
            SetHot(i);
            if (M()->items[i].sub && !m_child)
                OpenSub(i);
            else if (!M()->items[i].sub && m_child)
                CloseChild();
        }
    }
    // Items run on release; presses are ignored, so the button that opened the menu does not pick
    // an item.
    void OnLButtonUp(UINT, CPoint pt) override {
        int i = ItemAt(pt);
        if (i >= 0) Activate(i);
    }
    void OnLButtonDown(UINT, CPoint) override {}
    // Left closes only a sub-menu level; at the root it does nothing. Escape closes just this
    // level, or the whole menu at the root.
    void OnKeyDown(UINT vk, UINT, UINT) override {
        switch (vk) {
            case VK_UP:
                Move(-1);
                break;
            case VK_DOWN:
                Move(1);
                break;
            case VK_RIGHT:
                if (m_hot >= 0 && M()->items[m_hot].sub) OpenSub(m_hot);
                break;
            case VK_LEFT:
                if (this != m_tracker->root) End(false);
                break;
            case VK_RETURN:
            case VK_SPACE:
                if (m_hot >= 0) Activate(m_hot);
                break;
            case VK_ESCAPE:
                End(false);
                break;
            default:
                break;
        }
    }
    // Matches the character after the first '&' in each label, ignoring ASCII case, so 'o' and 'O'
    // both pick "&Open". The first match is highlighted and activated.
    void OnChar(UINT ch, UINT, UINT) override {
        if (ch < 32) return;
        char32_t lower = ch < 128 ? (char32_t)tolower((int)ch) : ch;
        for (size_t i = 0; i < M()->items.size(); ++i) {
            const std::string& t = M()->items[i].text;
            size_t amp = t.find('&');
            if (amp != std::string::npos && amp + 1 < t.size() &&
                (char32_t)tolower((unsigned char)t[amp + 1]) == lower) {
                SetHot((int)i);
                Activate((int)i);
                return;
            }
        }
    }
    void OnClose() override { End(false); }
    // The toolkit hands all the mouse to the innermost open menu, wherever the pointer is: it
    // goes to the open menu under the pointer (a parent while its sub-menu is open), and a
    // press outside them all ends them all.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Coordinates go to screen space to find the level under the pointer, then into that
        // level's client space. Outside every level, a press dismisses the menu, while moves and
        // releases are dropped.
        const Qt::MouseButton pressed = PressedButton(msg);
        const bool mouse = pressed != Qt::NoButton || msg == WM_MOUSEMOVE ||
                           msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
        if (!mouse || !m_hWnd) return CWnd::WindowProc(msg, wp, lp);
        CPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        ClientToScreen(&at);
        MenuWindow* under = MenuAt(at);
        if (under == this) return CWnd::WindowProc(msg, wp, lp);
        if (under) {
            under->ScreenToClient(&at);
            return under->SendMessage(msg, wp, MAKELPARAM(at.x, at.y));
        }
        if (pressed != Qt::NoButton) DismissMenusByPress(pressed);
        return 0;
    }
    // Double-clicks count as presses of their button.
    static Qt::MouseButton PressedButton(UINT msg) {
        switch (msg) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                return Qt::LeftButton;
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK:
                return Qt::RightButton;
            case WM_MBUTTONDOWN:
            case WM_MBUTTONDBLCLK:
                return Qt::MiddleButton;
            default:
                return Qt::NoButton;
        }
    }
    // The open menu at a screen point, the innermost first; null outside them all.
    MenuWindow* MenuAt(CPoint screen) const {
        const auto& st = m_tracker->stack;
        for (auto it = st.rbegin(); it != st.rend(); ++it) {
            CRect rc;
            (*it)->GetWindowRect(&rc);
            // A level whose window is already gone is passed over.
            if ((*it)->m_hWnd && rc.PtInRect(screen)) return *it;
        }
        return nullptr;
    }
    // Closes this level: the root ends the whole menu.
    void End(bool) {
        // The root ends the modal loop with chosen still 0, so nothing is run.
        if (this == m_tracker->root) {
            m_tracker->done = true;
            EndModalLoop(0);
        } else {
            // The parent level's CloseChild deletes this object, so nothing may touch it after
            // that call.
            for (MenuWindow* w : m_tracker->stack)
                if (w->m_child == this) {
                    w->CloseChild();
                    return;
                }
        }
    }
};

// A pop-up entry opens its sub-menu instead of ending. A disabled item does nothing. Otherwise its
// id is recorded and the root's modal loop ends with 1.
void MenuWindow::Activate(int i) {
    if (!Selectable(i)) return;
    const MenuItemData& it = M()->items[i];
    if (it.sub) {
        OpenSub(i);
        return;
    }
    if (it.flags & (MF_GRAYED | MF_DISABLED)) return;
    m_tracker->chosen = (UINT)it.id;
    m_tracker->done = true;
    m_tracker->root->EndModalLoop(1);
}

// If the same sub-menu is already open, nothing happens; a different one is closed first. The
// owner gets WM_INITMENUPOPUP before layout, so it can change items before they are measured. The
// new level's top-left sits at the item's top-right corner, and its first selectable item is
// highlighted.
void MenuWindow::OpenSub(int i) {
    if (m_child) {
        if (m_child->m_menu == M()->items[i].sub) return;
        CloseChild();
    }
    HMENU sub = M()->items[i].sub;
    if (!Data(sub)) return;
    if (m_tracker->owner)
        m_tracker->owner->SendMessage(WM_INITMENUPOPUP, (WPARAM)sub, MAKELPARAM(i, FALSE));
    auto* w = new MenuWindow(m_tracker, sub);
    CSize size = w->Layout();
    CPoint at(m_rects[i].right, m_rects[i].top);
    ClientToScreen(&at);
    CRect rc(at, size);
    if (!w->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, rc, this, 0)) {
        delete w;
        return;
    }
    m_child = w;
    m_tracker->stack.push_back(w);
    w->ShowWindow(SW_SHOWNA);
    w->SetFocus();
    w->Move(1);
}
}  // namespace

namespace platform {
bool MenuTrackingActive() {
    return g_tracker != nullptr;
}
// Ends the root level, so TrackPopupMenu returns with no command.
void CancelMenuTracking() {
    if (g_tracker && g_tracker->root) g_tracker->root->End(false);
}
namespace {
// The button whose press ended the menu; its release is swallowed once.
Qt::MouseButton g_dismissingButton = Qt::NoButton;
}
// The button is recorded before cancelling, so the release that follows can be recognised.
void DismissMenusByPress(Qt::MouseButton button) {
    if (!g_tracker) return;
    g_dismissingButton = button;
    CancelMenuTracking();
}
// A message that is not a press gives NoButton, which clears any pending release.
void ConsumeReleaseOfPress(UINT pressMsg) {
    g_dismissingButton = MenuWindow::PressedButton(pressMsg);
}
// Returns true once, for the release of the recorded button. A new press or double-click clears
// the record. Moves and releases of other buttons leave it pending.
bool TakeDismissingRelease(const QMouseEvent* me) {
    if (g_dismissingButton == Qt::NoButton) return false;
    if (me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick) {
        g_dismissingButton = Qt::NoButton;
        return false;
    }
    if (me->type() != QEvent::MouseButtonRelease || me->button() != g_dismissingButton)
        return false;
    g_dismissingButton = Qt::NoButton;
    return true;
}
// True only during tracking, and only for a window on the open levels' stack.
bool IsMenuWindow(const QWidget* w) {
    if (!g_tracker) return false;
    CWnd* wnd = WndFromWidget(w);
    for (MenuWindow* m : g_tracker->stack)
        if (m == wnd) return true;
    return false;
}
void SetMenuIconDrawer(std::function<bool(CDC*, UINT, POINT, bool)> fn) {
    g_iconDrawer = std::move(fn);
}
}  // namespace platform

// The innermost open level, or null when no menu is tracked.
CWnd* GetOpenPopupMenuWindow() {
    if (!g_tracker || g_tracker->stack.empty()) return nullptr;
    return g_tracker->stack.back();
}

// Fails for an invalid or empty menu, or while another menu is tracked.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT) {
    MenuData* m = Data(m_hMenu);
    if (!m || m->items.empty() || g_tracker) return FALSE;
    Tracker tracker;
    tracker.owner = wnd;
    HWND ownerHandle = wnd ? wnd->m_hWnd : nullptr;
    // The owner can change or destroy the menu here, so the handle is checked again afterwards.
    if (wnd) wnd->SendMessage(WM_INITMENUPOPUP, (WPARAM)m_hMenu, MAKELPARAM(0, FALSE));
    if (!Data(m_hMenu)) return FALSE;
    auto* root = new MenuWindow(&tracker, m_hMenu);
    CSize size = root->Layout();
    // Alignment shifts the corner by the menu's size, then the menu is clamped into the work area.
    // For a 150-wide menu, right-aligned at x=500, the left edge is 350; at x=1900 with a work
    // area ending at 1920, it moves to 1770.
    if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    RECT work;
    SystemParametersWorkArea(&work);
    x = std::max<int>(work.left, std::min<int>(x, work.right - size.cx));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - size.cy));
    CRect rc(CPoint(x, y), size);
    if (!root->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, rc, wnd, 0)) {
        delete root;
        return FALSE;
    }
    tracker.root = root;
    tracker.stack.push_back(root);
    // The global is set only once the window exists, so a failed creation leaves no tracker
    // behind.
    g_tracker = &tracker;
    HWND focusBefore = ::GetFocus();
    // The menu takes the mouse: a window that held it (the press that opened the menu)
    // loses it, as the menu has the release.
    if (::GetCapture()) ReleaseCapture();
    root->ShowWindow(SW_SHOW);
    root->SetFocus();
    // Blocks until Activate or End ends the loop. The global is cleared before teardown, so
    // IsMenuWindow is false while the levels are destroyed.
    root->RunModalLoop();
    g_tracker = nullptr;
    root->CloseChild();
    root->DestroyWindow();
    delete root;
    // Focus goes back to the window that had it before the menu opened, if that window still
    // exists.
    if (CWnd* f = CWnd::FromHandle(focusBefore)) f->SetFocus();
    UINT chosen = tracker.chosen;
    // With TPM_RETURNCMD the chosen id is returned, 0 for none. Otherwise WM_COMMAND is posted,
    // and only if the owner's saved handle still names a window.
    if (flags & TPM_RETURNCMD) return (BOOL)chosen;
    if (chosen && IsWindow(ownerHandle)) ::PostMessage(ownerHandle, WM_COMMAND, chosen, 0);
    return chosen != 0;
}

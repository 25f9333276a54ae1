/*
 * Builds a list from a header of column items and a body of rows, keeping row indexes, the
 * selection and the expanded row consistent as rows are added, moved and removed. CListUI sorts
 * each added control into whole header, header item or row, and forwards scrolling to its
 * CListBodyUI. After layout or a horizontal scroll, SyncColumns copies header item rectangles into
 * m_ListInfo.rcColumn. The body lays rows out top to bottom and records their order, so painting,
 * hit tests and scrolling can bisect for the rows in a band. Ordinary rows follow a shared scroll
 * shift and apply it when read; container rows are offset at once.
 */
#include "windowless/List.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "windowless/Render.h"
#include "windowless/ScrollBar.h"

namespace WinlessUI {

// Sets one item look field of info and returns false for a name it does not know, so the caller
// can fall back. relayout is set when text padding or HTML display changes, since those alter row
// size; other fields need only a repaint.
bool ApplyListInfoAttribute(ListInfoUI& info, const char* name, const char* value, bool withEllipsis,
                            bool* relayout) {
    auto is = [&](const char* x) { return strcmp(name, x) == 0; };
    *relayout = false;
    if (is("itemfont")) info.nFont = atoi(value);
    else if (is("itemalign")) {
        // DT_LEFT is zero, so left is the absence of centre and right. Words apply in the order
        // left, center, right: "left center" ends centred, "center right" ends right-aligned.
        if (strstr(value, "left")) info.uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        if (strstr(value, "center")) {
            info.uTextStyle &= ~DT_RIGHT;
            info.uTextStyle |= DT_CENTER;
        }
        if (strstr(value, "right")) {
            info.uTextStyle &= ~DT_CENTER;
            info.uTextStyle |= DT_RIGHT;
        }
    } else if (withEllipsis && is("itemendellipsis")) {
        if (ParseBool(value)) info.uTextStyle |= DT_END_ELLIPSIS;
        else info.uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (is("itemtextpadding")) {
        info.rcTextPadding = ParseRect(value);
        *relayout = true;
    } else if (is("itemtextcolor")) info.dwTextColor = ParseColor(value);
    else if (is("itembkcolor")) info.dwBkColor = ParseColor(value);
    else if (is("itembkimage")) info.diBk.SetImage(value);
    else if (is("itemaltbk")) info.bAlternateBk = ParseBool(value);
    else if (is("itemselectedtextcolor")) info.dwSelectedTextColor = ParseColor(value);
    else if (is("itemselectedbkcolor")) info.dwSelectedBkColor = ParseColor(value);
    else if (is("itemselectedimage")) info.diSelected.SetImage(value);
    else if (is("itemhottextcolor")) info.dwHotTextColor = ParseColor(value);
    else if (is("itemhotbkcolor")) info.dwHotBkColor = ParseColor(value);
    else if (is("itemhotimage")) info.diHot.SetImage(value);
    else if (is("itemdisabledtextcolor")) info.dwDisabledTextColor = ParseColor(value);
    else if (is("itemdisabledbkcolor")) info.dwDisabledBkColor = ParseColor(value);
    else if (is("itemdisabledimage")) info.diDisabled.SetImage(value);
    else if (is("itemlinecolor")) info.dwLineColor = ParseColor(value);
    else if (is("itemshowhtml")) {
        bool on = ParseBool(value);
        *relayout = on != info.bShowHtml;
        info.bShowHtml = on;
    } else return false;
    return true;
}

// ---------------- list ----------------

CListUI::CListUI() {
    // The header sits at position 0 of the list's own layout and the body at 1.
    m_pList = new CListBodyUI(this);
    m_pHeader = new CListHeaderUI;
    CVerticalLayoutUI::AddAt(m_pHeader, 0);
    CVerticalLayoutUI::AddAt(m_pList, 1);
}

void* CListUI::GetInterface(const char* name) {
    if (strcmp(name, "List") == 0) return this;
    // The casts give the pointer adjusted to each interface base.
    if (strcmp(name, "IList") == 0) return static_cast<IListUI*>(this);
    if (strcmp(name, "IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

static bool IsHeaderItem(CControlUI* c) {
    return strstr(c->GetClassName(), "ListHeaderItemUI") != nullptr;
}

CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

// A header is found among the list's own children, a header item among the columns, anything else
// among the rows; null gives -1.
int CListUI::GetItemIndex(CControlUI* control) const {
    if (control == nullptr) return -1;
    if (control->GetInterface("ListHeader") != nullptr) return CVerticalLayoutUI::GetItemIndex(control);
    if (IsHeaderItem(control)) return m_pHeader->GetItemIndex(control);
    return m_pList->GetItemIndex(control);
}

// Each row from from onward gets its body position as its index; children that are not list items
// are skipped.
void CListUI::Renumber(int from) {
    for (int i = std::max(0, from); i < m_pList->GetCount(); i++)
        if (IListItemUI* row = AsListItem(m_pList->GetItemAt(i))) row->SetIndex(i);
}

// A new header replaces the current one only when the current one has no items; otherwise it is
// refused and the old header stays. The column count is capped at kMaxListColumns.
bool CListUI::Add(CControlUI* control) {
    if (control == nullptr) return false;
    if (control->GetInterface("ListHeader") != nullptr) {
        if (m_pHeader == control) return true;
        if (m_pHeader->GetCount() == 0) {
            CVerticalLayoutUI::Remove(m_pHeader);
            m_pHeader = static_cast<CListHeaderUI*>(control);
        }
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        // A header that stays the old one is not added a second time.
        if (m_pHeader != control) return false;
        return CVerticalLayoutUI::AddAt(control, 0);
    }
    if (IsHeaderItem(control)) {
        bool ok = m_pHeader->Add(control);
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        return ok;
    }
    if (IListItemUI* row = AsListItem(control)) {
        row->SetOwner(this);
        // Set before appending, so with 3 rows the new row gets index 3, its position after Add.
        row->SetIndex(GetCount());
    }
    return m_pList->Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (control == nullptr) return false;
    // A header always goes to the top, so index is ignored.
    if (control->GetInterface("ListHeader") != nullptr) return Add(control);
    if (IsHeaderItem(control)) {
        bool ok = m_pHeader->AddAt(control, index);
        m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
        return ok;
    }
    if (!m_pList->AddAt(control, index)) return false;
    if (IListItemUI* row = AsListItem(control)) {
        row->SetOwner(this);
        row->SetIndex(index);
    }
    // Rows after the insertion shift down one, and so does a selection at or after it: selected 4,
    // insert at 2, selected becomes 5.
    Renumber(index + 1);
    if (m_iCurSel >= index) m_iCurSel += 1;
    return true;
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
    if (control == nullptr) return false;
    if (control->GetInterface("ListHeader") != nullptr) return CVerticalLayoutUI::SetItemIndex(control, index);
    if (IsHeaderItem(control)) return m_pHeader->SetItemIndex(control, index);
    int old = m_pList->GetItemIndex(control);
    if (old == -1) return false;
    if (old == index) return true;
    // The selected row object is kept across the move, since its index changes with it.
    IListItemUI* selected = m_iCurSel >= 0 ? AsListItem(GetItemAt(m_iCurSel)) : nullptr;
    if (!m_pList->SetItemIndex(control, index)) return false;
    // Only positions between old and new change, and hi is held to the last row. Moving row 5 to 1
    // renumbers rows 1 to 5, and a selection on row 2 reads back as 3.
    int lo = std::min(old, index), hi = std::min(std::max(old, index), GetCount() - 1);
    for (int i = lo; i <= hi; i++)
        if (IListItemUI* row = AsListItem(GetItemAt(i))) row->SetIndex(i);
    if (selected != nullptr) m_iCurSel = selected->GetIndex();
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    if (control == nullptr) return false;
    if (control->GetInterface("ListHeader") != nullptr) return CVerticalLayoutUI::Remove(control);
    if (IsHeaderItem(control)) return m_pHeader->Remove(control);
    int index = m_pList->GetItemIndex(control);
    if (index < 0) return false;
    return RemoveAt(index);
}

bool CListUI::RemoveAt(int index) {
    if (!m_pList->RemoveAt(index)) return false;
    Renumber(index);
    // Clearing m_iCurSel first stops SelectItem from unselecting the row that has slid into the
    // removed slot. The selection then goes, without focus, to whatever FindSelectable returns for
    // the slot above. A removal above the selection moves it up one.
    if (index == m_iCurSel && m_iCurSel >= 0) {
        m_iCurSel = -1;
        SelectItem(m_pList->FindSelectable(index - 1, false), false);
    } else if (index < m_iCurSel) {
        m_iCurSel -= 1;
    }
    return true;
}

void CListUI::RemoveAll() {
    // Nothing selected or expanded remains once every row is gone.
    m_iCurSel = -1;
    m_iExpandedItem = -1;
    m_pList->RemoveAll();
}

bool CListUI::SelectItem(int index, bool takeFocus) {
    // Asking again for the selected index changes nothing, which includes -1 when nothing is
    // selected.
    if (index == m_iCurSel) return true;
    int old = m_iCurSel;
    if (m_iCurSel >= 0) {
        if (IListItemUI* row = AsListItem(GetItemAt(m_iCurSel))) row->Select(false);
        m_iCurSel = -1;
    }
    // A negative index only clears the selection and returns false; no notification is sent.
    if (index < 0) return false;
    CControlUI* control = GetItemAt(index);
    IListItemUI* row = AsListItem(control);
    if (row == nullptr) return false;
    m_iCurSel = index;
    // A row that refuses selection leaves nothing selected.
    if (!row->Select(true)) {
        m_iCurSel = -1;
        return false;
    }
    EnsureVisible(m_iCurSel);
    if (takeFocus) control->SetFocus();
    // Listeners get the new index and the previous one, -1 if there was none.
    if (m_pManager) m_pManager->SendNotification(this, "itemselect", m_iCurSel, old);
    return true;
}

bool CListUI::ExpandItem(int index, bool expand) {
    // With single expansion the current row collapses first, even when expand is false and
    // whatever index names. With multiple expansion, m_iExpandedItem only tracks the latest row.
    if (m_iExpandedItem >= 0 && !m_ListInfo.bMultiExpandable) {
        if (IListItemUI* row = AsListItem(GetItemAt(m_iExpandedItem))) row->Expand(false);
        m_iExpandedItem = -1;
    }
    if (expand) {
        CControlUI* control = GetItemAt(index);
        IListItemUI* row = AsListItem(control);
        if (row == nullptr || !control->IsVisible()) return false;
        m_iExpandedItem = index;
        if (!row->Expand(true)) {
            m_iExpandedItem = -1;
            return false;
        }
    }
    // Expansion changes row heights, hence a new layout.
    RequestLayout();
    return true;
}

void CListUI::EnsureVisible(int index) {
    if (m_iCurSel < 0) return;
    CControlUI* c = GetItemAt(index);
    if (c == nullptr) return;
    RECT band = m_pList->GetPos();
    RECT inset = m_pList->GetInset();
    // The band is the body's rect less its inset and, when shown, the horizontal bar's height.
    band.left += inset.left, band.top += inset.top, band.right -= inset.right, band.bottom -= inset.bottom;
    CScrollBarUI* hbar = m_pList->GetHorizontalScrollBar();
    if (hbar && hbar->IsVisible()) band.bottom -= hbar->GetFixedHeight();
    RECT rc = c->GetPos();
    if (rc.top >= band.top && rc.bottom < band.bottom) return;
    // A row below the band scrolls by its overflow; any other out-of-view row scrolls so its top
    // meets the band top. With band 100 to 400, a row at 380 to 420 gives dy 20 and one at 50 to
    // 80 gives -50.
    int dy = rc.bottom > band.bottom ? rc.bottom - band.bottom : rc.top - band.top;
    Scroll(0, dy);
}

void CListUI::Scroll(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    SIZE pos = m_pList->GetScrollPos();
    m_pList->SetScrollPos(SIZE{pos.cx + dx, pos.cy + dy});
}

void CListUI::HandleEvent(UIEvent& event) {
    // With mouse input off, mouse events go to the parent, or to the base handler when there is
    // none.
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        if (m_pParent != nullptr) m_pParent->HandleEvent(event);
        else CVerticalLayoutUI::HandleEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            return;
        case UIEVENT_KEYDOWN:
            switch (event.chKey) {
                // Arrow, Home and End keys move the selection with focus; Page keys only scroll.
                case VK_UP: SelectItem(m_pList->FindSelectable(m_iCurSel - 1, false), true); return;
                case VK_DOWN: SelectItem(m_pList->FindSelectable(m_iCurSel + 1, true), true); return;
                case VK_HOME: SelectItem(m_pList->FindSelectable(0, false), true); return;
                case VK_END: SelectItem(m_pList->FindSelectable(GetCount() - 1, true), true); return;
                case VK_PRIOR: PageUp(); return;
                case VK_NEXT: PageDown(); return;
                case VK_RETURN:
                    if (m_iCurSel != -1 && GetItemAt(m_iCurSel)) GetItemAt(m_iCurSel)->Activate();
                    return;
                default: break;
            }
            break;
        case UIEVENT_SCROLLWHEEL:
            // A wheel event with low word 0 goes up and 1 goes down; with scrollselect on it moves
            // the selection by one selectable row instead of scrolling.
            if (LOWORD(event.wParam) == 0) {
                if (m_bScrollSelect) SelectItem(m_pList->FindSelectable(m_iCurSel - 1, false), true);
                else LineUp();
                return;
            }
            if (LOWORD(event.wParam) == 1) {
                if (m_bScrollSelect) SelectItem(m_pList->FindSelectable(m_iCurSel + 1, true), true);
                else LineDown();
                return;
            }
            break;
        default: break;
    }
    CVerticalLayoutUI::HandleEvent(event);
}

void CListUI::SyncColumns(int dx) {
    // Items of a hidden header are marked shown by their parent while the columns are read, and
    // unmarked afterwards.
    const bool hidden = !m_pHeader->IsVisible();
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), kMaxListColumns);
    if (hidden)
        for (int i = 0; i < m_pHeader->GetCount(); i++) m_pHeader->GetItemAt(i)->SetShownByParent(true);
    for (int i = 0; i < m_ListInfo.nColumns; i++) {
        CControlUI* item = m_pHeader->GetItemAt(i);
        if (!item->IsVisible() || item->IsFloat()) continue;
        // A scroll of dx moves each column left by dx: column 100 to 200 with dx 30 becomes 70 to
        // 170. Hidden or floating items leave their rcColumn entry as it was.
        if (dx != 0) {
            RECT rc = item->GetPos();
            rc.left -= dx, rc.right -= dx;
            item->SetPos(rc);
        }
        m_ListInfo.rcColumn[i] = item->GetPos();
    }
    if (hidden)
        for (int i = 0; i < m_pHeader->GetCount(); i++) m_pHeader->GetItemAt(i)->SetShownByParent(false);
}

void CListUI::SetPos(RECT rc) {
    CVerticalLayoutUI::SetPos(rc);
    if (m_pHeader == nullptr) return;
    // A hidden header is still laid out across the list's width at zero height, so SyncColumns has
    // positions to copy.
    if (!m_pHeader->IsVisible()) {
        for (int i = 0; i < m_pHeader->GetCount(); i++) m_pHeader->GetItemAt(i)->SetShownByParent(true);
        m_pHeader->SetPos(RECT{rc.left, 0, rc.right, 0});
        for (int i = 0; i < m_pHeader->GetCount(); i++) m_pHeader->GetItemAt(i)->SetShownByParent(false);
    }
    // The header was laid out from the list's left edge: scrolled columns move with the rows.
    SyncColumns(m_pList->GetScrollPos().cx);
    // The body is laid out again at its own rectangle now that the columns are current.
    m_pList->SetPos(m_pList->GetPos());
}

void CListUI::SetAttribute(const char* name, const char* value) {
    bool relayout = false;
    // Only the value "hidden" hides the header; any other value shows it.
    if (strcmp(name, "header") == 0) m_pHeader->SetVisible(strcmp(value, "hidden") != 0);
    else if (strcmp(name, "headerbkimage") == 0) m_pHeader->SetBkImage(value);
    else if (strcmp(name, "scrollselect") == 0) SetSelectOnScroll(ParseBool(value));
    else if (strcmp(name, "multiexpanding") == 0) SetMultipleExpand(ParseBool(value));
    else if (ApplyListInfoAttribute(m_ListInfo, name, value, true, &relayout)) {
        if (relayout) RequestLayout();
        else Invalidate();
    } else CVerticalLayoutUI::SetAttribute(name, value);
}

// Forwarded to the body: the list itself never scrolls.
int CListUI::GetChildPadding() const { return m_pList->GetChildPadding(); }
void CListUI::SetChildPadding(int padding) { m_pList->SetChildPadding(padding); }
bool CListUI::IsDeferredDelete() const { return m_pList->IsDeferredDelete(); }
void CListUI::SetDeferredDelete(bool on) { m_pList->SetDeferredDelete(on); }
SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE pos) { m_pList->SetScrollPos(pos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::ScrollToTop() { m_pList->ScrollToTop(); }
void CListUI::ScrollToBottom() { m_pList->ScrollToBottom(); }
void CListUI::LineLeft() { m_pList->LineLeft(); }
void CListUI::LineRight() { m_pList->LineRight(); }
void CListUI::PageLeft() { m_pList->PageLeft(); }
void CListUI::PageRight() { m_pList->PageRight(); }
void CListUI::ScrollToLeftEnd() { m_pList->ScrollToLeftEnd(); }
void CListUI::ScrollToRightEnd() { m_pList->ScrollToRightEnd(); }
void CListUI::EnableScrollBar(bool vertical, bool horizontal) { m_pList->EnableScrollBar(vertical, horizontal); }
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

void CListUI::SetItemTextPadding(RECT rc) {
    m_ListInfo.rcTextPadding = rc;
    // Padding changes row size, so it relayouts; the colour and image setters below only repaint.
    RequestLayout();
}
#define UI_LIST_SETTER(fn, type, field) \
    void CListUI::fn(type v) {          \
        m_ListInfo.field = v;           \
        Invalidate();                   \
    }
UI_LIST_SETTER(SetItemTextColor, DWORD, dwTextColor)
UI_LIST_SETTER(SetItemBkColor, DWORD, dwBkColor)
UI_LIST_SETTER(SetAlternateBk, bool, bAlternateBk)
UI_LIST_SETTER(SetSelectedItemTextColor, DWORD, dwSelectedTextColor)
UI_LIST_SETTER(SetSelectedItemBkColor, DWORD, dwSelectedBkColor)
UI_LIST_SETTER(SetHotItemTextColor, DWORD, dwHotTextColor)
UI_LIST_SETTER(SetHotItemBkColor, DWORD, dwHotBkColor)
UI_LIST_SETTER(SetDisabledItemTextColor, DWORD, dwDisabledTextColor)
UI_LIST_SETTER(SetDisabledItemBkColor, DWORD, dwDisabledBkColor)
UI_LIST_SETTER(SetItemLineColor, DWORD, dwLineColor)
#undef UI_LIST_SETTER
#define UI_LIST_IMAGE(fn, field)          \
    void CListUI::fn(const char* image) { \
        m_ListInfo.field.SetImage(image); \
        Invalidate();                     \
    }
UI_LIST_IMAGE(SetItemBkImage, diBk)
UI_LIST_IMAGE(SetSelectedItemImage, diSelected)
UI_LIST_IMAGE(SetHotItemImage, diHot)
UI_LIST_IMAGE(SetDisabledItemImage, diDisabled)
#undef UI_LIST_IMAGE
void CListUI::SetItemShowHtml(bool on) {
    // Relayouts only on a real change.
    if (m_ListInfo.bShowHtml == on) return;
    m_ListInfo.bShowHtml = on;
    RequestLayout();
}

// ---------------- body ----------------

void CListBodyUI::HandleEvent(UIEvent& event) {
    // Every event reaching the body is handled by the owning list, so keys and the wheel behave
    // the same over the rows.
    if (m_pOwner != nullptr) m_pOwner->HandleEvent(event);
    else CControlUI::HandleEvent(event);
}

// Makes two passes over the children. The first measures visible, non-floating ones, counting
// zero-height rows as adjustables that share the height left over, and summing the rest with
// padding and gaps. The second places each row at its scrolled offset.
void CListBodyUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    rc = InnerRect();
    const bool hbar = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible();
    SIZE available{rc.right - rc.left, rc.bottom - rc.top};
    // With the horizontal bar shown, rows are measured against the whole scrollable width, not
    // just the client.
    if (hbar) available.cx += m_pHorizontalScrollBar->GetScrollRange();

    int adjustables = 0, fixed = 0, counted = 0, neededWidth = 0;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        SIZE sz = c->MeasureSize(available);
        if (sz.cy == 0) adjustables++;
        else sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
        RECT pad = c->GetPadding();
        fixed += sz.cy + pad.top + pad.bottom;
        int w = std::clamp<int>(std::max<LONG>(0, sz.cx), c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
        neededWidth = std::max(neededWidth, w);
        counted++;
    }
    fixed += (counted - 1) * m_iChildPadding;
    if (m_pOwner != nullptr) {
        CListHeaderUI* header = m_pOwner->GetHeader();
        // A header with items decides the content width instead of the widest row.
        if (header != nullptr && header->GetCount() > 0)
            neededWidth = std::max<int>(0, header->MeasureSize(SIZE{rc.right - rc.left, rc.bottom - rc.top}).cx);
    }
    // Adjustables share the leftover height: 200 left among 3 gives 66, 66 and, to the last, the
    // remainder 68.
    const int expand = adjustables > 0 ? std::max(0, (int(available.cy) - fixed) / adjustables) : 0;
    int remainder = adjustables > 0 ? std::max(0, int(available.cy) - fixed) : 0;

    SIZE scroll = GetScrollPos();
    int y = rc.top - scroll.cy;
    const int x = rc.left - scroll.cx;
    int total = 0, adjusted = 0;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            PlaceFloatingChild(i);
            continue;
        }
        RECT pad = c->GetPadding();
        SIZE sz = c->MeasureSize(available);
        if (sz.cy == 0) {
            adjusted++;
            sz.cy = adjusted == adjustables ? std::max(0, remainder) : expand;
            remainder -= expand;
        }
        sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
        // Each row is at least as wide as the content, so it spans the columns when scrolled
        // sideways.
        int width = std::max<int>(neededWidth, available.cx - pad.left - pad.right);
        width = std::clamp(width, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
        c->SetPos(RECT{x + pad.left, y + pad.top, x + pad.left + width, y + pad.top + sz.cy + pad.bottom});
        y += sz.cy + pad.top + pad.bottom + m_iChildPadding;
        total += sz.cy + pad.top + pad.bottom;
    }
    total += (counted - 1) * m_iChildPadding;

    if (m_pHorizontalScrollBar != nullptr) {
        const int clientWidth = rc.right - rc.left;
        // The bar's range is the excess width, 300 for content 900 wide in a client 600 wide.
        // Showing the bar resets its position and takes its height from the client; hiding it
        // gives the height back.
        if (neededWidth > clientWidth) {
            if (m_pHorizontalScrollBar->IsVisible()) {
                m_pHorizontalScrollBar->SetScrollRange(neededWidth - clientWidth);
            } else {
                m_pHorizontalScrollBar->SetVisible(true);
                m_pHorizontalScrollBar->SetScrollRange(neededWidth - clientWidth);
                m_pHorizontalScrollBar->SetScrollPos(0);
                rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
            }
        } else if (m_pHorizontalScrollBar->IsVisible()) {
            m_pHorizontalScrollBar->SetVisible(false);
            m_pHorizontalScrollBar->SetScrollRange(0);
            m_pHorizontalScrollBar->SetScrollPos(0);
            rc.bottom += m_pHorizontalScrollBar->GetFixedHeight();
        }
    }
    PlaceScrollBars(rc, neededWidth, std::max(0, total));
    // Recorded last, from the positions just set.
    RecordRowOrder();
}

// Keeps the indexes of visible rows in layout order only if tops and bottoms never decrease, which
// RowsBetween's bisection needs. A floating child or an out-of-order row leaves the order empty
// and invalid, and callers then walk every child.
void CListBodyUI::RecordRowOrder() {
    m_rowOrder.clear();
    m_bRowOrderValid = false;
    const RECT* last = nullptr;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = ChildAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_rowOrder.clear();
            return;
        }
        const RECT& rc = c->GetPos();
        if (last != nullptr && (rc.top < last->top || rc.bottom < last->bottom)) {
            m_rowOrder.clear();
            return;
        }
        last = &rc;
        m_rowOrder.push_back(i);
    }
    m_bRowOrderValid = true;
}

bool CListBodyUI::RowOrderUsable() const {
    // A row shown, hidden, resized or made floating asks for a layout first.
    return m_bRowOrderValid && !IsUpdateNeeded();
}

CListBodyUI::~CListBodyUI() {
    // The rows may outlive the body (when it does not own them) or read their rectangle
    // while they are destroyed: either way the shift they follow goes with the body.
    for (int i = 0; i < m_items.GetSize(); i++) ChildAt(i)->FollowScrollShift(nullptr);
}

// Container rows are listed to be offset at once when scrolling; other rows share a pointer to
// m_scrollShift and apply it later.
void CListBodyUI::Follow(CControlUI* row) {
    if (row->GetInterface("Container") != nullptr) m_movedRows.push_back(row);
    else row->FollowScrollShift(&m_scrollShift);
}

void CListBodyUI::Unfollow(CControlUI* row) {
    auto moved = std::find(m_movedRows.begin(), m_movedRows.end(), row);
    if (moved != m_movedRows.end()) {
        m_movedRows.erase(moved);
        return;
    }
    // The pending shift is applied before the row stops following it, so it leaves at the position
    // it shows.
    row->CatchUpScroll();
    row->FollowScrollShift(nullptr);
}

bool CListBodyUI::AddAt(CControlUI* control, int index) {
    // The order is marked stale before the change, even if the change fails.
    m_bRowOrderValid = false;
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    Follow(control);
    return true;
}

bool CListBodyUI::Remove(CControlUI* control) {
    m_bRowOrderValid = false;
    // Only a child of the body is unfollowed.
    if (control != nullptr && m_items.Find(control) >= 0) Unfollow(control);
    return CVerticalLayoutUI::Remove(control);
}

void CListBodyUI::RemoveAll() {
    m_bRowOrderValid = false;
    for (int i = 0; i < m_items.GetSize(); i++) Unfollow(ChildAt(i));
    m_movedRows.clear();
    CVerticalLayoutUI::RemoveAll();
}

bool CListBodyUI::SetItemIndex(CControlUI* control, int index) {
    m_bRowOrderValid = false;
    return CVerticalLayoutUI::SetItemIndex(control, index);
}

// Returns the recorded rows overlapping [y0, y1): the first whose bottom exceeds y0, up to the
// first whose top reaches y1. Rows 0-20, 20-40 and 40-60 with y0 25 and y1 45 give the last two.
std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator> CListBodyUI::RowsBetween(int y0,
                                                                                                        int y1) const {
    // Reading a row's rectangle brings it up to date, so the bisection sees every row
    // where the scrolls put it; the order the layout recorded does not change by scrolling.
    auto first = std::partition_point(m_rowOrder.begin(), m_rowOrder.end(),
                                      [&](int i) { return ChildAt(i)->GetPos().bottom <= y0; });
    auto last = std::partition_point(first, m_rowOrder.end(), [&](int i) { return ChildAt(i)->GetPos().top < y1; });
    return {first, last};
}

void CListBodyUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    if (!RowOrderUsable()) {
        // Without a usable row order the container paints every child.
        CVerticalLayoutUI::PaintControl(dc, rcPaint);
        return;
    }
    // As the container paints, visiting only the rows that reach into the painted band.
    RECT rcTemp;
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) return;
    CRenderClip clip;
    CRenderClip::GenerateClip(dc, rcTemp, clip);
    // The control's own painting, taken from CControlUI rather than the container.
    CControlUI::PaintControl(dc, rcPaint);
    const RECT inner = InnerRect();
    RECT band;
    if (!m_rowOrder.empty() && IntersectRect(&band, rcPaint, inner)) {
        CRenderClip childClip;
        CRenderClip::GenerateClip(dc, band, childClip);
        auto [first, last] = RowsBetween(band.top, band.bottom);
        for (auto it = first; it != last; ++it) {
            CControlUI* c = ChildAt(*it);
            if (!c->IsVisible() || c->IsFloat()) continue;
            if (!IntersectRect(&rcTemp, band, c->GetPos())) continue;
            // Rows get the whole paint rect; the band only picks which rows paint.
            c->PaintControl(dc, rcPaint);
        }
    }
    // Scroll bars are painted last, over the rows.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() &&
        IntersectRect(&rcTemp, rcPaint, m_pVerticalScrollBar->GetPos()))
        m_pVerticalScrollBar->PaintControl(dc, rcPaint);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() &&
        IntersectRect(&rcTemp, rcPaint, m_pHorizontalScrollBar->GetPos()))
        m_pHorizontalScrollBar->PaintControl(dc, rcPaint);
}

CControlUI* CListBodyUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    // A point is looked for among the rows at its height only, as painting does; any other
    // search (by name, of every control, ...) walks all the children as a container does.
    const UINT hitVisible = UIFIND_HITTEST | UIFIND_VISIBLE;
    // The bisecting path serves only visible hit tests without UIFIND_ME_FIRST, with mouse
    // children enabled and a usable order.
    if ((flags & hitVisible) != hitVisible || (flags & UIFIND_ME_FIRST) != 0 || !m_bMouseChildEnabled ||
        !RowOrderUsable())
        return CVerticalLayoutUI::FindControl(proc, data, flags);
    if (!IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    const POINT pt = *static_cast<POINT*>(data);
    if (!PtInRect(m_rcItem, pt)) return nullptr;
    CControlUI* found = nullptr;
    // Scroll bars are tried before rows.
    if (m_pVerticalScrollBar) found = m_pVerticalScrollBar->FindControl(proc, data, flags);
    if (found == nullptr && m_pHorizontalScrollBar) found = m_pHorizontalScrollBar->FindControl(proc, data, flags);
    if (found != nullptr) return found;
    if (PtInRect(InnerRect(), pt)) {
        // [pt.y, pt.y + 1) selects the rows spanning the point's height; with UIFIND_TOP_FIRST
        // they are tried from the last laid out to the first.
        auto [first, last] = RowsBetween(pt.y, pt.y + 1);
        const bool topFirst = (flags & UIFIND_TOP_FIRST) != 0;
        for (auto n = last - first, k = decltype(n)(0); k < n; ++k) {
            CControlUI* c = ChildAt(topFirst ? *(last - 1 - k) : *(first + k));
            if ((found = c->FindControl(proc, data, flags)) != nullptr) return found;
        }
    }
    // No row took the point, so the body itself is tested.
    return CControlUI::FindControl(proc, data, flags);
}

void CListBodyUI::SetScrollPos(SIZE pos) {
    int dx = 0, dy = 0;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        int old = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(pos.cy);
        // dy is the change the bar actually made, read back after setting it; a hidden bar leaves
        // its axis unchanged.
        dy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(pos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (dx == 0 && dy == 0) return;
    // A sideways scroll moves the header columns with the rows and repaints the header.
    if (dx != 0 && m_pOwner != nullptr && m_pOwner->GetHeader() != nullptr) {
        m_pOwner->SyncColumns(dx);
        m_pOwner->GetHeader()->Invalidate();
    }
    // The rows out of sight take the move when something reads them; the rows in sight
    // take it now, so they are in place for whatever reads them directly.
    m_scrollShift.cx -= dx;
    // With the line above, the shift holds minus the scroll: scrolling down 30 lowers shift.cy by
    // 30, moving rows up 30.
    m_scrollShift.cy -= dy;
    for (CControlUI* c : m_movedRows)
        if (c->IsVisible() && !c->IsFloat()) c->Offset(-dx, -dy);
    // Rows within the inner rect catch up now. This needs the recorded order, so it is skipped
    // while a layout is pending.
    if (RowOrderUsable()) {
        const RECT inner = InnerRect();
        auto [first, last] = RowsBetween(inner.top, inner.bottom);
        for (auto it = first; it != last; ++it) ChildAt(*it)->CatchUpScroll();
    }
    Invalidate();
}

}  // namespace WinlessUI

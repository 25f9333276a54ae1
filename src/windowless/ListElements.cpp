/*
 * Implements the rows of a list: a shared state helper, a bare element, a label element sized by
 * its text, a text element that draws one cell per column, and a container element whose child
 * controls line up under the header columns. Every row reads its colours, padding, font and images
 * from the owner's list info at each measurement and paint, so changing that record restyles all
 * rows. Selecting a row sets its own flag and then calls the owner's SelectItem with the row's
 * index. Events a row does not consume are passed to the owner's HandleEvent. Painting clips to
 * the row, fills the state background, then draws text or child controls.
 */
#include "windowless/ListElements.h"

#include <algorithm>
#include <cstring>

#include "windowless/Render.h"

namespace WinlessUI {

// ---------------- shared row state ----------------

bool CListItemState::DrawStateBk(CDC* dc, CControlUI* row, const RECT& rcPaint, bool enabled, bool withBkImage) {
    // The colour is picked by precedence, each later test overriding the earlier: disabled, then
    // selected, then hot, then the base colour. With alternating backgrounds an odd row gets no
    // base colour, so row 3, enabled and idle, gets 0 and nothing is filled.
    ListInfoUI* info = m_pOwner->GetListInfo();
    DWORD colour = 0;
    if (!info->bAlternateBk || m_iIndex % 2 == 0) colour = info->dwBkColor;
    if (m_uRowState & UISTATE_HOT) colour = info->dwHotBkColor;
    if (m_bSelected) colour = info->dwSelectedBkColor;
    if (!enabled) colour = info->dwDisabledBkColor;
    CUIPaintManager* manager = row->GetOwnerManager();
    const RECT& rc = row->GetPos();
    if (colour != 0) CRenderEngine::DrawColor(dc, rc, row->AdjustedColour(colour));
    // An empty image attribute counts as not drawn, so the next candidate image is tried.
    auto draw = [&](CImageAttribute& image) {
        if (image.GetAttributeString().IsEmpty()) return false;
        return CRenderEngine::DrawImage(dc, manager, rc, rcPaint, image);
    };
    // Images are tried in the order disabled, selected, hot, then the plain background image when
    // the caller asks for it. The first one drawn returns true, which tells the caller to skip the
    // separator line. The colour fill above happens either way.
    if (!enabled && draw(info->diDisabled)) return true;
    if (m_bSelected && draw(info->diSelected)) return true;
    if ((m_uRowState & UISTATE_HOT) && draw(info->diHot)) return true;
    return withBkImage && draw(info->diBk);
}

void CListItemState::DrawLine(CDC* dc, const RECT& rcItem, const ListInfoUI& info) {
    if (info.dwLineColor == 0) return;
    // The separator is the row's bottom pixel line across its full width; a zero line colour
    // disables it.
    RECT line{rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom - 1};
    CRenderEngine::DrawLine(dc, line, 1, info.dwLineColor);
}

// Follows the same precedence as the background colour, so text and background always agree on the
// state.
DWORD CListItemState::TextColour(const ListInfoUI& info, bool enabled) const {
    DWORD colour = info.dwTextColor;
    if (m_uRowState & UISTATE_HOT) colour = info.dwHotTextColor;
    if (m_bSelected) colour = info.dwSelectedTextColor;
    if (!enabled) colour = info.dwDisabledTextColor;
    return colour;
}

// ---------------- element ----------------

void* CListElementUI::GetInterface(const char* name) {
    // The cast to IListItemUI matters: under multiple inheritance the interface pointer can differ
    // from this, and AsListItem casts the returned void* straight back to IListItemUI*.
    if (strcmp(name, "ListItem") == 0) return static_cast<IListItemUI*>(this);
    if (strcmp(name, "ListElement") == 0) return this;
    return CControlUI::GetInterface(name);
}

// Tests the resulting visibility rather than the argument. A selected row that becomes hidden
// drops its flag and clears the owner's selection with -1.
void CListElementUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    if (!IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner) m_pOwner->SelectItem(-1);
    }
}

void CListElementUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    // Clearing the row state on disable drops the hot flag, so a row re-enabled later does not
    // come back highlighted.
    if (!IsEnabled()) m_uRowState = 0;
}

bool CListElementUI::Activate() {
    if (!CControlUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotification(this, "itemactivate");
    return true;
}

// A disabled row refuses the change and returns false; an unchanged state returns true with no
// notification. The flag is set before the owner is told, so if the owner's SelectItem calls
// Select(true) back on this row, the equality test returns at once. Deselecting never notifies the
// owner.
bool CListElementUI::Select(bool select) {
    if (!IsEnabled()) return false;
    if (select == m_bSelected) return true;
    m_bSelected = select;
    if (select && m_pOwner) m_pOwner->SelectItem(m_iIndex);
    Invalidate();
    return true;
}

void CListElementUI::SetAttribute(const char* name, const char* value) {
    // Any value of the "selected" attribute selects the row.
    if (strcmp(name, "selected") == 0) Select(true);
    else CControlUI::SetAttribute(name, value);
}

void CListElementUI::HandleEvent(UIEvent& event) {
    // With mouse input disabled, mouse events skip the row and go to the owner.
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        if (m_pOwner) m_pOwner->HandleEvent(event);
        else CControlUI::HandleEvent(event);
        return;
    }
    // A double click, or Return on an enabled row, activates it. Everything else is left to the
    // owner.
    if ((event.Type == UIEVENT_DBLCLICK || (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN)) &&
        IsEnabled()) {
        Activate();
        Invalidate();
        return;
    }
    if (m_pOwner) m_pOwner->HandleEvent(event);
    else CControlUI::HandleEvent(event);
}

// Moves the row by dx, dy without a full layout when it stays out of view. Example: the parent
// spans y 0..100 and the row 200..220 moves by -50 to 150..170; the sweep 150..220 misses the
// parent, so only the rectangle moves. A move of -150 to 50..70 gives a sweep of 50..220, which
// meets the parent, so SetPos places the row in full.
void CListElementUI::Offset(int dx, int dy) {
    CatchUpScroll();
    const RECT& rc = m_rcItem;
    const RECT moved{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
    // Placed in full when any of it shows before or after (the sweep of both meets the
    // parent), or someone listens to its size.
    bool full = m_pManager == nullptr || m_pParent == nullptr || m_bFloat || OnSize || rc.right <= rc.left ||
                rc.bottom <= rc.top;
    if (!full) {
        const RECT& view = m_pParent->GetPos();
        full = std::min(rc.left, moved.left) < view.right && std::max(rc.right, moved.right) > view.left &&
               std::min(rc.top, moved.top) < view.bottom && std::max(rc.bottom, moved.bottom) > view.top;
    }
    if (full) {
        SetPos(moved);
        return;
    }
    // Here the rectangle is shifted directly and the update flag is cleared, so this row requests
    // no layout.
    m_rcItem = moved;
    m_bUpdateNeeded = false;
}

void CListElementUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    // The clipped area is stored in m_rcPaint, which the background drawing uses as its image
    // clip. A row outside the painted band draws nothing.
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
    DrawItemBk(dc, m_rcItem);
    DrawItemText(dc, m_rcItem);
}

void CListElementUI::DrawItemBk(CDC* dc, const RECT& rcItem) {
    if (m_pOwner == nullptr) return;
    // The separator line is drawn only when no state image covered the row.
    if (!DrawStateBk(dc, this, m_rcPaint, IsEnabled(), true)) DrawLine(dc, rcItem, *m_pOwner->GetListInfo());
}

// ---------------- label element ----------------

void* CListLabelElementUI::GetInterface(const char* name) {
    if (strcmp(name, "ListLabelElement") == 0) return this;
    return CListElementUI::GetInterface(name);
}

void CListLabelElementUI::HandleEvent(UIEvent& event) {
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        CListElementUI::HandleEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_MOUSEMOVE: return;
        case UIEVENT_MOUSELEAVE:
            if (m_uRowState & UISTATE_HOT) {
                m_uRowState &= ~UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_uRowState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            if (IsEnabled()) {
                Select(true);
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (IsEnabled() && m_pManager) m_pManager->SendNotification(this, "itemclick");
            return;
        default: break;
    }
    CListElementUI::HandleEvent(event);
}

SIZE CListLabelElementUI::MeasureSize(SIZE) {
    if (m_pOwner == nullptr || m_pManager == nullptr) return SIZE{0, 0};
    ListInfoUI* info = m_pOwner->GetListInfo();
    SIZE sz = m_cxyFixed;
    const RECT& pad = info->rcTextPadding;
    // Without a fixed height, the row is the font height plus vertical padding plus 8; a 16-pixel
    // font with padding 2 and 2 gives 28.
    if (sz.cy == 0) sz.cy = m_pManager->GetFontInfo(info->nFont)->tm.tmHeight + pad.top + pad.bottom + 8;
    if (sz.cx == 0) {
        // The text is measured on one line inside a 9999-wide box, with alignment flags removed so
        // the calculated rectangle starts at the left edge. Measured text 60 wide with padding 4
        // and 4 gives a width of 68.
        RECT rc{0, 0, 9999, sz.cy};
        UINT style = (info->uTextStyle & ~(DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_CALCRECT;
        CDC* dc = m_pManager->GetHostDC();
        CDC scratch;
        // When the manager has no host DC, a scratch memory DC stands in for the measurement.
        if (dc == nullptr) {
            scratch.CreateCompatibleDC(nullptr);
            dc = &scratch;
        }
        if (info->bShowHtml) {
            int links = 0;
            CRenderEngine::DrawFormattedText(dc, m_pManager, rc, m_sText, 0, nullptr, nullptr, links, style);
        } else {
            CRenderEngine::DrawText(dc, m_pManager, rc, m_sText, 0, info->nFont, style);
        }
        sz.cx = rc.right - rc.left + pad.left + pad.right;
    }
    return sz;
}

void CListLabelElementUI::DrawItemText(CDC* dc, const RECT& rcItem) {
    // Empty text or a missing owner leaves only the background.
    if (m_sText.IsEmpty() || m_pOwner == nullptr) return;
    ListInfoUI* info = m_pOwner->GetListInfo();
    DWORD colour = TextColour(*info, IsEnabled());
    RECT rc{rcItem.left + info->rcTextPadding.left, rcItem.top + info->rcTextPadding.top,
            rcItem.right - info->rcTextPadding.right, rcItem.bottom - info->rcTextPadding.bottom};
    if (info->bShowHtml) {
        int links = 0;
        CRenderEngine::DrawFormattedText(dc, m_pManager, rc, m_sText, colour, nullptr, nullptr, links,
                                         info->uTextStyle | DT_SINGLELINE);
    } else {
        CRenderEngine::DrawText(dc, m_pManager, rc, m_sText, colour, info->nFont, info->uTextStyle | DT_SINGLELINE);
    }
}

// ---------------- text element ----------------

void* CListTextElementUI::GetInterface(const char* name) {
    if (strcmp(name, "ListTextElement") == 0) return this;
    return CListLabelElementUI::GetInterface(name);
}

UINT CListTextElementUI::GetBehaviourFlags() const {
    // The cursor flag is asked for only while the row is enabled and its last paint recorded
    // links.
    if (IsEnabled() && m_nLinks > 0) return UIFLAG_WANTRETURN | UIFLAG_SETCURSOR;
    return UIFLAG_WANTRETURN;
}

void CListTextElementUI::SetOwner(CControlUI* owner) {
    CListLabelElementUI::SetOwner(owner);
    // m_pListOwner stays null when the owner offers no "IList" interface, and DrawItemText then
    // draws no cells.
    m_pListOwner = owner ? static_cast<IListUI*>(owner->GetInterface("IList")) : nullptr;
}

CUIString CListTextElementUI::GetText(int column) const {
    // A column out of range reads as an empty string.
    if (column < 0 || column >= (int)m_aTexts.size()) return CUIString();
    return m_aTexts[column];
}

void CListTextElementUI::SetText(int column, const char* text) {
    // Columns at or past kMaxListColumns are ignored. The vector grows to column + 1 with empty
    // gaps, and a null text is stored as an empty one.
    if (column < 0 || column >= kMaxListColumns) return;
    if ((int)m_aTexts.size() <= column) m_aTexts.resize(column + 1);
    m_aTexts[column] = text ? text : "";
    Invalidate();
}

void CListTextElementUI::HandleEvent(UIEvent& event) {
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        if (m_pListOwner) m_pListOwner->HandleEvent(event);
        else CListLabelElementUI::HandleEvent(event);
        return;
    }
    // The link hit test uses the rectangles recorded by the most recent DrawItemText.
    const POINT pt = event.ptMouse;
    auto linkAt = [&]() {
        for (int i = 0; i < m_nLinks; i++)
            if (PtInRect(m_rcLinks[i], pt)) return i;
        return -1;
    };
    if (event.Type == UIEVENT_SETCURSOR && linkAt() >= 0) {
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return;
    }
    // A release over a link sends "link" with its index and stops there, so no "itemclick"
    // follows.
    if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
        int link = linkAt();
        if (link >= 0) {
            if (m_pManager) m_pManager->SendNotification(this, "link", link);
            return;
        }
    }
    // The row repaints only when the hovered link changes; the move then reaches the label
    // handler, which ignores it.
    if (m_nLinks > 0 && event.Type == UIEVENT_MOUSEMOVE) {
        int hover = linkAt();
        if (hover != m_nHoverLink) {
            m_nHoverLink = hover;
            Invalidate();
        }
    }
    if (m_nLinks > 0 && event.Type == UIEVENT_MOUSELEAVE && m_nHoverLink != -1) {
        m_nHoverLink = -1;
        Invalidate();
    }
    CListLabelElementUI::HandleEvent(event);
}

SIZE CListTextElementUI::MeasureSize(SIZE) {
    // Only the height is derived; the width stays the fixed width, because cells take their widths
    // from the columns.
    if (m_pOwner == nullptr || m_pManager == nullptr) return m_cxyFixed;
    ListInfoUI* info = m_pOwner->GetListInfo();
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0)
        sz.cy = m_pManager->GetFontInfo(info->nFont)->tm.tmHeight + info->rcTextPadding.top +
                info->rcTextPadding.bottom + 8;
    return sz;
}

void CListTextElementUI::DrawItemText(CDC* dc, const RECT& rcItem) {
    if (m_pListOwner == nullptr) return;
    ListInfoUI* info = m_pOwner->GetListInfo();
    DWORD colour = TextColour(*info, IsEnabled());
    IListTextCallback* callback = m_pListOwner->GetCellTextSource();
    // Links are collected afresh at each paint, across all columns.
    m_nLinks = 0;
    const RECT& pad = info->rcTextPadding;
    // Every cell is in the row's font: selected once for all of them.
    CFont* font = m_pManager ? m_pManager->GetFont(info->nFont) : nullptr;
    CFont* oldFont = nullptr;
    const bool swapFont = font != nullptr && dc->GetCurrentFont() != font;
    if (swapFont) oldFont = dc->SelectObject(font);
    // The bound checks kMaxListColumns as well, because rcColumn holds only that many entries.
    for (int i = 0; i < info->nColumns && i < kMaxListColumns; i++) {
        // A cell takes its left and right from the column rectangle and its top and bottom from
        // the row, each inset by the text padding.
        RECT rc{info->rcColumn[i].left + pad.left, rcItem.top + pad.top, info->rcColumn[i].right - pad.right,
                rcItem.bottom - pad.bottom};
        // A cell text source set on the list overrides the texts stored in the row.
        CUIString text = callback ? callback->GetItemText(this, m_iIndex, i) : GetText(i);
        if (info->bShowHtml) {
            // Each column may fill only the link slots still free, starting after those taken by
            // earlier columns. DrawFormattedText returns in links the number it filled, which is
            // then added to the total.
            int links = MAX_LINK - m_nLinks;
            CRenderEngine::DrawFormattedText(dc, m_pManager, rc, text, colour, &m_rcLinks[m_nLinks],
                                             &m_sLinks[m_nLinks], links, info->uTextStyle | DT_SINGLELINE);
            m_nLinks += links;
        } else {
            CRenderEngine::DrawText(dc, m_pManager, rc, text, colour, info->nFont, info->uTextStyle | DT_SINGLELINE);
        }
    }
    if (swapFont) dc->SelectObject(oldFont);
    // Slots unused this time are cleared, so rectangles left over from an earlier paint cannot be
    // hit.
    for (int i = m_nLinks; i < MAX_LINK; i++) {
        m_rcLinks[i] = RECT{0, 0, 0, 0};
        m_sLinks[i].Empty();
    }
}

// ---------------- container element ----------------

void* CListContainerElementUI::GetInterface(const char* name) {
    // The cast serves the same purpose as in the bare element: AsListItem relies on getting the
    // IListItemUI subobject.
    if (strcmp(name, "ListItem") == 0) return static_cast<IListItemUI*>(this);
    if (strcmp(name, "ListContainerElement") == 0) return this;
    return CContainerUI::GetInterface(name);
}

// Hiding clears the selection exactly as the bare element does.
void CListContainerElementUI::SetVisible(bool visible) {
    CContainerUI::SetVisible(visible);
    if (!IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner) m_pOwner->SelectItem(-1);
    }
}

void CListContainerElementUI::SetEnabled(bool enable) {
    CContainerUI::SetEnabled(enable);
    if (!IsEnabled()) m_uRowState = 0;
}

bool CListContainerElementUI::Activate() {
    if (!CContainerUI::Activate()) return false;
    if (m_pManager) m_pManager->SendNotification(this, "itemactivate");
    return true;
}

// Select follows the same rules as the bare element, including the early return that stops the
// owner from calling back into it.
bool CListContainerElementUI::Select(bool select) {
    if (!IsEnabled()) return false;
    if (select == m_bSelected) return true;
    m_bSelected = select;
    if (select && m_pOwner) m_pOwner->SelectItem(m_iIndex);
    Invalidate();
    return true;
}

void CListContainerElementUI::SetAttribute(const char* name, const char* value) {
    // Other attributes go to the horizontal layout base, which places the child controls.
    if (strcmp(name, "selected") == 0) Select(true);
    else CHorizontalLayoutUI::SetAttribute(name, value);
}

void CListContainerElementUI::HandleEvent(UIEvent& event) {
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        if (m_pOwner) m_pOwner->HandleEvent(event);
        else CContainerUI::HandleEvent(event);
        return;
    }
    switch (event.Type) {
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                Activate();
                Invalidate();
            }
            return;
        case UIEVENT_KEYDOWN:
            if (event.chKey == VK_RETURN && IsEnabled()) {
                Activate();
                Invalidate();
                return;
            }
            break;
        case UIEVENT_MOUSEMOVE: return;
        case UIEVENT_MOUSELEAVE:
            if (m_uRowState & UISTATE_HOT) {
                m_uRowState &= ~UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_uRowState |= UISTATE_HOT;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            if (IsEnabled()) {
                Select(true);
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            if (IsEnabled() && m_pManager) m_pManager->SendNotification(this, "itemclick");
            return;
        // A context menu event is consumed only when the menu is enabled; otherwise it falls
        // through to the owner.
        case UIEVENT_CONTEXTMENU:
            if (IsMenuEnabled()) {
                if (m_pManager) m_pManager->SendNotification(this, "menu", event.wParam, event.lParam);
                return;
            }
            break;
        case UIEVENT_TIMER:
            if (m_pManager) m_pManager->SendNotification(this, "timer", event.wParam, event.lParam);
            return;
        default: break;
    }
    if (m_pOwner) m_pOwner->HandleEvent(event);
    else CControlUI::HandleEvent(event);
}

// After the normal layout, the cells are aligned to the header, but only inside a list whose
// header is visible. The static cast depends on the class-name test above.
void CListContainerElementUI::SetPos(RECT rc) {
    CHorizontalLayoutUI::SetPos(rc);
    if (m_pOwnerControl == nullptr || strcmp(m_pOwnerControl->GetClassName(), "ListUI") != 0) return;
    CListHeaderUI* header = static_cast<CListUI*>(m_pOwnerControl)->GetHeader();
    if (header == nullptr || !header->IsVisible()) return;
    // Child i keeps its vertical placement and takes header item i's left and right. The loop
    // stops when the header runs out of items and skips header items whose left and right are both
    // 0.
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* headerItem = header->GetItemAt(i);
        if (headerItem == nullptr) break;
        const RECT& col = headerItem->GetPos();
        if (col.left == 0 && col.right == 0) continue;
        CControlUI* child = GetItemAt(i);
        RECT cell = child->GetPos();
        cell.left = col.left, cell.right = col.right;
        child->SetPos(cell);
    }
}

void CListContainerElementUI::DrawItemBk(CDC* dc, const RECT& rcItem) {
    if (m_pOwner == nullptr) return;
    // The list's background image is not passed in here, so a row's own image can take its place.
    if (DrawStateBk(dc, this, m_rcPaint, IsEnabled(), false)) return;
    ListInfoUI* info = m_pOwner->GetListInfo();
    // A row's own background image, drawn only on even rows when backgrounds alternate, comes
    // before the list's image and is always followed by the separator line.
    if (!m_diBk.GetAttributeString().IsEmpty()) {
        if (!info->bAlternateBk || m_iIndex % 2 == 0) DrawImage(dc, m_diBk);
        DrawLine(dc, rcItem, *info);
        return;
    }
    // When the list's image draws, the separator line is skipped, just as for the bare element.
    if (!info->diBk.GetAttributeString().IsEmpty() &&
        CRenderEngine::DrawImage(dc, m_pManager, m_rcItem, m_rcPaint, info->diBk))
        return;
    DrawLine(dc, rcItem, *info);
}

void CListContainerElementUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
    DrawItemBk(dc, m_rcItem);
    // Child controls are painted over the row background by the layout base.
    CHorizontalLayoutUI::PaintControl(dc, rcPaint);
}


}  // namespace WinlessUI

/*
 * Holds a list of child controls, with optional vertical and horizontal scroll bars, and passes
 * manager binding, visibility and enabling down to the children. Painting clips to the inset area
 * and draws in index order; hit-testing checks the scroll bars before the children. Scrolling
 * never re-lays out: SetScrollPos shifts the non-floating children by whatever the bars actually
 * moved. The box layouts stack children along one axis in StackChildren, then call
 * PlaceScrollBars, which may show or hide the vertical bar and run SetPos again under the
 * m_bScrollProcess flag. A non-zero separator size turns one edge of a box into a drag handle that
 * resizes it and asks the parent for a new layout.
 */
#include "windowless/Container.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "windowless/Render.h"
#include "windowless/ScrollBar.h"

namespace WinlessUI {
CContainerUI::~CContainerUI() {
    // Clearing the delayed flag makes Dispose delete auto-destroyed children at once instead of
    // queueing them with a manager that may outlive this container. The scroll bars are owned here
    // and deleted directly.
    m_bDelayedDestroy = false;
    RemoveAll();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

void* CContainerUI::GetInterface(const char* name) {
    // The static_cast gives back the pointer adjusted to the base that was asked for, so callers
    // can use it as that type; unknown names go on to CControlUI.
    if (strcmp(name, "IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (strcmp(name, "Container") == 0) return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return static_cast<CControlUI*>(m_items.GetAt(index));
}
int CContainerUI::GetItemIndex(CControlUI* control) const {
    return m_items.Find(control);
}
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
    // The target index counts positions after the removal: for items [A,B,C], moving A to 2 first
    // leaves [B,C], then inserts to give [B,C,A]. A control that is not a child returns false
    // without asking for a layout.
    int at = m_items.Find(control);
    if (at < 0) return false;
    RequestLayout();
    m_items.Remove(at);
    return m_items.InsertAt(index, control);
}

bool CContainerUI::Add(CControlUI* control) {
    // Appending is AddAt at the current size, the one index past the end that AddAt accepts.
    return AddAt(control, m_items.GetSize());
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // Valid indexes run from 0 to the size inclusive; a null control or any other index returns
    // false and leaves the tree untouched.
    if (control == nullptr || index < 0 || index > m_items.GetSize()) return false;
    if (m_pManager != nullptr) m_pManager->InitControlTree(control, this);
    // A hidden container asks for no layout and instead marks the new child as not shown by its
    // parent, so it stays hidden until SetVisible or SetShownByParent passes visibility down.
    if (IsVisible()) RequestLayout();
    else control->SetShownByParent(false);
    return m_items.InsertAt(index, control);
}

void CContainerUI::Dispose(CControlUI* control) {
    // Without auto-destroy the container never frees children; the caller keeps ownership after
    // Remove or RemoveAll.
    if (!m_bAutoDestroy) return;
    if (m_bDelayedDestroy && m_pManager != nullptr) m_pManager->QueueControlDeletion(control);
    else delete control;
}

bool CContainerUI::Remove(CControlUI* control) {
    if (control == nullptr) return false;
    int at = m_items.Find(control);
    // After a true return from an auto-destroying container, the control may already be deleted,
    // or queued for deletion with the manager.
    if (at < 0) return false;
    RequestLayout();
    m_items.Remove(at);
    Dispose(control);
    return true;
}
bool CContainerUI::RemoveAt(int index) {
    return Remove(ChildAt(index));
}
void CContainerUI::RemoveAll() {
    // The list is copied and emptied before any child is disposed, so the container holds no
    // entries for children while they are being deleted.
    CUIPtrArray items = m_items;
    m_items.Empty();
    for (int i = 0; i < items.GetSize(); i++) Dispose(static_cast<CControlUI*>(items[i]));
    RequestLayout();
}

void CContainerUI::BindManager(CUIPaintManager* manager, CControlUI* parent, bool init) {
    // Children and scroll bars are bound with this container as their parent before the container
    // binds itself under the given parent.
    for (int i = 0; i < m_items.GetSize(); i++) ChildAt(i)->BindManager(manager, this, init);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->BindManager(manager, this, init);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->BindManager(manager, this, init);
    CControlUI::BindManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible) {
    // An unchanged flag returns early, so children are not walked again; otherwise each child
    // receives the container's resulting IsVisible().
    if (m_bVisible == visible) return;
    CControlUI::SetVisible(visible);
    for (int i = 0; i < m_items.GetSize(); i++) ChildAt(i)->SetShownByParent(IsVisible());
}
void CContainerUI::SetShownByParent(bool visible) {
    CControlUI::SetShownByParent(visible);
    for (int i = 0; i < m_items.GetSize(); i++) ChildAt(i)->SetShownByParent(IsVisible());
}
void CContainerUI::SetEnabled(bool enable) {
    // Every child gets the same flag, whatever it held before, and the base class setter is not
    // called.
    if (m_bEnabled == enable) return;
    m_bEnabled = enable;
    for (int i = 0; i < m_items.GetSize(); i++) ChildAt(i)->SetEnabled(enable);
    Invalidate();
}
void CContainerUI::SetMouseEnabled(bool enable) {
    // The scroll bars follow the container's mouse setting; the children are governed separately
    // by the mousechild attribute.
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(enable);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(enable);
    CControlUI::SetMouseEnabled(enable);
}

void CContainerUI::SetInset(RECT rc) {
    m_rcInset = rc;
    RequestLayout();
}
void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = padding;
    RequestLayout();
}

RECT CContainerUI::InnerRect() const {
    // The area left for children: the item rect minus the inset, minus the width or height of each
    // visible bar. Example: item {0,0,200,100}, inset 5 on each side, visible vertical bar 12 wide
    // gives {5,5,183,95}.
    RECT rc{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
            m_rcItem.bottom - m_rcInset.bottom};
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    return rc;
}

void CContainerUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    if (m_items.IsEmpty()) return;
    // The plain container does not stack: every visible non-floating child gets the whole inset
    // rect, overlapping the others and ignoring the scroll bars.
    RECT inner{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
               m_rcItem.bottom - m_rcInset.bottom};
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = ChildAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) PlaceFloatingChild(i);
        else c->SetPos(inner);
    }
}

void CContainerUI::PlaceFloatingChild(int index) {
    CControlUI* c = ChildAt(index);
    if (c == nullptr || !c->IsVisible() || !c->IsFloat()) return;
    SIZE xy = c->GetFloatOffset();
    int w = c->GetFixedWidth(), h = c->GetFixedHeight();
    const RECT& R = m_rcItem;
    RECT rc;
    // A negative offset anchors the control to the right or bottom edge. Example: parent
    // {0,0,300,200}, offset cx -10, width 50 gives left 240 and right 290.
    rc.left = xy.cx < 0 ? R.right + xy.cx - w : R.left + xy.cx;
    rc.right = rc.left + w;
    rc.top = xy.cy < 0 ? R.bottom + xy.cy - h : R.top + xy.cy;
    rc.bottom = rc.top + h;
    RelativePosUI rel = c->GetRelativeMove();
    if (rel.bRelative) {
        int W = R.right - R.left, H = R.bottom - R.top;
        // With no base size recorded yet (cx 0) nothing moves; only the current size is stored.
        // Otherwise the change since the base is split by percentage. Example: base width 300, now
        // 400, so dw = 100; a 50% move adds 50 to left and a 20% zoom adds 20 to the width.
        if (rel.szParent.cx != 0) {
            int dw = W - rel.szParent.cx, dh = H - rel.szParent.cy;
            rc.left += dw * rel.nMoveXPercent / 100;
            rc.top += dh * rel.nMoveYPercent / 100;
            rc.right = rc.left + w + dw * rel.nZoomXPercent / 100;
            rc.bottom = rc.top + h + dh * rel.nZoomYPercent / 100;
        }
        // The current size becomes the new base, so the next call measures its change from this
        // size.
        c->SetRelativeBaseSize(SIZE{W, H});
    }
    c->SetPos(rc);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    // The visible and enabled filters reject the whole subtree, children included, when the
    // container itself fails them.
    if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((flags & UIFIND_HITTEST) != 0) {
        if (!PtInRect(GetPos(), *static_cast<POINT*>(data))) return nullptr;
        // With mouse-child disabled, a point inside the container can only hit a scroll bar or the
        // container itself, never a child.
        if (!m_bMouseChildEnabled) {
            CControlUI* r = nullptr;
            if (m_pVerticalScrollBar) r = m_pVerticalScrollBar->FindControl(proc, data, flags);
            if (r == nullptr && m_pHorizontalScrollBar) r = m_pHorizontalScrollBar->FindControl(proc, data, flags);
            if (r == nullptr) r = CControlUI::FindControl(proc, data, flags);
            return r;
        }
    }
    CControlUI* r = nullptr;
    if (m_pVerticalScrollBar) r = m_pVerticalScrollBar->FindControl(proc, data, flags);
    if (r == nullptr && m_pHorizontalScrollBar) r = m_pHorizontalScrollBar->FindControl(proc, data, flags);
    if (r != nullptr) return r;
    if ((flags & UIFIND_ME_FIRST) != 0) {
        r = CControlUI::FindControl(proc, data, flags);
        if (r != nullptr) return r;
    }
    RECT inner = InnerRect();
    const int n = m_items.GetSize();
    for (int k = 0; k < n; ++k) {
        // With UIFIND_TOP_FIRST the children are tried last to first, the reverse of paint order,
        // so the one drawn on top is hit first.
        int i = (flags & UIFIND_TOP_FIRST) ? n - 1 - k : k;
        CControlUI* c = ChildAt(i);
        CControlUI* found = c->FindControl(proc, data, flags);
        if (found == nullptr) continue;
        // In hit-tests a non-floating child counts only if the point is also inside InnerRect, so
        // parts of a child lying under the inset or a scroll bar are not hit; floating children
        // skip this check.
        if ((flags & UIFIND_HITTEST) == 0 || found->IsFloat() || PtInRect(inner, *static_cast<POINT*>(data)))
            return found;
    }
    // Without UIFIND_ME_FIRST the container is tried last; with it, the container was already
    // tried above, so null is returned.
    if ((flags & UIFIND_ME_FIRST) == 0) return CControlUI::FindControl(proc, data, flags);
    return nullptr;
}

void CContainerUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    RECT rcTemp;
    // A paint area that misses the container's own rect paints nothing, not even floating children
    // that stick out of it.
    if (!IntersectRect(&rcTemp, rcPaint, m_rcItem)) return;
    CRenderClip clip;
    CRenderClip::GenerateClip(dc, rcTemp, clip);
    CControlUI::PaintControl(dc, rcPaint);
    if (!m_items.IsEmpty()) {
        RECT inner = InnerRect();
        RECT rcInnerPaint;
        // Non-floating children are painted only if they overlap the inner rect and are clipped to
        // it. Floating ones are bracketed by UseOldClipBegin/End on that clip, so the inner rect
        // does not hold them, but they must still overlap the container's rect.
        if (IntersectRect(&rcInnerPaint, rcPaint, inner)) {
            CRenderClip childClip;
            CRenderClip::GenerateClip(dc, rcInnerPaint, childClip);
            for (int i = 0; i < m_items.GetSize(); i++) {
                CControlUI* c = ChildAt(i);
                if (!c->IsVisible()) continue;
                if (!IntersectRect(&rcTemp, rcPaint, c->GetPos())) continue;
                if (c->IsFloat()) {
                    if (!IntersectRect(&rcTemp, m_rcItem, c->GetPos())) continue;
                    CRenderClip::UseOldClipBegin(dc, childClip);
                    c->PaintControl(dc, rcPaint);
                    CRenderClip::UseOldClipEnd(dc, childClip);
                } else {
                    if (!IntersectRect(&rcTemp, inner, c->GetPos())) continue;
                    c->PaintControl(dc, rcPaint);
                }
            }
        } else {
            // When the paint area lies outside the inner rect, for example over the inset or a
            // scroll bar, only floating children can show there.
            for (int i = 0; i < m_items.GetSize(); i++) {
                CControlUI* c = ChildAt(i);
                if (!c->IsVisible() || !c->IsFloat()) continue;
                if (!IntersectRect(&rcTemp, rcPaint, c->GetPos())) continue;
                if (!IntersectRect(&rcTemp, m_rcItem, c->GetPos())) continue;
                c->PaintControl(dc, rcPaint);
            }
        }
    }
    // The scroll bars are painted after the children, so they lie on top of any child under them.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() &&
        IntersectRect(&rcTemp, rcPaint, m_pVerticalScrollBar->GetPos()))
        m_pVerticalScrollBar->PaintControl(dc, rcPaint);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() &&
        IntersectRect(&rcTemp, rcPaint, m_pHorizontalScrollBar->GetPos()))
        m_pHorizontalScrollBar->PaintControl(dc, rcPaint);
}

void CContainerUI::HandleEvent(UIEvent& event) {
    // When mouse input is disabled, mouse events go to the parent as if it were the target; a
    // container with no parent gives them to the base handler.
    if (!IsMouseEnabled() && IsMouseEventType(event.Type)) {
        if (m_pParent != nullptr) m_pParent->HandleEvent(event);
        else CControlUI::HandleEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        return;
    }
    // Returns true when the event was turned into scrolling. Keys map Prior/Next to pages,
    // Home/End to the ends and Up/Down to lines; the horizontal case also uses Up/Down for
    // LineLeft/LineRight. A wheel wParam of 0 scrolls up or left, anything else down or right.
    auto handled = [&](bool vertical) {
        if (event.Type == UIEVENT_KEYDOWN) {
            switch (event.chKey) {
                case VK_PRIOR: vertical ? PageUp() : PageLeft(); return true;
                case VK_NEXT: vertical ? PageDown() : PageRight(); return true;
                case VK_END: vertical ? ScrollToBottom() : ScrollToRightEnd(); return true;
                case VK_HOME: vertical ? ScrollToTop() : ScrollToLeftEnd(); return true;
                case VK_UP: vertical ? LineUp() : LineLeft(); return true;
                case VK_DOWN: vertical ? LineDown() : LineRight(); return true;
                default: return false;
            }
        }
        if (event.Type == UIEVENT_SCROLLWHEEL) {
            if (event.wParam == 0) vertical ? LineUp() : LineLeft();
            else vertical ? LineDown() : LineRight();
            return true;
        }
        return false;
    };
    // Only one axis takes keys and the wheel: the vertical bar when it is visible and enabled,
    // otherwise the horizontal one. Events not used for scrolling reach the base handler.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled()) {
        if (handled(true)) return;
    } else if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && m_pHorizontalScrollBar->IsEnabled()) {
        if (handled(false)) return;
    }
    CControlUI::HandleEvent(event);
}

void CContainerUI::SetAttribute(const char* name, const char* value) {
    if (strcmp(name, "inset") == 0) SetInset(ParseRect(value));
    else if (strcmp(name, "mousechild") == 0) SetChildrenMouseEnabled(ParseBool(value));
    // Through the virtual accessors: a list keeps its scroll bars on its body, and one bar
    // named after the other must not take the other away.
    else if (strcmp(name, "vscrollbar") == 0) EnableScrollBar(ParseBool(value), GetHorizontalScrollBar() != nullptr);
    else if (strcmp(name, "vscrollbarstyle") == 0) {
        // The bar is created first if needed, with its class defaults, so the style text is
        // applied on top of those defaults.
        EnableScrollBar(true, GetHorizontalScrollBar() != nullptr);
        if (CScrollBarUI* bar = GetVerticalScrollBar()) bar->ApplyAttributeText(value);
    } else if (strcmp(name, "hscrollbar") == 0) EnableScrollBar(GetVerticalScrollBar() != nullptr, ParseBool(value));
    else if (strcmp(name, "hscrollbarstyle") == 0) {
        EnableScrollBar(GetVerticalScrollBar() != nullptr, true);
        if (CScrollBarUI* bar = GetHorizontalScrollBar()) bar->ApplyAttributeText(value);
    } else if (strcmp(name, "childpadding") == 0) SetChildPadding(atoi(value));
    else if (strcmp(name, "scrollstepsize") == 0) SetScrollStepSize(atoi(value));
    else CControlUI::SetAttribute(name, value);
}

int CContainerUI::FindSelectable(int index, bool forward) const {
    // Only visible, enabled children answering "ListItem" qualify. The start index is clamped into
    // range first; an empty list gives -1.
    if (m_items.IsEmpty()) return -1;
    index = std::clamp(index, 0, m_items.GetSize() - 1);
    auto ok = [&](int i) {
        CControlUI* c = ChildAt(i);
        return c->GetInterface("ListItem") != nullptr && c->IsVisible() && c->IsEnabled();
    };
    if (forward) {
        for (int i = index; i < m_items.GetSize(); i++)
            if (ok(i)) return i;
        return -1;
    }
    // A backward search that finds nothing at or before the index turns into a forward search from
    // 0, which can only return an item after the index, or -1.
    for (int i = index; i >= 0; --i)
        if (ok(i)) return i;
    return FindSelectable(0, true);
}

SIZE CContainerUI::GetScrollPos() const {
    SIZE sz{0, 0};
    // A missing or hidden bar counts as position 0 on its axis.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollPos();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
    return sz;
}
SIZE CContainerUI::GetScrollRange() const {
    SIZE sz{0, 0};
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollRange();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        sz.cx = m_pHorizontalScrollBar->GetScrollRange();
    return sz;
}

void CContainerUI::SetScrollPos(SIZE pos) {
    int dx = 0, dy = 0;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        int old = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollPos(pos.cy);
        // The change is read back from the bar after setting, so children move by whatever
        // position the bar accepted. Example: bar at 30, request 100, bar ends at 80, so dy = 50
        // and children move up 50.
        dy = m_pVerticalScrollBar->GetScrollPos() - old;
    }
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
        int old = m_pHorizontalScrollBar->GetScrollPos();
        m_pHorizontalScrollBar->SetScrollPos(pos.cx);
        dx = m_pHorizontalScrollBar->GetScrollPos() - old;
    }
    if (dx == 0 && dy == 0) return;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = ChildAt(i);
        // Floating children keep their place while the rest move; nothing is laid out again, only
        // offset.
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT rc = c->GetPos();
        rc.left -= dx, rc.right -= dx, rc.top -= dy, rc.bottom -= dy;
        c->SetPos(rc);
    }
    Invalidate();
}

void CContainerUI::LineUp() {
    int step = m_nScrollStepSize;
    // With no step size set, a line is the default font height plus 8 (a 12-pixel font gives 20),
    // or 8 without a manager.
    if (step == 0) step = m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight + 8 : 8;
    SIZE sz = GetScrollPos();
    sz.cy -= step;
    SetScrollPos(sz);
}
void CContainerUI::LineDown() {
    int step = m_nScrollStepSize;
    if (step == 0) step = m_pManager ? m_pManager->GetDefaultFontInfo()->tm.tmHeight + 8 : 8;
    SIZE sz = GetScrollPos();
    sz.cy += step;
    SetScrollPos(sz);
}
static int PageHeight(const CContainerUI* c, const RECT& item, const RECT& inset) {
    // One page is the visible inner height: item height minus the top and bottom inset, minus a
    // visible horizontal bar. Example: item 300 high, inset 10 each, bar 14 gives 266.
    int h = item.bottom - item.top - inset.top - inset.bottom;
    if (c->GetHorizontalScrollBar() && c->GetHorizontalScrollBar()->IsVisible())
        h -= c->GetHorizontalScrollBar()->GetFixedHeight();
    return h;
}
static int PageWidth(const CContainerUI* c, const RECT& item, const RECT& inset) {
    int w = item.right - item.left - inset.left - inset.right;
    if (c->GetVerticalScrollBar() && c->GetVerticalScrollBar()->IsVisible())
        w -= c->GetVerticalScrollBar()->GetFixedWidth();
    return w;
}
void CContainerUI::PageUp() {
    SIZE sz = GetScrollPos();
    sz.cy -= PageHeight(this, m_rcItem, m_rcInset);
    SetScrollPos(sz);
}
void CContainerUI::PageDown() {
    SIZE sz = GetScrollPos();
    sz.cy += PageHeight(this, m_rcItem, m_rcInset);
    SetScrollPos(sz);
}
void CContainerUI::ScrollToTop() {
    SIZE sz = GetScrollPos();
    sz.cy = 0;
    SetScrollPos(sz);
}
void CContainerUI::ScrollToBottom() {
    SIZE sz = GetScrollPos();
    // The range is the largest position; the bar sets how far that really scrolls.
    sz.cy = GetScrollRange().cy;
    SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
    SIZE sz = GetScrollPos();
    // Horizontal line steps fall back to a flat 8, with no font-based default.
    sz.cx -= m_nScrollStepSize ? m_nScrollStepSize : 8;
    SetScrollPos(sz);
}
void CContainerUI::LineRight() {
    SIZE sz = GetScrollPos();
    sz.cx += m_nScrollStepSize ? m_nScrollStepSize : 8;
    SetScrollPos(sz);
}
void CContainerUI::PageLeft() {
    SIZE sz = GetScrollPos();
    sz.cx -= PageWidth(this, m_rcItem, m_rcInset);
    SetScrollPos(sz);
}
void CContainerUI::PageRight() {
    SIZE sz = GetScrollPos();
    sz.cx += PageWidth(this, m_rcItem, m_rcInset);
    SetScrollPos(sz);
}
void CContainerUI::ScrollToLeftEnd() {
    SIZE sz = GetScrollPos();
    sz.cx = 0;
    SetScrollPos(sz);
}
void CContainerUI::ScrollToRightEnd() {
    SIZE sz = GetScrollPos();
    sz.cx = GetScrollRange().cx;
    SetScrollPos(sz);
}

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
    // A new bar gets this container as owner, its orientation, the current manager and then the
    // manager's class defaults, so any attributes applied afterwards override those defaults.
    auto make = [&](bool hor) {
        auto* bar = new CScrollBarUI;
        bar->SetOwner(this);
        if (hor) bar->SetHorizontal(true);
        bar->BindManager(m_pManager, nullptr, false);
        if (m_pManager) {
            const char* defaults = m_pManager->GetClassDefaults(hor ? "HScrollBar" : "VScrollBar");
            if (defaults) bar->ApplyAttributeText(defaults);
        }
        return bar;
    };
    // An existing bar is kept as it is, with its attributes; a bar switched off is deleted and its
    // pointer cleared.
    if (vertical && !m_pVerticalScrollBar) m_pVerticalScrollBar = make(false);
    else if (!vertical && m_pVerticalScrollBar) {
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    if (horizontal && !m_pHorizontalScrollBar) m_pHorizontalScrollBar = make(true);
    else if (!horizontal && m_pHorizontalScrollBar) {
        delete m_pHorizontalScrollBar;
        m_pHorizontalScrollBar = nullptr;
    }
    RequestLayout();
}

void CContainerUI::PlaceScrollBars(RECT rc, int requiredWidth, int requiredHeight) {
    (void)requiredWidth;
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        m_pHorizontalScrollBar->SetPos(
            RECT{rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()});
    if (m_pVerticalScrollBar == nullptr) return;
    int overflow = requiredHeight - (rc.bottom - rc.top);
    // Content taller than the area while the bar is hidden: the bar is shown at position 0 and the
    // whole layout runs again with m_bScrollProcess set, because InnerRect is now narrower.
    // Example: area 100 high, content 160 gives range 60.
    if (rc.bottom - rc.top < requiredHeight && !m_pVerticalScrollBar->IsVisible()) {
        m_pVerticalScrollBar->SetVisible(true);
        m_pVerticalScrollBar->SetScrollRange(overflow);
        m_pVerticalScrollBar->SetScrollPos(0);
        m_bScrollProcess = true;
        SetPos(m_rcItem);
        m_bScrollProcess = false;
        return;
    }
    if (!m_pVerticalScrollBar->IsVisible()) return;
    // During that second pass the bar is placed even if the narrower layout no longer overflows,
    // so showing the bar cannot directly hide it again.
    if (overflow > 0 || m_bScrollProcess) {
        m_pVerticalScrollBar->SetPos(
            RECT{rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom});
        if (m_pVerticalScrollBar->GetScrollRange() == overflow) return;
        int oldPos = m_pVerticalScrollBar->GetScrollPos();
        m_pVerticalScrollBar->SetScrollRange(std::abs(overflow));
        if (m_pVerticalScrollBar->GetScrollRange() == 0) {
            m_pVerticalScrollBar->SetVisible(false);
            m_pVerticalScrollBar->SetScrollPos(0);
        }
        // A smaller range can pull the position back; the children were placed with the old
        // position, so they are laid out again.
        if (m_pVerticalScrollBar->GetScrollPos() >= oldPos) return;
        SetPos(m_rcItem);
        return;
    }
    // No overflow outside the second pass: the bar is hidden and reset, and the layout reruns with
    // the width it gave back.
    m_pVerticalScrollBar->SetVisible(false);
    m_pVerticalScrollBar->SetScrollPos(0);
    m_pVerticalScrollBar->SetScrollRange(0);
    SetPos(m_rcItem);
}

// ---------------- layouts ----------------

UINT CBoxLayoutUI::GetBehaviourFlags() const {
    // The manager is asked for set-cursor events only when the box is enabled and has a separator.
    return (IsEnabled() && m_iSepSize != 0) ? UIFLAG_SETCURSOR : 0;
}

RECT CBoxLayoutUI::GetThumbRect(bool useNew) const {
    // While a drag is in progress, useNew measures the pending rect instead of the committed one.
    RECT rc = (useNew && (m_uButtonState & UISTATE_CAPTURED)) ? m_rcNewPos : m_rcItem;
    const int s = m_iSepSize;
    if (m_bVertical) {
        // The separator is a strip |s| thick: a positive size lies at the bottom or right edge, a
        // negative one at the top or left. Example: vertical, top 0, bottom 100, s = 4 gives rows
        // 96 to 100; s = -4 gives rows 0 to 4.
        if (s < 0) return RECT{rc.left, rc.top, rc.right, std::min(rc.top - s, rc.bottom)};
        return RECT{rc.left, std::max(rc.top, rc.bottom - s), rc.right, rc.bottom};
    }
    if (s < 0) return RECT{rc.left, rc.top, rc.left - s, rc.bottom};
    return RECT{rc.right - s, rc.top, rc.right, rc.bottom};
}

void CBoxLayoutUI::SetSplitterLiveMode(bool immediate) {
    if (m_bImmMode == immediate) return;
    // A deferred drag in progress has registered a late painter; it is removed before switching so
    // the overlay does not outlive the mode that drew it.
    if ((m_uButtonState & UISTATE_CAPTURED) && !m_bImmMode && m_pManager) m_pManager->RemoveLatePainter(this);
    m_bImmMode = immediate;
}

void CBoxLayoutUI::HandleEvent(UIEvent& event) {
    if (m_iSepSize != 0) {
        const POINT pt = event.ptMouse;
        // A press on the thumb starts a drag from the committed rect. In deferred mode the box
        // registers as a late painter so PaintOverlay can draw the pending separator.
        if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && PtInRect(GetThumbRect(false), pt)) {
            m_uButtonState |= UISTATE_CAPTURED;
            ptLastMouse = pt;
            m_rcNewPos = m_rcItem;
            if (!m_bImmMode && m_pManager) m_pManager->AddLatePainter(this);
            return;
        }
        if (event.Type == UIEVENT_BUTTONUP && (m_uButtonState & UISTATE_CAPTURED)) {
            m_uButtonState &= ~UISTATE_CAPTURED;
            // Releasing commits the pending rect and asks the parent to lay out again, with
            // m_cxyFixed already holding the new size.
            m_rcItem = m_rcNewPos;
            if (!m_bImmMode && m_pManager) m_pManager->RemoveLatePainter(this);
            RequestParentLayout();
            return;
        }
        if (event.Type == UIEVENT_MOUSEMOVE && (m_uButtonState & UISTATE_CAPTURED)) {
            const int s = m_iSepSize;
            int d = m_bVertical ? pt.y - ptLastMouse.y : pt.x - ptLastMouse.x;
            // The last point is updated before the checks, so a delta that is ignored is dropped,
            // not carried over.
            ptLastMouse = pt;
            RECT rc = m_rcNewPos;
            int m = m_bVertical ? pt.y : pt.x;
            bool ignore;
            // A move is ignored when the pointer is on the wrong side of the edge for its
            // direction. Example: vertical, s = 4, bottom 100: a downward move ending at y 102 is
            // ignored because 102 < 104, and an upward move ending at 101 is ignored because 101 >
            // 100.
            if (m_bVertical)
                ignore = s >= 0 ? ((d > 0 && m < rc.bottom + s) || (d < 0 && m > rc.bottom))
                                : ((d > 0 && m < rc.top) || (d < 0 && m > rc.top + s));
            else
                ignore = s >= 0 ? ((d > 0 && m < rc.right - s) || (d < 0 && m > rc.right))
                                : ((d > 0 && m < rc.left) || (d < 0 && m > rc.left - s));
            if (ignore) return;
            // The edge that moves is the one that holds the thumb; the opposite edge stays fixed.
            LONG& edge = m_bVertical ? (s >= 0 ? rc.bottom : rc.top) : (s >= 0 ? rc.right : rc.left);
            edge += d;
            int size = m_bVertical ? rc.bottom - rc.top : rc.right - rc.left;
            int minSize = m_bVertical ? GetMinHeight() : GetMinWidth();
            int maxSize = m_bVertical ? GetMaxHeight() : GetMaxWidth();
            int current = m_bVertical ? m_rcNewPos.bottom - m_rcNewPos.top : m_rcNewPos.right - m_rcNewPos.left;
            // The size is clamped to the min and max, but a box already at that limit does not
            // change. Example: min 50, current 60, a drag to 40 gives 50; a further drag while at
            // 50 returns.
            if (size <= minSize) {
                if (current <= minSize) return;
                size = minSize;
            }
            if (size >= maxSize) {
                if (current >= maxSize) return;
                size = maxSize;
            }
            if (s >= 0) (m_bVertical ? rc.bottom = rc.top + size : rc.right = rc.left + size);
            else (m_bVertical ? rc.top = rc.bottom - size : rc.left = rc.right - size);
            RECT oldThumb = GetThumbRect(true);
            m_rcNewPos = rc;
            // The dragged size becomes the box's fixed size, so later parent layouts keep it.
            if (m_bVertical) m_cxyFixed.cy = size;
            else m_cxyFixed.cx = size;
            if (m_bImmMode) {
                m_rcItem = m_rcNewPos;
                RequestParentLayout();
            } else if (m_pManager) {
                RECT u;
                // In deferred mode the dirty area joins the old and new pending thumbs and the
                // committed thumb, so each place the overlay was or is drawn is repainted.
                UnionRect(&u, oldThumb, GetThumbRect(true));
                UnionRect(&u, u, GetThumbRect(false));
                m_pManager->Invalidate(u);
            }
            return;
        }
        if (event.Type == UIEVENT_SETCURSOR && IsEnabled() && PtInRect(GetThumbRect(false), pt)) {
            ::SetCursor(::LoadCursor(nullptr, m_bVertical ? IDC_SIZENS : IDC_SIZEWE));
            return;
        }
    }
    CContainerUI::HandleEvent(event);
}

void CBoxLayoutUI::PaintOverlay(CDC* dc, const RECT&) {
    // Only during a deferred drag does this draw the pending separator rect over the painted
    // window; in immediate mode the layout already shows the new size.
    if ((m_uButtonState & UISTATE_CAPTURED) && !m_bImmMode)
        CRenderEngine::DrawColor(dc, GetThumbRect(true), 0xAA000000);
}

int CBoxLayoutUI::StackChildren(const RECT& rc) {
    // One pass for both directions: "major" runs along the stacking direction, "minor"
    // across it.
    const bool v = m_bVertical;
    auto major = [v](const SIZE& s) -> LONG { return v ? s.cy : s.cx; };
    auto padBefore = [v](const RECT& p) { return v ? p.top : p.left; };
    auto padAfter = [v](const RECT& p) { return v ? p.bottom : p.right; };
    auto minMajor = [v](CControlUI* c) { return v ? c->GetMinHeight() : c->GetMinWidth(); };
    // The max is raised to at least the min because std::clamp requires its low bound not to
    // exceed its high bound.
    auto maxMajor = [v](CControlUI* c) { return std::max(v ? c->GetMinHeight() : c->GetMinWidth(),
                                                          v ? c->GetMaxHeight() : c->GetMaxWidth()); };
    auto minMinor = [v](CControlUI* c) { return v ? c->GetMinWidth() : c->GetMinHeight(); };
    auto maxMinor = [v](CControlUI* c) { return std::max(v ? c->GetMinWidth() : c->GetMinHeight(),
                                                          v ? c->GetMaxWidth() : c->GetMaxHeight()); };
    SIZE available{rc.right - rc.left, rc.bottom - rc.top};
    // A visible horizontal bar widens the available width by its range, so children can be laid
    // out wider than the visible area.
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
        available.cx += m_pHorizontalScrollBar->GetScrollRange();
    int adjustables = 0, fixed = 0, estimated = 0;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = ChildAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        LONG size = major(c->MeasureSize(available));
        // A child measuring 0 along the axis is adjustable and shares the leftover space; the
        // others count their clamped size plus padding.
        if (size == 0) adjustables++;
        else size = std::clamp<LONG>(size, minMajor(c), maxMajor(c));
        RECT pad = c->GetPadding();
        fixed += size + padBefore(pad) + padAfter(pad);
        estimated++;
    }
    fixed += (estimated - 1) * m_iChildPadding;
    // Leftover space is split evenly and never goes below 0. Example: 300 available, children of
    // 100, 0 and 0 with child padding 10: fixed = 100 + 20 = 120, so each adjustable gets 90. A
    // remainder pixel from the integer division stays unused.
    const int expand = adjustables > 0 ? std::max(0, (int(major(available)) - fixed) / adjustables) : 0;
    SIZE scroll = CContainerUI::GetScrollPos();  // own bars: a list forwards its scrolling to its body
    int pos = v ? rc.top - scroll.cy : rc.left - scroll.cx;
    // The cross position follows the horizontal scroll only for vertical stacking; a horizontal
    // box keeps rc.top.
    const int across = v ? rc.left - scroll.cx : rc.top;
    int remaining = major(available), needed = 0;
    for (int i = 0; i < m_items.GetSize(); i++) {
        CControlUI* c = ChildAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            PlaceFloatingChild(i);
            continue;
        }
        RECT pad = c->GetPadding();
        // Each child is offered what remains after the children already placed, less its own
        // leading padding.
        SIZE offer = v ? SIZE{available.cx, remaining - pad.top} : SIZE{remaining - pad.left, available.cy};
        LONG along = major(c->MeasureSize(offer));
        if (along == 0) along = expand;
        along = std::clamp<LONG>(along, minMajor(c), maxMajor(c));
        LONG cross = v ? c->GetFixedWidth() : c->GetFixedHeight();
        // A child with no fixed cross size fills the available cross size less its padding, never
        // below 0.
        if (cross == 0)
            cross = std::max<LONG>(0, v ? available.cx - pad.left - pad.right : available.cy - pad.top - pad.bottom);
        cross = std::clamp<LONG>(cross, minMinor(c), maxMinor(c));
        if (v)
            c->SetPos(RECT{across + pad.left, pos + pad.top, across + pad.left + cross, pos + pad.top + along});
        else
            c->SetPos(RECT{pos + pad.left, across + pad.top, pos + pad.left + along, across + pad.top + cross});
        pos += along + padBefore(pad) + padAfter(pad) + m_iChildPadding;
        remaining -= padBefore(pad) + along + padAfter(pad) + m_iChildPadding;
        needed += along + padBefore(pad) + padAfter(pad);
    }
    // Returns the size the stacked children need along the axis, padding included; PlaceScrollBars
    // compares it with the visible area.
    return needed + (estimated - 1) * m_iChildPadding;
}

void* CVerticalLayoutUI::GetInterface(const char* name) {
    // A vertical layout answers to its own name and otherwise to the container's interface names.
    if (strcmp(name, "VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}
void CVerticalLayoutUI::SetSepHeight(int height) {
    // The sign of the height picks the edge that holds the separator (see GetThumbRect); nothing
    // is laid out or repainted here.
    m_iSepSize = height;
}
void CVerticalLayoutUI::SetAttribute(const char* name, const char* value) {
    // "sepheight" sets the separator thickness, "sepimm" chooses immediate or deferred dragging,
    // and any other name goes to the container.
    if (strcmp(name, "sepheight") == 0) SetSepHeight(atoi(value));
    else if (strcmp(name, "sepimm") == 0) SetSplitterLiveMode(ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    rc = InnerRect();
    if (m_items.IsEmpty()) {
        // With no children the vertical bar still goes through PlaceScrollBars, which hides it
        // when it was shown.
        PlaceScrollBars(rc, 0, 0);
        return;
    }
    PlaceScrollBars(rc, 0, StackChildren(rc));
}

void* CHorizontalLayoutUI::GetInterface(const char* name) {
    // A horizontal layout answers to its own name and otherwise to the container's interface
    // names.
    if (strcmp(name, "HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}
void CHorizontalLayoutUI::SetSepWidth(int width) {
    // The sign of the width picks the edge that holds the separator (see GetThumbRect); nothing is
    // laid out or repainted here.
    m_iSepSize = width;
}
void CHorizontalLayoutUI::SetAttribute(const char* name, const char* value) {
    // "sepwidth" sets the separator thickness, "sepimm" chooses immediate or deferred dragging,
    // and any other name goes to the container.
    if (strcmp(name, "sepwidth") == 0) SetSepWidth(atoi(value));
    else if (strcmp(name, "sepimm") == 0) SetSplitterLiveMode(ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    rc = InnerRect();
    // With no children the vertical bar still goes through PlaceScrollBars, which hides it when it
    // was shown.
    if (m_items.IsEmpty()) {
        PlaceScrollBars(rc, 0, 0);
        return;
    }
    int needed = StackChildren(rc);
    if (m_pHorizontalScrollBar != nullptr) {
        int inner = rc.right - rc.left;
        // Content wider than the inner width shows or updates the horizontal bar, with range equal
        // to the excess. Example: inner 200, needed 260 gives range 60.
        if (needed > inner) {
            if (m_pHorizontalScrollBar->IsVisible()) {
                m_pHorizontalScrollBar->SetScrollRange(needed - inner);
            } else {
                m_pHorizontalScrollBar->SetVisible(true);
                m_pHorizontalScrollBar->SetScrollRange(needed - inner);
                m_pHorizontalScrollBar->SetScrollPos(0);
                // InnerRect was measured while the bar was hidden, so the bar's height is taken
                // off here for PlaceScrollBars to put the bar inside the item rect.
                rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
            }
        } else if (m_pHorizontalScrollBar->IsVisible()) {
            m_pHorizontalScrollBar->SetVisible(false);
            m_pHorizontalScrollBar->SetScrollRange(0);
            m_pHorizontalScrollBar->SetScrollPos(0);
            // The bar's height is handed back to rc, since InnerRect excluded it while the bar was
            // still visible.
            rc.bottom += m_pHorizontalScrollBar->GetFixedHeight();
        }
    }
    // The horizontal bar was handled above, so PlaceScrollBars gets 0 as the required height and
    // treats the content as having no vertical overflow.
    PlaceScrollBars(rc, needed, 0);
}

}  // namespace WinlessUI

/*
 * Implements the base of the layout's element windows. WindowProc turns raw window messages into
 * virtual hooks. WM_SIZE rebuilds the memory image and calls RecalcLayout, which derives the
 * border and content rectangles and places the element bar. PaintElement then draws through that
 * image or straight to the screen. Layout commands and context menus walk the CLayoutManager tree
 * around the element's node. Three pieces of process-wide state are shared: the control-id
 * counter, the tip sink, and a type-name registry that CreateElementByType reads to build
 * elements, falling back to a placeholder for unregistered names.
 */
#include "ui/element/ElementWnd.h"

#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <strings.h>

#include "foundation/XmlAttr.h"
#include "platform/App.h"
#include "platform/ControlMessages.h"
#include "platform/SkinMenu.h"
#include "ui/CommonVar.h"
#include "ui/SkinResManager.h"
#include "ui/element/ElementEnv.h"
#include "ui/element/ElementHost.h"
#include "ui/layout/LayoutCutter.h"
#include "ui/layout/LayoutManager.h"

namespace {
// Process-wide id counter: each Create takes the current value and advances it, even when creation
// then fails; PeekNextControlId reads it without advancing.
UINT g_nextControlId = 100;

// A function-local static is built on first use, so registrations made while other translation
// units are statically initialised find the map already constructed.
std::map<std::string, ElementCreator>& Registry() {
    static std::map<std::string, ElementCreator> registry;
    return registry;
}

// The size test comes first so strncasecmp compares whole strings: "ab" and "AB" match, but "ab"
// and "abc" do not.
bool SameCodeNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}
}  // namespace

// ---- CMyMemDC ----

CMyMemDC::CMyMemDC(CDC* dc, const RECT& rect) : m_rect(rect) {
    // The bitmap is made compatible with the given context rather than this new one, whose default
    // bitmap is monochrome.
    CreateCompatibleDC(dc);
    // An empty rectangle still yields a 1x1 bitmap, so selection and later blits have a valid
    // surface.
    m_bitmap.CreateCompatibleBitmap(dc, std::max(1, m_rect.Width()), std::max(1, m_rect.Height()));
    m_oldBitmap = SelectObject(&m_bitmap);
}

CMyMemDC::~CMyMemDC() {
    // The original bitmap goes back in first, so m_bitmap is no longer selected into the context
    // when it is deleted.
    SelectObject(m_oldBitmap);
    m_bitmap.DeleteObject();
    DeleteDC();
}

// ---- CElementWnd ----

CElementWnd::CElementWnd() {
    m_clrLeftBorder = m_clrRightBorder = m_clrTopBorder = m_clrBottomBorder =
        ElementColour(CommonColor::uniWnd_Border);
}

CElementWnd::~CElementWnd() {
    // Host and common-var references are cleared first, so neither keeps pointing at this element
    // once it is freed.
    GetCommonVar()->ForgetElement(this);
    if (CElementHost* host = GetHost()) {
        if (host->GetSoloWindow() == this) host->SetSoloWindow(nullptr);
        if (host->GetActiveElement() == this) host->SetActiveElement(nullptr);
    }
    m_pMemDC.reset();
    // Children are moved out before they are destroyed, so any walk of this element's children
    // during their teardown sees an empty list.
    std::vector<CElementWnd*> children = std::move(m_children);
    for (CElementWnd* child : children) {
        if (child->m_hWnd) child->DestroyWindow();
        delete child;
    }
    // The content element is not owned here; the pointer is only dropped.
    m_pContent = nullptr;
    if (m_elementBar.m_hWnd) m_elementBar.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

UINT CElementWnd::PeekNextControlId() {
    return g_nextControlId;
}

CElementHost* CElementWnd::GetHost() const {
    // Null both when there is no owner and when the owner is not a CElementHost.
    return dynamic_cast<CElementHost*>(m_pOwner);
}

std::string CElementWnd::GetWorkspaceKey() const {
    CElementHost* host = GetHost();
    return host ? host->GetWorkspaceKey() : std::string();
}

void CElementWnd::AddChildElement(std::unique_ptr<CElementWnd> child) {
    // Ownership moves into the raw child list, which the destructor deletes; a null pointer is
    // ignored.
    if (child) m_children.push_back(child.release());
}

BOOL CElementWnd::Create(CWnd* parent) {
    // A null parent falls back to the owner. The zero-size rectangle is replaced at the first
    // WM_SIZE.
    if (!parent) parent = m_pOwner;
    UINT id = g_nextControlId++;
    if (!CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    // The bar exists only for a positive kind, as a child of this element. Its id (UINT)-1 does
    // not draw from the shared counter.
    if (m_nElementBarKind > 0) {
        m_elementBar.m_pOwnerElement = this;
        m_elementBar.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                              (UINT)-1);
    }
    return TRUE;
}

void CElementWnd::DrawClient(CDC* dc) {
    // When printing or for any non-zero draw style, the background comes from the owner or parent.
    // Only styles 4 and 5 find a target, so other styles leave the background unpainted.
    if (dc->IsPrinting() || m_iDrawStyle != 0)
        SendBackgroundRequest(dc);
    else
        dc->FillSolidRect(&m_rcClient, ElementColour(CommonColor::uniBackGround));
}

void CElementWnd::RecalcLayout() {
    // Example: client 0,0,200,100 with margins of 4 gives border 4,4,196,96. A left and top border
    // then give content 5,5,196,96. A top bar 20 high moves the content top to 25.
    m_rcBorder = m_rcClient;
    m_rcBorder.left += m_nMarginLeft;
    m_rcBorder.top += m_nMarginTop;
    m_rcBorder.right -= m_nMarginRight;
    m_rcBorder.bottom -= m_nMarginBottom;
    m_rcContent = m_rcBorder;
    if (m_bLeftBorder) m_rcContent.left += 1;
    if (m_bRightBorder) m_rcContent.right -= 1;
    if (m_bTopBorder) m_rcContent.top += 1;
    if (m_bBottomBorder) m_rcContent.bottom -= 1;
    // A hidden bar is shrunk to nothing and the content keeps the whole inner area.
    if (m_nElementBarKind > 0 && m_elementBar.m_hWnd && !m_elementBar.m_bShow) {
        m_elementBar.MoveWindow(0, 0, 0, 0);
    } else if (m_nElementBarKind > 0 && m_elementBar.m_hWnd) {
        // The bar's height is read only after Layout has been given the content width.
        m_elementBar.Layout(m_rcContent.Width());
        int h = m_elementBar.m_nHeight;
        if (h > 0) {
            // Position 2 docks the bar at the top and 3 at the bottom. Any other value moves
            // nothing and leaves the content rectangle as it is.
            if (m_elementBar.m_nPosition == 2) {
                m_elementBar.MoveWindow(m_rcContent.left, m_rcContent.top, m_rcContent.Width(), h);
                m_rcContent.top += h;
            } else if (m_elementBar.m_nPosition == 3) {
                m_elementBar.MoveWindow(m_rcContent.left, m_rcContent.bottom - h,
                                        m_rcContent.Width(), h);
                m_rcContent.bottom -= h;
            }
        }
    }
}

int CElementWnd::OnCreated(int reload) {
    // Children are done first. reload is 0 from WM_CREATE and 1 from UM_RELOAD_IMAGES.
    for (CElementWnd* child : m_children) child->OnCreated(reload);
    // Looked up again on a reload: a new skin decodes its images anew.
    m_pBkImage = GetSkinResManager()->GetImage("image", "bk_ground", "blockwnd");
    return 1;
}

void CElementWnd::OnElementMouseMove(UINT flags, int x, int y) {
    // Every move resets the arrow cursor; subclasses that want another cursor override the hook.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CElementWnd::OnElementMouseHover() {
    // Pairs with OnElementMouseLeave, which forgets the element again.
    GetCommonVar()->SetCurrentElement(this);
}

namespace {
ElementTipSink& TipSink() {
    // Holds no callbacks until SetElementTipSink installs them; each callback is tested before it
    // is called.
    static ElementTipSink sink;
    return sink;
}
}  // namespace

void SetElementTipSink(ElementTipSink sink) {
    TipSink() = std::move(sink);
}

void CElementWnd::OnElementMouseLeave() {
    // Resetting to (-1,-1) makes the next move pass OnMouseMoveMessage's same-point test, even at
    // the point where the mouse left, so the tip refreshes.
    m_ptHover = CPoint(-1, -1);
    GetCommonVar()->ForgetElement(this);
    if (TipSink().leave) TipSink().leave(this);
}

int CElementWnd::OnElementRButtonUp(UINT flags, int x, int y) {
    // while a splitter drag is under way a right click opens nothing, not even the view's menu
    if (ElementDragFlag()) return 1;
    CSkinMenu menu;
    // Returning 0 on failure lets the click reach the default handling.
    if (!menu.CreatePopupMenu()) return 0;
    // A wrapper that sets m_bMenuFromWrapper builds the menu in place of the wrapped element.
    CElementWnd* builder = (m_pWrapper && m_pWrapper->m_bMenuFromWrapper) ? m_pWrapper : this;
    if (!builder->BuildContextMenu(&menu, x, y)) return 0;
    CPoint pt(x, y);
    ClientToScreen(&pt);
    CWnd* main = AfxGetMainWnd();
    // TPM_RETURNCMD makes the call return the chosen id (0 on cancel) instead of sending it.
    UINT id = menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, main ? main : this);
    // The main window is looked up again after the modal menu loop. The command is posted so it
    // runs after this handler returns.
    main = AfxGetMainWnd();
    if (id && main && main->m_hWnd) main->PostMessage(WM_COMMAND, id, 0);
    return 1;
}

void CElementWnd::OnDataChanged() {
    // The base only passes the change to its children.
    for (CElementWnd* child : m_children) child->OnDataChanged();
}

int CElementWnd::OnTypedText(int kind, const std::string& text) {
    return m_pContent ? m_pContent->OnTypedText(kind, text) : 0;
}

int CElementWnd::OnElementKeyDown(UINT key, UINT count, UINT flags) {
    // Keys reach OnDragKey only while a splitter drag is under way; otherwise the key is reported
    // unused.
    return ElementDragFlag() ? OnDragKey(key) : 0;
}

int CElementWnd::GetTipText(int x, int y, std::vector<std::string>& lines) {
    return m_pContent ? m_pContent->GetTipText(x, y, lines) : 0;
}

void CElementWnd::RefreshTip() {
    // Elements with their own tip layer never feed the shared tip.
    if (HasOwnTipLayer()) return;
    std::vector<std::string> lines;
    const int count = GetTipText(m_ptHover.x, m_ptHover.y, lines);
    // The sink is called even with nothing to show, passing false, so it can hide a tip this
    // element owns.
    if (TipSink().show) TipSink().show(this, lines, count > 0 && !lines.empty());
}

void CElementWnd::GetTitle(std::string& title) {
    if (m_pContent)
        m_pContent->GetTitle(title);
    else
        title.clear();
}

int CElementWnd::BuildContextMenu(CMenu* menu, int x, int y) {
    // A fix item is offered only to an element whose node sits inside a split. If the sibling is
    // already fixed, the text depends on orientation 0 or 1, and no item is added for any other
    // orientation. Otherwise the plain fix text is offered. Non-zero means the menu has at least
    // one item.
    CLayoutManager* node = m_pLayoutNode;
    if (node && node->m_pParent) {
        CLayoutManager* parent = node->m_pParent;
        int o = parent->GetOrientation();
        const char* text = nullptr;
        if (parent->m_pFirst == node) {
            if (parent->m_pSecond && parent->m_pSecond->m_nFixedSize > 0)
                text = o == 0 ? "下边窗口已经固定" : o == 1 ? "右边窗口已经固定" : nullptr;
            else
                text = "固定窗口";
        } else if (parent->m_pSecond == node) {
            if (parent->m_pFirst && parent->m_pFirst->m_nFixedSize > 0)
                text = o == 0 ? "上边窗口已经固定" : o == 1 ? "左边窗口已经固定" : nullptr;
            else
                text = "固定窗口";
        }
        if (text) menu->AppendMenu(MF_STRING, ID_FIX_WINDOW, text);
    }
    return menu->GetMenuItemCount() > 0;
}

CLayoutManager* CElementWnd::FindAncestorSplit(int orientation, bool wantFirst) const {
    // Walks upward from the element's node, skipping splits of another orientation and splits
    // without a cutter. The first match on the required side is returned.
    for (CLayoutManager* n = m_pLayoutNode; n && n->m_pParent; n = n->m_pParent) {
        CLayoutManager* p = n->m_pParent;
        if (p->GetOrientation() != orientation || !p->m_pCutter) continue;
        if ((wantFirst && p->m_pFirst == n) || (!wantFirst && p->m_pSecond == n)) return p;
    }
    return nullptr;
}

namespace {
CElementWnd* FindListIn(const CLayoutManager* node) {
    // Depth-first, first child before second, which gives the left-to-right order. The group
    // filled by GetListedGroup is scratch and is discarded.
    if (!node) return nullptr;
    if (node->IsLeaf()) {
        CGroup group;
        return node->m_pWnd && node->m_pWnd->GetListedGroup(group) ? node->m_pWnd : nullptr;
    }
    if (CElementWnd* found = FindListIn(node->m_pFirst)) return found;
    return FindListIn(node->m_pSecond);
}
}  // namespace

CElementWnd* CElementWnd::FindSecurityList() const {
    const CLayoutManager* root = m_pLayoutNode;
    // The search starts at the root, so any list in the same layout tree is found, not only one
    // near this element.
    if (!root) return nullptr;
    while (root->m_pParent) root = root->m_pParent;
    return FindListIn(root);
}

namespace {
// The split a collapse command acts on: its orientation, and whether the element must lie
// on its first side. False for other commands.
bool CollapseCommand(UINT id, int& orientation, bool& wantFirst) {
    // Example: ID_HIDE_LEFT gives orientation 1 with the element on the second side, and
    // OnLayoutCommand then hides side 0. ID_HIDE_BOTTOM gives orientation 0 with the element on
    // the first side, and side 1 is hidden.
    if (id != ID_HIDE_LEFT && id != ID_HIDE_RIGHT && id != ID_HIDE_TOP && id != ID_HIDE_BOTTOM)
        return false;
    orientation = (id == ID_HIDE_LEFT || id == ID_HIDE_RIGHT) ? 1 : 0;
    wantFirst = id == ID_HIDE_RIGHT || id == ID_HIDE_BOTTOM;
    return true;
}

// Solo display and its undoing collapse the side opposite the element in the nearest
// side-by-side split around it.
void ToggleSoloSide(CLayoutManager* node) {
    // Only the nearest orientation-1 split with a cutter is toggled. Because it is a toggle, the
    // same call both enters and leaves solo display.
    for (CLayoutManager* n = node; n && n->m_pParent; n = n->m_pParent) {
        CLayoutManager* p = n->m_pParent;
        if (p->GetOrientation() == 1 && p->m_pCutter) {
            // A second child hides side 0 and anything else hides side 1, always the side away
            // from the element.
            p->m_pCutter->ToggleHideSide(p->m_pSecond == n ? 0 : 1);
            return;
        }
    }
}
}  // namespace

// Returns 1 when the command was handled, and WindowProc then skips the default handling. Collapse
// commands count as handled even when no matching split exists.
int CElementWnd::OnLayoutCommand(UINT id, UINT code) {
    CElementHost* host = GetHost();
    int orientation = 0;
    bool wantFirst = false;
    if (CollapseCommand(id, orientation, wantFirst)) {
        if (CLayoutManager* split = FindAncestorSplit(orientation, wantFirst)) {
            split->m_pCutter->ToggleHideSide(wantFirst ? 1 : 0);
            // wParam 2 relays out the element bar so its buttons reflect the new collapse state.
            OnUserMessage(UM_COMMAND_STATE, 2, 0);
        }
        return 1;
    }
    switch (id) {
        case ID_HIDE_SELF:
            // While this element is shown alone, hide-self undoes solo display instead of hiding.
            if (host && host->GetSoloWindow() == this) {
                ToggleSoloSide(m_pLayoutNode);
                host->SetSoloWindow(nullptr);
                host->RecalcLayout();
                return 1;
            }
            // While set, GetFixedExtent reports a non-zero extent. The parent split is
            // recalculated over its own rectangle so the new extent takes effect.
            m_bHideSelf = !m_bHideSelf;
            if (m_pLayoutNode && m_pLayoutNode->m_pParent) {
                CLayoutManager* p = m_pLayoutNode->m_pParent;
                p->Recalc(p->m_rect);
            }
            if (host) host->SetLayoutModified();
            return 1;
        case ID_FIX_WINDOW: {
            if (!m_pLayoutNode || !m_pLayoutNode->m_pParent) return 1;
            CLayoutManager* p = m_pLayoutNode->m_pParent;
            CLayoutManager* n = m_pLayoutNode;
            // A first child fixes the parent's first size and a second child the second size. Both
            // tests treat 0 or less as not fixed, so the command toggles.
            if (p->m_pFirst == n)
                n->m_nFixedSize = n->m_nFixedSize > 0 ? 0 : p->m_nFirstSize;
            else if (p->m_pSecond == n)
                n->m_nFixedSize = n->m_nFixedSize < 1 ? p->m_nSecondSize : 0;
            p->Recalc(p->m_rect);
            if (host) host->SetLayoutModified();
            return 1;
        }
        case ID_SOLO_WINDOW: {
            if (!host) return 1;
            // Solo state is read before ToggleSoloSide runs, so the same toggle serves entering
            // and leaving. The bar is relaid only when leaving.
            bool solo = host->GetSoloWindow() == this;
            ToggleSoloSide(m_pLayoutNode);
            host->SetSoloWindow(solo ? nullptr : this);
            host->RecalcLayout();
            if (solo) m_elementBar.Relayout();
            return 1;
        }
        default:
            return 0;
    }
}

int CElementWnd::QueryCommandState(UINT id) {
    int orientation = 0;
    bool wantFirst = false;
    if (CollapseCommand(id, orientation, wantFirst)) {
        CLayoutManager* split = FindAncestorSplit(orientation, wantFirst);
        // Returns 3 (enabled and checked) while the matching split hides a side; otherwise 1
        // (enabled only). Ids this element does not know also get 1.
        return split && split->m_pCutter->m_nHiddenSide != 0 ? 3 : 1;
    }
    if (id == ID_HIDE_SELF) return m_bHideSelf ? 3 : 1;
    return 1;
}

int CElementWnd::OnUpdateLayoutCommand(CCmdUI* cmdUI) {
    UINT id = cmdUI->m_nID;
    if (id == ID_FIX_WINDOW) {
        // The fix item is disabled while the sibling is fixed, since only one side of a split can
        // be. Otherwise it is checked by this node's own fixed size. Outside a split the item is
        // left untouched but still reported handled.
        CLayoutManager* n = m_pLayoutNode;
        if (!n || !n->m_pParent) return 1;
        CLayoutManager* p = n->m_pParent;
        if (p->m_pFirst != n && p->m_pSecond != n) return 1;
        CLayoutManager* other = p->m_pFirst == n ? p->m_pSecond : p->m_pFirst;
        if (other && other->m_nFixedSize > 0) {
            cmdUI->Enable(FALSE);
        } else {
            cmdUI->Enable(TRUE);
            cmdUI->SetCheck(n->m_nFixedSize > 0 ? 1 : 0);
        }
        return 1;
    }
    if (id == ID_SOLO_WINDOW || id == 42129 || (id >= 43000 && id <= 44000) ||
        (id >= 44500 && id <= 44599)) {
        cmdUI->Enable(TRUE);
        return 1;
    }
    // 0 lets other handlers update the command.
    return 0;
}

int CElementWnd::SetSecurity(const CIndSecuCode& code, const CGroup* group) {
    // The same market and code, ignoring case, changes nothing and is not passed to children, so a
    // repeated selection costs nothing.
    if (code.m_nMarket == m_code.m_nMarket && SameCodeNoCase(code.m_strCode, m_code.m_strCode))
        return 1;
    m_code = code;
    // Without a group, the previously stored group is kept alongside the new code.
    if (group) {
        m_group.m_nId = group->m_nId;
        m_group.m_members = group->m_members;
        m_group.m_strClass = group->m_strClass;
        m_group.m_strGroup = group->m_strGroup;
    }
    // Children receive the caller's code and group.
    for (CElementWnd* child : m_children) child->SetSecurity(code, group);
    return 1;
}

void CElementWnd::SetPaintSuspended(int suspended) {
    m_bPaintSuspended = suspended;
    for (CElementWnd* child : m_children) child->SetPaintSuspended(suspended);
}

void CElementWnd::SetActive(int active) {
    // The flag is recorded only once the window exists.
    if (active != m_bActive && m_hWnd) m_bActive = active;
}

int CElementWnd::LoadFromXml(const tinyxml2::XMLElement* element) {
    if (!element) return 0;
    m_nUuid = GetXmlAttrInt(element, "uuid");
    // The border flags are read from "TopBorder" ...; SaveToXml writes both those names and
    // the "bTopBorder" ... that readers of the member names take.
    m_bTopBorder = GetXmlAttrInt(element, "TopBorder");
    m_bLeftBorder = GetXmlAttrInt(element, "LeftBorder");
    m_bRightBorder = GetXmlAttrInt(element, "RightBorder");
    m_bBottomBorder = GetXmlAttrInt(element, "BottomBorder");
    QueryXmlAttrInt(element, "bHideSelf", m_bHideSelf);
    // Always returns 0.
    return 0;
}

void CElementWnd::SaveToXml(tinyxml2::XMLElement* element) {
    if (!element) return;
    SetXmlAttrInt(element, "uuid", m_nUuid);
    SetXmlAttrInt(element, "m_bTopBorder", m_bTopBorder, 2);
    SetXmlAttrInt(element, "m_bLeftBorder", m_bLeftBorder, 2);
    SetXmlAttrInt(element, "m_bRightBorder", m_bRightBorder, 2);
    SetXmlAttrInt(element, "m_bBottomBorder", m_bBottomBorder, 2);
    SetXmlAttrInt(element, "m_iDrawStyle", m_iDrawStyle, 2);
    SetXmlAttrInt(element, "m_iVLineSpace", m_iVLineSpace, 2);
    SetXmlAttrInt(element, "m_iHLineSpace", m_iHLineSpace, 2);
    SetXmlAttrInt(element, "m_bHideSelf", m_bHideSelf, 2);
    // The unprefixed border names are what LoadFromXml reads back.
    SetXmlAttrInt(element, "TopBorder", m_bTopBorder);
    SetXmlAttrInt(element, "LeftBorder", m_bLeftBorder);
    SetXmlAttrInt(element, "RightBorder", m_bRightBorder);
    SetXmlAttrInt(element, "BottomBorder", m_bBottomBorder);
}

LRESULT CElementWnd::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_COMMAND_STATE:
            // wParam 1 rebuilds the element bar and relays it out; 2 only relays it out.
            if (wParam == 1) {
                RecreateElementBar();
                m_elementBar.Relayout();
            } else if (wParam == 2) {
                m_elementBar.Relayout();
            }
            break;
        case UM_RELAYOUT:
            // Only wParam 1 recomputes the rectangles; any wParam repaints. UpdateWindow paints at
            // once rather than waiting for the next WM_PAINT.
            if (wParam == 1) RecalcLayout();
            if (m_hWnd) {
                Invalidate();
                UpdateWindow();
            }
            break;
        case UM_RELOAD_IMAGES:
            OnCreated(1);
            if (m_hWnd) {
                Invalidate();
                UpdateWindow();
            }
            break;
        default:
            break;
    }
    return 0;
}

void CElementWnd::ActivateElement() {
    CElementHost* host = GetHost();
    if (!m_pOwner || !host) return;
    // Focus goes to the owner window, not this element. The host's active element is the wrapper
    // when there is one, and it is set only when it changes.
    m_pOwner->SetFocus();
    CElementWnd* target = m_pWrapper ? m_pWrapper : this;
    if (host->GetActiveElement() != target) host->SetActiveElement(target);
}

void CElementWnd::DrawBorders(CDC* dc) {
    const CRect& r = m_rcBorder;
    // Each border is a 1-pixel line inside m_rcBorder: the same pixel RecalcLayout took off the
    // content rectangle.
    if (r.IsRectEmpty()) return;
    if (m_bLeftBorder) dc->FillSolidRect(r.left, r.top, 1, r.Height(), m_clrLeftBorder);
    if (m_bRightBorder) dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), m_clrRightBorder);
    if (m_bTopBorder) dc->FillSolidRect(r.left, r.top, r.Width(), 1, m_clrTopBorder);
    if (m_bBottomBorder) dc->FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, m_clrBottomBorder);
}

void CElementWnd::RecreateElementBar() {
    m_elementBar.SetOwner(m_nElementBarKind);
}

int CElementWnd::GetFixedExtent() {
    // Example: margins 2 and 2, a top border and a bar 20 high give 25. An element that is not
    // hidden reports 0.
    if (!m_bHideSelf) return 0;
    return m_nMarginTop + m_nMarginBottom + (m_bTopBorder ? 1 : 0) + (m_bBottomBorder ? 1 : 0) +
           m_elementBar.m_nHeight;
}

void CElementWnd::SendBackgroundRequest(CDC* dc) {
    CWnd* target = nullptr;
    // Style 4 asks the owner and style 5 the parent; other styles send nothing.
    if (m_iDrawStyle == 4)
        target = m_pOwner;
    else if (m_iDrawStyle == 5)
        target = GetParent();
    if (!target || !target->m_hWnd) return;
    CPoint origin(0, 0);
    // Maps this element's (0,0) into the target's coordinates. Example: an element at (30,40)
    // inside the target gets target rectangle 30,40 onward, while source stays at 0,0.
    MapWindowPoints(target, &origin, 1);
    ElementBackgroundRequest req;
    req.source = m_rcClient;
    req.target = m_rcClient;
    CRect shifted = m_rcClient;
    shifted.OffsetRect(origin.x, origin.y);
    req.target = shifted;
    req.dc = dc;
    // SendMessage is synchronous, so the request on the stack stays valid while the target paints.
    target->SendMessage(UM_PAINT_BACKGROUND, (WPARAM)&req, 0);
}

void CElementWnd::PaintElement() {
    // The paint context is created before any early return, so the update region is validated even
    // when nothing is drawn and WM_PAINT does not repeat.
    CPaintDC dc(this);
    if (m_bPaintSuspended) return;
    if (CElementHost* host = GetHost(); host && !host->IsHostActive()) return;
    // The memory path needs the image WM_SIZE made; before the first non-empty size it falls to
    // the direct path.
    if (m_bUseMemDC && m_pMemDC) {
        CDC* mem = m_pMemDC.get();
        SendBackgroundRequest(mem);
        DrawClient(mem);
        const CRect& c = m_rcContent;
        // Either the content rectangle alone is copied, or also m_rcExtra when it is not empty.
        if (m_bFullContentCopy) {
            dc.BitBlt(c.left, c.top, c.Width(), c.Height(), mem, c.left, c.top, SRCCOPY);
        } else {
            if (!m_rcExtra.IsRectEmpty())
                dc.BitBlt(m_rcExtra.left, m_rcExtra.top, m_rcExtra.Width(), m_rcExtra.Height(), mem,
                          m_rcExtra.left, m_rcExtra.top, SRCCOPY);
            dc.BitBlt(c.left, c.top, c.Width(), c.Height(), mem, c.left, c.top, SRCCOPY);
        }
        const CRect& k = m_rcClient;
        // Margins are copied from the image too, since the content blit does not cover them.
        if (m_nMarginLeft > 0)
            dc.BitBlt(0, 0, m_nMarginLeft, k.Height(), mem, 0, 0, SRCCOPY);
        if (m_nMarginRight > 0)
            dc.BitBlt(k.right - m_nMarginRight, 0, m_nMarginRight, k.Height(), mem,
                      k.right - m_nMarginRight, 0, SRCCOPY);
        if (m_nMarginTop > 0) dc.BitBlt(0, 0, k.Width(), m_nMarginTop, mem, 0, 0, SRCCOPY);
        if (m_nMarginBottom > 0)
            dc.BitBlt(0, k.bottom - m_nMarginBottom, k.Width(), m_nMarginBottom, mem, 0,
                      k.bottom - m_nMarginBottom, SRCCOPY);
        // Borders are drawn straight on screen, over pixels none of the blits cover.
        DrawBorders(&dc);
    } else {
        dc.SetBkMode(TRANSPARENT);
        SendBackgroundRequest(&dc);
        DrawClient(&dc);
        DrawBorders(&dc);
    }
}

void CElementWnd::OnMouseMoveMessage(UINT flags, CPoint pt) {
    // Tracking is re-requested on every move because a hover report ends the request. A 1 ms hover
    // time makes hover follow almost at once.
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    tme.dwHoverTime = 1;
    TrackMouseEvent(&tme);
    // Repeated moves at the same point neither call the hook nor refresh the tip.
    if (pt == m_ptHover) return;
    OnElementMouseMove(flags, pt.x, pt.y);
    // The hook may destroy the window; nothing more is done if it did.
    if (!m_hWnd) return;
    m_ptHover = pt;
    RefreshTip();
}

LRESULT CElementWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Decoded for every message but meaningful only for mouse messages. For the wheel these are
    // screen coordinates.
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (msg) {
        case WM_CREATE: {
            LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
            // A failed base creation skips OnCreated and fails window creation.
            if (r == -1) return -1;
            OnCreated(0);
            return 0;
        }
        case WM_SIZE: {
            CWnd::WindowProc(msg, wParam, lParam);
            m_rcClient = CRect(0, 0, LOWORD(lParam), HIWORD(lParam));
            // A zero-size report keeps the old image and layout. Otherwise the image is rebuilt at
            // the new size before RecalcLayout.
            if (!m_rcClient.IsRectEmpty()) {
                m_pMemDC.reset();
                if (m_bUseMemDC) {
                    CClientDC client(this);
                    m_pMemDC = std::make_unique<CMyMemDC>(&client, m_rcClient);
                    m_pMemDC->SetBkMode(TRANSPARENT);
                }
                RecalcLayout();
            }
            return 0;
        }
        case WM_PAINT:
            PaintElement();
            return 0;
        case WM_LBUTTONDOWN:
            ActivateElement();
            OnElementLButtonDown((UINT)wParam, pt.x, pt.y);
            break;
        case WM_LBUTTONDBLCLK:
            // Capture keeps the matching button-up coming here even off the window. That up
            // releases capture, clears the drag flag and skips OnElementLButtonUp.
            m_bDblClkCapture = 1;
            SetCapture();
            OnElementLButtonDblClk((UINT)wParam, pt.x, pt.y);
            return 0;
        case WM_LBUTTONUP:
            if (m_bDblClkCapture) {
                m_bDblClkCapture = 0;
                ReleaseCapture();
                ElementDragFlag() = 0;
                return 0;
            }
            OnElementLButtonUp((UINT)wParam, pt.x, pt.y);
            break;
        case WM_RBUTTONDOWN:
            ActivateElement();
            break;
        case WM_RBUTTONUP: {
            // Only a click the element left alone goes on to the default handling (and so
            // to the view's context menu): one that opened a menu or ended a tool is done.
            HWND self = m_hWnd;
            const int used = OnElementRButtonUp((UINT)wParam, pt.x, pt.y);
            if (used || !::IsWindow(self)) return 0;
            break;
        }
        case WM_MOUSEMOVE:
            OnMouseMoveMessage((UINT)wParam, pt);
            break;
        case WM_MOUSEHOVER:
            OnElementMouseHover();
            return 0;
        case WM_MOUSELEAVE:
            OnElementMouseLeave();
            return 0;
        case WM_MOUSEWHEEL:
        {
            // The message carries screen coordinates; the hook takes the pane's. A wheel the
            // pane does not use pages the workspace (through the view).
            CPoint client = pt;
            ScreenToClient(&client);
            // The owner's return value is passed back to the sender.
            if (!OnElementMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), client.x,
                                     client.y) &&
                m_pOwner && m_pOwner->m_hWnd)
                return m_pOwner->SendMessage(WM_MOUSEWHEEL, wParam, lParam);
            return 0;
        }
        case WM_DESTROY:
            // The image and bar go while the window still exists. The destructor tests m_hWnd
            // again, so both teardowns stay harmless.
            OnDestroying();
            m_pMemDC.reset();
            if (m_elementBar.m_hWnd) m_elementBar.DestroyWindow();
            break;
        case WM_COMMAND:
            // Handled layout commands stop here. Others go on to the default handling.
            if (OnLayoutCommand(LOWORD(wParam), HIWORD(wParam))) return 0;
            break;
        case WM_CHAR:
            // Characters typed over a pane belong to the workspace (the code input takes
            // letters and digits); text controls inside a pane keep theirs.
            if (m_pOwner && m_pOwner->m_hWnd) return m_pOwner->SendMessage(WM_CHAR, wParam, lParam);
            break;
        case UM_DATA_NOTIFY:
            OnDataNotify(wParam, lParam);
            return 0;
        case UM_COMMAND_STATE:
            // The state word goes back to the sender as the message result.
            return QueryCommandState((UINT)wParam);
        default:
            break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- ScrollElementWnd ----

BOOL ScrollElementWnd::Create(CWnd* parent) {
    return CElementWnd::Create(parent);
}

void ScrollElementWnd::UpdateScrollBar() {
    // The position returns to the top without SyncScroll, so the scroll bar is not updated here.
    RecalcLayout();
    m_nScrollPos = 0;
}

int ScrollElementWnd::MaxScroll() const {
    // Example: content 500 with a 200-pixel view gives 300; content no taller than the view gives
    // 0.
    return std::max(0, m_nContentHeight - m_rcContent.Height());
}

void ScrollElementWnd::SyncScroll() {
    // Example: position 400 with MaxScroll 300 is clamped to 300, and the controls are
    // repositioned.
    const int pos = std::clamp(m_nScrollPos, 0, MaxScroll());
    const bool moved = pos != m_nScrollPos;
    m_nScrollPos = pos;
    if (m_hWnd) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range is inclusive, so content of 500 gives 0..499, and a 200 page lets the position
        // reach 300.
        si.nMax = std::max(0, m_nContentHeight - 1);
        si.nPage = UINT(std::max(0, m_rcContent.Height()));
        si.nPos = pos;
        SetScrollInfo(SB_VERT, &si, TRUE);
    }
    if (moved) RepositionControls();
}

void ScrollElementWnd::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
    constexpr int kLine = 16;
    // A page is the view less one line, but at least one line: a 200 view pages 184, a 20 view
    // pages 16.
    const int page = std::max(kLine, m_rcContent.Height() - kLine);
    int p = m_nScrollPos;
    switch (code) {
        case SB_LINEUP: p -= kLine; break;
        case SB_LINEDOWN: p += kLine; break;
        case SB_PAGEUP: p -= page; break;
        case SB_PAGEDOWN: p += page; break;
        case SB_TOP: p = 0; break;
        case SB_BOTTOM: p = MaxScroll(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: p = (int)pos; break;
        default: break;
    }
    p = std::clamp(p, 0, MaxScroll());
    if (p != m_nScrollPos) {
        m_nScrollPos = p;
        RepositionControls();
    }
    // Even an unchanged position republishes the bar state, so the thumb snaps back after a track.
    SyncScroll();
}

int ScrollElementWnd::OnElementMouseWheel(UINT, int delta, int, int) {
    constexpr int kNotch = 48;  // three lines per notch of 120
    const int before = m_nScrollPos;
    // Example: delta 120 gives 48 pixels up and -120 gives 48 down, clamped to the range.
    const int p = std::clamp(before - delta * kNotch / 120, 0, MaxScroll());
    // At an end of a scrollable page the wheel is still reported used, so the owner does not page
    // the workspace; 0 only when the content fits.
    if (p == before) return MaxScroll() > 0 ? 1 : 0;
    OnVScroll(SB_THUMBPOSITION, UINT(p), nullptr);
    return 1;
}

// ---- placeholder ----

CPlaceholderElement::CPlaceholderElement(std::string typeName) {
    // With no memory image, WM_SIZE builds none and PaintElement draws straight to the window.
    SetTypeName(std::move(typeName));
    // It draws one line of text: the window's own buffer is enough.
    m_bUseMemDC = 0;
}

namespace {
// What the user calls the panes the shipped layouts place.
const char* PaneCaption(const std::string& type) {
    // Built once on first call. Types missing from the map give null, and DrawClient then shows
    // only the type name.
    static const std::map<std::string, const char*> captions = {
        {"CKlineChartWnd", "K线图"},
        {"CReportWnd", "行情报价"},
        {"TrainingReportWnd", "训练记录"},
        {"AnalysisAndTrainingWnd", "训练中心"},
        {"TrainingDetailAndBenefitWnd", "交易明细与资产"},
        {"CTrainingAssistWnd", "训练控制"},
        {"TrainingKlineWnd", "训练K线"},
        {"TraningAssitWrapper", "训练助手"},
        {"MultiTrainingKlineWnd", "选股训练"},
    };
    auto it = captions.find(type);
    return it == captions.end() ? nullptr : it->second;
}
}  // namespace

void CPlaceholderElement::DrawClient(CDC* dc) {
    // The normal background is drawn first and the text over it.
    CElementWnd::DrawClient(dc);
    if (m_rcContent.IsRectEmpty()) return;
    dc->SetBkMode(TRANSPARENT);
    const char* caption = PaneCaption(GetTypeName());
    CRect rc = m_rcContent;
    // Example: content 0..100 gives mid 50. The caption fills 0..52, aligned to its bottom, and
    // the type name starts at 58.
    const int mid = (rc.top + rc.bottom) / 2;
    CFont* old = dc->SelectObject(CommonFont(caption ? 10 : 7));
    if (caption) {
        dc->SetTextColor(ElementColour(CommonColor::uniSmallTitle));
        CRect top(rc.left, rc.top, rc.right, mid + 2);
        dc->DrawText(caption, &top, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
        dc->SelectObject(CommonFont(13));
        dc->SetTextColor(RGB(96, 104, 118));
        CRect below(rc.left, mid + 8, rc.right, rc.bottom);
        dc->DrawText(GetTypeName(), &below, DT_CENTER | DT_TOP | DT_SINGLELINE);
    } else {
        dc->SetTextColor(ElementColour(CommonColor::uniSmallTitle));
        dc->DrawText(GetTypeName(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The font selected before this method is put back, so the context leaves as it came.
    dc->SelectObject(old);
}

// ---- factory ----

void RegisterElementType(const std::string& typeName, ElementCreator creator) {
    // Exact, case-sensitive name; a second registration replaces the first.
    Registry()[typeName] = std::move(creator);
}

bool IsElementTypeRegistered(const std::string& typeName) {
    return Registry().count(typeName) != 0;
}

ElementTypeRegistry SnapshotElementTypes() {
    // Returns a copy, so later registrations do not change it.
    return Registry();
}

void RestoreElementTypes(ElementTypeRegistry registry) {
    // Replaces the whole set, dropping names registered since the snapshot.
    Registry() = std::move(registry);
}

std::unique_ptr<CElementWnd> CreateElementByType(const std::string& typeName) {
    std::unique_ptr<CElementWnd> wnd;
    auto it = Registry().find(typeName);
    if (it != Registry().end()) {
        // A registered creator that returns null yields null, and no type name is set.
        wnd = it->second();
    } else if (typeName.empty() || typeName == "CElementWnd") {
        wnd = std::make_unique<CElementWnd>();
    } else {
        // The placeholder already holds the name from its constructor, so it is returned as is.
        return std::make_unique<CPlaceholderElement>(typeName);
    }
    // An empty name is recorded as "CElementWnd", so a layout saved again names a real type.
    if (wnd) wnd->SetTypeName(typeName.empty() ? "CElementWnd" : typeName);
    return wnd;
}

/*
 * Builds, lays out and saves a binary tree of panes. Each inner node owns two child nodes and a
 * cutter window between them, and each leaf owns at most one element window. Recalc works
 * top-down: it divides a node's rectangle along its cutter's axis by a hidden side, by fixed
 * extents or by the stored first/second ratio, then recurses into both halves; MoveSplitter and
 * MoveDivider do the same for a drag. LoadNode rebuilds a subtree from nested "Split" elements
 * after Clear, and Save writes it back first child before second, the order LoadNode reads. The
 * broadcast and Set*All walks recurse into both children before reaching a node's own window.
 */
#include "ui/layout/LayoutManager.h"

#include <tinyxml2.h>

#include <cstdint>

#include "foundation/MyLog.h"
#include "foundation/XmlAttr.h"
#include "platform/Geometry.h"
#include "ui/element/ElementEnv.h"
#include "ui/element/ElementHost.h"
#include "ui/element/ElementWnd.h"
#include "ui/layout/LayoutCutter.h"

std::string LayoutKeyOfPath(const std::string& path) {
    // Only the file's own name counts: the folders above it (the home among them) are the
    // user's to name, and one called "x.xlay" must not turn every workspace into "x".
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // find rather than a search from the end, so the key stops at the first ".xlay": "a.xlay.bak"
    // and "a.xlay.xlay" both give "a", and "a.txt" gives an empty key.
    const size_t ext = name.find(".xlay");
    return ext == std::string::npos ? std::string() : name.substr(0, ext);
}

// A null parent marks the root; NextLeaf and PrevLeaf stop climbing at it.
CLayoutManager::CLayoutManager(CElementHost* holder, CLayoutManager* parent)
    : m_pHolder(holder), m_pParent(parent) {}

CLayoutManager::~CLayoutManager() {
    // Clear deletes both children, and each child's destructor clears its own subtree, so the
    // whole tree below goes with this node.
    Clear();
}

int CLayoutManager::GetGap() const {
    return m_pCutter ? m_pCutter->GetGap() : 0;
}

int CLayoutManager::GetOrientation() const {
    return m_pCutter ? (m_pCutter->m_bVertical ? 1 : 0) : -1;
}

int CLayoutManager::CountLeaves() const {
    if (IsLeaf()) return 1;
    // Relies on every node with a first child also having a second, since IsLeaf looks only at
    // m_pFirst.
    return m_pFirst->CountLeaves() + m_pSecond->CountLeaves();
}

void CLayoutManager::DestroyLeafWindow() {
    if (!m_pWnd) return;
    // m_pWnd is already null while the window detaches and is destroyed, so nothing reaching this
    // node during those steps finds the dying window.
    CElementWnd* wnd = m_pWnd;
    m_pWnd = nullptr;
    wnd->DetachData();
    // A window whose Create failed has no handle; it is still deleted.
    if (wnd->m_hWnd) wnd->DestroyWindow();
    delete wnd;
}

// Order: the leaf window, then both subtrees, then the cutter window. The sizes, fixed size and
// borders are kept; LoadNode sets the fixed size again itself.
void CLayoutManager::Clear() {
    DestroyLeafWindow();
    delete m_pFirst;
    m_pFirst = nullptr;
    delete m_pSecond;
    m_pSecond = nullptr;
    if (m_pCutter) {
        if (m_pCutter->m_hWnd) m_pCutter->DestroyWindow();
        delete m_pCutter;
        m_pCutter = nullptr;
    }
    m_nNextBlockID = 0;
}

void CLayoutManager::ApplyMargins(CElementWnd* wnd) const {
    // The node's borders, handed down by HandOutBorders, become the window's margins.
    wnd->m_nMarginLeft = m_nBorderLeft;
    wnd->m_nMarginRight = m_nBorderRight;
    wnd->m_nMarginTop = m_nBorderTop;
    wnd->m_nMarginBottom = m_nBorderBottom;
}

void CLayoutManager::Recalc(int left, int top, int right, int bottom) {
    m_rect = CRect(left, top, right, bottom);
    const int W = right - left, H = bottom - top;
    // A node counts as split only when its cutter window exists and both children do; otherwise it
    // is handled as a leaf below.
    const bool live = m_pCutter && m_pCutter->m_hWnd && m_pFirst && m_pSecond;
    // An empty rectangle collapses both children to empty rectangles recursively and hides the
    // cutter. A leaf hides its window, suspending its painting first, unless it is the host's solo
    // window; the window is not moved.
    if (m_rect.IsRectEmpty()) {
        if (live) {
            m_pFirst->Recalc(0, 0, 0, 0);
            m_pSecond->Recalc(0, 0, 0, 0);
            m_pCutter->ShowWindow(SW_HIDE);
        } else if (m_pWnd && m_pWnd->m_hWnd) {
            CElementWnd* solo = m_pHolder ? m_pHolder->GetSoloWindow() : nullptr;
            if (m_pWnd != solo && m_pWnd->IsWindowVisible()) {
                m_pWnd->SetPaintSuspended(1);
                m_pWnd->ShowWindow(SW_HIDE);
            }
        }
        return;
    }
    if (live) {
        const int g = m_pCutter->GetGap();
        // The cutter window is centred over the gap: g 4 gives w 7 and o 1, so the cutter starts
        // one pixel before the gap; g 10 gives w 10 and o 0.
        const int w = CutterWidth(g);
        const int o = (w - g) / 2;
        const bool vertical = m_pCutter->m_bVertical != 0;
        // Work along the split axis as (start, extent); the cross axis stays whole.
        const int start = vertical ? left : top;
        const int end = vertical ? right : bottom;
        const int extent = vertical ? W : H;
        const int cross0 = vertical ? top : left;
        const int crossLen = vertical ? H : W;
        CRect r1 = m_rect, r2 = m_rect;
        auto setAxis = [vertical](CRect& r, int a, int b) {
            if (vertical) {
                r.left = a;
                r.right = b;
            } else {
                r.top = a;
                r.bottom = b;
            }
        };
        auto placeCutter = [&](int pos, int len, bool show) {
            if (vertical)
                m_pCutter->MoveWindow(pos, cross0, len, crossLen, FALSE);
            else
                m_pCutter->MoveWindow(cross0, pos, crossLen, len, FALSE);
            m_pCutter->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
        };
        // The gap fills the whole extent: the cutter takes all of it and both panes collapse, the
        // first at the start and the second at the end.
        if (g >= extent) {
            placeCutter(start, extent, true);
            setAxis(r1, start, start);
            setAxis(r2, end, end);
        } else if (m_pCutter->m_nHiddenSide == 1) {
            placeCutter(start - o, w, true);
            r1.SetRectEmpty();
            setAxis(r2, start + g, end);
        } else if (m_pCutter->m_nHiddenSide == 2) {
            setAxis(r1, start, end - g);
            r2.SetRectEmpty();
            placeCutter(end - g - o, w, true);
        } else {
            // A fixed extent of 0, or one not smaller than the whole extent, is ignored, and the
            // first pane's wins over the second's. The cutter is then hidden and takes no gap. For
            // example, extent 800 with f1 0 and f2 200 puts the division at start + 600.
            const int f1 = m_pFirst->GetFixedExtent();
            const int f2 = m_pSecond->GetFixedExtent();
            int division = -1;
            if (f1 > 0 && f1 < extent)
                division = start + f1;
            else if (f2 > 0 && f2 < extent)
                division = start + extent - f2;
            if (division >= 0) {
                placeCutter(division, 0, false);
                setAxis(r1, start, division);
                setAxis(r2, division, end);
            } else {
                // Ratio split of what the gap leaves. Extent 804, g 4 and sizes 50/50 give m 400:
                // the first pane is [start, start+400) and the second [start+404, end). A zero sum
                // gives halves. The stored sizes then become these pixel extents.
                const int sum = m_nFirstSize + m_nSecondSize;
                const int m = FitLeast(sum > 0 ? MulDiv(extent - g, m_nFirstSize, sum) : (extent - g) / 2,
                                       extent - g, vertical);
                placeCutter(start + m - o, w, true);
                setAxis(r1, start, start + m);
                setAxis(r2, start + m + g, end);
                m_nFirstSize = vertical ? r1.Width() : r1.Height();
                m_nSecondSize = vertical ? r2.Width() : r2.Height();
            }
        }
        m_pFirst->Recalc(r1);
        m_pSecond->Recalc(r2);
        m_pCutter->RecalcButtons();
        m_pCutter->RedrawWindow();
        return;
    }
    // Leaf: a window hidden earlier gets painting back before SWP_SHOWWINDOW shows it at the
    // node's rectangle with the current margins.
    if (m_pWnd && m_pWnd->m_hWnd) {
        if (!m_pWnd->IsWindowVisible()) m_pWnd->SetPaintSuspended(0);
        ApplyMargins(m_pWnd);
        m_pWnd->SetWindowPos(nullptr, left, top, W, H, SWP_NOZORDER | SWP_SHOWWINDOW);
        m_pWnd->RecalcLayout();
        m_pWnd->Invalidate();
    }
}

// dragged is the cutter window's rectangle. The first pane's extent is at.left + o - m_rect.left,
// fitted by FitLeast, and the cutter is shifted to match. With left 0, width 804 and g 4 (o 1), a
// cutter at 99 gives a first pane of 100, with the second starting at 104.
void CLayoutManager::MoveSplitter(const CRect& dragged) {
    if (!m_pCutter || !m_pCutter->m_hWnd || !m_pFirst || !m_pSecond) return;
    const int g = m_pCutter->GetGap();
    const int w = CutterWidth(g);
    const int o = (w - g) / 2;
    CRect r1 = m_pFirst->m_rect, r2 = m_pSecond->m_rect;
    // A drag stops where a pane would no longer show its content whole.
    CRect at = dragged;
    if (m_pCutter->m_bVertical) {
        const int room = m_rect.Width() - g;
        // The offset moves at.left to m_rect.left + fitted - o, which is the rectangle MoveDivider
        // would build for the fitted extent.
        at.OffsetRect(m_rect.left + FitLeast(at.left + o - m_rect.left, room, true) - o - at.left, 0);
    } else {
        const int room = m_rect.Height() - g;
        at.OffsetRect(0, m_rect.top + FitLeast(at.top + o - m_rect.top, room, false) - o - at.top);
    }
    const CRect& rect = at;
    if (m_pCutter->m_bVertical) {
        m_pCutter->MoveWindow(rect.left, rect.top, w, rect.Height());
        r1.right = rect.left + o;
        r2.left = r1.right + g;
        m_nFirstSize = r1.Width();
        // Only a pane that is already fixed takes the dragged extent as its new fixed size, so the
        // next Recalc keeps the division where it was dropped.
        if (m_pFirst->m_nFixedSize > 0) m_pFirst->m_nFixedSize = r1.Width();
        m_nSecondSize = r2.Width();
        if (m_pSecond->m_nFixedSize > 0) m_pSecond->m_nFixedSize = r2.Width();
    } else {
        m_pCutter->MoveWindow(rect.left, rect.top, rect.Width(), w);
        r1.bottom = rect.top + o;
        r2.top = r1.bottom + g;
        m_nFirstSize = r1.Height();
        if (m_pFirst->m_nFixedSize > 0) m_pFirst->m_nFixedSize = r1.Height();
        m_nSecondSize = r2.Height();
        if (m_pSecond->m_nFixedSize > 0) m_pSecond->m_nFixedSize = r2.Height();
    }
    m_pFirst->Recalc(r1);
    m_pSecond->Recalc(r2);
}

// Builds the cutter rectangle whose gap starts first pixels in, so MoveSplitter reads back first =
// at.left + o - m_rect.left; the cross axis spans the whole node.
void CLayoutManager::MoveDivider(int first) {
    if (!m_pCutter || !m_pCutter->m_hWnd || !m_pFirst || !m_pSecond) return;
    const int g = m_pCutter->GetGap();
    const int w = CutterWidth(g);
    const int o = (w - g) / 2;
    CRect at = m_rect;
    if (m_pCutter->m_bVertical) {
        at.left = m_rect.left + first - o;
        at.right = at.left + w;
    } else {
        at.top = m_rect.top + first - o;
        at.bottom = at.top + w;
    }
    MoveSplitter(at);
}

void CLayoutManager::BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // UM_RELAYOUT also repaints the cutter, ahead of the first subtree, the second and the node's
    // own window.
    if (msg == UM_RELAYOUT && m_pCutter && m_pCutter->m_hWnd)
        m_pCutter->RedrawWindow();
    if (m_pFirst) m_pFirst->BroadcastMessage(msg, wParam, lParam);
    if (m_pSecond) m_pSecond->BroadcastMessage(msg, wParam, lParam);
    if (m_pWnd) m_pWnd->OnUserMessage(msg, wParam, lParam);
}

// Follows first children only, down to the leftmost leaf.
CLayoutManager* CLayoutManager::FirstLeaf() {
    CLayoutManager* n = this;
    while (n->m_pFirst) n = n->m_pFirst;
    return n;
}

CLayoutManager* CLayoutManager::LastLeaf() {
    CLayoutManager* n = this;
    while (n->m_pSecond) n = n->m_pSecond;
    return n;
}

// Climbs until the node is a first child with a sibling and returns that sibling's leftmost leaf.
// From the last leaf the climb reaches root and wraps to its first leaf; a null node also starts
// at the first leaf.
CLayoutManager* CLayoutManager::NextLeaf(CLayoutManager* node, CLayoutManager* root) {
    if (!root) return nullptr;
    if (!node) return root->FirstLeaf();
    CLayoutManager* n = node;
    while (n != root && n->m_pParent) {
        CLayoutManager* p = n->m_pParent;
        if (p->m_pFirst == n && p->m_pSecond) return p->m_pSecond->FirstLeaf();
        n = p;
    }
    return n->FirstLeaf();
}

// Mirror of NextLeaf: from the first leaf it wraps to the last leaf, and a null node starts there.
CLayoutManager* CLayoutManager::PrevLeaf(CLayoutManager* node, CLayoutManager* root) {
    if (!root) return nullptr;
    if (!node) return root->LastLeaf();
    CLayoutManager* n = node;
    while (n != root && n->m_pParent) {
        CLayoutManager* p = n->m_pParent;
        if (p->m_pSecond == n && p->m_pFirst) return p->m_pFirst->LastLeaf();
        n = p;
    }
    return n->LastLeaf();
}

// Depth-first, first subtree first; the first window whose m_nUuid matches is returned. A node
// with children never checks its own m_pWnd.
CElementWnd* CLayoutManager::FindLeafById(int id) {
    if (m_pFirst) {
        if (CElementWnd* w = m_pFirst->FindLeafById(id)) return w;
        return m_pSecond ? m_pSecond->FindLeafById(id) : nullptr;
    }
    return (m_pWnd && m_pWnd->m_nUuid == id) ? m_pWnd : nullptr;
}

bool CLayoutManager::CreateLeafWindow(const std::string& wndType) {
    // The old window goes first, so on any failure the leaf is left empty; until Create succeeds
    // the new window is owned by the unique_ptr and is deleted with it.
    DestroyLeafWindow();
    std::unique_ptr<CElementWnd> wnd = CreateElementByType(wndType);
    if (!wnd) return false;
    wnd->m_pOwner = m_pHolder ? m_pHolder->GetHostWnd() : nullptr;
    // Owner and layout node are set before Create runs.
    wnd->SetLayoutNode(this);
    if (!wnd->Create(nullptr)) return false;
    m_pWnd = wnd.release();
    m_pWnd->m_bLeftBorder = m_pWnd->m_bRightBorder = m_pWnd->m_bTopBorder =
        m_pWnd->m_bBottomBorder = 1;
    ApplyMargins(m_pWnd);
    return true;
}

// Returns false without change if this node is already split.
bool CLayoutManager::SplitLeaf(int orientation, const std::string& wndType, int splitCtrl) {
    if (!IsLeaf()) return false;
    m_pFirst = new CLayoutManager(m_pHolder, this);
    m_pSecond = new CLayoutManager(m_pHolder, this);
    m_pCutter = new CLayoutCutter(m_pHolder, this);
    m_pCutter->m_nSplitCtrl = BYTE(splitCtrl);
    m_pCutter->m_nStyleEx = splitCtrl ? 0 : 1;
    m_pCutter->m_bVertical = orientation != 0;
    // Borders are handed out before the moved window takes its margins, so it gets the half border
    // on the side facing the cutter.
    HandOutBorders();
    if (m_pWnd) {
        m_pFirst->m_pWnd = m_pWnd;
        m_pWnd->SetLayoutNode(m_pFirst);
        m_pFirst->ApplyMargins(m_pWnd);
        m_pWnd = nullptr;
    }
    m_pCutter->Init(orientation);
    // Equal sizes give equal halves on the next Recalc. If the second window cannot be made, the
    // split stays, with an empty second leaf.
    m_nFirstSize = m_nSecondSize = 50;
    return m_pSecond->CreateLeafWindow(wndType);
}

void CLayoutManager::AttachAll() {
    if (m_pFirst) m_pFirst->AttachAll();
    if (m_pSecond) m_pSecond->AttachAll();
    if (m_pWnd) m_pWnd->AttachData();
}

void CLayoutManager::DetachAll() {
    if (m_pFirst) m_pFirst->DetachAll();
    if (m_pSecond) m_pSecond->DetachAll();
    if (m_pWnd) m_pWnd->DetachData();
}

// Every node stores the context. Each level catches for itself, so a window that throws loses only
// its own result and the walk carries on with its siblings. True when any window accepted.
bool CLayoutManager::SetContextAll(void* context) {
    try {
        m_pContext = context;
        bool any = false;
        if (m_pFirst) any |= m_pFirst->SetContextAll(context);
        if (m_pSecond) any |= m_pSecond->SetContextAll(context);
        if (m_pWnd) any |= m_pWnd->SetContextObject(context) != 0;
        return any;
    } catch (...) {
        LogCaughtException("layout: context not handed to every window");
        return false;
    }
}

bool CLayoutManager::SetSecurityAll(const CIndSecuCode& code, const CGroup* group) {
    try {
        // A null group keeps the node's group. Otherwise only the id and members are copied, so
        // the class and group names read by ReadViewProp stay.
        m_code = code;
        if (group) {
            m_group.m_nId = group->m_nId;
            m_group.m_members = group->m_members;
        }
        bool any = false;
        if (m_pFirst) any |= m_pFirst->SetSecurityAll(code, group);
        if (m_pSecond) any |= m_pSecond->SetSecurityAll(code, group);
        // Only windows that accepted the security are repainted.
        if (m_pWnd && m_pWnd->SetSecurity(code, group)) {
            any = true;
            if (m_pWnd->m_hWnd) m_pWnd->Invalidate();
        }
        return any;
    } catch (...) {
        LogCaughtException("layout: security " + code.m_strCode + " not handed to every window");
        return false;
    }
}

// The first non-zero answer, depth-first with the first subtree first, ends the walk; 0 when no
// window takes the text.
int CLayoutManager::BroadcastTypedText(int kind, const std::string& text) {
    if (m_pFirst)
        if (int r = m_pFirst->BroadcastTypedText(kind, text)) return r;
    if (m_pSecond)
        if (int r = m_pSecond->BroadcastTypedText(kind, text)) return r;
    return m_pWnd ? m_pWnd->OnTypedText(kind, text) : 0;
}

int CLayoutManager::GetLeastExtent(bool vertical) const {
    if (m_pWnd) return m_pWnd->GetLeastExtent(vertical);
    if (!m_pFirst || !m_pSecond || !m_pCutter) return 0;
    // Two panes side by side needing 120 and 80 with gap 4 need 204 along the split and 120 across
    // it; when both need 0, the gap is not counted either.
    const int first = m_pFirst->GetLeastExtent(vertical), second = m_pSecond->GetLeastExtent(vertical);
    if ((m_pCutter->m_bVertical != 0) != vertical) return std::max(first, second);
    return first > 0 || second > 0 ? first + second + m_pCutter->GetGap() : 0;
}

// Called only on nodes with both children. With room 800, least1 150 and least2 300, a first of
// 600 drops to 500 and a first of 100 rises to 150. With least1 600 it also ends at 500, because
// the second pane keeps its least extent.
int CLayoutManager::FitLeast(int first, int room, bool vertical) const {
    const int least1 = m_pFirst->GetLeastExtent(vertical), least2 = m_pSecond->GetLeastExtent(vertical);
    if (first < least1) first = least1;
    // Where both cannot have theirs, the second pane (the side panel) keeps its own.
    if (room - first < least2) first = room - least2;
    return std::clamp(first, 0, std::max(room, 0));
}

int CLayoutManager::GetFixedExtent() {
    // The node's own fixed size, from the file or a drag, wins over its window's; an inner node
    // without one gives 0.
    if (m_nFixedSize > 0) return m_nFixedSize;
    return m_pWnd ? m_pWnd->GetFixedExtent() : 0;
}

void CLayoutManager::HandOutBorders() {
    // Both children must exist. They inherit all four borders, then the sides facing the cutter
    // take half of CutterSize(); a node without a cutter is treated as stacked.
    const int half = CutterSize() / 2;
    for (CLayoutManager* c : {m_pFirst, m_pSecond}) {
        c->m_nBorderLeft = m_nBorderLeft;
        c->m_nBorderRight = m_nBorderRight;
        c->m_nBorderTop = m_nBorderTop;
        c->m_nBorderBottom = m_nBorderBottom;
    }
    if (m_pCutter && m_pCutter->m_bVertical) {
        m_pFirst->m_nBorderRight = half;
        m_pSecond->m_nBorderLeft = half;
    } else {
        m_pFirst->m_nBorderBottom = half;
        m_pSecond->m_nBorderTop = half;
    }
}

void CLayoutManager::ReadViewProp(const tinyxml2::XMLElement* prop) {
    if (!prop) return;
    QueryXmlAttrInt(prop, "m_bThinSplitter", m_bThinSplitter, 2);
    QueryXmlAttrInt(prop, "m_nChartStyle", m_nChartStyle, 2);
    // The security comes back through "Station"/"NameCode" only; "dwGoodsID" and
    // "strGoodsCode" are written for readers that take those names.
    if (prop->Attribute("Station") && prop->Attribute("NameCode"))
        m_code = ReadSecurityCode(prop, "Station", "NameCode");
    // The names are replaced even when the attributes are absent.
    m_group.m_strClass = GetXmlAttrString(prop, "strClass");
    m_group.m_strGroup = GetXmlAttrString(prop, "strGroup");
    // The group's id is written ("dwGroup", "dwGroup2") but never taken back from a file:
    // a loaded layout's group is known by its names until a group is set on it.
    m_group.m_nId = 0;
}

void CLayoutManager::WriteViewProp(tinyxml2::XMLElement* prop) const {
    if (!prop) return;
    SetXmlAttrInt(prop, "m_bThinSplitter", m_bThinSplitter, 2);
    SetXmlAttrInt(prop, "m_nChartStyle", m_nChartStyle, 2);
    WriteSecurityCode(prop, "dwGoodsID", "strGoodsCode", m_code);
    WriteSecurityCode(prop, "Station", "NameCode", m_code);
    SetXmlAttrString(prop, "strClass", m_group.m_strClass);
    SetXmlAttrString(prop, "strGroup", m_group.m_strGroup);
    // The 64-bit id is split into its low and high 32 bits: id 0x100000002 writes dwGroup 2 and
    // dwGroup2 1.
    SetXmlAttrInt(prop, "dwGroup", int(uint32_t(uint64_t(m_group.m_nId))));
    SetXmlAttrInt(prop, "dwGroup2", int(m_group.m_nId >> 32));
}

void CLayoutManager::Load(const tinyxml2::XMLElement* parent) {
    // With no parent or no "Split" child, the node is cleared and stays empty.
    LoadNode(parent ? parent->FirstChildElement("Split") : nullptr);
}

void CLayoutManager::LoadNode(const tinyxml2::XMLElement* split) {
    // Clearing first makes a load replace the whole subtree.
    Clear();
    if (!split) return;
    m_nNextBlockID = GetXmlAttrInt(split, "NextBlockID");
    m_nFixedSize = 0;
    QueryXmlAttrInt(split, "m_nFixedSize", m_nFixedSize, 2);
    const int16_t type = int16_t(GetXmlAttrInt(split, "Type"));
    // Leaf: a missing Element or a window that cannot be created leaves an empty leaf without
    // error.
    if (type == 0) {
        const tinyxml2::XMLElement* element = split->FirstChildElement("Element");
        if (!element) return;
        if (!CreateLeafWindow(GetXmlAttrString(element, "wndtype"))) return;
        m_pWnd->LoadFromXml(element);
        return;
    }
    // Thrown after Clear, so this node is empty, though ancestors may already be built.
    if (type != 1) throw CLayoutError("unknown layout node type " + std::to_string(type));
    m_pFirst = new CLayoutManager(m_pHolder, this);
    m_pSecond = new CLayoutManager(m_pHolder, this);
    m_pCutter = new CLayoutCutter(m_pHolder, this);
    const int style = GetXmlAttrInt(split, "Style");
    m_pCutter->m_nStyleEx = GetXmlAttrInt(split, "StyleEx");
    m_nFirstSize = GetXmlAttrInt(split, "LeftSize");
    m_nSecondSize = GetXmlAttrInt(split, "RightSize");
    m_pCutter->m_nSplitCtrl = BYTE(GetXmlAttrInt(split, "SplitCtrl"));
    m_pCutter->m_nHiddenSide = BYTE(GetXmlAttrInt(split, "SideVisible"));
    // Values above 2 become 0, which shows both panes.
    if (m_pCutter->m_nHiddenSide > 2) m_pCutter->m_nHiddenSide = 0;
    m_pCutter->m_bVertical = style != 0;
    m_pCutter->Init(style != 0);
    HandOutBorders();
    const tinyxml2::XMLElement* first = split->FirstChildElement("Split");
    m_pFirst->LoadNode(first);
    // The second child is whatever element follows the first "Split", whatever it is named; with
    // no first "Split" both children stay empty leaves.
    m_pSecond->LoadNode(first ? first->NextSiblingElement() : nullptr);
}

void CLayoutManager::Save(tinyxml2::XMLElement* parent) const {
    if (!parent) return;
    tinyxml2::XMLElement* split = parent->InsertNewChildElement("Split");
    SetXmlAttrInt(split, "NextBlockID", m_nNextBlockID);
    SetXmlAttrInt(split, "m_nFixedSize", m_nFixedSize, 2);
    // A node missing a child or the cutter is saved as a leaf. A leaf without a window writes a
    // "Split" with no Element, which LoadNode reads back as an empty leaf.
    const bool inner = m_pFirst && m_pSecond && m_pCutter;
    SetXmlAttrInt(split, "Type", inner ? 1 : 0);
    if (inner) {
        SetXmlAttrInt(split, "Style", m_pCutter->m_bVertical ? 1 : 0);
        SetXmlAttrInt(split, "StyleEx", m_pCutter->m_nStyleEx);
        SetXmlAttrInt(split, "LeftSize", m_nFirstSize);
        int second = m_nSecondSize;
        // Either override, when 1 or more, replaces the stored second size in the file, the first
        // override ahead of the second; the node's own size is left unchanged.
        if (m_nSecondSizeOverride1 >= 1)
            second = m_nSecondSizeOverride1;
        else if (m_nSecondSizeOverride2 >= 1)
            second = m_nSecondSizeOverride2;
        SetXmlAttrInt(split, "RightSize", second);
        SetXmlAttrInt(split, "SplitCtrl", m_pCutter->m_nSplitCtrl);
        SetXmlAttrInt(split, "SideVisible", m_pCutter->m_nHiddenSide);
        m_pFirst->Save(split);
        m_pSecond->Save(split);
        return;
    }
    if (m_pWnd) {
        tinyxml2::XMLElement* element = split->InsertNewChildElement("Element");
        SetXmlAttrString(element, "wndtype", m_pWnd->GetTypeName());
        m_pWnd->SaveToXml(element);
    }
}
